#pragma once
// The visual block of an element: paint values carried unchanged into the element record.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "zarn-base/src/rc.h"
#include "zarn-base/src/color.h"
#include "zarn-motion/src/transition.h"
#include "zarn/src/image/fit.h"
#include "zarn/src/image/pixels.h"

namespace zarn {

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Border {
  Color color;
  Color hover_color;
  Color press_color;
  float radii[4] = {0, 0, 0, 0};
  float width = 1.0f;
};

struct Shadow {
  float x = 0;
  float y = 0;
  float blur = 0;
  float spread = 0;
  Color color;
  uint8_t inset = 0;
};

struct Backdrop {
  uint32_t tag = 0;  // 0 none, 1 present
  float v[4] = {0, 0, 0, 0};
};

// A filled polygon or a stroked polyline of an element's vector glyph.
struct FilledPolygon {
  std::vector<Point> points;
  Color color;
};
struct StrokedPolyline {
  std::vector<Point> points;
  float width = 0;
  uint8_t closed = 0;
  uint8_t cap = 0;
  Color color;
};
using VectorShape = std::variant<FilledPolygon, StrokedPolyline>;

// The drawing's own units: its points are in them and stretch over the element per axis.
struct ViewBox {
  float width = 0, height = 0;
  bool operator==(const ViewBox&) const = default;
};

struct VectorPath {
  std::vector<VectorShape> shapes;
  float param = 0;
  std::optional<ViewBox> view_box;  // none: the points are in the element's own units
};

// A gradient stop: offset in 0..1 along the gradient.
struct GradientStop {
  float offset = 0;
  Color color;
};

// A radial gradient (kind other than 1: centre as fractions of the box, two radii in logical
// pixels) or an angled linear one (kind 1: geometry[0] the angle in radians, 0 running bottom
// to top, clockwise as it grows).
struct StopGradient {
  std::vector<GradientStop> stops;
  int32_t kind = 0;
  float geometry[4] = {0, 0, 0, 0};
};

// Logical pixels along the border's centre line.
struct DashedBorder {
  float dash = 0;
  float gap = 0;
  float phase = 0;
};

// A circle cleared out of the element and everything inside it (logical pixels, from the
// element's top-left corner).
struct CircleCutout {
  Point centre;
  float clear_radius = 0;
  float radius = 0;
};

// An outline drawn around the box: colour, width and distance from the border (logical px).
struct Outline {
  Color color;
  float width = 0;
  float offset = 0;
  bool operator==(const Outline&) const = default;
};

namespace motion {
struct PresenceSpec;
}

// The motion settings of a visual part: what the commit moves towards and with which transitions.
struct MotionLook {
  Point offset;             // logical px, added to the laid-out place
  float rotation = 0;       // radians
  float blur = 0;           // blur radius, logical px
  float icon_turn = 0;      // turns of the icon
  std::optional<float> opacity;        // multiplies the element's opacity
  std::optional<float> group_opacity;  // the element and its children as one group
  std::optional<Outline> outline;
  std::optional<motion::Transition> blur_transition;
  std::optional<motion::Transition> offset_transition;
  std::optional<motion::Transition> scale_transition;
  std::optional<motion::Transition> rotation_transition;
  // How the element's children leave; none: each child's own presence.
  std::shared_ptr<const motion::PresenceSpec> child_exit;
  float entrance = 0;        // seconds the entrance waits; 0 or less: none
  uint16_t stacking_order = 0;
  uint8_t landing_hold = 0;  // 1: a width change keeps the element where it was, sliding back
};

struct NativeSurface;  // a picture fed from outside the tree (zarn/src/native_surface)

// How a video or native surface sits in its box.
struct SurfacePresent {
  uint8_t natural_size = 0;  // one texel per device pixel, unscaled
  uint8_t align_x = 1;       // 0 start, 1 centre, 2 end
  uint8_t align_y = 1;
  uint8_t cover = 0;  // 1 fills the box, else fits inside it
};

// An effect the renderer applies at the element's place: mode 0 needs nothing behind the
// element, mode 1 reads what was drawn behind it. Lengths in logical pixels.
struct BoxEffect {
  float strength = 0;
  float parameters[4] = {0, 0, 0, 0};
  uint8_t mode = 0;
};

// The material kind of a box the desktop's compositor draws behind it; this value is none.
inline constexpr uint8_t kNoMaterial = 2;

struct IconDesc;       // a static icon (zarn/src/text/icon.h)
struct Transitions;    // two animation specifications (motion)

// Decoration: the large, rarely used paint settings.
// How the hover look comes on and goes off, when the element declares its own.
struct HoverTransitions {
  motion::Transition enter;
  motion::Transition leave;
};

struct Decoration {
  MotionLook motion;
  std::vector<Shadow> shadows;
  Backdrop backdrop;
  uint32_t backdrop_phase = 0;
  const IconDesc* icon = nullptr;
  Color icon_tint{1, 1, 1, 1};
  uint8_t icon_tint_fixed = 0;  // 1: the view's foreground colour does not replace the tint
  Rc<VectorPath> path;
  std::optional<Pixels> image;  // the element's picture
  ImageFit image_fit;
  // The content colour (text or icon) the colour tween moves toward.
  uint8_t alt_color_set = 0;
  Color alt_color;
  float icon_turn = 0;          // radians
  uint8_t icon_mirror = 0;      // mirrored where the element runs right to left
  uint8_t icon_monochrome = 0;  // an icon with colours of its own drawn in the content colour only
  std::shared_ptr<Transitions> transitions;
  uint8_t border_in_layout = 0;  // flatten adds the border widths to the layout style

