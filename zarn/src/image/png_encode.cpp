#include "zarn/src/image/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <new>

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
