// The CPU tile rasterizer on a 760 × 520 frame at scale 2 (1520 × 1040 pixels) of
// 500 rounded, bordered boxes with drop shadows: the whole frame and a single
// repainted tile, beside cairo painting the same boxes in the same run (cairo has
// no Gaussian shadow: it draws each shadow as three widening translucent layers).
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zarn-base/src/builtin_fonts.h"
#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/bin.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/text/atlas.h"
#include "zarn/src/text/framework_icons.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/icon_atlas.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"
#include "zarn/tests/cpu_box_scene.h"

namespace {

using namespace zarn::cpu_boot;

// 760 × 520 points at kScale. The tile arithmetic below divides this frame into 64 × 32 pixel
// tiles: 24 columns, the last only 48 pixels wide, since 23 × 64 = 1472.
constexpr uint32_t kW = 1520, kH = 1040;
constexpr float kScale = 2.0f;

// The first call builds both lists, and later calls return references to them. The CPU scenes and
// the cairo painter thus draw the same boxes, and building them again costs a benchmark nothing.
const std::vector<test::BoxSpec>& specs(bool opaque = false) {
  static const std::vector<test::BoxSpec> s = test::box_specs(500, 760, 520);
  static const std::vector<test::BoxSpec> o = test::box_specs(500, 760, 520, true);
  return opaque ? o : s;
}

// FNV-1a of a frame's bytes: a change meant to keep the output can be checked against it.
uint32_t pixel_hash(const uint8_t* p, size_t n) {
  // The xor comes before the multiply, which makes it the 1a variant, and the product wraps modulo
  // 2^32. A 32-bit result fits a double exactly, so the benchmark counters carry it without
  // rounding.
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Owns the instances and the pixels that one box benchmark paints. After adding to instances,
// assign frame.instances again: the push changes the vector's size and may move its storage.
struct CpuScene {
  explicit CpuScene(bool opaque = false) : instances(test::box_scene(specs(opaque), kScale)) { init(); }
  std::vector<zarn::Instance> instances;
  std::vector<uint8_t> px = std::vector<uint8_t>(size_t{kW} * kH * 4);
  CpuFrame frame;
  void init() {
    frame.instances = instances;
    frame.width = kW;
    frame.height = kH;
    frame.clear_colour = {0.95f, 0.95f, 0.95f, 1};
  }
  // The stride is 1520 × 4 = 6080 bytes with no padding, so the length is 6080 × 1040 = 6,323,200
  // bytes. It points into px, which must not be resized while a target is in use.
  FramePixels target() { return {px.data(), px.size(), size_t{kW} * 4, kW, kH}; }
};

// Bins and paints every tile in each iteration. Binning stays inside the measured time and is also
// clocked by itself, so bin_ms tells how much of the frame it takes.
void BM_CpuFullFrame(benchmark::State& state) {
  CpuScene s(state.range(1) != 0);
  PaintThreads pool(static_cast<uint32_t>(state.range(0)));
  uint64_t bin_ns = 0;
  // Overwritten by each successful paint, not summed, so the pixel counters below describe one
  // frame whatever the iteration count.
  TileStats last;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const TileBins bins = bin_instances(s.frame.instances, kW, kH);
    bin_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    const std::vector<uint32_t> tiles = all_tiles(bins);
    if (auto r = paint_dirty_tiles(pool, s.frame, bins, s.target(), tiles)) last = r->stats;
    benchmark::DoNotOptimize(s.px.data());
  }
  state.counters["bin_ms"] = benchmark::Counter(static_cast<double>(bin_ns) / 1e6 / state.iterations());
  // Hashed after the loop, so that reading 6 MB of pixels is not part of the frame time.
  state.counters["hash"] = double(pixel_hash(s.px.data(), s.px.size()));
  // The painter's own counts, which a faster path must keep as well.
  state.counters["shaded_px"] = double(last.edge_px);
  state.counters["span_px"] = double(last.run_px);
}
// Args: painting threads, opaque fills (1) or fills of alpha 0.85 to 1 (0).
BENCHMARK(BM_CpuFullFrame)
    ->Args({1, 0})
    ->Args({6, 0})
    ->Args({1, 1})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A small badge drawn last inside one tile changes colour: the frame is binned again
// and that one tile repainted.
void BM_CpuOneTile(benchmark::State& state) {
  CpuScene s;
  // The tile at the middle of the frame: 760 / 64 = 11 and 520 / 32 = 16, each rounded down.
  const uint32_t col = kW / 2 / 64, row = kH / 2 / 32;
  // Tiles are numbered row by row, and the column count rounds up to take in the partial last
  // column: (1520 + 63) / 64 = 24, so this is tile 16 × 24 + 11 = 395.
  const uint32_t tile = row * ((kW + 63) / 64) + col;
  zarn::Instance badge = s.instances.back();
  // The badge covers x 724 to 744 and y 520 to 534, well inside the tile's 704 to 768 by 512 to
  // 544. If it reached over an edge, repainting the one tile would leave part of it stale.
  badge.rect = {col * 64.0f + 20, row * 32.0f + 8, 20, 14};
  badge.radii = {7, 7, 7, 7};
  badge.params = {0, 0, 0, 1};
  s.instances.push_back(badge);
  s.frame.instances = s.instances;
  PaintThreads pool(6);
  const uint32_t only[] = {tile};
  int flip = 0;
  for (auto _ : state) {
    // Flipping the colour makes each iteration paint something different from the one before.
    s.instances.back().fill = (flip ^= 1) ? zarn::Vec4{0.8f, 0.1f, 0.1f, 1} : zarn::Vec4{0.1f, 0.6f, 0.1f, 1};
    const TileBins bins = bin_instances(s.frame.instances, kW, kH);
    (void)paint_dirty_tiles(pool, s.frame, bins, s.target(), only);
    benchmark::DoNotOptimize(s.px.data());
  }
}
// Real time, because painting is handed to a thread pool, and the CPU time of the calling thread
// would not include the work of the others.
BENCHMARK(BM_CpuOneTile)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same middle tile without the badge, binned once before the loop and painted with one thread.
// What remains in the measured time is the painting alone.
void BM_CpuOneTileRasterOnly(benchmark::State& state) {
  CpuScene s;
  PaintThreads pool(1);
  const TileBins bins = bin_instances(s.frame.instances, kW, kH);
  const uint32_t tile = (kH / 2 / 32) * bins.cols + (kW / 2 / 64);
  const uint32_t only[] = {tile};
  for (auto _ : state) {
    (void)paint_dirty_tiles(pool, s.frame, bins, s.target(), only);
    benchmark::DoNotOptimize(s.px.data());
  }
  // The number of instances binned to this tile, against which its paint time can be read.
  state.counters["instances_in_tile"] = static_cast<double>(tile_instances(bins, tile).size());
}
BENCHMARK(BM_CpuOneTileRasterOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Leaves a closed path on the context for the caller to fill or stroke. The arcs run clockwise
// from the top right corner, and cairo joins them with the straight sides.
void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius above half the shorter side would make the arcs overlap: for a 20 × 14 box, 10
  // becomes 7.
  r = std::min(r, std::min(w, h) / 2);
  // Without a new sub-path, cairo would draw a line from the current point to the start of the
  // first arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Needs a fresh context for each frame: the scale multiplies whatever transform is already set, so
// a second call on the same context would draw at 4 instead of 2.
void cairo_paint_boxes(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
  cairo_paint(cr);
  cairo_scale(cr, kScale, kScale);
  // The default list, with translucent fills, so the matching CPU runs are those whose second
  // argument is 0.
  for (const test::BoxSpec& b : specs()) {
    for (int i = 3; i >= 1; --i) {
      // The layers grow by 1/2, 1/3 and 1/6 of the blur, widest first. Each has a third of the
      // shadow's alpha, so where all three overlap they come close to the full value: for 0.3, 1 −
      // 0.9³ = 0.271.
      const double g = test::kShadowBlur * 0.5 * i / 3.0;
      rounded(cr, b.x - g, b.y + test::kShadowOffsetY - g, b.w + 2 * g, b.h + 2 * g, test::kBoxRadius + g);
      cairo_set_source_rgba(cr, 0, 0, 0, test::kShadowAlpha / 3.0);
      cairo_fill(cr);
    }
    rounded(cr, b.x, b.y, b.w, b.h, test::kBoxRadius);
    // Premultiplied in the scene; cairo takes straight colour.
    cairo_set_source_rgba(cr, b.fill.x / b.fill.w, b.fill.y / b.fill.w, b.fill.z / b.fill.w, b.fill.w);
    cairo_fill(cr);
    // Cairo centres a stroke on its path. Moving the path in by half the border width, and
    // shrinking the radius as much, keeps the whole border within the box.
    const double h = test::kBoxBorder / 2;
    rounded(cr, b.x + h, b.y + h, b.w - 2 * h, b.h - 2 * h, test::kBoxRadius - h);
    cairo_set_source_rgba(cr, b.border.x, b.border.y, b.border.z, 1);
    cairo_set_line_width(cr, test::kBoxBorder);
    cairo_stroke(cr);
  }
}

// The surface is kept across iterations while the context is made anew. The flush completes any
// pending drawing within the measured time.
void BM_CairoFullFrame(benchmark::State& state) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surf);
    cairo_paint_boxes(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
  }
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_CairoFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cairo's repaint of one damaged tile: clip to it and draw every box again.
void BM_CairoOneTile(benchmark::State& state) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  // Integer division comes first and snaps to the tile's corner: 760 / 64 × 64 = 704 and 520 / 32
  // × 32 = 512, the same tile that BM_CpuOneTile repaints.
  const double tx = (kW / 2 / 64) * 64, ty = (kH / 2 / 32) * 32;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surf);
    // The clip is set before cairo_paint_boxes scales the context, so the rectangle is in device
    // pixels. It also confines the background paint to the tile.
    cairo_rectangle(cr, tx, ty, 64, 32);
    cairo_clip(cr);
    cairo_paint_boxes(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
  }
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_CairoOneTile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace


