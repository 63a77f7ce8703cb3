// The walk's layer scopes for one element: re-opened ancestor scopes of a detached element, the
// turn scope, rounded clips, cut-outs, group layers and the backdrop blur.
#include <algorithm>
#include <cmath>
#include <vector>

#include "zarn-motion/src/scene/props.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/runtime/paint/paint_walk.h"

namespace zarn {

namespace {

// Counted over the walk; elements that ask for a backdrop blur after the fourth get none.
constexpr uint32_t kMaxBackdrops = 4;
constexpr float kMaxLayerBlur = 64.0f;

// Rects here hold left, top, right and bottom; touching edges count as inside.
bool inside(const Vec4& r, const Vec4& c) { return r.x >= c.x && r.y >= c.y && r.z <= c.z && r.w <= c.w; }

// The corner radii a record keeps for all four corners, or the style's defaults when NaN.
CornerRadii record_radii(const ElementRecord& rec) {
  const float r = rec.visual.corner_radius;
  if (!std::isnan(r)) return {r, r, r, r};
  if (const Border* b = rec.visual.border.get()) return {b->radii[0], b->radii[1], b->radii[2], b->radii[3]};
  return {0, 0, 0, 0};
}

bool all_zero(const CornerRadii& r) { return r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f && r[3] == 0.0f; }

}  // namespace

// Replays the scopes an element would have inherited, for one painted away from its ancestors. The
// chain is collected from the parent upwards and walked in reverse, so the outermost scope opens
// first. It reads the ancestors' states, rects and scales, which must already be filled in.
void Walk::reopen_ancestor_scopes(const ElementPaint& ep) {
  std::vector<uint64_t> chain;
  for (std::optional<uint64_t> a = ep.rec->parent; a; a = in.elements[*a].parent) chain.push_back(*a);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const uint64_t a = *it;
    const ElementRecord& rec = in.elements[a];
    const PaintNodeState& sa = out.states[a];
    const uint32_t parent_scope = rec.parent ? out.states[*rec.parent].clip_scope : 0;
    // Scope ids are 1-based and 0 means none. An ancestor whose id equals its parent's only
    // inherited the scope, so a turn shared by several levels is pushed once.
    if (sa.clip_scope != 0 && sa.clip_scope != parent_scope) {
      const ClipScope& sc = out.clip_scopes[sa.clip_scope - 1];
      Instance b;
      b.rect = sc.bounds;
      b.fill.w = 1.0f;
      b.border = {0.0f, sc.angle, sc.pivot.x, sc.pivot.y};
      b.params.y = 8.0f;
      b.clip = sc.clip;
      push_scope(ep.index, b);
    }
    const Decoration* deco = rec.visual.decoration.get();
    if (!deco || !deco->clip_content) continue;
    Vec4 r = out.scoped_rects[a];
    // Outside a turn scope the rect comes from the bounds, which hold position and size, and is
    // turned into scaled edges: {10, 20, 30, 40} at ds = 2 becomes {20, 40, 80, 120}.
    if (sa.clip_scope == 0) {
      const Vec4& bb = out.bounds[a];
      r = {bb.x * ds, bb.y * ds, (bb.x + bb.z) * ds, (bb.y + bb.w) * ds};
    }
    CornerRadii base;
    // Explicit clip radii win. Otherwise the radii the motion scene last published replace the
    // record's, unless the node is exiting or has no output, and clip_radius steps in only when
    // all four are zero.
    if (deco->clip_radii) {
      base = *deco->clip_radii;
    } else {
      base = record_radii(rec);
      if (auto ni = motion::scene_node_index(scene, motion::NodeId{rec.node_id})) {
        const motion::SceneNode& n = scene.nodes[*ni];
        if (n.output.tag != motion::OutputTag::None && n.output.state != motion::kPublishedExiting) {
          base = {n.output.radii[0], n.output.radii[1], n.output.radii[2], n.output.radii[3]};
        }
      }
      if (all_zero(base)) base = {deco->clip_radius, deco->clip_radius, deco->clip_radius, deco->clip_radius};
    }
    const CornerRadii radii =
        clip_radii_of(base, out.scales[a] * ds, r, rec.tail_flags & kTailContinuousCorners);
    Instance b = scope_begin(r, 1.0f, ClipSet{r, {}, r});
    b.fade = UVec4{};
    b.fade.w = pack_clip_radii(r, radii);
    push_scope(ep.index, b);
  }
}

