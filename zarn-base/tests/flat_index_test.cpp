#include "zarn-base/src/flat_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace zarn::flat_index_test {
namespace {

// Few distinct hashes, so long runs form, wrap the end of the array and are cut in their middle.
struct Clumped {
  size_t operator()(uint64_t k) const { return size_t(k % 7); }
};
// Keys counted up one by one, whose runs of eight take neighbouring slots.
struct Counted {
  static constexpr bool kCounted = true;
  size_t operator()(uint64_t k) const { return size_t(k); }
};
// The same in runs of 32, longer than the first arrays are.
struct CountedLongRuns {
  static constexpr bool kCounted = true;
  static constexpr unsigned kRunBits = 5;
  size_t operator()(uint64_t k) const { return size_t(k); }
};
struct Plain {
  size_t operator()(uint64_t k) const { return size_t(k * 0x517cc1b727220a95ull); }
};

template <class Hash>
void agrees_with_a_map(uint64_t key_range, int steps) {
  FlatIndex<uint64_t, Hash> index;
  std::unordered_map<uint64_t, uint32_t> expect;
  std::mt19937_64 rng(42);
  for (int i = 0; i < steps; ++i) {
    const uint64_t k = rng() % key_range;
    if (rng() % 3 == 0) {
      EXPECT_EQ(index.erase(k), expect.erase(k) == 1);
    } else {
      const uint32_t v = uint32_t(rng());
      index.set(k, v);
      expect[k] = v;
    }
    ASSERT_EQ(index.size(), expect.size());
    if (i % 64 == 0)
      for (uint64_t q = 0; q < key_range; ++q) {
        const uint32_t* got = index.find(q);
        auto it = expect.find(q);
        ASSERT_EQ(got != nullptr, it != expect.end()) << "key " << q << " at step " << i;
        if (got) ASSERT_EQ(*got, it->second);
      }
  }
}

TEST(FlatIndex, AgreesWithAMapThroughInsertsReplacesAndErases) {
  agrees_with_a_map<Clumped>(200, 6000);
  agrees_with_a_map<Plain>(5000, 40000);
  agrees_with_a_map<Counted>(5000, 40000);
  agrees_with_a_map<CountedLongRuns>(5000, 40000);
}

TEST(FlatIndex, EmptyAndCleared) {
  FlatIndex<uint64_t, Plain> index;
  EXPECT_EQ(index.find(3), nullptr);
  EXPECT_FALSE(index.erase(3));
  index.set(3, 9);
  *index.find(3) = 10;
  EXPECT_EQ(*index.find(3), 10u);
  index.clear();
  EXPECT_TRUE(index.empty());
  EXPECT_FALSE(index.contains(3));
}

}  // namespace
}  // namespace zarn::flat_index_test
