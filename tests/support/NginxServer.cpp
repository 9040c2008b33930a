/*
 * Runs a real nginx as a child process and reads its behaviour back from its log files. The
 * constructor picks a port, writes a configuration for it and spawns nginx, trying again with
 * another port when that fails; the destructor ends the child. pid_ links these steps: TryStart
 * sets it, and whoever reaps the child puts it back to -1. The log queries read the files afresh
 * on each call and keep nothing.
 */
#include "support/NginxServer.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <hotstart/core/UniqueFd.h>

// POSIX leaves this declaration to the program; it is passed on so that nginx inherits the
// environment.
extern char** environ;

namespace hotstart::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kNginx = "/usr/sbin/nginx";
// Each attempt has a deadline of its own in TryStart, so an nginx that runs but never accepts can
// hold the constructor for more than 5 times 10 seconds.
constexpr int kStartAttempts = 5;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A port that was free a moment ago; nginx may still lose it to someone else (then we retry).
int FreePort() {
  const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Binding to port 0 lets the kernel choose; getsockname then writes the chosen port into
  // `address`. The socket closes on return, which frees the port for nginx.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (!fd || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("nginx: no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

// Connects and closes without sending a request. Such a probe still uses up one of nginx's
// connection numbers, so tests should compare these numbers with each other and not expect the
// first to be 1.
bool Accepts(int port) {
  const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  const sockaddr_in address = Loopback(port);
  return ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::string Quoted(const std::filesystem::path& path) {
  std::string text;  // appended: GCC 12 warns falsely on "\"" + std::string at -O3
  text.append("\"").append(path.string()).append("\"");
  return text;
}

// A missing file gives an empty string, so the logs can be asked for before nginx has created
// them.
std::string ReadIfThere(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

NginxServer::NginxServer(std::filesystem::path root) : root_(std::move(root)) {
  if (root_.empty()) root_ = dir_.Path() / "root";
  std::filesystem::create_directories(root_);
  // nginx creates only the last folder of each temporary path, so their common parent has to
  // exist.
  std::filesystem::create_directories(dir_.Path() / "temp");
  for (int attempt = 0; attempt < kStartAttempts; ++attempt)
    if (TryStart(FreePort())) return;
  // The log text goes into the message because the temporary folder is destroyed as the
  // constructor unwinds.
  throw std::runtime_error("nginx did not start on 127.0.0.1:\n" + ErrorLog());
}

NginxServer::~NginxServer() { Stop(); }

std::string NginxServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::string NginxServer::Url(std::string_view path) const { return "http://" + HostPort() + std::string(path); }

std::filesystem::path NginxServer::Write(std::string_view relative, std::string_view content) const {
  // `relative` must not begin with a slash, since an absolute right-hand path would replace root_.
  const auto full = root_ / relative;
  std::filesystem::create_directories(full.parent_path());
  WriteFile(full, content);
  return full;
}

void NginxServer::WriteConfig(int port) const {
  const auto& dir = dir_.Path();
  const auto temp = dir / "temp";
  std::ofstream config(dir / "nginx.conf", std::ios::trunc);
  // One process: it keeps the current user (root included) and dies with one signal.
  config << "master_process off;\n"
         << "worker_processes 1;\n"
         << "error_log " << Quoted(dir / "error.log") << " info;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  log_format fields '$request_method $uri $status $connection $connection_requests $body_bytes_sent';\n"
         << "  access_log " << Quoted(dir / "access.log") << " fields;\n"
         << "  client_body_temp_path " << Quoted(temp / "body") << ";\n"
         << "  proxy_temp_path " << Quoted(temp / "proxy") << ";\n"
         << "  fastcgi_temp_path " << Quoted(temp / "fastcgi") << ";\n"
         << "  uwsgi_temp_path " << Quoted(temp / "uwsgi") << ";\n"
         << "  scgi_temp_path " << Quoted(temp / "scgi") << ";\n"
         << "  default_type application/octet-stream;\n"
         << "  sendfile on;\n"
         << "  tcp_nopush off;\n"
         << "  keepalive_timeout 65s;\n"
         << "  keepalive_requests 10000;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port << ";\n"
         << "    server_name localhost;\n"
         << "    root " << Quoted(root_) << ";\n"
         << "    location / { }\n"
         << "  }\n"
         << "}\n";
  // A stream's failure state persists, so one test covers the open and the insertions above.
  if (!config) throw std::runtime_error("nginx: cannot write its configuration in " + dir.string());
}

bool NginxServer::TryStart(int port) {
  WriteConfig(port);
  const auto& dir = dir_.Path();
  const std::string prefix = dir.string() + "/";
  const std::string configPath = (dir / "nginx.conf").string();
  const std::string errorPath = (dir / "error.log").string();
  // With "daemon off" the spawned process stays nginx itself, so pid_ remains the process to wait
  // for and to signal.
  const std::string globals = "daemon off; pid " + Quoted(dir / "nginx.pid") + ";";
  const std::string output = (dir / "output.log").string();
  std::vector<std::string> args = {kNginx, "-p", prefix, "-c", configPath, "-e", errorPath, "-g", globals};
  std::vector<char*> argv;
  // argv points into the strings of `args`, which must stay unchanged until posix_spawn has
  // returned.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The order matters: standard error copies the standard output that was redirected just before.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = posix_spawn(&pid_, kNginx, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number. This failure throws at once and is not retried on
  // another port.
  if (spawned != 0) throw std::runtime_error(std::string("cannot run ") + kNginx);

  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // ended: most likely the port was taken
      // The child has been reaped and its number may be reused, so Stop must not signal it any
      // more.
      pid_ = -1;
      return false;
    }
    if (Accepts(port)) {
      port_ = port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Ends the child that never accepted, so the next attempt does not leave a second one running.
  Stop();
  return false;
}

void NginxServer::Stop() {
  // A negative or zero pid would make kill address whole groups of processes, not one child.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child still runs. After SIGKILL the blocking wait
  // reaps it, so no zombie is left.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::vector<NginxLogEntry> NginxServer::AccessLog() const {
  std::vector<NginxLogEntry> entries;
  std::istringstream lines(ReadIfThere(dir_.Path() / "access.log"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    NginxLogEntry entry;
    // Reads the fields in the order of log_format in WriteConfig; change both together. "GET
    // /a.bin 200 3 1 512" is the first request on connection 3, with 512 body bytes. Incomplete
    // lines are skipped.
    if (fields >> entry.method >> entry.uri >> entry.status >> entry.connection >> entry.connectionRequests >>
        entry.bodyBytes)
      entries.push_back(std::move(entry));
  }
  return entries;
}

// Compares with nginx's $uri, so a request for "/a?x=1" counts as "/a".
int NginxServer::Count(std::string_view method, std::string_view uri) const {
  int count = 0;
  for (const auto& entry : AccessLog()) count += entry.method == method && entry.uri == uri ? 1 : 0;
  return count;
}

// A client may have its answer before the line is written, hence the polling. `entries` is the
// total since the start: to wait for two more, pass the present size plus 2.
bool NginxServer::WaitForLog(std::size_t entries, double seconds) const {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (AccessLog().size() < entries) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string NginxServer::ErrorLog() const {
  return ReadIfThere(dir_.Path() / "output.log") + ReadIfThere(dir_.Path() / "error.log");
}

}  // namespace hotstart::test
