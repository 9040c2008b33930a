// Peak memory of hotstart-update reading server documents of up to 16 MiB (the size limit of
// a document): the whole process's peak resident set (wait4 ru_maxrss) for each document,
// less the peak of the same run with a document of two entries, against the document's size.
// Goal: what a document adds stays within 8 times its size, whether it is read or refused.
// The documents list nothing for the platform the program runs as, so nothing is downloaded:
// what is measured is the fetch, the reading and the version check.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "support/ChildProcess.h"
#include "support/FaultServer.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"

namespace hotstart::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLimit = static_cast<std::size_t>(HotPatchManager::kMaxServerInfoBytes);

struct Document {
  const char* what;
  std::string text;
};

std::string Wrap(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ServerInfo><GameVersion Version=\"1.0.0\"><Patches "
         "Version=\"1\">" +
         inner + "</Patches></GameVersion></ServerInfo>";
}

// `element` repeated up to the size limit.
std::string Filled(const std::string& element) {
  const std::size_t frame = Wrap("").size();
  std::string inner;
  inner.reserve(kLimit);
  while (frame + inner.size() + element.size() <= kLimit) inner += element;
  return Wrap(inner);
}

// Entries as the build tool writes them, `nameLength` characters of name, up to the limit.
std::string Entries(std::size_t nameLength) {
  const std::size_t frame = Wrap("").size();
  std::string inner;
  inner.reserve(kLimit);
  for (int i = 0;; ++i) {
    std::string name = std::to_string(i);
    name = std::string(nameLength > name.size() ? nameLength - name.size() : 0, 'n') + name;
    const std::string entry = "\n  <Files Name=\"" + name + "\" Url=\"1/" + name +
                              "\" Platform=\"IOS\" MD5=\"0123456789abcdef0123456789abcdef\" Size=\"1536.25\" />";
    if (frame + inner.size() + entry.size() > kLimit) break;
    inner += entry;
  }
  return Wrap(inner);
}

struct Measured {
  int status = -1;
  long peakKilobytes = 0;
};

// Runs argv[0] with its arguments as a child of this small process and prints its peak.
int PeakOf(char** argv) {
  const pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return 127;
  std::printf("\npeak-kilobytes %ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long PeakIn(const fs::path& log) {
  const std::string text = test::ReadFile(log);
  const auto at = text.rfind("peak-kilobytes ");
  return at == std::string::npos ? 0 : std::stol(text.substr(at + 15));
}

std::string g_self;

Measured Run(const Document& doc, bool twice) {
  test::TempDir dir;
  dir.Write("resources/Version.txt", "Version|1.0.0;PackageName|bench\n");
  dir.Write("resources/ABMD5.bytes", ToText(WriteABMD5(ABMD5{}).Value()));
  fs::create_directories(dir.Path() / "packed/AssetBundle");
  test::FaultServer server;
  test::FaultRule rule;
  rule.body = R"({"web":[]})";
  server.SetRule("/cdn.json", rule);
  rule.body = doc.text;
  server.SetRule("/HotFix/ServerInfo.xml", rule);
  const std::vector<std::string> args{"--peak-of",    HOTSTART_UPDATE,
                                      "--resources",  (dir.Path() / "resources").string(),
                                      "--packed",     (dir.Path() / "packed").string(),
                                      "--persistent", (dir.Path() / "persistent").string(),
                                      "--hot-url",    server.HostPort()};
  Measured out;
  for (int run = 0; run < (twice ? 2 : 1); ++run) {
    const fs::path log = dir.Path() / ("log" + std::to_string(run));
    test::ChildProcess child(g_self, args, log.string());
    if (!child.Wait(120)) return out;
    out.status = child.Status();
    out.peakKilobytes = PeakIn(log);
  }
  return out;
}

}  // namespace
}  // namespace hotstart::bench

int main(int argc, char** argv) {
  using namespace hotstart::bench;
  if (argc > 2 && std::string(argv[1]) == "--peak-of") return PeakOf(argv + 2);
  g_self = fs::canonical("/proc/self/exe").string();
  const std::vector<Document> docs{
      {"16 MiB of <x/> (ignored elements)", Filled("<x/>")},
      {"16 MiB of <Files/>", Filled("<Files/>")},
      {"16 MiB of attributes <x a=\"\" .../>", Filled("<x a=\"\" a=\"\" a=\"\" a=\"\" a=\"\" a=\"\" a=\"\" a=\"\"/>")},
      {"16 MiB of entries, names of 1 to 6 characters", Entries(1)},
      {"16 MiB of entries, names of 24 characters", Entries(24)},
  };
  const Document small{"two entries", Wrap("<Files Name=\"a\" Url=\"1/a\" Platform=\"IOS\" "
                                           "MD5=\"0123456789abcdef0123456789abcdef\" Size=\"1\"/>")};
  const long baseline = Run(small, false).peakKilobytes;
  const long baselineTwice = Run(small, true).peakKilobytes;
  std::printf("baseline peak (a document of two entries): %.1f MiB; second run: %.1f MiB\n", baseline / 1024.0,
              baselineTwice / 1024.0);
  bool met = baseline > 0;
  for (const Document& doc : docs) {
    for (const bool twice : {false, true}) {
      const Measured m = Run(doc, twice);
      const double added = static_cast<double>(m.peakKilobytes - (twice ? baselineTwice : baseline)) * 1024.0;
      const double ratio = added / static_cast<double>(doc.text.size());
      const bool ok = m.status >= 0 && ratio <= 8.0;
      met = met && ok;
      std::printf("%-48s %s: exit %d (%s), peak %.1f MiB, %.1f MiB over the baseline = %.2fx its %.1f MiB %s\n",
                  doc.what, twice ? "second run" : "first run ", m.status,
                  m.status == 0   ? "read"
                  : m.status == 2 ? "refused"
                                  : "?",
                  m.peakKilobytes / 1024.0, added / 1048576.0, ratio, static_cast<double>(doc.text.size()) / 1048576.0,
                  ok ? "" : "NOT MET");
    }
  }
  std::printf("server document memory: at most 8x its size %s\n", met ? "met" : "NOT MET");
  return 0;
}
