/*
 * Appends one element's drawing to the instance stream in a fixed order: vector path, then
 * picture, then icon or text. paint_element_content works out the box sizes and the colour once
 * and hands them to a painter for each kind. The painters share ContentPaint, reading the frame's
 * settings from it and leaving wake-ups, frame requests and atlas references in it for the owner.
 * content_paint_begin_frame therefore has to run before a frame's first element. Pictures and
 * icons go through push_content_instance, while paths go straight to paint_shape.
 */
#include "zarn/src/runtime/paint/content.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/paint/icon_instance.h"
#include "zarn/src/runtime/paint/icon_recolor.h"
#include "zarn/src/runtime/paint/image_fit.h"
#include "zarn/src/runtime/paint/image_instance.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/runtime/paint/shape.h"
#include "zarn/src/runtime/paint/text_paint.h"
#include "zarn/src/text/icon_atlas.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

constexpr float kUnscaled = 0.00001f;
// Floor for divisors and for the argument of log2, and the side an icon must exceed to be drawn.
constexpr float kTiny = 0.0001f;
constexpr float kExact = 1.0f / 512.0f;

// Sizes in device pixels, clamped to zero by paint_element_content, so an inverted rect counts as
// empty.
struct Frame {
  float ow = 0, oh = 0;  // outer size
  float cw = 0, ch = 0;  // content size
};

bool unscaled(float scale) { return std::fabs(scale - 1) < kUnscaled; }

// At rest and unscaled, the origin is rounded to whole pixels, so 10.4 becomes 10 and 10.5 becomes
// 11. Otherwise the content size is centred in the element's box with its fractions kept, which
// spares a moving or scaling drawing jumps from pixel to pixel.
void paint_vector_shape(ContentPaint& cx, InstanceStream& stream, const ElementRecord& rec, const VectorPath& path,
                        const ContentPaintInput& in, const Frame& f) {
  const float d = cx.device_scale;
  Point origin;
  if (in.mode != 1 && !in.moving && in.raster_mode == 0 && unscaled(in.scale)) {
    origin = {std::floor(in.content_rect.x + 0.5f), std::floor(in.content_rect.y + 0.5f)};
  } else {
    origin = {in.element_rect.x + (f.ow - f.cw) / 2, in.element_rect.y + (f.oh - f.ch) / 2};
  }
  const float s = d * in.scale;
  // The last factor stays the uniform scale even when a view box stretches the two axes by
  // different amounts.
  ShapePlacement at{origin.x, origin.y, s, s, s};
  // A drawing in its own units stretches over the whole box, each axis on its own.
  if (const std::optional<ViewBox>& vb = path.view_box; vb && vb->width > 0 && vb->height > 0)
    at = {in.element_rect.x, in.element_rect.y, f.ow / vb->width, f.oh / vb->height, s};
  std::optional<motion::Vec2> trim;
  if (cx.scene) trim = motion::prop_value_vec2(*cx.scene, motion::NodeId{rec.node_id}, motion::PropId::Trim);
  // The drawn fraction runs inside the trimmed stretch, not over the whole path: a trim of 0.2 to
  // 0.8 at fraction 0.5 draws 0.2 to 0.5.
  if (trim) {
    const Shape cut = build_shape_path(path.shapes, path.view_box, trim->x,
                                       trim->x + in.drawn_fraction * (trim->y - trim->x));
    paint_shape(stream, cut, at, cx.linear_blend, in.clip, in.fades, in.opacity);
  } else if (in.drawn_fraction < 1) {
    paint_shape(stream, build_shape_path(path.shapes, path.view_box, 0, in.drawn_fraction), at, cx.linear_blend, in.clip,
                in.fades, in.opacity);
  } else {
    paint_shape(stream, std::span<const VectorShape>(path.shapes), at, cx.linear_blend, in.clip, in.fades, in.opacity);
  }
}

