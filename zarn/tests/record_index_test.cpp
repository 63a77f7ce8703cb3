/*
 * Checks that RecordIndex can stand in for a std::optional holding an index: conversion both ways,
 * comparison, ordering, copies and moves agree with the optional it was made from. The death tests
 * take the values it refuses to hold and a read of an empty one, which must stop the process
 * instead of yielding a number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "zarn/src/runtime/elements/record_index.h"

namespace zarn::record_index_test {
namespace {

TEST(RecordIndex, ReadsAsTheOptionalIndexItHolds) {
  struct Case {
    const char* what;
    std::optional<uint64_t> given;
  };
  const Case cases[] = {
      {"none", std::nullopt},
      {"zero", 0},
      {"one", 1},
      {"the largest index", RecordIndex::kMax},
  };
  for (const Case& c : cases) {
    const RecordIndex i = c.given;
    EXPECT_EQ(i.has_value(), c.given.has_value()) << c.what;
    EXPECT_EQ(bool(i), c.given.has_value()) << c.what;
    EXPECT_EQ(std::optional<uint64_t>(i), c.given) << c.what << ": the round trip";
    // The fallback 7 is none of the indices in the table, so a present index can't be mistaken for
    // it.
    EXPECT_EQ(i.value_or(7), c.given.value_or(7)) << c.what;
    EXPECT_TRUE(i == c.given) << c.what;
    if (c.given) {
      EXPECT_EQ(*i, *c.given) << c.what;
      EXPECT_EQ(i.value(), *c.given) << c.what;
      EXPECT_TRUE(i == *c.given) << c.what;
      EXPECT_FALSE(i == std::nullopt) << c.what;
    } else {
      EXPECT_TRUE(i == std::nullopt) << c.what;
      EXPECT_FALSE(i == uint64_t(RecordIndex::kNone)) << c.what << ": none is no index";
    }
    // Copies and moves keep what it holds.
    RecordIndex copy = i;
    EXPECT_EQ(copy, i) << c.what;
    RecordIndex moved = std::move(copy);
    EXPECT_EQ(moved, i) << c.what;
    RecordIndex assigned;
    assigned = i;
    EXPECT_EQ(assigned, i) << c.what;
  }
}

TEST(RecordIndex, AssignsNoneAndIndicesOfEveryWidth) {
  RecordIndex i = uint32_t(5);
  EXPECT_EQ(*i, 5u);
  i = std::nullopt;
  EXPECT_FALSE(i.has_value());
  i = size_t(9);
  EXPECT_EQ(*i, 9u);
  i.reset();
  EXPECT_FALSE(i);
  i = std::optional<uint32_t>(3);
  EXPECT_EQ(*i, 3u);
  i = std::optional<uint32_t>();
  EXPECT_FALSE(i);
  // The int -1 must not wrap to a large unsigned value and then match.
  EXPECT_FALSE(RecordIndex(0u) == -1) << "a negative index is none of its indices";
}

TEST(RecordIndex, OrdersAsAnOptional) {
  const RecordIndex none, zero = 0u, big = RecordIndex::kMax;
  EXPECT_LT(none, zero);
  EXPECT_LT(zero, big);
  EXPECT_LT(none, big);
  EXPECT_EQ(none <=> RecordIndex(), std::strong_ordering::equal);
}

TEST(RecordIndexDeath, AnIndexThatDoesNotFitStops) {
  // An integer equal to kNone is refused, so a bad index can't quietly turn into "no index".
  EXPECT_DEATH({ RecordIndex i = uint64_t(RecordIndex::kNone); (void)i; }, "index out of bounds");
  // Cut to 32 bits, 1 << 40 would be 0, a valid index, so the check must come before any
  // narrowing.
  EXPECT_DEATH({ RecordIndex i = uint64_t(1) << 40; (void)i; }, "index out of bounds");
  EXPECT_DEATH({ RecordIndex i = -1; (void)i; }, "index out of bounds");
  EXPECT_DEATH({ (void)RecordIndex().value(); }, "without a parent");
}

}  // namespace
}  // namespace zarn::record_index_test
