// hotstart-player: plays a game's first scene without a window: the hot update as the hot-update
// window runs it, then the game's signed code and its first scene object. See --help.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/launcher/HotFixStart.h>
#include "passphrase/PassPhrase.h"
#include "player/BuiltInKey.h"
#include "player/PlayerOptions.h"
#include "player/PlayerRun.h"
#include "player/PlayerScene.h"
#include "updater/FrameLoop.h"
#include "updater/HostReachability.h"
#include "updater/ProgressPrinter.h"

using namespace hotstart;

// Copies the arguments, wipes them in argv, and clears the copies as soon as they are parsed,
// before an early return can leave them behind. It then puts the trusted key in place, loads the
// first scene into an engine and runs frames until PlayerRun reaches an outcome or the loop ends.
// The key is set before the scene loads, so it is there when the scene's start-up begins. A bad
// command line or key gives the misuse status, a scene that does not load gives 1, and otherwise
// the outcome gives the status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  PassPhraseOptions::WipeArguments(argc, argv);
  auto parsed = PlayerOptions::Parse(args);
  for (std::string& arg : args) SecureClear(arg);
  if (!parsed) {
    std::fprintf(stderr, "hotstart-player: %s\nRun 'hotstart-player --help' for more information.\n",
                 parsed.Error().c_str());
    return UpdateOptions::kMisuseStatus;
  }
  const PlayerOptions& options = parsed.Value();
  if (options.update.help) {
    std::fputs(PlayerOptions::Usage().c_str(), stdout);
    return 0;
  }
  if (options.update.version) {
    std::puts("hotstart-player " HOTSTART_VERSION);
    return 0;
  }
  auto key = PlayerScene::TrustKey(options, kBuiltInTrustKey);
  if (!key) {
    std::fprintf(stderr, "hotstart-player: %s\n", key.Error().c_str());
    return UpdateOptions::kMisuseStatus;
  }
  HotFixStart::SetTrustedKey(key.Value());

  ProgressPrinter printer(stdout, stderr, isatty(STDOUT_FILENO) == 1);
  printer.CaptureLog();
  Engine engine;
  std::string unreachable;
  // An unreachable network is only announced; the scene still loads, with the probe's result in
  // reachability.
  engine.App().reachability = HostReachability::Probe(options.update.cdnListHost, &unreachable);
  if (!unreachable.empty()) printer.PrintLine("the network is unreachable: " + unreachable);
  if (auto loaded = PlayerScene::Load(engine, options); !loaded) {
    printer.Finish();
    std::fprintf(stderr, "hotstart-player: %s\n", loaded.Error().c_str());
    return 1;
  }

  // The descriptor is -1 when standard input is no terminal, which makes the run answer dialogs
  // from the options.
  PlayerRun run(engine, options, printer, isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : -1);
  FrameLoop::Run(
      engine, [&run] { return run.Done(); }, [&run] { run.AfterFrame(); });
  run.AfterFrame();  // a quit request ends the loop before the run has seen it
  printer.Finish();
  const int status = PlayerExitStatus(run.Outcome());
  std::fprintf(status == 0 ? stdout : stderr, "%s\n", run.Summary().c_str());
  return status;
}
