// The relaunched process's wait for the one that started it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "zarn/src/platform/relaunch_wait.h"

namespace zarn {
namespace {

using namespace std::chrono_literals;

TEST(RelaunchWait, WaitsWhileTheOldProcessExists) {
  pid_t old = fork();
  if (old == 0) {
    pause();
    _exit(0);
  }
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
    kill(old, SIGKILL);
    waitpid(old, nullptr, 0);
  });
  relaunch_wait_on("+" + std::to_string(old), 1h);
  EXPECT_TRUE(ended) << "returned only once the process had gone";
  ender.join();
}

}  // namespace
}  // namespace zarn
