// The second start of the sample game (everything current, nothing to download): from process
// start to the game's first frame (the player's scene, the update road against nginx on
// 127.0.0.1, the signed code and the first scene object) against the floor of the same work
// done directly (MD5 of the packed bundles and their copies, the bundle configuration read,
// the code library loaded). Whole processes in pairs; prints both medians and the ratio.

#include <cstdio>
#include <filesystem>

#include "ProcessTimes.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

using namespace hotstart;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 15;
  test::TempDir dir;
  fs::copy(fs::path(HOTSTART_SAMPLE_DIR) / "app", dir.Path() / "app", fs::copy_options::recursive);
  fs::copy(fs::path(HOTSTART_SAMPLE_DIR) / "server", dir.Path() / "server", fs::copy_options::recursive);
  test::NginxServer nginx(dir.Path() / "server");
  const std::string cdn = R"({"web":[")" + nginx.HostPort() + R"("]})";
  nginx.Write("cdn.json", cdn);
  test::WriteFile(dir.Path() / "app/resources/cdn.json", cdn);
  const std::vector<std::string> args = {"--resources",  (dir.Path() / "app/resources").string(),
                                         "--packed",     (dir.Path() / "app/packed").string(),
                                         "--persistent", (dir.Path() / "persistent").string(),
                                         "--hot-url",    nginx.HostPort(),
                                         "--trust-key",  (fs::path(HOTSTART_SAMPLE_DIR) / "sign.key.pub").string()};
  const std::string log = (dir.Path() / "run.log").string();
  // The first start copies and downloads; what is measured is every start after it.
  (void)bench::TimeProcess(HOTSTART_PLAYER, args, log);
  const std::vector<std::string> floorArgs = {(dir.Path() / "app/packed/AssetBundle").string(),
                                              (dir.Path() / "persistent").string()};
  std::vector<double> starts, floors, ratios;
  for (int i = 0; i < pairs; ++i) {
    starts.push_back(bench::TimeProcess(HOTSTART_BENCH_START_GAME, args, log));
    floors.push_back(bench::TimeProcess(HOTSTART_BENCH_START_FLOOR, floorArgs, log));
    ratios.push_back(starts.back() / floors.back());
  }
  std::printf(
      "second start of the sample game to its first frame: %.1f ms, floor (MD5, configuration, code "
      "library): %.1f ms, ratio %.2fx (medians of %d pairs)\n",
      bench::Median(starts) * 1e3, bench::Median(floors) * 1e3, bench::Median(ratios), pairs);
  return 0;
}
