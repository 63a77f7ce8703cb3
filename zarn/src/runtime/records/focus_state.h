#pragma once
// The window's keyboard focus: what is focused (by key path, never by element index, so focus
// survives rebuilding the tree), whether the ring shows, where Tab resumes when nothing is
// focused, and the last element focused in each landmark. Only `FocusRequest`s change it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zarn {

inline constexpr size_t kLandmarkMemory = 16;

struct Focused {
  std::string key_path;
  std::optional<std::string> start_point;  // where Tab resumes once focus is cleared
  uint8_t highlight = 0;  // placed by a highlight request: drawn focused even without the ring
  bool operator==(const Focused&) const = default;
};

struct Unfocused {
  std::optional<std::string> start_point;   // where Tab and Shift+Tab start
  std::optional<std::string> last_focused;  // focus repair may return there
  bool operator==(const Unfocused&) const = default;
};

struct FocusState {
  // (landmark key path, element key path), most recent first, one entry per landmark.
  std::vector<std::pair<std::string, std::string>> landmark_memory;
  std::variant<Unfocused, Focused> current;
  bool visible = false;  // the ring shows (keyboard-style focus); pointer input hides it
};

namespace focus_request {
struct Set {
  std::optional<std::string> key_path;  // none clears focus
  bool visible = false;
};
struct SetHighlight {
  uint8_t highlight = 0;
};
struct ShowRing {};
struct HideRing {};
struct SetStartPoint {
  std::string key_path;
};
struct ForgetLastFocused {};
}  // namespace focus_request

using FocusRequest = std::variant<focus_request::Set, focus_request::SetHighlight, focus_request::ShowRing,
                                  focus_request::HideRing, focus_request::SetStartPoint,
                                  focus_request::ForgetLastFocused>;

enum class FocusChange : uint8_t { Unchanged, Changed };

// Applies one request; only a `Set` that changes the focused key path answers Changed.
FocusChange focus_set_state(FocusState& state, FocusRequest request);

// The focused key path, or null.
const std::string* focused_key(const FocusState& state);

}  // namespace zarn
