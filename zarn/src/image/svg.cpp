/*
 * Recognises SVG data, unpacks it if gzipped, and rasterizes it at a chosen size. svg_rasterize
 * bounds the bytes before and after svg_inflate, then gives the renderer a callback that turns the
 * document's size into a canvas and scale.
 */
#include "zarn/src/image/svg.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "zarn/src/image/svg_render.h"

namespace zarn {
namespace {

uint32_t side(double v, uint32_t longest) {
  // Written as a negation so that NaN also gives 1, as do sides that scale below one pixel.
  if (!(v >= 1)) return 1;
  return static_cast<uint32_t>(std::min<double>(std::round(v), longest));
}

}  // namespace

bool has_gzip_signature(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

// A cheap test, not a parse: any gzip data passes, as does any text whose first character after an
// optional byte order mark and blanks is '<'.
bool data_looks_like_svg(std::span<const uint8_t> b) {
  if (has_gzip_signature(b)) return true;
  size_t i = 0;
  if (b.size() >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf) i = 3;
  while (i < b.size() && (b[i] == '\t' || b[i] == '\n' || b[i] == '\f' || b[i] == '\r' || b[i] == ' ')) ++i;
  return i < b.size() && b[i] == '<';
}

Result<std::vector<uint8_t>> svg_inflate(std::span<const uint8_t> gz, size_t limit) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip wrapper.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return error("SVG: out of memory");
  std::vector<uint8_t> out;
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (out.size() > limit) break;
    const size_t have = out.size();
    // Starts at 64 KiB and doubles. The cap is one byte over the limit, so a document of exactly
    // limit bytes can be told from a longer one.
    out.resize(std::min(limit + 1, std::max<size_t>(have * 2, 65536)));
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(out.size() - have);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR with the output full only means more room is needed; with room left, the input
    // has run out.
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) {
      // The message is copied before inflateEnd frees the stream's state.
      const std::string why = rc == Z_BUF_ERROR ? "the compressed data ends early" : (z.msg ? z.msg : "bad data");
      inflateEnd(&z);
      return error("SVG: invalid gzip data: " + why);
    }
  }
  inflateEnd(&z);
  if (out.size() > limit) return error("SVG is too large");
  return out;
}

Result<RgbaPicture> svg_rasterize(std::span<const uint8_t> bytes, uint32_t raster_size) {
  if (bytes.size() > kSvgMaxBytes) return error("SVG is too large");
  // Declared out here because bytes may come to view it and must stay valid through rendering.
  std::vector<uint8_t> inflated;
  if (has_gzip_signature(bytes)) {
    // Inflated here with a cap: the renderer would inflate without one.
    Result<std::vector<uint8_t>> r = svg_inflate(bytes, kSvgMaxBytes);
    if (!r) return error(r.error());
    inflated = std::move(*r);
    if (has_gzip_signature(inflated)) return error("SVG: the document is compressed twice");
    bytes = inflated;
  }
  if (raster_size > kSvgMaxSide) return error("SVG is too large");
  return svg_render_with(bytes, "SVG: ", [&](double w, double h) -> Result<SvgCanvas> {
    double m = 0;
    if (!std::isnan(w)) m = w;
    if (!std::isnan(h)) m = std::max(m, h);
    if (!(m > 0)) return error("empty SVG");
    if (!std::isfinite(m)) return error("SVG is too large");
    // With raster_size 0 the longest side is doubled, up to 4096: a 300 x 150 document gives
    // longest 600, scale 2 and a 600 x 300 canvas. With raster_size 100 it gives 100 x 50.
    const uint32_t longest =
        raster_size != 0 ? raster_size : static_cast<uint32_t>(std::clamp(std::ceil(2 * m), 1.0, 4096.0));
    const double s = double(longest) / m;
    return SvgCanvas{side(w * s, longest), side(h * s, longest), s};
  });
}

}  // namespace zarn
