/*
 * Reads animated PNG by rebuilding each frame as a small standalone PNG, decoding that and
 * compositing it on a canvas that lasts between frames. apng_open scans the leading chunks, then
 * rewinds to the first frame control or image data and hands out a reader whose calls go to
 * Apng::next. That gathers one frame's data and passes it to draw, which first applies the
 * disposal left by the frame before. Frames must therefore be read in order, and the input bytes
 * must outlive the reader, which only views them.
 */
#include "zarn/src/image/apng.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "zarn-base/src/big_endian.h"
#include "zarn/src/image/png_decode.h"

namespace zarn {
namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers the type and the data but not the length, so it starts after the length
  // field.
  put_be32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

struct Chunk {
  // The fifth byte stays zero, which lets the type be appended to an error message as a C string.
  char type[5] = {};
  std::span<const uint8_t> data;
};

enum : uint8_t { kDisposeNone = 0, kDisposeBackground = 1, kDisposePrevious = 2 };
enum : uint8_t { kBlendSource = 0, kBlendOver = 1 };

struct FrameControl {
  uint32_t width, height, x, y;
  // The delay is a fraction of a second. draw scales the numerator by 1000 to get milliseconds: 1
  // / 10 becomes 1000 / 10, or 100 ms. The largest numerator gives 65535000, which fits 32 bits.
  uint16_t delay_num, delay_den;
  uint8_t dispose, blend;
};

struct Apng {
  std::span<const uint8_t> bytes;
  // Starts just past the 8-byte PNG signature.
  size_t pos = 8;
  bool ended = false;
  std::vector<uint8_t> ihdr;
  std::vector<uint8_t> plte, trns;
  uint32_t width = 0, height = 0;
  // The frame control whose image data is still being gathered. It outlives a call to next,
  // because the control that ends one frame also opens the following one.
  std::optional<FrameControl> pending;
  std::vector<uint8_t> canvas;
  // The previous frame's disposal, applied before the next frame is drawn.
  std::optional<FrameControl> to_dispose;
  // Canvas pixels under the last frame that asked for kDisposePrevious, packed by that frame's
  // width rather than the canvas width.
  std::vector<uint8_t> saved;
  bool first_frame = true;

  Result<std::optional<Chunk>> next_chunk() {
    if (pos == bytes.size()) return std::optional<Chunk>();
    // 12 bytes is the smallest chunk: length, type and checksum with no data. Testing it first
    // also keeps the subtraction in the length check from wrapping.
    if (bytes.size() - pos < 12) return error("PNG: the data ends inside a chunk");
    const uint32_t len = be32(&bytes[pos]);
    if (len > 0x7fffffff || len > bytes.size() - pos - 12) return error("PNG: the data ends inside a chunk");
    Chunk c;
    std::memcpy(c.type, &bytes[pos + 4], 4);
    c.data = bytes.subspan(pos + 8, len);
    const uint32_t crc = be32(&bytes[pos + 8 + len]);
    if (crc32(0, &bytes[pos + 4], len + 4) != crc) return error(std::string("PNG: bad checksum in chunk ") + c.type);
    pos += 12 + size_t(len);
    return std::optional<Chunk>(c);
  }

  static Result<FrameControl> read_fctl(std::span<const uint8_t> d) {
    if (d.size() != 26) return error("APNG: malformed frame control chunk");
    // Reading starts at byte 4 because the first four hold the sequence number.
    FrameControl f{be32(&d[4]), be32(&d[8]), be32(&d[12]), be32(&d[16]), be16(&d[20]), be16(&d[22]), d[24], d[25]};
    if (f.dispose > 2 || f.blend > 1) return error("APNG: malformed frame control chunk");
    return f;
  }

