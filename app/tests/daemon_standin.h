#pragma once
// The stand-in daemon as a child of the test, in a temporary state directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/daemon_test_support.h"

namespace vantorell_test {

// Sends one line on a fresh connection and gives the first reply line.
inline std::string ask_socket(const fs::path& socket_path, const std::string& line) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  // Stays empty if the connect fails or no byte arrives in time.
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string bytes = line + "\n";
    (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // The limit applies to each recv, so to each byte and not to the whole reply.
    timeval limit{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char ch;
    while (recv(fd, &ch, 1, 0) == 1 && ch != '\n') reply.push_back(ch);
  }
  close(fd);
  return reply;
}

// Tries a real connect, since a socket file can exist before anything listens on it. The default
// 5000 ms gives 500 tries.
inline bool wait_for_socket(const fs::path& socket_path, int ms = 5000) {
  for (int i = 0; i < ms / 10; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Connections that fill a listening socket's queue of connections not yet accepted, kept
// open while the filler lives.
struct QueueFiller {
  std::vector<int> fds;
  bool filled = false;
  explicit QueueFiller(const fs::path& socket_path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    for (int i = 0; i < 256 && !filled; ++i) {
      // Non-blocking, so a full queue shows as EAGAIN instead of hanging the test.
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        fds.push_back(fd);
        continue;
      }
      // Read errno before close, which may change it.
      filled = errno == EAGAIN;
      close(fd);
      if (!filled) break;
    }
  }
  bool full() const { return filled; }
  ~QueueFiller() {
    for (int fd : fds) close(fd);
  }
};

// Signal 0 only tests for existence; an exited child still counts until it is reaped.
inline bool process_gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Polls until the process has gone; a loaded machine gets a generous while.
inline bool process_gone_within(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!process_gone(pid)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct StandinProcess {
  TempDir tmp;
  fs::path state = tmp / "state";
  pid_t pid = -1;

  explicit StandinProcess(std::map<std::string, std::string> env = {}) {
    env["VANTORELL_HOME"] = state.string();
    pid = fork();
    if (pid == 0) {
      for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(VANTORELL_STANDIN, VANTORELL_STANDIN, "start", "--foreground", "--app", nullptr);
      // Leaves a failed exec without running the test program's exit handlers in the child.
      _exit(127);
    }
    wait_for_socket(socket_path());
  }
  ~StandinProcess() { end(); }
  void end() {
    // Makes a second call harmless, and keeps kill from getting -1, which would signal every
    // process it may.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  fs::path socket_path() const { return state / "control.sock"; }
  std::string ask(const std::string& line) const { return ask_socket(socket_path(), line); }
};

}  // namespace vantorell_test
