/*
 * Starts children through posix_spawn and follows them in one of three ways: collecting output
 * under a time limit, waiting under a time limit, or leaving the pid to a reaping thread. All
 * three go through spawn, which puts the child in a process group of its own, so that a late child
 * can be killed along with descendants still in that group. The two timed routes poll waitpid
 * without blocking, so they can check the clock between looks.
 */
#include "app/src/daemon/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "zarn-base/src/unicode_text.h"
#include "app/src/daemon/paths.h"
#include "app/src/protocol/framing.h"

extern char** environ;

namespace vantorell {
namespace {

using Clock = std::chrono::steady_clock;

// More output than any version or PATH needs; beyond it the child is not worth waiting for.
constexpr size_t kMaxOutput = 4u << 20;

// Leaves out the inherited PATH before adding the new one, since with two entries the winner would
// depend on who reads them. The comparison includes the "=", so a variable such as PATHEXT is
// kept.
std::vector<std::string> child_environment(const Command& command) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (command.path_env && std::strncmp(*e, "PATH=", 5) == 0) continue;
    env.emplace_back(*e);
  }
  if (command.path_env) env.push_back("PATH=" + *command.path_env);
  return env;
}

zarn::Result<pid_t> spawn(const Command& command, int out_fd, int err_fd) {
  std::vector<std::string> env = child_environment(command);
  // These pointers refer into the strings of env, so they are taken only once env is complete, and
  // env must live until posix_spawn returns.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = command.program.string();
  std::vector<std::string> args = command.args;
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicate made by dup2 doesn't inherit close-on-exec, so the child keeps its output stream
  // while the pipe's original descriptors close.
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (err_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  // Ignored signals and the blocked mask survive an exec, so without this reset a child could
  // start deaf to SIGTERM because the application was.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // Zero makes the group's id the child's own pid, which the negative pid in kill_group_and_reap
  // relies on.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  // Takes the program as a path, with no search of PATH. The error number is the return value, not
  // errno.
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return zarn::error(os_error_text(rc));
  return pid;
}

void kill_group_and_reap(pid_t pid) {
  kill(-pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Reads what the pipe holds now; false at the end of the stream.
bool drain(int fd, std::string& out) {
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      // False therefore also means too much output or a read error; the caller tells excess apart
      // by looking at the size again.
      if (out.size() > kMaxOutput) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// 400 microseconds would truncate to 0 and make poll return at once, turning the caller's loop
// into a busy one; it becomes 1 ms instead.
int poll_ms(std::chrono::nanoseconds d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::max<long long>(1, ms));
}

}  // namespace

std::optional<std::string> run_for_output(const Command& command, const RunLimits& limits) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  auto pid = spawn(command, fds[1], -1);
  // While the parent held a write end, reading would never reach the end of the stream.
  close(fds[1]);
  if (!pid.ok()) {
    close(fds[0]);
    return std::nullopt;
  }
  // drain reads until the pipe is empty, which on a blocking descriptor would hang while the child
  // is quiet.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  auto start = Clock::now();
  std::string out;
  bool open = true;
  int status = 0;
  for (;;) {
    // Looked at before the limit, so a child that has already exited is not treated as late.
    pid_t r = waitpid(*pid, &status, WNOHANG);
    if (r == *pid) break;
    if (r < 0 && errno != EINTR) {
      kill_group_and_reap(*pid);
      close(fds[0]);
      return std::nullopt;
    }
    if (Clock::now() - start > limits.limit || out.size() > kMaxOutput) {
      kill_group_and_reap(*pid);
      close(fds[0]);
      return std::nullopt;
    }
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      poll(&p, 1, poll_ms(limits.poll));
      open = drain(fds[0], out);
    } else {
      // The child may close its output and run on; polling a closed pipe returns at once, so this
      // branch sleeps instead.
      std::this_thread::sleep_for(limits.poll);
    }
  }
  // What the child wrote before it exited is in the pipe now; a grandchild that keeps the
  // pipe open is not waited for.
  if (open) drain(fds[0], out);
  close(fds[0]);
  // The size is checked again because the last drain may have gone past the cap after the loop's
  // own check.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.size() > kMaxOutput) return std::nullopt;
  if (!zarn::utf8_valid(out)) return std::nullopt;
  return out;
}

zarn::Result<pid_t> spawn_detached(const Command& command, int out_fd, int err_fd) {
  auto pid = spawn(command, out_fd, err_fd);
  if (pid.ok()) reap_in_background(*pid);
  return pid;
}

WaitOutcome run_and_wait(const Command& command, std::chrono::nanoseconds limit, std::chrono::nanoseconds poll) {
  auto pid = spawn(command, -1, -1);
  if (!pid.ok()) return WaitOutcome::NotStarted;
  auto start = Clock::now();
  for (;;) {
    int status = 0;
    pid_t r = waitpid(*pid, &status, WNOHANG);
    // Exited says nothing about success: the status is dropped, and a waitpid error other than an
    // interruption counts as Exited too.
    if (r == *pid) return WaitOutcome::Exited;
    if (r < 0 && errno != EINTR) return WaitOutcome::Exited;
    if (Clock::now() - start > limit) {
      kill_group_and_reap(*pid);
      return WaitOutcome::TimedOut;
    }
    std::this_thread::sleep_for(poll);
  }
}

void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped by nobody until the application exits.
  }
}

}  // namespace vantorell
