/*
 * Copies drawn pictures into shared CPU pages and reports where each one lies. A draw picks the
 * animation frame and mip level, finds or makes a slot for the picture and level, and copies
 * texels only when the revision or frame differs from what the slot holds. Copies widen the page's
 * dirty range, which the renderer takes. The end of the frame shifts the pages' used flags, drops
 * entries and trims pages, so it must run after the frame's draws.
 */
#include "zarn/src/image/atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace zarn {
namespace {

constexpr uint32_t kMaxDrawSide = 8192;

bool standard_size(uint32_t w, uint32_t h) { return w <= kImageAtlasPageSide && h <= kImageAtlasPageSide; }

ImageAtlasPage fresh_page(uint32_t w, uint32_t h) {
  ImageAtlasPage p;
  // A standard page starts with 64 of its 1024 rows, 262144 bytes, and hold_rows adds more on
  // demand. An oversize page gets all its rows at once.
  p.pixels.assign(size_t(w) * (standard_size(w, h) ? std::min(h, kImageAtlasFirstRows) : h) * 4, 0);
  p.width = w;
  p.height = h;
  return p;
}

struct Frame {
  const MipChain* mips = nullptr;  // null: the straight-alpha pixels
  uint64_t index = 0;
  DrawState state = DrawState::Still;
  double next_change = 0;
};

// Frame 0 is the decoded picture's own mip chain and frame i is a.frames[i - 1]. The end times are
// running totals within one loop. With ends 0.1 and 0.3 and 0.75 s elapsed, two loops are done, t
// is 0.15, the index is 1 and the next change falls at start + 0.9.
Frame choose_frame(ImageAtlas& atlas, uint64_t image_id, const PixelState& s, bool animate, double now) {
  Frame f;
  if (!s.decoded) return f;
  f.mips = &s.decoded->mips;
  if (!animate || !s.decoded->animation) return f;
  const ImageAnimation& a = *s.decoded->animation;
  // try_emplace keeps an existing start time, so only the first draw sets the clock.
  const double start = atlas.start_times.try_emplace(image_id, now).first->second;
  const size_t n = a.end_times.size();
  const double total = a.end_times.back();
  const double elapsed = std::max(now - start, 0.0);
  const double loops = std::floor(elapsed / total);
  if (a.loop_limited && loops >= double(a.play_count)) {
    // After its last loop the picture rests on its final frame; the state stays Still, so no
    // further change is announced.
    f.index = n - 1;
  } else {
    const double t = elapsed - total * loops;
    // A time exactly on a frame's end belongs to the next frame. The cap keeps the index valid
    // should rounding bring t up to the total.
    f.index = std::min<uint64_t>(std::upper_bound(a.end_times.begin(), a.end_times.end(), t) - a.end_times.begin(), n - 1);
    f.next_change = start + total * loops + a.end_times[f.index];
    f.state = DrawState::Animating;
  }
  if (f.index > 0) f.mips = &a.frames[f.index - 1];
  return f;
}

// Shelf packing into an existing page; false when it does not fit.
bool fit(ImageAtlasPage& p, uint32_t w, uint32_t h, uint32_t& x, uint32_t& y) {
  if (p.width < w || p.height < h) return false;
  // A picture that would cross the right edge opens a new shelf below the tallest picture of the
  // current one: at cursor 1000 on a 1024 page, a width of 50 does not fit.
  if (p.cursor_x + uint64_t(w) > p.width) {
    p.shelf_top += p.shelf_height;
    p.cursor_x = 0;
    p.shelf_height = 0;
  }
  if (p.shelf_top + uint64_t(h) > p.height) return false;
  x = p.cursor_x;
  y = p.shelf_top;
  p.cursor_x += w;
  p.shelf_height = std::max(p.shelf_height, h);
  return true;
}

// Tries the pages in order, then, for standard sizes, takes over an idle page, and only then adds
// a new one. The caller must look the page up afterwards, since pages can be rebuilt or the vector
// reallocated here.
AtlasEntry place(ImageAtlas& atlas, uint32_t w, uint32_t h) {
  const bool oversize = !standard_size(w, h);
  const uint32_t pw = oversize ? w : kImageAtlasPageSide, ph = oversize ? h : kImageAtlasPageSide;
  AtlasEntry e;
  e.width = w;
  e.height = h;
  for (size_t i = 0; i < atlas.pages.size(); ++i) {
    ImageAtlasPage& p = atlas.pages[i];
    // A page whose pixels were released is rebuilt at the size needed now. It keeps its index and
    // its used flags, which fresh_page would reset.
    if (p.pixels.empty()) {
      const bool last = p.used_last_frame, now = p.used_this_frame;
      p = fresh_page(pw, ph);
      p.used_last_frame = last;
      p.used_this_frame = now;
    }
    if (fit(p, w, h, e.x, e.y)) {
      e.page = i;
      return e;
    }
  }
  if (!oversize) {
    for (size_t i = 0; i < atlas.pages.size(); ++i) {
      ImageAtlasPage& p = atlas.pages[i];
      if (!standard_size(p.width, p.height) || p.used_this_frame || p.used_last_frame) continue;
      if (p.shelf_top + p.shelf_height == 0) continue;
      // The old entries must go before the space is handed out again, or they would point at the
      // new picture's texels. Their pictures are placed and copied afresh when next drawn.
      std::erase_if(atlas.entries, [&](const auto& kv) { return kv.second.page == i; });
      p.cursor_x = w;
      p.shelf_top = 0;
      p.shelf_height = h;
      e.page = i;
      e.x = e.y = 0;
      return e;
    }
  }
  ImageAtlasPage p = fresh_page(pw, ph);
  p.cursor_x = w;
  p.shelf_height = h;
  atlas.pages.push_back(std::move(p));
  e.page = atlas.pages.size() - 1;
  e.x = e.y = 0;
  return e;
}

// The page's pixels reach at least `bottom` rows, by doubling, the new rows zero.
void hold_rows(ImageAtlasPage& p, uint32_t bottom) {
  uint32_t rows = std::max(atlas_page_rows(p), 1u);
  if (bottom <= rows) return;
  while (rows < bottom && rows < p.height) rows *= 2;
  // Added rows leave the existing ones in place because the row length does not change. A page
  // with 64 rows that must reach row 200 grows to 256.
  p.pixels.resize(size_t(p.width) * std::min(rows, p.height) * 4, 0);
}

}  // namespace

