/*
 * Reads a GIF record by record through giflib and composites the frames on a canvas the size of
 * the screen. open prepares a Gif with its giflib handle, canvas and loop count; next walks the
 * records up to one image, and draw undoes the previous frame as its disposal asks, paints the new
 * rows and returns a copy of the canvas. gif_open hands next out as an animation reader, while
 * gif_decode_still calls it once. Each frame builds on the state the last one left, so they can
 * only be read forward, in order.
 */
#include "zarn/src/image/gif_decode.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <string>

#include "zarn/src/image/still.h"

namespace zarn {
namespace {

struct Input {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

int read_fn(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<Input*>(gif->UserData);
  // A request past the end gets a short count, which giflib treats as a failed read.
  const size_t take = std::min(size_t(n < 0 ? 0 : n), in->bytes.size() - in->pos);
  std::memcpy(out, in->bytes.data() + in->pos, take);
  in->pos += take;
  return static_cast<int>(take);
}

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text ? text : "decoding failed");
}

enum : int { kGifDisposeBackground = 2, kGifDisposePrevious = 3 };

struct Gif {
  // giflib keeps the address of this member, so a Gif must stay in place while its handle is open;
  // open creates it behind a shared_ptr for its whole life.
  Input in;
  GifFileType* gif = nullptr;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> canvas;
  std::vector<uint8_t> before;  // the canvas before the last frame, for restore-to-previous
  // The last frame's rectangle (clipped) and disposal, applied before the next frame draws.
  uint32_t lx = 0, ly = 0, lw = 0, lh = 0;
  int last_disposal = 0;
  bool ended = false;

  ~Gif() {
    if (gif) DGifCloseFile(gif, nullptr);
  }

  Result<std::optional<AnimationFrame>> next() {
    if (ended) return std::optional<AnimationFrame>();
    GraphicsControlBlock gcb{};
    // A zeroed block would make colour index 0 transparent in frames that have no control block of
    // their own.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    while (true) {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) != GIF_OK) return error(gif_error(gif->Error));
      if (type == TERMINATE_RECORD_TYPE) {
        ended = true;
        return std::optional<AnimationFrame>();
      }
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return error(gif_error(gif->Error));
        // The block describes the image that follows it, which is why gcb starts afresh in each
        // call. ext[0] is the length of the data, which begins at ext[1].
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        // The other sub-blocks must be read through to the end, where ext turns null, or the next
        // record would be looked for in the middle of this extension.
        while (ext) {
          if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return error(gif_error(gif->Error));
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      if (DGifGetImageHeader(gif) != GIF_OK) return error(gif_error(gif->Error));
      return draw(gcb);
    }
  }

  Result<std::optional<AnimationFrame>> draw(const GraphicsControlBlock& gcb) {
    if (canvas.empty()) return error("animation is too large");
    const GifImageDesc& d = gif->Image;
    // A frame's own colour table goes before the one shared by the whole file.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return error("GIF: a frame has no colour table");
    if (d.Width <= 0 || d.Height <= 0 || d.Width > 65535 || d.Height > 65535) return error("GIF: bad frame size");
    const uint32_t fw = uint32_t(d.Width), fh = uint32_t(d.Height);
    // The previous frame's disposal.
    if (last_disposal == kGifDisposeBackground) {
      for (uint32_t y = ly; y < ly + lh; ++y) std::memset(&canvas[(size_t(y) * width + lx) * 4], 0, size_t(lw) * 4);
    } else if (last_disposal == kGifDisposePrevious && !before.empty()) {
      canvas = before;
    }
    // The order matters: the copy is taken after the previous frame's disposal and before this
    // frame draws, so it holds just what a later restore has to bring back.
    if (gcb.DisposalMode == kGifDisposePrevious) {
      before = canvas;
    } else {
      before.clear();
    }
    // The part of the frame on the screen; the rest is read and dropped.
    const uint32_t left = uint32_t(std::max(0, d.Left)), top = uint32_t(std::max(0, d.Top));
    // On a screen 100 wide, a frame at 90 that is 20 wide gives x0 = 90 and x1 = 100, so ten
    // columns are drawn. One at 120 gives 100 for both, an empty rectangle.
    const uint32_t x0 = std::min(left, width), y0 = std::min(top, height);
    const uint32_t x1 = uint32_t(std::min<uint64_t>(uint64_t(left) + fw, width));
    const uint32_t y1 = uint32_t(std::min<uint64_t>(uint64_t(top) + fh, height));
    // One row at a time: a frame may claim far more rows than the screen has.
    std::vector<GifPixelType> row(fw);
    // Interlaced rows arrive in four passes.
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int p = 0; p < passes; ++p) {
      // Ten interlaced rows arrive as 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
      for (uint32_t fy = d.Interlace ? kStart[p] : 0; fy < fh; fy += d.Interlace ? kStep[p] : 1) {
        if (DGifGetLine(gif, row.data(), int(fw)) != GIF_OK) return error(gif_error(gif->Error));
        const uint64_t y = uint64_t(top) + fy;
        if (y < y0 || y >= y1) continue;
        for (uint32_t x = x0; x < x1; ++x) {
          // The index stays within the row: when the range is not empty, x0 equals left, and x1 is
          // at most left + fw.
          const int index = row[x - left];
          // Transparent pixels, and indexes past the table, leave the canvas as it is.
          if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
          uint8_t* px = &canvas[(size_t(y) * width + x) * 4];
          px[0] = map->Colors[index].Red;
          px[1] = map->Colors[index].Green;
          px[2] = map->Colors[index].Blue;
          px[3] = 255;
        }
      }
    }
    lx = x0, ly = y0, lw = x1 - x0, lh = y1 - y0;
    last_disposal = gcb.DisposalMode;
    // Delays are in hundredths of a second.
    return std::optional<AnimationFrame>(AnimationFrame{canvas, uint32_t(std::max(0, gcb.DelayTime)) * 10, 1});
  }
};

