#pragma once
// Fetches one patch file: the body streams into a temporary file in the manager's temporary
// folder (where no listed name can take its place), hashed as it arrives, is checked against
// the MD5 text of its Patch, and only then replaces the file saved under Patch.Name. The body
// may not outgrow the listed size and must keep a minimum rate. A failed fetch leaves the
// earlier copy as it was and no temporary file. The round that made the item makes the
// replaced file durable.

#include <memory>
#include <string>

#include <hotstart/hotpatch/DownloadItem.h>
#include <hotstart/hotpatch/ServerInfo.h>

namespace hotstart {

class HttpRequest;

class DownloadAssetBundle final : public DownloadItem {
 public:
  // `patch` gives the saved name (its Name), the expected MD5 and the size limit; `url` must
  // already be the checked full address; `tempFolder` is an existing folder on the file system
  // of `path` ("" when there is none: the fetch then fails).
  DownloadAssetBundle(std::string url, std::string path, PatchRef patch, const std::string& tempFolder);
  ~DownloadAssetBundle() override;

  // Runs `callback` only when the file arrived, verified and replaced its target.
  [[nodiscard]] Routine Download(std::function<void()> callback = nullptr) override;
  [[nodiscard]] float GetProcess() const override;
  [[nodiscard]] std::int64_t GetCurrentLength() const override;
  [[nodiscard]] std::int64_t GetLength() const override { return 0; }
  void Destory() override;

  [[nodiscard]] const PatchRef& GetPatch() const { return m_Patch; }
  // True once the file arrived, matched its MD5 and replaced its target.
  [[nodiscard]] bool Verified() const { return m_Verified; }
  // Counts the file as failed after all: its data may not have reached the disk.
  void Unverify() { m_Verified = false; }
  // The temporary file the body streams into.
  [[nodiscard]] const std::string& TempFilePath() const { return m_TempFilePath; }

 private:
  // Checks the received temporary file and moves it over the target; logs why not.
  [[nodiscard]] bool Accept(const HttpRequest& request);
  void RemoveTemp() const;

  PatchRef m_Patch;
  std::string m_TempFilePath;
  std::shared_ptr<HttpRequest> m_WebRequest;
  bool m_Verified = false;
};

}  // namespace hotstart
