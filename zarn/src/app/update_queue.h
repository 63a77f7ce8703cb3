#pragma once
// The update queue typed by the application's state: updates written against State& go on the
// untyped queue (app_queue/update_queue.h), whose runner applies them to the one state it holds.
#include <functional>
#include <memory>
#include <utility>

#include "zarn/src/app_queue/update_queue.h"

namespace zarn {

template <class State>
struct AppUpdateQueue : UpdateQueue {
  using Update = std::function<bool(State&)>;
};

template <class State>
using AppHandle = std::shared_ptr<AppUpdateQueue<State>>;

template <class State>
UpdateQueue::Update untyped_update(std::function<bool(State&)> update) {
  return [update = std::move(update)](void* state) { return update(*static_cast<State*>(state)); };
}

template <class State>
void app_update_post(AppUpdateQueue<State>& q, typename AppUpdateQueue<State>::Update update) {
  app_update_post(static_cast<UpdateQueue&>(q), untyped_update<State>(std::move(update)));
}

}  // namespace zarn
