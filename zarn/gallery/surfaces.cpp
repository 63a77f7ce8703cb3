// Surfaces: a card cached as a layer of its own, a swatch that follows a live colour (at once,
// by its own motion, blended over a time or through a flash), a material panel with an effect
// slot and a frosted panel over a moving picture, a video, a native surface the story fills
// itself, a list whose new rows grow in, and a faded field drawn as one layer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/picture_story.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/el/edit_display.h"
#include "zarn/src/el/edit_text.h"
#include "zarn/src/el/input_builders.h"
#include "zarn/src/el/layout_callbacks.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/surface_builders.h"
#include "zarn/src/el/text_builders.h"
#include "zarn/src/el/transform_builders.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/time_context.h"

namespace zarn::gallery {
namespace surfaces {
namespace {

El surface_page(const StoryColors& c) { return gap(pad_all(el_fill(column(), c.surface), 16), 12); }

// Straight-alpha RGBA of a disc in `color` on transparency, `n` pixels square.
Pixels disc_picture(uint32_t n, std::array<uint8_t, 3> color) {
  std::vector<uint8_t> rgba(size_t(n) * n * 4);
  const float r = float(n) * 0.5f;
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r);
      const float a = std::clamp(r - d, 0.0f, 1.0f);
      uint8_t* p = &rgba[(size_t(y) * n + x) * 4];
      p[0] = color[0], p[1] = color[1], p[2] = color[2], p[3] = uint8_t(std::lround(a * 255));
    }
  Pixels px = pixels_new();
  pixels_set_rgba(px, n, n, std::move(rgba));
  return px;
}

// --- Cached card: rendered once into a layer of its own, composited while it is unchanged.

struct CachedCard {
  uint32_t count = 0;
  Pixels dot = disc_picture(32, {10, 132, 255});
};

El cached_card_view(std::shared_ptr<CachedCard> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El card = keyed(gap(width(column(), 256), 8), "cached-card");
  card = el_border(el_fill(el_clip_radius(el_corner_radius(std::move(card), 14), 14), c.raised), c.border, 1);
  El body = gap(pad(column(), 18, 18, 18, 0), 6);
  body = el_child(std::move(body), text("A card drawn once", 16, 600, c.text));
  body = el_child(std::move(body), keyed(text("Count " + std::to_string(live->count), 28, 600, c.accent), "cached-count"));
  card = el_child(std::move(card), std::move(body));
  // The footer's text runs into the card's rounded corners with a picture in its line: its
  // glyphs and picture are clipped together in a layer of their own.
  const std::string footer = "\xEF\xBF\xBC  Composited from its layer";
  El line = el_text_inline_picture(text(footer, 12, 400, c.muted), 0, 3, live->dot, 14);
  line = keyed(pad(height(width_pct(std::move(line), 1), 34), 12, 12, 9, 0), "cached-footer-text");
  El foot = el_child(el_fill(keyed(width_pct(row(), 1), "cached-footer"), c.hover), std::move(line));
  card = el_cache_layer(el_child(std::move(card), std::move(foot)), true);
  El p = items_center(surface_page(c));
  p = el_child(std::move(p), std::move(card));
  return el_child(std::move(p), accent_button("cached-plus", "+1", c, Handler::make([live](Cx&, const Interaction&) {
                                         ++live->count;
                                       })));
}

// --- Live colour: a swatch bound to a live value that a slider drives.

constexpr uint32_t kHueSteps = 24;

std::array<float, 4> hue_colour(uint32_t step) {
  const float h = float(step % kHueSteps) / float(kHueSteps) * 6.0f;
  const float x = 1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f);
  std::array<float, 3> rgb{};
  switch (int(h)) {
    case 0: rgb = {1, x, 0}; break;
    case 1: rgb = {x, 1, 0}; break;
    case 2: rgb = {0, 1, x}; break;
    case 3: rgb = {0, x, 1}; break;
    case 4: rgb = {x, 0, 1}; break;
    default: rgb = {1, 0, x}; break;
  }
  return {rgb[0], rgb[1], rgb[2], 1};
}

constexpr float kSliderWidth = 240;
constexpr float kThumb = 18;

