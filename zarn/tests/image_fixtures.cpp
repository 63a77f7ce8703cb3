/*
 * Builds complete picture files in memory from pixels held in byte vectors, handing the
 * compression to the real codec libraries and laying out the simpler containers by hand. The
 * animated PNG path is layered: apng_encode runs png_encode for each picture, takes the result
 * apart with png_chunks and wraps the compressed data again with chunk. The big-endian writer be32
 * also serves the ICNS and ftyp builders. No state outlives a call, so the functions can be used
 * in any order.
 */
#include "zarn/tests/image_fixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace zarn::testing {
namespace {

void be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length field counts the data alone, while the CRC covers type and data but not the length,
// so start is taken after the length is written. An empty data vector still gives a valid 12-byte
// chunk.
void chunk(Bytes& out, const char* type, const Bytes& data) {
  be32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

void png_write_fn(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// The chunks of a PNG file (type, data).
std::vector<std::pair<std::string, Bytes>> png_chunks(const Bytes& png) {
  std::vector<std::pair<std::string, Bytes>> out;
  // Starts past the 8-byte signature. Length, type and CRC take 12 bytes, so an empty IEND at the
  // very end still passes the test. A 13-byte IHDR moves at from 8 to 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t len = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    out.emplace_back(std::string(png.begin() + at + 4, png.begin() + at + 8),
                     Bytes(png.begin() + at + 8, png.begin() + at + 8 + len));
    at += 12 + len;
  }
  return out;
}

}  // namespace

Bytes png_encode(const Bytes& rgba, uint32_t w, uint32_t h, const PngOptions& o) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by a longjmp, which lands here and is turned into an exception.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png encode");
  png_set_write_fn(png, &out, png_write_fn, nullptr);
  png_set_IHDR(png, info, w, h, o.bit_depth, o.color_type, o.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  std::vector<png_byte> trans;
  std::map<uint32_t, uint8_t> index;
  if (o.color_type == PNG_COLOR_TYPE_PALETTE) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
      // Alpha is part of the key, so one RGB value with two alphas takes two palette entries.
      // Entries are numbered in order of first appearance and the number is a uint8_t, so the
      // picture may hold at most 256 distinct RGBA values.
      const uint32_t key = uint32_t(rgba[i]) << 24 | rgba[i + 1] << 16 | rgba[i + 2] << 8 | rgba[i + 3];
      if (index.count(key)) continue;
      index[key] = uint8_t(palette.size());
      palette.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
      trans.push_back(rgba[i + 3]);
    }
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    bool any = false;
    for (png_byte t : trans) any = any || t != 255;
    if (any) png_set_tRNS(png, info, trans.data(), int(trans.size()), nullptr);
  }
  if (!o.exif.empty()) png_set_eXIf_1(png, info, png_uint_32(o.exif.size()), const_cast<png_bytep>(o.exif.data()));
  // Writes the header chunks ahead of the pixels, so the palette and transparency must already be
  // set.
  png_write_info(png, info);
  if (o.bit_depth == 16) png_set_swap(png);
  const int channels = o.color_type == PNG_COLOR_TYPE_RGBA ? 4 : o.color_type == PNG_COLOR_TYPE_RGB ? 3
                       : o.color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Samples are laid out as one or two whole bytes, which fits bit depths 8 and 16.
  const int bytes = o.bit_depth == 16 ? 2 : 1;
  std::vector<Bytes> rows(h, Bytes(size_t(w) * channels * bytes));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      uint8_t v[4];
      if (o.color_type == PNG_COLOR_TYPE_PALETTE) {
        v[0] = index[uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]];
      } else if (channels <= 2) {
        v[0] = p[0], v[1] = p[3];
      } else {
        std::memcpy(v, p, 4);
      }
      for (int c = 0; c < channels; ++c) {
        if (bytes == 2) {
          // Little-endian in memory (png_set_swap): v * 257 keeps the 8-bit value exact.
          const uint16_t s = uint16_t(v[c] * 257);
          // Multiplying by 257 repeats the byte: 128 becomes 32896 (0x8080), and 255 becomes the
          // full 65535.
          rows[y][(size_t(x) * channels + c) * 2] = uint8_t(s);
          rows[y][(size_t(x) * channels + c) * 2 + 1] = uint8_t(s >> 8);
        } else {
          rows[y][size_t(x) * channels + c] = v[c];
        }
      }
    }
  }
  // png_write_image wants all row pointers at once, because an Adam7 picture is read in several
  // passes over the same rows.
  std::vector<png_bytep> ptrs(h);
  for (uint32_t y = 0; y < h; ++y) ptrs[y] = rows[y].data();
  png_write_image(png, ptrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes apng_encode(uint32_t w, uint32_t h, const std::vector<ApngFrame>& frames, uint32_t plays,
                  const Bytes* default_image) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Supplies the IHDR for the whole file. Without a default image, frames must not be empty and
  // frame 0 must cover the full w by h canvas, since its pixels are encoded at that size here.
  const auto first = png_chunks(png_encode(default_image ? *default_image : frames[0].rgba, w, h));
  chunk(out, "IHDR", first[0].second);
  Bytes actl;
  be32(actl, uint32_t(frames.size()));
  be32(actl, plays);
  chunk(out, "acTL", actl);
  // fcTL and fdAT chunks draw on one counter. Two frames with one IDAT each and no default image
  // give fcTL 0, fcTL 1, fdAT 2.
  uint32_t seq = 0;
  if (default_image) {
    for (const auto& [type, data] : first) {
      if (type == "IDAT") chunk(out, "IDAT", data);
    }
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    const ApngFrame& f = frames[i];
    Bytes fctl;
    be32(fctl, seq++);
    be32(fctl, f.w);
    be32(fctl, f.h);
    be32(fctl, f.x);
    be32(fctl, f.y);
    fctl.push_back(uint8_t(f.delay_num >> 8)), fctl.push_back(uint8_t(f.delay_num));
    fctl.push_back(uint8_t(f.delay_den >> 8)), fctl.push_back(uint8_t(f.delay_den));
    fctl.push_back(f.dispose);
    fctl.push_back(f.blend);
    chunk(out, "fcTL", fctl);
    // The default options give each frame 8-bit RGBA, matching the file's single IHDR.
    for (const auto& [type, data] : png_chunks(png_encode(f.rgba, f.w, f.h))) {
      if (type != "IDAT") continue;
      if (i == 0 && !default_image) {
        chunk(out, "IDAT", data);
      } else {
        // An fdAT is IDAT data behind a 4-byte sequence number; a plain IDAT takes no number.
        Bytes fdat;
        be32(fdat, seq++);
        fdat.insert(fdat.end(), data.begin(), data.end());
        chunk(out, "fdAT", fdat);
      }
    }
  }
  chunk(out, "IEND", {});
  return out;
}

