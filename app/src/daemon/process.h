#pragma once
// Child processes: run for output with a time limit, start detached, run and wait.
// Every child gets its own process group, standard input from the null device, and the
// application's environment with PATH replaced when asked; every child is reaped.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"

namespace vantorell {

struct Command {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::optional<std::string> path_env;  // replaces PATH in the inherited environment
};

struct RunLimits {
  std::chrono::nanoseconds limit = std::chrono::seconds(5);
  std::chrono::nanoseconds poll = std::chrono::milliseconds(25);
};

// Standard output as text when the program exits with status 0 within the limit and prints
// UTF-8; none otherwise. Output is read while the child runs, so a chatty child never blocks
// on a full pipe; a late child is killed with its whole process group.
std::optional<std::string> run_for_output(const Command& command, const RunLimits& limits = {});

// Starts the program without waiting for it; standard output and error go to the given
// descriptors (-1: the null device). A background thread reaps it when it exits.
zarn::Result<pid_t> spawn_detached(const Command& command, int out_fd, int err_fd);

enum class WaitOutcome { Exited, TimedOut, NotStarted };
// Runs with every stream on the null device and waits up to `limit`; a late child is killed
// with its process group.
WaitOutcome run_and_wait(const Command& command, std::chrono::nanoseconds limit,
                         std::chrono::nanoseconds poll = std::chrono::milliseconds(25));

// Waits for the child on a thread of its own so it never lingers as a zombie.
void reap_in_background(pid_t pid);

}  // namespace vantorell