// How a new hue reaches the swatch, one variant each: at once, by the framework's own motion,
// blended from the hue before over a fixed time, or through a white flash.
enum class HueWrite : uint64_t { Jump = 0, Animate = 1, Blend = 2, Flash = 3 };

constexpr double kHueBlendSeconds = 0.5;
constexpr double kHueFlashHoldSeconds = 0.2;

struct LiveColour {
  std::shared_ptr<LiveValue> colour = std::make_shared<LiveValue>();
  std::shared_ptr<LiveValue> thumb = std::make_shared<LiveValue>();  // the thumb's offset
  uint32_t step = 0;   // of kHueSteps round the colour wheel; read only by handlers
  uint32_t renames = 0;
  HueWrite write = HueWrite::Jump;
};

void hue_write(LiveColour& l, std::array<float, 4> before, std::array<float, 4> hue) {
  switch (l.write) {
    case HueWrite::Jump: live_set(*l.colour, hue); return;
    case HueWrite::Animate: live_animate(*l.colour, hue); return;
    case HueWrite::Blend: live_interpolate(*l.colour, before, hue, kHueBlendSeconds); return;
    case HueWrite::Flash: live_pulse(*l.colour, {1, 1, 1, 1}, kHueFlashHoldSeconds, hue); return;
  }
}

// The live values move; the view is not rebuilt for it.
void live_colour_to(LiveColour& l, uint32_t step) {
  const std::array<float, 4> before = hue_colour(l.step);
  l.step = step % kHueSteps;
  hue_write(l, before, hue_colour(l.step));
  live_set(*l.thumb, {float(l.step) / float(kHueSteps - 1) * (kSliderWidth - kThumb), 0, 0, 0});
}

LiveColour live_colour_new(uint64_t variant) {
  LiveColour l;
  // The first hue shows at once whatever the variant.
  live_colour_to(l, 14);
  l.write = variant <= 3 ? HueWrite(variant) : HueWrite::Jump;
  return l;
}

LiveBinding binding(std::shared_ptr<LiveValue> value, LiveTarget target) {
  LiveBinding b;
  b.live = std::move(value);
  b.target = target;
  return b;
}

El hue_slider(const std::shared_ptr<LiveColour>& live, const StoryColors& c) {
  El track = keyed(items_center(size(row(), kSliderWidth, 24)), "live-slider");
  track = el_label(el_role(el_focusable(std::move(track), true), "slider"), "Hue");
  El rail = el_corner_radius(el_fill(size(El{}, kSliderWidth, 4), c.border), 2);
  El thumb = el_corner_radius(el_border(el_fill(size(El{}, kThumb, kThumb), c.on_accent), c.border, 1), kThumb / 2);
  thumb = keyed(el_live(place_at(std::move(thumb), 0, 3), binding(live->thumb, LiveTarget::Offset)), "live-thumb");
  track = el_children(std::move(track), {std::move(rail), std::move(thumb)});
  // Arrows step round the wheel, Home and End go to its ends; a drag picks the hue under it.
  track = el_value_steps(
      std::move(track),
      [live](Cx&, int32_t delta) {
        const int32_t s = std::clamp(int32_t(live->step) + delta, 0, int32_t(kHueSteps) - 1);
        live_colour_to(*live, uint32_t(s));
      },
      [live](Cx&, bool end) { live_colour_to(*live, end ? kHueSteps - 1 : 0); });
  return el_on_drag(std::move(track), Handler::make([live](Cx&, const Interaction& i) {
                      const auto* d = i.get_if<interaction::Drag>();
                      if (!d || d->event.element_size.x <= kThumb) return;
                      // The thumb's centre follows the pointer.
                      const float f = std::clamp((d->event.local.x - kThumb / 2) / (d->event.element_size.x - kThumb),
                                                 0.0f, 1.0f);
                      live_colour_to(*live, uint32_t(std::lround(f * float(kHueSteps - 1))));
                    }));
}

