// Text layout of the build with the built-in Inter faces: single-line truncation, line clamps,
// the truncation cache and the texts laid out through a build.
#include <gtest/gtest.h>

#include "inter_text.h"

#include <bit>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "build_fixture.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"

namespace zarn::build_text_layout_test {
namespace {

using test::inter;

// No max_width is set on the request, so the result is the text's unwrapped width. It comes out in
// scaled pixels: at scale 2 a caller has to halve it to compare it with an element's rect, as the
// build test below does.
float width_of(std::string_view text, float scale = 1.0f) {
  TextLayoutRequest q;
  q.text = text;
  q.scale = scale;
  return build_text_layout(inter(), q)->width;
}

// Content for a single-line text that is shortened when it does not fit. The position picks where
// the cut falls: 0 drops the end, 1 the middle and 2 the start, as the cases of the first test
// show.
TextContent text(std::string s, uint8_t position = 0) {
  TextContent t;
  t.text = std::move(s);
  t.single_line_truncate = 1;
  t.truncate_pos = position;
  return t;
}

// The text state is the one inter() hands out, shared with the other tests, so layouts cached by
// one test are still there for the next. The truncation cache belongs to rt and starts empty with
// each Fixture.
struct Fixture {
  RuntimeBuildState rt;
  Fixture() { rt.text = &inter(); }
  // Rebuilds the visible string from the two byte offsets of the cut: the text before prefix_end,
  // the ellipsis, then the text from suffix_start on. The min keeps substr from throwing if
  // suffix_start lies past the end of the text.
  std::string shown(const TextContent& t, float w) {
    TruncatedLayout cut = text_layout_node(rt, t, 1.0f, w);
    return t.text.substr(0, cut.prefix_end) + "\xE2\x80\xA6" + t.text.substr(std::min<size_t>(cut.suffix_start, t.text.size()));
  }
};

TEST(TextTruncation, KeepsWholeGraphemesAndTrimsSpaceAtTheCut) {
  Fixture f;
  struct Case {
    std::string text;
    uint8_t position;
    std::string fit;   // the text that must fit, ellipsis included
    std::string shown;
  };
  const Case cases[] = {
      {"Hello world", 0, "Hello \xE2\x80\xA6", "Hello\xE2\x80\xA6"},        // the space before the ellipsis goes
      {"abcdefg", 1, "abc\xE2\x80\xA6" "fg", "abc\xE2\x80\xA6" "fg"},         // the prefix takes the odd one
      {"Hello world", 2, "\xE2\x80\xA6 world", "\xE2\x80\xA6world"},
      {"e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81", 0, "e\xCC\x81" "e\xCC\x81\xE2\x80\xA6",
       "e\xCC\x81" "e\xCC\x81\xE2\x80\xA6"},                                   // combining marks stay on
  };
  for (const Case& c : cases) {
    // The width is that of the fitting string, ellipsis included, plus 0.2 px against rounding.
    // For "Hello world" there is thus room for "Hello ", a space and an ellipsis, yet the expected
    // text drops the space.
    const float w = width_of(c.fit) + 0.2f;
    EXPECT_EQ(f.shown(text(c.text, c.position), w), c.shown) << c.text << " in " << w;
  }

  // Nothing fits: the ellipsis alone, prefix 0 and suffix at the end.
  TruncatedLayout none = text_layout_node(f.rt, text("Hello"), 1.0f, 1.0f);
  EXPECT_EQ(none.prefix_end, 0u);
  // Suffix 5 is the length of "Hello", so nothing follows the ellipsis.
  EXPECT_EQ(none.suffix_start, 5u);
}

TEST(TextTruncation, TheCacheComparesItsSourceOnAHit) {
  Fixture f;
  const TextContent t = text("A long label that cannot fit");
  // One pixel more than "A long" is far too narrow for the whole label, so the call below has to
  // shorten it and leaves one entry in the cache.
  const float w = width_of("A long") + 1;
  TruncatedLayout first = text_layout_node(f.rt, t, 1.0f, w);
  ASSERT_EQ(f.rt.truncation.size(), 1u);
  // A hit answers from the entry (here one marked by hand)...
  const TruncationKey key = *truncation_cache_key(t, 0, 0, 0, 1.0f, w);
  // The key has to be made from the same arguments as the call above. With any other key,
  // operator[] would insert a blank entry here, and the marked value would not come back from the
  // lookup.
  TruncationEntry& entry = f.rt.truncation[key.key];
  // 999 lies far beyond the end of the label, so no real cut could produce it; getting it back
  // proves that the entry answered.
  entry.value.prefix_end = 999;
  EXPECT_EQ(text_layout_node(f.rt, t, 1.0f, w).prefix_end, 999u);
  // ...but an entry under the same key made from another text is not taken.
  entry.source_text = "something else";
  EXPECT_EQ(text_layout_node(f.rt, t, 1.0f, w).prefix_end, first.prefix_end);

  // Secure texts are shortened too, but never cached.
  TextContent secret = text("correct horse battery staple");
  secret.secure = 1;
  // Counted before the secure text is laid out, so that an added entry would show as a difference
  // two lines down.
  const size_t entries = f.rt.truncation.size();
  EXPECT_LT(text_layout_node(f.rt, secret, 1.0f, w).prefix_end, secret.text.size());
  EXPECT_EQ(f.rt.truncation.size(), entries);
  // A secure text gets no key at all, which is what keeps its characters out of the entries'
  // source_text.
  EXPECT_FALSE(truncation_cache_key(secret, 0, 0, 0, 1.0f, w));
}

TEST(TextTruncation, LineClampEndsTheLastKeptLineWithAnEllipsis) {
  Fixture f;
  ElementRecord r;
  TextContent& t = r.text.mut();
  t.text = "one two three four five six seven eight nine ten";
  t.wrap_a = 1;
  t.max_lines = 2;
  // Two lines of about three words each cannot hold ten words, so the clamp at max_lines has to
  // cut the text.
  const float w = width_of("one two three");
  text_layout_refresh(f.rt, r, w, 1.0f);
  ASSERT_TRUE(r.text_layout && r.truncation());
  const TextLayout& l = std::get<TextLayout>(*r.text_layout);
  EXPECT_EQ(l->lines.size(), 2u);
  // The clamp drops the end of the text: with the suffix at the text's size, nothing is shown
  // after the ellipsis.
  EXPECT_EQ(r.truncation()->suffix_start, t.text.size());
  EXPECT_LT(r.truncation()->prefix_end, t.text.size());
  // This reads the byte before the cut, so it relies on prefix_end being above zero; two lines
  // that each have room for several words see to that.
  EXPECT_NE(t.text[r.truncation()->prefix_end - 1], ' ') << "no space before the ellipsis";

  // A text that fits keeps its whole layout and no truncation.
  ElementRecord fits;
  fits.text.mut().text = "one";
  fits.text.mut().single_line_truncate = 1;
  text_layout_refresh(f.rt, fits, 200, 1.0f);
  EXPECT_FALSE(fits.truncation());
  EXPECT_TRUE(fits.text_layout);
}

TEST(TextLayoutPass, SmallEditsAreNotedForTheSweep) {
  Fixture f;
  // Runs one pass over an old and a new table that hold the same node, id 7, with different texts.
  // It returns whether the key of the old text was noted, since 1234 is planted on the old record
  // alone.
  auto pair = [&](std::string before, std::string after) {
    std::vector<ElementRecord> old_t(1), new_t(1);
    old_t[0].node_id = new_t[0].node_id = 7;
    old_t[0].text.mut().text = std::move(before);
    old_t[0].text.mut().cached_key = {1, 1.0f, 1234};
    new_t[0].text.mut().text = std::move(after);
    // The three calls share one rt, so a key noted by an earlier call would otherwise count for
    // this one.
    f.rt.edited_text_keys.clear();
    // The index maps a node id to its row in the new table: id 7 is at row 0. No reused runs are
    // passed.
    text_layout_pass(old_t, new_t, {{7, 0}}, f.rt, {});
    return f.rt.edited_text_keys.count(1234) == 1;
  };
  // One changed letter in ten is a small edit. Replacing all ten letters is not, and an unchanged
  // text is no edit at all.
  EXPECT_TRUE(pair("abcdefghij", "abcdXfghij"));
  EXPECT_FALSE(pair("abcdefghij", "qrstuvwxyz"));
  EXPECT_FALSE(pair("abcdefghij", "abcdefghij"));
}

TEST(TextLayoutPass, TextsAreMeasuredAndShortenedThroughTheBuild) {
  test::Harness h([] {
    El row;
    // The fixed width of 60 sits on the row, not on the label, so the label is shortened by the
    // space its parent leaves it.
    layout::style_set_width(row.style, layout::Dimension::length(60));
    El label = el_truncate(text_from_str("A label much longer than sixty pixels"), 0);
    El free = text_from_str("Free");
    return el_children(El{}, {el_child(std::move(row), std::move(label)), std::move(free)});
  });
  h.rt.text = &inter();
  h.req.scale = 2.0f;
  h.commit();
  // Records stand in tree order, parents before their children: the root is 0, the row 1, its
  // label 2 and the free text 3.
  const ElementRecord& label = h.table[2];
  ASSERT_TRUE(label.truncation());
  // The layout is measured in scaled pixels, so the row's 60 becomes 120 at scale 2; the half
  // pixel allows for rounding.
  EXPECT_LE(std::get<TextLayout>(*label.text_layout)->width, 60 * 2.0f + 0.5f);
  const ElementRecord& free = h.table[3];
  // Element rects are in unscaled units, hence the division of the text's width by the scale of 2.
  EXPECT_FLOAT_EQ(free.rect[2], width_of("Free", 2.0f) / 2.0f) << "measured by its text";
  EXPECT_GT(free.rect[3], 10.0f);
  EXPECT_FALSE(free.truncation());
}

// A small edit is noted for the text it was made in, wherever that text's record moved between
// the tables, and only a small one is.
TEST(TextLayoutPass, EditsAreMatchedToTheirRowsThroughReordersInsertsAndRemovals) {
  struct Turn {
    std::vector<std::pair<std::string, std::string>> rows;  // key, text
    std::vector<std::string> edited;                         // keys whose old text is noted
  };
  const std::vector<Turn> turns = {
      {{{"a", "alpha one two"}, {"b", "bravo three four"}, {"c", "charlie five six"}}, {}},
      {{{"a", "alpha one two"}, {"b", "bravo three fouX"}, {"c", "charlie five six"}}, {"b"}},
      {{{"c", "charlie five six"}, {"a", "alphX one two"}, {"b", "bravo three fouX"}}, {"a"}},
      {{{"d", "delta seven"}, {"c", "charlie five siX"}, {"b", "bravo three fouX"}}, {"c"}},
      {{{"b", "bravo three four"}, {"e", "echo nine"}, {"d", "delta seven"}}, {"b"}},
      {{{"e", "something else"}, {"d", "delta seveX"}, {"b", "bravo three four"}}, {"d"}},
  };
  // The view below reads this counter by reference, so raising it in the loop is what changes the
  // rows of the next commit.
  size_t turn = 0;
  test::Harness h([&] {
    std::vector<El> rows;
    for (const auto& [key, text] : turns[turn].rows)
      rows.push_back(el_child(test::keyed(test::sized(-1, 20), key), text_from_string(text)));
    return test::column(std::move(rows));
  });
  h.rt.text = &inter();
  for (; turn < turns.size(); ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    std::unordered_set<uint64_t> expected;
    for (const std::string& key : turns[turn].edited) {
      // The table still holds the previous turn here, so the key found is that of the text before
      // the edit. The first turn edits nothing and looks nothing up. In the path, the row goes by
      // its key and its unkeyed label by #0.
      const ElementRecord* label = h.find("#0/" + key + "/#0");
      ASSERT_TRUE(label && label->text.has());
      expected.insert(label->text.get()->cached_key.key);
    }
    // Cleared after the expected keys are read and before the commit, so the set holds what this
    // one turn noted. The comparison is for equality: in the last turn "echo nine" becoming
    // "something else" must not appear beside the key of d.
    h.rt.edited_text_keys.clear();
    h.commit();
    EXPECT_EQ(h.rt.edited_text_keys, expected);
  }
}

// A label unchanged between builds finds its layout where the cache held it last time: the
// same layout, built once, through reorders and after the cache's entries moved or went.
TEST(TextLayoutPass, UnchangedTextsFindTheirLayoutsWhereTheCacheKeptThem) {
  std::vector<std::string> order = {"a", "b", "c", "d"};
  test::Harness h([&] {
    std::vector<El> rows;
    for (const std::string& key : order)
      rows.push_back(el_child(test::keyed(test::sized(-1, 20), key), text_from_string("Row " + key + " of four")));
    return test::column(std::move(rows));
  });
  // A context of its own: the shared one's sweep moves entries of other tests' texts about.
  TextState text = register_text_fonts({}, FamilyPair{"Inter", "Inter"});
  text.locale.reset();
  h.rt.text = &text;
  // Returns the layout handle of a row's label, so a caller can keep it and compare its identity
  // after later commits.
  auto label = [&](const std::string& key) {
    const ElementRecord* r = h.find("#0/" + key + "/#0");
    EXPECT_TRUE(r && r->text_layout);
    return std::get<TextLayout>(*r->text_layout);
  };
  // text_cache.layout is a position in the iteration order of layout_cache, not a key. For each
  // row the entry at that position must hold the very layout the record holds. The range check
  // comes first because stepping past the end would be undefined.
  auto check_hints = [&] {
    for (const std::string& key : order) {
      const ElementRecord* r = h.find("#0/" + key + "/#0");
      ASSERT_LT(r->text_cache.layout, text.layout_cache.size()) << key;
      EXPECT_EQ((text.layout_cache.begin() + r->text_cache.layout)->second.layout.get(), label(key).get()) << key;
    }
  };
  h.commit();
  check_hints();
  const TextLayout first = label("c");
  // Taken after the first commit has built the four labels, so later comparisons count only what
  // further commits build.
  const uint32_t builds = text.build_count;
  order = {"d", "c", "b", "a"};
  h.commit();
  EXPECT_EQ(text.build_count, builds) << "every label found in the cache";
  EXPECT_EQ(label("c").get(), first.get());
  check_hints();

  // Erasing a's entry moves the last one into its place: the hints that named them are stale.
  const uint64_t gone = (text.layout_cache.begin() + h.find("#0/a/#0")->text_cache.layout)->first;
  text.layout_cache.erase(gone);
  h.commit();
  EXPECT_EQ(text.build_count, builds + 1) << "only the erased one is built again";
  check_hints();
  // width_of measures in the shared context, not in this test's own one, so it gives an
  // independent width and leaves text.build_count alone.
  for (const std::string& key : order)
    EXPECT_FLOAT_EQ(label(key)->width, width_of("Row " + key + " of four")) << key;
}

TEST(TextLayoutPass, AKeptLayoutIsTheOneALookupWouldGive) {
  Fixture f;
  // Both tables get records of the same node, id 7, so the pass pairs them. The key is passed in
  // separately from the text so that one case can give two texts the same key.
  auto record = [](std::string s, uint64_t key) {
    ElementRecord r;
    r.node_id = 7;
    TextContent& t = r.text.mut();
    t.text = std::move(s);
    t.wrap_a = 1;
    t.cached_key = {1, 1.0f, key};
    return r;
  };
  // Makes the key for a text with default style at scale 1, which matches the plain content that
  // record fills in.
  auto key_of = [](std::string_view s) { return text_layout_key(s, {}, TextStyle{}, false, 1.0f, {}); };
  const std::string row = "Row seven of the list";
  const float wide = width_of(row) + 20;
  struct Case {
    std::string text;
    uint64_t key;  // the same key for another text stands for a collision
    float width;
    bool kept;
    float scale = 1.0f;
  };
  const Case cases[] = {
      {row, key_of(row), wide, true},
      {row, key_of(row), width_of("Row seven"), false},  // narrower: its lines break again
      {"Row eight of the list", key_of(row), wide, false},
      {row, key_of(row), wide / 2, false, 2.0f},  // the same device px at twice the scale
  };
  for (const Case& c : cases) {
    std::vector<ElementRecord> old_t, new_t;
    old_t.push_back(record(row, key_of(row)));
    text_layout_refresh(f.rt, old_t[0], wide, 1.0f);
    ASSERT_TRUE(old_t[0].text_layout);
    // Taken before the pass, which can move the layout out of the old record. The pointer is only
    // compared, so it need not be followed later.
    const void* before = std::get<TextLayout>(*old_t[0].text_layout).identity();
    new_t.push_back(record(c.text, c.key));
    text_layout_pass(old_t, new_t, {{7, 0}}, f.rt, {});
    text_layout_refresh(f.rt, new_t[0], c.width, c.scale);
    ASSERT_TRUE(new_t[0].text_layout) << c.text;
    const TextLayout& got = std::get<TextLayout>(*new_t[0].text_layout);
    EXPECT_EQ(got.identity() == before, c.kept) << c.text << " at " << c.width;
    TextLayoutRequest q;
    q.text = c.text;
    q.max_width = c.width * c.scale;
    q.scale = c.scale;
    // The reference layout bypasses the cache; a cached one could be the very layout under test
    // and would then agree with itself.
    q.mode = LayoutMode::Uncached;
    const TextLayout fresh = build_text_layout(inter(), q);
    // Checked for kept and remade layouts alike: keeping one is right only if its width and line
    // count are what a fresh layout gives.
    EXPECT_FLOAT_EQ(got->width, fresh->width) << c.text << " at " << c.width;
    EXPECT_EQ(got->lines.size(), fresh->lines.size()) << c.text << " at " << c.width;
  }
}

// A refresh at the width a record was laid out at keeps its layout where the cache still holds
// it, stamped and indexed as a hit would leave it; else the layout is made again.
TEST(TextLayoutPass, ARefreshAtTheLaidWidthKeepsOnlyWhatTheCacheHolds) {
  Fixture f;
  TextState& s = *f.rt.text;
  const std::string row = "Row nine of the kept list";
  const uint64_t key = text_layout_key(row, {}, TextStyle{}, false, 1.0f, {});
  const float w = width_of(row) + 20;
  auto identity = [](const ElementRecord& r) { return std::get<TextLayout>(*r.text_layout).identity(); };
  // The cache's entry for the record's layout: its full key, or none.
  auto entry_of = [&](const ElementRecord& r) -> std::optional<uint64_t> {
    for (const auto& [full, e] : s.layout_cache)
      if (e.layout.identity() == identity(r)) return full;
    return std::nullopt;
  };
  // What is taken away between the two refreshes: nothing, the content index's entry, the layout
  // with its index entry, or just the record's own hint.
  enum Drop { kNothing, kIndexEntry, kLayout, kHintOnly };
  struct Case {
    const char* name;
    Drop drop;
    bool kept;
  };
  const Case cases[] = {
      {"the cache holds it", kNothing, true},
      {"the content index lost its entry", kIndexEntry, true},
      {"the cache dropped it", kLayout, false},
      {"the hint names no entry", kHintOnly, true},  // found again through its key
  };
  for (const Case& c : cases) {
    ElementRecord r;
    r.node_id = 9;
    TextContent& t = r.text.mut();
    t.text = row;
    t.wrap_a = 1;
    t.cached_key = {1, 1.0f, key};
    text_layout_refresh(f.rt, r, w, 1.0f);
    ASSERT_TRUE(r.text_layout) << c.name;
    const void* before = identity(r);
    const std::optional<uint64_t> full = entry_of(r);
    ASSERT_TRUE(full) << c.name;
    // Read while the entry still exists, because the cases below may erase it and the content key
    // is needed again at the end.
    const uint64_t content = s.layout_cache.find(*full)->second.content_key;
    if (c.drop == kIndexEntry) s.content_index.erase(content);
    if (c.drop == kLayout) {
      s.layout_cache.erase(*full);
      s.content_index.erase(content);
    }
    if (c.drop == kHintOnly) r.text_cache = TextCacheHint{};
    // Without a new generation the stamp of the first refresh would still match, and the check
    // below could not tell whether the second one renewed it.
    ++s.generation;  // a later commit
    text_layout_refresh(f.rt, r, w, 1.0f);
    ASSERT_TRUE(r.text_layout) << c.name;
    EXPECT_EQ(identity(r) == before, c.kept) << c.name;
    // The laid width is stored as the bits of the float, so the comparison is exact.
    EXPECT_EQ(r.text_laid_width, std::bit_cast<uint32_t>(w)) << c.name;
    const std::optional<uint64_t> now = entry_of(r);
    ASSERT_TRUE(now) << c.name;
    EXPECT_EQ(s.layout_cache.find(*now)->second.generation, s.generation) << c.name;
    const auto indexed = s.content_index.find(content);
    ASSERT_NE(indexed, s.content_index.end()) << c.name;
    // The content index leads from a content key to the full key of a cache entry. For the case
    // that lost this entry, the check shows that the refresh put it back.
    EXPECT_EQ(indexed->second, *now) << c.name;
  }
}

TEST(TextLayoutPass, ATextCarriedToTheNextBuildIsCutAsAFreshOneWouldBe) {
  Fixture f;
  const std::string row = "Row seven of the list";
  // The same single-line text each time, so the old, carried and fresh records differ only in the
  // widths they are laid out at.
  auto record = [&] {
    ElementRecord r;
    r.node_id = 7;
    r.text.mut() = text(row);
    r.text.mut().cached_key = {1, 1.0f, text_layout_key(row, {}, TextStyle{}, false, 1.0f, {})};
    return r;
  };
  const float wide = width_of(row) + 20, narrow = width_of("Row seven");
  struct Case {
    float old_width, new_width;
  };
  // Covers each move between fitting and not fitting. From narrow to wide the cut must disappear,
  // and from wide to narrow one must appear; a carried layout used without a look at the new width
  // would fail both.
  const Case cases[] = {{wide, narrow}, {narrow, narrow}, {narrow, wide}, {wide, wide}};
  for (const Case& c : cases) {
    std::vector<ElementRecord> old_t, new_t;
    old_t.push_back(record());
    text_layout_refresh(f.rt, old_t[0], c.old_width, 1.0f);
    new_t.push_back(record());
    text_layout_pass(old_t, new_t, {{7, 0}}, f.rt, {});
    text_layout_refresh(f.rt, new_t[0], c.new_width, 1.0f);
    // This record goes through no pass, so it has nothing carried over and shows what a plain
    // refresh gives at the new width.
    ElementRecord fresh = record();
    text_layout_refresh(f.rt, fresh, c.new_width, 1.0f);
    const ElementRecord& got = new_t[0];
    ASSERT_TRUE(got.text_layout && fresh.text_layout) << c.old_width << " to " << c.new_width;
    ASSERT_EQ(got.truncation().has_value(), fresh.truncation().has_value()) << c.old_width << " to " << c.new_width;
    if (fresh.truncation()) {
      EXPECT_EQ(got.truncation()->prefix_end, fresh.truncation()->prefix_end);
      EXPECT_EQ(got.truncation()->suffix_start, fresh.truncation()->suffix_start);
    }
    EXPECT_FLOAT_EQ(std::get<TextLayout>(*got.text_layout)->width, std::get<TextLayout>(*fresh.text_layout)->width)
        << c.old_width << " to " << c.new_width;
  }
}

// Runs each case by two routes, the pass alone on the a tables and a carry followed by the pass on
// the b tables, and requires equal records at the end.
TEST(TextLayoutPass, TheFlattensCarryEndsAsThePassAloneWould) {
  Fixture f;
  const std::string row = "Row seven of the list";
  const uint64_t key = text_layout_key(row, {}, TextStyle{}, false, 1.0f, {});
  auto record = [&](uint64_t id) {
    ElementRecord r;
    r.node_id = id;
    TextContent& t = r.text.mut();
    t.text = row;
    t.wrap_a = 1;
    t.cached_key = {1, 1.0f, key};
    return r;
  };
  std::vector<ElementRecord> laid;
  laid.push_back(record(7));
  laid[0].text_cache = {3, 4};
  text_layout_refresh(f.rt, laid[0], width_of(row) + 20, 1.0f);
  ASSERT_TRUE(laid[0].text_layout && laid[0].text_laid_width != kNoLaidWidth);
  // The new table has new_records records of id 7, index says which of them the id stands for, and
  // runs lists the reused stretches given to the pass.
  struct Case {
    const char* name;
    size_t new_records;
    IdIndex index;
    std::vector<ElementRun> runs;
  };
  const Case cases[] = {
      {"one record of the id", 1, {{7, 0}}, {}},
      {"the id twice, the index naming the second", 2, {{7, 1}}, {}},
      {"the old record in a reused run", 1, {{7, 0}}, {ElementRun{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    // Both routes start from copies of the same laid record, which hold the same layout; that is
    // why identities can be compared across the two tables.
    std::vector<ElementRecord> old_a = laid, old_b = laid, new_a, new_b;
    for (size_t i = 0; i < c.new_records; ++i) {
      new_a.push_back(record(7));
      new_b.push_back(record(7));
    }
    text_layout_pass(old_a, new_a, c.index, f.rt, c.runs);
    std::vector<uint8_t> carried(1);
    // The carry moves the layout into new record 0 before the pass runs. The pass is then told so
    // through carried and pairs.
    carried[0] = text_layout_carry(old_b[0], new_b[0]);
    EXPECT_EQ(carried[0], kTextCarried) << c.name;
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = {{0, 0}};
    text_layout_pass(old_b, new_b, c.index, f.rt, c.runs, carried, pairs);
    EXPECT_FALSE(old_b[0].text_layout) << c.name;
    // With two records of the id, the carry has served record 0 while the index names record 1, so
    // each record is compared, including which of them has no layout.
    for (size_t i = 0; i < c.new_records; ++i) {
      const ElementRecord &a = new_a[i], &b = new_b[i];
      ASSERT_EQ(a.text_layout.has_value(), b.text_layout.has_value()) << c.name << " record " << i;
      if (a.text_layout)
        EXPECT_EQ(std::get<TextLayout>(*a.text_layout).identity(), std::get<TextLayout>(*b.text_layout).identity())
            << c.name << " record " << i;
      EXPECT_EQ(a.text_laid_width, b.text_laid_width) << c.name << " record " << i;
      EXPECT_EQ(a.text_cache.layout, b.text_cache.layout) << c.name << " record " << i;
      EXPECT_EQ(a.text_cache.content, b.text_cache.content) << c.name << " record " << i;
    }
  }

  // Nothing to carry: a record with no text, and a text that changed.
  ElementRecord blank, blank_new;
  EXPECT_EQ(text_layout_carry(blank, blank_new), kTextNone);
  std::vector<ElementRecord> old_t = laid;
  ElementRecord changed = record(7);
  changed.text.mut().text = "Row eight of the list";
  // The key changes along with the text, as it would in a build.
  changed.text.mut().cached_key.key = key + 1;
  EXPECT_EQ(text_layout_carry(old_t[0], changed), kTextLeft);
  // A refused carry leaves the layout with the old record and gives the new one nothing.
  EXPECT_TRUE(old_t[0].text_layout);
  EXPECT_FALSE(changed.text_layout);
}

}  // namespace
}  // namespace zarn::build_text_layout_test