// A text-heavy frame: a list of 200 rows in four columns, each an icon and a line of Inter at
// 13 pixels over striped row backgrounds, 1520 × 1040 pixels at scale 1. The glyph masks and
// icons are made into the atlas once; cairo draws the same boxes, the same icon masks and the
// same strings with its own FreeType glyph cache.
namespace {

// 200 rows in four columns make 50 to a column, or 1000 pixels in height, which fits the frame's
// 1040.
constexpr uint32_t kRows = 200, kColumns = 4, kRowHeight = 20;
constexpr float kColumnWidth = float(kW) / kColumns;
// Both colours have alpha 1, so their premultiplied and straight forms are equal and cairo can
// take the components as they are.
constexpr zarn::Vec4 kInkColour{0.08f, 0.09f, 0.12f, 1};
constexpr zarn::Vec4 kStripe{0.90f, 0.91f, 0.93f, 1};

// Depends only on r, so both painters get identical strings. The size is 12 + (r × 7) % 880, from
// 12 to 891: row 0 reads 12 KB and row 199 reads 525 KB.
std::string row_text(uint32_t r) {
  static const char* const names[] = {"quarterly-report-final.pdf", "Holiday photos (2025)", "notes.md",
                                      "Vantorell sync settings", "invoice_0042.xlsx", "Shared with Mira and Tom"};
  return "Row " + std::to_string(r + 1) + " · " + names[r % 6] + " · " + std::to_string(12 + r * 7 % 880) + " KB";
}

// Holds the font state and atlas together with what refers to them. The page spans and the frame
// point at data owned here, so the scene has to outlive each frame taken from it.
struct TextScene {
  zarn::TextState text = zarn::register_text_fonts({}, zarn::FamilyPair{"Inter", "Inter"});
  zarn::ImageAtlas images;
  std::vector<zarn::Instance> instances;
  // u and v are positions in the whole atlas, where v runs on from one page to the next. n is the
  // side of the square mask in pixels.
  struct Icon {
    float x, y;
    uint32_t n, u, v;
  };
  std::vector<Icon> icons;  // where each row's icon went, for cairo
  std::vector<std::span<const uint8_t>> pages;
  std::vector<uint64_t> stamps;
  std::vector<uint8_t> px = std::vector<uint8_t>(size_t{kW} * kH * 4);
  CpuFrame frame;

