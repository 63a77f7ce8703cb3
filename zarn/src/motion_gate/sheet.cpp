/*
 * Draws a recording as one RGB image. draw() first fixes the tile size, the frame list and the
 * swatch rows, because the image's dimensions depend on them, and only then allocates the pixels.
 * Each frame's column is painted in layers: raster cells, the marker line for the requested frame,
 * element outlines, then swatches below the tile. put and blend write straight into the shared
 * buffer with no bounds check, so their callers must keep coordinates inside the image.
 */
#include "zarn/src/motion_gate/sheet.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "zarn-base/src/saturate.h"
#include "zarn/src/motion_gate/check/raster.h"

namespace zarn {
namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kBackground{16, 18, 22};
constexpr Rgb kRequestedLine{255, 210, 80};
constexpr Rgb kHighlighted{255, 70, 70};
constexpr Rgb kOther{200, 205, 215};
constexpr uint32_t kGap = 6;         // pixels right of each tile
constexpr uint32_t kSwatchTop = 4;   // pixels between the tiles and the first swatch row
constexpr uint32_t kSwatchRow = 12;  // a 10-pixel swatch and 2 between rows
constexpr uint32_t kSwatchWidth = 80;

uint8_t encoded_byte(float linear) {
  const float v = srgb_encode(std::clamp(linear, 0.0f, 1.0f)) * 255.0f;
  return uint8_t(std::clamp(round_saturate<int32_t>(v), 0, 255));
}

// channel must be 0 to 5, the range choose_swatch_rows loops over; a seventh colour needs that
// loop widened too. The reference points into p.
const Color& swatch_colour(const PaintSample& p, size_t channel) {
  const Color* colours[] = {&p.fill, &p.border, &p.text_color, &p.shadow, &p.gradient_from, &p.outline};
  return *colours[channel];
}

// An empty filter is turned away first: find would locate it in every key, and every element would
// be highlighted.
bool key_matches(const Track& t, std::string_view filter) {
  return !filter.empty() && t.key.find(filter) != std::string::npos;
}

struct Sheet {
  const GateRecording& rec;
  uint64_t requested;
  std::string_view filter;
  uint32_t tw = 0, th = 0;
  std::vector<uint64_t> frames{};
  std::vector<size_t> swatch_channels{};
  RgbImage img{};

  void put(uint32_t x, uint32_t y, const Rgb& c) {
    const size_t i = (size_t(y) * img.width + x) * 3;
    img.rgb[i] = c[0], img.rgb[i + 1] = c[1], img.rgb[i + 2] = c[2];
  }

