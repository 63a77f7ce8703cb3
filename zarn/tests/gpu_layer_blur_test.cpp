// Layer blurs on the device against the discrete Gaussian they stand for: the separable
// passes of a narrow blur give it to within one step of 8 bits; a wide blur, reduced, stays
// close to the exact Gaussian of its sigma.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zarn/src/render/layer_blur.h"
#include "zarn/tests/gpu_frame.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/png_write.h"

namespace zarn::render::gpu_layer_blur_test {
namespace {

using testing::record;
using testing::Rendered;

// The counts fit one centre tap plus one tap for every two pixels of a reach of 3 sigma: sigma 64
// reaches 192 px, which gives 96 + 1 = 97. With q = 7.9, sigma 24 becomes about 3.04, which
// reaches just past 9 px and still takes 6 taps.
TEST(GaussianTaps, CountsAndWeights) {
  struct Case {
    float sigma, q;
    uint32_t taps;
  } cases[] = {{3, 1, 6}, {64, 1, 97}, {0.001f, 1, 1}, {0.5f, 1, 2}, {24, 7.9f, 6}};
  for (const Case& c : cases) {
    GaussianUniforms u;
    const uint32_t n = gaussian_taps(c.sigma, c.q, u);
    EXPECT_EQ(n, c.taps) << c.sigma;
    // The centre tap counts once. Each later one stands for a sample on both sides of the centre,
    // so its weight counts twice.
    double sum = u.taps[0][1];
    for (uint32_t i = 1; i < n; ++i) {
      sum += 2 * u.taps[i][1];
      EXPECT_GT(u.taps[i][0], u.taps[i - 1][0]) << "offsets grow, sigma " << c.sigma;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5) << "the weights keep the brightness, sigma " << c.sigma;
  }
  // Sigma 3 keeps the full size, while sigma 30 brings 400 px down to 50, an eighth on each axis.
  const std::array<uint32_t, 2> plain = gaussian_reduced_size(3, 100, 50);
  EXPECT_EQ(plain, (std::array<uint32_t, 2>{100, 50}));
  const std::array<uint32_t, 2> eighth = gaussian_reduced_size(30, 400, 400);
  EXPECT_EQ(eighth, (std::array<uint32_t, 2>{50, 50}));
}

// The exact blur of a white box with a discrete Gaussian of `sigma`, zero beyond the picture.
std::vector<double> reference(uint32_t w, uint32_t h, Vec4 box, double sigma) {
  // Cut at 3 sigma, so sigma 3 gives 19 weights and sigma 12 gives 73. Dividing by their total
  // makes up for the tails cut off.
  const int n = int(std::ceil(3 * sigma));
  std::vector<double> k(2 * n + 1);
  double total = 0;
  for (int i = -n; i <= n; ++i) total += k[i + n] = std::exp(-0.5 * (i / sigma) * (i / sigma));
  for (double& v : k) v /= total;
  std::vector<double> in(size_t{w} * h, 0), across(in.size(), 0), out(in.size(), 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      in[y * w + x] = x >= box.x && x < box.x + box.z && y >= box.y && y < box.y + box.w ? 1 : 0;
  // Samples past the picture's edge are skipped without rescaling the weights, which makes them
  // count as zero. The cast to int comes first because x is unsigned and x + i could not go below
  // zero.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int i = -n; i <= n; ++i)
        if (int(x) + i >= 0 && int(x) + i < int(w)) across[y * w + x] += in[y * w + x + i] * k[i + n];
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int i = -n; i <= n; ++i)
        if (int(y) + i >= 0 && int(y) + i < int(h)) out[y * w + x] += across[(y + i) * w + x] * k[i + n];
  return out;
}

TEST(GpuLayerBlur, AgainstTheGaussian) {
  ZARN_NEED_GPU(ctx);
  struct Case {
    const char* name;
    float sigma;
    int worst;  // steps of 8 bits
  } cases[] = {{"layer_blur_plain", 3, 1}, {"layer_blur_reduced", 12, 4}};
  const uint32_t w = 96, h = 80;
  // The margins are 32 px at the sides and 28 px above and below. Sigma 12 reaches 36 px, beyond
  // the frame, but what lies out there is zero in the reference as well.
  const Vec4 box{32, 28, 32, 24};
  for (const Case& c : cases) {
    Instance begin = record(InstanceKind::LayerBegin, box, {0, 0, 0, 1});
    begin.params.w = 0;
    begin.params.z = c.sigma;
    Instance end;
    end.params.y = 9;
    const std::vector<Instance> stream = {begin, record(InstanceKind::Box, box, {1, 1, 1, 1}), end};
    const Rendered img = testing::render_frame(*ctx, stream, w, h);
    EXPECT_TRUE(zarn::testing::write_png(std::string(TEST_BINARY_DIR) + "/" + c.name + ".png", img.px, w, h));
    const std::vector<double> want = reference(w, h, box, c.sigma);
    int worst = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        worst = std::max(worst, std::abs(int(img.at(x, y)[3]) - int(std::lround(want[y * w + x] * 255))));
    EXPECT_LE(worst, c.worst) << c.name;
    // Column 32 is the first inside the box and column 30 lies two pixels outside it. For sigma 3
    // the reference is about 0.57 and 0.31 there.
    EXPECT_LT(img.at(32, 40)[3], 255) << "the edge softens, " << c.name;
    EXPECT_GT(img.at(30, 40)[3], 0) << "and spreads outside the box, " << c.name;
  }
}

}  // namespace
}  // namespace zarn::render::gpu_layer_blur_test
