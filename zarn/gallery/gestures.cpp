// Gestures: a picture that a pinch or Control+wheel zooms, a trackpad rotation turns and a double
// tap resets, with captions that the layout and visibility callbacks keep up to date.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/picture_story.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/input_builders.h"
#include "zarn/src/el/layout_callbacks.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/transform_builders.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn::gallery {
namespace gestures {
namespace {

// The story keeps one Zoom record, shared by the view builder and the handlers attached to the
// elements. Gesture and wheel handlers write the zoom and angle, which the next build turns into a
// scale and a rotation of the picture. Layout, visibility and scroll-end callbacks write what was
// last reported, and the captions read it back. Until a first report arrives, the optional fields
// are empty and their captions stay blank.
constexpr uint32_t kPictureWidth = 320, kPictureHeight = 240;
constexpr float kMinZoom = 0.25f, kMaxZoom = 4.0f;
// Pixels of Control+wheel per unit of magnification, as the window counts a pinch from a wheel.
constexpr float kWheelPinch = -200.0f;
constexpr float kPi = 3.14159265358979f;

// A landscape: sky, sun and two hills, straight-alpha RGBA.
Pixels landscape() {
  // Widening to size_t before multiplying keeps the product out of 32-bit arithmetic; here it is
  // 320 * 240 * 4 = 307200 bytes.
  std::vector<uint8_t> rgba(size_t(kPictureWidth) * kPictureHeight * 4);
  for (uint32_t y = 0; y < kPictureHeight; ++y)
    for (uint32_t x = 0; x < kPictureWidth; ++x) {
      const float fx = float(x), fy = float(y);
      const float sky = fy / float(kPictureHeight);
      // The sky brightens downwards: row 0 gives 0.35, 0.6, 0.95, stored as 89, 153, 242, and row
      // 120 has sky = 0.5 and so starts from 0.55, 0.75, 0.95.
      std::array<float, 3> c = {0.35f + 0.4f * sky, 0.6f + 0.3f * sky, 0.95f};
      if (std::hypot(fx - 230, fy - 70) < 30) c = {1.0f, 0.85f, 0.3f};
      // Later tests overwrite earlier ones, so the order is the painting order: the nearer hill
      // must come last to cover this one. This hill's edge runs between rows 145 and 195, below
      // the sun, which ends at row 100.
      if (fy > 170 + 25 * std::sin(fx / 50)) c = {0.25f, 0.6f, 0.3f};
      if (fy > 200 + 15 * std::cos(fx / 35)) c = {0.15f, 0.45f, 0.22f};
      uint8_t* p = &rgba[(size_t(y) * kPictureWidth + x) * 4];
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
      p[3] = 255;
    }
  Pixels px = pixels_new();
  pixels_set_rgba(px, kPictureWidth, kPictureHeight, std::move(rgba));
  return px;
}

struct Zoom {
  // Drawn once when the record is created; later builds reuse these pixels and change only the
  // transform.
  Pixels picture = landscape();
  float zoom = 1;
  float degrees = 0;
  std::optional<std::array<float, 2>> shown;  // the drawn size, as last reported
  std::optional<std::array<float, 2>> placed;  // the frame's place in the window
  bool visible = false;
  std::optional<bool> at_end, far_from_end;
};

void zoom_by(Zoom& z, float magnification) {
  // A NaN would pass through the clamp and stay in the zoom, as every later product would be NaN
  // too.
  if (!std::isfinite(magnification)) return;
  // Steps multiply, so they compound: two of 0.5 take 1 to 1.5 and then 2.25. A magnification
  // below -1 makes the product negative, and the clamp turns that into 0.25.
  z.zoom = std::clamp(z.zoom * (1 + magnification), kMinZoom, kMaxZoom);
}

std::string whole(float v) { return std::to_string(int64_t(std::lround(v))); }

El zoom_picture(const std::shared_ptr<Zoom>& live) {
  const Zoom& z = *live;
  El pic = keyed(el_image(size(El{}, float(kPictureWidth), float(kPictureHeight)), z.picture), "zoom-picture");
  // The angle is kept in degrees and converted only here, so 90 becomes about 1.571 radians.
  pic = el_rotation(el_scale(el_corner_radius(std::move(pic), 8), z.zoom), z.degrees * kPi / 180);
  // Focusable, the picture is a place the pointer's wheel and gestures find, and Tab reaches.
  pic = el_label(el_role(el_focusable(std::move(pic), true), "img"), "Zoomable picture");
  // The handlers capture the shared pointer by value, not the reference z, so the record lives as
  // long as any handler that may still write to it.
  pic = el_on_magnify(std::move(pic), Handler::make([live](Cx&, const Interaction& i) {
                        if (const auto* g = i.get_if<interaction::Gesture>()) zoom_by(*live, g->value);
                      }));
  pic = el_on_rotate(std::move(pic), Handler::make([live](Cx&, const Interaction& i) {
                       if (const auto* g = i.get_if<interaction::Gesture>()) live->degrees += g->value;
                     }));
  pic = el_on_smart_magnify(std::move(pic), Handler::make([live](Cx&, const Interaction&) {
                              live->zoom = 1;
                              live->degrees = 0;
                            }));
  // A wheel turned with Control held zooms like a pinch; the others scroll the page.
  pic = el_on_wheel(std::move(pic), Handler::make([live](Cx&, const Interaction& i) {
                      const auto* w = i.get_if<interaction::Wheel>();
                      // A purely horizontal wheel has dy == 0 and is declined as well, even with
                      // Control held.
                      if (!w || !w->modifiers.control || w->dy == 0) return kDeclined;
                      // Dividing by -200 flips the sign: dy = -100 gives 0.5 and zooms 1 to 1.5,
                      // while dy = 50 gives -0.25 and zooms 1 to 0.75. The wheel is taken even
                      // when the zoom is already at a limit.
                      zoom_by(*live, w->dy / kWheelPinch);
                      return kTaken;
                    }));
  pic = el_on_drawn_layout_tx(std::move(pic), Handler::make([live](Cx&, const Interaction& i) {
                                // Only the width and height, entries 2 and 3, are kept here; the
                                // frame's callback keeps the position, entries 0 and 1.
                                if (const auto* d = i.get_if<interaction::DrawnLayoutTx>())
                                  live->shown = std::array<float, 2>{d->rect[2], d->rect[3]};
                              }));
  return el_on_visible(std::move(pic), Handler::make([live](Cx&, const Interaction& i) {
                         if (const auto* v = i.get_if<interaction::Visible>()) live->visible = v->visible;
                       }));
}

El zoom_view(std::shared_ptr<Zoom> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  const Zoom& z = *live;
  // The frame is 400 by 320, so the unzoomed picture has 40 pixels to spare on each side. At zoom
  // 2 it draws at 640 by 480, larger than the frame.
  El frame = keyed(center(el_clip_radius(el_fill(size(El{}, 400, 320), c.raised), 12)), "zoom-frame");
  frame = el_on_layout_tx(std::move(frame), Handler::make([live](Cx&, const Interaction& i) {
                            if (const auto* l = i.get_if<interaction::LayoutTx>())
                              live->placed = std::array<float, 2>{l->rect[0], l->rect[1]};
                          }));
  frame = el_child(std::move(frame), zoom_picture(live));

  El captions = items_center(gap(row(), 10));
  const std::string shown = z.shown ? "Shown at " + whole((*z.shown)[0]) + " × " + whole((*z.shown)[1]) : "";
  captions = el_child(std::move(captions), keyed(text(shown, 13, 500, c.text), "zoom-shown"));
  El badge = keyed(items_center(pad(height(row(), 22), 8, 8, 0, 0)), "zoom-visible");
  // A radius of 11 is half the badge's height of 22, which rounds its ends fully.
  badge = el_corner_radius(el_fill(std::move(badge), z.visible ? c.accent : c.disabled), 11);
  badge = el_child(std::move(badge), text(z.visible ? "Visible" : "Hidden", 12, 600, z.visible ? c.on_accent : c.muted));
  captions = el_child(std::move(captions), std::move(badge));
  const std::string placed = z.placed ? "Frame at " + whole((*z.placed)[0]) + ", " + whole((*z.placed)[1]) : "";
  captions = el_child(std::move(captions), keyed(text(placed, 12, 400, c.muted), "zoom-placed"));

  // The page scrolls: scrolled far enough, the picture leaves the view and its badge says so.
  El pagecol = gap(pad_all(column(), 16), 12);
  pagecol = el_child(std::move(pagecol), std::move(captions));
  pagecol = el_child(std::move(pagecol), std::move(frame));
  pagecol = el_child(std::move(pagecol), width(el_wrap(text("Pinch or turn the wheel with Control held to zoom, "
                                                             "turn two fingers to rotate, double-tap to reset. "
                                                             "Scroll down to move the picture out of view.",
                                                             13, 400, c.muted),
                                                        true),
                                                 400));
  // An empty spacer, 1400 high, gives the page something to scroll through, so that the picture
  // can leave the view and the end can be reached.
  pagecol = el_child(std::move(pagecol), size(El{}, 10, 1400));
  // The end wins over near the end when both hold. The defaults, false for at_end and true for
  // far_from_end, leave the caption empty before any report.
  const char* end = z.at_end.value_or(false)               ? "At the end"
                    : !z.far_from_end.value_or(true) ? "Near the end"
                                                     : "";
  pagecol = el_child(std::move(pagecol), keyed(text(end, 13, 500, c.text), "zoom-end"));
  El view = keyed(grow(el_fill(column(), c.surface)), "zoom-page");
  view = el_scroll(std::move(view), 0, 0, 2, 3);
  view = el_on_at_end(std::move(view), Handler::make([live](Cx&, const Interaction& i) {
                        if (const auto* f = i.get_if<interaction::ElementFlag>()) live->at_end = f->flag;
                      }));
  // This flag is stored as true while the end is far, the opposite sense to at_end, which is why
  // the caption negates it.
  view = el_on_near_end(std::move(view), Handler::make([live](Cx&, const Interaction& i) {
                          if (const auto* f = i.get_if<interaction::ElementFlagAlt>()) live->far_from_end = f->flag;
                        }),
                        120);
  return el_child(std::move(view), std::move(pagecol));
}

}  // namespace
}  // namespace gestures

void gestures_stories(std::vector<PlaygroundStory>& out) {
  using namespace gestures;
  out.push_back(live_story(LiveStoryDef<Zoom>{
      .name = "Zarn/Gestures/Zoomable picture",
      .stage_kind = kStageFill,
      .render = zoom_view,
  }));
}

}  // namespace zarn::gallery