  void blend(uint32_t x, uint32_t y, const Rgb& c, float alpha) {
    const size_t i = (size_t(y) * img.width + x) * 3;
    for (size_t k = 0; k < 3; ++k) {
      const float v = alpha * float(c[k]) + (1 - alpha) * float(img.rgb[i + k]);
      img.rgb[i + k] = uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
  }

  // A row is kept when one matching track has that colour above 0.02 alpha in at least one frame,
  // so row r means the same colour under every tile.
  void choose_swatch_rows() {
    if (filter.empty()) return;
    for (size_t c = 0; c < 6; ++c) {
      bool visible = false;
      for (const Track& t : rec.tracks) {
        if (!key_matches(t, filter)) continue;
        for (uint64_t f : frames) {
          const PaintSample* p = t.paint_at(f);
          visible = visible || (p && swatch_colour(*p, c).a > 0.02f);
        }
      }
      if (visible) swatch_channels.push_back(c);
    }
  }

  void tile(uint32_t x0, uint64_t f) {
    if (f >= rec.rasters.size() || !rec.rasters[f] || tw == 0 || th == 0) return;
    const Raster& r = *rec.rasters[f];
    for (uint32_t y = 0; y < th; ++y) {
      // Three tile pixels share a raster cell on each axis: y = 6 gives 24 / 12 = row 2.
      const uint32_t row = saturate_cast<uint32_t>(float(y) * 4.0f / 12.0f);
      for (uint32_t x = 0; x < tw; ++x) {
        const uint32_t col = saturate_cast<uint32_t>(float(x) * 4.0f / 12.0f);
        if (col >= r.cols || row >= r.rows) continue;
        const Color c = raster_cell_colour(r.cells[size_t(row) * r.cols + col]);
        put(x0 + x, y, Rgb{encoded_byte(c.r), encoded_byte(c.g), encoded_byte(c.b)});
      }
    }
  }

  void outline(uint32_t x0, const Sample& s, bool highlighted) {
    const float o = std::clamp(s.opacity, 0.0f, 1.0f);
    const Rgb& colour = highlighted ? kHighlighted : kOther;
    // Other elements get half strength: at opacity 1 their red of 200 over the background's 16
    // blends to 108.
    const float alpha = highlighted ? o : o * 0.5f;
    const float x = s.visible.x * 0.25f, y = s.visible.y * 0.25f, w = s.visible.w * 0.25f, h = s.visible.h * 0.25f;
    // Written as negated comparisons so that a NaN size is refused along with anything under 4
    // viewport pixels.
    if (!(w >= 1) || !(h >= 1)) return;
    auto dot = [&](float px, float py) {
      const uint32_t ux = saturate_cast<uint32_t>(px), uy = saturate_cast<uint32_t>(py);
      // Clips to this tile, since a longer outline would run into the gap, the next tile or the
      // swatch rows.
      if (ux < tw && uy < th) blend(x0 + ux, uy, colour, alpha);
    };
    const uint32_t across = saturate_cast<uint32_t>(std::floor(w)), down = saturate_cast<uint32_t>(std::floor(h));
    for (uint32_t j = 0; j < across; ++j) {
      dot(x + float(j), y);
      dot(x + float(j), y + h - 1);
    }
    for (uint32_t j = 0; j < down; ++j) {
      dot(x, y + float(j));
      dot(x + w - 1, y + float(j));
    }
  }

  void swatches(uint32_t x0, uint64_t f) {
    const PaintSample* paint = nullptr;
    // Takes the first matching track that has paint at f; the assignment in the condition leaves
    // null when none has.
    for (const Track& t : rec.tracks)
      if (key_matches(t, filter) && (paint = t.paint_at(f))) break;
    if (!paint) return;
    const uint32_t width = std::min(tw, kSwatchWidth);
    for (size_t r = 0; r < swatch_channels.size(); ++r) {
      const Color& c = swatch_colour(*paint, swatch_channels[r]);
      for (uint32_t k = 0; k < 10; ++k) {
        for (uint32_t l = 0; l < width; ++l) {
          // The checkerboard shows through a transparent colour: its squares are 5 pixels wide, so
          // k = 2, l = 7 gives 0 + 1, a white one. The mix happens in linear light, before
          // encoding.
          const float check = ((k / 5 + l / 5) % 2 == 1) ? 1.0f : 0.0f;
          auto mix = [&](float v) { return encoded_byte(v * c.a + (1 - c.a) * check); };
          put(x0 + l, th + kSwatchTop + kSwatchRow * uint32_t(r) + k, Rgb{mix(c.r), mix(c.g), mix(c.b)});
        }
      }
    }
  }

  RgbImage draw() {
    tw = saturate_cast<uint32_t>(rec.viewport_w * 0.25f);
    th = saturate_cast<uint32_t>(rec.viewport_h * 0.25f);
    frames = contact_sheet_frames(rec, requested);
    choose_swatch_rows();
    img.width = (tw + kGap) * uint32_t(frames.size());
    img.height = th + kSwatchTop + kSwatchRow * uint32_t(swatch_channels.size());
    img.rgb.resize(size_t(img.width) * img.height * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) std::copy(kBackground.begin(), kBackground.end(), img.rgb.begin() + i);
    for (size_t i = 0; i < frames.size(); ++i) {
      const uint64_t f = frames[i];
      const uint32_t x0 = uint32_t(i) * (tw + kGap);
      tile(x0, f);
      if (f == requested)
        for (uint32_t x = 0; x < tw; ++x) put(x0 + x, 0, kRequestedLine);
      for (const Track& t : rec.tracks)
        if (const Sample* s = t.sample_at(f)) outline(x0, *s, key_matches(t, filter));
      if (!swatch_channels.empty()) swatches(x0, f);
    }
    // img is a member, so a plain return would copy the whole pixel buffer.
    return std::move(img);
  }
};

}  // namespace

std::vector<uint64_t> contact_sheet_frames(const GateRecording& rec, uint64_t frame) {
  std::vector<uint64_t> out;
  // Both ends are guarded against wrapping. With 5 frames in the run, frame 2 gives 0 to 4, frame
  // 7 gives 3 and 4, and frame 10 gives none.
  const uint64_t first = frame < 4 ? 0 : frame - 4;
  const uint64_t last = frame > UINT64_MAX - 4 ? UINT64_MAX : frame + 4;
  for (uint64_t f = first; f <= last && f < rec.frame_count; ++f) out.push_back(f);
  return out;
}

RgbImage render_contact_sheet(const GateRecording& rec, uint64_t frame, std::string_view key_filter) {
  return Sheet{.rec = rec, .requested = frame, .filter = key_filter}.draw();
}

}  // namespace zarn
