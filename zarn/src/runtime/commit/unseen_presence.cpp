#include "zarn/src/runtime/element_motion/unseen_presence.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zarn/src/runtime/commit/apply.h"
#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/commit/unseen_walk.h"
#include "zarn/src/runtime/element_motion/tracks.h"
#include "zarn/src/runtime/elements/unseen_fields.h"

namespace zarn {

namespace {

// Minima and maxima where a NaN operand loses, as fmin and fmax, inline: the library's are calls.
inline float lo(float a, float b) { return a < b || b != b ? a : b; }
inline float hi(float a, float b) { return a > b || b != b ? a : b; }

// Edges as left, top, right, bottom. The pass asks both of every element, and as four lane
// vectors they take a few instructions instead of a branch per lane. A sign flip turns the
// right and bottom lanes' greater-than into a less-than, exactly, NaNs included.

// The box grown to hold `d` as well.
inline void edges_widen(float* e, const float* d) {
#ifdef __SSE2__
  const __m128 far = _mm_castsi128_ps(_mm_set_epi32(INT_MIN, INT_MIN, 0, 0));
  const __m128 a = _mm_loadu_ps(e), b = _mm_loadu_ps(d);
  const __m128 keep = _mm_or_ps(_mm_cmplt_ps(_mm_xor_ps(a, far), _mm_xor_ps(b, far)), _mm_cmpunord_ps(b, b));
  _mm_storeu_ps(e, _mm_or_ps(_mm_and_ps(keep, a), _mm_andnot_ps(keep, b)));
#else
  e[0] = lo(e[0], d[0]), e[1] = lo(e[1], d[1]), e[2] = hi(e[2], d[2]), e[3] = hi(e[3], d[3]);
#endif
}

// Whether the clip's box is open and the box `e` comes within `m` of it.
inline bool edges_reach(const float* e, const PresenceClip& c, float m) {
#ifdef __SSE2__
  const __m128 far = _mm_castsi128_ps(_mm_set_epi32(INT_MIN, INT_MIN, 0, 0));
  const __m128 box = _mm_loadu_ps(&c.x0);
  const __m128 opposite = _mm_shuffle_ps(box, box, _MM_SHUFFLE(1, 0, 3, 2));
  const bool open = (_mm_movemask_ps(_mm_cmplt_ps(box, opposite)) & 3) == 3;
  const __m128 a = _mm_loadu_ps(e);
  const __m128 facing = _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2));
  // x0 - m, y0 - m, x1 + m, y1 + m
  const __m128 bounds = _mm_add_ps(box, _mm_xor_ps(_mm_set1_ps(m), _mm_andnot_ps(far, _mm_set1_ps(-0.0f))));
  return open && _mm_movemask_ps(_mm_cmpgt_ps(_mm_xor_ps(facing, far), _mm_xor_ps(bounds, far))) == 0xF;
#else
  return c.x0 < c.x1 && c.y0 < c.y1 && e[2] > c.x0 - m && e[0] < c.x1 + m && e[3] > c.y0 - m && e[1] < c.y1 + m;
#endif
}

bool in_kept(std::span<const KeptRange> kept, uint64_t index) {
  auto it = std::upper_bound(kept.begin(), kept.end(), index,
                             [](uint64_t i, const KeptRange& r) { return i < r.new_start; });
  if (it == kept.begin()) return false;
  --it;
  return index < it->new_start + it->count;
}

// The gate: something can be unseen only when the table grew, or an element hidden last frame
// is still here outside the kept ranges.
bool may_be_unseen(const UnseenInputs& in) {
  if (in.table.size() > in.old_table.size()) return true;
  const size_t len = std::min(in.hidden.size(), in.old_table.size());
  for (size_t k = 0; k < len; ++k) {
    if (!in.hidden[k]) continue;
    auto it = in.by_id->find(in.old_table[k].node_id);
    if (it != in.by_id->end() && !in_kept(in.kept, it->second)) return true;
  }
  return false;
}

float own_opacity(const ElementRecord& r, const ElProps* p, const Decoration* d) {
  if (p && p->loop) return 1.0f;
  if (has_live_binding(p, LiveTarget::Opacity)) return 1.0f;
  const float extra = d && d->motion.opacity ? std::max(*d->motion.opacity, 0.0f) : 1.0f;
  return extra * r.visual.opacity;
}

