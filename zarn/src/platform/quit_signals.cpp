#include "zarn/src/platform/quit_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "zarn-base/src/log.h"

namespace zarn {
namespace {

int signal_pipe[2] = {-1, -1};
std::atomic<int> signals_seen{0};
std::atomic<bool> installed{false};

void on_signal(int sig) {
  if (signals_seen.fetch_add(1) > 0) {
    // The quit is under way already: end now, as the signal would have.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  (void)!write(signal_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void quit_signals_install(std::function<void()> on_quit) {
  if (installed.exchange(true)) return;
  if (pipe2(signal_pipe, O_CLOEXEC) != 0) {
    log(std::string("can't follow quit signals: ") + std::strerror(errno));
    return;
  }
  try {
    std::thread([quit = std::move(on_quit)] {
      pthread_setname_np(pthread_self(), "zarn-signals");
      char byte = 0;
      ssize_t n;
      while ((n = read(signal_pipe[0], &byte, 1)) < 0 && errno == EINTR) {
      }
      if (n == 1 && quit) quit();
    }).detach();
  } catch (const std::system_error& e) {
    log(std::string("can't follow quit signals: ") + e.what());
    return;
  }
  struct sigaction action{};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // A closing terminal hangs up: quit as on logout, so the daemon this copy started stops too.
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace zarn
