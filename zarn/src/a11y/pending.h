#pragma once
// What the bridge's thread leaves for the UI thread: action requests in arrival order and the
// latest activation change, under one lock; after each change the bridge wakes the loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarn {

#define ZARN_A11Y_BRIDGE_ACTIONS(X)                                                                       \
  X(Click) X(Focus) X(Blur) X(Collapse) X(Expand) X(CustomAction) X(Decrement) X(Increment) X(HideTooltip) \
  X(ShowTooltip) X(ReplaceSelectedText) X(ScrollDown) X(ScrollLeft) X(ScrollRight) X(ScrollUp)             \
  X(ScrollIntoView) X(ScrollToPoint) X(SetScrollOffset) X(SetTextSelection)                               \
  X(SetSequentialFocusNavigationStartingPoint) X(SetValue) X(ShowContextMenu)

enum class A11yBridgeAction : uint8_t {
#define ZARN_A11Y_BRIDGE_ENUM(e) e,
  ZARN_A11Y_BRIDGE_ACTIONS(ZARN_A11Y_BRIDGE_ENUM)
#undef ZARN_A11Y_BRIDGE_ENUM
};

std::string_view a11y_bridge_action_name(A11yBridgeAction a);

enum class A11yScrollUnit : uint8_t { Item = 0, Page = 1 };

struct A11yTextEnd {
  uint64_t node = 0;
  uint64_t character = 0;
};
struct A11yTextSelectionData {
  A11yTextEnd anchor, focus;
};
struct A11yPointData {
  double x = 0, y = 0;
};

using A11yRequestData =
    std::variant<std::monostate, std::string, double, A11yScrollUnit, A11yPointData, A11yTextSelectionData>;

struct A11yBridgeRequest {
  A11yBridgeAction action = A11yBridgeAction::Click;
  uint64_t target = 0;
  A11yRequestData data;
};

inline constexpr uint8_t kA11yNoChange = 0;
inline constexpr uint8_t kA11yActivated = 1;
inline constexpr uint8_t kA11yDeactivated = 2;

struct A11yPending {
  std::function<void()> wake;  // posts the accessibility wake-up to the loop; any thread
  std::mutex lock;
  std::vector<A11yBridgeRequest> requests;
  uint8_t activation = kA11yNoChange;
};

// The bridge's callbacks, on its thread.
void a11y_bridge_activated(A11yPending& p);
void a11y_bridge_deactivated(A11yPending& p);
void a11y_bridge_request(A11yPending& p, A11yBridgeRequest r);

struct A11yTaken {
  std::vector<A11yBridgeRequest> requests;
  uint8_t activation = kA11yNoChange;
};
A11yTaken a11y_pending_take(A11yPending& p);

}  // namespace zarn
