// An element's box: outer shadows, fill with its interaction tint, gradients, border ring, inset
// shadows and dashed border, in that stream order.
#include "zarn/src/runtime/paint/box_paint.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/paint/paint_state.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/runtime/input/focus_paint.h"
#include "zarn/src/runtime/paint/box_shadow.h"
#include "zarn/src/runtime/paint/paint_walk.h"
#include "zarn/src/runtime/paint/premultiply.h"

namespace zarn {

namespace {

using motion::PropId;

// The widest shadow entries that follow motion tracks.
constexpr uint32_t kAnimatedShadows = 4;
// Stops 0 to 7 may follow a colour track; later stops keep the colour they were given.
constexpr uint32_t kAnimatedStops = 8;

// Numbered properties are found by offset from the first, so the ids of one family must stay
// consecutive and in order.
PropId prop_at(PropId first, uint32_t i) { return PropId{static_cast<uint16_t>(motion::raw(first) + i)}; }

Vec4 box_rect(const ElementPaint& ep) { return {ep.rect.x, ep.rect.y, ep.width, ep.height}; }

bool all_zero(const Vec4& v) { return v == Vec4{}; }

}  // namespace

// Zero, subnormal, infinite and NaN widths pass through unrounded, so a zero width stays no border
// instead of growing to one pixel.
float snap_border_width(float width, float ds) {
  const float w = width * ds;
  if (!std::isnormal(w)) return w;
  // A width never rounds below one device pixel; one within 1/64 of the next pixel rounds up.
  return std::copysign(std::max(std::floor(std::fabs(w) + 1.0f / 64.0f), 1.0f), w);
}

// Takes the box's fill alone, without border or second colour, for when inset shadows must come
// between fill and ring. With `shrink`, an opaque, even border on a rounded box lets the fill end
// under the middle of the ring: a 2 pixel border turns a width of 100 into 98 and a radius of 8
// into 7.
Instance fill_under_border(const Instance& r, bool shrink) {
  Instance f;
  f.rect = r.rect;
  f.radii = r.radii;
  f.fill = r.fill;
  f.params = {0.0f, 0.0f, r.params.z, r.params.w};
  f.clip = r.clip;
  f.fade = r.fade;
  if (!shrink) return f;
  // The border colour is already multiplied by the opacity, so dividing by it recovers the
  // colour's own alpha: 0.5 at opacity 0.5 counts as opaque. The lower clamp avoids a division by
  // zero.
  const float op = std::clamp(r.params.w, 1e-6f, 1.0f);
  const bool gradient = instance_kind(r) == InstanceKind::VerticalGradientBox;
  // uv holds the second colour in a gradient box and the side widths otherwise, so it means uneven
  // sides only when the kind is not gradient.
  const bool per_side = !gradient && !all_zero(r.uv);
  bool opaque = r.border.w / op > 0.999f;
  if (gradient) opaque = opaque && r.uv.w / op > 0.999f;
  const bool rounded = !all_zero(r.radii);
  if (!opaque || per_side || !rounded) return f;
  const float bw = r.params.x, half = bw * 0.5f;
  f.rect = {r.rect.x + half, r.rect.y + half, std::max(r.rect.z - bw, 0.0f), std::max(r.rect.w - bw, 0.0f)};
  auto pull = [&](float v) { return std::copysign(std::max(std::fabs(v) - half, 0.0f), v); };
  f.radii = {pull(r.radii.x), pull(r.radii.y), pull(r.radii.z), pull(r.radii.w)};
  return f;
}

// Resolves tint, fill, border and shadows before pushing the box's instances, whose order in the
// stream is their paint order. Two flags pick the path: `media` splits the tint from the fill, and
// `deferred` holds the border ring back until the inset shadows are in.
void Walk::paint_box(ElementPaint& ep) {
  const ElementRecord& rec = *ep.rec;
  const motion::NodeId id{rec.node_id};
  const Decoration* deco = rec.visual.decoration.get();
  const Border* border = rec.visual.border.get();
  const bool enc = in.linear_blend;
  const float o = ep.paint_opacity;
  const ClipSet& clip = ep.st.running_clip;
  const bool focused = focused_here(rec);
  const bool material_registered = paint_material(ep);
  // Suppresses the hover and press tints and all shadows below, but not the two focus tints.
  const bool hide_interaction = deco && deco->hide_interaction_while_focused && focused;

  // Interaction tint: focus, then hover and press, each over what came before.
  Vec4 tint;
  const std::string* fk = focused_key();
  if (deco && deco->focused_color && fk && *fk == rec.key_path && focus_shown()) {
    tint = source_over(premultiply_color(*deco->focused_color, enc, 1.0f), tint);
  }
  if (deco && deco->focus_visible_color) {
    // Shown where focus shows: the focused element and what lies inside it, or every focus
    // target in the show-focusable diagnostic.
    if (ep.index < in.focus_marks.size() && (in.focus_marks[ep.index] & kFocusMarkShows)) {
      tint = source_over(premultiply_color(*deco->focus_visible_color, enc, 1.0f), tint);
    }
  }
  if (border && !hide_interaction) {
    struct Look {
      Color color;
      PropId color_prop, amount_prop;
    };
    const Look looks[2] = {{border->hover_color, PropId::HoverColor, PropId::Hover},
                           {border->press_color, PropId::PressColor, PropId::Press}};
    for (const Look& l : looks) {
      // A transparent colour still counts when a track drives it, as the track may hold a visible
      // one.
      const bool tracked = has_track(ep, l.color_prop);
      if (!(l.color.a > 0.0f) && !tracked) continue;
      const float k = std::clamp(value(ep, l.amount_prop).value_or(0.0f), 0.0f, 1.0f);
      if (k > 0.0f) {
        tint = source_over(premultiply_color(colour(ep, l.color_prop, l.color), enc, k), tint);
      }
    }
  }

  // A material the desktop draws leaves the box clear; one it does not draw (none here, or past
  // the frame's four) falls back to the fill, else the theme's material tint.
  Color fill_color = colour(ep, PropId::FillColor, rec.visual.background);
  if (deco && deco->material != kNoMaterial) {
    if (material_registered && in.live_material) {
      fill_color = Color{0, 0, 0, 0};
    } else if (!(rec.visual.background.a > 0.0f)) {
      const Color tint_of_theme = in.dark ? Color{0.16f, 0.16f, 0.17f, 0.94f} : Color{0.96f, 0.96f, 0.97f, 0.94f};
      fill_color = colour(ep, PropId::FillColor, tint_of_theme);
    }
  }
  const Vec4 base = premultiply_color(fill_color, enc, 1.0f);
  const bool media = deco && (deco->vertical_gradient || deco->stop_gradient || deco->video);
  // With media the gradients and video lie between fill and tint, so the tint is kept out here and
  // pushed as its own layer later.
  const Vec4 fill = media ? base : source_over(tint, base);
  const Vec4 fill_o = scale_color(fill, o);

  // The border.
  const float bw = border ? snap_border_width(border->width, ds) * ep.acc : 0.0f;
  Vec4 top, bottom;
  bool two_colours = false;
  Vec4 widths;  // top, right, bottom, left
  if (bw > 0.0f) {
    top = premultiply_color(colour(ep, PropId::BorderColor, border->color), enc, o);
    const bool own_bottom = deco && deco->bottom_border_color;
    // A running track can part the two colours even when no bottom colour was given; if both
    // resolve alike, the border stays a single colour.
    const bool running = live(ep, PropId::BorderColor) || live(ep, PropId::BorderBottomColor);
    bottom = top;
    if (own_bottom || running) {
      const Color b = own_bottom ? *deco->bottom_border_color : border->color;
      bottom = premultiply_color(colour(ep, PropId::BorderBottomColor, b), enc, o);
      two_colours = own_bottom || bottom != top;
    }
    // Side widths and the bottom colour share the box's uv, so a two-coloured border keeps one
    // width on all sides.
    if (deco && deco->border_widths && !two_colours) {
      const auto& w = *deco->border_widths;
      widths = {snap_border_width(w[0], ds) * ep.acc, snap_border_width(w[1], ds) * ep.acc,
                snap_border_width(w[2], ds) * ep.acc, snap_border_width(w[3], ds) * ep.acc};
    }
  }
  const bool dashed = deco && deco->dashed_border && bw > 0.0f;
  const bool border_visible = bw > 0.0f && !dashed && (color_visible(top) || (two_colours && color_visible(bottom)));

  const Vec4 rect = box_rect(ep);
  const Vec4 radii{ep.radii[0], ep.radii[1], ep.radii[2], ep.radii[3]};
  Instance box;
  box.rect = rect;
  box.radii = radii;
  box.fill = fill_o;
  // The colours already contain the opacity; params.w carries it as well, and fill_under_border
  // reads it there to divide it out.
  box.params = {0.0f, 0.0f, 0.0f, o};
  if (bw > 0.0f && !dashed) {
    box.border = top;
    box.params.x = bw;
    if (two_colours) {
      box.params.y = 4.0f;
      box.uv = bottom;
    } else {
      box.uv = widths;
    }
  }
  clip_into(box, clip);

  // Shadows: which caster the box is for them.
  const std::vector<Shadow> no_shadows;
  const std::vector<Shadow>& shadows = deco ? deco->shadows : no_shadows;
  ShadowCaster caster;
  caster.rect = rect;
  caster.radii = {std::fabs(ep.radii[0]), std::fabs(ep.radii[1]), std::fabs(ep.radii[2]), std::fabs(ep.radii[3])};
  caster.signed_radii = ep.radii;
  caster.scale = ds * ep.acc;
  caster.blur_scale = ds;
  caster.opacity = o;
  caster.clip = clip;
  caster.encode = enc;
  const float fa = fill_color.a;
  if (ep.backdrop) {
    caster.hole = true;
    caster.hole_radius = ep.backdrop_radius;
  } else if (!shadows.empty() && ((fa > 0.0f && fa < 1.0f) || (fa >= 1.0f && o < 1.0f))) {
    // A translucent box asks for a hole in its shadow, which would otherwise show through the
    // fill; a fully clear fill does not. The hole's single radius is the largest corner, capped at
    // half the shorter side: radius 30 on a 100 by 40 box gives 20.
    float largest = 0.0f;
    for (float r : caster.radii) largest = std::max(largest, r);
    largest = std::min(largest, std::fmax(std::fmin(rect.z, rect.w) * 0.5f, 0.0f));
    caster.hole = true;
    // The sign carries the corner style: negative for continuous corners.
    caster.hole_radius = ep.continuous ? -largest : largest;
  }
  caster.banded = !shadows.empty() && !ep.backdrop && fa >= 1.0f && o >= 1.0f && !media;

  struct Resolved {
    ShadowGeometry geo;
    Color color;
    bool inset;
  };
  // Resolved once and used twice: outer shadows go in now, inset ones only after the fill.
  std::vector<Resolved> resolved;
  resolved.reserve(shadows.size());
  for (uint32_t i = 0; i < shadows.size(); ++i) {
    const Shadow& sh = shadows[i];
    Color c = sh.color;
    ShadowGeometry g{sh.x, sh.y, sh.blur, sh.spread};
    if (i < kAnimatedShadows) {
      c = colour(ep, prop_at(PropId::ShadowColor0, i), sh.color);
      if (has_track(ep, prop_at(PropId::Shadow0, i))) {
        // Only the geometry is taken from this track; the colour comes from its own property and
        // inset from the shadow itself.
        const motion::MotionShadow m = motion::prop_animated_or_shadow(
            scene, id, i, motion::MotionShadow{sh.x, sh.y, sh.blur, sh.spread, sh.color, sh.inset});
        g = {m.x, m.y, m.blur, m.spread};
      }
    }
    // Dropped entries do not count for has_inset, so a hidden inset shadow does not defer the
    // border.
    if (!(c.a > 0.0f) || hide_interaction) continue;
    resolved.push_back({g, c, sh.inset != 0});
  }
  bool has_inset = false;
  for (const Resolved& r : resolved) {
    has_inset = has_inset || r.inset;
    if (!r.inset) push_box_shadow(stream, r.geo, r.color, caster);
  }

  // Inset shadows must cover the fill but not the border, so fill, shadows and ring become
  // separate steps instead of one instance.
  const bool deferred = border_visible && has_inset;
  if (!media) {
    if (deferred) {
      if (color_visible(fill)) instance_stream_push(stream, fill_under_border(box, true));
    } else if (color_visible(fill_o) || border_visible) {
      const bool ring_only = fill == Vec4{} && box.params.y == 0.0f && all_zero(box.uv) && bw > 0.0f;
      if (ring_only) {
        push_banded_ring(stream, box);
      } else {
        instance_stream_push(stream, box);
      }
    }
  } else {
    // Media: the fill, the gradients, then the tint with the border on top.
    const auto& vg = deco->vertical_gradient;
    // At opacity 0.5 an opaque fill and an opaque gradient pushed one after the other would
    // together cover 0.75 of what lies behind. Blending the gradient over the fill at full
    // strength and scaling once keeps it at 0.5.
    const bool fold = vg && o < 1.0f && fill.w >= 1.0f;
    if (color_visible(fill_o) && !fold) {
      Instance f;
      f.rect = rect;
      f.radii = radii;
      f.fill = fill_o;
      f.params = {0.0f, 0.0f, 0.0f, 1.0f};
      clip_into(f, clip);
      instance_stream_push(stream, f);
    }
    if (vg) {
      Vec4 g0 = premultiply_color(colour(ep, PropId::GradientColor0, (*vg)[0]), enc, 1.0f);
      Vec4 g1 = premultiply_color(
          colour(ep, prop_at(PropId::GradientColor0, 1), (*vg)[1]), enc, 1.0f);
      if (fold) {
        g0 = scale_color(source_over(g0, fill), o);
        g1 = scale_color(source_over(g1, fill), o);
      } else {
        g0 = scale_color(g0, o);
        g1 = scale_color(g1, o);
      }
      if (color_visible(g0) || color_visible(g1)) {
        Instance g;
        g.rect = rect;
        g.radii = radii;
        g.fill = g0;
        g.params = {0.0f, 4.0f, 0.0f, 1.0f};
        g.uv = g1;
        clip_into(g, clip);
        instance_stream_push(stream, g);
      }
    }
    if (deco->stop_gradient) {
      const StopGradient& sg = *deco->stop_gradient;
      const size_t n = sg.stops.size();
      const float sd = ds * ep.acc;
      for (size_t i = 0; n >= 2 && i + 1 < n; ++i) {
        auto stop_colour = [&](size_t k) {
          const Color c = k < kAnimatedStops
                              ? colour(ep, prop_at(PropId::RadialColor0, uint32_t(k)), sg.stops[k].color)
                              : sg.stops[k].color;
          return premultiply_color(c, enc, o);
        };
        const Vec4 c0 = stop_colour(i), c1 = stop_colour(i + 1);
        if (!color_visible(c0) && !color_visible(c1)) continue;
        const float t0 = sg.stops[i].offset, t1 = sg.stops[i + 1].offset;
        // An interior offset is marked by adding 2: stops at 0, 0.5 and 1 give the pairs 0 with
        // 2.5, then 2.5 with 1.
        Instance seg;
        seg.rect = rect;
        seg.radii = radii;
        seg.fill = c0;
        seg.border = c1;
        // Interior boundaries are open, so that neighbouring segments share them without overlap.
        seg.params = {i > 0 ? t0 + 2.0f : t0, 11.0f, 0.0f, i + 1 < n - 1 ? t1 + 2.0f : t1};
        if (sg.kind == 1) {
          const float a = sg.geometry[0];
          // The box's extent along the gradient's direction, kept above zero for the division. At
          // angle 0 on a 200 by 100 box it is 100 and uv is (0, -0.01); at a quarter turn it is
          // 200 and uv points along x.
          const float len = std::max(std::fabs(std::sin(a)) * rect.z + std::fabs(std::cos(a)) * rect.w, 0.001f);
          seg.uv = {std::sin(a) / len, -std::cos(a) / len, 0.0f, 0.0f};
        } else {
          const float cx = sg.geometry[0] * rect.z, cy = sg.geometry[1] * rect.w;
          const float rx = std::max(sg.geometry[2] * sd, 0.001f), ry = std::max(sg.geometry[3] * sd, 0.001f);
          seg.uv = {cx, cy, rx, ry};
          if (i + 1 < n - 1) {
            // Only the ellipse of the outer stop: its bounding box, widened past rounded corners.
            float x0 = std::clamp(std::floor(cx - t1 * rx - 1.0f), 0.0f, rect.z);
            // One pixel of slack on each side: centre 50, radius 40 and outer stop 0.5 give 29 to
            // 71.
            float x1 = std::clamp(std::ceil(cx + t1 * rx + 1.0f), 0.0f, rect.z);
            float y0 = std::clamp(std::floor(cy - t1 * ry - 1.0f), 0.0f, rect.w);
            float y1 = std::clamp(std::ceil(cy + t1 * ry + 1.0f), 0.0f, rect.w);
            const float tl = corner_extent(ep.radii[0]), tr = corner_extent(ep.radii[1]);
            const float br = corner_extent(ep.radii[2]), bl = corner_extent(ep.radii[3]);
            // A crop edge that would cut through a rounded corner moves out to the box's edge, so
            // that the corner is drawn whole: with a corner extent of 12, an x0 of 5 becomes 0.
            if (x0 < std::max(tl, bl)) x0 = 0.0f;
            if (x1 > rect.z - std::max(tr, br)) x1 = rect.z;
            if (y0 < std::max(tl, tr)) y0 = 0.0f;
            if (y1 > rect.w - std::max(bl, br)) y1 = rect.w;
            seg.rect = {rect.x + x0, rect.y + y0, x1 - x0, y1 - y0};
            // A corner keeps its radius only where the crop still reaches that corner of the box;
            // cut edges are square. The comparisons can be exact because clamping and widening
            // store these very values.
            seg.radii = {x0 == 0.0f && y0 == 0.0f ? radii.x : 0.0f, x1 == rect.z && y0 == 0.0f ? radii.y : 0.0f,
                         x1 == rect.z && y1 == rect.w ? radii.z : 0.0f, x0 == 0.0f && y1 == rect.w ? radii.w : 0.0f};
            // The centre is relative to the instance's rectangle, so it shifts with the crop: 50
            // becomes 21 when x0 is 29.
            seg.uv.x = cx - x0;
            seg.uv.y = cy - y0;
          }
        }
        clip_into(seg, clip);
        instance_stream_push(stream, seg);
      }
    }
    paint_video(ep, clip.clip, pack_clip_fade(clip.fades, clip.origin, clip.clip));
    const Vec4 tint_o = scale_color(tint, o);
    // Copied from the box, so without inset shadows the tint and the border go out as one
    // instance.
    Instance t = box;
    t.fill = tint_o;
    if (deferred) {
      if (color_visible(tint_o)) instance_stream_push(stream, fill_under_border(t, false));
    } else if (color_visible(tint_o) || border_visible) {
      instance_stream_push(stream, t);
    }
  }

  // Inset shadows lie inside the border.
  if (has_inset) {
    const Vec4 w = all_zero(widths) ? Vec4{bw, bw, bw, bw} : widths;  // top, right, bottom, left
    const float bt = bw > 0.0f ? w.x : 0.0f, br = bw > 0.0f ? w.y : 0.0f;
    const float bb = bw > 0.0f ? w.z : 0.0f, bl = bw > 0.0f ? w.w : 0.0f;
    const Vec4 pad{rect.x + bl, rect.y + bt, std::max(rect.z - bl - br, 0.0f), std::max(rect.w - bt - bb, 0.0f)};
    // Each corner shrinks by the wider of its two sides and keeps its sign: 8 between sides of 1
    // and 3 becomes 5.
    auto in_by = [](float r, float a, float b) { return std::copysign(std::max(std::fabs(r) - std::max(a, b), 0.0f), r); };
    const CornerRadii pr = {in_by(ep.radii[0], bt, bl), in_by(ep.radii[1], bt, br), in_by(ep.radii[2], bb, br),
                            in_by(ep.radii[3], bb, bl)};
    for (const Resolved& r : resolved) {
      if (r.inset) push_inset_shadow(stream, r.geo, r.color, pad, pr, caster);
    }
  }
  if (deferred) {
    Instance ring = box;
    // The fill is already in the stream; a second one would cover the inset shadows.
    ring.fill = Vec4{};
    // The banded ring serves only a border of one width and one colour; uneven or two-coloured
    // borders keep the full instance.
    if (!all_zero(ring.uv) || ring.params.y == 4.0f) {
      instance_stream_push(stream, ring);
    } else {
      push_banded_ring(stream, ring);
    }
  }
  if (dashed) {
    const DashedBorder& d = *deco->dashed_border;
    const float sd = ds * ep.acc;
    Instance dr;
    dr.rect = rect;
    dr.radii = radii;
    dr.fill = top;
    dr.border = two_colours ? bottom : top;
    // The last value is 1 because the border colours already contain the opacity.
    dr.params = {bw, 10.0f, 0.0f, 1.0f};
    dr.uv = {d.dash * sd, d.gap * sd, d.phase * sd, 0.0f};
    clip_into(dr, clip);
    instance_stream_push(stream, dr);
  }
  paint_effect(ep, clip.clip, pack_clip_fade(clip.fades, clip.origin, clip.clip));
}

void Walk::paint_content(const ElementPaint& ep) {
  if (!in.content) return;
  const ElementRecord& rec = *ep.rec;
  ContentPaintInput c;
  c.element_rect = ep.rect;
  // Insets are layout lengths, so they take ep.acc as well as ds, while c.scale below carries
  // ep.acc alone.
  const float k = ep.acc * ds;
  const float* inset = rec.insets();
  c.content_rect = {ep.rect.x + inset[0] * k, ep.rect.y + inset[1] * k, ep.rect.z - inset[2] * k, ep.rect.w - inset[3] * k};
  c.layout_size[0] = rec.rect[2];
  c.layout_size[1] = rec.rect[3];
  c.radii = ep.radii;
  c.scale = ep.acc;
  c.opacity = ep.paint_opacity;
  c.clip = ep.st.running_clip.clip;
  c.fades = ep.st.running_clip.fades;
  // Bits 8-15 of the node's flags: its slots in motion (bit 1 only says it was placed through
  // its parent, which every child is).
  c.moving = ep.st.motion_state != kMotionStill || ((ep.node.flags >> 8) & 0xFFu) != 0;
  if (ep.content_fit) {
    c.mode = 1;
    c.morph_scale = ep.content_scale;
    c.morph_offset[0] = ep.content_offset.x;
    c.morph_offset[1] = ep.content_offset.y;
  }
  // The caret of a focused field; the content painter places it in the text's frame.
  if (const EditState* edit = rec.edit_state().get(); edit && edit->active) c.caret_present = 1;
  if (in.loops) {
    // A spin turns the element's icon.
    auto loop = in.loops->find(motion::NodeId{rec.node_id});
    // A spin the element no longer carries stops where the turn began.
    if (loop != in.loops->end() && std::holds_alternative<motion::LoopSpin>(loop->second.curve) &&
        motion::loop_is_running(loop->second, in.frame_time)) {
      // Both loop fields are set only for a spin that is running at this frame's time.
      c.loop_present = 1;
      c.loop_value = motion::looping_sample(loop->second, in.reduced_motion, in.frame_time, in.frame_time);
    }
  }
  paint_element_content(*in.content, stream, ep.index, c, out.glyph_count);
}

}  // namespace zarn
