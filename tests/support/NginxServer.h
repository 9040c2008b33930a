#pragma once
// Debian's nginx (/usr/sbin/nginx) serving a folder on a free port of 127.0.0.1, run as the
// current user in one process with its configuration, logs and temporary files in a
// temporary folder. Keep-alive on, sendfile on, tcp_nopush off. The access log records
// method, path, status and the connection of every request.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "support/TempDir.h"

namespace hotstart::test {

struct NginxLogEntry {
  std::string method;
  std::string uri;  // nginx's $uri: the path, decoded, without the query
  int status = 0;
  long connection = 0;          // serial number of the connection
  long connectionRequests = 0;  // requests made on that connection so far
  std::int64_t bodyBytes = 0;
};

class NginxServer {
 public:
  // Serves `root`, or when empty its own folder Root(). Throws std::runtime_error (with
  // nginx's error output) when it does not accept connections within 10 seconds.
  explicit NginxServer(std::filesystem::path root = {});
  // SIGTERM, then SIGKILL when it has not ended within 3 seconds.
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  [[nodiscard]] int Port() const { return port_; }
  [[nodiscard]] std::string HostPort() const;
  // "http://127.0.0.1:PORT" + path.
  [[nodiscard]] std::string Url(std::string_view path) const;
  [[nodiscard]] const std::filesystem::path& Root() const { return root_; }
  // Writes Root()/relative, making folders on the way; returns the full path.
  std::filesystem::path Write(std::string_view relative, std::string_view content) const;

  // nginx writes a line when a request has been answered; see WaitForLog.
  [[nodiscard]] std::vector<NginxLogEntry> AccessLog() const;
  [[nodiscard]] int Count(std::string_view method, std::string_view uri) const;
  // Waits until the access log holds at least `entries` lines, at most `seconds`.
  [[nodiscard]] bool WaitForLog(std::size_t entries, double seconds) const;
  [[nodiscard]] std::string ErrorLog() const;

 private:
  [[nodiscard]] bool TryStart(int port);
  void WriteConfig(int port) const;
  void Stop();

  TempDir dir_;
  std::filesystem::path root_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace hotstart::test
