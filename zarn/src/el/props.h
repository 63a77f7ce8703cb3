#pragma once
// Semantic and behavioural properties of an element: a shared, copy-on-write part.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn/src/el/a11y_extra.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/el/anchor_spec.h"
#include "zarn-base/src/box.h"
#include "zarn/src/el/handlers.h"
#include "zarn/src/el/scroll_props.h"
#include "zarn/src/el/tooltip_style.h"
#include "zarn/src/live/live_motion.h"
#include "zarn-layout/src/style/layout_style.h"
#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn-motion/src/transition.h"

namespace zarn {

struct VirtualRows;
struct ListSettings;
struct EditHooks;

// Which property a live binding drives.
enum class LiveTarget : uint8_t {
  Opacity = 0,
  Offset = 1,
  Scale = 2,
  FillColor = 3,
  Frame = 4,
  Blur = 5,
  Trim = 6,
  TextColor = 7,
  BorderColor = 8,
  ShadowColor = 9,
  GradientStart = 10,
  GradientEnd = 11,
};

// A property of the element bound to a live value, which the frame's latch carries into the
// element without a rebuild. A spring of (1e-6 s, 0) is an instant change.
struct LiveBinding {
  std::shared_ptr<LiveValue> live;
  LiveTarget target = LiveTarget::Opacity;
  bool animate = false;  // move with the spring below; else jump
  float duration = 0.3f;
  float bounce = 0;
  bool decrease = false;  // a falling scalar moves with the decrease spring
  float decrease_duration = 0.3f;
  float decrease_bounce = 0;

  // What the latch last read and applied; commits carry it to the element's next record.
  LiveReadCache seen;
  std::shared_ptr<const LiveMotion> current;
  std::optional<std::array<float, 4>> previous;
  double interpolation_start = 0;  // the frame time the current interpolation was first seen
};

struct SpringSpec {
  uint32_t tag = 2;  // 2 = none
  float duration = 0;
  float bounce = 0;
};

struct GrowthSpec {
  uint8_t tag = 0;  // 0 or 1
  float a = 0, b = 0, c = 0;
};

// The matched id of an element that travels between places.
struct MatchedId {
  uint8_t tag = 2;  // 0 default timing, 1 own timing, 2 none
  uint64_t id = 0;
  float duration = 0;
  float bounce = 0;
};

inline constexpr uint8_t kCheckedNone = 255;

// A value element's keys: signed steps (arrows 1, page keys 10), and its bounds (true: End).
using ValueStepFn = std::function<void(Cx&, int32_t)>;
using ValueBoundsFn = std::function<void(Cx&, bool)>;
// Sees the focused element's window key events (the keyboard interaction's key state) before
// anything else, and a reset when the element loses focus; true when it consumed the event.
using RawKeyFn = std::function<bool(Cx&, const Interaction&)>;

struct FocusRecord {
  std::optional<std::string> focus_return_key;
  Rc<ValueStepFn> value_step;
  Rc<ValueBoundsFn> value_bounds;
  Rc<RawKeyFn> raw_key;
  Handler on_focus;
  Handler on_blur;
  Handler on_focus_in;
  Handler on_focus_out;
  Handler on_key_up;
  // Present: the element takes focus as a highlight under the pointer (menu items), and arrows
  // and activation wait for shown focus on it.
  std::optional<std::array<uint64_t, 2>> focus_hint;
  std::optional<uint32_t> tab_index;
  std::optional<uint32_t> group_index;
  uint32_t focus_order = 0;
  uint8_t default_focus = 0;
  uint8_t focus_group = 0;
  uint8_t focusable = 0;
  uint8_t focus_skip = 0;  // always the negation of `focusable` after el_focusable
  uint8_t preferred_item = 0;
  uint8_t redirect_mode = 0;
  uint8_t trap = 0;
  uint8_t modal = 0;
  uint64_t reserved = 0;
  uint8_t visible_ring = 0;
  uint8_t unfocusable = 0;
  // A press inside neither focuses the element directly nor clears focus (inherited downwards).
  uint8_t keeps_focus = 0;
  // A press inside neither starts, extends nor clears a selection, nor moves focus (inherited).
  uint8_t preserves_selection = 0;
  // A press focuses what lies under the element instead of the element.
  uint8_t focus_passes_through = 0;
  uint8_t focus_visual = 2;  // the visual focus byte; 2 = unset
  // Enter without modifiers presses the last shown element that has this, unless the focused
  // element takes Enter itself.
  uint8_t default_action = 0;
  // On a focus group: moving focus among its items also presses the new item.
  uint8_t selection_follows_focus = 0;
  // On a list of child rows: the list keeps which child is marked, and a new marked row is
  // brought into view.
  uint8_t tracks_marked_row = 0;
  // The child a list that tracks its marked row shows as its current one.
  uint8_t marked = 0;
};

// The value a layer draws through (31 32-bit fields).
struct LayerEffectBlock {
  std::optional<std::array<uint32_t, 2>> value;
  float a[4] = {0, 0, 0, 0};
  float b[4] = {0, 0, 0, 0};
  float c = 0;
  float d = 0;
  uint8_t flag = 0;
};
struct LayerEffect {
  float p0 = 0;
  uint32_t w0 = 0;
  float p1 = 0;
  uint32_t w1 = 0;
  LayerEffectBlock blocks[2];
  uint8_t last = 0;
};

// What flatten keeps of an aspect-fit element: its ratio and the style the frame replaced.
struct AspectFitFrame {
  float ratio = 0;
  layout::LayoutStyle style;
};

struct ElProps {
  std::optional<uint64_t> rows_version;
  std::vector<LiveBinding> live_bindings;
  std::optional<std::string> label;
  std::optional<AnchorSpec> anchor;
  std::optional<std::string> tooltip;
  std::optional<float> virtualize;  // estimated row height of a virtual stack