Bytes jpeg_encode(const Bytes& rgba, uint32_t w, uint32_t h, int quality, int orientation) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null buffer jpeg_mem_dest allocates its own, which the caller must free. The pointer
  // and size are final only after jpeg_finish_compress, hence the copy after it.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 4;
  c.in_color_space = JCS_EXT_RGBA;
  // Needs in_color_space set beforehand, and resets quality and sampling, so those are set
  // afterwards.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // No chroma subsampling, so solid blocks keep their colours.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  // A marker has to go between jpeg_start_compress and the first scanline. An orientation of 0 or
  // less leaves it out.
  if (orientation > 0) {
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
  }
  // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
  while (c.next_scanline < h) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgba[size_t(c.next_scanline) * w * 4]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

namespace {
// Returning n tells giflib that all bytes were taken.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
}  // namespace

Bytes gif_encode(uint32_t w, uint32_t h, const std::vector<uint8_t>& palette, const std::vector<GifFrame>& frames,
                 int repeat) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &err);
  EGifSetGifVersion(gif, true);
  // giflib accepts only power-of-two colour maps. Five colours (15 bytes) step through 2 and 4 to
  // 8, and the three spare entries stay black.
  int colors = 2;
  while (colors * 3 < int(palette.size())) colors *= 2;
  std::vector<GifColorType> cs(colors);
  for (size_t i = 0; i * 3 < palette.size(); ++i) cs[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  ColorMapObject* map = GifMakeMapObject(colors, cs.data());
  EGifPutScreenDesc(gif, int(w), int(h), 8, 0, map);
  if (repeat >= 0) {
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    // The count is stored low byte first: 300 becomes 44, 1. A count of 0 means loop forever.
    const uint8_t loop[3] = {1, uint8_t(repeat), uint8_t(repeat >> 8)};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
  }
  for (const GifFrame& f : frames) {
    // The control block applies to the image that follows it, so it is written before the
    // descriptor. A transparent index of -1 means none.
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.DelayTime = f.delay_cs;
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, int(f.x), int(f.y), int(f.w), int(f.h), f.interlace, nullptr);
    // giflib writes lines in the order given, so interlacing is done here. For a height of 10 the
    // order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    std::vector<uint32_t> order;
    if (f.interlace) {
      const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (uint32_t y = start[p]; y < f.h; y += step[p]) order.push_back(y);
    } else {
      for (uint32_t y = 0; y < f.h; ++y) order.push_back(y);
    }
    for (uint32_t y : order) EGifPutLine(gif, const_cast<GifPixelType*>(&f.indices[size_t(y) * f.w]), int(f.w));
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &err);
  return out;
}

