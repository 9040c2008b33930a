// 1000 patch files of 4 KiB from nginx on 127.0.0.1 through the player (its frame loop capped
// at 60 frames a second, the road of the hot-update window) against hotstart-update on the same
// road, whole processes in pairs. Goal: at most 1.2 times hotstart-update's time, so that the
// downloads never wait for frames.

#include <cstdio>
#include <filesystem>

#include "ProcessTimes.h"
#include "UpdateSite.h"

using namespace hotstart;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 5;
  bench::UpdateSite site(1000, 4 * 1024);
  const fs::path resources = site.Options().resources;
  // The player's first scene and its dialog; without game code the start stops after the road.
  fs::copy_file(HOTSTART_SOURCE_DIR "/examples/sample/resources/HotFixScene.json", resources / "HotFixScene.json");
  fs::copy_file(HOTSTART_SOURCE_DIR "/src/launcher/Resources/CommonConfirm.json", resources / "CommonConfirm.json");
  std::vector<std::string> playerArgs = site.Args();
  for (const char* arg : {"--answer", "cancel", "--max-seconds", "120"}) playerArgs.emplace_back(arg);
  test::TempDir logs;
  const std::string log = (logs.Path() / "run.log").string();
  std::vector<double> players, updates, ratios;
  for (int i = 0; i < pairs; ++i) {
    site.Reset();
    players.push_back(bench::TimeProcess(HOTSTART_PLAYER, playerArgs, log, 3));
    site.Reset();
    updates.push_back(bench::TimeProcess(HOTSTART_UPDATE, site.Args(), log, 0));
    ratios.push_back(players.back() / updates.back());
  }
  const double ratio = bench::Median(ratios);
  std::printf(
      "player (60 Hz frames) / hotstart-update, 1000 files of 4 KiB: %.1f ms / %.1f ms = %.2fx "
      "(goal: at most 1.20x) %s\n",
      bench::Median(players) * 1e3, bench::Median(updates) * 1e3, ratio, ratio <= 1.2 ? "met" : "NOT MET");
  return 0;
}