void paint_picture(ContentPaint& cx, InstanceStream& stream, const Pixels& px, const ImageFit& fit,
                   const ContentPaintInput& in, const Frame& f) {
  // Snapping fades out as the scale leaves 1 and is gone 1/32 away, so a picture eases off the
  // pixel grid instead of jumping. At scale 1.01 the strength is 0.68.
  const float snap = in.mode == 1 ? 0.0f : std::clamp(1 - 32 * std::fabs(in.scale - 1), 0.0f, 1.0f);
  const auto [iw, ih] = pixels_size(px);
  const FittedImage fitted = image_fit_rect(fit.mode, pack_image_fit(fit),
                                            {in.element_rect.x, in.element_rect.y, f.ow, f.oh}, iw, ih, snap);
  const Vec4& src = fitted.source;
  // The size asked for is that of the whole picture, not of the part in view: a 100 px wide rect
  // showing source 0.25 to 0.75 asks for 200 px.
  const FrameForDraw placed = pixels_frame_for_draw(*cx.images, px, fitted.rect.z / (src.z - src.x),
                                                    fitted.rect.w / (src.w - src.y), true, cx.frame_time);
  if (placed.state == DrawState::Nothing) return;
  if (placed.state == DrawState::Animating && cx.animation_enabled && cx.animation_speed > 0) {
    // The next change is given in frame time, so the wait is divided by the animation speed to
    // reach the runtime clock: 0.1 s at speed 2 is a wake-up in 0.05 s. An overdue change wakes at
    // once, and the earliest wake-up of the frame is kept.
    const double at = cx.clock + std::max(placed.next_change - cx.frame_time, 0.0) / cx.animation_speed;
    if (!cx.wake || at < cx.wake->time) cx.wake = WakeUp{0, at, cx.frame_time};
  }
  Vec4 radii{in.radii[0], in.radii[1], in.radii[2], in.radii[3]};
  // A fitted picture can be smaller than its box, so each radius is capped at half its shorter
  // side; a NaN radius takes that cap.
  if (fit.mode != FitMode::Fill) {
    const float limit = std::fmin(fitted.rect.z, fitted.rect.w) / 2;
    for (float* r : {&radii.x, &radii.y, &radii.z, &radii.w}) *r = std::isnan(*r) ? limit : std::fmin(*r, limit);
  }
  const float aw = float(placed.width), ah = float(placed.height);
  // The start is rounded to a whole texel of the placed frame while width and height keep their
  // fractions: 0.25 of 101 texels starts at texel 25.
  const Vec4 uv{float(placed.x) + std::round(src.x * aw), float(placed.y) + std::round(src.y * ah), (src.z - src.x) * aw,
                (src.w - src.y) * ah};
  push_content_instance(cx, stream, image_instance(placed, fitted.rect, radii, in.opacity, uv, in.clip, in.fades));
}

// Takes one of three routes: a mask at whole pixels for a still, upright icon, coloured pixels
// where colored_icon_pixels supplies them, or a mask rasterised at p and drawn at size a with the
// turn. An animated turn replaces the declared one, and a loop adds to either.
void paint_icon(ContentPaint& cx, InstanceStream& stream, const ElementRecord& rec, const Decoration& deco,
                const ContentPaintInput& in, const Frame& f, Color color) {
  const IconDesc& icon = *deco.icon;
  const float d = cx.device_scale;
  float turn = deco.icon_turn;
  if (cx.scene) {
    if (auto v = motion::store_value_f32(*cx.scene, motion::NodeId{rec.node_id}, motion::PropId::IconTurn)) turn = *v;
  }
  if (in.loop_present) turn += in.loop_value;

  const float r = content_raster_scale(cx, in);
  // The enlargement left to drawing after rasterising at r. At scale 8 content_raster_scale falls
  // back to 1, so k is 8 and a 192 px icon is rasterised at 24.
  const float k = in.mode == 1 ? 1.0f : in.scale / std::fmax(r, kTiny);
  const float layout_side = std::fmax(std::fmin(in.layout_size[0], in.layout_size[1]), 0.0f) * d;
  // Moves the side from the content box (0) to the outer box (1). It needs a laid-out side on
  // whole device pixels and falls to 0 once the scale is 1/32 away from 1.
  const float weight = in.mode != 1 && std::fabs(layout_side - std::round(layout_side)) < kExact
                           ? std::clamp(1 - 32 * std::fabs(in.scale - 1), 0.0f, 1.0f)
                           : 0.0f;
  const float inner = std::fmin(f.cw, f.ch);
  const float a = inner + (std::fmin(f.ow, f.oh) - inner) * weight;
  // In the other raster modes the size follows r and the layout, not the drawn side, so it holds
  // still while the scale moves within one step.
  const uint32_t p = in.mode == 1 || in.raster_mode == 0 ? uint32_t(std::fmax(std::round(a / std::fmax(k, kTiny)), 1.0f))
                                                          : uint32_t(std::fmax(std::round(r * layout_side), 1.0f));
  const Point square{(in.element_rect.x + in.element_rect.z - a) / 2, (in.element_rect.y + in.element_rect.w - a) / 2};
  const bool mirror = deco.icon_mirror && rec.rtl;
  const Vec4 fill = premultiply_color(color, cx.linear_blend, in.opacity);
  TextState& ts = *cx.text;
  GlyphAtlas& atlas = ts.glyphs.atlas;

  if (in.mode != 1 && in.raster_mode == 0 && turn == 0 && !in.moving && unscaled(in.scale) && inner > kTiny &&
      !icon_has_own_colors(ts, icon)) {
    // Unscaled and upright: a mask of the content box's own size on whole pixels.
    const uint32_t n = uint32_t(std::fmax(std::ceil(inner - 1.0f / 64), 1.0f));
    const Point at{std::floor((f.cw - inner) / 2 + in.content_rect.x + 0.5f),
                   std::floor(in.content_rect.y + (f.ch - inner) / 2 + 0.5f)};
    const std::optional<IconEntry> e = icon_atlas_entry(atlas, &icon, n, {at.x, at.y}, mirror, inner);
    if (!e) return;
    push_content_instance(cx, stream, icon_glyph_instance(*e, at.x, at.y, fill, in.clip, in.fades, float(n), 0));
    return;
  }
  if (!(a > kTiny)) return;
  if (std::shared_ptr<const Pixels> px = colored_icon_pixels(ts, icon, p, color, deco.icon_monochrome != 0)) {
    const FrameForDraw placed = pixels_frame_for_draw(*cx.images, *px, a, a, false, cx.frame_time);
    if (placed.state == DrawState::Nothing) return;
    push_content_instance(cx, stream, image_instance(placed, {square.x, square.y, a, a}, {}, color.a * in.opacity,
                                                     placed_texels(placed), in.clip, in.fades));
    return;
  }
  const std::optional<IconEntry> e = icon_atlas_entry(atlas, &icon, p, {square.x, square.y}, mirror, float(p));
  if (!e) return;
  push_content_instance(cx, stream, icon_glyph_instance(*e, square.x, square.y, fill, in.clip, in.fades, a, turn));
}

}  // namespace

