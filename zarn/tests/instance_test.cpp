#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "zarn/src/instance/half.h"
#include "zarn/src/instance/instance.h"

namespace zarn::instance_test {
namespace {

TEST(Instance, UnboundedClipBits) {
  EXPECT_EQ(std::bit_cast<uint32_t>(kUnboundedClip.x), 0xc9742400u);
  EXPECT_EQ(std::bit_cast<uint32_t>(kUnboundedClip.z), 0x49742400u);
}

TEST(Instance, KindReadsRoundedParamsY) {
  struct Case {
    float y;
    uint8_t kind;
  };
  // Kind n owns [n - 0.5, n + 0.5); below every range is a box, above every range (and not a
  // number) names none, 255: the byte conversion of 300 or -5 would be undefined.
  const Case cases[] = {{9.0f, 9},          {8.4f, 8},        {12.6f, 13},       {300.0f, 255},
                        {1e30f, 255},       {-5.0f, 0},       {NAN, 255},        {INFINITY, 255},
                        {-INFINITY, 0},     {0.49f, 0},       {0.5f, 1},         {1.4999999f, 1},
                        {1.5f, 2},          {7.5f, 8},        {8.4999995f, 8},   {8.5f, 9},
                        {13.499999f, 13},   {13.5f, 255}};
  for (const Case& c : cases) {
    Instance i;
    i.params.y = c.y;
    EXPECT_EQ(uint8_t(instance_kind(i)), c.kind) << c.y;
  }
  for (int k = 0; k <= 13; ++k) EXPECT_EQ(int(instance_kind(float(k))), k);
}

TEST(Half, Conversions) {
  struct Case {
    float in;
    uint16_t out;
  };
  const Case cases[] = {
      {0.0f, 0x0000},   {1.0f, 0x3c00},    {-2.0f, 0xc000},  {65504.0f, 0x7bff},
      {70000.0f, 0x7bff}, {-70000.0f, 0xfbff}, {0.1f, 0x2e66},   {5.9604645e-8f, 0x0001},
      {1.0009766f, 0x3c01}, {1.00048828125f, 0x3c00},  // halfway between 1 and the next half: ties to even
  };
  for (const Case& c : cases) EXPECT_EQ(f32_to_f16(c.in), c.out) << c.in;
  EXPECT_FLOAT_EQ(f16_to_f32(0x7bff), 65504.0f);
  EXPECT_FLOAT_EQ(f16_to_f32(0x0001), 5.9604645e-8f);
}

}  // namespace
}  // namespace zarn::instance_test
