#pragma once
// How an element is anchored to another one (menus, tooltips, pop-overs): the anchor's key, the
// side and alignment, and what the placement may do with the element's size and position.
#include <cstdint>
#include <optional>
#include <string>

namespace zarn {

enum class AnchorSide : uint8_t { kAbove = 0, kBelow = 1, kLeft = 2, kRight = 3 };
enum class AnchorAlign : uint8_t { kStart = 0, kCenter = 1, kEnd = 2 };

struct AnchorSpec {
  std::optional<std::string> anchor_key;
  float gap = 0.0f;
  uint8_t constrain = 0;   // 1: limit the size to the room beside the anchor
  uint8_t keep_scale = 0;  // 1: do not inherit the anchor's ancestors' scale
  uint8_t snap = 0;        // 1: round the placed position to whole pixels
  AnchorAlign align = AnchorAlign::kStart;
  AnchorSide side = AnchorSide::kBelow;
};

}  // namespace zarn
