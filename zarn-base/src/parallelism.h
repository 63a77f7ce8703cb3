#pragma once
// How many threads this process can run at once: the processors its affinity mask allows, or
// nothing when the system cannot tell.
#include <cstdint>
#include <optional>

namespace zarn {

std::optional<uint32_t> available_parallelism();

}  // namespace zarn
