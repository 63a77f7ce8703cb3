#pragma once
// Requests and results of the layout engine.
#include <cmath>
#include <cstdint>
#include <optional>

#include "zarn-layout/src/engine/style.h"

namespace zarn::layout {

using OptF = std::optional<float>;

enum class AvailableKind : uint8_t { kDefinite = 0, kMinContent = 1, kMaxContent = 2 };

struct AvailableSpace {
  AvailableKind kind = AvailableKind::kMaxContent;
  float value = 0.0f;

  static constexpr AvailableSpace definite(float v) { return {AvailableKind::kDefinite, v}; }
  static constexpr AvailableSpace min_content() { return {AvailableKind::kMinContent, 0.0f}; }
  static constexpr AvailableSpace max_content() { return {AvailableKind::kMaxContent, 0.0f}; }
  bool is_definite() const { return kind == AvailableKind::kDefinite; }
  OptF as_opt() const { return is_definite() ? OptF(value) : std::nullopt; }
  bool operator==(const AvailableSpace&) const = default;
};

// What a request asks the node to do: lay out its children and report (perform layout), only report
// its size (compute size), or give it and its subtree zero layouts (hidden layout).
enum class RunMode : uint8_t { kPerformLayout = 0, kComputeSize = 1, kHiddenLayout = 2 };

// Inherent size applies the node's own width/height styles; content size ignores them (used when
// measuring a flex item's content-based basis).
enum class SizingMode : uint8_t { kContentSize = 0, kInherentSize = 1 };

enum class RequestedAxis : uint8_t { kHorizontal = 0, kVertical = 1, kBoth = 2 };

struct LayoutInput {
  RunMode run_mode = RunMode::kPerformLayout;
  SizingMode sizing_mode = SizingMode::kInherentSize;
  RequestedAxis axis = RequestedAxis::kBoth;
  Size<OptF> known_dimensions;
  Size<OptF> parent_size;
  Size<AvailableSpace> available_space;
  Line<bool> vertical_margins_are_collapsible;
};

struct LayoutOutput {
  Size<float> size;
  Size<float> content_size;
  OptF first_baseline_x;
  OptF first_baseline_y;
  Line<float> top_margin;  // collapsible margins (positive, negative parts): unused by flex/grid
  Line<float> bottom_margin;
  bool margins_can_collapse_through = false;
};

struct Point {
  float x = 0.0f;
  float y = 0.0f;
};

// What the engine writes for every node: location relative to the parent's border box, border-box
// size, content size, and the insets (padding plus border) of each side.
struct NodeLayout {
  Point location;
  Size<float> size;
  Size<float> content_size;
  Rect<float> insets;
  Rect<float> padding;
  Rect<float> border;
  Rect<float> margin;
};

// NaN inputs count as zero so that a bad value never stops a layout.
inline float sane(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace zarn::layout
