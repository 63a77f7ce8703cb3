#pragma once
// Between a chosen cursor and the pointer picture the desktop shows: each window's cursor
// state (an unchanged cursor costs no platform call), named cursors, the hidden cursor and
// cursors from an element's own picture. The hidden and picture cursors can only be made while
// the event loop runs a callback: they wait per window until the loop's about-to-wait step,
// which decodes, scales and makes them and keeps them in a small cache. UI thread only; the
// stores are the thread's.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/el/cursor.h"
#include "zarn/src/platform/sdl_cursor.h"

namespace zarn {

// What the cursor work asks of the windowing library; windows are named by their ids.
struct CursorPlatform {
  std::function<bool(uint32_t window)> alive;
  std::function<void(uint32_t window, std::string_view css_name)> show_named;
  std::function<Result<PlatformCursor>(std::span<const uint8_t> rgba, uint16_t width, uint16_t height, uint16_t hot_x,
                                       uint16_t hot_y)>
      make;
  std::function<void(uint32_t window, const PlatformCursor&)> show;
};

// SDL's.
const CursorPlatform& sdl_cursor_platform();

// A window's cursor as last applied while the pointer was in it.
struct WindowCursorState {
  std::optional<Cursor> current;
  float scale = 0;  // the scale factor the current picture cursor was made for
};

// The CSS name a named kind shows; "default" for the hidden and picture kinds.
std::string_view cursor_css_name(CursorKind kind);

// Applies the cursor to the window at its scale factor; outside the window it is the arrow.
void window_cursor_set(WindowCursorState& state, uint32_t window, float scale, const Cursor& cursor,
                       bool pointer_inside, const CursorPlatform& platform);

// A cached picture cursor: the platform's, or none for a picture that failed (it shows the arrow).
struct CachedCursor {
  std::optional<PlatformCursor> cursor;
};
// Looks the picture up at the scale (bit-equal); a hit becomes the most recently used.
std::optional<CachedCursor> cursor_cache_lookup(const CursorImage& image, float scale);

// The cursor part of the loop's about-to-wait step: the waiting picture cursors are made and
// shown, then the hidden ones.
void cursor_requests_complete(const CursorPlatform& platform);

// The cache's limits: entries and bytes of pixels; the newest entry always stays.
inline constexpr size_t kCursorCacheEntries = 32;
inline constexpr uint64_t kCursorCacheBytes = 8388608;
inline constexpr uint32_t kCursorImageMaxSide = 256;

// What every window of the thread shares: the waiting requests (one per window each), the
// transparent cursor once made, and the cache from least to most recently used.
struct CursorStores {
  struct ImageRequest {
    CursorImage image;
    uint32_t window = 0;
    float scale = 0;
  };
  struct Entry {
    CursorImage image;
    float scale = 0;
    CachedCursor result;
    uint64_t size = 0;  // bytes of pixels, 0 for a failed picture
  };
  std::vector<ImageRequest> images;
  std::vector<uint32_t> hidden;
  std::optional<PlatformCursor> transparent;
  bool transparent_refused = false;  // the platform can't make it: said once, the pointer stays
  std::vector<Entry> cache;
  uint64_t cache_bytes = 0;
};
CursorStores& cursor_stores();

}  // namespace zarn