  // Walks chunks up to the end of the next frame's data and decodes that frame.
  Result<std::optional<AnimationFrame>> next() {
    if (ended) return std::optional<AnimationFrame>();
    std::optional<FrameControl> control;
    std::vector<uint8_t> data;
    bool have_data = false;
    while (true) {
      Result<std::optional<Chunk>> c = next_chunk();
      if (!c) return error(c.error());
      // Running out of bytes exactly at a chunk boundary counts as IEND, so a file without that
      // chunk still gives its last frame.
      const std::string_view type = c->has_value() ? std::string_view((*c)->type, 4) : "IEND";
      // A frame control ends the current frame only once that frame has data; one that arrives
      // earlier falls through and replaces the pending control.
      if (type == "IEND" || (type == "fcTL" && pending && have_data)) {
        if (type == "IEND") ended = true;
        if (type == "fcTL") {
          Result<FrameControl> f = read_fctl((*c)->data);
          if (!f) return error(f.error());
          control = pending;
          pending = *f;
        } else {
          control = pending;
          pending.reset();
        }
        break;
      }
      const std::span<const uint8_t> d = (*c)->data;
      if (type == "fcTL") {
        Result<FrameControl> f = read_fctl(d);
        if (!f) return error(f.error());
        pending = *f;
      } else if (type == "IDAT") {
        // Image data ahead of any frame control is the default image, not a frame.
        if (pending) {
          data.insert(data.end(), d.begin(), d.end());
          have_data = true;
        }
      } else if (type == "fdAT") {
        if (d.size() < 4) return error("APNG: malformed frame data chunk");
        if (pending) {
          // Past its sequence number, an fdAT chunk carries the same compressed stream as IDAT, so
          // the pieces are simply joined.
          data.insert(data.end(), d.begin() + 4, d.end());
          have_data = true;
        }
      } else if (type == "PLTE") {
        plte.assign(d.begin(), d.end());
      } else if (type == "tRNS") {
        trns.assign(d.begin(), d.end());
      }
    }
    if (!control || !have_data) return std::optional<AnimationFrame>();
    return draw(*control, data);
  }