uint32_t atlas_page_rows(const ImageAtlasPage& page) {
  return page.width == 0 ? 0 : uint32_t(page.pixels.size() / (size_t(page.width) * 4));
}

FrameForDraw pixels_frame_for_draw(ImageAtlas& atlas, const Pixels& px, float draw_width, float draw_height,
                                   bool animate, double now) {
  // Held for the whole call, so a worker's installation waits until the copy is done.
  std::lock_guard g(px.state->lock);
  const PixelState& s = px.state->state;
  FrameForDraw out;
  // A size out of range returns the default result, whose state is Nothing, before the atlas is
  // touched.
  if (s.width < 1 || s.width > kMaxDrawSide || s.height < 1 || s.height > kMaxDrawSide) return out;
  const Frame f = choose_frame(atlas, px.image_id, s, animate, now);

  // The smallest level that still covers the target in both directions.
  uint64_t level = 0;
  const uint8_t* texels = s.rgba.data();
  uint32_t w = s.width, h = s.height;
  if (f.mips) {
    // Clamping to the picture's own size makes an enlarged draw use level 0. With levels 400x300,
    // 200x150, 100x75 and 50x37, a 90x70 draw stops at 100x75.
    const float tw = std::min(float(s.width), std::max(1.0f, draw_width));
    const float th = std::min(float(s.height), std::max(1.0f, draw_height));
    while (level + 1 < f.mips->size() && float((*f.mips)[level + 1].width) >= tw &&
           float((*f.mips)[level + 1].height) >= th) {
      ++level;
    }
    const MipLevel& l = (*f.mips)[level];
    texels = l.rgba.data();
    w = l.width;
    h = l.height;
  }

  const std::pair<uint64_t, uint64_t> key{px.image_id, level};
  auto it = atlas.entries.find(key);
  // A picture whose size changed no longer fits its slot and is placed anew; the old area stays
  // taken until the page's shelves are reset.
  if (it != atlas.entries.end() && (it->second.width != w || it->second.height != h)) {
    atlas.entries.erase(it);
    it = atlas.entries.end();
  }
  if (it == atlas.entries.end()) it = atlas.entries.emplace(key, place(atlas, w, h)).first;
  AtlasEntry& e = it->second;
  ImageAtlasPage& page = atlas.pages[e.page];
  page.used_this_frame = true;
  if (e.revision != s.revision || e.frame != f.index) {
    e.revision = s.revision;
    e.frame = f.index;
    // The rows must exist before the copy writes to them. The copy then goes row by row because
    // the page's rows are usually longer than the picture's.
    hold_rows(page, e.y + h);
    for (uint32_t row = 0; row < h; ++row) {
      std::memcpy(&page.pixels[(size_t(e.y + row) * page.width + e.x) * 4], texels + size_t(row) * w * 4, size_t(w) * 4);
    }
    if (page.dirty) {
      // One range covers all changes, including untouched rows between them: [0, 10) and [50, 60)
      // become [0, 60).
      page.dirty_top = std::min(page.dirty_top, e.y);
      page.dirty_bottom = std::max(page.dirty_bottom, e.y + h);
    } else {
      page.dirty = true;
      page.dirty_top = e.y;
      page.dirty_bottom = e.y + h;
    }
  }
  out.x = e.x;
  out.y = e.y;
  out.width = w;
  out.height = h;
  out.page = e.page;
  out.premultiplied = s.decoded != nullptr;
  out.state = f.state;
  out.next_change = f.next_change;
  return out;
}

