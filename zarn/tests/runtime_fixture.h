#pragma once
// A small window runtime for input and scroll tests: elements added by hand with key paths,
// handlers and rectangles, one hit region each in paint order (later ones on top), the motion
// scene they are attached to, and the input state that the pointer paths change. Queued
// interactions read back as short lines ("Press root/ok", "Drag root/knob move"), so a scripted
// press, move and release compares as one list.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn::test {

class RuntimeFixture {
 public:
  std::vector<ElementRecord> elements;
  motion::MotionScene scene;
  HitRegions hits;
  std::vector<std::optional<ElementBox>> boxes;
  std::vector<uint8_t> exit_mask;
  InputState input;
  InputNeighbours neighbours;
  std::unordered_map<std::string, EditState> retained_edits;
  float scale = 1;
  float width = 800;
  float height = 600;
  float titlebar_height = 0;
  double now = 0;
  bool full_keyboard_access = false;
  bool drag_out_enabled = false;
  std::optional<std::array<int32_t, 2>> text_input_offset;
  std::optional<uint64_t> link_focus;

  // Adds an element under `parent` (none: a root) covering the window rectangle, attached to
  // the scene, with a hit region above all earlier ones when `painted`. Answers its index.
  uint32_t add(std::optional<uint32_t> parent, std::optional<std::string> key, HitRect rect, bool painted = true) {
    const uint32_t i = uint32_t(elements.size());
    ElementRecord r;
    // Its place among its siblings (the roots count among themselves).
    uint64_t position = 0;
    for (const ElementRecord& e : elements) position += e.parent == std::optional<uint64_t>(parent);
    r.parent = parent;
    r.key_path =
        join_key_path(parent ? std::string_view(elements[*parent].key_path) : std::string_view(), key, position);
    r.set_key(std::move(key));
    r.node_id = i + 1;
    r.abs_rect[0] = rect.x0;
    r.abs_rect[1] = rect.y0;
    r.abs_rect[2] = rect.x1;
    r.abs_rect[3] = rect.y1;
    r.rect[0] = rect.x0;
    r.rect[1] = rect.y0;
    r.rect[2] = rect.x1 - rect.x0;
    r.rect[3] = rect.y1 - rect.y0;
    elements.push_back(std::move(r));
    boxes.push_back(std::nullopt);
    frame_rects.push_back(std::nullopt);
    attach(i);
    if (painted) paint(i, rect);
    return i;
  }

  // Another hit region for the element, above all earlier ones.
  void paint(uint32_t i, HitRect rect) {
    hits.regions.push_back({elements[i].node_id, rect});
    hits.element_of_node[elements[i].node_id] = i;
  }

  ElementRecord& el(uint32_t i) { return elements[i]; }
  const std::string& key(uint32_t i) const { return elements[i].key_path; }
  ElHandlers& handlers(uint32_t i) { return elements[i].handlers.mut(); }
  FocusRecord& focus(uint32_t i) { return elements[i].rare.mut().focus.mut(); }
  ElProps& props(uint32_t i) { return elements[i].semantics.mut(); }

  static Handler noop() {
    return Handler::make([](Cx&, const Interaction&) {});
  }
  uint32_t on_press(uint32_t i) {
    handlers(i).on_press = noop();
    return i;
  }
  uint32_t on_double_press(uint32_t i) {
    handlers(i).on_double_press = noop();
    return i;
  }
  uint32_t on_drag(uint32_t i) {
    handlers(i).on_drag = noop();
    return i;
  }
  // A drag-out source that answers one item.
  uint32_t drag_out_source(uint32_t i, std::shared_ptr<int> calls = nullptr) {
    handlers(i).drag_out_source = Rc<DragOutSourceFn>::make([calls](Cx&) -> std::optional<DragData> {
      if (calls) ++*calls;
      return DragData{{"item"}, std::nullopt, std::nullopt};
    });
    return i;
  }
  uint32_t dismiss(uint32_t i, bool on_outside_press) {
    handlers(i).dismiss = DismissHandler{noop(), 0, on_outside_press};
    return i;
  }
  uint32_t focusable(uint32_t i) {
    focus(i).focusable = 1;
    return i;
  }
  uint32_t role(uint32_t i, std::string_view name) {
    elements[i].set_role_name(name);
    return i;
  }
  // Text the user may select (or, with `selectable` false, a plain label that may not).
  uint32_t text(uint32_t i, std::string s, bool selectable = true) {
    TextContent& t = elements[i].text.mut();
    t.text = std::move(s);
    t.copyable = selectable ? 1 : 0;
    return i;
  }
  // An editable field bound to its owner.
  uint32_t field(uint32_t i) {
    elements[i].set_edit_state(Box<EditState>(EditState{}));
    elements[i].edit_state()->owner = owner_;
    return i;
  }

  // The owner every field of the fixture is bound to.
  std::shared_ptr<EditOwner> owner() const { return owner_; }

  // The element's scene node is exiting, as the scene marks it (its count of exiting nodes too).
  void leaving(uint32_t i) { motion::presence_exit(scene, motion::NodeId(elements[i].node_id)); }
  // The element has no scene node (not committed yet).
  void detach(uint32_t i) {
    std::optional<uint32_t> n = motion::scene_node_index(scene, motion::NodeId(elements[i].node_id));
    if (!n) return;
    motion::scene_remove_node(scene, *n);
    scene.index.erase(motion::NodeId(elements[i].node_id));
  }