Bytes webp_anim_encode(uint32_t w, uint32_t h, const std::vector<WebpFrame>& frames, int loop_count) {
  WebPAnimEncoderOptions opts;
  WebPAnimEncoderOptionsInit(&opts);
  opts.anim_params.loop_count = loop_count;
  opts.allow_mixed = 0;
  opts.kmin = opts.kmax = 0;
  WebPAnimEncoder* enc = WebPAnimEncoderNew(int(w), int(h), &opts);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  // Keeps the RGB values under fully transparent pixels, which the encoder may otherwise change.
  config.exact = 1;
  int ts = 0;
  // Each frame must fill the whole canvas. ts is its start time, so durations 100 and 50 give
  // starts 0 and 100.
  for (const WebpFrame& f : frames) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = int(w);
    pic.height = int(h);
    WebPPictureImportRGBA(&pic, f.rgba.data(), int(w) * 4);
    WebPAnimEncoderAdd(enc, &pic, ts, &config);
    WebPPictureFree(&pic);
    ts += f.duration_ms;
  }
  // The null frame marks the end time (150 in that case), which gives the last frame its duration.
  WebPAnimEncoderAdd(enc, nullptr, ts, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(enc, &data);
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return out;
}

Bytes webp_still_encode(const Bytes& rgba, uint32_t w, uint32_t h) {
  uint8_t* out = nullptr;
  // This simple call runs without the exact setting, so colours under fully transparent pixels may
  // change. On failure it returns 0 and the result is empty.
  const size_t n = WebPEncodeLosslessRGBA(rgba.data(), int(w), int(h), int(w) * 4, &out);
  Bytes b(out, out + n);
  WebPFree(out);
  return b;
}

Bytes gzip(const Bytes& plain) {
  z_stream z{};
  // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // Sized for the worst case so that a single Z_FINISH call can complete; the excess is trimmed
  // through total_out.
  Bytes out(deflateBound(&z, uLong(plain.size())) + 64);
  z.next_in = const_cast<Bytef*>(plain.data());
  z.avail_in = uInt(plain.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes icns_encode(const std::vector<std::pair<std::string, Bytes>>& elements) {
  Bytes body;
  for (const auto& [type, data] : elements) {
    body.insert(body.end(), type.begin(), type.begin() + 4);
    // Sizes include the 8-byte header: 10 data bytes are recorded as 18, and a file with just that
    // element as 26. The type needs at least four characters.
    be32(body, uint32_t(data.size() + 8));
    body.insert(body.end(), data.begin(), data.end());
  }
  Bytes out = {'i', 'c', 'n', 's'};
  be32(out, uint32_t(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes isobmff_header(const char brand[4]) {
  Bytes out;
  // The box length counts itself: 4 for size, 4 for type, 4 for brand, 4 for version and 12 for
  // the compatible brands, which stay the same whatever brand is passed.
  be32(out, 28);
  out.insert(out.end(), {'f', 't', 'y', 'p'});
  out.insert(out.end(), brand, brand + 4);
  be32(out, 0);
  out.insert(out.end(), {'m', 'i', 'f', '1', 'm', 'i', 'a', 'f', 'M', 'A', '1', 'B'});
  return out;
}

Bytes solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Widening before the multiplication keeps large sizes from wrapping at 32 bits.
  Bytes out(size_t(w) * h * 4);
  for (size_t i = 0; i < out.size(); i += 4) out[i] = r, out[i + 1] = g, out[i + 2] = b, out[i + 3] = a;
  return out;
}

}  // namespace zarn::testing
