// Reads a packed MD5 list through the installed library and prints one line per record:
// "<name> <md5> <size in KB>". Exit 1 when the file cannot be read or is no such list.
#include <cstdio>

#include <hotstart/foundation/FileTool.h>
#include <hotstart/hotpatch/ABMD5.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_md5_list <packed MD5 list>\n");
    return 2;
  }
  auto bytes = hotstart::FileTool::ReadFile(argv[1]);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.Error().c_str());
    return 1;
  }
  auto list = hotstart::ReadABMD5(bytes.Value());
  if (!list) {
    std::fprintf(stderr, "%s: %s\n", argv[1], list.Error().c_str());
    return 1;
  }
  for (const auto& record : list->ABMD5List)
    std::printf("%s %s %g\n", record.Name.c_str(), record.MD5.c_str(), static_cast<double>(record.Size));
  return 0;
}
