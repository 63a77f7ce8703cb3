#pragma once
// Low-cardinality labels of traced interactions: route, control and action, with the rank
// that decides whose labels a frame keeps.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarn {

using SharedName = std::shared_ptr<const std::string>;

struct InternedName {
  SharedName text;
  uint64_t hash = 0;
};

struct InteractionNames {
  SharedName route;
  uint64_t route_hash = 0;
  SharedName control;
  uint64_t control_hash = 0;
  std::string_view action;  // static text
  uint8_t rank = 0;         // 1, 2 or 3
};

// The interner's and the rollups' fast 64-bit hash of a text.
uint64_t name_hash(std::string_view text);

// Keeps one shared string per distinct name, for the life of a window's tracker.
class NameInterner {
 public:
  // The reusable buffer a name is built into.
  std::string& buffer() { return buffer_; }
  // Interns the buffer's text and clears the buffer.
  InternedName intern_buffer();
  InternedName intern(std::string_view text);
  size_t size() const { return count_; }

 private:
  std::string buffer_;
  std::unordered_map<uint64_t, std::vector<SharedName>> names_;
  size_t count_ = 0;
};

// Appends the label of a key path to `out`: the last `keep` chosen segments ("#" segments and
// empty ones dropped), numbers folded to "*", white-space segments as "~", other characters
// outside [A-Za-z0-9-.:_] as "_", each segment at most 32 bytes.
void interaction_route_name(std::string_view path, size_t keep, std::string& out);

// control: the label (keep 4) of the target's key path.
InternedName interaction_control_intern(NameInterner& interner, std::string_view key_path);
// route: the covering element's label (keep 3) or "root", then "+modal:" and the modal
// element's label (keep 1, "*" when empty) while a modal scope is active.
InternedName interaction_route_intern(NameInterner& interner, std::optional<std::string_view> covering,
                                      std::optional<std::string_view> modal);
// A literal label ("window").
InternedName interaction_name_intern(NameInterner& interner, std::string_view literal);

// The interaction kinds that are traced; the others carry no names.
enum class TracedKind : uint8_t {
  KeyPress,
  TextEdit,
  Paste,
  Dismiss,
  Press,
  DoublePress,
  SecondaryPress,
  Link,
  SecondaryLink,
  FileDrop,
  Drag,
  DragStart,
  DragEnd,
  Wheel,
  Gesture,
  PointerMove,
  Hover,
  HoverChange,
};

struct ActionRank {
  std::string_view action;
  uint8_t rank;
};

// The handler-kind name and rank; a key press on a target with a text-editing handler is "key_edit".
ActionRank interaction_action(TracedKind kind, bool target_edits_text);

// One element of the window's element table, as the route search reads it.
struct RouteElement {
  std::optional<std::string_view> key;  // present when the element has a key
  std::optional<uint32_t> parent;
  float width = 0;
  float height = 0;
};

// The nearest keyed ancestor-or-self of `target` whose laid-out area covers at least half of
// the viewport (and at least 1 point²).
std::optional<uint32_t> route_covering_element(std::span<const RouteElement> elements, uint32_t target,
                                               float viewport_w, float viewport_h);

}  // namespace zarn
