#pragma once
// A diagnostic component: it logs whether the network and the CDN-list server can be
// reached, and changes nothing else. When it starts it pings the CDN-list host and a fixed
// public address (blocking, up to 3 s each), fetches the CDN list once and logs how long
// that took, starts an endless cycle of asynchronous pings to `IP` (the next one second
// after the last one finished) and logs the host entries of the packed CDN list "cdn".
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Routine.h>

namespace hotstart {

class PingRequest;

class PilvexWebDetail : public Component {
 public:
  // Flags of the Windows connection-state query.
  static constexpr int INTERNET_CONNECTION_MODEM = 1;
  static constexpr int INTERNET_CONNECTION_LAN = 2;
  static constexpr int INTERNET_CONNECTION_PROXY = 4;
  static constexpr int INTERNET_CONNECTION_OFFLINE = 0x20;
  static constexpr int INTERNET_CONNECTION_CONFIGURED = 0x40;

  static constexpr int kPingTimeoutMilliseconds = 3000;
  // The fixed public IPv4 address pinged after the CDN-list host (a setting), 114.114.114.114.
  static std::string publicPingAddress;
  // Time limit of the CDN list fetch, 30 s; tests shorten it.
  static double fetchTimeoutSeconds;

  // Target of the asynchronous pings: a numeric address. Made from the CDN-list host
  // (HotPatchManager::Config().cdnHost without its port). Stored: "IP".
  std::string IP;

  PilvexWebDetail();

  // One echo to each host in turn, each waited for up to 3 s, each logged. `errorCount`:
  // the hosts that did not answer; when a host cannot be pinged at all (no such name, ICMP
  // not permitted) the reason is logged, every host counts as failed and the rest are
  // skipped. True when every host answered.
  static bool PilvexPing(const std::vector<std::string>& urls, int& errorCount);

  // Round trip in milliseconds of the last asynchronous ping that finished (-1: unanswered).
  [[nodiscard]] float DelayTime() const { return delayTime; }

  // --- checks that nothing in the system calls; for the game code and diagnostics
  // The connection-state query, logged: false when not connected, elsewhere than on Windows
  // always.
  static bool LocalConnectionStatus();
  // What LocalConnectionStatus logs and answers for the query's outcome.
  static bool ReportConnectionState(bool connected, int flags);
  // Whether `url` resolves as a host name ("已联网" logged when it does); a leading
  // "https://" is dropped, nothing else. The look-up may block.
  static bool UrlExistsUsingSockets(const std::string& url);
  // The Windows query of "winInet.dll"; elsewhere false, with no flags and no log line.
  static bool InternetGetConnectedState(int& dwFlag, int dwReserved);

  void BindFields(FieldVisitor& fields) override;

 protected:
  void Start() override;
  void Update() override;

 private:
  void SendPing();
  [[nodiscard]] Routine ReadXml();
  void LogPackedCdnList();

  std::shared_ptr<PingRequest> ping;
  float delayTime = 0;
};

}  // namespace hotstart
