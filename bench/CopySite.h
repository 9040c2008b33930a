#pragma once
// The scene of the first-run copy and later-start benchmarks: an installed application with
// packed bundles and their packed MD5 list, and hotstart-update's command line for it.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <hotstart/core/Md5.h>
#include <hotstart/hotpatch/ABMD5.h>
#include "support/PatchDocument.h"
#include "support/TempDir.h"
#include "updater/UpdateOptions.h"

namespace hotstart::bench {

namespace fs = std::filesystem;

// An installed application with `count` packed bundles of `size` bytes and their packed
// MD5 list, no persistent folder yet, and no reachable server (the CDN check fails at once).
class CopySite {
 public:
  CopySite(int count, std::size_t size) {
    ABMD5 list;
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "b%03d.ab", i);
      const std::string content = test::FileContent(size, static_cast<unsigned>(i) + 100);
      dir_.Write(std::string("app/packed/AssetBundle/") + name, content);
      const std::string md5 = Md5::Of({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
      list.ABMD5List.push_back({name, md5, static_cast<float>(content.size() / 1024.0)});
      files_.push_back((Packed() / "AssetBundle" / name).string());
    }
    dir_.Write("app/resources/Version.txt", "Version|1.0.0;PackageName|bench\n");
    const Bytes md5list = WriteABMD5(list).Value();
    dir_.Write("app/resources/ABMD5.bytes", std::string(md5list.begin(), md5list.end()));
    ::sync();
  }

  [[nodiscard]] fs::path Persistent() const { return dir_.Path() / "persistent"; }
  [[nodiscard]] fs::path Peer() const { return dir_.Path() / "peer"; }
  [[nodiscard]] const std::vector<std::string>& Files() const { return files_; }
  [[nodiscard]] std::string Log() const { return (dir_.Path() / "update.log").string(); }

  [[nodiscard]] UpdateOptions Options() const {
    UpdateOptions options;
    options.resources = (dir_.Path() / "app/resources").string();
    options.packed = Packed().string();
    options.persistent = Persistent().string();
    options.hotUrl = "127.0.0.1:1";
    options.cdnListHost = options.hotUrl;
    options.networkRes = false;
    return options;
  }
  [[nodiscard]] std::vector<std::string> Args() const {
    const UpdateOptions o = Options();
    return {"--resources", o.resources, "--packed", o.packed,        "--persistent",
            o.persistent,  "--hot-url", o.hotUrl,   "--network-res", "off"};
  }

  // Empties the persistent folder and the peer's folder and writes out what that left.
  void Reset() const {
    std::error_code ec;
    fs::remove_all(Persistent(), ec);
    fs::remove_all(Peer(), ec);
    ::sync();
  }

 private:
  [[nodiscard]] fs::path Packed() const { return dir_.Path() / "app/packed"; }

  test::TempDir dir_;
  std::vector<std::string> files_;
};

}  // namespace hotstart::bench
