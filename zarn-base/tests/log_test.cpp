#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "zarn-base/src/log.h"

namespace zarn::log_test {
namespace {

void on_signal(int) {}

// A line that waits for room in a full pipe is interrupted by signals many times over; it still
// arrives whole once the reader drains the pipe.
TEST(Log, ALineInterruptedBySignalsIsStillWritten) {
  int out[2], ready[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    close(ready[0]);
    dup2(out[1], STDERR_FILENO);
    // Fill the pipe, so that the line below has to wait for the reader.
    fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK);
    const std::string filler(4096, 'f');
    while (write(STDERR_FILENO, filler.data(), filler.size()) > 0) {
    }
    fcntl(STDERR_FILENO, F_SETFL, fcntl(STDERR_FILENO, F_GETFL) & ~O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = on_signal;  // no SA_RESTART: a blocked write returns EINTR
    sigaction(SIGUSR1, &sa, nullptr);
    const pthread_t writer = pthread_self();
    std::thread interrupter([writer, fd = ready[1]] {
      for (int i = 0; i < 200; ++i) {
        pthread_kill(writer, SIGUSR1);
        usleep(1000);
      }
      char c = 1;
      (void)!write(fd, &c, 1);
    });
    interrupter.detach();
    log_line("zarn", "written after the signals");
    _exit(0);
  }
  close(out[1]);
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string line = "zarn: written after the signals\n";
  ASSERT_GE(got.size(), line.size());
  EXPECT_EQ(got.substr(got.size() - line.size()), line);
  EXPECT_EQ(got.find_first_not_of('f'), got.size() - line.size());
  close(out[0]);
  close(ready[0]);
}

}  // namespace
}  // namespace zarn::log_test
