// hotstart-update: brings an installed game's content up to date from its hot-resource
// server, the way the game's hot-update window does, without a window. See --help.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "passphrase/PassPhrase.h"
#include "updater/FrameLoop.h"
#include "updater/HostReachability.h"
#include "updater/ProgressPrinter.h"
#include "updater/UpdateOptions.h"
#include "updater/UpdateRoad.h"
#include "updater/UpdateScene.h"
#include "updater/UpdateSummary.h"

using namespace hotstart;

// Parses the command line, builds an update scene in an engine and runs frames until the update
// road is done, then turns the road's end state into messages and an exit status. The arguments
// are copied before argv is wiped, and the copies are cleared right after parsing, on success and
// failure alike. Progress reaches the printer both on a status change and once a frame.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  PassPhraseOptions::WipeArguments(argc, argv);
  auto parsed = UpdateOptions::Parse(args);
  for (std::string& arg : args) SecureClear(arg);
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

  ProgressPrinter printer(stdout, stderr, isatty(STDOUT_FILENO) == 1);
  // Captured before the engine exists, so messages logged while the engine and scene are built are
  // covered too.
  printer.CaptureLog();
  Engine engine;
  UpdateRoad* road = UpdateScene::Build(engine, options);
  if (!road) return 1;
  std::string unreachable;
  engine.App().reachability = HostReachability::Probe(options.cdnListHost, &unreachable);
  // Connected before Begin, so a status change made while the update starts is shown as well.
  road->OnStatusChange([&printer](const ProgressView& view) { printer.Show(view); });
  road->Begin(HotPatchManager::Instance(), options.networkRes);

  FrameLoop::Run(
      engine, [road] { return road->Done(); }, [&] { printer.Show(road->View()); });
  printer.Show(road->View());
  printer.Finish();
  // The probe's reason is not printed when it is found but handed to the summary here.
  const UpdateSummary summary = Summarise(*road, unreachable, HotPatchManager::hotUrl);
  for (const std::string& line : summary.errors) std::fprintf(stderr, "%s\n", line.c_str());
  if (!summary.result.empty()) std::fprintf(summary.status == 0 ? stdout : stderr, "%s\n", summary.result.c_str());
  return summary.status;
}
