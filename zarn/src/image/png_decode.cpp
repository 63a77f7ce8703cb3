/*
 * Decodes a PNG in memory through libpng into 8-bit straight RGBA. png_decode sets up a PngRead
 * and hands it to decode, which libpng calls back through read_fn for bytes and error_fn for
 * failures. An error jumps back to the setjmp in decode, which frees libpng's structs and decides
 * between failure and a usable picture.
 */
#include "zarn/src/image/png_decode.h"

#include <png.h>

#include <cstring>
#include <string>

#include "zarn/src/image/still.h"

namespace zarn {
namespace {

// Everything the libpng calls touch lives here, outside the function that calls setjmp, so a
// long jump leaves no C++ object half-built on its stack.
struct PngRead {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  std::string error;
  // Set once every row is in: a file cut short after its pixels still shows.
  bool image_done = false;
  StillPicture out;
  std::vector<png_bytep> rows;
};

void read_fn(png_structp png, png_bytep data, size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  // pos never passes the size, so the subtraction can't wrap, as pos + n might.
  if (n > r->bytes.size() - r->pos) png_error(png, "the PNG data ends early");
  std::memcpy(data, r->bytes.data() + r->pos, n);
  r->pos += n;
}

void error_fn(png_structp png, png_const_charp msg) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  // The first message is kept.
  if (r->error.empty()) r->error = msg;
  png_longjmp(png, 1);
}

// Passed so that libpng doesn't print warnings through its default handler.
void warning_fn(png_structp, png_const_charp) {}

bool decode(PngRead* r) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, error_fn, warning_fn);
  if (!png) {
    r->error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Reached a second time, with a nonzero setjmp, after any libpng error below; a null info takes
  // the same cleanup.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (r->image_done) return true;
    if (r->error.empty()) r->error = "out of memory";
    return false;
  }
  png_set_read_fn(png, r, read_fn);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int type = png_get_color_type(png, info);
  // Bytes per pixel of the picture as stored, once unpacked (the decoders' size rule).
  uint32_t channels = (type & PNG_COLOR_MASK_COLOR) && !(type & PNG_COLOR_MASK_PALETTE) ? 3 : 1;
  // A palette pixel is stored as one index but unpacks to three colours, and a tRNS chunk adds
  // alpha: such a picture counts as 4 bytes per pixel.
  if (type & PNG_COLOR_MASK_PALETTE) channels = 3;
  if ((type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) ++channels;
  if (Status s = decode_limits_check(w, h, channels * (depth == 16 ? 2 : 1)); !s) {
    r->error = s.error();
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  // Adds opaque alpha only where the expanded picture has none, so each row ends up with 4 bytes
  // per pixel.
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected PNG row layout");
  r->out.picture.width = w;
  r->out.picture.height = h;
  r->out.picture.rgba.resize(size_t(w) * h * 4);
  // The row pointers lead into the rgba buffer, which must not be resized until the rows are read.
  r->rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) r->rows[y] = r->out.picture.rgba.data() + size_t(y) * w * 4;
  png_read_image(png, r->rows.data());
  r->image_done = true;
  // An error from here on still returns the picture, but without EXIF, which is copied only
  // afterwards.
  png_read_end(png, info);
  png_bytep exif = nullptr;
  png_uint_32 exif_len = 0;
  // The block belongs to info, so it is copied before the structs are destroyed.
  if (png_get_eXIf_1(png, info, &exif_len, &exif) && exif) r->out.exif.assign(exif, exif + exif_len);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool has_png_signature(std::span<const uint8_t> bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

Result<StillPicture> png_decode(std::span<const uint8_t> bytes) {
  PngRead r;
  r.bytes = bytes;
  if (!decode(&r)) return error("PNG: " + r.error);
  return std::move(r.out);
}

}  // namespace zarn
