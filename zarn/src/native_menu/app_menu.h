#pragma once
// The native menu on the app's shared handle, typed by the application's state: the run sets it
// (Platform in windowed runs, Simulated in tool runs) and picks post their action as an update.
#include <memory>
#include <utility>

#include "zarn/src/app/update_queue.h"
#include "zarn/src/native_menu/model.h"

namespace zarn {

template <class State>
NativeMenuBinding native_menu_set(const AppHandle<State>& handle, NativeMenuMode mode) {
  if (!handle->native_menu) handle->native_menu = std::make_shared<NativeMenuState>();
  std::weak_ptr<AppUpdateQueue<State>> weak = handle;
  {
    std::lock_guard lock(handle->native_menu->mutex);
    handle->native_menu->post = [weak](std::function<bool(void*)> update) {
      if (auto q = weak.lock())
        app_update_post(*q, typename AppUpdateQueue<State>::Update([update](State& s) { return update(&s); }));
    };
  }
  return native_menu_set_state(handle->native_menu, mode);
}

}  // namespace zarn