El live_colour_view(std::shared_ptr<LiveColour> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // The built fill is grey: the colour the swatch shows is the live one.
  El swatch = keyed(el_corner_radius(el_fill(size(El{}, 160, 96), c.disabled), 12), "live-swatch");
  LiveBinding fill = binding(live->colour, LiveTarget::FillColor);
  // The framework's motion and the flash's return move with the binding's own spring.
  fill.animate = live->write == HueWrite::Animate || live->write == HueWrite::Flash;
  swatch = el_live(std::move(swatch), std::move(fill));
  const std::string name = live->renames == 0 ? "Swatch" : "Swatch " + std::to_string(live->renames + 1);
  El p = items_center(surface_page(c));
  p = el_child(std::move(p), std::move(swatch));
  p = el_child(std::move(p), keyed(text(name, 14, 500, c.text), "live-name"));
  p = el_child(std::move(p), hue_slider(live, c));
  return el_child(std::move(p), accent_button("live-rename", "Rename", c, Handler::make([live](Cx&, const Interaction&) {
                                         ++live->renames;
                                       })));
}

// --- Materials and blur: a material panel, an effect slot and a frosted panel over a moving
// picture.

constexpr uint8_t kMaterialSidebar = 0;

struct Materials {
  bool four = false;  // variant "Four panels"
};

Materials materials_new(uint64_t variant) { return Materials{variant == 1}; }

// Bold stripes sliding back and forth: a blur shows at once over their edges. With motion
// reduced they keep still.
El moving_picture(const StoryColors& c, bool still) {
  static constexpr std::array<Color, 4> kStripes = {
      Color{0.90f, 0.20f, 0.15f, 1}, Color{0.95f, 0.80f, 0.10f, 1}, Color{0.10f, 0.60f, 0.30f, 1},
      Color{0.10f, 0.35f, 0.90f, 1}};
  El stripes = keyed(row(), "blur-picture");
  for (uint32_t i = 0; i < 16; ++i) stripes = el_child(std::move(stripes), el_fill(size(El{}, 20, 180), kStripes[i % 4]));
  // An offset loop moves by fractions of the element's own size: a fourteenth of the 280 points
  // the row is laid out in, 20 points either way.
  constexpr float kSway = 1.0f / 14;
  if (!still) {
    const motion::LoopSpec sway{motion::LoopOffsetInOut{{-kSway, 0}, {kSway, 0}}, 3.0, 0.0};
    stripes = el_loop(std::move(stripes), sway);
  }
  El frame = el_clip_radius(el_fill(size(row(), 260, 180), c.raised), 12);
  return el_child(std::move(frame), place_at(std::move(stripes), -20, 0));
}

El frosted_panel(std::string key, float w, float h, std::string label) {
  El frosted = keyed(center(size(El{}, w, h)), std::move(key));
  frosted = el_backdrop_blur(el_corner_radius(std::move(frosted), 14), 12);
  // The panel's backdrop value, which the element's paint settings carry for the renderer.
  const float backdrop[4] = {12, 0, 0, 0};
  frosted = el_set_visual_f32(std::move(frosted), backdrop);
  frosted = el_border(el_fill(std::move(frosted), Color{1, 1, 1, 0.18f}), Color{1, 1, 1, 0.35f}, 1);
  return el_child(std::move(frosted), text(std::move(label), 15, 600, Color{1, 1, 1, 1}));
}

El materials_view(std::shared_ptr<Materials> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El scene = keyed(size(row(), 260, 180), "blur-scene");
  scene = el_child(std::move(scene), place_at(moving_picture(c, cx.reduce_motion != 0), 0, 0));
  if (live->four) {
    // As many frosted panels as a window blurs in one frame.
    for (uint32_t i = 0; i < 4; ++i)
      scene = el_child(std::move(scene), place_at(frosted_panel("blur-panel-" + std::to_string(i), 110, 70,
                                                                std::to_string(i + 1)),
                                                  12 + 126 * float(i % 2), 14 + 82 * float(i / 2)));
  } else {
    scene = el_child(std::move(scene), place_at(frosted_panel("blur-panel", 150, 100, "Frosted"), 55, 40));
  }

  El material = keyed(center(size(El{}, 124, 56)), "material-panel");
  material = el_material(el_corner_radius(el_fill(std::move(material), c.raised), 10), kMaterialSidebar);
  material = el_child(std::move(material), text("Material", 13, 500, c.text));
  BoxEffect effect;
  effect.strength = 6;
  effect.parameters[0] = 1;
  effect.mode = 1;
  El slot = keyed(center(size(El{}, 124, 56)), "effect-slot");
  slot = el_box_effect(el_border(el_corner_radius(std::move(slot), 10), c.border, 1), effect);
  slot = el_child(std::move(slot), text("Effect slot", 13, 500, c.text));
  El panels = gap(row(), 12);
  panels = el_children(std::move(panels), {std::move(material), std::move(slot)});
  // A caption that keeps still while the picture moves: composited from its own layer.
  El caption = keyed(pad(width(column(), 260), 0, 0, 4, 4), "blur-caption");
  caption = el_cache_layer(el_child(std::move(caption), el_wrap(text("The panels blur what moves behind them; "
                                                                     "a window blurs at most four at a time.",
                                                                     12, 400, c.muted),
                                                                true)),
                           true);
  El p = items_center(surface_page(c));
  return el_children(std::move(p), {std::move(scene), std::move(panels), std::move(caption)});
}

