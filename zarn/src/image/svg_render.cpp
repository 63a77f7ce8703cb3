#include "zarn/src/image/svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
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

}  // namespace

Result<RgbaImage> render_svg(std::string_view svg, uint32_t width, uint32_t height) {
  GError* err = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &err);
  if (!handle) return error(take_error(err, "the SVG drawing could not be read"));

  gdouble dw = 0, dh = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &dw, &dh) || dw <= 0) {
    RsvgRectangle ink{}, logical{};
    if (rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr)) {
      dw = logical.width;
      dh = logical.height;
    }
  }
  if (dw <= 0 || dh <= 0) {
    g_object_unref(handle);
    return error("the SVG drawing has no size");
  }

  // Cairo refuses sides above 32767, and the stride must fit an int.
  if (width == 0 || height == 0 || width > 32767 || height > 32767) {
    g_object_unref(handle);
    return error("a " + std::to_string(width) + " × " + std::to_string(height) + " canvas cannot be made");
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                        static_cast<int>(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return error(why);
  }
  cairo_t* cr = cairo_create(surface);
  double scale = static_cast<double>(width) / dw;
  cairo_scale(cr, scale, scale);
  RsvgRectangle viewport{0, 0, dw, dh};
  bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &err);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!drawn) {
    cairo_surface_destroy(surface);
    return error(take_error(err, "the SVG drawing could not be rendered"));
  }

  cairo_surface_flush(surface);
  RgbaImage out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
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

}  // namespace zarn
