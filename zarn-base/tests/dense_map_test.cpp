#include "zarn-base/src/dense_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace zarn::dense_map_test {
namespace {

std::map<uint64_t, std::string> contents(const DenseMap<std::string>& m) {
  std::map<uint64_t, std::string> out;
  for (const auto& [k, v] : m) EXPECT_TRUE(out.emplace(k, v).second) << "key " << k << " twice";
  return out;
}

TEST(DenseMap, AgreesWithAMapThroughInsertsReplacesAndErases) {
  DenseMap<std::string> m;
  std::map<uint64_t, std::string> expect;
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t k = rng() % 3000;
    switch (rng() % 4) {
      case 0:
        ASSERT_EQ(m.erase(k), expect.erase(k));
        break;
      case 1: {
        const std::string v = std::to_string(i);
        ASSERT_EQ(m.try_emplace(k, v).second, expect.try_emplace(k, v).second);
        break;
      }
      default:
        m[k] = expect[k] = std::string(40, char('a' + i % 26));  // past the short-string buffer
    }
    ASSERT_EQ(m.size(), expect.size());
    if (i % 500 == 0) {
      ASSERT_EQ(contents(m), expect) << "at step " << i;
      for (uint64_t q = 0; q < 3000; ++q) {
        auto it = m.find(q);
        ASSERT_EQ(it != m.end(), expect.count(q) == 1) << "key " << q;
        if (it != m.end()) ASSERT_EQ(it->second, expect[q]);
      }
    }
  }
}

TEST(DenseMap, EraseWhileWalkingVisitsEveryEntryOnce) {
  // The erased entry's place takes the last one: a walk that erases every other entry it sees,
  // the first, the last or all of them, still sees each entry exactly once.
  const int kKeep[] = {0, 1, 2, 3};
  for (int keep_mod : kKeep) {
    DenseMap<std::string> m;
    for (uint64_t k = 0; k < 100; ++k) m[k * 977] = std::to_string(k);
    std::map<uint64_t, int> seen;
    const size_t erased = erase_if(m, [&](const auto& e) {
      ++seen[e.first];
      return keep_mod == 0 || (e.first / 977) % uint64_t(keep_mod + 1) != 0;
    });
    EXPECT_EQ(seen.size(), 100u);
    for (const auto& [k, n] : seen) EXPECT_EQ(n, 1) << "key " << k;
    EXPECT_EQ(erased + m.size(), 100u);
    for (const auto& [k, v] : m) {
      EXPECT_EQ(v, std::to_string(k / 977));
      EXPECT_EQ(m.find(k)->second, v) << "the index follows the moved entries";
    }
  }
}

// A hint is only where to look first: wrong, stale or out of range, the answer is the plain
// lookup's, and the hint is left at the entry found.
TEST(DenseMap, HintedLookupsAgreeWithPlainOnesWhateverTheHint) {
  DenseMap<std::string> m;
  std::mt19937_64 rng(11);
  for (uint64_t k = 0; k < 400; ++k) m[k * 31] = std::to_string(k);
  for (int i = 0; i < 4000; ++i) {
    const uint64_t k = (rng() % 500) * 31;
    uint32_t hint = rng() % 3 == 0 ? 0xFFFFFFFFu : uint32_t(rng() % 450);
    if (rng() % 2) {
      auto plain = m.find(k);
      auto hinted = m.find(k, hint);
      ASSERT_EQ(hinted, plain) << "key " << k;
      if (plain != m.end()) ASSERT_EQ(m.begin() + hint, plain) << "the hint follows the entry";
    } else {
      const bool had = m.count(k) == 1;
      auto [it, inserted] = m.try_emplace_near(k, hint, "new");
      ASSERT_EQ(inserted, !had);
      ASSERT_EQ(it->first, k);
      ASSERT_EQ(m.begin() + hint, it);
    }
    if (i % 7 == 0) m.erase((rng() % 500) * 31);  // moves the last entry into the gap
  }
}

TEST(DenseMap, EmptyAndCleared) {
  DenseMap<std::string> m;
  EXPECT_EQ(m.find(3), m.end());
  EXPECT_EQ(m.erase(3), 0u);
  m[3] = "x";
  EXPECT_EQ(m.count(3), 1u);
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.count(3), 0u);
  EXPECT_EQ(m.find(3), m.end());
}

}  // namespace
}  // namespace zarn::dense_map_test
