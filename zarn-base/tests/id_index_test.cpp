#include "zarn-base/src/id_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace zarn::id_index_test {
namespace {

// Rounds as commits make them: each empties the index and fills it for a new table, whose ids
// overlap the last one's, repeat now and then (the later record wins) and grow past the array.
// Filled entry by entry, and by the whole-table fill.
TEST(IdIndex, EachFillAgreesWithAMapAndForgetsTheOneBefore) {
  for (const bool whole : {false, true}) {
    IdIndex index;
    std::mt19937_64 rng(7);
    uint64_t next = 1;
    for (int round = 0; round < 40; ++round) {
      std::vector<uint64_t> ids;
      const size_t n = size_t(rng() % 3000);
      for (size_t i = 0; i < n; ++i) ids.push_back(rng() % 4 == 0 && next > 1 ? 1 + rng() % next : next++);
      index.clear();
      std::unordered_map<uint64_t, uint32_t> expect;
      for (uint32_t i = 0; i < ids.size(); ++i) {
        if (!whole) index[ids[i]] = i;
        expect[ids[i]] = i;
      }
      if (whole) index.assign_each(uint32_t(ids.size()), [&](uint32_t i) { return ids[i]; });
      ASSERT_EQ(index.size(), expect.size()) << "round " << round << " whole " << whole;
      for (uint64_t q = 0; q <= next; ++q) {
        auto it = expect.find(q);
        const IdIndex::Entry* got = index.find(q);
        ASSERT_EQ(got != index.end(), it != expect.end()) << "id " << q << " in round " << round << " whole " << whole;
        if (got) {
          ASSERT_EQ(got->second, it->second);
        }
        ASSERT_EQ(index.count(q), expect.count(q));
      }
    }
  }
}

// A long fill reads its ids ahead of its entries: it still asks for each id once, in order,
// and a repeated id keeps its last index, whatever the fill's length against the read-ahead.
TEST(IdIndex, LongFillAsksForEachIdOnceInOrderAndKeepsTheLastIndex) {
  const uint32_t from = IdIndex::kLongFill, ahead = IdIndex::kFillAhead;
  for (const uint32_t n : {from - 1, from, from + 1, from + ahead - 1, from + ahead, from + ahead + 1, 3 * from + 7}) {
    std::mt19937_64 rng(n);
    std::vector<uint64_t> ids;
    uint64_t next = 1;
    for (uint32_t i = 0; i < n; ++i) ids.push_back(rng() % 5 == 0 ? 1 + rng() % next : next++);
    IdIndex index;
    index[~uint64_t(0)] = 1;  // an entry of the fill before, which clear forgets
    index.clear();
    std::vector<uint32_t> asked;
    index.assign_each(n, [&](uint32_t i) {
      asked.push_back(i);
      return ids[i];
    });
    ASSERT_EQ(asked.size(), n);
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(asked[i], i) << "fill of " << n;
    std::unordered_map<uint64_t, uint32_t> expect;
    for (uint32_t i = 0; i < n; ++i) expect[ids[i]] = i;
    ASSERT_EQ(index.size(), expect.size()) << "fill of " << n;
    for (const auto& [id, i] : expect) ASSERT_EQ(index.at(id), i) << "id " << id << " in a fill of " << n;
    EXPECT_EQ(index.find(~uint64_t(0)), index.end()) << "fill of " << n;
  }
}

TEST(IdIndex, CrowdedHomesStillFindEveryId) {
  struct Case {
    const char* name;
    uint64_t missing;
    std::vector<uint64_t> ids;
  };
  std::vector<Case> cases(3);
  cases[0] = {"stride 8", 4, {}};
  for (uint64_t i = 0; i < 5000; ++i) cases[0].ids.push_back(3 + 8 * i);
  cases[1] = {"ranges 8192 apart", 3000, {}};
  for (uint64_t i = 0; i < 3000; ++i) cases[1].ids.insert(cases[1].ids.end(), {i, i + 8192, i + 16384});
  cases[2] = {"count and huge", 4000, {}};
  for (uint64_t i = 1; i < 4000; ++i) cases[2].ids.push_back(i);
  for (uint64_t i = 0; i < 40; ++i) cases[2].ids.push_back(~uint64_t(0) - i * 7);
  for (const Case& c : cases) {
    IdIndex index;
    for (uint32_t i = 0; i < c.ids.size(); ++i) index[c.ids[i]] = i;
    ASSERT_EQ(index.size(), c.ids.size()) << c.name;
    for (uint32_t i = 0; i < c.ids.size(); ++i) ASSERT_EQ(index.at(c.ids[i]), i) << c.name;
    EXPECT_EQ(index.find(c.missing), index.end()) << c.name;
  }
}

TEST(IdIndex, OperatorBracketMakesAZeroEntryOnce) {
  IdIndex index;
  EXPECT_EQ(index.find(5), index.end());
  EXPECT_EQ(index[5], 0u);
  index[5] = 9;
  EXPECT_EQ(index[5], 9u);
  EXPECT_EQ(index.size(), 1u);
  EXPECT_EQ(index.at(5), 9u);
}

TEST(IdIndex, AMovedFromIndexIsEmptyAndFillsAgain) {
  IdIndex a{{1, 0}, {2, 1}};
  IdIndex b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.find(1), a.end());
  a[3] = 4;
  EXPECT_EQ(a.at(3), 4u);
  EXPECT_EQ(b.at(2), 1u);
  a = std::move(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(a.size(), 2u);
}

TEST(IdIndex, EqualityIsBySameIdsAndIndices) {
  EXPECT_EQ((IdIndex{{1, 0}, {2, 1}}), (IdIndex{{2, 1}, {1, 0}}));
  EXPECT_EQ((IdIndex{{1, 0}, {1, 3}}), (IdIndex{{1, 3}}));
  EXPECT_FALSE((IdIndex{{1, 0}, {2, 1}}) == (IdIndex{{1, 0}, {2, 2}}));
  EXPECT_FALSE((IdIndex{{1, 0}}) == (IdIndex{{1, 0}, {2, 1}}));
  IdIndex cleared{{1, 0}};
  cleared.clear();
  EXPECT_EQ(cleared, IdIndex{});
}

TEST(IdIndexDeath, AtOfAMissingIdIsFatal) {
  IdIndex index{{1, 0}};
  EXPECT_DEATH((void)index.at(2), "no entry");
}

}  // namespace
}  // namespace zarn::id_index_test