// --- Video: a player that shows its placeholder while no media decoder is present.

struct Video {
  std::shared_ptr<NativeSurface> surface = std::make_shared<NativeSurface>();
  Video() { surface->player = video_player_new(MediaKind::Video); }
};

El video_view(std::shared_ptr<Video> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El screen = keyed(el_fill(size(El{}, 256, 144), Color{0, 0, 0, 1}), "video-screen");
  screen = el_corner_radius(el_surface(std::move(screen), live->surface, SurfacePresent{0, 1, 1, 1}), 10);
  El p = items_center(surface_page(c));
  p = el_child(std::move(p), std::move(screen));
  return el_child(std::move(p), keyed(text("A short clip", 13, 400, c.muted), "video-caption"));
}

// --- Native surface: a picture the story pushes itself, a gradient that moves with the time,
// and how long the GPU took to draw the frames it was in.

constexpr uint32_t kSurfaceWidth = 160, kSurfaceHeight = 90;

// The producer puts its picture on whole pixels where the surface's element was painted.
std::shared_ptr<NativeSurface> placed_surface() {
  auto s = std::make_shared<NativeSurface>();
  native_surface_set_placement(*s, [](const std::array<float, 4>& r) {
    return std::array<float, 4>{std::round(r[0]), std::round(r[1]), std::round(r[2]), std::round(r[3])};
  });
  return s;
}

// What the surface's listener last heard from the GPU: how long the pass that drew it took.
struct GpuTime {
  std::mutex lock;
  std::optional<double> seconds;
  uint64_t frames = 0;  // reports heard with a time
};

// Reports come from whichever thread finishes the GPU's work: the listener only notes the time.
std::shared_ptr<NativeSurface> timed_surface(const std::shared_ptr<GpuTime>& heard) {
  std::shared_ptr<NativeSurface> s = placed_surface();
  std::lock_guard g(s->lock);
  s->listener = std::make_shared<const std::function<void(const FrameReport&)>>([heard](const FrameReport& r) {
    if (!r.gpu_begin || !r.gpu_end) return;
    std::lock_guard held(heard->lock);
    heard->seconds = *r.gpu_end - *r.gpu_begin;
    ++heard->frames;
  });
  return s;
}

struct Surface {
  std::shared_ptr<GpuTime> gpu_time = std::make_shared<GpuTime>();
  std::shared_ptr<NativeSurface> surface = timed_surface(gpu_time);
  uint64_t frames = 0;
};

std::string gpu_time_text(GpuTime& t) {
  std::lock_guard g(t.lock);
  if (!t.seconds) return "Not timed on the GPU yet";
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.2f", *t.seconds * 1000);
  return std::string("Drawn on the GPU in ") + ms + " ms, " + std::to_string(t.frames) +
         (t.frames == 1 ? " frame timed" : " frames timed");
}

