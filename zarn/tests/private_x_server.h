#pragma once
// An X server of the test's own (Xvfb on a free display): tests that move the pointer or read
// the cursor can't share the test run's server with tests that run beside them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zarn {

// Runs a command line through the shell with DISPLAY set to the server's; its standard output.
inline std::string run_on_display(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(line.c_str(), "r")) {
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool program_available(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct PrivateXServer {
  pid_t pid = -1;
  std::string display;  // ":N" once started

  PrivateXServer() = default;
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // The server writes its display number once it accepts clients; a loaded machine gets a
  // generous while.
  bool start(const std::string& screen = "1280x1024x24") {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid == 0) {
      const int fd = fcntl(fds[1], F_DUPFD, 10);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      dup2(null, STDOUT_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(fd).c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string digits;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 30000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      digits.push_back(c);
    }
    close(fds[0]);
    if (digits.empty()) return false;
    display = ":" + digits;
    return true;
  }

  ~PrivateXServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

}  // namespace zarn
