/*
 * Turns a picture file into opaque RGBA pixels that cover an output of a given size. The picture's
 * header is checked before the file is read and decoded; the decoded picture is then cropped to
 * the output's shape, copied or resized, and multiplied onto black. The resize runs vertically,
 * then horizontally, and both passes take their source positions and weights from the same tap
 * builder.
 */
#include "zarn/src/tooling/virtual_desktop/backdrop.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/file_read.h"
#include "zarn-base/src/saturate.h"
#include "zarn/src/image/header_size.h"
#include "zarn/src/image/still.h"

namespace zarn {
namespace {

// Mitchell–Netravali with b = 0, c = 0.5.
double catmull_rom(double x) {
  // The kernel is symmetric. It gives 1 at 0, 0.5625 at 0.5, 0 at 1 and -0.0625 at 1.5; the
  // negative part is why resized values can overshoot 0..255.
  x = std::abs(x);
  if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
  if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
  return 0;
}

struct Taps {
  int64_t first = 0;
  std::vector<double> weights;
};

// For each output position the source taps and their normalised weights; the support widens
// by the reduction ratio when shrinking.
std::vector<Taps> filter_taps(uint32_t in, uint32_t out) {
  // Shrinking 8 samples to 4 gives ratio 2, widen 2 and support 4. Output 0 is centred at 1, so
  // its taps run from 0 (clamped from -3) up to, but not including, 5.
  const double ratio = double(in) / double(out);
  const double widen = std::max(ratio, 1.0);
  const double support = 2 * widen;
  std::vector<Taps> all(out);
  for (uint32_t i = 0; i < out; ++i) {
    const double centre = (double(i) + 0.5) * ratio;
    const int64_t left = std::clamp<int64_t>(int64_t(std::floor(centre - support)), 0, int64_t(in) - 1);
    // The lower bound of left + 1 gives every output position at least one tap.
    const int64_t right = std::clamp<int64_t>(int64_t(std::ceil(centre + support)), left + 1, int64_t(in));
    Taps& t = all[i];
    t.first = left;
    double sum = 0;
    for (int64_t j = left; j < right; ++j) {
      const double w = catmull_rom((double(j) + 0.5 - centre) / widen);
      t.weights.push_back(w);
      sum += w;
    }
    // Taps cut off at the picture's edge would leave the sum away from 1 and change the brightness
    // there, so the weights are divided by it.
    if (sum != 0)
      for (double& w : t.weights) w /= sum;
  }
  return all;
}

}  // namespace

CropRect backdrop_crop(uint32_t w, uint32_t h, uint32_t out_w, uint32_t out_h) {
  CropRect c{0, 0, w, h};
  // Compares the aspect ratios by cross-multiplying in 64 bits. For 4000x3000 onto 1920x1080 the
  // full width stays, the height becomes 1080 * 4000 / 1920 = 2250, and y is 375.
  if (uint64_t(w) * out_h <= uint64_t(h) * out_w) {
    c.height = std::max<uint32_t>(std::min(round_saturate<uint32_t>(double(out_h) * w / out_w), h), 1);
  } else {
    c.width = std::max<uint32_t>(std::min(round_saturate<uint32_t>(double(out_w) * h / out_h), w), 1);
  }
  c.x = (w - c.width) / 2;
  c.y = (h - c.height) / 2;
  return c;
}

std::vector<uint8_t> resize_catmull_rom(const uint8_t* rgba, uint32_t stride, uint32_t w, uint32_t h, uint32_t out_w,
                                        uint32_t out_h) {
  // Vertical pass into floats, then horizontal back to 8 bits.
  const std::vector<Taps> vt = filter_taps(h, out_h);
  // Floats carry fractions and overshoot into the second pass, so rounding happens once, at the
  // end.
  std::vector<float> mid(size_t(w) * out_h * 4);
  for (uint32_t y = 0; y < out_h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        double v = 0;
        for (size_t k = 0; k < vt[y].weights.size(); ++k)
          v += vt[y].weights[k] * rgba[(size_t(vt[y].first) + k) * stride + size_t(x) * 4 + c];
        mid[(size_t(y) * w + x) * 4 + c] = float(v);
      }
  const std::vector<Taps> ht = filter_taps(w, out_w);
  std::vector<uint8_t> out(size_t(out_w) * out_h * 4);
  for (uint32_t y = 0; y < out_h; ++y)
    for (uint32_t x = 0; x < out_w; ++x)
      for (int c = 0; c < 4; ++c) {
        double v = 0;
        for (size_t k = 0; k < ht[x].weights.size(); ++k)
          v += ht[x].weights[k] * mid[(size_t(y) * w + size_t(ht[x].first) + k) * 4 + c];
        // The clamp must come before the cast, because a double outside 0..255 has no defined
        // uint8_t value.
        out[(size_t(y) * out_w + x) * 4 + c] = uint8_t(std::clamp(std::round(v), 0.0, 255.0));
      }
  return out;
}

std::vector<uint8_t> backdrop_fill(const RgbaPicture& picture, uint32_t out_w, uint32_t out_h) {
  const CropRect c = backdrop_crop(picture.width, picture.height, out_w, out_h);
  const uint32_t stride = picture.width * 4;
  // The stride stays that of the whole picture, so stepping a row skips the parts outside the
  // crop.
  const uint8_t* first = picture.rgba.data() + size_t(c.y) * stride + size_t(c.x) * 4;
  std::vector<uint8_t> px;
  if (c.width == out_w && c.height == out_h) {
    px.resize(size_t(out_w) * out_h * 4);
    for (uint32_t y = 0; y < out_h; ++y) std::copy_n(first + size_t(y) * stride, size_t(out_w) * 4, &px[size_t(y) * out_w * 4]);
  } else {
    px = resize_catmull_rom(first, stride, c.width, c.height, out_w, out_h);
  }
  // Onto black: the backdrop is always opaque.
  for (size_t i = 0; i < px.size(); i += 4) {
    const uint32_t a = px[i + 3];
    // Colour 200 with alpha 128 becomes 200 * 128 / 255 = 100, rounded down; alpha 255 leaves the
    // colour as it is.
    for (int k = 0; k < 3; ++k) px[i + k] = uint8_t(uint32_t(px[i + k]) * a / 255);
    px[i + 3] = 255;
  }
  return px;
}

Result<std::vector<uint8_t>> backdrop_pixels(const std::string& path, uint32_t out_w, uint32_t out_h) {
  // Oversized pictures are refused from the header alone, before the costly read and decode.
  Result<PixelSize> size = image_header_size(path);
  if (!size) return error(path + ": " + size.error());
  if (size->width > kBackdropMaxSide || size->height > kBackdropMaxSide)
    return error(path + ": " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                 " pixels; a backdrop is at most 16384 pixels a side");
  FileRead read = read_regular_file(path, kDecodeMaxBytes);
  if (std::holds_alternative<FileTooLarge>(read)) return error(path + ": the file is too large");
  if (const auto* e = std::get_if<std::string>(&read)) return error(path + ": " + *e);
  Result<RgbaPicture> picture = still_decode(std::get<std::vector<uint8_t>>(read));
  if (!picture) return error(path + ": " + picture.error());
  // The clamps in filter_taps need at least one source sample per side, so an empty picture must
  // stop here.
  if (picture->width == 0 || picture->height == 0) return error(path + ": the picture is empty");
  return backdrop_fill(*picture, out_w, out_h);
}

}  // namespace zarn