  TextScene() {
    const zarn::TextStyle style;
    std::vector<zarn::GlyphDrawRecord> quads;
    const auto icon_list = zarn::framework_icons();
    for (uint32_t r = 0; r < kRows; ++r) {
      const float x = float(r / (kRows / kColumns)) * kColumnWidth, y = float(r % (kRows / kColumns) * kRowHeight);
      // The stripe goes in before the row's icon and glyphs, because later instances are drawn
      // over earlier ones.
      if (r % 2) instances.push_back(flat_box({x, y, kColumnWidth, float(kRowHeight)}, kStripe));
      const std::optional<zarn::IconEntry> icon =
          zarn::icon_atlas_entry(text.glyphs.atlas, icon_list[r % icon_list.size()], 16, {x + 6, y + 2}, false, 16);
      if (icon) {
        const uint32_t page = uint32_t(icon->v) / zarn::kAtlasPageSide;
        zarn::Instance g;
        g.rect = {x + 6, y + 2, icon->width, icon->height};
        g.fill = kInkColour;
        g.uv = {icon->u, icon->v - float(page * zarn::kAtlasPageSide), 0, 0};
        g.params = {0, float(uint8_t(zarn::InstanceKind::Glyph)), float(page), 1};
        g.clip = zarn::kUnboundedClip;
        instances.push_back(g);
        // CairoText::paint looks up icons by row number, so each row must add exactly one entry,
        // in row order.
        icons.push_back({x + 6, y + 2, uint32_t(icon->width), uint32_t(icon->u), uint32_t(icon->v)});
      }
      const std::string line = row_text(r);
      const zarn::TextLayout layout = zarn::build_text_layout(text, {.text = line, .style = &style});
      // Drops the previous row's records but keeps the buffer. Left in place, they would become
      // instances a second time.
      quads.clear();
      zarn::draw_glyph_run(text.glyphs, *layout, x + 28, y + 2, false, quads, 1, 0, 1e9f);
      for (const zarn::GlyphDrawRecord& q : quads) {
        if (auto g = zarn::glyph_quad_instance(q, text.glyphs, images, kInkColour, zarn::kUnboundedClip, {}, 0))
          instances.push_back(*g);
      }
    }
    // Pages are gathered only once every icon and glyph has been placed, since each new one may
    // add a page or change a page's content stamp.
    for (size_t i = 0; i < zarn::atlas_page_count(text.glyphs.atlas); ++i) {
      pages.push_back(zarn::atlas_page(text.glyphs.atlas, i).pixels);
      stamps.push_back(zarn::atlas_page(text.glyphs.atlas, i).content);
    }
    frame.atlas_pages = pages;
    frame.atlas_stamps = stamps;
    frame.instances = instances;
    frame.width = kW;
    frame.height = kH;
    frame.clear_colour = {1, 1, 1, 1};
  }
  static zarn::Instance flat_box(zarn::Vec4 rect, zarn::Vec4 fill) {
    zarn::Instance b;
    b.rect = rect;
    b.fill = fill;
    b.params = {0, 0, 0, 1};
    b.clip = zarn::kUnboundedClip;
    return b;
  }
  FramePixels target() { return {px.data(), px.size(), size_t{kW} * 4, kW, kH}; }
};

// Built on first use and shared by all text benchmarks, each of which asks for it before its timed
// loop. Treat the instances as read-only: a benchmark that recolours something works on its own
// copy.
TextScene& text_scene() {
  static TextScene s;
  return s;
}

// The mask store lives across iterations, so masks kept from one frame are there for the next. The
// argument is the number of painting threads.
void BM_CpuTextFrame(benchmark::State& state) {
  TextScene& s = text_scene();
  PaintThreads pool(static_cast<uint32_t>(state.range(0)));
  KeptMasks kept;  // as the frame painter keeps them
  TileStats last;
  uint64_t bin_ns = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const TileBins bins = bin_instances(s.frame.instances, kW, kH);
    bin_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    if (auto r = paint_dirty_tiles(pool, s.frame, bins, s.target(), all_tiles(bins), &kept)) last = r->stats;
    benchmark::DoNotOptimize(s.px.data());
  }
  state.counters["bin_ms"] = benchmark::Counter(static_cast<double>(bin_ns) / 1e6 / state.iterations());
  state.counters["instances"] = double(s.instances.size());
  state.counters["hash"] = double(pixel_hash(s.px.data(), s.px.size()));
  state.counters["shaded_px"] = double(last.edge_px);
  state.counters["glyph_px"] = double(last.glyph_px);
  state.counters["span_px"] = double(last.run_px);
}
BENCHMARK(BM_CpuTextFrame)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame painter keeping the last frame: one row's icon changes colour each frame, so the
// painter keys every tile, finds the one that changed and repaints it.
void BM_CpuTextOneTileChange(benchmark::State& state) {
  TextScene& s = text_scene();
  // A private copy of the stream, so that recolouring an icon does not change the shared scene for
  // the benchmarks that run later.
  std::vector<zarn::Instance> stream = s.instances;
  CpuFrame frame = s.frame;
  frame.instances = stream;
  CpuPainter painter = start_painting_pool(static_cast<uint32_t>(state.range(0)));
  (void)cpu_paint_frame(painter, frame, s.target());
  // Finds the first instance 16 pixels wide, the size asked for the icons. Row 0 has no stripe and
  // adds its icon before its glyphs. The scan has no end test, so the stream must contain such an
  // instance.
  size_t icon = 0;
  while (stream[icon].rect.z != 16) ++icon;
  PaintReport sum;
  int flip = 0;
  for (auto _ : state) {
    // The frame painted before the loop showed the ink colour, so starting with red makes the
    // first timed frame a real change too.
    stream[icon].fill = (flip ^= 1) ? zarn::Vec4{0.8f, 0.1f, 0.1f, 1} : kInkColour;
    // std::get throws if the outcome holds no report, so a failed frame stops the run and does not
    // count as a fast one.
    const PaintReport r = std::get<PaintReport>(cpu_paint_frame(painter, frame, s.target()));
    sum.dirty_tiles += r.dirty_tiles;
    sum.bin_ns += r.bin_ns;
    sum.hash_ns += r.hash_ns;
    sum.raster_ns += r.raster_ns;
    benchmark::DoNotOptimize(s.px.data());
  }
  const double n = double(state.iterations());
  state.counters["dirty_tiles"] = double(sum.dirty_tiles) / n;
  state.counters["bin_us"] = double(sum.bin_ns) / 1e3 / n;
  state.counters["hash_us"] = double(sum.hash_ns) / 1e3 / n;
  state.counters["raster_us"] = double(sum.raster_ns) / 1e3 / n;
}
BENCHMARK(BM_CpuTextOneTileChange)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Owns raw FreeType and cairo handles that the destructor releases, so it must not be copied.
struct CairoText {
  FT_Library ft = nullptr;
  FT_Face face = nullptr;
  cairo_font_face_t* font = nullptr;
  std::vector<cairo_surface_t*> icon_masks;
  std::vector<std::string> lines;
  CairoText() {
    const std::span<const uint8_t> inter = zarn::builtin_faces()[0].bytes;
    FT_Init_FreeType(&ft);
    // FreeType reads the font from this memory without copying it, so the bytes must stay valid as
    // long as the face does.
    FT_New_Memory_Face(ft, inter.data(), FT_Long(inter.size()), 0, &face);
    font = cairo_ft_font_face_create_for_ft_face(face, 0);
    const TextScene& s = text_scene();
    for (const TextScene::Icon& i : s.icons) {
      cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, int(i.n), int(i.n));
      // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
      // Otherwise it may go on using what it had cached.
      cairo_surface_flush(m);
      const zarn::AtlasPage& page = zarn::atlas_page(s.text.glyphs.atlas, i.v / zarn::kAtlasPageSide);
      // Copied line by line because the strides differ: an atlas line is kAtlasPageSide bytes,
      // while cairo chooses the stride of its own surface.
      for (uint32_t y = 0; y < i.n; ++y)
        std::memcpy(cairo_image_surface_get_data(m) + y * cairo_image_surface_get_stride(m),
                    page.pixels.data() + size_t(i.v % zarn::kAtlasPageSide + y) * zarn::kAtlasPageSide + i.u, i.n);
      cairo_surface_mark_dirty(m);
      icon_masks.push_back(m);
    }
    // Made in advance, so that paint spends no measured time on building strings.
    for (uint32_t r = 0; r < kRows; ++r) lines.push_back(row_text(r));
  }
  ~CairoText() {
    for (cairo_surface_t* m : icon_masks) cairo_surface_destroy(m);
    // Released in reverse order of creation: the cairo font uses the face, and the face belongs to
    // the library.
    cairo_font_face_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
  }
  void paint(cairo_t* cr) const {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, o);
    // The context has taken its own copy of the options, so they can be freed at once.
    cairo_font_options_destroy(o);
    cairo_set_font_face(cr, font);
    cairo_set_font_size(cr, 13);
    const TextScene& s = text_scene();
    for (uint32_t r = 0; r < kRows; ++r) {
      const double x = double(r / (kRows / kColumns)) * kColumnWidth, y = double(r % (kRows / kColumns) * kRowHeight);
      if (r % 2) {
        cairo_set_source_rgb(cr, kStripe.x, kStripe.y, kStripe.z);
        cairo_rectangle(cr, x, y, kColumnWidth, kRowHeight);
        cairo_fill(cr);
      }
      cairo_set_source_rgb(cr, kInkColour.x, kInkColour.y, kInkColour.z);
      // The A8 surface serves as a mask through which the ink colour is painted, much as the CPU
      // scene tints its glyph instances.
      if (r < s.icons.size()) cairo_mask_surface(cr, icon_masks[r], s.icons[r].x, s.icons[r].y);
      // cairo_show_text starts at the baseline, hence y + 15, whereas the icon is placed by its
      // top left corner. The 28 leaves 6 pixels after an icon that spans 6 to 22.
      cairo_move_to(cr, x + 28, y + 15);
      cairo_show_text(cr, lines[r].c_str());
    }
  }
};

