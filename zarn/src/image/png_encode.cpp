#include "zarn/src/image/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "zarn-base/src/output_file.h"

namespace zarn {

namespace {

// A window's snapshot is most of a run's time spent writing: the highest of zlib's levels that
// match without looking ahead, and the Up filter alone, encode one about four times faster than
// the default level with every filter tried per row, for files within a sixth of its size (flat
// grounds match a row above whatever the filter; gradients and photographs want Up).
constexpr int kLevel = 3;
constexpr int kFilters = PNG_FILTER_UP;

struct Encoding {
  std::string out;
  std::string failure;
  std::jmp_buf back;
};

Encoding& encoding_of(png_structp png) { return *static_cast<Encoding*>(png_get_error_ptr(png)); }

[[noreturn]] void fail(png_structp png, png_const_charp message) {
  Encoding& e = encoding_of(png);
  e.failure = message && *message ? message : "the PNG encoder failed";
  std::longjmp(e.back, 1);
}

void warn(png_structp, png_const_charp) {}

void append(png_structp png, png_bytep bytes, size_t size) {
  Encoding& e = *static_cast<Encoding*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    e.out.append(reinterpret_cast<const char*>(bytes), size);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  // Out of the handler: a longjmp must not leave a catch block.
  if (!grown) png_error(png, "out of memory");
}

void flush(png_structp) {}

// Rows go in one by one from `pixels`; nothing that owns memory lives between setjmp and a
// longjmp, so a failure skips no destructor.
bool write_rows(png_structp png, png_infop info, Encoding& e, uint32_t width, uint32_t height, const uint8_t* pixels,
                size_t stride, int color_type, bool bgr, const std::atomic<bool>* stop) {
  if (setjmp(e.back)) return false;
  png_set_write_fn(png, &e, append, flush);
  png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_compression_level(png, kLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters);
  png_write_info(png, info);
  // Swapped as each row goes in, before its filter: the same bytes as rows in R, G, B order.
  if (bgr) png_set_bgr(png);
  for (uint32_t y = 0; y < height; ++y) {
    if (stop && stop->load(std::memory_order_relaxed)) png_error(png, "the encoding was stopped");
    png_write_row(png, const_cast<png_bytep>(pixels + stride * y));
  }
  png_write_end(png, info);
  return true;
}

Result<std::string> encode(uint32_t width, uint32_t height, const uint8_t* pixels, size_t stride, int color_type,
                           bool bgr = false, const std::atomic<bool>* stop = nullptr) {
  Encoding e;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e, fail, warn);
  if (!png) return error("the PNG encoder failed");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return error("the PNG encoder failed");
  }
  // A window's picture compresses to well under a sixteenth of its pixels: one reservation.
  e.out.reserve(stride * height / 16 + 1024);
  const bool done = write_rows(png, info, e, width, height, pixels, stride, color_type, bgr, stop);
  png_destroy_write_struct(&png, &info);
  if (!done) return error(e.failure);
  return std::move(e.out);
}

// A window's picture, written without libpng's per-row work: each row is swapped to R, G, B, A
// and Up-filtered here, then deflated as libpng deflates it, one filtered row per call with
// its settings, the output taken 8 KiB at a time into IDAT chunks: the file is libpng's, bytes
// and all. libpng narrows zlib's window for pictures of at most 16 KiB of rows; those, and
// sizes libpng refuses, go through libpng itself.
constexpr size_t kZbufSize = 8192;          // libpng's PNG_ZBUF_SIZE
constexpr size_t kNarrowedWindow = 16384;   // rows (filter bytes included) libpng narrows for
constexpr uint32_t kLibpngLongestSide = 1000000;
constexpr uint8_t kUpFilter = 2;

bool rows_deflated_here(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= kLibpngLongestSide && height <= kLibpngLongestSide &&
         (size_t{width} * 4 + 1) * height > kNarrowedWindow;
}

void put_be32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}

void put_chunk(std::string& out, const char* type, const uint8_t* data, uint32_t size) {
  uint8_t word[4];
  put_be32(word, size);
  out.append(reinterpret_cast<const char*>(word), 4);
  const size_t named = out.size();
  out.append(type, 4);
  if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
  put_be32(word, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + named), uInt(size + 4))));
  out.append(reinterpret_cast<const char*>(word), 4);
}

// Two pixels' B and R bytes change places.
uint64_t red_blue_swapped(uint64_t w) {
  constexpr uint64_t kGreenAlpha = 0xff00ff00ff00ff00ull, kLow = 0x000000ff000000ffull;
  return (w & kGreenAlpha) | ((w >> 16) & kLow) | ((w & kLow) << 16);
}

// Each of the eight bytes less its counterpart, modulo 256, with no borrow between them.
uint64_t bytes_less(uint64_t a, uint64_t b) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
}

