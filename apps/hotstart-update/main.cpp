// hotstart-update: brings an installed game's content up to date from its hot-resource
// server, the way the game's hot-update window does, without a window. See --help.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/platform/Engine.h>
#include <hotstart/platform/Log.h>
#include "updater/FrameLoop.h"
#include "updater/HostReachability.h"
#include "updater/ProgressPrinter.h"
#include "updater/UpdateOptions.h"
#include "updater/UpdateRoad.h"
#include "updater/UpdateScene.h"

using namespace hotstart;

namespace {

std::string Megabytes(float kilobytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fM", kilobytes / 1024.0);
  return text;
}

std::string Summary(const UpdateRoad& road, const std::string& unreachable) {
  const UpdateRoad::Counts& c = road.Count();
  switch (road.Outcome()) {
    case UpdateOutcome::Finished: {
      std::string copied =
          c.unpackFinished ? "copied " + Megabytes(c.copiedKilobytes) + " of packed bundles" : "nothing copied";
      std::string loaded = c.downloadFinished ? "downloaded " + std::to_string(c.downloadFiles) + " files (" +
                                                    Megabytes(c.downloadKilobytes) + ")"
                                              : "nothing downloaded";
      return "up to date: " + copied + ", " + loaded;
    }
    case UpdateOutcome::ServerInfoUnreadable:
      return "error: the server document " + HotPatchManager::hotUrl + "ServerInfo.xml could not be read";
    case UpdateOutcome::FilesFailed: return "error: files still fail after the last round: " + road.FailedNames();
    case UpdateOutcome::Unreachable: return "error: the network is unreachable: " + unreachable;
    case UpdateOutcome::Running: break;
  }
  return "error: the road stopped before its finish";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = UpdateOptions::Parse(args);
  if (!parsed) {
    std::fprintf(stderr, "hotstart-update: %s\nRun 'hotstart-update --help' for more information.\n",
                 parsed.Error().c_str());
    return UpdateOptions::kMisuseStatus;
  }
  const UpdateOptions& options = parsed.Value();
  if (options.help) {
    std::fputs(UpdateOptions::Usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("hotstart-update " HOTSTART_VERSION);
    return 0;
  }

  ProgressPrinter printer(stdout, isatty(STDOUT_FILENO) == 1);
  printer.CaptureLog();
  Engine engine;
  UpdateRoad* road = UpdateScene::Build(engine, options);
  if (!road) return 1;
  std::string unreachable;
  engine.App().reachability = HostReachability::Probe(options.cdnListHost, &unreachable);
  road->OnStatusChange([&printer](const ProgressView& view) { printer.Show(view); });
  road->Begin(HotPatchManager::Instance(), options.networkRes);

  FrameLoop::Run(
      engine, [road] { return road->Done(); }, [&] { printer.Show(road->View()); });
  printer.Show(road->View());
  printer.Finish();
  const int status = ExitStatus(road->Outcome());
  const std::string summary = Summary(*road, unreachable);
  std::fprintf(status == 0 ? stdout : stderr, "%s\n", summary.c_str());
  return status;
}