  // Box painting beyond the fill, the border and the shadows.
  std::optional<std::array<Color, 2>> vertical_gradient;  // top, bottom
  std::optional<StopGradient> stop_gradient;
  std::optional<Color> bottom_border_color;
  std::optional<std::array<float, 4>> border_widths;  // top, right, bottom, left; logical px
  std::optional<DashedBorder> dashed_border;
  // Clipping of what the element contains: clip_content clips to the box, rounded by clip_radii
  // when given, else by the box's corners, else by clip_radius when the box is square.
  uint8_t clip_content = 0;
  float clip_radius = 0;
  std::optional<std::array<float, 4>> clip_radii;
  std::optional<CircleCutout> cutout;
  // Blur of what lies behind the element (logical px) and the opacity of that blur.
  float backdrop_blur = 0;
  float backdrop_opacity = 1;
  std::optional<Point> origin_fraction;  // scale origin as fractions of the size
  // Tints while focused, and whether focus hides the hover and press tints and own shadows.
  std::optional<Color> focused_color;
  std::optional<Color> focus_visible_color;
  uint8_t hide_interaction_while_focused = 0;
  // The element's own focus ring: drawn while it shows focus, or with `focus_ring_by_key` while
  // focus is on it or inside it; shown in place of the standard ring of the owner it lies in.
  std::optional<Outline> focus_ring;
  uint8_t focus_ring_by_key = 0;
  // Hover look: an isolating element under the pointer takes it from its ancestors; the members
  // of a group show it together; it can also show while the focus ring is on or inside it.
  uint8_t hover_isolation = 0;
  uint8_t hover_follows_focus_ring = 0;
  std::optional<std::string> hover_group;
  std::optional<HoverTransitions> hover_transitions;
  // A video or native surface drawn in the box, over its fill.
  std::shared_ptr<NativeSurface> video;
  SurfacePresent video_present;
  std::optional<BoxEffect> effect;
  uint8_t material = kNoMaterial;
};

struct VisualBlock {
  Color background;
  Cow<Border> border;
  Cow<Decoration> decoration;
  float corner_radius = 0;
  float opacity = 1.0f;
};

}  // namespace zarn
