#include <hotstart/hotpatch/DownloadItem.h>

#include <utility>

namespace hotstart {

DownloadItem::DownloadItem(std::string url, std::string path) : m_Url(std::move(url)), m_SavePath(std::move(path)) {
  std::size_t slash = m_Url.rfind('/');
  std::string segment = slash == std::string::npos ? m_Url : m_Url.substr(slash + 1);
  std::size_t dot = segment.rfind('.');
  m_FileNameWithoutExt = dot == std::string::npos ? segment : segment.substr(0, dot);
  m_FileExt = dot == std::string::npos ? std::string() : segment.substr(dot);
  m_FileName = m_FileNameWithoutExt + m_FileExt;
  m_SaveFilePath = m_SavePath + "/" + m_FileNameWithoutExt + m_FileExt;
}

Routine DownloadItem::Download(std::function<void()> /*callback*/) { co_await NextFrame{}; }

}  // namespace hotstart
