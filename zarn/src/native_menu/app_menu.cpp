/*
 * Creates the queue's menu state if it has none, then stores the poster before setting the mode,
 * as a pick without a poster answers AppNotRunning.
 */
#include "zarn/src/native_menu/app_menu.h"

#include <mutex>
#include <utility>

namespace zarn {

NativeMenuBinding native_menu_set(const std::shared_ptr<UpdateQueue>& handle, NativeMenuMode mode) {
  if (!handle->native_menu) handle->native_menu = std::make_shared<NativeMenuState>();
  {
    std::lock_guard lock(handle->native_menu->mutex);
    handle->native_menu->post = update_poster(handle);
  }
  return native_menu_set_state(handle->native_menu, mode);
}

}  // namespace zarn
