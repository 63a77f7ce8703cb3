#pragma once
// The element snapshot: one descriptive item per live element, for the tooling's tree and
// trace writers and the link-range collector. Secure fields show only their masked display
// text, never their plain text or selection.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "zarn-base/src/color.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct SnapshotRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A link of a text, listed by the tools after the elements as a node of its own.
struct SnapshotLink {
  std::string target;
  std::optional<std::string> name;
  bool hovered = false, pressed = false, focused = false;
};

struct ElementSnapshot {
  std::string path;
  std::string role_name;
  std::optional<std::string> key;
  std::optional<std::string> label;
  std::optional<std::string> text;
  std::optional<std::string> help;
  std::optional<std::string> selected;
  std::optional<uint32_t> level;
  std::optional<Color> color;
  std::optional<uint64_t> caret;
  float hover = 0;
  float press = 0;
  bool moving = false;
  bool exiting = false;
  bool drag_out = false;
  bool item_selected = false;
  bool expanded = false;
  std::optional<std::pair<float, float>> target;
  SnapshotRect rect;  // absolute
  std::optional<SnapshotRect> clip;
  float offset_x = 0, offset_y = 0;  // animated offset of presence and travel
  float opacity = 1;
  // What the tools' collector adds from the runtime beside the table and the scene.
  float scale = 1;
  float blur = 0;
  bool focusable = false;
  bool focused = false;
  bool focus_visible = false;
  bool inert = false;
  bool secure = false;
  std::optional<float> loop_phase;
  Color fill;
  std::optional<SnapshotLink> link;
  bool text_part = false;  // a flight's source or a link: made by the runtime, not an element
  std::optional<std::string> trace_name;
  std::optional<std::string> trace_class;
  std::optional<std::string> trace_host;
  // What the motion checks forgive: a place that moves without popping (a), a frame that follows
  // a live value (b), a speed that follows one; and an element the commit holds back.
  bool no_pop_a = false;
  bool no_pop_b = false;
  bool no_jerk = false;
  bool held = false;
  // Non-zero when a property of the element changes at once: every one (motion off), or one of
  // its own transitions that is instant.
  uint32_t instant = 0;
};

// What the motion scene holds for one element.
struct SnapshotSceneEntry {
  bool exiting = false;
  float hover = 0;
  float press = 0;
  float offset_x = 0, offset_y = 0;
  bool moving = false;
  std::optional<std::pair<float, float>> target;
  bool drag_out = false;
  bool item_selected = false;
  bool expanded = false;
};

// The runtime's parts the snapshot reads; absent hooks contribute nothing.
struct ElementSnapshotSources {
  std::span<const ElementRecord> table;
  size_t scene_entries = 0;
  std::function<std::optional<SnapshotSceneEntry>(uint64_t node_id)> scene;
  std::function<std::optional<SnapshotRect>(uint32_t)> clip;
  std::function<std::optional<float>(uint32_t)> painted_opacity;
  std::function<std::optional<uint64_t>(uint32_t)> caret;
  std::function<std::optional<std::string>(uint32_t)> selected_text;
  std::function<bool(uint32_t)> scroll_moving;
};

struct ElementSnapshotIter {
  size_t index = 0;
};

std::optional<ElementSnapshot> element_snapshot_next(ElementSnapshotIter& it, const ElementSnapshotSources& src);

// The settle test of a scroll spring: settled within 1/128 at speed 0.5 (mode 0) or within
// 1/16 at speed 1.5 (mode 1); any overscroll above 0.01 still moves.
bool scroll_spring_moving(float distance, float speed, float overscroll, uint8_t mode);

}  // namespace zarn