// BGRA: blue and red sweep across, shifted by the time.
SurfaceFrame gradient_frame(double t) {
  SurfaceFrame f;
  f.width = kSurfaceWidth;
  f.height = kSurfaceHeight;
  f.plane0.resize(size_t(f.width) * f.height * 4);
  const float shift = float(std::fmod(t * 0.5, 1.0));
  for (uint32_t y = 0; y < f.height; ++y)
    for (uint32_t x = 0; x < f.width; ++x) {
      const float u = std::fmod(float(x) / float(f.width) + shift, 1.0f);
      const float v = float(y) / float(f.height);
      uint8_t* p = &f.plane0[(size_t(y) * f.width + x) * 4];
      p[0] = uint8_t(std::lround(255 * (1 - u)));
      p[1] = uint8_t(std::lround(255 * v * 0.6f));
      p[2] = uint8_t(std::lround(255 * u));
      p[3] = 255;
    }
  return f;
}

El surface_view(std::shared_ptr<Surface> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  const double t = time_context() ? time_context()->now : 0;
  if (native_surface_push(*live->surface, gradient_frame(t), live->frames)) ++live->frames;
  El screen = keyed(el_fill(size(El{}, 256, 144), Color{0, 0, 0, 1}), "surface-screen");
  screen = el_corner_radius(el_surface(std::move(screen), live->surface, SurfacePresent{0, 1, 1, 1}), 10);
  El p = items_center(surface_page(c));
  p = el_child(std::move(p), std::move(screen));
  p = el_child(std::move(p), keyed(text("Filled by the story each frame", 13, 400, c.muted), "surface-caption"));
  std::string at = "Not placed yet";
  if (std::optional<std::array<float, 4>> r = native_surface_placed(*live->surface))
    at = "Placed at " + std::to_string(long((*r)[0])) + ", " + std::to_string(long((*r)[1])) + ", " +
         std::to_string(long((*r)[2])) + " × " + std::to_string(long((*r)[3]));
  p = el_child(std::move(p), keyed(text(std::move(at), 13, 400, c.muted), "surface-placed"));
  return el_child(std::move(p), keyed(text(gpu_time_text(*live->gpu_time), 13, 400, c.muted), "surface-gpu-time"));
}

// --- Growing rows: a virtual list in which a row that is added grows in from nothing.

constexpr float kRowHeight = 36;

struct GrowingRows {
  std::vector<uint32_t> rows;  // row ids, oldest first
  uint32_t next = 0;
  uint64_t version = 0;
  uint64_t first = 0, end = 0;  // the rows shown, as the list last reported them
};

GrowingRows growing_rows_new(uint64_t) {
  GrowingRows g;
  for (; g.next < 40; ++g.next) g.rows.push_back(g.next);
  return g;
}

El growing_row(uint32_t id, const StoryColors& c) {
  El r = keyed(items_center(pad(height(width_pct(row(), 1), kRowHeight), 16, 16, 0, 0)), "grow-row-" + std::to_string(id));
  r = el_border_sides(el_fill(std::move(r), c.surface), c.border, 0, 0, 1, 0);
  r = el_child(std::move(r), text("Row " + std::to_string(id + 1), 13, 400, c.text));
  return el_growth(std::move(r), GrowthSpec{0, 0, 0.35f, 0});
}

El growing_rows_view(std::shared_ptr<GrowingRows> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El list = keyed(width_pct(column(), 1), "grow-list");
  list = el_virtualize(std::move(list), kRowHeight, GrowthSpec{0, 0, 0.35f, 0});
  list = el_virtual_stack(std::move(list));
  const StoryColors colors = c;
  list = el_virtual_rows(
      std::move(list), live->rows.size(), [live](uint64_t i) { return "grow-row-" + std::to_string(live->rows[i]); },
      [live, colors](uint64_t i) { return growing_row(live->rows[i], colors); });
  list = el_rows_version(std::move(list), live->version);
  list = el_on_virtual_window(std::move(list), Handler::make([live](Cx&, const Interaction& i) {
                                const auto* w = i.get_if<interaction::VirtualRange>();
                                if (!w || (w->first == live->first && w->end == live->end)) return kDeclined;
                                live->first = w->first;
                                live->end = w->end;
                                return kTaken;
                              }));
  El view = keyed(grow(el_fill(column(), c.surface)), "grow-viewport");
  // The list keeps to its end, as a log does: a row added there grows in while the rows above
  // slide up with it.
  view = el_child(el_scroll(std::move(view), 1, 0, 2, 3), std::move(list));
  El bar = items_center(space_between(pad(height(width_pct(row(), 1), 52), 16, 16, 0, 0)));
  const std::string shown = live->end > live->first ? "Rows " + std::to_string(live->first + 1) + "–" +
                                                          std::to_string(live->end) + " of " +
                                                          std::to_string(live->rows.size()) + " built"
                                                    : "";
  bar = el_child(std::move(bar), keyed(text(shown, 13, 400, c.muted), "grow-window"));
  bar = el_child(std::move(bar), accent_button("grow-add", "Add row", c, Handler::make([live](Cx&, const Interaction&) {
                                          live->rows.push_back(live->next++);
                                          ++live->version;
                                        })));
  El p = el_fill(column(), c.surface);
  p = el_child(std::move(p), std::move(bar));
  return el_child(std::move(p), std::move(view));
}