void image_atlas_end_frame(ImageAtlas& atlas) {
  // A standard first page keeps its entries even when nothing on it was drawn; entries on other
  // pages go as soon as a frame passes without using the page.
  const bool protect0 = !atlas.pages.empty() && standard_size(atlas.pages[0].width, atlas.pages[0].height);
  std::erase_if(atlas.entries, [&](const auto& kv) {
    const uint64_t p = kv.second.page;
    if (p == 0 && protect0) return false;
    return !atlas.pages[p].used_this_frame;
  });
  std::set<uint64_t> live_ids;
  std::vector<bool> page_live(atlas.pages.size(), false);
  for (const auto& [key, e] : atlas.entries) {
    live_ids.insert(key.first);
    page_live[e.page] = true;
  }
  // A picture that comes back later starts its animation from the first frame.
  std::erase_if(atlas.start_times, [&](const auto& kv) { return !live_ids.count(kv.first); });
  for (size_t i = 0; i < atlas.pages.size(); ++i) {
    ImageAtlasPage& p = atlas.pages[i];
    p.used_last_frame = p.used_this_frame;
    p.used_this_frame = false;
    if (page_live[i]) continue;
    // With no entries left, the shelves restart at the top and nothing needs uploading. An
    // oversize page also frees its pixels, which place takes as the sign to rebuild it.
    p.cursor_x = p.shelf_top = p.shelf_height = 0;
    p.dirty = false;
    if (!standard_size(p.width, p.height)) p.pixels = {};
  }
  size_t keep = 0;
  for (size_t i = 0; i < page_live.size(); ++i) {
    // Only pages after the last live one are removed, because entries refer to pages by index. If
    // pages 0 and 2 of four are live, three remain.
    if (page_live[i]) keep = i + 1;
  }
  atlas.pages.resize(keep);
}

std::optional<std::pair<uint32_t, uint32_t>> atlas_page_take_dirty(ImageAtlasPage& page) {
  if (!page.dirty) return std::nullopt;
  page.dirty = false;
  return std::pair{page.dirty_top, page.dirty_bottom};
}

void image_atlas_mark_all_dirty(ImageAtlas& atlas) {
  for (ImageAtlasPage& p : atlas.pages) {
    if (p.pixels.empty()) continue;
    p.dirty = true;
    p.dirty_top = 0;
    p.dirty_bottom = atlas_page_rows(p);
  }
}

}  // namespace zarn
