#pragma once
// Apple icon containers: the largest PNG representation inside.
#include <span>

#include "zarn-base/src/result.h"

namespace zarn {

bool has_icns_signature(std::span<const uint8_t> bytes);

// The PNG data of the largest PNG element (sides read from its header, each at most 8192;
// the first wins a tie), or "invalid ICNS container or no supported PNG representation".
Result<std::span<const uint8_t>> icns_best_png(std::span<const uint8_t> bytes);

}  // namespace zarn