void Walk::open_turn_scope(ElementPaint& ep, const ClipScope& scope) {
  PaintNodeState& st = ep.st;
  // The turn's begin record has room for one clip rect. If the rounded rect reaches outside the
  // running clip, that clip first gets a layer of its own: a clip of 0 to 100 with a rounded rect
  // of 50 to 150 needs two scopes, with one of 10 to 90 just the turn.
  if (st.pending_rounded && !inside(st.pending_rounded->rect, st.running_clip.clip)) {
    push_scope(ep.index, scope_begin(ep.rect, 1.0f, st.running_clip));
    st.running_clip = ClipSet{};
  }
  // Replacing the clip loses nothing: the rounded rect lies inside it, or the layer just pushed
  // already applies it.
  if (st.pending_rounded) st.running_clip.clip = st.pending_rounded->rect;
  Instance turn = scope_begin(ep.rect, 1.0f, st.running_clip);
  turn.border = {0.0f, scope.angle, ep.pivot.x, ep.pivot.y};
  if (st.pending_rounded) turn.fade.w = pack_clip_radii(st.running_clip.clip, st.pending_rounded->radii);
  push_scope(ep.index, turn);
}

// Only records the element's rounded clip; open_scopes merges it with the inherited one, so this
// has to run first.
void Walk::own_rounded_clip(ElementPaint& ep) {
  const ElementRecord& rec = *ep.rec;
  const Decoration* deco = rec.visual.decoration.get();
  if (!deco || !(deco->clip_radii || deco->clip_content)) return;
  CornerRadii base;
  if (deco->clip_radii) {
    base = *deco->clip_radii;
  } else if (all_zero(record_radii(rec))) {
    // The test looks at the record's radii, but the branch after it uses the node's current ones,
    // so the clip follows corners that are still animating.
    base = {deco->clip_radius, deco->clip_radius, deco->clip_radius, deco->clip_radius};
  } else {
    base = {ep.node.radii[0], ep.node.radii[1], ep.node.radii[2], ep.node.radii[3]};
  }
  ep.own_rounded = RoundedClip{ep.rect, clip_radii_of(base, ep.acc * ds, ep.rect, ep.continuous)};
}

// Counts kinds of paint, not items: three shadows are one piece. needs_group uses the count to
// tell whether parts of one element can overlap.
uint32_t Walk::piece_count(const ElementPaint& ep) const {
  const ElementRecord& rec = *ep.rec;
  const Border* border = rec.visual.border.get();
  const Decoration* deco = rec.visual.decoration.get();
  uint32_t n = 0;
  // A border with a transparent colour still counts when the bottom edge has a colour of its own.
  if (border && border->width > 0.0f && (border->color.a > 0.0f || (deco && deco->bottom_border_color))) ++n;
  if (deco && (deco->vertical_gradient || deco->stop_gradient)) ++n;
  if (colour(ep, motion::PropId::FillColor, rec.visual.background).a > 0.0f) ++n;
  if (deco && !deco->shadows.empty()) ++n;
  if (rec.text.has()) ++n;
  return n;
}

