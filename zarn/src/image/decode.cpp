/*
 * Recognises what kind of picture some data holds, hands it to the matching decoder and wraps the
 * outcome as mip chains. image_decode_source picks a route by the source's type: encoded bytes go
 * to image_decode_raster, while paths and accepted URLs go to image_decode_path, which reads the
 * file and either rasterizes it as SVG or passes it to image_decode_raster. There the signature
 * tests run in a fixed order, an animation reader gets the first try, and the still decoder takes
 * what is left.
 */
#include "zarn/src/image/decode.h"

#include <cstring>

#include "zarn-base/src/file_read.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/image/animated.h"
#include "zarn/src/image/apng.h"
#include "zarn/src/image/app_icon.h"
#include "zarn/src/image/from_url.h"
#include "zarn/src/image/gif_decode.h"
#include "zarn/src/image/icns.h"
#include "zarn/src/image/mips.h"
#include "zarn/src/image/png_decode.h"
#include "zarn/src/image/still.h"
#include "zarn/src/image/svg.h"
#include "zarn/src/image/svg_bounded.h"
#include "zarn/src/image/webp_decode.h"

namespace zarn {
namespace {

// The four bytes before the tag are the box size, so they are not compared. The size test covers
// b[11], the last byte read, which tells the still brand avif from the sequence brand avis.
bool is_avif(std::span<const uint8_t> b) {
  return b.size() >= 12 && std::memcmp(&b[4], "ftyp", 4) == 0 && std::memcmp(&b[8], "avi", 3) == 0 &&
         (b[11] == 'f' || b[11] == 's');
}

Result<DecodedImage> from_picture(Result<RgbaPicture> pic) {
  if (!pic) return error(pic.error());
  return mip_chain_build(pic->width, pic->height, pic->rgba);
}

// The frames of an animated format; nothing when there is no reader or it gave no frame, and
// the data then goes to the still decoder.
Result<std::optional<DecodedImage>> try_animation(std::optional<AnimationReader> reader) {
  if (!reader) return std::optional<DecodedImage>();
  return collect_frames(*reader);
}

}  // namespace

Result<DecodedImage> image_decode_raster(std::span<const uint8_t> bytes) {
  // This route has no raster size to pass on, hence the 0.
  if (data_looks_like_svg(bytes)) return from_picture(svg_rasterize_bounded(bytes, 0));
  if (is_avif(bytes)) return error("AVIF images need zarn's `avif` feature");
  if (has_icns_signature(bytes)) {
    Result<std::span<const uint8_t>> png = icns_best_png(bytes);
    if (!png) return error(png.error());
    // From here on the bytes are the PNG inside the container, so the tests below take it for a
    // PNG and an animated one is tried as such.
    bytes = *png;
  }
  std::optional<AnimationReader> reader;
  if (has_gif_signature(bytes)) {
    reader = gif_open(bytes);
  } else if (has_webp_signature(bytes)) {
    reader = webp_open_animation(bytes);
  } else if (has_png_signature(bytes)) {
    reader = apng_open(bytes);
  }
  Result<std::optional<DecodedImage>> anim = try_animation(std::move(reader));
  if (!anim) return error(anim.error());
  if (anim->has_value()) return std::move(**anim);
  return from_picture(still_decode(bytes));
}

Result<DecodedImage> image_decode_path(const std::string& path, uint32_t raster_size) {
  const std::string shown = utf8_lossy(path);
  const bool svg_by_name = path_is_svg(path);
  // The limit has to be chosen from the name, before any content is known, so SVG text under
  // another name is read up to the raster limit.
  FileRead read = read_regular_file(path, svg_by_name ? kSvgMaxBytes : kDecodeMaxBytes);
  if (std::holds_alternative<FileTooLarge>(read)) {
    return error(svg_by_name ? "SVG is too large" : shown + ": the file is larger than 268435456 bytes");
  }
  if (const std::string* e = std::get_if<std::string>(&read)) return error(shown + ": " + *e);
  const std::vector<uint8_t>& bytes = std::get<std::vector<uint8_t>>(read);
  // SVG is tested here as well as in image_decode_raster because that function has no parameter
  // for raster_size. An SVG name is enough, whatever the content looks like.
  if (svg_by_name || data_looks_like_svg(bytes)) return from_picture(svg_rasterize_bounded(bytes, raster_size));
  return image_decode_raster(bytes);
}

Result<DecodedImage> image_decode_source(const ImageSource& source) {
  struct Visit {
    Result<DecodedImage> operator()(const EncodedSource& s) const { return image_decode_raster(*s.bytes); }
    Result<DecodedImage> operator()(const RgbaSource& s) const { return mip_chain_build(s.width, s.height, *s.bytes); }
    Result<DecodedImage> operator()(const AppIconSource& s) const { return from_picture(app_icon_load(s.name, s.size)); }
    Result<DecodedImage> operator()(const SvgSource& s) const { return from_picture(svg_rasterize_bounded(*s.bytes, s.raster_size)); }
    Result<DecodedImage> operator()(const PathSource& s) const { return image_decode_path(s.path, s.raster_size); }
    Result<DecodedImage> operator()(const UrlSource& s) const {
      Result<std::string> path = url_to_path(s.url);
      if (!path) return error(path.error());
      return image_decode_path(*path, s.raster_size);
    }
  };
  return std::visit(Visit{}, source);
}

}  // namespace zarn
