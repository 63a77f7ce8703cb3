#pragma once
// When a failed replacement of the window's GPU surface is tried again: three tries, 100 ms
// apart, the first at once.
#include <cstdint>
#include <optional>

#include "zarn/src/window/instant.h"

namespace zarn {

// None once the tries are used up; the host then says nothing more about it.
std::optional<WindowInstant> surface_retry_at(uint32_t attempt, WindowInstant now);

}  // namespace zarn