  InputTables tables() {
    InputTables t;
    t.elements = elements;
    t.scene = &scene;
    t.exit_mask = exit_mask;
    t.hits = &hits;
    t.boxes = boxes;
    t.scale_factor = scale;
    t.window_width = width;
    t.window_height = height;
    t.titlebar_height = titlebar_height;
    t.now = now;
    t.full_keyboard_access = full_keyboard_access;
    t.drag_out_enabled = drag_out_enabled;
    t.text_input_offset = text_input_offset;
    t.focus = &input.focus;
    t.link_focus = link_focus;
    t.modal = &input.modal;
    t.retained_edits = &retained_edits;
    t.neighbours = &neighbours;
    return t;
  }

  // Scrolling: its state, and the frame's painted rectangles and paint scales, per element.
  ScrollRuntime scroll;
  std::vector<std::optional<ElementBox>> frame_rects;
  std::vector<float> paint_scales;
  std::vector<uint8_t> painted_flags;
  bool painted_once = false;
  bool reduced_motion = false;

  // A scroll viewport: `setting` 0 plain, 1 sticking to its end; `axes` 0 vertical, 1
  // horizontal, 2 both.
  uint32_t viewport(uint32_t i, uint8_t setting = 0, uint8_t axes = 0) {
    props(i).scroll_mode = setting;
    props(i).scroll_axis = axes;
    return i;
  }
  // A viewport's state as the commit creates it.
  ScrollState& scroll_state(uint32_t i) {
    auto [it, fresh] = scroll.states.try_emplace(elements[i].node_id);
    if (fresh) it->second = scroll_state_new(props(i).scroll_mode, elements[i].rtl != 0, width, height);
    return it->second;
  }
  // A virtual stack whose rows animate with `config`, each row an axis resting at its height.
  VirtualStackState& stack(uint32_t i, MotionConfig config = {}) {
    props(i).virtual_stack = std::make_shared<VirtualStackSpec>(VirtualStackSpec{config});
    return scroll.stacks[elements[i].node_id];
  }
  MotionAxis& row(uint32_t stack_element, uint32_t i) {
    VirtualStackState& e = scroll.stacks[elements[stack_element].node_id];
    const uint64_t id = elements[i].node_id;
    if (std::find(e.children.begin(), e.children.end(), id) == e.children.end()) e.children.push_back(id);
    MotionAxis& a = scroll.row_heights[id];
    a.position = a.target = elements[i].abs_rect[3] - elements[i].abs_rect[1];
    return a;
  }
  // The element's scene frame as the scene last published it (absolute top and height).
  void scene_frame(uint32_t i, float top, float height) {
    std::optional<uint32_t> n = motion::scene_node_index(scene, motion::NodeId(elements[i].node_id));
    if (!n) return;
    motion::NodeOutput& o = motion::scene_node(scene, *n).output;
    o.tag = motion::OutputTag::Child;
    o.rect = {elements[i].abs_rect[0], top, elements[i].abs_rect[2] - elements[i].abs_rect[0], height};
  }
  // A link named `name` over bytes [start, end) of the element's text.
  uint32_t link(uint32_t i, std::string name, uint32_t start, uint32_t end) {
    elements[i].text.mut().extras.mut().links.push_back({std::move(name), "https://example.org", {start, end}});
    return i;
  }

  ScrollTables scroll_tables() {
    ScrollTables t;
    t.elements = elements;
    t.scene = &scene;
    t.exit_mask = exit_mask;
    t.painted_rects = frame_rects;
    t.paint_scale = paint_scales;
    t.painted = painted_flags;
    t.painted_once = painted_once;
    t.now = now;
    t.reduced_motion = reduced_motion;
    t.viewport_width = width;
    t.viewport_height = height;
    // A link's text lies on the element's first line, 10 px per byte.
    t.text_range_bounds = [this](uint32_t i, ByteRange r) -> std::optional<ScrollRect> {
      const float* a = elements[i].abs_rect;
      return ScrollRect{a[0] + 10.0f * float(r.start), a[1], a[0] + 10.0f * float(r.end), a[1] + 16};
    };
    return t;
  }

  // Focus as a focus move would leave it.
  void focus_on(uint32_t i) { input.focus.current = Focused{elements[i].key_path, std::nullopt, 0}; }

  // The pointer paths, at runtime time `now`.
  void press(float x, float y);
  void move(float x, float y);
  void release(float x, float y);
  void click(float x, float y) {
    press(x, y);
    release(x, y);
  }

  // The queued interactions as lines, emptying the queue.
  std::vector<std::string> take();

  // Installs neighbour services that only note their calls in `services` ("selection clear",
  // "titlebar area on-bar", "tooltip press", "hover refresh"...).
  void record_services();
  std::vector<std::string> services;
  std::vector<std::string> take_services() { return std::exchange(services, {}); }

 private:
  void attach(uint32_t i) {
    const ElementRecord& r = elements[i];
    std::optional<uint32_t> parent_node;
    if (r.parent) parent_node = motion::scene_node_index(scene, motion::NodeId(elements[*r.parent].node_id));
    motion::scene_insert_node(scene, motion::NodeId(r.node_id), parent_node, motion::SceneNode{});
  }

  // An owner without a buffer of its own: edits land in the field's working copy.
  std::shared_ptr<EditOwner> owner_ = std::make_shared<EditOwner>();
};

// One queued interaction as a line: its name, its key, and for drags the phase.
std::string interaction_line(const Interaction& i);

}  // namespace zarn::test
