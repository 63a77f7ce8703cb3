#include "zarn/src/image/svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <memory>
#include <string>

namespace zarn {
namespace {

uint8_t unpremultiply(uint32_t channel, uint32_t alpha) {
  double v = static_cast<double>(channel) * 255.0 / static_cast<double>(alpha) + 0.5;
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

std::string take_error(GError* e, const char* fallback) {
  std::string text = e && e->message ? e->message : fallback;
  if (e) g_error_free(e);
  return text;
}

struct HandleFree {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

void document_size(RsvgHandle* h, double& w, double& hh) {
  // A drawing that gives its size keeps it, 0 included: such a drawing shows nothing.
  if (rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hh)) return;
  gboolean has_w = false, has_h = false, has_vb = false;
  RsvgLength lw{}, lh{};
  RsvgRectangle vb{};
  rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
  if (has_vb) {
    // Percentages (and missing sides, which mean 100%) are of the view box.
    w = vb.width * (has_w && lw.unit == RSVG_UNIT_PERCENT ? lw.length : 1.0);
    hh = vb.height * (has_h && lh.unit == RSVG_UNIT_PERCENT ? lh.length : 1.0);
    return;
  }
  RsvgRectangle ink{}, logical{};
  if (rsvg_handle_get_geometry_for_element(h, nullptr, &ink, &logical, nullptr)) {
    w = logical.width;
    hh = logical.height;
    return;
  }
  w = hh = 0;
}

}  // namespace

Result<RgbaPicture> svg_render_with(std::span<const uint8_t> svg, std::string_view prefix,
                                    const std::function<Result<SvgCanvas>(double width, double height)>& canvas) {
  const std::string pre(prefix);
  GError* err = nullptr;
  std::unique_ptr<RsvgHandle, HandleFree> handle(rsvg_handle_new_from_data(svg.data(), svg.size(), &err));
  if (!handle) return error(pre + take_error(err, "the SVG drawing could not be read"));
  rsvg_handle_set_dpi(handle.get(), 96);
  double dw = 0, dh = 0;
  document_size(handle.get(), dw, dh);
  Result<SvgCanvas> c = canvas(dw, dh);
  if (!c) return error(c.error());
  const uint32_t width = c->width, height = c->height;
  // Cairo refuses sides above 32767, and the stride must fit an int.
  if (width == 0 || height == 0 || width > 32767 || height > 32767) {
    return error("a " + std::to_string(width) + " × " + std::to_string(height) + " canvas cannot be made");
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                        static_cast<int>(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return error(why);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, c->scale, c->scale);
  RsvgRectangle viewport{0, 0, dw, dh};
  bool drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, &err);
  cairo_destroy(cr);
  if (!drawn) {
    cairo_surface_destroy(surface);
    return error(pre + take_error(err, "the SVG drawing could not be rendered"));
  }

  cairo_surface_flush(surface);
  RgbaPicture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* dst = &out.rgba[static_cast<size_t>(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      uint32_t px = row[x];
      uint32_t a = px >> 24, r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
      if (a == 255) {
        dst[0] = static_cast<uint8_t>(r), dst[1] = static_cast<uint8_t>(g), dst[2] = static_cast<uint8_t>(b);
      } else if (a == 0) {
        dst[0] = dst[1] = dst[2] = 0;
      } else {
        dst[0] = unpremultiply(r, a), dst[1] = unpremultiply(g, a), dst[2] = unpremultiply(b, a);
      }
      dst[3] = static_cast<uint8_t>(a);
    }
  }
  cairo_surface_destroy(surface);
  return out;
}

Result<RgbaPicture> render_svg(std::string_view svg, uint32_t width, uint32_t height) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
  return svg_render_with(bytes, "", [&](double dw, double dh) -> Result<SvgCanvas> {
    if (!(dw > 0) || !(dh > 0)) return error("the SVG drawing has no size");
    return SvgCanvas{width, height, static_cast<double>(width) / dw};
  });
}

}  // namespace zarn
