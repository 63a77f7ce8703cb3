// The relaunched process's wait for the one that started it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "zarn/src/platform/process_start.h"
#include "zarn/src/platform/relaunch_wait.h"

namespace zarn::platform_relaunch_wait_test {
namespace {

using namespace std::chrono_literals;

pid_t sleeper() {
  pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  return pid;
}

void end(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The waiter runs in a child started after `old`, as a relaunched process starts after its
// predecessor; its exit status says whether `old` was gone when it returned.
int wait_in_child(const std::string& value, pid_t old) {
  pid_t waiter = fork();
  if (waiter == 0) {
    relaunch_wait_on(value, 1h);
    _exit(process_start_ticks(old) ? 1 : 0);
  }
  int status = 0;
  waitpid(waiter, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RelaunchWait, WaitsWhileTheOldProcessExists) {
  pid_t old = sleeper();
  // A wait that should not happen would last the hour: the test's own time-out catches it.
  for (std::string value :
       {std::string(""), std::string("+"), std::string("-") + std::to_string(old),
        std::to_string(old) + "x", std::string("4294967296"), std::to_string(getpid()),
        " " + std::to_string(old)})
    relaunch_wait_on(value, 1h);

  std::atomic<bool> ended{false};
  std::thread ender([&] {
    std::this_thread::sleep_for(200ms);
    ended = true;
    end(old);
  });
  EXPECT_EQ(wait_in_child("+" + std::to_string(old), old), 0) << "returned only once the process had gone";
  EXPECT_TRUE(ended);
  ender.join();
}

TEST(RelaunchWait, AProcessYoungerThanTheWaiterIsNotItsPredecessor) {
  // This test process is older than the sleeper it starts: the id names a newer process, as a
  // reused id would, and is not waited for.
  pid_t younger = sleeper();
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  std::thread waiter([&] {
    relaunch_wait_on(std::to_string(younger), 1h);
    returned.set_value();
  });
  const bool in_time = done.wait_for(1s) == std::future_status::ready;
  end(younger);  // should it wait, ending the sleeper lets it return
  waiter.join();
  EXPECT_TRUE(in_time) << "the call waited for a process that is not its predecessor";
}

TEST(RelaunchWait, TheVariableIsRemovedOnceRead) {
  EXPECT_EXIT(
      {
        setenv("ZARN_RELAUNCH_AFTER", "1", 1);
        relaunch_wait();
        std::exit(getenv("ZARN_RELAUNCH_AFTER") ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ProcessStart, ReadsTheStartTimeOfAProcessAndNothingForAnAbsentOne) {
  auto own = process_start_ticks(getpid());
  ASSERT_TRUE(own);
  pid_t child = sleeper();
  auto theirs = process_start_ticks(child);
  ASSERT_TRUE(theirs);
  EXPECT_GE(*theirs, *own);
  end(child);
  EXPECT_EQ(process_start_ticks(child), std::nullopt);
}

}  // namespace
}  // namespace zarn::platform_relaunch_wait_test
