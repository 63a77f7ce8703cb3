#pragma once
// The scene's published records: what paint reads of a node, and the change notes of a tick.
#include <array>
#include <cstdint>

#include "zarn-base/src/color.h"
#include "zarn-motion/src/ids.h"

namespace zarn::motion {

enum class OutputTag : uint64_t { Root = 0, Child = 1, None = 2 };

// Presence as published.
inline constexpr uint32_t kPublishedEntering = 0;
inline constexpr uint32_t kPublishedPresent = 1;
inline constexpr uint32_t kPublishedExiting = 2;

struct NodeOutput {
  OutputTag tag = OutputTag::None;
  NodeId parent_id{};
  uint32_t state = kPublishedPresent;
  uint32_t epoch = 0;  // meaningful while exiting
  NodeId id{};
  std::array<float, 4> rect{};  // x, y, w, h; edges on the 1/64 device-pixel grid
  std::array<float, 2> pivot{};
  std::array<float, 4> radii{};
  SrgbColor fill;
  std::array<float, 4> mask{};
  std::array<float, 4> feather{};
  float opacity = 1;
  std::array<uint32_t, 2> reserved{};
  std::array<float, 2> scale{1, 1};
  float rotation = 0;
  float blur = 0;
  uint32_t flags = 0;
  float fade = 1;
  bool visible = true;
};

struct ChangeRecord {
  NodeId node{};
  uint32_t dirty_bits = 0;
  float value = 0;  // the time scale of the transition used
};

}  // namespace zarn::motion
