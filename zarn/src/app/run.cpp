#include "zarn/src/app/run.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "zarn/src/app/app_turn.h"
#include "zarn/src/platform/quit_state.h"
#include "zarn/src/platform/relaunch.h"

namespace zarn {

Status run_windowless(AnyAppSpec& spec) {
  // Without a window and without a per-turn callback nothing could ever happen in the run.
  if (!spec.per_turn) return error("there is no window to run the application in yet");
  if (!spec.has_initial_state) return error("the application gives no initial state");
  struct Wake {
    std::mutex mu;
    std::condition_variable cv;
    bool woken = false;
  };
  auto wake = std::make_shared<Wake>();
  Waker waker = [wake] {
    {
      std::lock_guard lock(wake->mu);
      wake->woken = true;
    }
    wake->cv.notify_one();
  };
  app_install_waker(*spec.queue, waker);

  std::shared_ptr<void> owned = spec.new_state();
  void* state = owned.get();
  if (spec.start) spec.start(state, std::make_shared<const Waker>(waker));
  // The first turn runs at once; later ones when something wakes the run or at the earliest
  // wake-up the last turn asked for.
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now();
  bool timed = true;
  for (;;) {
    {
      std::unique_lock lock(wake->mu);
      if (timed)
        wake->cv.wait_until(lock, next, [&] { return wake->woken; });
      else
        wake->cv.wait(lock, [&] { return wake->woken; });
      wake->woken = false;
    }
    AppTurn turn = app_turn(spec, state);
    timed = false;
    for (auto d : turn.effects.wakeups) {
      const Clock::time_point at = Clock::now() + std::chrono::nanoseconds(d);
      if (!timed || at < next) next = at;
      timed = true;
    }
    // A quit posted from another thread ends this run as it ends a windowed one.
    if (turn.window.quit) break;
    const uint8_t request = turn.effects.window_request;
    if (request == kWindowRequestRestart) {
      if (!relaunch_possible()) continue;
      (void)quit_step(quit_event::Request{false, true});
    }
    if (request == kWindowRequestQuit || request == kWindowRequestRestart) break;
  }
  quit_loop_exited();
  return {};
}

}  // namespace zarn
