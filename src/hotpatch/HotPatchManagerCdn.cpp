// The CDN choice: the CDN list fetch and save, then one timed HEAD probe per listed host,
// strictly one after another; the fastest answering host becomes the hot-resource address.
#include <algorithm>
#include <exception>
#include <set>
#include <span>

#include <nlohmann/json.hpp>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/platform/HttpClient.h>

namespace hotstart {
namespace {

// The host entries of a CDN list body; throws for a body that is no CDN list. Entries that
// could carry a request elsewhere than to a host are logged and left out.
std::vector<std::string> ParseCdnList(std::string_view body) {
  nlohmann::json root = nlohmann::json::parse(body);
  const nlohmann::json& web = root.at("web");
  if (web.is_null()) throw std::runtime_error("\"web\" is null");
  std::vector<std::string> hosts;
  if (!web.is_array()) return hosts;
  for (std::size_t i = 0; i < web.size(); ++i) {
    std::string entry = web[i].get<std::string>();
    if (HotAddress::IsCdnHostEntry(entry)) {
      hosts.push_back(std::move(entry));
    } else {
      Log::Warning("HotPatchManager: CDN list entry " + std::to_string(i) + " ('" + HotAddress::ForLog(entry) +
                   "') is no host[:port][/path]; skipped");
    }
  }
  return hosts;
}

}  // namespace

void HotPatchManager::CheckCdn(Action callBack) {
  Component* host = Host();
  if (!host) {
    if (callBack) callBack();
    return;
  }
  host->StartRoutine(ReadCdnXml(std::move(callBack)));
}

Routine HotPatchManager::ReadCdnXml(Action callBack) {
  m_CdnCheckEnd = Engine::Current()->RealtimeSinceStartup() + Config().cdnCheckSeconds;
  HttpOptions options;
  options.timeoutSeconds = std::min(Config().documentTimeoutSeconds, Config().cdnCheckSeconds);
  options.maxBodyBytes = kMaxCdnListBytes;
  std::shared_ptr<HttpRequest> request =
      Engine::Current()->Http().Get("http://" + Config().cdnHost + "/cdn.json", options);
  co_await request;
  if (request->IsConnectionError()) {
    Log::Info("Download Error" + request->Error());
    if (callBack) callBack();
    co_return;
  }
  std::optional<std::vector<std::string>> hosts;
  try {
    const std::string& body = request->Bytes();
    const auto saved = FileTool::ReplaceFile(
        m_CdnPath, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), TempFolder());
    if (saved) {
      hosts = ParseCdnList(request->Text());
    } else {
      Log::Error("HotPatchManager: cannot save the CDN list: " + saved.Error());
    }
  } catch (const std::exception&) {
    hosts.reset();  // no CDN list: nothing to probe
  }
  Component* host = Host();
  if (hosts && host) {
    host->StartRoutine(TestCdnDelay(std::move(*hosts), std::move(callBack)));
  } else if (callBack) {
    callBack();
  }
}

Routine HotPatchManager::TestCdnDelay(std::vector<std::string> vss, Action callBack) {
  Engine& engine = *Engine::Current();
  // The end of the check whose list this is; probes started on their own have the whole time.
  const double end = m_CdnCheckEnd >= 0 ? m_CdnCheckEnd : engine.RealtimeSinceStartup() + Config().cdnCheckSeconds;
  m_CdnCheckEnd = -1;
  co_await NextFrame{};
  // Each host once, where it is first listed: a repeat would only wait again for the same host.
  std::vector<std::string> hosts;
  std::set<std::string> seen;
  for (std::string& entry : vss)
    if (seen.insert(entry).second) hosts.push_back(std::move(entry));
  if (hosts.size() < vss.size())
    Log::Info("HotPatchManager: " + std::to_string(vss.size() - hosts.size()) +
              " CDN list entries repeat earlier ones; each host is probed once");
  if (hosts.empty()) {
    if (callBack) callBack();
    co_return;
  }
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const double left = end - engine.RealtimeSinceStartup();
    if (left <= 0) {
      Log::Warning("HotPatchManager: the CDN check's " + text::Shortest(static_cast<float>(Config().cdnCheckSeconds)) +
                   " s are spent; " + std::to_string(hosts.size() - i) + " listed hosts were not probed");
      if (callBack) callBack();
      co_return;
    }
    bool last = i + 1 == hosts.size();
    Component* host = Host();
    if (!host) co_return;
    co_await host->StartRoutine(ProbeHost(hosts[i], last, callBack, std::min(Config().probeTimeoutSeconds, left)));
  }
}

Routine HotPatchManager::CoCdnTime(std::string url, bool last, Action callBack) {
  return ProbeHost(std::move(url), last, std::move(callBack), Config().probeTimeoutSeconds);
}

Routine HotPatchManager::ProbeHost(std::string url, bool last, Action callBack, double timeoutSeconds) {
  Engine& engine = *Engine::Current();
  float time = -1;
  if (HotAddress::IsCdnHostEntry(url)) {
    HttpOptions options;
    options.timeoutSeconds = timeoutSeconds;
    std::shared_ptr<HttpRequest> request = engine.Http().Head("http://" + url, options);
    double start = engine.RealtimeSinceStartup();
    co_await request;
    if (request->IsConnectionError()) {
      Log::Info("Download Error" + request->Error());
    } else {
      time = static_cast<float>(engine.RealtimeSinceStartup() - start);
    }
  } else {
    Log::Info("Download Error" + std::string("'") + HotAddress::ForLog(url) + "' is no host[:port][/path]");
  }
  Log::Info("url=" + HotAddress::ForLog(url) + ",detime=" + text::Shortest(time));
  if (time > 0 && (lastDelay == 0 || time < lastDelay)) {
    lastDelay = time;
    cdnUrl = url;
    SetHotUrl(url);
  }
  if (last && callBack) callBack();
}

void HotPatchManager::DelayCallBack(const std::string& url, bool /*last*/, float time) {
  Log::Info("url=" + HotAddress::ForLog(url) + ",time=" + text::Shortest(time));
}

}  // namespace hotstart