bool Walk::needs_group(const ElementPaint& ep) const {
  // Text with pictures in its lines that runs into a rounded clip's corners: the glyphs and the
  // pictures are rounded together, as one layer.
  if (ep.st.pending_rounded && ep.rec->text.has()) {
    const TextExtras* x = ep.rec->text.get()->extras.get();
    if (x && !x->objects.empty() && !content_keeps_clear(*ep.st.pending_rounded, ep.rect)) return true;
  }
  const float o = std::clamp(ep.st.opacity1 * ep.own, 0.0f, 1.0f);
  // Opacity over overlapping things.
  if (o > 0.001f) {
    if (ep.additive_near || ep.node.blur > 0.0f) return true;
    // Only the element's own opacity matters here. With children, the overlap would show through
    // if each were faded separately; without them, a group needs a style opacity below 1 and at
    // least two pieces.
    if (ep.own > 0.001f && ep.own < 1.0f) {
      if (ep.has_children) return true;
      if (style_opacity(*ep.rec) < 1.0f && piece_count(ep) >= 2) return true;
    }
  }
  // A field that asked to be drawn as one layer is, whatever its opacity.
  if (const EditState* edit = ep.rec->edit_state().get(); edit && edit->group) return true;
  // Soft clip edges over several things.
  if (o <= 0.001f || !ep.visible) return false;
  const ClipSet& run = ep.st.running_clip;
  const Vec4& c = run.clip;
  const Vec4& f = run.origin;
  const Vec4& r = ep.rect;
  const float l = std::fabs(run.fades[0]), t = std::fabs(run.fades[1]);
  const float rr = std::fabs(run.fades[2]), b = std::fabs(run.fades[3]);
  // A fading edge matters only if the element reaches into its band. With the origin's left edge
  // at 100 and a fade of 20 the band ends at 120: an element starting at 110 is touched, one
  // starting at 130 is not.
  const bool soft = (l != 0.0f && f.x + l > r.x && r.z > c.x) || (t != 0.0f && f.y + t > r.y && r.w > c.y) ||
                    (rr != 0.0f && r.z > f.z - rr && c.z > r.x) || (b != 0.0f && r.w > f.w - b && c.w > r.y);
  if (!soft) return false;
  const uint32_t pieces = piece_count(ep);
  return pieces >= 2 || (pieces == 1 && ep.has_children);
}