// The filtered row: the filter's byte, then each byte less the one above it, R and B swapped;
// two pixels at a time, as one word.
void up_filtered_row(uint8_t* line, const uint8_t* row, const uint8_t* above, size_t bytes) {
  line[0] = kUpFilter;
  uint8_t* to = line + 1;
  size_t x = 0;
  for (; x + 8 <= bytes; x += 8) {
    uint64_t a, b;
    std::memcpy(&a, row + x, 8);
    std::memcpy(&b, above + x, 8);
    const uint64_t d = bytes_less(red_blue_swapped(a), red_blue_swapped(b));
    std::memcpy(to + x, &d, 8);
  }
  for (; x < bytes; x += 4) {
    to[x] = uint8_t(row[x + 2] - above[x + 2]);
    to[x + 1] = uint8_t(row[x + 1] - above[x + 1]);
    to[x + 2] = uint8_t(row[x] - above[x]);
    to[x + 3] = uint8_t(row[x + 3] - above[x + 3]);
  }
}

Result<std::string> encode_bgra_deflated_here(uint32_t width, uint32_t height, const uint8_t* rows, size_t pitch,
                                              const std::atomic<bool>* stop) {
  const size_t row_bytes = size_t{width} * 4;
  std::string out;
  out.reserve(pitch * height / 16 + 1024);
  out.append("\x89PNG\r\n\x1a\n", 8);
  uint8_t ihdr[13] = {};
  put_be32(ihdr, width);
  put_be32(ihdr + 4, height);
  ihdr[8] = 8;                      // bits a channel
  ihdr[9] = PNG_COLOR_TYPE_RGBA;    // compression, filter and interlace methods stay 0
  put_chunk(out, "IHDR", ihdr, sizeof ihdr);
  const uint8_t intent = PNG_sRGB_INTENT_PERCEPTUAL;
  put_chunk(out, "sRGB", &intent, 1);

  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, 15, 8, Z_FILTERED) != Z_OK) return error("the PNG encoder failed");
  std::array<uint8_t, kZbufSize> zbuf;
  z.next_out = zbuf.data();
  z.avail_out = kZbufSize;
  auto take_full = [&] {
    put_chunk(out, "IDAT", zbuf.data(), kZbufSize);
    z.next_out = zbuf.data();
    z.avail_out = kZbufSize;
  };
  auto failed = [&](const char* why) {
    deflateEnd(&z);
    return error(why);
  };
  std::vector<uint8_t> line(row_bytes + 1);
  const std::vector<uint8_t> zeros(row_bytes, 0);
  for (uint32_t y = 0; y < height; ++y) {
    if (stop && stop->load(std::memory_order_relaxed)) return failed("the encoding was stopped");
    const uint8_t* row = rows + pitch * y;
    up_filtered_row(line.data(), row, y == 0 ? zeros.data() : row - pitch, row_bytes);
    z.next_in = line.data();
    z.avail_in = uInt(line.size());
    for (;;) {
      const int ret = deflate(&z, Z_NO_FLUSH);
      if (z.avail_out == 0) take_full();
      if (ret != Z_OK) return failed("the PNG encoder failed");
      if (z.avail_in == 0) break;
    }
  }
  for (;;) {
    const int ret = deflate(&z, Z_FINISH);
    if (z.avail_out == 0) {
      take_full();
      if (ret == Z_OK) continue;
    }
    if (ret != Z_STREAM_END) return failed("the PNG encoder failed");
    const uInt size = uInt(kZbufSize - z.avail_out);
    if (size > 0) put_chunk(out, "IDAT", zbuf.data(), size);
    break;
  }
  deflateEnd(&z);
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

Result<std::string> encode_tight(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels, int color_type,
                                 size_t channels) {
  if (pixels.size() != static_cast<size_t>(width) * height * channels)
    return error("the picture's size doesn't match its pixels");
  return encode(width, height, pixels.data(), size_t(width) * channels, color_type);
}

}  // namespace

Result<std::string> png_encode(const RgbaPicture& image) {
  return encode_tight(image.width, image.height, image.rgba, PNG_COLOR_TYPE_RGBA, 4);
}

Result<std::string> png_encode_bgra_rows(uint32_t width, uint32_t height, const uint8_t* rows, size_t pitch,
                                         const std::atomic<bool>* stop) {
  if (pitch < size_t(width) * 4) return error("the picture's rows are narrower than the picture");
  if (rows_deflated_here(width, height)) return encode_bgra_deflated_here(width, height, rows, pitch, stop);
  return encode(width, height, rows, pitch, PNG_COLOR_TYPE_RGBA, true, stop);
}

Status png_write_encoded(const std::filesystem::path& path, Result<std::string> bytes) {
  if (!bytes) return error(path.string() + ": " + bytes.error());
  Result<OutputFile> out = OutputFile::create(path.string());
  if (!out) return error(out.error());
  out->write(*bytes);
  return out->finish();
}

Status png_write_file(const std::filesystem::path& path, const RgbaPicture& image) {
  return png_write_encoded(path, png_encode(image));
}

Status png_write_rgb_file(const std::filesystem::path& path, uint32_t width, uint32_t height,
                          const std::vector<uint8_t>& rgb) {
  return png_write_encoded(path, encode_tight(width, height, rgb, PNG_COLOR_TYPE_RGB, 3));
}

}  // namespace zarn
