/*
 * Turns a cursor choice into platform calls, at once where that is possible and otherwise in the
 * loop's about-to-wait step. window_cursor_set drops unchanged choices, shows named cursors and
 * cached pictures directly, and queues the rest in the thread's stores. cursor_requests_complete
 * then empties those queues: it decodes, scales and makes each picture not yet cached, records the
 * result, failures included, and shows it. Both go through cursor_cache_lookup, which also keeps
 * the cache ordered by last use, so eviction can take from the front.
 */
#include "zarn/src/window/cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/image/still.h"

namespace zarn {
namespace {

// Indexed by the numeric value of CursorKind, so the order here has to follow the enum's; a value
// past the end falls back to the first name.
constexpr std::array<std::string_view, 13> kCssNames = {"default",  "pointer",     "text",      "grab",     "grabbing",
                                                        "not-allowed", "move",     "col-resize", "row-resize",
                                                        "crosshair", "cell",       "zoom-in",   "zoom-out"};

// Compares bits, not values: a NaN scale equals itself and so can still be found in the cache,
// where == would miss it forever.
bool same_scale(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

uint32_t saturate_u32(double v) {
  // Written as a negation so that NaN also gives 0; converting NaN, a negative or a too large
  // double to uint32_t is undefined.
  if (!(v > 0)) return 0;
  if (v >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return uint32_t(v);
}

// One axis of the triangle filter: for each output sample the input samples it weighs.
struct Tap {
  uint32_t first = 0;
  std::vector<float> weights;
};
std::vector<Tap> triangle_taps(uint32_t in, uint32_t out) {
  const double ratio = double(in) / double(out);
  // When shrinking, the triangle widens with the ratio so that no input sample is skipped; when
  // enlarging it stays one sample wide, which is linear interpolation. From 4 samples to 2, the
  // ratio and support are 2 and the first centre is 0.5, so inputs 0 to 3 weigh 0.75, 0.75, 0.25
  // and 0 before they are normalised.
  const double support = std::max(1.0, ratio);
  std::vector<Tap> taps(out);
  for (uint32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) * ratio - 0.5;
    const int64_t lo = std::max<int64_t>(0, int64_t(std::floor(centre - support)));
    const int64_t hi = std::min<int64_t>(int64_t(in) - 1, int64_t(std::ceil(centre + support)));
    Tap& t = taps[o];
    t.first = uint32_t(lo);
    double sum = 0;
    for (int64_t i = lo; i <= hi; ++i) {
      const double w = std::max(0.0, 1.0 - std::abs(double(i) - centre) / support);
      t.weights.push_back(float(w));
      sum += w;
    }
    // Scaling the weights to a sum of 1 makes up for samples cut off at the borders, which would
    // otherwise come out darker and more transparent.
    if (sum > 0)
      for (float& w : t.weights) w = float(w / sum);
  }
  return taps;
}

std::vector<uint8_t> resize_nearest(const RgbaPicture& p, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    // The product is taken in 64 bits so it can't overflow. Rounding down spreads the source
    // evenly: 2 rows stretched to 4 read rows 0, 0, 1, 1.
    const uint32_t sy = std::min(p.height - 1, uint32_t(uint64_t(y) * p.height / h));
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t sx = std::min(p.width - 1, uint32_t(uint64_t(x) * p.width / w));
      std::memcpy(&out[(size_t(y) * w + x) * 4], &p.rgba[(size_t(sy) * p.width + sx) * 4], 4);
    }
  }
  return out;
}

// Premultiplied, filtered, then straight again.
std::vector<uint8_t> resize_smooth(const RgbaPicture& p, uint32_t w, uint32_t h) {
  // Filtering straight colours would let the hidden colour of transparent pixels bleed into the
  // edges; weighting by alpha first prevents that.
  std::vector<float> pre(p.rgba.size());
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    const uint32_t a = p.rgba[i + 3];
    for (int c = 0; c < 3; ++c) pre[i + c] = float((p.rgba[i + c] * a + 127) / 255);
    pre[i + 3] = float(a);
  }
  const std::vector<Tap> xs = triangle_taps(p.width, w), ys = triangle_taps(p.height, h);
  // The filter is separable: this pass narrows or widens the rows while keeping the source height,
  // and the next one combines those rows vertically.
  std::vector<float> rows(size_t(w) * p.height * 4, 0.0f);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (size_t k = 0; k < xs[x].weights.size(); ++k)
        for (int c = 0; c < 4; ++c)
          rows[(size_t(y) * w + x) * 4 + c] += xs[x].weights[k] * pre[(size_t(y) * p.width + xs[x].first + k) * 4 + c];
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      float v[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < ys[y].weights.size(); ++k)
        for (int c = 0; c < 4; ++c) v[c] += ys[y].weights[k] * rows[(size_t(ys[y].first + k) * w + x) * 4 + c];
      uint32_t px[4];
      for (int c = 0; c < 4; ++c) px[c] = uint32_t(std::clamp(std::lround(v[c]), 0L, 255L));
      uint8_t* o = &out[(size_t(y) * w + x) * 4];
      o[3] = uint8_t(px[3]);
      // Alpha 0 has no colour to recover and would divide by zero. Rounding can leave a colour
      // just above its alpha, hence the cap: 101 at alpha 100 gives 258, stored as 255.
      for (int c = 0; c < 3; ++c) o[c] = px[3] == 0 ? 0 : uint8_t(std::min(255u, (px[c] * 255 + px[3] / 2) / px[3]));
    }
  return out;
}

