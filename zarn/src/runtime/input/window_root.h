#pragma once
// The element the window's own handlers sit on (window focus, a paste or input-method text no
// field took): the root of the story the playground's stage shows, else the window's root
// below the framework's own window frame.
#include <cstdint>
#include <optional>

#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

// None for an empty table or a root index past its end.
std::optional<uint32_t> window_root_element(const InputTables& t);

// The modal scope's root while one is active, else `window_root_element`.
std::optional<uint32_t> window_scope_root(const InputTables& t);

}  // namespace zarn