// Mode 1 rounds the scale to quarter powers of two, so 1.5 gives 2^0.5, about 1.414, and asks for
// another frame because the stepped raster is provisional. A result outside 0.0625 to 4, or NaN,
// becomes 1 rather than the nearer limit.
float content_raster_scale(ContentPaint& cx, const ContentPaintInput& in) {
  if (in.mode == 1) return 1;
  float r = in.scale;
  if (in.raster_mode == 1) {
    r = std::exp2(std::round(4 * std::log2(std::fmax(in.scale, kTiny))) / 4);
    cx.needs_frame = true;
    cx.raster_settling = true;
  } else if (in.raster_mode == 2) {
    r = in.raster_scale;
  }
  if (!(r <= 4 && r >= 0.0625f)) r = 1;
  return r;
}

// Needed before each frame: a wake-up left from the last one would win over later ones, and the
// atlas references would pile up.
void content_paint_begin_frame(ContentPaint& cx) {
  cx.needs_frame = false;
  cx.raster_settling = false;
  cx.wake.reset();
  cx.atlas_refs.clear();
  text_glyph_memos_begin_frame(cx.text_memos);
}

void push_content_instance(ContentPaint& cx, InstanceStream& stream, const Instance& instance) {
  if (cx.record_atlas && instance.uv.z > 0) cx.atlas_refs.push_back({instance.uv.x, instance.uv.y, instance.params.z});
  instance_stream_push(stream, instance);
}

void paint_element_content(ContentPaint& cx, InstanceStream& stream, uint64_t element, const ContentPaintInput& in,
                           uint64_t& glyph_count) {
  if (element >= cx.elements.size())
    fatal("zarn/src/runtime/paint/content: element " + std::to_string(element) + " is outside the element table of " +
          std::to_string(cx.elements.size()));
  const ElementRecord& rec = cx.elements[element];
  const Frame f{std::fmax(in.element_rect.z - in.element_rect.x, 0.0f), std::fmax(in.element_rect.w - in.element_rect.y, 0.0f),
                std::fmax(in.content_rect.z - in.content_rect.x, 0.0f), std::fmax(in.content_rect.w - in.content_rect.y, 0.0f)};
  const Decoration* deco = rec.visual.decoration.get();
  const TextContent* text = rec.text.get();

  std::optional<Color> color;
  if (deco && deco->icon) {
    color = deco->icon_tint;
  } else if (text) {
    color = text->color;
  }
  if (color && cx.scene) *color = motion::prop_animated_or_color(*cx.scene, motion::NodeId{rec.node_id}, motion::PropId::TextColor, *color);
  // Mixes toward the alternate colour after any animation has been applied: at 0.25 the result is
  // three quarters of the current colour.
  if (color && in.color_tween > 0 && deco && deco->alt_color_set) {
    const float t = in.color_tween;
    const Color& alt = deco->alt_color;
    *color = {color->r + (alt.r - color->r) * t, color->g + (alt.g - color->g) * t, color->b + (alt.b - color->b) * t,
              color->a + (alt.a - color->a) * t};
  }

  if (deco && deco->path) paint_vector_shape(cx, stream, rec, *deco->path, in, f);
  if (deco && deco->image && cx.images) paint_picture(cx, stream, *deco->image, deco->image_fit, in, f);
  if (deco && deco->icon) {
    // An icon rules out the element's text even when the icon itself cannot be drawn for lack of
    // text state or images.
    if (color && cx.text && cx.images) paint_icon(cx, stream, rec, *deco, in, f, *color);
  } else if (text && color && rec.text_layout && cx.text && cx.images) {
    paint_element_text(cx, stream, element, rec, in, *color, glyph_count);
  }
  if (cx.text) cx.text->glyphs.direct_outline = false;
}

}  // namespace zarn