// A picture cursor made from its image at the scale, or the reason it shows the arrow.
Result<std::pair<PlatformCursor, uint64_t>> make_image_cursor(const CursorImage& image, float scale,
                                                              const CursorPlatform& platform) {
  const std::span<const uint8_t> bytes = image.bytes ? std::span<const uint8_t>(*image.bytes) : std::span<const uint8_t>();
  Result<RgbaPicture> decoded = still_decode(bytes);
  if (!decoded) return error(decoded.error());
  const RgbaPicture& pic = *decoded;
  if (pic.width > kCursorImageMaxSide || pic.height > kCursorImageMaxSide)
    return error(std::to_string(pic.width) + "\u00d7" + std::to_string(pic.height) + " px is over the " +
                 std::to_string(kCursorImageMaxSide) + " px limit");
  // A picture has its own pixel size at scale 2, which also stands in for an unusable scale. A
  // side of 64 at scale 1.5 becomes 48, while the hotspot is multiplied by the whole scale, so 8
  // becomes 12.
  const double e = std::isfinite(scale) && scale > 0 ? double(scale) : 2.0;
  const uint32_t w = std::max(1u, saturate_u32(std::round(pic.width * e * 0.5)));
  const uint32_t h = std::max(1u, saturate_u32(std::round(pic.height * e * 0.5)));
  // The hotspot has to lie inside the picture, so it is held to the last pixel; a negative or NaN
  // one becomes 0. w and h are at least 1 here, so the subtraction can't wrap.
  const uint32_t hx = std::min(w - 1, saturate_u32(std::floor(image.hotspot[0] * e)));
  const uint32_t hy = std::min(h - 1, saturate_u32(std::floor(image.hotspot[1] * e)));
  // Has to come before the casts to uint16_t below, which would silently wrap.
  if (w > 65535 || h > 65535) return error(std::to_string(w > 65535 ? w : h) + " px is too big");
  std::vector<uint8_t> rgba;
  if (w == pic.width && h == pic.height)
    rgba = pic.rgba;
  else
    rgba = image.pixelated ? resize_nearest(pic, w, h) : resize_smooth(pic, w, h);
  Result<PlatformCursor> made = platform.make(rgba, uint16_t(w), uint16_t(h), uint16_t(hx), uint16_t(hy));
  if (!made) return error(made.error());
  return std::pair{*made, uint64_t(w) * h * 4};
}

// Evicts from the front, the least recently used end, until both limits hold, but keeps the entry
// just added even if it alone is over. Pictures of 512 by 512 take 1 MiB each, so the ninth pushes
// out the first; failed ones count 0 bytes and are bounded by the entry limit.
void cache_insert(CursorStores& s, CursorStores::Entry entry) {
  s.cache_bytes += entry.size;
  s.cache.push_back(std::move(entry));
  while (s.cache.size() >= 2 && (s.cache.size() > kCursorCacheEntries || s.cache_bytes > kCursorCacheBytes)) {
    s.cache_bytes -= s.cache.front().size;
    s.cache.erase(s.cache.begin());
  }
}

void show_cached(uint32_t window, const CachedCursor& c, const CursorPlatform& platform) {
  if (c.cursor)
    platform.show(window, *c.cursor);
  else
    platform.show_named(window, "default");
}

}  // namespace

const CursorPlatform& sdl_cursor_platform() {
  static const CursorPlatform p{sdl_window_alive, sdl_cursor_show_named, sdl_cursor_make, sdl_cursor_show};
  return p;
}

CursorStores& cursor_stores() {
  thread_local CursorStores stores;
  return stores;
}

std::string_view cursor_css_name(CursorKind kind) {
  const auto i = size_t(kind);
  return i < kCssNames.size() ? kCssNames[i] : kCssNames[0];
}