// --- Faded field: a field with a selection at half opacity, composited as one layer or with
// each of its pieces faded alone.

struct FadedField {
  bool pieces = false;  // variant "Piece by piece"
  EditState buffer;
};

FadedField faded_field_new(uint64_t variant) {
  FadedField f;
  f.pieces = variant == 1;
  edit_set_text(f.buffer, "Select all of me");
  return f;
}

El faded_field_view(std::shared_ptr<FadedField> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El f = text_field_single_line(text_field_el(live->buffer, text_style(20, 600)));
  f = el_label(keyed(el_text_color(std::move(f), c.text), "faded-field"), "Faded field");
  EditState& edit = *f.props.mut().edit_state;
  edit.colors[1] = c.text;
  // A strong selection colour, so that what shows through the glyphs is plain to see.
  edit.colors[2] = Color{0.95f, 0.35f, 0.1f, 1.0f};
  edit.owner = edit_owner_kept(live, live->buffer);
  if (!live->pieces) f = text_field_one_layer(std::move(f));
  f = el_opacity(std::move(f), 0.5f);
  El box = items_center(pad(height(width(row(), 240), 44), 10, 10, 0, 0));
  box = el_border(el_fill(el_corner_radius(std::move(box), 8), c.raised), c.border, 1);
  box = el_child(std::move(box), std::move(f));
  const char* how = live->pieces ? "Each piece fades alone: the selection shows through the letters."
                                 : "Drawn as one layer: the letters cover the selection, then the whole fades.";
  El p = surface_page(c);
  El note = keyed(width(column(), 240), "faded-how");
  note = el_child(std::move(note), el_wrap(text(how, 13, 400, c.muted), true));
  return el_children(std::move(p), {std::move(box), std::move(note)});
}

}  // namespace
}  // namespace surfaces

void surfaces_stories(std::vector<PlaygroundStory>& out) {
  using namespace surfaces;
  out.push_back(live_story(LiveStoryDef<CachedCard>{
      .name = "Zarn/Surfaces/Cached card",
      .render = cached_card_view,
  }));
  out.push_back(live_story(LiveStoryDef<LiveColour>{
      .name = "Zarn/Surfaces/Live colour",
      .variants = {"Jump", "Animate", "Blend", "Flash"},
      .create = live_colour_new,
      .render = live_colour_view,
  }));
  out.push_back(live_story(LiveStoryDef<Materials>{
      .name = "Zarn/Surfaces/Materials and blur",
      .variants = {"One panel", "Four panels"},
      .create = materials_new,
      .render = materials_view,
  }));
  out.push_back(live_story(LiveStoryDef<Video>{
      .name = "Zarn/Surfaces/Video",
      .render = video_view,
  }));
  out.push_back(live_story(LiveStoryDef<Surface>{
      .name = "Zarn/Surfaces/Native surface",
      .render = surface_view,
      .active = [](const Surface&) { return true; },
  }));
  out.push_back(live_story(LiveStoryDef<GrowingRows>{
      .name = "Zarn/Surfaces/Growing rows",
      .stage_kind = kStageFill,
      .create = growing_rows_new,
      .render = growing_rows_view,
  }));
  out.push_back(live_story(LiveStoryDef<FadedField>{
      .name = "Zarn/Surfaces/Faded field",
      .variants = {"One layer", "Piece by piece"},
      .create = faded_field_new,
      .render = faded_field_view,
  }));
}

}  // namespace zarn::gallery
