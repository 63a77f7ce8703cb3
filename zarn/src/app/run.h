#pragma once
// The run dispatch. Until windows exist, an application runs without one: the loop applies
// the updates posted from other threads, calls the per-turn callback, opens the pages it asked
// for and ends when it asks to quit. Window requests have nothing to act on and are dropped.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "zarn-base/src/log.h"
#include "zarn-base/src/result.h"
#include "zarn/src/app/app_spec.h"
#include "zarn/src/platform/open_url.h"

namespace zarn {

// The loop wakes at least this often even when nobody calls the waker.
inline constexpr std::chrono::milliseconds kIdleTurn{250};

template <class State>
Status run_dispatch(AppSpec<State>& spec) {
  // Without a window and without a per-turn callback nothing could ever happen in the run.
  if (!spec.per_turn) return error("there is no window to run the application in yet");
  if (!spec.initial_state) return error("the application gives no initial state");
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

  State state = spec.initial_state();
  if (spec.start) spec.start(state, std::make_shared<const Waker>(waker));
  for (;;) {
    {
      std::unique_lock lock(wake->mu);
      wake->cv.wait_for(lock, kIdleTurn, [&] { return wake->woken; });
      wake->woken = false;
    }
    for (auto& update : app_updates_take(*spec.queue)) update(state);
    (void)window_requests_take(*spec.queue);
    TurnEffects requests;
    spec.per_turn(state, requests);
    open_urls(requests.urls);
    if (requests.window_request == kWindowRequestRestart)
      log("starting the application again isn't available yet; quitting instead");
    if (requests.window_request == kWindowRequestQuit || requests.window_request == kWindowRequestRestart) break;
  }
  return {};
}

}  // namespace zarn
