#pragma once
// The native menu on the app's shared queue: the run sets it (Platform in windowed runs,
// Simulated in tool runs) and picks post their action as an update.
#include <memory>

#include "zarn/src/app_queue/update_queue.h"
#include "zarn/src/native_menu/model.h"

namespace zarn {

NativeMenuBinding native_menu_set(const std::shared_ptr<UpdateQueue>& handle, NativeMenuMode mode);

}  // namespace zarn
