/*
 * Pins the fixed facts about property ids: their names, the dirty bits a change raises, their lane
 * counts and value kinds, and how ids print in debug text.
 */
#include <gtest/gtest.h>

#include <string>

#include "zarn-motion/src/props.h"

namespace zarn::motion::props_test {
namespace {

TEST(Props, Names) {
  const std::pair<uint16_t, std::string> cases[] = {
      {0, "opacity"},  {11, "travel"},       {12, "custom"},  {63, "custom"},        {96, "custom"},
      {65535, "custom"}, {70, "shadow-color"}, {84, "radial-color"}, {92, "shadow"}, {76, "gradient-color"},
      {89, "scale"},   {3, "scale"},         {95, "trim"},    {78, "border-bottom-color"},
  };
  // A name does not identify a property: 3 and 89 are both "scale", and ids as far apart as 12 and
  // 65535 read "custom".
  for (const auto& [id, name] : cases) EXPECT_EQ(prop_name(PropId{id}), name) << id;
}

TEST(Props, DirtyBits) {
  // Indexed by property id. An entry may combine bits, as 18 = 16 + 2 and 20 = 16 + 4.
  const uint32_t scene[12] = {4, 3, 1, 18, 1, 16, 8, 64, 32, 1, 20, 3};
  for (uint16_t i = 0; i < 12; ++i) EXPECT_EQ(prop_dirty_bits(PropId{i}), scene[i]);
  EXPECT_EQ(prop_dirty_bits(PropId{12}), 64u);
  EXPECT_EQ(prop_dirty_bits(PropId{94}), 64u);
  EXPECT_EQ(prop_dirty_bits(PropId{4000}), 64u);
}

TEST(Props, LanesAndKinds) {
  EXPECT_EQ(prop_lane_count(PropId::Frame), 4u);
  EXPECT_EQ(prop_lane_count(PropId::Trim), 2u);
  // A property without a lane count gives an empty optional, not 0, so callers must check before
  // using it.
  EXPECT_EQ(prop_lane_count(PropId::Scroll), std::nullopt);
  EXPECT_EQ(prop_value_kind(PropId::Presence), ValueKind::Presence);
  EXPECT_EQ(prop_value_kind(PropId{91}), ValueKind::PixelGroup);
  EXPECT_EQ(prop_value_kind(PropId::Mask), std::nullopt);
  EXPECT_EQ(debug_form(NodeId{42}), "NodeId(42)");
  EXPECT_EQ(debug_form(PropId{7}), "PropId(7)");
  EXPECT_EQ(debug_form_pretty(NodeId{42}), "NodeId(\n    42,\n)");
}

}  // namespace
}  // namespace zarn::motion::props_test