void BM_CairoTextFrame(benchmark::State& state) {
  const CairoText text;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surf);
    text.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
  }
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_CairoTextFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// On a loaded machine separate runs drift apart: one painting thread and cairo take turns
// on the same frame, and the fastest turn of each is kept. Arg: the box frame (0) or text (1).
void BM_CpuBesideCairo(benchmark::State& state) {
  const bool text = state.range(0) != 0;
  CpuScene boxes(false);
  // Fonts and icon masks are set up only for the text frame. For the box frame the pointer stays
  // null, which selects cairo_paint_boxes in the loop and makes the delete at the end do nothing.
  const CairoText* cairo_text = text ? new CairoText : nullptr;
  CpuFrame& frame = text ? text_scene().frame : boxes.frame;
  const FramePixels target = text ? text_scene().target() : boxes.target();
  PaintThreads pool(1);
  KeptMasks kept;  // as the frame painter keeps them
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  // Start values in milliseconds, larger than any plausible turn, so the first turn replaces them.
  // Load only ever adds time, which makes the minimum the steadiest figure.
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const TileBins bins = bin_instances(frame.instances, kW, kH);
    (void)paint_dirty_tiles(pool, frame, bins, target, all_tiles(bins), &kept);
    // One time stamp ends our turn and begins cairo's. Ours includes binning, and cairo's includes
    // creating the context and flushing.
    const auto t1 = std::chrono::steady_clock::now();
    cairo_t* cr = cairo_create(surf);
    if (cairo_text)
      cairo_text->paint(cr);
    else
      cairo_paint_boxes(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    const auto t2 = std::chrono::steady_clock::now();
    ours = std::min(ours, std::chrono::duration<double, std::milli>(t1 - t0).count());
    theirs = std::min(theirs, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  cairo_surface_destroy(surf);
  delete cairo_text;
  state.counters["ours_hash"] = double(pixel_hash(target.pixels, target.len));
  state.counters["ours_ms"] = ours;
  state.counters["cairo_ms"] = theirs;
  // Below 1 the CPU painter is faster: 6 ms against 8 ms gives 0.75.
  state.counters["ratio"] = ours / theirs;
}
// A fixed count gives both painters 30 turns to find their best. The time the library itself
// reports covers both together, so read the counters instead.
BENCHMARK(BM_CpuBesideCairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

// The frame painter itself, frame after frame on the same target: one badge's colour flips
// (the recolour path: no binning, one tile), or a list of 60 rows inside a viewport scrolls
// by 24 px one way and back (the rows' pixels move; only the uncovered band repaints).
void BM_CpuPainterRecolour(benchmark::State& state) {
  CpuScene s;
  zarn::Instance badge = s.instances.back();
  // Spans x 740 to 760 and y 500 to 514. With tiles 32 pixels high it crosses the boundary at 512,
  // so it touches tile rows 15 and 16 in column 11.
  badge.rect = {740, 500, 20, 14};
  badge.radii = {7, 7, 7, 7};
  badge.params = {0, 0, 0, 1};
  s.instances.push_back(badge);
  // Assigned again after the push so that the frame includes the badge. The paint before the loop
  // then gives the painter a previous frame to compare with.
  s.frame.instances = s.instances;
  CpuPainter p = start_painting_pool(6);
  (void)cpu_paint_frame(p, s.frame, s.target());
  int flip = 0;
  uint64_t tiles = 0;
  for (auto _ : state) {
    s.instances.back().fill = (flip ^= 1) ? zarn::Vec4{0.8f, 0.1f, 0.1f, 1} : zarn::Vec4{0.1f, 0.6f, 0.1f, 1};
    const PaintOutcome o = cpu_paint_frame(p, s.frame, s.target());
    tiles += std::get<PaintReport>(o).dirty_tiles;
  }
  state.counters["dirty_tiles"] = static_cast<double>(tiles) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CpuPainterRecolour)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CpuPainterScroll(benchmark::State& state) {
  // Starts 80 pixels down and ends at the frame's bottom edge, 80 + 960 = 1040. Only the rows are
  // clipped to it, while the ground is unclipped and stays put.
  const zarn::Vec4 viewport{0, 80, float(kW), float(kH) - 80};
  auto rows = [&](float scroll) {
    std::vector<zarn::Instance> s;
    zarn::Instance ground;
    ground.rect = {0, 0, float(kW), float(kH)};
    ground.fill = {0.95f, 0.95f, 0.97f, 1};
    ground.params = {0, 0, 0, 1};
    ground.clip = zarn::kUnboundedClip;
    s.push_back(ground);
    for (int i = 0; i < 60; ++i) {
      zarn::Instance row = ground;
      // Rows are 60 apart and 52 high. At scroll 0, rows 0 to 15 are in view; at 24, row 0 starts
      // at 76 and is cut off at 80, while row 16 comes in at 1036.
      row.rect = {40, 100 + float(i) * 60 - scroll, float(kW) - 80, 52};
      row.radii = {8, 8, 8, 8};
      // The green part differs from row to row, so pixels moved to the wrong row would show.
      row.fill = {0.2f, 0.01f * float(i), 0.6f, 1};
      row.clip = viewport;
      s.push_back(row);
    }
    return s;
  };
  // Both streams are built before the loop, so that only the painter is timed. The frames refer to
  // them for the whole run.
  std::vector<zarn::Instance> a = rows(0), b = rows(24);
  std::vector<uint8_t> px(size_t{kW} * kH * 4);
  const FramePixels target{px.data(), px.size(), size_t{kW} * 4, kW, kH};
  CpuFrame fa, fb;
  fa.instances = a;
  fb.instances = b;
  fa.width = fb.width = kW;
  fa.height = fb.height = kH;
  CpuPainter p = start_painting_pool(6);
  (void)cpu_paint_frame(p, fa, target);
  bool down = false;
  uint64_t tiles = 0, moved = 0;
  for (auto _ : state) {
    // The frame at scroll 0 was painted last before the loop, so flipping first makes every timed
    // frame a scroll by 24 pixels, down and up in turn.
    down = !down;
    const PaintReport r = std::get<PaintReport>(cpu_paint_frame(p, down ? fb : fa, target));
    tiles += r.dirty_tiles;
    moved += r.scrolled ? 1 : 0;
  }
  state.counters["dirty_tiles"] = static_cast<double>(tiles) / static_cast<double>(state.iterations());
  // The share of frames that the painter reported as scrolled: 1 means that every one was.
  state.counters["moved"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CpuPainterScroll)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