float margin_of(const Decoration* d, const FocusRecord* f) {
  float m = 0;
  if (d) {
    for (const Shadow& s : d->shadows) {
      if (s.inset) continue;
      m = std::max(m, std::fabs(s.x) + std::fabs(s.y) + std::max(s.spread, 0.0f) + 1.5f * s.blur);
    }
    m += 3.0f * d->motion.blur;
  }
  if (f && f->focusable) m += 4.0f;
  return m;
}

uint8_t scroll_mode_of(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p ? p->scroll_mode : kNoScrollMode;
}

// The children of a scroll viewport may be anywhere between the offset now and where it rests.
void scroll_displacement(const UnseenInputs& in, uint64_t i, const ScrollState& s, PresenceClip& c) {
  const ElementRecord& v = in.table[i];
  const ElProps* props = v.semantics.get();
  const bool horizontal = props && props->scroll_axis == 1;
  const bool far_end = s.x_reversed;
  float over_x = 0, over_y = 0;
  for (uint64_t k = i + 1; k < in.table.size(); ++k) {
    const ElementRecord& ch = in.table[k];
    if (!ch.parent || *ch.parent < i) break;
    if (*ch.parent != i) continue;
    if (horizontal) {
      over_x = hi(over_x, far_end ? v.abs_rect[0] - ch.abs_rect[0] : ch.abs_rect[2] - v.abs_rect[2]);
    } else {
      over_y = hi(over_y, ch.abs_rect[3] - v.abs_rect[3]);
    }
  }
  const float rx = far_end ? float(-s.x_offset) : float(s.x_offset);
  const float sx = far_end ? std::clamp(rx, -over_x, 0.0f) : std::clamp(rx, 0.0f, over_x);
  const float disp = s.offset_motion.axis.position;
  const float ry = float(s.offset) + disp;
  const float range = std::max(over_y + disp, 0.0f);
  float sy = std::isnan(ry) ? 0.0f : std::clamp(ry, 0.0f, range);
  if (scroll_mode_of(v) == 1 && scroll_pinned(s)) sy = range;
  c.near_x += lo(rx, sx);
  c.far_x += hi(rx, sx);
  c.near_y += lo(ry, sy);
  c.far_y += hi(ry, sy);
}

}  // namespace

bool unseen_walk_begin(UnseenWalk& w, const UnseenInputs& in, UnseenBuffers& buffers, std::vector<uint8_t>& unseen) {
  unseen.clear();
  w = UnseenWalk{};
  if (in.table.empty() || !may_be_unseen(in)) return false;
  const size_t n = in.table.size();
  // Most elements hand their children the clip they were given: each holds the index of its
  // clip, and only one that narrows, shifts or scrolls it adds one.
  buffers.clips.assign(1, PresenceClip{0, 0, in.viewport_w, in.viewport_h, 0, 0, 0, 0});
  buffers.clip_of.resize(n);
  buffers.opacity.resize(n);
  buffers.visible.resize(n);
  unseen.resize(n);
  w.in = &in;
  w.buffers = &buffers;
  w.table = in.table;
  w.old = in.old_table;
  w.hidden = in.hidden;
  if (in.paint && in.paint->rects.size() >= w.old.size()) w.drawn = in.paint->rects;
  if (in.has_sticky && in.paint && in.paint->sticky.size() >= w.old.size()) w.sticky = in.paint->sticky;
  w.candidate = unseen.data();
  w.visible = buffers.visible.data();
  return true;
}