// The state is updated before the early returns, so it reflects the latest choice even when
// nothing is sent. A picture is unchanged if both cursor and scale match; for other kinds the kind
// is enough.
void window_cursor_set(WindowCursorState& state, uint32_t window, float scale, const Cursor& cursor,
                       bool pointer_inside, const CursorPlatform& platform) {
  Cursor chosen = cursor;
  const std::optional<Cursor> old = state.current;
  if (cursor.kind == CursorKind::Image && pointer_inside) {
    const float old_scale = state.scale;
    state.current = cursor;
    state.scale = scale;
    if (old && *old == cursor && same_scale(old_scale, scale)) return;
  } else if (pointer_inside) {
    state.current = cursor;
    if (old && old->kind == cursor.kind) return;
  } else {
    // An empty state means the pointer is outside: a second call from outside does nothing, and
    // coming back in applies the cursor again even if it is the same one.
    chosen = Cursor{};
    state.current.reset();
    if (!old) return;
  }
  // A newer choice always wins over what still waits for this window.
  CursorStores& s = cursor_stores();
  // Reached only for a changed cursor, so repeating the same choice leaves its waiting request in
  // the queue.
  std::erase_if(s.images, [&](const CursorStores::ImageRequest& r) { return r.window == window; });
  std::erase(s.hidden, window);
  switch (chosen.kind) {
    case CursorKind::Hidden:
      if (s.transparent)
        platform.show(window, *s.transparent);
      else
        s.hidden.push_back(window);
      break;
    case CursorKind::Image: {
      if (!chosen.image) {
        platform.show_named(window, "default");
        break;
      }
      // A hit may be a picture that failed before; it shows the arrow without being queued and
      // decoded again.
      if (std::optional<CachedCursor> hit = cursor_cache_lookup(*chosen.image, scale))
        show_cached(window, *hit, platform);
      else
        s.images.push_back(CursorStores::ImageRequest{*chosen.image, window, scale});
      break;
    }
    default:
      platform.show_named(window, cursor_css_name(chosen.kind));
      break;
  }
}

// The result is returned by value, so it stays usable after the entry is moved or evicted. Moving
// an entry to the back leaves cache_bytes as it was.
std::optional<CachedCursor> cursor_cache_lookup(const CursorImage& image, float scale) {
  CursorStores& s = cursor_stores();
  for (size_t i = 0; i < s.cache.size(); ++i) {
    if (!(s.cache[i].image == image) || !same_scale(s.cache[i].scale, scale)) continue;
    CursorStores::Entry hit = std::move(s.cache[i]);
    s.cache.erase(s.cache.begin() + ptrdiff_t(i));
    s.cache.push_back(std::move(hit));
    return s.cache.back().result;
  }
  return std::nullopt;
}

void cursor_requests_complete(const CursorPlatform& platform) {
  CursorStores& s = cursor_stores();
  // The list is taken out first, so a request added by a platform call waits for the next step
  // instead of disturbing this loop.
  for (CursorStores::ImageRequest& r : std::exchange(s.images, {})) {
    if (!platform.alive(r.window)) continue;
    // Looked up again because an earlier request in this batch may have made the same picture for
    // another window.
    std::optional<CachedCursor> result = cursor_cache_lookup(r.image, r.scale);
    if (!result) {
      Result<std::pair<PlatformCursor, uint64_t>> made = make_image_cursor(r.image, r.scale, platform);
      // Starts out as a failure, with no cursor and 0 bytes, and is cached that way if making it
      // fails, so a bad picture isn't decoded and logged at each request while its entry lasts.
      CursorStores::Entry entry{r.image, r.scale, {}, 0};
      if (made) {
        entry.result.cursor = made->first;
        entry.size = made->second;
      } else {
        log("cursor image (" + std::to_string(r.image.bytes ? r.image.bytes->size() : 0) +
            " bytes) shows the arrow instead: " + made.error());
      }
      result = entry.result;
      cache_insert(s, std::move(entry));
    }
    show_cached(r.window, *result, platform);
  }
  const std::vector<uint32_t> hidden = std::exchange(s.hidden, {});
  if (hidden.empty()) return;
  if (!s.transparent) {
    static const uint8_t kClear[4] = {0, 0, 0, 0};
    Result<PlatformCursor> made = platform.make(kClear, 1, 1, 0, 0);
    // The windows taken from the list are dropped here and keep their pointer. A later hide queues
    // again and retries, without a second log line.
    if (!made) {
      if (!std::exchange(s.transparent_refused, true))
        log("couldn't hide the pointer, it stays as it is: " + made.error());
      return;
    }
    s.transparent = *made;
  }
  for (uint32_t w : hidden)
    if (platform.alive(w)) platform.show(w, *s.transparent);
}

}  // namespace zarn
