/*
 * Parses an SVG document with librsvg, draws it on a cairo image surface and hands the pixels back
 * as straight-alpha RGBA. The libraries are opened at run time through one shared table of
 * function pointers, which svg_render_with fetches first and passes to its helpers. It then
 * measures the drawing, asks the caller's canvas function for a pixel size and scale, renders, and
 * converts row by row. The order is fixed: the resolution must be set before measuring, and the
 * size must be known before the surface is made. render_svg takes the same path with a canvas size
 * given up front.
 */
#include "zarn/src/image/svg_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <memory>
#include <string>

#include "zarn-base/src/shared_library.h"

namespace zarn {
namespace {

// librsvg and, through it, cairo and GLib: opened on the first drawing, as few runs draw one.
struct SvgApi {
  // Each type is taken from the library's own header with decltype, which evaluates nothing, so a
  // pointer matches the real signature without the program having to link to librsvg.
  decltype(&rsvg_handle_new_from_data) new_from_data = nullptr;
  decltype(&rsvg_handle_set_dpi) set_dpi = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size_in_pixels = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsic_dimensions = nullptr;
  decltype(&rsvg_handle_get_geometry_for_element) geometry_for_element = nullptr;
  decltype(&rsvg_handle_render_document) render_document = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&cairo_surface_status) surface_status = nullptr;
  decltype(&cairo_status_to_string) status_to_string = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_scale) scale = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  decltype(&cairo_surface_flush) surface_flush = nullptr;
  decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
};

// A single symbol that is not found fails the whole load, so code holding the table can call its
// pointers unchecked.
Result<SvgApi> load_svg_api() {
  Result<SharedLibrary> lib = shared_library_open("librsvg-2.so.2");
  if (!lib) return error(lib.error());
  SvgApi a;
  std::string missing;
  shared_library_bind(*lib, "rsvg_handle_new_from_data", a.new_from_data, missing);
  shared_library_bind(*lib, "rsvg_handle_set_dpi", a.set_dpi, missing);
  shared_library_bind(*lib, "rsvg_handle_get_intrinsic_size_in_pixels", a.intrinsic_size_in_pixels, missing);
  shared_library_bind(*lib, "rsvg_handle_get_intrinsic_dimensions", a.intrinsic_dimensions, missing);
  shared_library_bind(*lib, "rsvg_handle_get_geometry_for_element", a.geometry_for_element, missing);
  shared_library_bind(*lib, "rsvg_handle_render_document", a.render_document, missing);
  shared_library_bind(*lib, "g_object_unref", a.object_unref, missing);
  shared_library_bind(*lib, "g_error_free", a.error_free, missing);
  shared_library_bind(*lib, "cairo_image_surface_create", a.image_surface_create, missing);
  shared_library_bind(*lib, "cairo_surface_status", a.surface_status, missing);
  shared_library_bind(*lib, "cairo_status_to_string", a.status_to_string, missing);
  shared_library_bind(*lib, "cairo_surface_destroy", a.surface_destroy, missing);
  shared_library_bind(*lib, "cairo_create", a.create, missing);
  shared_library_bind(*lib, "cairo_scale", a.scale, missing);
  shared_library_bind(*lib, "cairo_destroy", a.destroy, missing);
  shared_library_bind(*lib, "cairo_surface_flush", a.surface_flush, missing);
  shared_library_bind(*lib, "cairo_image_surface_get_data", a.image_surface_get_data, missing);
  shared_library_bind(*lib, "cairo_image_surface_get_stride", a.image_surface_get_stride, missing);
  if (!missing.empty()) return error("librsvg-2.so.2 lacks " + missing);
  return a;
}

// Loaded once for the process; every thread that draws shares it.
const Result<SvgApi>& svg_api() {
  // A function-local static is initialized once even when threads race to it. A failed load is
  // kept too: later calls return the same error without trying again.
  static const Result<SvgApi> api = load_svg_api();
  return api;
}

// Alpha must not be 0, since it divides. Channel 64 at alpha 128 gives 127.5 + 0.5, so 128. The
// clamp matters when a channel exceeds its alpha: 200 at alpha 100 gives 510.5 and comes out as
// 255.
uint8_t unpremultiply(uint32_t channel, uint32_t alpha) {
  double v = static_cast<double>(channel) * 255.0 / static_cast<double>(alpha) + 0.5;
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Consumes e: the message is copied out before the error is freed, so the caller must not touch e
// afterwards. A null e, or one without a message, gives the fallback.
std::string take_error(const SvgApi& api, GError* e, const char* fallback) {
  std::string text = e && e->message ? e->message : fallback;
  if (e) api.error_free(e);
  return text;
}

// Deleter for the handle's unique_ptr. The table it points to lives in a static, so it outlasts
// the handle.
struct HandleFree {
  const SvgApi* api = nullptr;
  void operator()(RsvgHandle* h) const { api->object_unref(h); }
};

void document_size(const SvgApi& api, RsvgHandle* h, double& w, double& hh) {
  // A drawing that gives its size keeps it, 0 included: such a drawing shows nothing.
  if (api.intrinsic_size_in_pixels(h, &w, &hh)) return;
  gboolean has_w = false, has_h = false, has_vb = false;
  RsvgLength lw{}, lh{};
  RsvgRectangle vb{};
  api.intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
  // librsvg gives percentages as fractions, 50% as 0.5: a 200 × 100 view box with a width of 50%
  // and no height gives 100 × 100.
  if (has_vb) {
    // Percentages (and missing sides, which mean 100%) are of the view box.
    w = vb.width * (has_w && lw.unit == RSVG_UNIT_PERCENT ? lw.length : 1.0);
    hh = vb.height * (has_h && lh.unit == RSVG_UNIT_PERCENT ? lh.length : 1.0);
    return;
  }
  // The null id measures the whole document. The logical rectangle leaves stroke widths out,
  // unlike the ink one.
  RsvgRectangle ink{}, logical{};
  if (api.geometry_for_element(h, nullptr, &ink, &logical, nullptr)) {
    w = logical.width;
    hh = logical.height;
    return;
  }
  // Nothing gave a size. That is no error here: the canvas function decides what 0 means.
  w = hh = 0;
}

}  // namespace