void unseen_walk_to(UnseenWalk& w, size_t end) {
  // In locals: the flag bytes the walk writes could alias any of them, for all the compiler
  // knows, and it would load them again for every element.
  const std::span<const ElementRecord> table = w.table, old = w.old;
  const std::span<const uint8_t> hidden = w.hidden;
  const std::span<const std::array<float, 4>> drawn = w.drawn;
  const std::span<const float> sticky = w.sticky;
  std::vector<PresenceClip>& clips = w.buffers->clips;
  uint32_t* clip_of = w.buffers->clip_of.data();
  float* opacity = w.buffers->opacity.data();
  uint8_t* visible = w.buffers->visible.data();
  // Until the ancestors are marked: whether the element is new or was hidden last frame.
  uint8_t* candidate = w.candidate;
  const PresenceClip* pool = clips.data();
  PresenceClip shifted;
  OldIndexCursor& cursor = w.cursor;
  const size_t n = table.size();
  end = std::min(end, n);

  for (size_t i = w.done; i < end; ++i) {
    const ElementRecord& r = table[i];
    const ElProps* props = r.semantics.get();
    const Decoration* d = r.visual.decoration.get();
    const float own = own_opacity(r, props, d);
    uint32_t ci = 0;
    if (r.parent) {
      commit_check_index(n, *r.parent);
      opacity[i] = own * opacity[*r.parent];
      if (!(props && props->anchor && props->anchor->anchor_key)) ci = clip_of[*r.parent];
    } else {
      opacity[i] = own;
    }
    const PresenceClip* clip = &pool[ci];

    // The old record, without an optional's round trip through memory.
    uint64_t o = cursor.cursor;
    if (o < old.size() && old[o].node_id == r.node_id)
      ++cursor.cursor;
    else
      o = old_index_by_map(cursor, old, r.node_id).value_or(old.size());
    const bool had = o < old.size();
    candidate[i] = !had || (o < hidden.size() && hidden[o]) ? 1 : 0;
    if (had && !sticky.empty()) {
      if (const float s = sticky[o]; s != 0.0f) {
        const ElProps* op = old[o].semantics.get();
        const bool horizontal = op && op->sticky && op->sticky->edge == kStickyStart;
        shifted = *clip;
        (horizontal ? shifted.near_x : shifted.near_y) -= s;
        (horizontal ? shifted.far_x : shifted.far_y) -= s;
        clip = &shifted;
      }
    }

    float e[4] = {r.abs_rect[0] - clip->far_x, r.abs_rect[1] - clip->far_y, r.abs_rect[2] - clip->near_x,
                  r.abs_rect[3] - clip->near_y};
    if (had) {
      const float* a = old[o].abs_rect;
      if (a[2] > a[0] || a[3] > a[1]) {
        if (!drawn.empty()) {
          const std::array<float, 4>& dr = drawn[o];
          const float edges[4] = {dr[0], dr[1], dr[0] + dr[2], dr[1] + dr[3]};
          edges_widen(e, edges);
        } else {
          edges_widen(e, a);
        }
      }
    }

    visible[i] = opacity[i] >= kHiddenOpacity && edges_reach(e, *clip, margin_of(d, r.focus().get()));
    // What a child shows, its ancestors show: marked now, as answers go out while the walk goes.
    if (visible[i]) {
      for (std::optional<uint64_t> a = r.parent; a; a = table[*a].parent) {
        commit_check_index(n, *a);
        if (visible[*a]) break;
        visible[*a] = 1;
      }
    }

    const bool viewport_el = props && props->scroll_mode != kNoScrollMode;
    if (viewport_el || (d && d->clip_content)) {
      PresenceClip c = *clip;
      c.x0 = hi(c.x0, e[0]), c.y0 = hi(c.y0, e[1]);
      c.x1 = lo(c.x1, e[2]), c.y1 = lo(c.y1, e[3]);
      if (viewport_el && w.in->scroll) {
        auto st = w.in->scroll->find(r.node_id);
        if (st != w.in->scroll->end()) scroll_displacement(*w.in, i, st->second, c);
      }
      ci = uint32_t(clips.size());
      clips.push_back(c);
      pool = clips.data();
    } else if (clip == &shifted) {
      ci = uint32_t(clips.size());
      clips.push_back(shifted);
      pool = clips.data();
    }
    clip_of[i] = ci;
  }
  w.done = std::max(w.done, end);
}

void unseen_walk_past(UnseenWalk& w, uint64_t i) {
  const std::span<const ElementRecord> table = w.table;
  if (w.done <= i) unseen_walk_to(w, i + kUnseenWalkStride);
  while (w.done < table.size()) {
    const std::optional<uint64_t> parent = table[w.done].parent;
    if (!parent || *parent < i) break;
    unseen_walk_to(w, w.done + kUnseenWalkStride);
  }
}

void unseen_presence_flags_into(const UnseenInputs& in, UnseenBuffers& buffers, std::vector<uint8_t>& unseen) {
  UnseenWalk w;
  if (!unseen_walk_begin(w, in, buffers, unseen)) return;
  const size_t n = in.table.size();
  unseen_walk_to(w, n);
  // A table whose parents do not all come first may have had a mark written over: marked again.
  mark_ancestors(in.table, buffers.visible);
  const uint8_t* visible = buffers.visible.data();
  uint8_t* candidate = unseen.data();
  // Eight bytes at a time: both arrays hold only 0 and 1.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t c, v;
    std::memcpy(&c, candidate + i, 8);
    std::memcpy(&v, visible + i, 8);
    c &= ~v;
    std::memcpy(candidate + i, &c, 8);
  }
  for (; i < n; ++i) candidate[i] &= visible[i] ^ 1;
}

}  // namespace zarn
