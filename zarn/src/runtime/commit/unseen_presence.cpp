#include "zarn/src/runtime/element_motion/unseen_presence.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/commit/apply.h"
#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/element_motion/tracks.h"

namespace zarn {

namespace {

// Minima and maxima where a NaN operand loses.
float lo(float a, float b) { return std::fmin(a, b); }
float hi(float a, float b) { return std::fmax(a, b); }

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
  bool all_visible = true;
  for (size_t k = 0; k < in.hidden.size() && k < in.old_table.size(); ++k) all_visible = all_visible && !in.hidden[k];
  if (in.table.size() <= in.old_table.size() && all_visible) return false;
  if (in.table.size() > in.old_table.size()) return true;
  for (size_t k = 0; k < in.hidden.size() && k < in.old_table.size(); ++k) {
    if (!in.hidden[k]) continue;
    auto it = in.by_id->find(in.old_table[k].node_id);
    if (it != in.by_id->end() && !in_kept(in.kept, it->second)) return true;
  }
  return false;
}

float own_opacity(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  if (p && p->loop) return 1.0f;
  if (has_live_binding(p, LiveTarget::Opacity)) return 1.0f;
  const Decoration* d = r.visual.decoration.get();
  const float extra = d && d->motion.opacity ? std::max(*d->motion.opacity, 0.0f) : 1.0f;
  return extra * r.visual.opacity;
}

float margin_of(const ElementRecord& r) {
  float m = 0;
  if (const Decoration* d = r.visual.decoration.get()) {
    for (const Shadow& s : d->shadows) {
      if (s.inset) continue;
      m = std::max(m, std::fabs(s.x) + std::fabs(s.y) + std::max(s.spread, 0.0f) + 1.5f * s.blur);
    }
    m += 3.0f * d->motion.blur;
  }
  const FocusRecord* f = r.focus.get();
  if (f && f->focusable) m += 4.0f;
  return m;
}

uint8_t scroll_mode_of(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p ? p->scroll_mode : 2;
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

void unseen_presence_flags_into(const UnseenInputs& in, UnseenBuffers& buffers, std::vector<uint8_t>& unseen) {
  unseen.clear();
  if (in.table.empty() || !may_be_unseen(in)) return;
  const size_t n = in.table.size();
  std::vector<std::optional<uint64_t>>& old_index = buffers.old_index;
  old_index.resize(n);
  OldIndexCursor cursor;
  for (size_t i = 0; i < n; ++i) old_index[i] = old_index_of_node(cursor, in.old_table, in.table[i].node_id);

  const PresenceClip viewport{0, 0, in.viewport_w, in.viewport_h, 0, 0, 0, 0};
  std::vector<PresenceClip>& clips = buffers.clips;
  clips.assign(n, viewport);
  std::vector<float>& opacity = buffers.opacity;
  opacity.assign(n, 1.0f);
  std::vector<uint8_t>& visible = buffers.visible;
  visible.assign(n, 0);
  const bool rects_cover = in.paint && in.paint->rects.size() >= in.old_table.size();
  const bool sticky_cover = in.paint && in.paint->sticky.size() >= in.old_table.size();

  for (size_t i = 0; i < n; ++i) {
    const ElementRecord& r = in.table[i];
    const ElProps* props = r.semantics.get();
    const float own = own_opacity(r);
    PresenceClip clip = viewport;
    if (r.parent) {
      commit_check_index(n, *r.parent);
      opacity[i] = own * opacity[*r.parent];
      if (!(props && props->anchor && props->anchor->anchor_key)) clip = clips[*r.parent];
    } else {
      opacity[i] = own;
    }

    const std::optional<uint64_t> o = old_index[i];
    if (o && in.has_sticky && sticky_cover) {
      const float s = in.paint->sticky[*o];
      if (s != 0.0f) {
        const ElProps* op = in.old_table[*o].semantics.get();
        const bool horizontal = op && op->sticky && op->sticky->edge == kStickyStart;
        (horizontal ? clip.near_x : clip.near_y) -= s;
        (horizontal ? clip.far_x : clip.far_y) -= s;
      }
    }

    float ex0 = r.abs_rect[0] - clip.far_x, ey0 = r.abs_rect[1] - clip.far_y;
    float ex1 = r.abs_rect[2] - clip.near_x, ey1 = r.abs_rect[3] - clip.near_y;
    if (o) {
      const float* a = in.old_table[*o].abs_rect;
      if (a[2] > a[0] || a[3] > a[1]) {
        float dx0 = a[0], dy0 = a[1], dx1 = a[2], dy1 = a[3];
        if (rects_cover) {
          const auto& d = in.paint->rects[*o];
          dx0 = d[0], dy0 = d[1], dx1 = d[0] + d[2], dy1 = d[1] + d[3];
        }
        ex0 = lo(ex0, dx0), ey0 = lo(ey0, dy0), ex1 = hi(ex1, dx1), ey1 = hi(ey1, dy1);
      }
    }

    const float m = margin_of(r);
    if (opacity[i] >= kHiddenOpacity && clip.x0 < clip.x1 && clip.y0 < clip.y1 && ex1 > clip.x0 - m &&
        ex0 < clip.x1 + m && ey1 > clip.y0 - m && ey0 < clip.y1 + m) {
      visible[i] = 1;
    }

    const bool viewport_el = scroll_mode_of(r) != 2;
    const Decoration* d = r.visual.decoration.get();
    if (viewport_el || (d && d->clip_content)) {
      clip.x0 = hi(clip.x0, ex0), clip.y0 = hi(clip.y0, ey0);
      clip.x1 = lo(clip.x1, ex1), clip.y1 = lo(clip.y1, ey1);
    }
    if (viewport_el && in.scroll) {
      auto st = in.scroll->find(r.node_id);
      if (st != in.scroll->end()) scroll_displacement(in, i, st->second, clip);
    }
    clips[i] = clip;
  }

  mark_ancestors(in.table, visible);
  unseen.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const bool was_hidden = old_index[i] && *old_index[i] < in.hidden.size() && in.hidden[*old_index[i]];
    unseen[i] = !visible[i] && (!old_index[i] || was_hidden) ? 1 : 0;
  }
}

}  // namespace zarn
