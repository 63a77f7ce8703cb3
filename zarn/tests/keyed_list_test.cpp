/*
 * Upserts registrations into one growing list and tells from its size which ones count as equal,
 * so the expected sizes build on the calls before them.
 */
#include <gtest/gtest.h>

#include "zarn/src/memo/keyed_list.h"

namespace zarn::keyed_list_test {
namespace {

KeyedRegistration reg(uint32_t kind, std::string key, uint64_t word, uint64_t a, uint64_t value) {
  KeyedRegistration r;
  r.kind = kind;
  r.key = std::move(key);
  r.identity_word = word;
  r.identity[0] = a;
  r.value = value;
  return r;
}

TEST(KeyedList, ExistingEqualEntryIsKept) {
  std::vector<KeyedRegistration> list;
  keyed_list_upsert(list, reg(1, "k", 1, 7, 100));
  keyed_list_upsert(list, reg(1, "k", 1, 7, 200));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].value, 100u) << "the first registration stays";
  keyed_list_upsert(list, reg(1, "k", 1, 8, 300));
  EXPECT_EQ(list.size(), 2u) << "another identity is another registration";
  keyed_list_upsert(list, reg(0, "k", 0, 0, 1));
  EXPECT_EQ(list.size(), 3u) << "a plain entry equals only a plain one";
  // Differs from the plain entry above in value alone, which takes no part in equality, so nothing
  // is added.
  keyed_list_upsert(list, reg(0, "k", 0, 0, 2));
  EXPECT_EQ(list.size(), 3u);

  // Handles compare by pointer, not by the int they hold: a and b share h and make one entry, c
  // owns another 1 and makes a second, so 3 + 2 = 5.
  auto h = std::make_shared<int>(1);
  KeyedRegistration a = reg(1, "h", 0, 0, 0), b = reg(1, "h", 0, 0, 0), c = reg(1, "h", 0, 0, 0);
  a.handle = h;
  b.handle = h;
  c.handle = std::make_shared<int>(1);
  keyed_list_upsert(list, a);
  keyed_list_upsert(list, b);
  keyed_list_upsert(list, c);
  EXPECT_EQ(list.size(), 5u);
}

}  // namespace
}  // namespace zarn::keyed_list_test
