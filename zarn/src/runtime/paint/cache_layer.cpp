/*
 * Closes a cache scope at the end of the instance stream. Everything after the begin record counts
 * as the scope's content: its bounds are measured through clips and nested rotations, then its
 * records are hashed relative to the element's origin. The begin record then becomes a claim with
 * key and hash, and an entry keyed by the element is stored for later frames. Empty and over-size
 * scopes end without a claim and lose their entry. A separate matcher compares key patterns with
 * key paths.
 */
#include "zarn/src/runtime/paint/cache_layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/paint/scope_close.h"

namespace zarn {

namespace {

// A rotation in radians about the pivot (px, py).
struct Turn {
  float angle = 0, px = 0, py = 0;
};

// Takes and returns x0, y0, x1, y1: the upright bounds of the four rotated corners. A box 0, 0,
// 10, 4 turned a quarter about the origin gives about -4, 0, 0, 10.
Vec4 turned(const Vec4& r, const Turn& t) {
  const float c = std::cos(t.angle), s = std::sin(t.angle);
  Vec4 out{1e30f, 1e30f, -1e30f, -1e30f};
  const float xs[4] = {r.x, r.z, r.x, r.z}, ys[4] = {r.y, r.y, r.w, r.w};
  for (int i = 0; i < 4; ++i) {
    const float dx = xs[i] - t.px, dy = ys[i] - t.py;
    const float x = t.px + c * dx - s * dy, y = t.py + s * dx + c * dy;
    out = {std::min(out.x, x), std::min(out.y, y), std::max(out.z, x), std::max(out.w, y)};
  }
  return out;
}

// How far a record paints past its rect. The shadow and box cases match the grow that
// box_shadow.cpp passes to push_banded; a smaller value here would cut soft edges off at the
// layer's bounds.
float grow_of(const Instance& in) {
  switch (instance_kind(in)) {
    case InstanceKind::Shadow: return 3 * in.params.z + 1;
    case InstanceKind::EffectSlot: return in.params.z + 1;
    case InstanceKind::Box:
    case InstanceKind::VerticalGradientBox:
    case InstanceKind::DashedBorder:
    case InstanceKind::GradientStopSegment: return 2 * in.params.z + 1;
    case InstanceKind::Glyph: return 0;
    default: return 1;
  }
}

float blur_margin(float blur) {
  // std::clamp would pass a NaN on, so it is caught first. A blur of 2.5 gives 8, and the cap of
  // 64 limits the margin to 192.
  const float b = std::isnan(blur) ? 0.0f : std::clamp(blur, 0.0f, 64.0f);
  return std::ceil(b * 3);
}

struct Hasher {
  uint64_t h = 0;
  // The rotation makes the order of the words count. Adding 0 to a state of 0 leaves 0.
  void add(uint64_t w) { h = (std::rotl(h, 5) ^ w) * 0x517cc1b727220a95ull; }
  void add_bits(float f) { add(std::bit_cast<uint32_t>(f)); }
  void add_vec(const Vec4& v) {
    add_bits(v.x);
    add_bits(v.y);
    add_bits(v.z);
    add_bits(v.w);
  }
};

// round(v × 64) as a saturating 64-bit integer, NaN as 0.
uint64_t sixty_fourths(float v) {
  const double d = std::round(double(v) * 64.0);
  if (std::isnan(d)) return 0;
  // The limits are tested before the cast because converting an out-of-range double to int64_t is
  // undefined.
  if (d >= 9.2e18) return uint64_t(INT64_MAX);
  if (d <= -9.2e18) return uint64_t(INT64_MIN);
  return uint64_t(int64_t(d));
}

}  // namespace

// Of the begin record only the blur in params.z is hashed. Rects and bounded clips are taken
// relative to the origin in 1/64 pixel steps, so moving the whole element need not change them: x
// 110.25 from origin 100 and x 130.25 from origin 120 both give 656.
uint64_t cache_content_hash(std::span<const Instance> records, uint32_t begin, const CacheLayerRequest& q,
                            const CacheHashFrame& frame) {
  Hasher h;
  h.add(q.key);
  h.add_bits(records[begin].params.z);
  h.add(uint64_t(frame.colour_encoding ? 1 : 0) + 2 * uint64_t(frame.second_flag ? 1 : 0));
  h.add_bits(q.scale);
  h.add_bits(q.size[0]);
  h.add_bits(q.size[1]);
  if (frame.style_value) {
    h.add(1);
    h.add(*frame.style_value);
  } else {
    h.add(0);
  }
  const float ox = q.origin[0], oy = q.origin[1];
  for (size_t i = begin + 1; i < records.size(); ++i) {
    const Instance& r = records[i];
    h.add(sixty_fourths(r.rect.x - ox));
    h.add(sixty_fourths(r.rect.y - oy));
    h.add(sixty_fourths(r.rect.z));
    h.add(sixty_fourths(r.rect.w));
    h.add_vec(r.radii);
    h.add_vec(r.fill);
    h.add_vec(r.border);
    h.add_vec(r.params);
    h.add_vec(r.uv);
    const float edges[4] = {r.clip.x, r.clip.y, r.clip.z, r.clip.w};
    for (int k = 0; k < 4; ++k) {
      const float o = (k % 2 == 0) ? ox : oy;
      // Edges of a million or more go in as they are. Subtracting the origin would make an
      // effectively unlimited clip hash differently each time the element moves. A NaN edge takes
      // the same branch.
      if (std::fabs(edges[k]) < 1000000.0f) {
        h.add(sixty_fourths(edges[k] - o));
      } else {
        h.add_bits(edges[k]);
      }
    }
    h.add(r.fade.x);
    h.add(r.fade.y);
    h.add(r.fade.z);
    h.add(r.fade.w);
  }
  return h.h == 0 ? 1 : h.h;
}

void cache_layer_write_claim(InstanceStream& s, uint32_t begin, const Vec4& rect, uint64_t key, uint64_t hash) {
  if (begin >= s.instances.size()) fatal("a cache claim is written at its begin record (record " + std::to_string(begin) + ")");
  Instance& b = s.instances[begin];
  // All writes through b come before the push_back below, which may reallocate the records and
  // leave b dangling. The begin record's blur and clip stay as they were.
  b.rect = rect;
  b.radii = split_id_u64(key);
  b.uv = split_id_u64(hash);
  b.params.w = 1.0f;
  s.instances.push_back(layer_end_instance());
  // Spring ids run parallel to the records, so the new end record needs one too and takes that of
  // the begin record.
  if (s.gpu_springs && s.spring_ids.size() < s.instances.size()) {
    s.spring_ids.resize(s.instances.size(), instance_stream_spring_id(s, begin));
  }
}

void cache_layer_forget(LayerCacheMap& entries, uint64_t key) { entries.erase(key); }

bool cache_layer_close(InstanceStream& s, LayerCacheMap& entries, const CacheLayerRequest& q, size_t video_mark,
                       const CacheHashFrame& frame) {
  const uint32_t begin = q.begin;
  if (begin >= s.instances.size() || instance_kind(s.instances[begin]) != InstanceKind::LayerBegin)
    fatal("a cache scope is closed at its begin record (record " + std::to_string(begin) + ")");
  const float m = blur_margin(s.instances[begin].params.z);
  // A scope holding only a video surface is not empty, even though it has no records after its
  // begin.
  if (begin + 1 == s.instances.size() && s.videos.size() <= video_mark) {
    instance_stream_drop_empty_begin(s, begin);
    cache_layer_forget(entries, q.key);
    return false;
  }

  // The bounds start from the element's own rect, so the layer covers it even if the content is
  // smaller.
  Vec4 b{q.origin[0], q.origin[1], q.origin[0] + q.size[0], q.origin[1] + q.size[1]};
  auto add = [&](const Vec4& box) {
    b = {std::min(b.x, box.x), std::min(b.y, box.y), std::max(b.z, box.z), std::max(b.w, box.w)};
  };
  std::vector<std::optional<Turn>> nested;
  auto place = [&](Vec4 box, const Vec4& clip) {
    box = {std::max(box.x, clip.x), std::max(box.y, clip.y), std::min(box.z, clip.z), std::min(box.w, clip.w)};
    // Written as a negation so that a box with a NaN edge is dropped as well as an empty one.
    if (!(box.x < box.z && box.y < box.w)) return;
    // Innermost rotation first, as each one leads into the space of the scope around it. Scopes
    // without a rotation hold an empty slot so that every end record pops its own begin.
    for (auto it = nested.rbegin(); it != nested.rend(); ++it)
      if (*it) box = turned(box, **it);
    add(box);
  };
  for (size_t i = begin + 1; i < s.instances.size(); ++i) {
    const Instance& r = s.instances[i];
    const InstanceKind kind = instance_kind(r);
    if (kind == InstanceKind::LayerEnd) {
      if (!nested.empty()) nested.pop_back();
      continue;
    }
    Vec4 box{r.rect.x, r.rect.y, r.rect.x + r.rect.z, r.rect.y + r.rect.w};
    if (kind == InstanceKind::LayerBegin) {
      const float g = blur_margin(r.params.z);
      box = {box.x - g, box.y - g, box.z + g, box.w + g};
      std::optional<Turn> t;
      if (r.border.y != 0.0f) {
        t = Turn{r.border.y, r.border.z, r.border.w};
        box = turned(box, *t);
      }
      // Placed before its own turn is pushed; the box is already turned, and pushing first would
      // turn it twice.
      place(box, r.clip);
      nested.push_back(t);
      continue;
    }
    const float g = grow_of(r);
    box = {box.x - g, box.y - g, box.z + g, box.w + g};
    if (kind == InstanceKind::Glyph && r.params.x != 0.0f)
      box = turned(box, Turn{r.params.x, r.rect.x + r.rect.z / 2, r.rect.y + r.rect.w / 2});
    place(box, r.clip);
  }
  // The min keeps subspan within range when the mark lies past the end of the list.
  for (const VideoSurfaceDraw& v : std::span(s.videos).subspan(std::min(video_mark, s.videos.size())))
    place({v.rect.x, v.rect.y, v.rect.x + v.rect.z, v.rect.y + v.rect.w}, v.clip);

  // Rounds outwards to whole pixels after adding the blur margin: 10.3 to 50.2 with a margin of 8
  // becomes 2 to 59.
  const float x0 = std::floor(b.x - m), y0 = std::floor(b.y - m);
  const float x1 = std::ceil(b.z + m), y1 = std::ceil(b.w + m);
  const float w = std::max(x1 - x0, 0.0f), h = std::max(y1 - y0, 0.0f);
  if (w > float(kLargestCacheSide) || h > float(kLargestCacheSide)) {
    cache_layer_forget(entries, q.key);
    close_layer_scope(s, begin, video_mark);
    return false;
  }
  CacheLayerRequest sized = q;
  // Hashed before the claim is written, since the claim appends an end record that would otherwise
  // be hashed too.
  const uint64_t hash = cache_content_hash(s.instances, begin, sized, frame);
  LayerCacheEntry e;
  e.key = q.key;
  e.rescale_pending = q.rescale_pending;
  e.rescale_target = q.rescale_target;
  e.rescale_since = q.rescale_since;
  e.content_hash = hash;
  // Kept relative to the origin so that Walk::cache_extent can place them wherever the element is
  // next.
  e.bounds = {x0 - q.origin[0], y0 - q.origin[1], x1 - q.origin[0], y1 - q.origin[1]};
  e.stamp = frame.commit_generation;
  e.scale = q.scale;
  e.device_scale = q.device_scale;
  entries[q.key] = e;
  cache_layer_write_claim(s, begin, {x0, y0, w, h}, q.key, hash);
  return true;
}

// A pattern equal to the key matches whatever the path. Otherwise both must end in "/key", and the
// segments before it are compared from the back, skipping path segments that start with '#'.
// Pattern "list/row" names key "row" at "app/list/#3/row": "#3" is skipped, "list" matches and the
// leading "app" is left over.
bool key_path_match(std::string_view pattern, std::string_view path, std::optional<std::string_view> key) {
  if (!key) return false;
  const std::string_view k = *key;
  if (pattern == k) return true;
  if (pattern.size() <= k.size() + 1 || !pattern.ends_with(k) || pattern[pattern.size() - k.size() - 1] != '/')
    return false;
  if (path.size() <= k.size() || !path.ends_with(k) || path[path.size() - k.size() - 1] != '/') return false;
  std::string_view p = pattern.substr(0, pattern.size() - k.size() - 1);
  std::string_view q = path.substr(0, path.size() - k.size() - 1);
  auto last = [](std::string_view& s) {
    const size_t at = s.rfind('/');
    std::string_view seg = at == std::string_view::npos ? s : s.substr(at + 1);
    s = at == std::string_view::npos ? std::string_view{} : s.substr(0, at);
    return seg;
  };
  bool q_done = q.empty();
  while (!p.empty()) {
    const std::string_view want = last(p);
    bool found = false;
    std::string_view seg;
    while (!q_done) {
      seg = last(q);
      q_done = q.empty();
      if (!seg.starts_with('#')) {
        found = true;
        break;
      }
    }
    // The nearest unskipped segment has to match; the search does not go on past it, so "list/row"
    // does not name "list/app/row".
    if (!found || seg != want) return false;
  }
  return true;
}

}  // namespace zarn
