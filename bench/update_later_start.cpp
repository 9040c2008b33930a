// The start-up checks that hash every copy on the device, as whole hotstart-update processes
// against `md5sum` of the same files and against `xargs -P` running as many `md5sum`
// processes as hotstart-update has hashing threads:
//   - the later start (every first-run copy current, --network-res off), 64 copies of 16 MiB;
//     goal: at least 3x md5sum and at least 0.9x xargs -P;
//   - the same with 1000 copies of 64 KiB (the cost per file);
//   - the download list of a patch set of 64 files of 16 MiB, all downloaded already (the
//     version check against nginx on 127.0.0.1 lists nothing); the same goals.
// The three programs run in turn, the order rotating; each ratio is the median of the ratios
// of the rounds. Files are in the page cache. Argument: the number of rounds (default 7).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <hotstart/platform/WorkerPool.h>
#include "CopySite.h"
#include "ProcessTimes.h"
#include "UpdateSite.h"

namespace hotstart::bench {
namespace {

// The copies of `files` (names only) in `folder`.
std::vector<std::string> In(const fs::path& folder, const std::vector<std::string>& files) {
  std::vector<std::string> paths;
  for (const std::string& file : files) paths.push_back((folder / fs::path(file).filename()).string());
  return paths;
}

// Times hotstart-update with `args` against md5sum and xargs -P of `copies`; prints one line.
void Compare(const char* what, const std::vector<std::string>& args, const std::vector<std::string>& copies,
             const std::string& log, int rounds) {
  const unsigned workers = WorkerPool::DefaultThreads();
  const std::size_t perProcess = (copies.size() + workers - 1) / workers;
  std::vector<std::string> md5sum = {"-c", "exec md5sum \"$@\" >/dev/null", "md5sum"};
  md5sum.insert(md5sum.end(), copies.begin(), copies.end());
  std::vector<std::string> xargs = {"-c",
                                    "printf '%s\\n' \"$@\" | xargs -d '\\n' -P " + std::to_string(workers) + " -n " +
                                        std::to_string(perProcess) + " md5sum >/dev/null",
                                    "xargs"};
  xargs.insert(xargs.end(), copies.begin(), copies.end());
  (void)TimeProcess(HOTSTART_UPDATE, args, log);  // warms the page cache and the program
  std::vector<double> ours, single, parallel, overSingle, overParallel;
  for (int round = 0; round < rounds; ++round) {
    double times[3] = {};
    for (int k = 0; k < 3; ++k) {
      switch ((round + k) % 3) {
        case 0: times[0] = TimeProcess(HOTSTART_UPDATE, args, log); break;
        case 1: times[1] = TimeProcess("/bin/sh", md5sum, log); break;
        default: times[2] = TimeProcess("/bin/sh", xargs, log); break;
      }
    }
    ours.push_back(times[0]);
    single.push_back(times[1]);
    parallel.push_back(times[2]);
    overSingle.push_back(times[1] / times[0]);
    overParallel.push_back(times[2] / times[0]);
  }
  const double a = Median(overSingle), b = Median(overParallel);
  std::printf(
      "%s, %u hashing threads: hotstart-update %.0f ms, md5sum %.0f ms, xargs -P %u md5sum %.0f ms; "
      "against md5sum %.2fx (goal: at least 3x) %s, against xargs -P %.2fx (goal: at least 0.9x) %s "
      "(medians of %d rounds)\n",
      what, workers, Median(ours) * 1e3, Median(single) * 1e3, workers, Median(parallel) * 1e3, a,
      a >= 3 ? "met" : "NOT MET", b, b >= 0.9 ? "met" : "NOT MET", rounds);
  std::fflush(stdout);
}

void LaterStart(const char* what, int count, std::size_t size, int rounds) {
  CopySite site(count, size);
  (void)TimeProcess(HOTSTART_UPDATE, site.Args(), site.Log(), 0, 600);  // the first run copies
  Compare(what, site.Args(), In(site.Persistent() / "Origin", site.Files()), site.Log(), rounds);
}

void DownloadList(const char* what, int count, std::size_t size, int rounds) {
  UpdateSite site(count, size);
  const std::string log = (site.Persistent().parent_path() / "update.log").string();
  (void)TimeProcess(HOTSTART_UPDATE, site.Args(), log, 0, 600);  // the first run downloads
  Compare(what, site.Args(), In(site.Persistent() / "DownLoad", site.ServedFiles()), log, rounds);
}

}  // namespace
}  // namespace hotstart::bench

int main(int argc, char** argv) {
  using namespace hotstart::bench;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  hotstart::Log::SetConsoleOutput(false);
  LaterStart("later start, 64 copies of 16 MiB current", 64, 16 * 1024 * 1024, rounds);
  LaterStart("later start, 1000 copies of 64 KiB current", 1000, 64 * 1024, rounds);
  DownloadList("download list, 64 downloaded files of 16 MiB current", 64, 16 * 1024 * 1024, rounds);
  return 0;
}
