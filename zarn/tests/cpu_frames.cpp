#include "zarn/tests/cpu_frames.h"

#include <cmath>

#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/text/outline/build.h"
#include "zarn/tests/gpu_frame.h"

namespace zarn::cpu_boot::test {
namespace {

using render::testing::record;

Instance box(Vec4 rect, Vec4 radii, Vec4 fill, float ring = 0, Vec4 border = {}, float soft = 0) {
  Instance b = record(InstanceKind::Box, rect, fill);
  b.radii = radii;
  b.border = border;
  b.params.x = ring;
  b.params.z = soft;
  return b;
}

// Colours whose channels are no exact half-step of 1/255: where a pixel's colour is a record's
// colour unchanged, the two conversions to 8 bits may round such a tie each its own way.
const Vec4 kBlue{0.12f, 0.32f, 0.88f, 1}, kRed{0.88f, 0.12f, 0.12f, 1}, kInk{0.05f, 0.06f, 0.12f, 1};
const Vec4 kHalfGreen{0.06f, 0.21f, 0.03f, 0.5f};

void boxes_and_vectors(TestFrame& f) {
  auto& s = f.stream;
  // Boxes: rounded and ringed, per-side ring widths, continuous soft corners, a band window.
  s.push_back(box({8, 8, 60, 40}, {10, 4, 10, 4}, kBlue, 3, kInk));
  Instance sides = box({76, 8, 60, 40}, {8, 8, 8, 8}, kHalfGreen, 1, kInk);
  sides.uv = {1, 4, 2, 6};
  s.push_back(sides);
  s.push_back(box({144, 8, 50, 40}, {-12, -12, -12, -12}, kRed, 0, {}, 2));
  Instance band = box({200, 8, 48, 40}, {6, 6, 6, 6}, kBlue, 4, kInk);
  band.uv = {0, 0, -24, 20};
  s.push_back(band);

  // Shadows, one with a clear hole; inset shadows, soft and hard.
  Instance sh = record(InstanceKind::Shadow, {12, 68, 50, 30}, {0, 0, 0, 0.6f});
  sh.radii = {8, 8, 8, 8};
  sh.params.z = 6;
  s.push_back(sh);
  Instance holed = sh;
  holed.rect = {76, 68, 50, 30};
  holed.uv = {5, 5, 40, 20};
  holed.radii.w = 4;
  s.push_back(holed);
  Instance tinted = sh;
  tinted.rect = {262, 66, 46, 34};
  tinted.fill = {0.2f, 0.05f, 0.3f, 0.5f};
  tinted.params.z = 3;
  s.push_back(tinted);
  Instance inset = record(InstanceKind::InsetShadow, {140, 64, 50, 40}, {0.2f, 0, 0.3f, 0.8f});
  inset.radii = {10, 10, 10, 10};
  inset.params.x = 2;
  inset.params.z = 4;
  inset.uv = {3, 3, 0, 0};
  s.push_back(inset);
  Instance hard = inset;
  hard.rect = {200, 64, 48, 40};
  hard.radii = {};
  hard.params.z = 0.1f;
  s.push_back(hard);

  // Vertical gradients with and without a ring; stroke segments; a triangle; a dashed border.
  Instance grad = record(InstanceKind::VerticalGradientBox, {8, 120, 40, 32}, kRed);
  grad.uv = {0.1f, 0.1f, 0.8f, 1.0f};
  grad.radii = {6, 6, 6, 6};
  s.push_back(grad);
  Instance ringed = grad;
  ringed.rect = {56, 120, 40, 32};
  ringed.params.x = 3;
  ringed.border = kInk;
  s.push_back(ringed);
  Instance seg = record(InstanceKind::StrokeSegment, {104, 118, 52, 36}, kInk);
  seg.radii = {110, 124, 150, 148};
  seg.params.x = 3;
  seg.params.z = 1;
  s.push_back(seg);
  Instance thin = seg;
  thin.radii = {110, 150, 150, 126};
  thin.params.x = 0.3f;
  thin.params.z = 0;
  s.push_back(thin);
  Instance tri = record(InstanceKind::Triangle, {158, 118, 46, 36}, kHalfGreen);
  tri.radii = {160.5f, 120.5f, 200, 124};
  tri.uv = {170, 152, 0, 0};
  tri.params.x = 7;
  s.push_back(tri);
  Instance dash = record(InstanceKind::DashedBorder, {208, 120, 40, 32}, kBlue);
  dash.border = kRed;
  dash.radii = {8, 8, 8, 8};
  dash.params.x = 2;
  dash.uv = {6, 4, 1.5f, 0};
  s.push_back(dash);

  // Gradient stop segments: a radial pair meeting at 0.5 (the second open below), an angled one.
  Instance radial = record(InstanceKind::GradientStopSegment, {8, 160, 64, 56}, kRed);
  radial.border = kBlue;
  radial.params.x = 0;
  radial.params.w = 2.5f;  // open: its pixels at t >= 0.5 are the next segment's
  radial.uv = {32, 28, 30, 26};
  s.push_back(radial);
  Instance outer = radial;
  outer.fill = kBlue;
  outer.border = {1, 1, 1, 1};
  outer.params.x = 2.5f;
  outer.params.w = 1.0f;
  s.push_back(outer);
  Instance angled = record(InstanceKind::GradientStopSegment, {80, 160, 64, 56}, kHalfGreen);
  angled.border = kRed;
  angled.params.x = 0.2f;
  angled.params.w = 0.8f;
  angled.uv = {1.0f / 64, 1.0f / 80, 0, 0};
  angled.radii = {12, 0, 12, 0};
  s.push_back(angled);

  // Clips: soft edges with offsets, and a rounded clip.
  Instance faded = box({152, 160, 44, 56}, {}, kBlue);
  faded.clip = {156, 164, 192, 212};
  faded.fade = pack_clip_fade({6, 0, -4, 3}, {152, 160, 196, 216}, faded.clip);
  s.push_back(faded);
  Instance rounded = box({204, 160, 44, 56}, {}, kRed);
  rounded.clip = {206, 162, 246, 214};
  rounded.fade.w = pack_clip_radii(rounded.clip, {10, 0, -8, 4});
  s.push_back(rounded);

  // The edge cases: a dot of a zero-length round segment (and a butt one that draws nothing),
  // a hairline, a hard gradient stop, a ring of 10.4 nominal dash periods, a soft clip edge
  // made hard by its offset byte and a packed rounded clip.
  Instance dot = record(InstanceKind::StrokeSegment, {8, 228, 16, 16}, kInk);
  dot.radii = {16, 236, 16, 236};
  dot.params.x = 4;
  dot.params.z = 1;
  s.push_back(dot);
  Instance butt = dot;
  butt.rect.x = 28;
  butt.radii = {36, 236, 36, 236};
  butt.params.z = 0;
  s.push_back(butt);
  Instance hair = record(InstanceKind::StrokeSegment, {44, 226, 30, 20}, kInk);
  hair.radii = {46, 230.5f, 72, 242};
  hair.params.x = 0.25f;
  s.push_back(hair);
  Instance hard_stop = record(InstanceKind::GradientStopSegment, {80, 228, 32, 30}, kRed);
  hard_stop.border = kBlue;
  hard_stop.params.x = 0.5f;
  hard_stop.params.w = 0.5f;
  hard_stop.uv = {1.0f / 40, 1.0f / 60, 0, 0};
  s.push_back(hard_stop);
  Instance ring = record(InstanceKind::DashedBorder, {120, 228, 32, 32}, kInk);
  ring.border = kBlue;
  ring.params.x = 2;
  ring.uv = {5, 4 * 30 / 10.4f - 5, 0, 0};
  s.push_back(ring);
  Instance cut = box({160, 228, 40, 30}, {}, kBlue);
  cut.clip = {166, 228, 200, 258};
  cut.fade = pack_clip_fade({6, 0, 0, 4}, cut.clip, cut.clip);
  cut.fade.z = 0xff0000ffu;  // left and bottom cut hard at once
  s.push_back(cut);
  Instance packed = box({208, 228, 40, 30}, {}, kRed);
  packed.clip = {208, 228, 248, 258};
  packed.fade.w = pack_clip_radii(packed.clip, {12, 0, -10, 3});
  s.push_back(packed);

  // An effect slot covers nothing.
  Instance slot = record(InstanceKind::EffectSlot, {8, 8, 60, 40}, {0, 0, 0, 1});
  slot.params.z = 3;
  s.push_back(slot);
}

// Page 0's texels: a ring mask at (0, 0), 16 × 12; a subpixel mask at (20, 0), 10 pixels of
// three texels each, 12 rows.
void fill_atlas(TestFrame& f) {
  f.atlas.assign(size_t{2048} * kAtlasRows, 0);
  for (uint32_t y = 0; y < 12; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const float d = std::hypot(x + 0.5f - 8.0f, (y + 0.5f - 6.0f) * 1.3f);
      const float c = std::clamp(2.2f - std::fabs(d - 4.6f), 0.0f, 1.0f);
      f.atlas[y * 2048 + x] = static_cast<uint8_t>(std::lround(c * 255));
    }
    for (uint32_t x = 0; x < 30; ++x) {
      const int v = static_cast<int>((x * 37 + y * 53) % 300) - 40;
      f.atlas[y * 2048 + 20 + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

void glyphs(TestFrame& f) {
  auto glyph = [](Vec4 rect, Vec4 uv, Vec4 fill, float exponent) {
    Instance g = record(InstanceKind::Glyph, rect, fill);
    g.uv = uv;
    g.params.w = exponent;
    return g;
  };
  auto& s = f.stream;
  s.push_back(glyph({8, 270, 16, 12}, {0, 0, 0, 0}, kInk, 1));
  s.push_back(glyph({30, 270, 16, 12}, {0, 0, 0, 0}, kRed, 1.12f));
  s.push_back(glyph({52, 266, 24, 20}, {0, 0, 16, 12}, kBlue, 0.45f));  // stretched over its footprint
  Instance turned = glyph({84, 270, 16, 12}, {0, 0, 0, 0}, kInk, 1);  // an icon turned by 0.4 rad
  turned.params.x = 0.4f;
  s.push_back(turned);
  Instance clipped = glyph({106, 270, 16, 12}, {0, 0, 0, 0}, kHalfGreen, 1);
  clipped.clip = {106, 270, 114, 290};
  s.push_back(clipped);

  Instance lcd = glyph({130, 270, 10, 12}, {20, 0, 0, 0}, kInk, 1.12f);  // three texels a pixel
  lcd.radii.x = 1;
  s.push_back(lcd);

  // Outline glyphs: a star in font units, a quarter pixel a unit, box-filtered and by subpixel.
  Path star{};
  for (int i = 0; i < 10; ++i) {
    const double a = i * M_PI / 5, r = (i % 2) ? 22.0 : 50.0;
    const PathPoint p{56 + r * std::sin(a), 56 + r * std::cos(a)};
    star.push_back(i == 0 ? path_move(p.x, p.y) : path_line(p.x, p.y));
  }
  star.push_back(path_close());
  const std::optional<OutlineRecordResult> star_record = build_outline_from_path(star, 1.0, 0);
  const std::optional<uint32_t> at =
      star_record ? outline_store_append(f.outlines, star_record->texels, true) : std::nullopt;
  for (uint32_t mode : {0u, 2u}) {
    const float pen_x = mode == 0 ? 150.0f : 184.0f, pen_y = 298.0f;
    Instance o = glyph({pen_x, pen_y - 28, 28, 28}, {}, kInk, 1);
    o.radii = {pen_x, pen_y, 0.25f, 1.0f};
    o.border = {float(at.value_or(0)), 0, 0, float(mode)};
    s.push_back(o);
  }
}

void pictures(TestFrame& f) {
  // Page 0: a 4 × 4 straight-alpha picture with a translucent row; page 1 the same premultiplied.
  ImageAtlasPage straight, premul;
  straight.width = premul.width = 4;
  straight.height = premul.height = 4;
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint8_t a = y == 3 ? 128 : 255;
      const uint8_t r = uint8_t(40 + 60 * x), g = uint8_t(200 - 50 * y), b = uint8_t(90 + 30 * (x ^ y));
      straight.pixels.insert(straight.pixels.end(), {r, g, b, a});
      auto pm = [&](uint8_t c) { return uint8_t((c * a + 127) / 255); };
      premul.pixels.insert(premul.pixels.end(), {pm(r), pm(g), pm(b), a});
    }
  }
  f.images = {straight, premul};
  auto image = [](Vec4 rect, uint32_t page, bool premultiplied) {
    Instance i = record(InstanceKind::Image, rect, {0, 0, 0, 1});
    i.uv = {0, 0, 4, 4};
    i.params.x = float(page);
    i.params.z = premultiplied ? 1 : 0;
    return i;
  };
  auto& s = f.stream;
  s.push_back(image({218, 266, 24, 24}, 0, false));
  s.push_back(image({246, 266, 24, 24}, 1, true));
  Instance faint = image({274, 266, 24, 24}, 0, false);
  faint.fill.w = 0.5f;
  faint.radii = {8, 8, 8, 8};
  s.push_back(faint);
  Instance part = image({302, 266, 12, 24}, 0, false);
  part.uv = {2, 0, 2, 4};  // two columns of the picture: its edges repeat, nothing bleeds in
  s.push_back(part);
}

void layers_and_backdrops(TestFrame& f) {
  auto& s = f.stream;
  auto begin = [](Vec4 rect, float opacity) {
    Instance b = record(InstanceKind::LayerBegin, rect, {0, 0, 0, opacity});
    b.params.w = 0;
    return b;
  };
  Instance end;
  end.params.y = 9;
  // Half opacity over two overlapping opaque boxes: the overlap shows once.
  s.push_back(begin({8, 312, 60, 40}, 0.5f));
  s.push_back(box({8, 312, 40, 40}, {}, kRed));
  s.push_back(box({28, 312, 40, 40}, {6, 6, 6, 6}, kBlue));
  s.push_back(end);
  // A round hole in an opaque layer, clipped to rounded corners.
  Instance holed = begin({80, 312, 60, 40}, 1.0f);
  holed.radii = {110, 332, 6, 14};
  holed.clip = {80, 312, 140, 352};
  holed.fade.w = pack_clip_radii(holed.clip, {10, 10, 10, 10});
  s.push_back(holed);
  s.push_back(box({80, 312, 60, 40}, {}, kHalfGreen));
  s.push_back(box({90, 322, 40, 20}, {4, 4, 4, 4}, kRed));
  s.push_back(end);
  // Plus-lighter: two translucent boxes add up, clamped before the opacity.
  Instance additive = begin({150, 312, 50, 40}, 0.8f);
  additive.params.x = 1;
  s.push_back(additive);
  s.push_back(box({150, 312, 34, 40}, {}, {0.6f, 0.3f, 0, 0.7f}));
  s.push_back(box({166, 312, 34, 40}, {}, {0.6f, 0, 0.3f, 0.7f}));
  s.push_back(end);

  // A blurred backdrop over stripes, and a box drawn over the backdrop.
  for (int i = 0; i < 12; ++i) {
    s.push_back(box({210.0f + 9 * i, 304, 4.5f, 72}, {}, i % 2 ? kRed : kInk));
  }
  Instance blur = record(InstanceKind::BackdropBlurRegion, {220, 314, 86, 52}, {0, 0, 0, 0.9f});
  blur.radii = {10, 10, 10, 10};
  blur.params.x = 6;
  s.push_back(blur);
  s.push_back(box({236, 330, 20, 20}, {10, 10, 10, 10}, kBlue));
  f.gpu_loose.push_back({206, 300, 114, 80});
}

}  // namespace

CpuFrame TestFrame::frame() {
  pages_ = {std::span<const uint8_t>(atlas)};
  cpu_images_.clear();
  for (const ImageAtlasPage& p : images) cpu_images_.push_back({p.pixels, p.width, 0, 0, 0});
  snapshot_ = outline_store_snapshot(outlines);
  CpuFrame f;
  f.atlas_pages = pages_;
  f.images = cpu_images_;
  f.instances = stream;
  f.outlines = &snapshot_;
  f.width = width;
  f.height = height;
  f.clear_colour = clear;
  f.settings.atlas_mode = 1;
  return f;
}

TestFrame every_kind_frame() {
  TestFrame f;
  f.width = 320;
  f.height = 384;
  fill_atlas(f);
  boxes_and_vectors(f);
  glyphs(f);
  pictures(f);
  layers_and_backdrops(f);
  return f;
}

namespace {

bool within_reach(const std::vector<Vec4>& rects, uint32_t x, uint32_t y) {
  for (const Vec4& r : rects) {
    // A pixel's reach: the quad grows by a pixel, and an edge ramps over another.
    if (float(x) + 1 >= r.x - 2 && float(x) <= r.x + r.z + 2 && float(y) + 1 >= r.y - 2 && float(y) <= r.y + r.w + 2)
      return true;
  }
  return false;
}

}  // namespace

bool gpu_leaves_out(const TestFrame& f, uint32_t x, uint32_t y) { return within_reach(f.gpu_left_out, x, y); }

bool gpu_loosely(const TestFrame& f, uint32_t x, uint32_t y) { return within_reach(f.gpu_loose, x, y); }

}  // namespace zarn::cpu_boot::test