void Walk::open_scopes(ElementPaint& ep) {
  PaintNodeState& st = ep.st;
  const ElementRecord& rec = *ep.rec;
  const Decoration* deco = rec.visual.decoration.get();

  // Rounded clips the running clip keeps clear of their corners need no rounding.
  if (st.pending_rounded && simplify_rounded_clip(*st.pending_rounded, st.running_clip.clip)) st.pending_rounded.reset();
  // A cached element keeps its rounding even where the present clip makes it needless.
  if (!ep.cache && ep.own_rounded && simplify_rounded_clip(*ep.own_rounded, st.running_clip.clip)) ep.own_rounded.reset();

  // While scopes are suppressed nothing is pushed, but the clip state is still updated for what is
  // painted below.
  const bool suppressed = st.scopes_suppressed != 0;
  // The new layer applies the running clip, so the clip starts again empty inside it.
  auto push = [&](Instance b) {
    push_scope(ep.index, b);
    st.running_clip = ClipSet{};
  };

  if (deco && deco->backdrop_blur > 0.0f && !suppressed && ep.visible && backdrops < kMaxBackdrops &&
      ep.effective > 0.001f) {
    const float b = st.opacity2 * ep.own * deco->backdrop_opacity;
    if (b > 0.001f) {
      const CornerRadii mag = {std::fabs(ep.radii[0]), std::fabs(ep.radii[1]), std::fabs(ep.radii[2]),
                               std::fabs(ep.radii[3])};
      // Goes out before the element opens scopes of its own, while the running clip and pending
      // rounding are still the inherited ones.
      ep.backdrop_radius = push_backdrop_blur(stream, ep.rect, mag, ep.continuous, st.running_clip,
                                              st.pending_rounded, deco->backdrop_blur, ds, b);
      ep.backdrop = true;
      ++backdrops;
    }
  }

  const std::optional<RoundedClip>& rounded = st.pending_rounded ? st.pending_rounded : ep.own_rounded;
  // If the running clip cuts into the rounded rect, it gets its own layer, so the corners stay
  // those of the full rect. A rounded rect of 0 to 100 under a clip of 0 to 60 is such a case.
  if (!suppressed && rounded && clip_intersect(rounded->rect, st.running_clip.clip) != rounded->rect) {
    push(scope_begin(ep.rect, 1.0f, st.running_clip));
  }
  // A begin record packs one set of radii, so two different rounded clips need a layer for the
  // outer one, while the element's own becomes the pending one. Equal clips share a single
  // rounding.
  if (st.pending_rounded && ep.own_rounded && *st.pending_rounded != *ep.own_rounded) {
    const RoundedClip pending = *st.pending_rounded;
    st.pending_rounded.reset();
    if (!suppressed) {
      ClipSet c = st.running_clip;
      c.clip = pending.rect;
      Instance b = scope_begin(ep.rect, 1.0f, c);
      b.fade.w = pack_clip_radii(pending.rect, pending.radii);
      push(b);
    }
  }
  if (ep.own_rounded) {
    st.pending_rounded = ep.own_rounded;
    st.running_clip.clip = clip_intersect(st.running_clip.clip, ep.own_rounded->rect);
  } else if (st.pending_rounded) {
    st.running_clip.clip = clip_intersect(st.running_clip.clip, st.pending_rounded->rect);
  }

  if (deco && deco->cutout && !suppressed) {
    const float s = ds * ep.acc;
    const CircleCutout& c = *deco->cutout;
    Instance b = scope_begin(ep.rect, 1.0f, st.running_clip);
    // The radii slot carries the circle here: centre x and y, clear radius and radius, all scaled.
    // A centre of 12 at scale 2 in an element starting at 100 lands on 124.
    b.radii = {c.centre.x * s + ep.rect.x, c.centre.y * s + ep.rect.y, c.clear_radius * s, c.radius * s};
    if (st.pending_rounded) b.fade.w = pack_clip_radii(st.pending_rounded->rect, st.pending_rounded->radii);
    push(b);
  }

  // A cache layer always gets its group: that begin record becomes its claim.
  if (ep.cache || needs_group(ep)) {
    ep.group = true;
    if (!suppressed) {
      Instance b = scope_begin(ep.rect, std::clamp(st.opacity2 * ep.own, 0.0f, 1.0f), st.running_clip);
      b.params.x = ep.additive ? 1.0f : 0.0f;
      b.params.z = std::clamp(ep.node.blur * ep.acc * ds, 0.0f, kMaxLayerBlur);
      const uint64_t at = push_scope(ep.index, b);
      st.running_clip = ClipSet{};
      if (ep.cache) {
        // Keeps the position of the begin record in the stream, by which the cache layer is found
        // later.
        ep.cache->begin = static_cast<uint32_t>(at);
        out.cache_request = ep.cache;
        st.cache_member = 1;
      }
    } else {
      // Without a begin record there is nothing for the cache layer to claim.
      ep.cache.reset();
    }
  }
  // A group's begin record already carries the opacity, so its contents paint at 1; at 0.5 they
  // would otherwise be faded twice, to 0.25.
  ep.paint_opacity = ep.group ? 1.0f : std::clamp(st.opacity2 * ep.own, 0.0f, 1.0f);

  // A video is drawn apart from the layers it sits in, so every open layer grows to cover it.
  if (deco && deco->video && !suppressed) widen_scopes_for_video(ep);
}

// Changes the begin records of the open scopes in place, so it must run after the element's own
// scopes are pushed.
void Walk::widen_scopes_for_video(const ElementPaint& ep) {
  const Vec4& c = ep.st.running_clip.clip;
  const auto cut = [](float edge, float clip, bool low) {
    // A NaN clip edge means no limit on that side: an element from 0 to 200 under a clip from 50
    // to NaN reaches from 50 to 200.
    if (std::isnan(clip)) return edge;
    return low ? std::max(edge, clip) : std::min(edge, clip);
  };
  const Vec4 reach{cut(ep.rect.x, c.x, true), cut(ep.rect.y, c.y, true), cut(ep.rect.z, c.z, false),
                   cut(ep.rect.w, c.w, false)};
  for (const ScopeStackEntry& s : out.scope_stack) scope_widen(stream.instances[s.begin], reach);
}

}  // namespace zarn
