#pragma once
// The direction a text's first strong character gives.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarn {

enum class StrongDirection : uint8_t { LeftToRight = 0, RightToLeft = 1, None = 255 };

// Isolates (FSI, LRI, RLI … PDI) do not decide; at depth 0, class L gives left-to-right and
// R or AL right-to-left. A paragraph separator at depth 0 ends the scan unless `keep_going`.
StrongDirection first_strong_direction(std::string_view text, bool keep_going);

}  // namespace zarn