  Result<std::optional<AnimationFrame>> draw(const FrameControl& f, const std::vector<uint8_t>& data) {
    // apng_open leaves the canvas empty when the size is out of range.
    if (canvas.empty()) return error("animation is too large");
    // The offsets are tested first so that width - f.x cannot wrap. On a canvas 100 wide, a frame
    // at x 90 with width 20 fails because 20 > 10.
    if (f.width == 0 || f.height == 0 || f.x > width || f.y > height || f.width > width - f.x ||
        f.height > height - f.y) {
      return error("APNG: a frame lies outside the canvas");
    }
    std::vector<uint8_t> png(kPngSignature, kPngSignature + 8);
    // The frame keeps the file's bit depth, colour type and interlacing; only the width and
    // height, the first eight bytes, are replaced by its own.
    std::vector<uint8_t> head = ihdr;
    for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(f.width >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(f.height >> (24 - 8 * i));
    put_chunk(png, "IHDR", head);
    if (!plte.empty()) put_chunk(png, "PLTE", plte);
    if (!trns.empty()) put_chunk(png, "tRNS", trns);
    put_chunk(png, "IDAT", data);
    put_chunk(png, "IEND", {});
    // Decoding comes before any change to the canvas, so a bad frame leaves the canvas and the
    // waiting disposal as they were.
    Result<StillPicture> still = png_decode(png);
    if (!still) return error(still.error());
    const std::vector<uint8_t>& src = still->picture.rgba;

    // This must run before the save below: it may still need the old contents of saved, and the
    // new frame has to save the canvas as it looks after the disposal.
    if (to_dispose) dispose(*to_dispose);
    const FrameControl rule = f;
    if (rule.dispose == kDisposePrevious) {
      saved.resize(size_t(f.width) * f.height * 4);
      for (uint32_t y = 0; y < f.height; ++y) {
        std::memcpy(&saved[size_t(y) * f.width * 4], &canvas[(size_t(f.y + y) * width + f.x) * 4], size_t(f.width) * 4);
      }
    }
    for (uint32_t y = 0; y < f.height; ++y) {
      uint8_t* dst = &canvas[(size_t(f.y + y) * width + f.x) * 4];
      const uint8_t* s = &src[size_t(y) * f.width * 4];
      if (f.blend == kBlendSource) {
        std::memcpy(dst, s, size_t(f.width) * 4);
        continue;
      }
      for (uint32_t x = 0; x < f.width; ++x) over(dst + 4 * x, s + 4 * x);
    }
    // The frame must be shown before it is removed, so its disposal only takes effect in the next
    // draw.
    to_dispose = rule;
    // A first frame cannot restore a previous one: it clears instead.
    if (first_frame && to_dispose->dispose == kDisposePrevious) to_dispose->dispose = kDisposeBackground;
    first_frame = false;
    // Delays are num / den seconds, a denominator of 0 meaning hundredths.
    return std::optional<AnimationFrame>(
        AnimationFrame{canvas, 1000u * f.delay_num, f.delay_den == 0 ? 100u : f.delay_den});
  }

  void dispose(const FrameControl& f) {
    for (uint32_t y = 0; y < f.height; ++y) {
      uint8_t* row = &canvas[(size_t(f.y + y) * width + f.x) * 4];
      // Background here means transparent black, not a colour from the file. kDisposeNone matches
      // neither test and leaves the rows alone.
      if (f.dispose == kDisposeBackground) std::memset(row, 0, size_t(f.width) * 4);
      if (f.dispose == kDisposePrevious) std::memcpy(row, &saved[size_t(y) * f.width * 4], size_t(f.width) * 4);
    }
  }

  // Source over destination, both straight alpha.
  static void over(uint8_t* d, const uint8_t* s) {
    // An opaque source or an empty destination makes the result the source itself. With the
    // transparent-source return below, this also keeps oa above zero for the division.
    if (s[3] == 255 || d[3] == 0) {
      std::memcpy(d, s, 4);
      return;
    }
    if (s[3] == 0) return;
    const float sa = s[3] / 255.0f, da = d[3] / 255.0f;
    const float oa = sa + da * (1 - sa);
    for (int c = 0; c < 3; ++c) {
      // Colours are weighted by alpha, then divided by the joint alpha to be straight again. Red
      // 255 at alpha 128 over red 0 at alpha 128 gives red 170 at alpha 192.
      const float v = (s[c] * sa + d[c] * da * (1 - sa)) / oa;
      d[c] = static_cast<uint8_t>(std::min(255.0f, v + 0.5f));
    }
    d[3] = static_cast<uint8_t>(std::min(255.0f, oa * 255.0f + 0.5f));
  }
};

}  // namespace

// Gives nullopt for whatever is not a readable animated PNG, including a damaged chunk in the
// leading part, so no error text comes from here. Errors in later chunks come out of the reader's
// next.
std::optional<AnimationReader> apng_open(std::span<const uint8_t> bytes) {
  if (!has_png_signature(bytes)) return std::nullopt;
  auto a = std::make_shared<Apng>();
  a->bytes = bytes;
  std::optional<uint32_t> plays;
  // The animation control must come before the first image data.
  while (true) {
    const size_t at = a->pos;
    Result<std::optional<Chunk>> c = a->next_chunk();
    if (!c || !c->has_value()) return std::nullopt;
    const std::string_view type((*c)->type, 4);
    const std::span<const uint8_t> d = (*c)->data;
    // Only the first chunk can start at 8, and it must be a 13-byte IHDR, so the header is set
    // before any other chunk is handled.
    if (at == 8) {
      if (type != "IHDR" || d.size() != 13) return std::nullopt;
      a->ihdr.assign(d.begin(), d.end());
      a->width = be32(&d[0]);
      a->height = be32(&d[4]);
      continue;
    }
    if (type == "acTL") {
      if (d.size() != 8) return std::nullopt;
      plays = be32(&d[4]);
      continue;
    }
    if (type == "IDAT" || type == "fcTL" || type == "IEND") {
      // Steps back to the start of this chunk so that next reads it again as its first.
      a->pos = at;
      break;
    }
    if (type == "PLTE") a->plte.assign(d.begin(), d.end());
    if (type == "tRNS") a->trns.assign(d.begin(), d.end());
  }
  if (!plays) return std::nullopt;
  AnimationReader r;
  // A play count of 0 means endless looping, so loop_limited is set only for other counts.
  r.info = {a->width, a->height, *plays != 0, *plays};
  // The range is that of animation_canvas_allowed. Outside it nothing is allocated, so a header
  // claiming a huge size costs no memory; at the upper end the canvas takes 256 MiB.
  if (r.info.width >= 1 && r.info.width <= 8192 && r.info.height >= 1 && r.info.height <= 8192) {
    a->canvas.assign(size_t(a->width) * a->height * 4, 0);
  }
  // The closure shares ownership of the state, so it lives as long as any copy of the reader, and
  // copies advance the same position.
  r.next = [a] { return a->next(); };
  return r;
}

}  // namespace zarn
