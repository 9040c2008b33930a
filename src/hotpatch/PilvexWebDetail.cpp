/*
 * Reports reachability through the log, with two kinds of ping that do not share results. The
 * blocking echoes in Start only yield a count for the log. The asynchronous ones form a loop
 * between SendPing and Update through the member `ping`: SendPing fills it, Update takes the time
 * into `delayTime`, empties it and schedules the next SendPing. The list fetch runs beside this
 * loop as a coroutine. The static checks at the end use no component state.
 */
#include <hotstart/hotpatch/PilvexWebDetail.h>

#include <nlohmann/json.hpp>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/platform/HttpClient.h>
#include <hotstart/platform/Ping.h>

#include <netdb.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(PilvexWebDetail);

std::string PilvexWebDetail::publicPingAddress = "114.114.114.114";
double PilvexWebDetail::fetchTimeoutSeconds = 30;

// The target is taken from the configuration once, at construction, so a later change of `cdnHost`
// does not reach `IP`. BindFields exposes the field under the same name.
PilvexWebDetail::PilvexWebDetail() : IP(HotAddress::HostOf(HotPatchManager::Config().cdnHost)) {}

void PilvexWebDetail::BindFields(FieldVisitor& fields) { fields.Field("IP", IP); }

bool PilvexWebDetail::PilvexPing(const std::vector<std::string>& urls, int& errorCount) {
  errorCount = 0;
  bool result = true;
  for (const std::string& host : urls) {
    auto reply = IcmpEcho::Send(host, kPingTimeoutMilliseconds);
    // Two failures are kept apart: no reply object means the echo could not be made, while a reply
    // with another status means this host did not answer. The first replaces the count so far:
    // with three hosts and such a failure at the second, `errorCount` is 3 even if the first
    // answered.
    if (!reply) {
      Log::Warning("PilvexPing: " + reply.Error());
      errorCount = static_cast<int>(urls.size());
      return false;
    }
    if (reply->status != IPStatus::Success) {
      ++errorCount;
      result = false;
    }
    Log::Info("Ping 网址：<" + text::Printable(host) + ">------状态：" + std::string(IPStatusName(reply->status)) +
              "time=" + std::to_string(reply->roundtripMilliseconds));
  }
  return result;
}

void PilvexWebDetail::Start() {
  int errorCount = 0;
  (void)PilvexPing({std::string(HotAddress::HostOf(HotPatchManager::Config().cdnHost)), publicPingAddress}, errorCount);
  Log::Info("失败个数：" + std::to_string(errorCount));
  StartRoutine(ReadXml());
  SendPing();
  LogPackedCdnList();
}

void PilvexWebDetail::Update() {
  // `ping` is empty between a finished ping and the next SendPing, so those frames end here.
  if (!ping || !ping->IsDone()) return;
  delayTime = static_cast<float>(ping->Time());
  // Emptied before the next ping is scheduled; otherwise every frame of the one-second wait would
  // find the same finished ping and schedule another SendPing.
  ping.reset();
  Invoke(
      "SendPing", [this] { SendPing(); }, 1.0);
}

void PilvexWebDetail::SendPing() {
  // With no engine no ping is started, and since only a finished ping schedules another, the cycle
  // would end there.
  if (Engine* engine = GetEngine()) ping = engine->Pings().Start(IP);
}

Routine PilvexWebDetail::ReadXml() {
  Engine& engine = *GetEngine();
  HttpOptions options;
  options.timeoutSeconds = fetchTimeoutSeconds;
  options.maxBodyBytes = HotPatchManager::kMaxCdnListBytes;
  // Held in the coroutine's own frame, so the request outlives the suspension at co_await.
  std::shared_ptr<HttpRequest> request =
      engine.Http().Get("http://" + HotPatchManager::Config().cdnHost + "/cdn.json", options);
  // Taken after the request has been issued, so the logged times cover the wait and not the
  // set-up. A start at 12.5 and a resumption at 12.75 give 0.25.
  const auto start = static_cast<float>(engine.RealtimeSinceStartup());
  co_await request;
  Log::Info("time2=" + text::Shortest(static_cast<float>(engine.RealtimeSinceStartup()) - start));
  // Only a connection error is told apart; any other outcome takes the else branch and logs the
  // second time as well.
  if (request->IsConnectionError()) {
    Log::Info("Download Error" + request->Error());
  } else {
    Log::Info("time4=" + text::Shortest(static_cast<float>(engine.RealtimeSinceStartup()) - start));
    (void)request->Text();  // read, not used
  }
}

void PilvexWebDetail::LogPackedCdnList() {
  const auto body = GetEngine()->Resources().LoadText("cdn");
  if (!body) return;
  // With exceptions turned off, malformed text yields a discarded value, which is no object and so
  // ends at the next check.
  const nlohmann::json root = nlohmann::json::parse(*body, nullptr, false);
  if (!root.is_object()) return;
  const auto web = root.find("web");
  if (web == root.end() || !web->is_array()) return;
  std::vector<std::string> urls;  // kept as the listing goes; nothing reads it
  for (const auto& entry : *web) {
    // A non-string entry ends the listing instead of being skipped: from ["a", 5, "b"] only "a" is
    // logged.
    if (!entry.is_string()) return;
    urls.push_back(entry.get<std::string>());
    Log::Info("url=" + text::Printable(urls.back()));
  }
}

bool PilvexWebDetail::InternetGetConnectedState(int& dwFlag, int /*dwReserved*/) {
  dwFlag = 0;
  return false;
}

bool PilvexWebDetail::LocalConnectionStatus() {
  int flags = 0;
  const bool connected = InternetGetConnectedState(flags, 0);
  return ReportConnectionState(connected, flags);
}

bool PilvexWebDetail::ReportConnectionState(bool connected, int flags) {
  if (!connected) {
    Log::Info("未连网!");
    if (flags & INTERNET_CONNECTION_OFFLINE) Log::Info("本地系统处于脱机模式。");
    return false;
  }
  static constexpr struct {
    int flag;
    const char* text;
  } kKinds[] = {
      {INTERNET_CONNECTION_MODEM, "调制解调器上网。"},
      {INTERNET_CONNECTION_LAN, "网卡上网。"},
      {INTERNET_CONNECTION_PROXY, "代理服务器上网。"},
      {INTERNET_CONNECTION_CONFIGURED, "虽然可以联网，但可能链接也可能不连接。"},
  };
  // The first match in table order decides, so flags 0x42 (LAN and CONFIGURED) log only the LAN
  // line. A connected state with none of these flags logs nothing and returns false.
  for (const auto& kind : kKinds)
    if (flags & kind.flag) {
      Log::Info(kind.text);
      return true;
    }
  return false;
}

bool PilvexWebDetail::UrlExistsUsingSockets(const std::string& url) {
  const std::string host = url.starts_with("https://") ? url.substr(8) : url;
  if (host.empty() || text::HasControl(host)) return false;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // The result list belongs to the caller and only the return code matters here, so it is released
  // before either return.
  if (found) ::freeaddrinfo(found);
  if (rc != 0) return false;
  Log::Info("已联网");
  return true;
}

}  // namespace hotstart