Result<RgbaPicture> svg_render_with(std::span<const uint8_t> svg, std::string_view prefix,
                                    const std::function<Result<SvgCanvas>(double width, double height)>& canvas) {
  const std::string pre(prefix);
  const Result<SvgApi>& loaded = svg_api();
  if (!loaded) return error(pre + loaded.error());
  const SvgApi& api = *loaded;
  GError* err = nullptr;
  std::unique_ptr<RsvgHandle, HandleFree> handle(api.new_from_data(svg.data(), svg.size(), &err), HandleFree{&api});
  if (!handle) return error(pre + take_error(api, err, "the SVG drawing could not be read"));
  // Must come before the measuring: physical units turn into pixels at this resolution, so a width
  // of 1in measures 96.
  api.set_dpi(handle.get(), 96);
  double dw = 0, dh = 0;
  document_size(api, handle.get(), dw, dh);
  Result<SvgCanvas> c = canvas(dw, dh);
  if (!c) return error(c.error());
  const uint32_t width = c->width, height = c->height;
  // Cairo refuses sides above 32767, and the stride must fit an int.
  if (width == 0 || height == 0 || width > 32767 || height > 32767) {
    return error("a " + std::to_string(width) + " × " + std::to_string(height) + " canvas cannot be made");
  }
  // cairo returns a surface object even on failure, never null, so the outcome is read from its
  // status and a failed surface still has to be destroyed.
  cairo_surface_t* surface = api.image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                        static_cast<int>(height));
  if (api.surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string why = api.status_to_string(api.surface_status(surface));
    api.surface_destroy(surface);
    return error(why);
  }
  cairo_t* cr = api.create(surface);
  api.scale(cr, c->scale, c->scale);
  RsvgRectangle viewport{0, 0, dw, dh};
  // err is still null here, as GLib requires of an error passed in, because a failed parse has
  // already returned.
  bool drawn = api.render_document(handle.get(), cr, &viewport, &err);
  api.destroy(cr);
  if (!drawn) {
    api.surface_destroy(surface);
    return error(pre + take_error(api, err, "the SVG drawing could not be rendered"));
  }

  // Pending drawing must reach the memory before the pixels are read directly.
  api.surface_flush(surface);
  RgbaPicture out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  const unsigned char* data = api.image_surface_get_data(surface);
  const int stride = api.image_surface_get_stride(surface);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    uint8_t* dst = &out.rgba[static_cast<size_t>(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      // ARGB32 is a 32-bit value in the machine's own byte order, so shifts find the channels on
      // any machine: 0x80400000 is alpha 128, red 64, and becomes 128, 0, 0, 128.
      uint32_t px = row[x];
      uint32_t a = px >> 24, r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
      if (a == 255) {
        dst[0] = static_cast<uint8_t>(r), dst[1] = static_cast<uint8_t>(g), dst[2] = static_cast<uint8_t>(b);
      } else if (a == 0) {
        // Kept apart because unpremultiply would divide by 0.
        dst[0] = dst[1] = dst[2] = 0;
      } else {
        dst[0] = unpremultiply(r, a), dst[1] = unpremultiply(g, a), dst[2] = unpremultiply(b, a);
      }
      dst[3] = static_cast<uint8_t>(a);
    }
  }
  api.surface_destroy(surface);
  return out;
}

Result<RgbaPicture> render_svg(std::string_view svg, uint32_t width, uint32_t height) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
  // The scale comes from the width alone: a 100 × 50 drawing on a 200 × 200 canvas is scaled by 2,
  // covers 200 × 100 and leaves the rest transparent.
  return svg_render_with(bytes, "", [&](double dw, double dh) -> Result<SvgCanvas> {
    // Written as negated comparisons so that NaN is refused along with 0 and negative sizes,
    // before the division.
    if (!(dw > 0) || !(dh > 0)) return error("the SVG drawing has no size");
    return SvgCanvas{width, height, static_cast<double>(width) / dw};
  });
}

}  // namespace zarn
