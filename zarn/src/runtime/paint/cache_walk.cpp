// The walk's side of the layer cache: which elements of a cache subtree change this frame, and
// whether a cache-layer element opens its cache scope.
#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/paint/paint_state.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/runtime/paint/paint_walk.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

namespace {

// Scales that differ by no more than this count as equal.
constexpr float kScaleStep = 0.0001f;
// How long a scale must keep still, in the unit of the frame time.
constexpr double kRescaleHold = 0.1;

// Boxes that only touch still count as reaching each other.
bool reaches(const Vec4& a, const Vec4& b) { return a.x <= b.z && b.x <= a.z && a.y <= b.w && b.y <= a.w; }

}  // namespace

bool Walk::loop_active(uint64_t node) const {
  if (!in.loops) return false;
  auto it = in.loops->find(motion::NodeId{node});
  if (it == in.loops->end() || it->second.stopped) return false;
  return motion::loop_is_running(it->second, in.frame_time);
}

// The node's scroll position still moves: its spring has not settled (5), it flings (6).
bool Walk::scroll_moving(uint64_t node) const {
  if (!in.scroll) return false;
  auto it = in.scroll->states.find(node);
  if (it == in.scroll->states.end()) return false;
  const ScrollState& s = it->second;
  if (scroll_animating(s) || s.x_animating) return true;
  if ((s.offset_motion.running && !axis_settled(s.offset_motion.axis)) || s.offset_motion.axis.lead > 0.01f)
    return true;
  return scroll_fling_active(s) || s.x_fling_velocity != 0;
}

// The node's text still appears word by word on its own clock (7).
bool Walk::reveal_running(uint64_t node) const {
  if (!in.content || !in.content->reveals || !in.content->clock_map) return false;
  auto it = in.content->reveals->find(node);
  if (it == in.content->reveals->end() || it->second.entries.empty()) return false;
  // Clock numbers count from 1; 0 or one past the list falls back to the frame time. With the last
  // entry at 2.0 and a fade of 0.3 the reveal runs until 2.3.
  double clock = in.frame_time;
  if (auto c = in.content->clock_map->find(node); c != in.content->clock_map->end() && c->second >= 1 &&
                                                  c->second <= in.content->clocks.size())
    clock = in.content->clocks[c->second - 1];
  return clock < it->second.entries.back().second + std::max<double>(it->second.fade, 0.0);
}

// Looks at this element alone; cache_prepare carries the answer up to its ancestors. One source of
// change is enough, and a cache layer that is dynamic, itself or through a descendant, gets no
// cache request.
bool Walk::element_dynamic(uint32_t e) const {
  const ElementRecord& r = in.elements[e];
  const motion::NodeId id{r.node_id};
  if (motion::store_node_animating(scene.store, id)) return true;
  if (is_scroll_viewport(r)) return true;
  if (r.semantics.get() && r.semantics.get()->anchor) return true;
  if (loop_active(r.node_id)) return true;
  if (scroll_moving(r.node_id)) return true;
  if (reveal_running(r.node_id)) return true;
  if (e < in.exit_mask.size() && in.exit_mask[e]) return true;
  if (r.key()) {
    for (const std::string& k : in.text_flight_keys)
      if (key_path_match(k, r.key_path, r.key())) return true;
  }
  if (const Decoration* d = r.visual.decoration.get()) {
    if (d->video || d->effect) return true;
    if (d->material != kNoMaterial && in.live_material) return true;
  }
  if (r.edit_state().get() && r.edit_state().get()->active) return true;
  // Live text changes its glyphs without a commit.
  if (const TextContent* t = r.text.get(); t && t->extras.get() && t->extras.get()->glyphs) return true;
  return false;
}

// Resets the frame's cache state and must run before cache_open_check, which reads cache_dynamic.
// With caching off both arrays stay empty, so readers have to check the index.
void Walk::cache_prepare() {
  out.cache_inside.clear();
  out.cache_dynamic.clear();
  out.cache_request.reset();
  out.cache_claims = 0;
  const size_t n = in.elements.size();
  // Entries of elements that are gone go with them.
  if (!cache_layers) {
    out.layer_cache.clear();
    return;
  }
  std::erase_if(out.layer_cache, [&](const auto& kv) { return !motion::scene_node_index(scene, motion::NodeId{kv.first}); });
  out.cache_inside.assign(n, 0);
  out.cache_dynamic.assign(n, 0);
  // Front to back, so a parent's flag is final when its children copy it. That needs parents to
  // come before children in the list; a parent found later is fatal because its flag would not be
  // set yet.
  for (size_t e = 0; e < n; ++e) {
    const ElementRecord& r = in.elements[e];
    if (r.tail_flags & kTailCacheLayer) {
      out.cache_inside[e] = 1;
    } else if (r.parent) {
      if (*r.parent >= e) fatal("element " + std::to_string(e) + " comes before its parent");
      out.cache_inside[e] = out.cache_inside[*r.parent];
    }
  }
  // Back to front, so one pass takes a change through all ancestors inside the layer: with 2 under
  // 1 under 0 and only 2 dynamic, 2 marks 1 and 1 marks 0. A detached child marks its parent even
  // when nothing in it moves.
  for (size_t e = n; e-- > 0;) {
    if (!out.cache_inside[e]) continue;
    if (!out.cache_dynamic[e] && element_dynamic(uint32_t(e))) out.cache_dynamic[e] = 1;
    const ElementRecord& r = in.elements[e];
    if (r.parent && (out.cache_dynamic[e] || (r.tail_flags & kTailDetached))) out.cache_dynamic[*r.parent] = 1;
  }
}