  // State block.
  std::optional<uint32_t> level;
  int32_t reveal_margin = 0;
  Box<StateExtra> state_extra;
  uint8_t disabled = 0;
  uint8_t caption_marker = 0;
  uint8_t tri_state = 2;
  uint8_t checked = kCheckedNone;
  uint8_t expanded = kExpandedNone;
  LiveSetting live = LiveSetting::Unspecified;
  uint8_t selected = 0;  // an item that is the chosen one of its list, tabs or grid
  uint8_t image_state = 255;

  MatchedId matched_id;
  // How the element enters and leaves; none: the default presence.
  std::shared_ptr<const motion::PresenceSpec> presence;
  std::string_view role_name = "group";
  Cow<FocusRecord> focus;
  std::shared_ptr<const motion::LoopSpec> loop;  // a looping animation while present
  std::optional<motion::Transition> opacity_transition;  // none: the element's spring
  std::optional<std::string_view> help;
  // How a trace names the element, and the class and host it files it under.
  std::optional<std::string> trace_name;
  std::optional<std::string> trace_class;
  std::optional<std::string> trace_host;
  // Passed down to descendants by flatten.
  std::optional<std::string_view> text_pair_a;
  std::optional<std::string_view> text_pair_b;
  std::optional<std::array<SpringSpec, 2>> frame_springs;
  Box<LayerEffect> layer_effect;
  std::shared_ptr<std::vector<float>> spring_slice;  // keeps `spring_override` in the record
  std::shared_ptr<ListSettings> list_settings;
  Box<GrowthSpec> growth;
  std::shared_ptr<VirtualRows> virtual_rows;
  std::shared_ptr<const VirtualStackSpec> virtual_stack;  // present on a virtual stack
  Box<EditState> edit_state;
  SpringSpec spring_override;
  std::shared_ptr<EditHooks> edit_hooks;
  std::optional<StickySetting> sticky;
  Box<ScrollFadeSetting> scroll_fade;  // a scroll viewport's soft edges
  uint64_t words[2] = {0, 0};
  float time_scale = 1.0f;
  float aspect_fit = 0;
  uint8_t bit3_inherit_stop = 0;
  uint8_t tooltip_mode = 0;
  uint8_t scroll_mode = 2;  // 0 viewport, 1 viewport sticking to its end, 2 none
  uint8_t scroll_axis = 0;  // 1 = horizontal viewport
  uint8_t stick_to_end = 2;  // 2 = not set
  uint8_t title_bar = 0;  // the element is part of the window's title bar (moves the window)
  // Window options a root declares, copied at each commit (1 = on): focusable controls widen to
  // every pressable control role; every focus target shows the focus ring (a diagnostic).
  uint8_t full_keyboard_access = 0;
  uint8_t show_focusable = 0;
  // Kinds of visible change the element expects (MotionIntent bits); its descendants inherit them.
  uint16_t motion_intent = 0;
  std::shared_ptr<const TooltipStyle> tooltip_style;  // the window's tooltip timing
  // Filled by flatten in the element record's copy only.
  Box<AspectFitFrame> aspect_fit_frame;
  uint32_t image_aspect = 0;  // 1: the ratio below was derived from the element's picture
  float image_aspect_ratio = 0;  // width / height, 0 when unknown
};

// Whether a live binding drives the property: commits leave it to the latch.
inline bool has_live_binding(const ElProps* p, LiveTarget target) {
  if (!p) return false;
  for (const LiveBinding& b : p->live_bindings)
    if (b.target == target) return true;
  return false;
}

}  // namespace zarn
