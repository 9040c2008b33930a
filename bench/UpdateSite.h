#pragma once
// The scene of the update benchmarks: nginx on 127.0.0.1 serving a CDN list, a server
// document and `count` patch files of `size` bytes, an installed application that lists none
// of them yet, and the two ways to fetch them: the in-process road from the version check to
// LoadOver on the updater's frame loop, and the hotstart-update program.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include "support/NginxServer.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"
#include "updater/FrameLoop.h"
#include "updater/UpdateOptions.h"
#include "updater/UpdateRoad.h"
#include "updater/UpdateScene.h"

namespace hotstart::bench {

namespace fs = std::filesystem;

class UpdateSite {
 public:
  UpdateSite(int count, std::size_t size) {
    fs::create_directories(Server() / "HotFix/1");
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%04d.bin", i);
      const std::string content = test::FileContent(size, static_cast<unsigned>(i));
      test::WriteFile(Server() / "HotFix/1" / name, content);
      files_.push_back(test::PatchOf(name, content, std::string("1/") + name));
      bytes_ += static_cast<std::int64_t>(content.size());
    }
    nginx_ = std::make_unique<test::NginxServer>(Server());
    test::WriteFile(Server() / "cdn.json", R"({"web":[")" + nginx_->HostPort() + R"("]})");
    test::WriteFile(Server() / "HotFix/ServerInfo.xml", test::ServerInfoXml("1.0.0", 1, files_));
    dir_.Write("app/resources/Version.txt", "Version|1.0.0;PackageName|bench\n");
    // No packed bundles: an empty packed MD5 list.
    dir_.Write("app/resources/ABMD5.bytes", ToText(WriteABMD5(ABMD5{}).Value()));
    fs::create_directories(dir_.Path() / "app/packed/AssetBundle");
    fs::create_directories(Peer());
    for (const Patch& file : files_) urls_.push_back(nginx_->Url("/HotFix/" + file.Url));
    // The updater syncs its downloads; it must not pay for writing the site's files too.
    ::sync();
  }

  [[nodiscard]] const std::vector<std::string>& Urls() const { return urls_; }
  // The patch files as the server holds them.
  [[nodiscard]] std::vector<std::string> ServedFiles() const {
    std::vector<std::string> paths;
    for (const Patch& file : files_) paths.push_back((Server() / "HotFix" / file.Url).string());
    return paths;
  }
  [[nodiscard]] std::int64_t Bytes() const { return bytes_; }
  [[nodiscard]] fs::path Peer() const { return dir_.Path() / "peer"; }
  [[nodiscard]] fs::path Persistent() const { return dir_.Path() / "persistent"; }

  [[nodiscard]] UpdateOptions Options() const {
    UpdateOptions options;
    options.resources = (dir_.Path() / "app/resources").string();
    options.packed = (dir_.Path() / "app/packed").string();
    options.persistent = Persistent().string();
    options.hotUrl = nginx_->HostPort();
    options.cdnListHost = nginx_->HostPort();
    return options;
  }
  [[nodiscard]] std::vector<std::string> Args() const {
    const UpdateOptions o = Options();
    return {"--resources", o.resources, "--packed", o.packed,          "--persistent",
            o.persistent,  "--hot-url", o.hotUrl,   "--cdn-list-host", o.cdnListHost};
  }

  // Forgets every earlier download, so the next run fetches everything again, and puts
  // what the earlier runs left on the disk, so that no run pays for another.
  void Reset() const {
    std::error_code ec;
    fs::remove_all(Persistent() / "DownLoad", ec);
    fs::remove(Persistent() / "LocalInfo.xml", ec);
    fs::remove_all(Peer(), ec);
    fs::create_directories(Peer(), ec);
    ::sync();
  }

 private:
  [[nodiscard]] fs::path Server() const { return dir_.Path() / "server"; }

  test::TempDir dir_;
  std::unique_ptr<test::NginxServer> nginx_;
  std::vector<Patch> files_;
  std::vector<std::string> urls_;
  std::int64_t bytes_ = 0;
};

// The road from CheckVersion to LoadOver in this process, on the updater's frame loop.
class InProcessRoad {
 public:
  explicit InProcessRoad(const UpdateSite& site) {
    Log::SetConsoleOutput(false);
    // The road's object hosts the routines; the road itself is not begun.
    host_ = UpdateScene::Build(engine_, site.Options());
    if (!host_) throw std::runtime_error("cannot build the update scene");
    manager_ = std::make_unique<HotPatchManager>();
    manager_->Init(host_);
    onLoadOver_ = manager_->LoadOver().Connect([this] { over_ = true; });
    onItemError_ = manager_->ItemError().Connect([this](const std::string& names) { failed_ = names; });
  }

  // Seconds from the version check to LoadOver; throws when files failed.
  double Run() {
    over_ = false;
    failed_.clear();
    const auto start = std::chrono::steady_clock::now();
    manager_->CheckVersion([this](bool hot) {
      if (hot) {
        host_->StartRoutine(manager_->StartDownLoadAB([] {}));
      } else {
        failed_ = "nothing listed";
      }
    });
    FrameLoop::Run(engine_, [this] { return over_ || !failed_.empty(); });
    if (!over_) throw std::runtime_error("the road failed: " + failed_);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  Engine engine_;
  Component* host_ = nullptr;
  std::unique_ptr<HotPatchManager> manager_;
  bool over_ = false;
  std::string failed_;
  ScopedConnection onLoadOver_, onItemError_;
};

}  // namespace hotstart::bench