// The repeat count of the loop extension ahead of the first frame: the blocks are walked
// here, apart from giflib's own reading.
std::optional<uint32_t> loop_repeat(std::span<const uint8_t> b) {
  if (b.size() < 13) return std::nullopt;
  size_t at = 13;
  // The fixed header ends at byte 13 and a global colour table may follow, three bytes a colour.
  // Low flag bits of 7 mean 2 << 7 = 256 colours, so 768 bytes are skipped.
  if (b[10] & 0x80) at += 3 * (size_t(2) << (b[10] & 7));
  // 0x21 starts an extension. A block of another kind, such as an image, ends the walk without a
  // count.
  while (at + 2 <= b.size() && b[at] == 0x21) {
    const uint8_t label = b[at + 1];
    at += 2;
    bool netscape = false;
    bool first = true;
    while (at < b.size() && b[at] != 0) {
      const size_t len = b[at];
      if (at + 1 + len > b.size()) return std::nullopt;
      const uint8_t* d = &b[at + 1];
      if (label == 0xff && first) {
        // The first sub-block names the application and a later one holds the count: an id byte of
        // 1, then the number, low byte first. The bytes 1, 5, 0 give 5.
        netscape = len == 11 && (std::memcmp(d, "NETSCAPE2.0", 11) == 0 || std::memcmp(d, "ANIMEXTS1.0", 11) == 0);
      } else if (netscape && len >= 3 && d[0] == 1) {
        return uint32_t(d[1] | d[2] << 8);
      }
      first = false;
      at += 1 + len;
    }
    // Steps over the zero byte that closes the list of sub-blocks.
    ++at;
  }
  return std::nullopt;
}

struct Opened {
  std::shared_ptr<Gif> gif;
  AnimationInfo info;
};

std::optional<Opened> open(std::span<const uint8_t> bytes) {
  auto g = std::make_shared<Gif>();
  g->in.bytes = bytes;
  int err = 0;
  g->gif = DGifOpen(&g->in, read_fn, &err);
  if (!g->gif) return std::nullopt;
  g->width = uint32_t(std::max(0, g->gif->SWidth));
  g->height = uint32_t(std::max(0, g->gif->SHeight));
  Opened o{g, {g->width, g->height, false, 0}};
  if (std::optional<uint32_t> repeat = loop_repeat(bytes); repeat && *repeat > 0) {
    // A repeat count n plays n + 1 times; 0 loops for ever.
    o.info = {g->width, g->height, true, *repeat + 1};
  }
  // The upper bound keeps the canvas to 8192 * 8192 * 4 bytes, 256 MiB. A screen of another size
  // still opens but gets no canvas, and draw answers that with an error.
  if (g->width >= 1 && g->width <= 8192 && g->height >= 1 && g->height <= 8192) {
    g->canvas.assign(size_t(g->width) * g->height * 4, 0);
  }
  return o;
}

}  // namespace

bool has_gif_signature(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "GIF8", 4) == 0;
}

std::optional<AnimationReader> gif_open(std::span<const uint8_t> bytes) {
  std::optional<Opened> o = open(bytes);
  if (!o) return std::nullopt;
  std::shared_ptr<Gif> g = o->gif;
  // The callable owns a share of the Gif, so the handle and the canvas last as long as a copy of
  // the reader does.
  return AnimationReader{o->info, [g] { return g->next(); }};
}

Result<RgbaPicture> gif_decode_still(std::span<const uint8_t> bytes) {
  std::optional<Opened> o = open(bytes);
  if (!o) return error("GIF: not a GIF file or it is cut short");
  // Comes before next so that a refused size is reported with the limit's own text, not with
  // draw's message about an animation.
  if (Status s = decode_limits_check(o->gif->width, o->gif->height, 4); !s) return error(s.error());
  Result<std::optional<AnimationFrame>> f = o->gif->next();
  if (!f) return error(f.error());
  if (!f->has_value()) return error("GIF: the file holds no picture");
  return RgbaPicture{o->gif->width, o->gif->height, std::move((*f)->rgba)};
}

}  // namespace zarn
