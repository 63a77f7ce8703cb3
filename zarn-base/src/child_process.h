#pragma once
// Child processes, most with a time limit. Every child is run by an absolute path, in a process
// group of its own, with standard input from the null device (or a pipe) and this process's
// environment (PATH replaced when asked); a late child is killed with its whole group; every
// child is reaped.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn-base/src/result.h"

namespace zarn {

struct ChildCommand {
  std::filesystem::path program;  // absolute: find_program gives one for a bare name
  std::vector<std::string> args;
  std::optional<std::string> path_env;  // replaces PATH in the inherited environment
};

struct ChildLimits {
  std::chrono::nanoseconds limit = std::chrono::seconds(5);
  std::chrono::nanoseconds poll = std::chrono::milliseconds(25);
  // More output than anything we ask a program for; beyond it the child is not worth waiting for.
  size_t max_output = size_t{4} << 20;
};

enum class ChildOutcome {
  Exited,         // exit_code holds its status (-1 when another waiter took it)
  Signaled,       // ended by a signal it did not handle
  TimedOut,       // still running after the limit: killed with its group
  TooMuchOutput,  // wrote more than max_output: killed with its group
  NotStarted,     // `error` says why
};

struct ChildRun {
  ChildOutcome outcome = ChildOutcome::NotStarted;
  int exit_code = -1;
  std::string output;  // standard output, when captured
  std::string error;
  bool succeeded() const { return outcome == ChildOutcome::Exited && exit_code == 0; }
};

// Runs the command with standard output captured and standard error on the null device.
// Output is read while the child runs, so a chatty child never blocks on a full pipe; a
// grandchild that keeps the pipe open after the child exited is not waited for.
ChildRun run_child(const ChildCommand& command, const ChildLimits& limits = {});

// Standard output as text when the program exits with status 0 within the limit and prints
// UTF-8; none otherwise.
std::optional<std::string> run_for_output(const ChildCommand& command, const ChildLimits& limits = {});

// Runs with every stream on the null device and waits for the end (output is not captured).
ChildRun run_and_wait(const ChildCommand& command, const ChildLimits& limits = {});

// Variables a child gets on top of this process's environment (a value) or without (none).
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Starts the program without waiting for it; standard output and error go to the given
// descriptors (-1: the null device). A background thread reaps it when it exits.
Result<pid_t> spawn_detached(const ChildCommand& command, int out_fd, int err_fd, const EnvChanges& env = {});

// A detached child whose end is known: `ended` turns true once it has exited and been reaped.
// Until then its id can be no other process's, so signalling it while `ended` is false never
// reaches a stranger that took the id over.
struct WatchedChild {
  pid_t pid = -1;
  std::shared_ptr<const std::atomic<bool>> ended;
};
Result<WatchedChild> spawn_watched(const ChildCommand& command, int out_fd, int err_fd);

// A started child whose standard input is the pipe behind `input` (close-on-exec in this
// process); nobody reaps it but wait_child.
struct PipedChild {
  pid_t pid = -1;
  int input = -1;
};
Result<PipedChild> spawn_with_input(const ChildCommand& command, int out_fd, int err_fd);

// Waits for the child's end (retrying interrupted waits): its wait status, or why the wait failed.
Result<int> wait_child(pid_t pid);
// "exit status: 1", "signal: 9 (SIGKILL)".
std::string wait_status_text(int status);

// The first entry of the PATH value that holds an executable regular file `name` (a name
// without '/'). Only absolute entries are searched: an empty entry, "." or a relative one
// would run whatever the working directory holds.
std::optional<std::filesystem::path> find_program(std::string_view name, std::string_view path_value);

// This process's PATH, or the system's default search path when PATH is unset.
std::string process_search_path();

}  // namespace zarn
