/*
 * Builds a picture's mip chain by repeated halving in linear light. mip_chain_build premultiplies
 * a copy of the input as level 0, then calls halve until both sides are 1. In halve, contribution
 * turns source bytes into linear sums and resolve turns the weighted sums back into bytes. Both
 * directions use one set of tables, made on first use by mip_srgb_tables.
 */
#include "zarn/src/image/mips.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zarn-base/src/color.h"

namespace zarn {
namespace {

constexpr uint32_t kMaxSide = 8192;

struct Sum {
  float r = 0, g = 0, b = 0, a = 0;
};

// A source pixel's premultiplied linear contribution. The caller's straight input is
// premultiplied here; deeper levels already are.
Sum contribution(const uint8_t* p, bool straight, const MipSrgbTables& t) {
  // Alpha is stored linearly, so it is only scaled; the sRGB table is for colour alone.
  const float a = float(p[3]) / 255.0f;
  if (straight) return {t.decode[p[0]] * a, t.decode[p[1]] * a, t.decode[p[2]] * a, a};
  return {t.decode[p[0]], t.decode[p[1]], t.decode[p[2]], a};
}

// Divides the sum by its total weight w. Alpha is rounded first and each colour is then capped at
// that rounded alpha, so rounding alpha down can't leave a premultiplied colour above it. The cap
// holds in linear terms: with alpha 128 a colour byte may reach 188, the sRGB code of 128 / 255.
void resolve(const Sum& s, float w, uint8_t* out) {
  const float alpha = std::round(std::clamp(s.a / w, 0.0f, 1.0f) * 255.0f);
  const float al = alpha / 255.0f;
  out[0] = mip_srgb_encode(std::min(al, std::max(0.0f, s.r / w)));
  out[1] = mip_srgb_encode(std::min(al, std::max(0.0f, s.g / w)));
  out[2] = mip_srgb_encode(std::min(al, std::max(0.0f, s.b / w)));
  out[3] = static_cast<uint8_t>(alpha);
}

// Each side is halved rounding down but never below 1, so 5 x 1 gives 2 x 1. The choice of path
// looks at both sides: one odd side sends the whole level through the area-weighted loop.
MipLevel halve(const uint8_t* src, uint32_t sw, uint32_t sh, bool straight) {
  const MipSrgbTables& t = mip_srgb_tables();
  MipLevel d;
  d.width = std::max(1u, sw / 2);
  d.height = std::max(1u, sh / 2);
  d.rgba.resize(size_t(d.width) * d.height * 4);
  auto at = [&](uint32_t x, uint32_t y) { return src + (size_t(y) * sw + x) * 4; };
  if (sw % 2 == 0 && sh % 2 == 0) {
    for (uint32_t y = 0; y < d.height; ++y) {
      for (uint32_t x = 0; x < d.width; ++x) {
        Sum s;
        for (uint32_t k = 0; k < 4; ++k) {
          // The low bit of k picks the column and the high bit the row, which visits the 2 x 2
          // block.
          const Sum c = contribution(at(2 * x + (k & 1), 2 * y + (k >> 1)), straight, t);
          s.r += c.r, s.g += c.g, s.b += c.b, s.a += c.a;
        }
        resolve(s, 4.0f, &d.rgba[(size_t(y) * d.width + x) * 4]);
      }
    }
    return d;
  }
  // An odd side: each destination pixel averages the source area it covers.
  const float fsw = float(sw), fsh = float(sh), fdw = float(d.width), fdh = float(d.height);
  for (uint32_t y = 0; y < d.height; ++y) {
    const float y0 = float(y) * fsh / fdh, y1 = float(y + 1) * fsh / fdh;
    const uint32_t j0 = uint32_t(std::floor(y0));
    // The products above can round in float, so the end is held to the last row; without this a
    // ceil could step past the source.
    const uint32_t j1 = std::min(sh, uint32_t(std::ceil(y1)));
    for (uint32_t x = 0; x < d.width; ++x) {
      // With sw = 5 and two destination pixels, x = 0 covers 0 to 2.5 and x = 1 covers 2.5 to 5.
      // Source column 2 is shared, with weight 0.5 in each, and both totals are 2.5.
      const float x0 = float(x) * fsw / fdw, x1 = float(x + 1) * fsw / fdw;
      const uint32_t i0 = uint32_t(std::floor(x0));
      const uint32_t i1 = std::min(sw, uint32_t(std::ceil(x1)));
      Sum s;
      for (uint32_t j = j0; j < j1; ++j) {
        const float wy = std::min(y1, float(j + 1)) - std::max(y0, float(j));
        for (uint32_t i = i0; i < i1; ++i) {
          const float w = (std::min(x1, float(i + 1)) - std::max(x0, float(i))) * wy;
          const Sum c = contribution(at(i, j), straight, t);
          s.r += c.r * w, s.g += c.g * w, s.b += c.b * w, s.a += c.a * w;
        }
      }
      resolve(s, (x1 - x0) * (y1 - y0), &d.rgba[(size_t(y) * d.width + x) * 4]);
    }
  }
  return d;
}

}  // namespace

const MipSrgbTables& mip_srgb_tables() {
  // A function-local static is initialised once even when several threads arrive together.
  static const MipSrgbTables tables = [] {
    MipSrgbTables t{};
    t.decode = srgb_byte_tables().decode;
    for (int k = 0; k < 255; ++k) t.threshold[k] = srgb_decode((float(k) + 0.5f) / 255.0f);
    // No value reaches infinity, so mip_srgb_encode can't step from code 255 to 256, which would
    // wrap to 0.
    t.threshold[255] = std::numeric_limits<float>::infinity();
    // k carries over from one i to the next: the thresholds rise, so a single sweep fills the
    // index.
    int k = 0;
    for (int i = 0; i <= 4096; ++i) {
      const float v = float(i) / 4096.0f;
      while (k < 255 && t.threshold[k] <= v) ++k;
      t.index[i] = static_cast<uint8_t>(k);
    }
    return t;
  }();
  return tables;
}

// The index gives the code at the start of v's 1/4096 cell, and one comparison finishes the job.
// That suffices because thresholds are at least about 0.000304 apart, wider than a cell's
// 0.000244. For v = 0.0002 the index gives 0, threshold[0] is about 0.00015, and the result is 1.
// A v outside [0, 1] would index outside the table.
uint8_t mip_srgb_encode(float v) {
  const MipSrgbTables& t = mip_srgb_tables();
  const uint8_t c = t.index[static_cast<size_t>(v * 4096.0f)];
  return v >= t.threshold[c] ? c + 1 : c;
}

Result<DecodedImage> mip_chain_build(uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
      rgba.size() != size_t(width) * height * 4) {
    return error("RGBA image dimensions or byte length are invalid");
  }
  const MipSrgbTables& t = mip_srgb_tables();
  DecodedImage out;
  MipLevel l0{std::vector<uint8_t>(rgba.begin(), rgba.end()), width, height};
  for (size_t i = 0; i < l0.rgba.size(); i += 4) {
    uint8_t* p = &l0.rgba[i];
    const uint8_t a = p[3];
    // Opaque pixels keep their exact bytes, with no trip through the tables.
    if (a == 255) continue;
    if (a == 0) {
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    const float af = float(a) / 255.0f;
    for (int c = 0; c < 3; ++c) p[c] = mip_srgb_encode(std::min(af, t.decode[p[c]] * af));
  }
  out.mips.push_back(std::move(l0));
  // Level 1 comes from the exact input, so the rounding of level 0 does not compound.
  const uint8_t* src = rgba.data();
  bool straight = true;
  while (out.mips.back().width > 1 || out.mips.back().height > 1) {
    // This reference points into out.mips, so the next level must be finished before push_back,
    // which may move the elements.
    const MipLevel& last = out.mips.back();
    MipLevel next = halve(straight ? src : last.rgba.data(), last.width, last.height, straight);
    straight = false;
    out.mips.push_back(std::move(next));
  }
  return out;
}

}  // namespace zarn
