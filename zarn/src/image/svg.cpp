#include "zarn/src/image/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace zarn {
namespace {

struct HandleFree {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

std::string take_error(GError* e) {
  std::string s = e && e->message ? e->message : "the document could not be read";
  if (e) g_error_free(e);
  return s;
}

// The document's size in user units, as the renderer resolves it.
void document_size(RsvgHandle* h, double& w, double& h_out) {
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &h_out)) return;
  gboolean has_w = false, has_h = false, has_vb = false;
  RsvgLength lw{}, lh{};
  RsvgRectangle vb{};
  rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
  if (has_vb) {
    // Percentages (and missing sides, which mean 100%) are of the view box.
    w = vb.width * (has_w && lw.unit == RSVG_UNIT_PERCENT ? lw.length : 1.0);
    h_out = vb.height * (has_h && lh.unit == RSVG_UNIT_PERCENT ? lh.length : 1.0);
    return;
  }
  w = h_out = 100;
}

uint32_t side(double v, uint32_t longest) {
  if (!(v >= 1)) return 1;
  return static_cast<uint32_t>(std::min<double>(std::round(v), longest));
}

}  // namespace

bool has_gzip_signature(std::span<const uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

bool data_looks_like_svg(std::span<const uint8_t> b) {
  if (has_gzip_signature(b)) return true;
  size_t i = 0;
  if (b.size() >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf) i = 3;
  while (i < b.size() && (b[i] == '\t' || b[i] == '\n' || b[i] == '\f' || b[i] == '\r' || b[i] == ' ')) ++i;
  return i < b.size() && b[i] == '<';
}

Result<std::vector<uint8_t>> svg_inflate(std::span<const uint8_t> gz, size_t limit) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return error("SVG: out of memory");
  std::vector<uint8_t> out;
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (out.size() > limit) break;
    const size_t have = out.size();
    out.resize(std::min(limit + 1, std::max<size_t>(have * 2, 65536)));
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(out.size() - have);
    rc = inflate(&z, Z_NO_FLUSH);
    out.resize(out.size() - z.avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) {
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
  GError* err = nullptr;
  std::unique_ptr<RsvgHandle, HandleFree> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &err));
  if (!handle) return error("SVG: " + take_error(err));
  rsvg_handle_set_dpi(handle.get(), 96);
  double w = 0, h = 0;
  document_size(handle.get(), w, h);
  double m = 0;
  if (!std::isnan(w)) m = w;
  if (!std::isnan(h)) m = std::max(m, h);
  if (!(m > 0)) return error("empty SVG");
  if (!std::isfinite(m)) return error("SVG is too large");
  const uint32_t longest =
      raster_size != 0 ? raster_size : static_cast<uint32_t>(std::clamp(std::ceil(2 * m), 1.0, 4096.0));
  const double s = double(longest) / m;
  const uint32_t pw = side(w * s, longest), ph = side(h * s, longest);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pw), int(ph));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return error("empty SVG");
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, s, s);
  const RsvgRectangle viewport{0, 0, w, h};
  const bool drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, &err);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (!drawn) {
    cairo_surface_destroy(surface);
    return error("SVG: " + take_error(err));
  }
  RgbaPicture pic{pw, ph, std::vector<uint8_t>(size_t(pw) * ph * 4)};
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (uint32_t y = 0; y < ph; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (uint32_t x = 0; x < pw; ++x) {
      // Premultiplied ARGB in native words.
      const uint32_t px = row[x];
      const uint32_t a = px >> 24;
      uint32_t c[3] = {(px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff};
      uint8_t* out = &pic.rgba[(size_t(y) * pw + x) * 4];
      if (a == 0) continue;
      for (int k = 0; k < 3; ++k) {
        out[k] = a == 255 ? uint8_t(c[k]) : uint8_t(std::min(255.0, std::floor(double(c[k]) * 255.0 / a + 0.5)));
      }
      out[3] = uint8_t(a);
    }
  }
  cairo_surface_destroy(surface);
  return pic;
}

}  // namespace zarn
