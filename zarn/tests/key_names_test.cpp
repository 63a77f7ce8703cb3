/*
 * Checks how text becomes a slug and when a name matches one of several key paths. Matching is
 * tried both on plain path lists and on indexes into an element table.
 */
#include <gtest/gtest.h>

#include "zarn/src/runtime/key_index/key_names.h"

namespace zarn::key_names_test {
namespace {

TEST(KeyNames, Slugs) {
  // Letters and digits are kept in lower case, each run of other characters becomes one hyphen,
  // and none is left at either end. Lower-casing looks at single characters: the last Σ gives σ,
  // not the final form ς.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello, World!", "hello-world"},
      {"--Row 3--", "row-3"},
      {"", ""},
      {"Sessions/Row 3", "sessions-row-3"},
      {"a__b  c", "a-b-c"},
      {"Ünïcode Straße", "ünïcode-straße"},
      {"İstanbul", "i̇stanbul"},  // the full lower-case mapping gives two characters
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
      {"x²+y²", "x²-y²"},          // superscript digits are numbers
      {"naïve·café", "naïve-café"},
      {"日本語 テキスト", "日本語-テキスト"},
      {"\xc2\xa9 2024", "2024"},  // U+00A9 is below the alphabetic range the rule starts at
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(key_slug(text), slug) << text;
}

TEST(KeyNames, RulesAreTriedInTurnOverEveryCandidate) {
  struct Case {
    std::string name;
    std::vector<std::string_view> paths;
    bool matches;
  };
  // A name without a slash can match a path's last segment, but one with a slash is not matched
  // against a path's tail: "row-1/title" needs the whole path.
  const std::vector<Case> cases = {
      {"title", {"list/row-1/title"}, true},
      {"title", {"TITLE"}, true},
      {"row-1/title", {"list/row-1/title"}, false},
      {"row-1/title", {"row-1/title"}, true},
      {"sessions-row-3", {"Sessions/Row 3"}, true},
      {"controls/button", {"Controls/Button"}, true},  // the whole path compares without case
      {"button", {"controls/buttons"}, false},
      {"", {"group/"}, true},
      {"", {"!!"}, true},  // its slug is empty
      {"x", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(key_name_matches(c.name, c.paths), c.matches) << c.name;
}

TEST(KeyNames, AnExactMatchOnALaterCandidateIsFoundBeforeALooserOneOnAnEarlierOne) {
  std::vector<ElementRecord> table(3);
  table[0].key_path = "Title";
  table[1].key_path = "list/#2/title";
  table[2].key_path = "title";
  // Candidates are indexes into the table. Record 1 also ends in "title" but is not offered.
  const std::vector<uint32_t> candidates = {0, 2};
  EXPECT_TRUE(key_name_matches(table, "title", candidates));
  // The table has three records, so index 5 ends the process instead of reading past it.
  EXPECT_DEATH(key_name_matches(table, "title", std::vector<uint32_t>{5}), "outside the element table");
}

}  // namespace
}  // namespace zarn::key_names_test
