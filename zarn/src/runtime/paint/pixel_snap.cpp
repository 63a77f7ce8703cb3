/*
 * Puts the edges of rects on whole device pixels without visible jumps while elements move, scale
 * or settle. A frame starts with pixel_snap_begin_frame; pixel_snap_track then measures an
 * element's movement and appends a record, and snap_element_rect takes that record's index, or 0
 * for none, and blends the rect with its snapped places. The snapping itself is done relative to
 * an origin that is rounded separately, and a parent's SnapFrame lets a child stay centred in it.
 * PixelSnapState carries the motion corrections and movement tracks from frame to frame under the
 * element's key, while records last for one frame.
 */
#include "zarn/src/runtime/paint/pixel_snap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"

namespace zarn {

namespace {

// One quantisation step. Offsets no larger than this count as none, which also keeps them from
// being used as divisors.
constexpr float kGrid = 1.0f / 64.0f;
constexpr float kCentred = 1.0f / 16.0f;
constexpr float kStill = 1.0f / 256.0f;
constexpr float kVisibleStep = 1.0f / 128.0f;
constexpr double kSettleSeconds = 0.1;

// Halves go up on both sides of zero (1.5 gives 2, -1.5 gives -1), so moving a rect by whole
// pixels does not change how its edges round.
float snap_edge(float e) { return std::floor(e + 0.5f); }

// False for NaN and for infinities, since infinity less itself is NaN.
bool is_whole(float v) { return v - std::trunc(v) == 0.0f; }

// NaN fails both comparisons and comes back unchanged.
float clamp_nan(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float clamp01(float v) { return clamp_nan(v, 0.0f, 1.0f); }

// s1 of a snapped span: at least one pixel past s0.
float snapped_end(float s0, float q1) {
  const float next = s0 + 1.0f;
  const float s1 = snap_edge(q1);
  if (std::isnan(next)) return s1;
  // A span from 2.6 to 3.4 would round to 3 at both ends and vanish; its end is moved to 4.
  return std::max(s1, next);
}

struct Span {
  float r0 = 0, r1 = 0;  // device result
  float q0 = 0, q1 = 0;  // quantised, relative to the origin
  float s0 = 0, s1 = 0;  // snapped, relative to the origin (q on a thin span)
  bool thin = false;
};

// The origin is rounded apart from the span, so everything under one origin shifts by the same
// whole pixels. With origin 0.4, the span 10.3 to 20.6 is about 9.9 to 20.2 relative to it and
// becomes 10 to 20, where rounding the edges directly would give 10 to 21.
Span plain_span(float a, float b, float o) {
  Span sp;
  sp.q0 = snap_quantise(a - o);
  sp.q1 = snap_quantise(b - o);
  // Comparisons with NaN fail: such a span is not snappable.
  if (!(sp.q1 - sp.q0 >= 0.5f)) {
    // Spans under half a pixel keep the edges they came with; snapping would widen them to a full
    // pixel.
    sp.thin = true;
    sp.r0 = a;
    sp.r1 = b;
    sp.s0 = sp.q0;
    sp.s1 = sp.q1;
    return sp;
  }
  sp.s0 = snap_edge(sp.q0);
  sp.s1 = snapped_end(sp.s0, sp.q1);
  const float ro = snap_edge(o);
  sp.r0 = sp.s0 + ro;
  sp.r1 = sp.s1 + ro;
  return sp;
}

// Edges are ordered left, top, right, bottom, so axis `a` owns entries `a` and `a + 2` here and in
// the loops below.
SnapEdges plain_rect(const SnapEdges& r, std::array<float, 2> o) {
  const Span x = plain_span(r[0], r[2], o[0]);
  const Span y = plain_span(r[1], r[3], o[1]);
  return {x.r0, y.r0, x.r1, y.r1};
}

// The plain snap of the rect without its offsets, the offsets added back after.
SnapEdges plain_rect_less(const SnapEdges& r, const SnapEdges& off, std::array<float, 2> o) {
  SnapEdges base;
  for (int i = 0; i < 4; ++i) base[i] = r[i] - off[i];
  SnapEdges out = plain_rect(base, o);
  for (int i = 0; i < 4; ++i) out[i] += off[i];
  return out;
}

// The margins of a child of extent [c0, c1) centred in a parent span of width w: equal on both
// sides, so the child stays exactly centred however the parent's own width rounded (a 10 px
// child in 15 px is drawn 9 px wide rather than a pixel off centre).
std::optional<std::array<float, 2>> centred_insets(float w, float c0, float c1) {
  // For 10 px in 15 px: 2.5 + 0.5 floors to 3, which leaves 15 - 6 = 9. A child wider than its
  // parent gets a negative inset and still passes the check below.
  const float inset = std::floor((w - (c1 - c0)) * 0.5f + 0.5f);
  if (!(w - 2.0f * inset >= 1.0f)) return std::nullopt;
  return std::array<float, 2>{inset, inset};
}

// Whether a child with the given local extent is centred on this axis of a present parent.
bool centred_test(const SnapFrame& p, int axis, float c0, float c1) {
  const float ps0 = p.snapped[axis], ps1 = p.snapped[axis + 2];
  // A thin parent's snapped edges are merely its quantised ones; whole insets from fractional
  // edges would put the child off the pixel grid.
  if (!is_whole(ps0) || !is_whole(ps1)) return false;
  // The two margins may differ by less than 1/16 px. Written as a negated comparison so that NaN
  // margins count as not centred.
  if (!(std::fabs((c0 - p.quantised[axis]) - (p.quantised[axis + 2] - c1)) < kCentred)) return false;
  const float w = ps1 - ps0;
  const float inset = std::floor((w - (c1 - c0)) * 0.5f + 0.5f);
  return w - 2.0f * inset >= 1.0f;
}

// 1 while the worst edge lies within 1/16 px of its unscaled place, falling linearly to 0 at a
// full pixel: a worst distance of 0.53125 gives 0.46875 / 0.9375 = 0.5.
float sharpness_of(const SnapEdges& r, const SnapEdges& u) {
  float worst = 0.0f;
  for (int i = 0; i < 4; ++i) worst = std::max(worst, std::fabs(r[i] - u[i]));
  return clamp01((1.0f - worst) / 0.9375f);
}

SnapEdges local_of(const SnapEdges& r, std::array<float, 2> o) {
  return {r[0] - o[0], r[1] - o[1], r[2] - o[0], r[3] - o[1]};
}

SnapEdges lerp_rect(const SnapEdges& a, const SnapEdges& b, float t) {
  SnapEdges out;
  for (int i = 0; i < 4; ++i) out[i] = a[i] + t * (b[i] - a[i]);
  return out;
}

GhostMap ghost_map(const SnapEdges& ghost, const SnapEdges& l) {
  GhostMap g;
  const float lw = l[2] - l[0], lh = l[3] - l[1];
  g.scale_x = std::fabs(lw) > 0.001f ? (ghost[2] - ghost[0]) / lw : 1.0f;
  g.scale_y = std::fabs(lh) > 0.001f ? (ghost[3] - ghost[1]) / lh : 1.0f;
  g.offset_x = ghost[0] - l[0] * g.scale_x;
  g.offset_y = ghost[1] - l[1] * g.scale_y;
  return g;
}

// Eases from 0 to 1 over kSettleSeconds after the last movement: 0.025 s in, v is 0.25 and the
// result about 0.16. A `moved_at` of minus infinity gives 1.
float settle_of(double now, double moved_at, bool instant) {
  const float v = instant ? 1.0f : static_cast<float>(std::clamp((now - moved_at) / kSettleSeconds, 0.0, 1.0));
  return (3.0f - 2.0f * v) * v * v;
}

// IEEE total order, so that NaN weights sort consistently.
bool heavier(float a, float b) {
  auto key = [](float f) {
    const int32_t i = std::bit_cast<int32_t>(f);
    // A negative float gets all bits but its sign flipped, so a larger magnitude compares lower:
    // -2 ranks below -1 as an integer too.
    return i ^ ((i >> 31) & 0x7fffffff);
  };
  return key(a) > key(b);
}

}  // namespace

// Absorbs small float errors before an edge is rounded: 10.499 becomes 10.5 and then snaps to 11,
// just as an exact half does.
float snap_quantise(float c) { return round_half_away(c * 64.0f) / 64.0f; }

std::optional<std::array<float, 2>> snap_centred_span(const SnapEdges& pq, const SnapEdges& ps, int axis,
                                                      float start, float end) {
  // `axis + 2` indexes the four edges, so a larger axis would read past them.
  if (axis != 0 && axis != 1) fatal("a centred span is snapped on axis 0 or 1");
  SnapFrame p;
  p.quantised = pq;
  p.snapped = ps;
  if (!centred_test(p, axis, start, end)) return std::nullopt;
  const float ps0 = ps[axis], ps1 = ps[axis + 2];
  auto in = centred_insets(ps1 - ps0, start, end);
  if (!in) return std::nullopt;
  return std::array<float, 2>{ps0 + (*in)[0], ps1 - (*in)[1]};
}

void pixel_snap_begin_frame(PixelSnapState& s, std::array<float, 2> extent, double now) {
  // Counted up before the stale check, so an entry used in the previous frame has an age of 1
  // there.
  s.frame += 1;
  s.now = now;
  s.extent = extent;
  // Record indices begin again at 1; one kept from an earlier frame would name another element's
  // record or none.
  s.records.clear();
  s.needs_frame = false;
  std::erase_if(s.cache, [&](const auto& e) { return s.frame - e.second.frame >= kSnapStaleFrames; });
  std::erase_if(s.tracks, [&](const auto& e) { return s.frame - e.second.frame >= kSnapStaleFrames; });
}

SnapResult snap_rect(PixelSnapState& s, uint64_t key, const SnapEdges& rect, std::array<float, 2> o,
                     const SnapFrame& parent) {
  if (parent.tag == 1 && parent.offset_ratio != SnapEdges{}) {
    // A parent still converging from a motion: a centred child follows its corrections.
    for (int a = 0; a < 2; ++a) {
      if (centred_test(parent, a, rect[a] - o[a], rect[a + 2] - o[a])) {
        SnapOffsets m;
        // With the rect as its own reference, a child that moves counts as starting a new motion
        // in the cache.
        m.ref_rect = rect;
        m.weight = 1.0f;
        return snap_rect_with_offsets(s, key, m, rect, o, parent);
      }
    }
  }
  // A snap without offsets ends the cached motion, so the next one under this key starts fresh
  // instead of resuming old corrections.
  s.cache.erase(key);
  SnapResult out;
  out.frame.tag = 1;
  for (int a = 0; a < 2; ++a) {
    Span sp = plain_span(rect[a], rect[a + 2], o[a]);
    if (!sp.thin && parent.tag == 1) {
      // Centring replaces the plain edges. The parent's edges are compared with this span
      // directly, so both must be relative to the same origin.
      if (auto c = snap_centred_span(parent.quantised, parent.snapped, a, sp.q0, sp.q1)) {
        const float ro = snap_edge(o[a]);
        sp.s0 = (*c)[0];
        sp.s1 = (*c)[1];
        sp.r0 = sp.s0 + ro;
        sp.r1 = sp.s1 + ro;
      }
    }
    out.rect[a] = sp.r0;
    out.rect[a + 2] = sp.r1;
    out.frame.quantised[a] = sp.q0;
    out.frame.quantised[a + 2] = sp.q1;
    out.frame.snapped[a] = sp.s0;
    out.frame.snapped[a + 2] = sp.s1;
  }
  // At rest the local rects are just the quantised and snapped ones; a child that starts a motion
  // reads them to centre itself.
  out.frame.local = out.frame.quantised;
  out.frame.final_local = out.frame.snapped;
  return out;
}

// Snaps the rect as it would lie without its offsets, then adds them back. The correction that
// takes an edge onto its pixel moves from a starting value to the resting one as the offset
// shrinks, so the element arrives on whole pixels without a last jump. The cache entry keeps the
// starting values between frames.
SnapResult snap_rect_with_offsets(PixelSnapState& s, uint64_t key, const SnapOffsets& m, const SnapEdges& rect,
                                  std::array<float, 2> o, const SnapFrame& p) {
  const bool has_parent = p.tag == 1;
  const SnapEdges l = local_of(rect, o);
  const SnapEdges parent_q = has_parent ? p.quantised : SnapEdges{};
  const SnapEdges parent_ratio = has_parent ? p.offset_ratio : SnapEdges{};

  // The motion's corrections: kept, restarted from where the last motion stands, or fresh.
  SnapEdges start{}, corr{}, off{}, base{};
  auto it = s.cache.find(key);
  // The same reference rect and weight mean the same motion goes on, so its starting values are
  // kept.
  if (it != s.cache.end() && it->second.ref_rect == m.ref_rect && it->second.weight == m.weight) {
    const SnapCacheEntry& e = it->second;
    start = e.start_correction;
    corr = e.correction;
    off = e.offset;
    base = e.base_local;
    if (e.parent_quantised != parent_q) {
      for (int i = 0; i < 4; ++i) {
        // An edge without an offset of its own converges with its parent. When the parent's
        // resting place changes, the correction reached by the last frame becomes the new start.
        if (std::fabs(off[i]) <= kGrid) start[i] = corr[i] + (start[i] - corr[i]) * e.parent_ratio[i];
      }
    }
  } else if (it != s.cache.end()) {
    const SnapCacheEntry& e = it->second;
    for (int i = 0; i < 4; ++i) {
      // Another motion takes over from where the old one stands. With an old offset of 20 from a
      // base of 100, an edge now at 105 gives t = 0.25, so a quarter of the old starting
      // difference is carried into the new start.
      const float t = std::fabs(e.offset[i]) > kGrid ? clamp_nan((l[i] - e.base_local[i]) / e.offset[i], -1.0f, 1.0f)
                                                     : e.parent_ratio[i];
      start[i] = e.correction[i] + t * (e.start_correction[i] - e.correction[i]);
      corr[i] = start[i];
    }
    off = m.offset;
    for (int i = 0; i < 4; ++i) base[i] = l[i] - m.offset[i];
  } else {
    SnapEdges c{};
    for (int a = 0; a < 2; ++a) {
      const float l0 = l[a], l1 = l[a + 2];
      const float q0 = snap_quantise(l0), q1 = snap_quantise(l1);
      if (q1 - q0 >= 0.5f) {
        c[a] = snap_edge(q0) - q0;
        c[a + 2] = std::max(snap_edge(q1), snap_edge(q0) + 1.0f) - q1;
      }
      if (!has_parent || !(l1 - l0 >= 0.5f)) continue;
      // How unevenly the child sits in its parent, in pixels. Below one pixel the starting
      // correction leans toward the centred place: an asymmetry of 0.25 takes it three quarters of
      // the way from the plain snap.
      const float asym = std::fabs((l0 - p.local[a]) - (p.local[a + 2] - l1));
      if (!(asym < 1.0f)) continue;
      const float w = p.final_local[a + 2] - p.final_local[a];
      auto in = centred_insets(w, l0, l1);
      if (!in) continue;
      c[a] += (1.0f - asym) * ((p.final_local[a] + (*in)[0] - l0) - c[a]);
      c[a + 2] += (1.0f - asym) * ((p.final_local[a + 2] - (*in)[1] - l1) - c[a + 2]);
    }
    start = corr = c;
    off = m.offset;
    for (int i = 0; i < 4; ++i) base[i] = l[i] - m.offset[i];
  }

  SnapResult out;
  out.frame.tag = 1;
  // Begins with the earlier corrections because a thin axis leaves the loop early and must keep
  // them.
  SnapEdges stored = corr;
  for (int a = 0; a < 2; ++a) {
    const int i0 = a, i1 = a + 2;
    const float q0 = snap_quantise(rect[i0] - m.offset[i0] - o[a]);
    const float q1 = snap_quantise(rect[i1] - m.offset[i1] - o[a]);
    float k[2];
    for (int j = 0; j < 2; ++j) {
      const int i = j == 0 ? i0 : i1;
      // The share of the motion still to go: 1 at the offset it started from, 0 at rest, and down
      // to -1 when it overshoots to the other side. An edge without an offset takes its parent's
      // share.
      k[j] = std::fabs(off[i]) > kGrid ? clamp_nan(m.offset[i] / off[i], -1.0f, 1.0f) : parent_ratio[i];
      out.frame.offset_ratio[i] = k[j];
    }
    out.frame.quantised[i0] = q0;
    out.frame.quantised[i1] = q1;
    if (!(q1 - q0 >= 0.5f)) {
      out.rect[i0] = rect[i0];
      out.rect[i1] = rect[i1];
      out.frame.snapped[i0] = q0;
      out.frame.snapped[i1] = q1;
      continue;
    }
    float s0 = snap_edge(q0), s1 = snapped_end(s0, q1);
    if (has_parent) {
      if (auto c = snap_centred_span(p.quantised, p.snapped, a, q0, q1)) {
        s0 = (*c)[0];
        s1 = (*c)[1];
      }
    }
    out.frame.snapped[i0] = s0;
    out.frame.snapped[i1] = s1;
    const float ro = snap_edge(o[a]);
    const float q[2] = {q0, q1}, sv[2] = {s0, s1};
    for (int j = 0; j < 2; ++j) {
      const int i = j == 0 ? i0 : i1;
      const float d = sv[j] - q[j];
      // With q = 10.25 snapping to 10, d is -0.25; a start of 0.25 at k = 0.5 gives v = 0, so the
      // edge is still drawn at 10.25 before origin and offset are added.
      const float v = d + (start[i] - d) * k[j];
      // Once the correction has converged the snapped value itself is used, so rounding in `q + v`
      // cannot leave the edge a hair off its pixel.
      out.rect[i] = (v == d ? sv[j] : q[j] + v) + ro + m.offset[i];
      stored[i] = d;
    }
  }

  SnapCacheEntry& e = s.cache[key];
  e.ref_rect = m.ref_rect;
  e.weight = m.weight;
  e.base_local = base;
  e.start_correction = start;
  // The resting corrections are stored, not the blended ones; the next frame blends again from the
  // kept start.
  e.correction = stored;
  e.offset = off;
  e.parent_ratio = parent_ratio;
  e.parent_quantised = parent_q;
  e.frame = s.frame;

  out.frame.local = l;
  const float rx = snap_edge(o[0]), ry = snap_edge(o[1]);
  // The edges as drawn, offsets included, so a child starting a motion centres itself in what is
  // on screen.
  out.frame.final_local = {out.rect[0] - rx, out.rect[1] - ry, out.rect[2] - rx, out.rect[3] - ry};
  return out;
}

// Measures how far the rect went since its last counted place, remembers up to two rest positions
// it left as ghosts, and returns the one-based index of the record it appends. Needs this frame's
// time and extent from pixel_snap_begin_frame.
uint32_t pixel_snap_track(PixelSnapState& s, uint64_t key, const SnapEdges& rect, const SnapEdges& unscaled,
                          std::array<float, 2> o, bool instant) {
  const SnapEdges l = local_of(rect, o);
  auto [it, fresh] = s.tracks.try_emplace(key);
  SnapTrack& t = it->second;
  if (fresh) {
    t.at_rest = true;
    // A new element counts as long settled, so it is drawn sharp in its first frame.
    t.moved_at = -std::numeric_limits<double>::infinity();
    t.last_rect = t.ghost_a_rect = t.ghost_b_rect = l;
    t.ghost_a_weight = t.ghost_b_weight = 0.0f;
    t.frame = s.frame;
  }

  float movement = 0.0f;
  for (int a = 0; a < 2; ++a) {
    const float last = t.last_rect[a + 2] - t.last_rect[a];
    const float cur = l[a + 2] - l[a];
    const float scale = std::fabs(last) > 0.001f ? cur / last : 1.0f;
    const float shift = l[a] - t.last_rect[a] * scale;
    // Movement is the larger shift at the two ends of the extent, 0 and s.extent[a], not at the
    // rect's own edges. A rect growing from 100 to 101 px at left 0 has scale 1.01, which over an
    // extent of 800 counts as 8 px.
    const float far = std::fabs((scale - 1.0f) * s.extent[a] + shift);
    // An infinite extent times an unchanged scale is NaN; the plain shift is used then.
    const float d = std::isnan(far) ? std::fabs(shift) : std::max(std::fabs(shift), far);
    movement = std::max(movement, d);
  }

  const float settle = settle_of(s.now, t.moved_at, instant);
  float sv;
  if (movement <= kStill) {
    // last_rect stays, so slow drift adds up until it counts as movement.
    t.at_rest = true;
    sv = settle;
    // Fully settled, the element has no further use for its ghosts.
    if (sv == 1.0f) {
      t.ghost_a_rect = t.ghost_b_rect = l;
      t.ghost_a_weight = t.ghost_b_weight = 0.0f;
    }
  } else {
    if (t.at_rest) {
      // The rest position it leaves becomes a ghost; the two heaviest ghosts are kept.
      struct Candidate {
        SnapEdges rect;
        float weight;
      };
      // The place being left weighs as much as it had settled, and older ghosts share the rest.
      // Leaving half settled with one ghost of weight 1 gives 0.5 to each, so the weights do not
      // add up to more than 1.
      Candidate c[3] = {{t.last_rect, settle},
                        {t.ghost_a_rect, t.ghost_a_weight * (1.0f - settle)},
                        {t.ghost_b_rect, t.ghost_b_weight * (1.0f - settle)}};
      std::stable_sort(std::begin(c), std::end(c),
                       [](const Candidate& x, const Candidate& y) { return heavier(x.weight, y.weight); });
      t.ghost_a_rect = c[0].rect;
      t.ghost_a_weight = c[0].weight;
      t.ghost_b_rect = c[1].rect;
      t.ghost_b_weight = c[1].weight;
    }
    t.last_rect = l;
    t.at_rest = false;
    // Restarted in each moving frame, so settling begins when movement stops.
    t.moved_at = s.now;
    sv = 0.0f;
  }
  t.frame = s.frame;

  SnapRecord r;
  if (t.ghost_a_weight > 0.0f) {
    r.ghost_a = ghost_map(t.ghost_a_rect, l);
    r.weight_a = (1.0f - sv) * t.ghost_a_weight;
  }
  if (t.ghost_b_weight > 0.0f) {
    r.ghost_b = ghost_map(t.ghost_b_rect, l);
    r.weight_b = (1.0f - sv) * t.ghost_b_weight;
  }
  r.origin = o;
  r.settle = sv;
  r.sharpness = sharpness_of(rect, unscaled);
  s.records.push_back(r);
  // Taken after the append, which makes the index one-based and leaves 0 free to mean no record.
  return static_cast<uint32_t>(s.records.size());
}

SnapResult snap_element_rect(PixelSnapState& s, uint64_t key, const std::optional<SnapOffsets>& m,
                             const SnapEdges& rect, const SnapEdges& unscaled, std::array<float, 2> o, float v,
                             uint32_t index, const SnapFrame& parent) {
  SnapResult out;
  if (index == 0) {
    const float sharp = sharpness_of(rect, unscaled);
    const SnapFrame none;
    // A parent's frame is used, and one handed on, only at full sharpness: a partly blended rect
    // is not drawn at the edges its frame would give to children.
    const SnapFrame& frame = sharp >= 1.0f && parent.tag == 1 ? parent : none;
    if (sharp <= 0.0f) {
      out.rect = rect;
      return out;
    }
    const SnapResult s1 = m ? snap_rect_with_offsets(s, key, *m, unscaled, o, frame) : snap_rect(s, key, unscaled, o, frame);
    out.rect = lerp_rect(rect, s1.rect, sharp);
    if (sharp >= 1.0f && s1.frame.tag == 1) out.frame = s1.frame;
    return out;
  }
  if (index > s.records.size()) fatal("a snap record index lies past this frame's records");
  const SnapRecord rec = s.records[index - 1];
  const SnapFrame none;

  // Phase 1: toward the unscaled rect's snapped place, as far as the two agree.
  SnapEdges cur0 = rect;
  if (rec.sharpness > 0.0f && rec.settle < 1.0f) {
    SnapEdges s1;
    // Phase 3 uses the cache entry of this key once settling has begun, with scaled offsets. Using
    // it here as well would make the two restart each other's motion, so the branch below snaps
    // without the cache.
    if (m && rec.settle == 0.0f) {
      s1 = snap_rect_with_offsets(s, key, *m, unscaled, o, none).rect;
    } else if (m) {
      s1 = plain_rect_less(unscaled, m->offset, o);
    } else {
      s1 = snap_rect(s, key, unscaled, o, none).rect;
    }
    cur0 = lerp_rect(rect, s1, rec.sharpness * (1.0f - rec.settle));
  }

  // Phase 2: the remembered rest positions pull the rect onto their pixels while it is near them.
  const std::array<float, 2> origin2 = {rec.origin[0] + (o[0] - rec.origin[0]) * v,
                                        rec.origin[1] + (o[1] - rec.origin[1]) * v};
  SnapEdges cur = cur0;
  float ghost_step = 0.0f;
  if (v < 1.0f) {
    const GhostMap* maps[2] = {&rec.ghost_a, &rec.ghost_b};
    const float weights[2] = {rec.weight_a, rec.weight_b};
    for (int g = 0; g < 2; ++g) {
      if (!(weights[g] > 0.0f)) continue;
      const GhostMap& gm = *maps[g];
      const SnapEdges rel = local_of(cur0, rec.origin);
      const SnapEdges gr = {gm.scale_x * rel[0] + gm.offset_x + rec.origin[0],
                            gm.scale_y * rel[1] + gm.offset_y + rec.origin[1],
                            gm.scale_x * rel[2] + gm.offset_x + rec.origin[0],
                            gm.scale_y * rel[3] + gm.offset_y + rec.origin[1]};
      float far = 0.0f;
      for (int i = 0; i < 4; ++i) far = std::max(far, std::fabs(cur0[i] - gr[i]));
      // The pull fades with distance: an edge 0.25 px from the ghost leaves 0.75 of it, a full
      // pixel leaves none.
      const float close = clamp01(1.0f - far);
      const SnapEdges sg = plain_rect(gr, origin2);
      for (int i = 0; i < 4; ++i) {
        const float step = (1.0f - v) * weights[g] * close * (sg[i] - gr[i]);
        cur[i] += step;
        ghost_step = std::max(ghost_step, std::fabs(step));
      }
    }
  }

  // Phase 3: the rest position, reached as the element settles.
  SnapEdges s0;
  if (rec.settle > 0.0f) {
    if (m) {
      SnapOffsets scaled = *m;
      for (float& f : scaled.offset) f *= v;
      scaled.weight = v;
      s0 = snap_rect_with_offsets(s, key, scaled, rect, origin2, none).rect;
    } else {
      s0 = snap_rect(s, key, rect, origin2, none).rect;
    }
  } else {
    // At settle 0 this adds nothing to the rect, but the check at the end needs it to see how far
    // settling will still move the edges.
    s0 = plain_rect(cur0, origin2);
  }
  // Returned directly so that the blend below cannot add rounding errors to the snapped edges.
  if (rec.settle == 1.0f) {
    out.rect = s0;
    return out;
  }
  // Another frame is requested while a ghost's pull or the way left to the resting place exceeds
  // 1/128 px; otherwise the element could stop short of its pixels when nothing else redraws.
  bool visible_step = ghost_step > kVisibleStep;
  for (int i = 0; i < 4; ++i) {
    out.rect[i] = cur[i] + rec.settle * (s0[i] - cur0[i]);
    visible_step = visible_step || (1.0f - rec.settle) * std::fabs(s0[i] - cur0[i]) > kVisibleStep;
  }
  if (visible_step) s.needs_frame = true;
  return out;
}

}  // namespace zarn
