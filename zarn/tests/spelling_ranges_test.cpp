// The spelling ranges cache: one shared list per text, none kept for blank texts, a fresh start
// when the spelling languages change, and the limit of kept texts.
#include <gtest/gtest.h>

#include <string>

#include "zarn/src/runtime/elements/spelling_ranges.h"

namespace zarn::spelling_ranges_test {
namespace {

TEST(SpellingRanges, OneSharedListPerTextAndNoneKeptForBlankTexts) {
  spelling_cache_reset();
  const SpellingRanges a = spelling_ranges("teh quick fox");
  EXPECT_EQ(spelling_ranges("teh quick fox"), a) << "the same text is looked up";
  EXPECT_TRUE(a->empty()) << "no word lists ship: nothing is marked";
  for (const char* blank : {"", " \t\n ", "\u00a0\u2003"})
    EXPECT_NE(spelling_ranges(blank), spelling_ranges(blank)) << "a blank text is never kept";
  EXPECT_EQ(spelling_range_at("teh quick fox", 1), std::nullopt);
}

TEST(SpellingRanges, NewLanguagesAndAFullCacheStartAgain) {
  spelling_cache_reset();
  const SpellingRanges before = spelling_ranges("colour");
  spelling_languages_set({"en-GB"});
  const SpellingRanges after = spelling_ranges("colour");
  EXPECT_NE(after, before) << "the settings changed: the text is checked again";
  EXPECT_TRUE(before->empty()) << "a list handed out stays valid";

  // 257 texts kept: the next new one empties the cache first.
  for (int i = 0; i < 256; ++i) spelling_ranges("text " + std::to_string(i));
  EXPECT_EQ(spelling_ranges("colour"), after);
  const SpellingRanges fresh = spelling_ranges("one more");
  EXPECT_EQ(spelling_ranges("one more"), fresh);
  EXPECT_NE(spelling_ranges("colour"), after) << "the cache was emptied for the new text";
}

}  // namespace
}  // namespace zarn::spelling_ranges_test
