#pragma once
// One file to fetch into a folder: its address, the folder, the name parts taken from the
// address's last segment, and the progress of its request. DownloadAssetBundle is the only
// kind.

#include <cstdint>
#include <functional>
#include <string>

#include <hotstart/engine/Routine.h>

namespace hotstart {

class DownloadItem {
 public:
  // `url` is the address to fetch, `path` the folder to save into (no trailing "/").
  DownloadItem(std::string url, std::string path);
  virtual ~DownloadItem() = default;
  DownloadItem(const DownloadItem&) = delete;
  DownloadItem& operator=(const DownloadItem&) = delete;

  [[nodiscard]] const std::string& Url() const { return m_Url; }
  [[nodiscard]] const std::string& SavePath() const { return m_SavePath; }
  // The address's last segment (after its last "/") without its extension.
  [[nodiscard]] const std::string& FileNameWithoutExt() const { return m_FileNameWithoutExt; }
  // From the segment's last "." to its end; "" when it has none.
  [[nodiscard]] const std::string& FileExt() const { return m_FileExt; }
  [[nodiscard]] const std::string& FileName() const { return m_FileName; }
  [[nodiscard]] const std::string& SaveFilePath() const { return m_SaveFilePath; }
  [[nodiscard]] std::int64_t FileLength() const { return m_FileLength; }
  [[nodiscard]] std::int64_t CurrentLength() const { return m_CurrentLength; }
  [[nodiscard]] bool StartDownload() const { return m_StartDownload; }

  // The base waits one frame; `callback` is not used there.
  [[nodiscard]] virtual Routine Download(std::function<void()> callback = nullptr);
  // 0..1 of the running request; 0 without one.
  [[nodiscard]] virtual float GetProcess() const = 0;
  // Bytes received by the request; 0 without one.
  [[nodiscard]] virtual std::int64_t GetCurrentLength() const = 0;
  [[nodiscard]] virtual std::int64_t GetLength() const = 0;
  // Stops and forgets the request.
  virtual void Destory() = 0;

 protected:
  std::string m_Url;
  std::string m_SavePath;
  std::string m_FileNameWithoutExt;
  std::string m_FileExt;
  std::string m_FileName;
  std::string m_SaveFilePath;
  std::int64_t m_FileLength = 0;
  std::int64_t m_CurrentLength = 0;
  bool m_StartDownload = false;
};

}  // namespace hotstart
