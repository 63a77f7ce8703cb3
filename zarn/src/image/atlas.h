#pragma once
// The image atlas: each runtime's CPU-side pages into which drawn pictures are copied, shelf
// by shelf. Paint asks pixels_frame_for_draw for each picture (frame and mip level chosen,
// texels copied only when the content or frame changed); the GPU renderer keeps one texture
// per page and uploads the dirty rows; the frame's end evicts what was not drawn.
// UI thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "zarn/src/image/pixels.h"

namespace zarn {

inline constexpr uint32_t kImageAtlasPageSide = 1024;
// A standard page's pixels hold this many rows at first and double as its shelves reach
// further: a window showing one small picture keeps a few hundred KiB, not 4 MiB.
inline constexpr uint32_t kImageAtlasFirstRows = 64;

struct ImageAtlasPage {
  // RGBA, width * 4 bytes a row, zero-filled when made; rows below those held read as zero.
  // Empty: the page holds no picture (an oversize page that lost its pictures) and needs no
  // texture.
  std::vector<uint8_t> pixels;
  // Rows [dirty_top, dirty_bottom) changed since the renderer's last upload.
  bool dirty = false;
  uint32_t dirty_top = 0;
  uint32_t dirty_bottom = 0;
  // 1024, or exactly the size of the one oversize picture it was made for.
  uint32_t width = 0;
  uint32_t height = 0;
  // The open shelf: where the next picture goes, its top row and its tallest picture.
  uint32_t cursor_x = 0;
  uint32_t shelf_top = 0;
  uint32_t shelf_height = 0;
  bool used_last_frame = false;
  bool used_this_frame = false;
};

// What was last copied for one (image id, level): all frames of a picture share the slot.
struct AtlasEntry {
  uint64_t page = 0;
  uint64_t revision = 0;
  uint64_t frame = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct ImageAtlas {
  std::vector<ImageAtlasPage> pages;
  std::map<std::pair<uint64_t, uint64_t>, AtlasEntry> entries;
  // When each animated picture was first drawn (frame-clock seconds).
  std::map<uint64_t, double> start_times;
};

enum class DrawState : uint8_t { Still = 0, Animating = 1, Nothing = 2 };

struct FrameForDraw {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t page = 0;
  // The texels come from a decoded picture; straight alpha otherwise.
  bool premultiplied = false;
  DrawState state = DrawState::Nothing;
  // Frame-clock seconds at which the picture changes next; only while animating.
  double next_change = 0;
};

// draw_width and draw_height: device pixels the whole picture covers. Only element pictures
// animate; other callers pass animate = false and get the first frame.
FrameForDraw pixels_frame_for_draw(ImageAtlas& atlas, const Pixels& px, float draw_width, float draw_height,
                                   bool animate, double now);

// Once per frame, at the end of the frame update.
void image_atlas_end_frame(ImageAtlas& atlas);

// Rows the page's pixels hold: all of an oversize page's, those its shelves reached so far
// (rounded up to a doubling) for a standard page.
uint32_t atlas_page_rows(const ImageAtlasPage& page);

// The renderer's side: takes a page's dirty rows [top, bottom), clearing its flag.
std::optional<std::pair<uint32_t, uint32_t>> atlas_page_take_dirty(ImageAtlasPage& page);

// Every page wholly dirty again (a new GPU device, lost uploads).
void image_atlas_mark_all_dirty(ImageAtlas& atlas);

}  // namespace zarn