Vec4 Walk::cache_extent(const ElementPaint& ep, float scale) const {
  auto it = out.layer_cache.find(ep.rec->node_id);
  if (it != out.layer_cache.end()) {
    const LayerCacheEntry& e = it->second;
    // The stored bounds were measured at the entry's scale and are stretched to the current one:
    // -8 to 108 at scale 1 becomes -16 to 216 at scale 2. The floor avoids a division by zero.
    const float k = scale / std::max(e.scale, 0.0001f);
    return {ep.rect.x + e.bounds.x * k, ep.rect.y + e.bounds.y * k, ep.rect.x + e.bounds.z * k,
            ep.rect.y + e.bounds.w * k};
  }
  // Without an entry the reach is estimated from the shadows: y 4, spread 2 and blur 10 at scale 1
  // grow the rect by 36 on each side.
  float grow = 0;
  if (const Decoration* d = ep.rec->visual.decoration.get()) {
    for (const Shadow& s : d->shadows)
      grow = std::max(grow, (std::fabs(s.x) + std::fabs(s.y) + std::max(s.spread, 0.0f) + 3 * s.blur) * scale);
  }
  return grown(ep.rect, grow);
}

// Leaves ep.cache empty unless every check passes. The rescale hold comes first, because it
// updates the entry's target and start time even in frames where a later check would refuse the
// cache.
void Walk::cache_open_check(ElementPaint& ep) {
  ep.cache.reset();
  const ElementRecord& rec = *ep.rec;
  if (!(rec.tail_flags & kTailCacheLayer)) return;
  const float scale = ds * ep.acc;
  const double now = in.frame_time;
  auto it = out.layer_cache.find(rec.node_id);
  LayerCacheEntry* entry = it == out.layer_cache.end() ? nullptr : &it->second;

  // A scale on the move holds the cache off until it has kept still for a moment.
  if (entry && entry->stamp != in.commit_generation && std::fabs(scale - entry->scale) > kScaleStep) {
    // With no rescale pending the start lies infinitely far back, so the hold is already over.
    // Each new target restarts it: a scale that changes to 1.5 at time 10 and stays there is held
    // at 10.05 and let through at 10.2.
    double t = entry->rescale_pending ? entry->rescale_since : -std::numeric_limits<double>::infinity();
    if (std::fabs(scale - entry->rescale_target) > kScaleStep) {
      entry->rescale_pending = 1;
      entry->rescale_target = scale;
      entry->rescale_since = now;
      t = now;
    }
    if (now - t < kRescaleHold) {
      // Another frame is asked for so that the hold can run out even if nothing else changes.
      out.request_frame = true;
      return;
    }
  }
  if (ep.st.motion_state == kMotionScaling) return;
  // No second request is made while one is held or when this element already belongs to a cache.
  if (out.cache_request || ep.st.cache_member) return;
  if (ep.in_flight) return;
  if (ep.index < out.cache_dynamic.size() && out.cache_dynamic[ep.index]) return;
  const float w = ep.rect.z - ep.rect.x, h = ep.rect.w - ep.rect.y;
  // The negated tests refuse NaN sizes as well as empty ones.
  if (!(w > 0) || !(h > 0)) return;
  if (!(ep.effective > 0.001f) || ep.node.rotation != 0.0f) return;
  const Vec4 extent = cache_extent(ep, scale);
  // The blur reach and 2 more pixels count as visible, so a layer whose soft edge alone shows is
  // not taken as out of sight.
  const float m = ep.blur_extent + 2.0f;
  const Vec4 view = clip_intersect(ep.st.running_clip.clip, window);
  if (ep.st.clip_scope == 0 && !reaches(extent, grown(view, m))) {
    // The layer lies out of sight: its subtree opens no scopes either.
    ep.st.scopes_suppressed = 1;
    return;
  }
  // An early test on the expected extent. cache_layer_close measures the real content with its
  // blur margin and may still fall back to an ordinary scope.
  if (std::ceil(extent.z - extent.x) > float(kLargestCacheSide) ||
      std::ceil(extent.w - extent.y) > float(kLargestCacheSide))
    return;

  CacheLayerRequest q;
  // The rescale state travels in the request because cache_layer_close builds a fresh entry from
  // it. It starts settled for a new entry, a changed device scale or rescaling turned off, starts
  // pending for a new target, and is otherwise carried over unchanged.
  if (!entry || std::fabs(ds - entry->device_scale) > kScaleStep || in.rescale_off) {
    q.rescale_pending = 0;
    q.rescale_target = scale;
  } else if (std::fabs(scale - entry->rescale_target) > kScaleStep) {
    q.rescale_pending = 1;
    q.rescale_target = scale;
    q.rescale_since = now;
  } else {
    q.rescale_pending = entry->rescale_pending;
    q.rescale_target = entry->rescale_target;
    q.rescale_since = entry->rescale_since;
  }
  q.element = ep.index;
  q.key = rec.node_id;
  q.origin[0] = ep.rect.x;
  q.origin[1] = ep.rect.y;
  q.size[0] = w;
  q.size[1] = h;
  q.scale = scale;
  q.device_scale = ds;
  ep.cache = q;
}

// The commit generation is used as the entry's stamp and does not go into the hash. The style
// value is left empty here.
CacheHashFrame Walk::cache_hash_frame() const {
  CacheHashFrame f;
  f.colour_encoding = in.linear_blend;
  f.second_flag = in.additive_blending;
  f.commit_generation = in.commit_generation;
  return f;
}

}  // namespace zarn
