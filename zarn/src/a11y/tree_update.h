#pragma once
// Brings one window's accessibility tree up to date in the host's step before waiting: nothing
// when nothing changed, the scroll viewports' nodes when only scrolling moved, else the nodes
// of a full walk whose fingerprints changed. The cache of sent nodes lives from the bridge's
// activation to its deactivation.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn/src/a11y/walk.h"
#include "zarn/src/runtime/forward.h"

namespace zarn {

struct A11yUpdateStamp {
  uint64_t commits = 0;
  uint64_t scroll_sum = 0;
  uint64_t focus = 0;
  uint64_t title = 0;
  uint64_t tooltip = 0;
  uint32_t viewport_w = 0, viewport_h = 0;
  uint32_t scale_bits = 0;
  uint32_t announcements = 0;
  uint64_t menu = 0;  // the pop-up menu on show
  bool animating = false;
  bool operator==(const A11yUpdateStamp&) const = default;
};

struct A11yCachedNode {
  A11yNode node;
  uint64_t fingerprint = 0;
  uint32_t generation = 0;
};

struct A11yTreeCache {
  std::vector<std::pair<uint32_t, A11yPlacement>> scroll_viewports;
  std::string title;
  std::optional<A11yUpdateStamp> stamp;
  std::unordered_map<uint64_t, A11yCachedNode> nodes;
  uint32_t generation = 0;
  bool full = true;
};

// The window's side of the bridge: 2 no bridge, 0 fresh, 1 running.
inline constexpr uint8_t kA11yNoBridge = 2;
inline constexpr uint8_t kA11yFresh = 0;
inline constexpr uint8_t kA11yRunning = 1;

struct WindowA11y {
  uint8_t state = kA11yNoBridge;
  std::optional<A11yTreeCache> cache;
  std::function<void(A11yTreeUpdate)> send;  // the adapter's hand-over
  // What the adapter was last told of the window: place, scale, focus, shown (-1 nothing yet).
  std::array<int32_t, 4> placed{0, 0, 0, 0};
  float placed_scale = 0;
  int8_t focused = -1;
  int8_t shown = -1;
};

// The bridge asked for the tree: the next step sends all of it with the tree information.
void a11y_activate(WindowA11y& w, const std::string& title);
void a11y_deactivate(WindowA11y& w);

A11yUpdateStamp a11y_stamp(Runtime& rt, const A11yView& v);

// Builds and hands over at most one update.
void build_a11y_tree(Runtime& rt, WindowA11y& w);

// ZARN_A11Y_LOG set to anything but "0", read once.
bool a11y_log_on();

}  // namespace zarn
