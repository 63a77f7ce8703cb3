/*
 * Starts children through one spawn function, after which their end is handled in one of three
 * ways. The capturing and silent runs hand the pid to wait_for, which polls, reads the pipe and
 * applies the limits; the detached and watched starts leave the reaping to a background thread; a
 * child with piped input is left to its caller and wait_child. Only one of these may wait for a
 * given pid, since a second waiter finds nothing to reap and loses the exit status.
 */
#include "zarn-base/src/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "zarn-base/src/environment.h"
#include "zarn-base/src/os_error.h"
#include "zarn-base/src/unicode_text.h"

extern char** environ;

namespace zarn {
namespace {

using Clock = std::chrono::steady_clock;

bool names_variable(const char* entry, std::string_view name) {
  // A match of all name.size() characters means the entry is at least that long, so the index
  // stays within it or on its terminator. The '=' test keeps PATH from matching PATHEXT=.
  return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

std::vector<std::string> child_environment(const ChildCommand& command, const EnvChanges& changes) {
  std::vector<std::string> env;
  std::unique_lock lock(environment_mutex());
  for (char** e = environ; e && *e; ++e) {
    if (command.path_env && names_variable(*e, "PATH")) continue;
    // A changed variable is left out here; only those with a value are added back below, so a
    // change without one unsets it.
    if (std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return names_variable(*e, c.first); })) continue;
    env.emplace_back(*e);
  }
  lock.unlock();
  if (command.path_env) env.push_back("PATH=" + *command.path_env);
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

Result<pid_t> spawn(const ChildCommand& command, int out_fd, int err_fd, const EnvChanges& changes = {},
                    int in_fd = -1) {
  // A relative program would be looked for in whatever the working directory is.
  if (!command.program.is_absolute()) return error("not an absolute program path: " + command.program.string());
  std::vector<std::string> env = child_environment(command, changes);
  // envp and argv hold bare pointers into env, program and args, so these must stay alive and
  // unchanged until posix_spawn returns.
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
  if (in_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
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
  // Ignored signals and the blocked mask are inherited across exec, so the child is given default
  // actions and an empty mask.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // Group 0 means a new group whose id is the child's pid, which is what lets kill_group_and_reap
  // reach the descendants through -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return error(os_error_text(rc));
  return pid;
}

void kill_group_and_reap(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);  // in case it left its group
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Reads what the pipe holds now; false at the end of the stream or past the cap.
bool drain(int fd, std::string& out, size_t cap) {
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      // The bytes are appended before the test, so out may pass the cap by up to 8192 bytes;
      // callers recognise the overflow by that size.
      if (out.size() > cap) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // On a non-blocking descriptor only an empty but open pipe gives true; end of stream (n is 0)
    // and real read errors give false.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

int poll_ms(std::chrono::nanoseconds d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  // At least 1, since 500 microseconds truncate to 0 and would make poll spin, and a negative
  // timeout would wait without end.
  return static_cast<int>(std::clamp<long long>(ms, 1, 60'000));
}

// A descriptor that becomes readable when the child ends, closed with it; -1 where the system
// gives none, and the wait then looks again every `poll`.
struct ExitFd {
  int fd;
  explicit ExitFd(pid_t pid) : fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ExitFd(const ExitFd&) = delete;
  ExitFd& operator=(const ExitFd&) = delete;
  ~ExitFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits for the child's end, reading `fd` (when >= 0) meanwhile, and looks at the limits at
// least every `poll`; every way out has reaped the child.
void wait_for(pid_t pid, int fd, const ChildLimits& limits, ChildRun& run) {
  const auto start = Clock::now();
  bool open = fd >= 0;
  // Woken by the end itself: a child that closed its output has often not ended yet, and one
  // more `poll` of sleep would be most of what a short program takes.
  const ExitFd ended(pid);
  for (;;) {
    int status = 0;
    // The end is checked before the time limit, so a child found ended is reported by its exit
    // even when the limit has just passed.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // What the child wrote before it exited is in the pipe now.
      if (open) drain(fd, run.output, limits.max_output);
      if (run.output.size() > limits.max_output) {
        run.outcome = ChildOutcome::TooMuchOutput;
      } else if (WIFEXITED(status)) {
        run.outcome = ChildOutcome::Exited;
        run.exit_code = WEXITSTATUS(status);
      } else {
        run.outcome = ChildOutcome::Signaled;
      }
      return;
    }
    if (r < 0 && errno != EINTR) {
      // Someone else reaped it: it has ended, how is not known.
      run.outcome = ChildOutcome::Exited;
      // exit_code keeps its -1, so succeeded() is false.
      return;
    }
    if (Clock::now() - start > limits.limit) {
      kill_group_and_reap(pid);
      run.outcome = ChildOutcome::TimedOut;
      return;
    }
    if (run.output.size() > limits.max_output) {
      kill_group_and_reap(pid);
      run.outcome = ChildOutcome::TooMuchOutput;
      return;
    }
    pollfd p[2];
    nfds_t n = 0;
    if (open) p[n++] = pollfd{fd, POLLIN, 0};
    if (ended.fd >= 0) p[n++] = pollfd{ended.fd, POLLIN, 0};
    if (n > 0) {
      poll(p, n, poll_ms(limits.poll));
    } else {
      std::this_thread::sleep_for(limits.poll);
    }
    // Once the stream has ended it leaves the poll set; a hung-up pipe is always ready, and the
    // loop would spin until the child exits.
    if (open) open = drain(fd, run.output, limits.max_output);
  }
}

void reap_in_background(pid_t pid, std::shared_ptr<std::atomic<bool>> ended = nullptr) {
  // The lambda owns a share of the flag, so it can be set after the caller dropped its
  // WatchedChild. If no thread starts, the flag stays false.
  try {
    std::thread([pid, ended = std::move(ended)] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      if (ended) ended->store(true);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped by nobody until this process exits.
  }
}

}  // namespace

ChildRun run_child(const ChildCommand& command, const ChildLimits& limits) {
  ChildRun run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    run.error = os_error_text(errno);
    return run;
  }
  auto pid = spawn(command, fds[1], -1);
  // The child has its own copy of the write end; while this one stayed open, the read end would
  // never report end of stream.
  close(fds[1]);
  if (!pid.ok()) {
    close(fds[0]);
    run.error = pid.error();
    return run;
  }
  // drain relies on read not blocking. The flag sits on the read end alone, so the child's writes
  // still block normally when the pipe is full.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  wait_for(*pid, fds[0], limits, run);
  close(fds[0]);
  return run;
}

std::optional<std::string> run_for_output(const ChildCommand& command, const ChildLimits& limits) {
  ChildRun run = run_child(command, limits);
  if (!run.succeeded() || !utf8_valid(run.output)) return std::nullopt;
  return std::move(run.output);
}

ChildRun run_and_wait(const ChildCommand& command, const ChildLimits& limits) {
  ChildRun run;
  auto pid = spawn(command, -1, -1);
  if (!pid.ok()) {
    run.error = pid.error();
    return run;
  }
  wait_for(*pid, -1, limits, run);
  return run;
}

Result<pid_t> spawn_detached(const ChildCommand& command, int out_fd, int err_fd, const EnvChanges& env) {
  auto pid = spawn(command, out_fd, err_fd, env);
  if (pid.ok()) reap_in_background(*pid);
  return pid;
}

Result<WatchedChild> spawn_watched(const ChildCommand& command, int out_fd, int err_fd) {
  auto pid = spawn(command, out_fd, err_fd);
  if (!pid.ok()) return error(pid.error());
  auto ended = std::make_shared<std::atomic<bool>>(false);
  reap_in_background(*pid, ended);
  return WatchedChild{*pid, std::move(ended)};
}

Result<PipedChild> spawn_with_input(const ChildCommand& command, int out_fd, int err_fd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return error(os_error_text(errno));
  Result<pid_t> pid = spawn(command, out_fd, err_fd, {}, fds[0]);
  // The child reads from its own copy. On success the caller owns fds[1] and must close it to give
  // the child end of input.
  close(fds[0]);
  if (!pid.ok()) {
    close(fds[1]);
    return error(pid.error());
  }
  return PipedChild{*pid, fds[1]};
}

Result<int> wait_child(pid_t pid) {
  int status = 0;
  for (;;) {
    // status is the raw wait status, which wait_status_text decodes: on Linux exit code 1 arrives
    // as 256.
    if (waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return error(os_error_text(errno));
  }
}

std::string wait_status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    return "signal: " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : std::string());
  }
  return "wait status " + std::to_string(status);
}

std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view path_value) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
  size_t start = 0;
  for (;;) {
    size_t end = path_value.find(':', start);
    std::string_view dir = path_value.substr(start, end == std::string_view::npos ? end : end - start);
    // For "/a:b:/c", /a is tried, b is skipped as relative, and /c is the last entry because no
    // colon follows it.
    if (!dir.empty() && dir[0] == '/') {
      std::filesystem::path candidate = std::filesystem::path(dir) / name;
      struct stat st {};
      // Directories usually carry execute permission too, so access alone would accept one.
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string process_search_path() {
  const char* path = std::getenv("PATH");
  // The C library's own default when PATH is unset.
  return path ? std::string(path) : std::string("/bin:/usr/bin");
}

}  // namespace zarn
