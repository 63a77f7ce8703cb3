/*
 * Gives tests a running daemon and a line-based client for it. Constructing Standin makes a
 * temporary directory, forks, executes the daemon binary and, unless told not to wait, retries
 * connecting until the socket accepts. A test then uses ask or ask_one, which open a new Client
 * per request, or keeps its own Client to receive pushed events. Client gathers bytes in a buffer
 * and hands out lines from it, so lines that arrive together are not lost. Destroying Standin
 * stops the process and removes its directory. run_standin works apart from this and captures the
 * output of a single run.
 */
#pragma once
// Starts the stand-in daemon in a temporary state directory and talks to it over its socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "daemon/src/json.h"

namespace standin_test {

using standin::Json;
namespace fs = std::filesystem;

inline std::string make_temp_dir() {
  // mkdtemp writes the real name over the X characters, so the string must be writable. The result
  // is empty on failure, and the caller removes the directory.
  std::string tmpl = (fs::temp_directory_path() / "standin-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  return made ? std::string(made) : std::string();
}

struct RunResult {
  int exit_code = -1;
  std::string out;
};

// Runs the stand-in with the arguments and extra environment, capturing standard output.
inline RunResult run_standin(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(VANTORELL_STANDIN)};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTORELL_STANDIN, argv.data());
    // _exit skips the exit handlers and buffered output the child copied from the test process;
    // 127 marks a failed exec.
    _exit(127);
  }
  // With the parent's write end open, read would never report the end. The output is then drained
  // before waitpid, because a child blocked on a full pipe would never exit.
  close(pipefd[1]);
  RunResult r;
  char buf[65536];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// One client connection; lines are read with a time limit so a test never hangs.
struct Client {
  int fd = -1;
  std::string pending;
  ~Client() {
    if (fd >= 0) close(fd);
  }
  bool open(const std::string& socket_path) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its NUL must fit in sun_path, 108 bytes on Linux.
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
    return connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  void send_line(const std::string& line) {
    std::string bytes = line + "\n";
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // The next raw line without its LF; "<eof>" at the end of the stream, "<timeout>" when late.
  std::string raw_line(int timeout_ms = 3000) {
    // One deadline covers the whole line, however many reads it takes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      // Buffered lines come first: when "a\nb\n" arrives at once, this call returns a and the next
      // returns b without reading.
      if (auto nl = pending.find('\n'); nl != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "<timeout>";
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[65536];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      // Bytes left without an LF at the end are returned once; the call after that gives the end
      // marker.
      if (n <= 0) return pending.empty() ? "<eof>" : std::exchange(pending, std::string());
      pending.append(buf, static_cast<size_t>(n));
    }
  }
  Json line(int timeout_ms = 3000) { return standin::parse_json(raw_line(timeout_ms)); }
};

using Env = std::map<std::string, std::string>;

struct Standin {
  std::string dir;
  std::string state;
  pid_t pid = -1;

  explicit Standin(Env env = {}, bool wait = true) {
    dir = make_temp_dir();
    state = dir + "/state";
    // A state directory chosen by the test is left in place by the destructor, which removes only
    // dir.
    if (auto given = env.find("VANTORELL_HOME"); given != env.end())
      state = given->second;
    else
      env["VANTORELL_HOME"] = state;
    pid = fork();
    if (pid == 0) {
      for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(VANTORELL_STANDIN, VANTORELL_STANDIN, "start", "--foreground", "--app", nullptr);
      _exit(127);
    }
    if (wait) wait_for_socket(5000);
  }
  ~Standin() {
    // exited_within sets pid to -1 once it has reaped the process, and kill with -1 would signal
    // every process the user may signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string socket_path() const { return state + "/control.sock"; }
  bool wait_for_socket(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      Client c;
      if (c.open(socket_path())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Sends one request and reads `count` reply lines.
  std::vector<Json> ask(const std::string& line, int count = 1, int timeout_ms = 3000) {
    Client c;
    std::vector<Json> out;
    if (!c.open(socket_path())) return out;
    c.send_line(line);
    for (int i = 0; i < count; ++i) out.push_back(c.line(timeout_ms));
    return out;
  }
  Json ask_one(const std::string& line, int timeout_ms = 3000) {
    auto r = ask(line, 1, timeout_ms);
    return r.empty() ? Json() : r[0];
  }
  Json world() { return ask_one(R"({"id":"t","op":"fake.state"})")["result"]; }
  // Exit status once the process ended by itself, or -1 when it still runs after `ms`.
  int exited_within(int ms) {
    for (int i = 0; i < ms / 10; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        // 128 stands for death by a signal, which has no exit status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
};

}  // namespace standin_test
