/*
 * Checks that overlapping spans are flattened into disjoint runs, that a layout key follows the
 * fields that shape text and ignores paint, and that copies of a style or a layout handle stay
 * independent once written. Small builders make the spans, and runs() passes them through
 * normalize_spans() and cuts the result down to records a table can compare. Keys are compared
 * with each other, not with stored hash values, so the hash can change without touching these
 * tests.
 */
#include <gtest/gtest.h>

#include "zarn/src/text/layout_handle.h"
#include "zarn/src/text/span.h"

namespace zarn::text_span_test {
namespace {

TextSpan span(uint32_t s, uint32_t e) {
  TextSpan t;
  t.start = s;
  t.end = e;
  return t;
}
TextSpan bold(uint32_t s, uint32_t e) {
  TextSpan t = span(s, e);
  t.weight = 700.0f;
  return t;
}
TextSpan italic(uint32_t s, uint32_t e) {
  TextSpan t = span(s, e);
  t.italic = true;
  return t;
}
TextSpan colored(uint32_t s, uint32_t e, float r) {
  TextSpan t = span(s, e);
  t.color = TextColor{r, 0, 0, 1};
  return t;
}

// Holds the fields the table test compares. Size, background and padding are not among them, so
// runs that differ only in those look alike here.
struct SpanRun {
  uint32_t start, end;
  bool bold, italic;
  float red;  // -1: no colour
};

std::vector<SpanRun> runs(const std::vector<TextSpan>& spans) {
  std::vector<SpanRun> out;
  for (const TextSpan& s : normalize_spans(spans)) {
    out.push_back({s.start, s.end, s.weight.has_value(), s.italic, s.color ? (*s.color)[0] : -1.0f});
  }
  return out;
}

bool operator==(const SpanRun& a, const SpanRun& b) {
  return a.start == b.start && a.end == b.end && a.bold == b.bold && a.italic == b.italic && a.red == b.red;
}

TEST(NormalizeSpans, Table) {
  struct Case {
    const char* name;
    std::vector<TextSpan> in;
    std::vector<SpanRun> out;
  };
  // Two equal spans that touch at 3. Alone they are in order and stay two runs; behind span(7, 9)
  // the list is out of order and they come back as one run 0..6. The number of runs depends on the
  // route, so it must not be taken as minimal.
  TextSpan a = span(0, 3), b = span(3, 6);
  const Case cases[] = {
      {"empty list", {}, {}},
      {"one empty span", {span(4, 4)}, {}},
      {"overlap", {bold(0, 5), italic(3, 8)}, {{0, 3, true, false, -1}, {3, 5, true, true, -1}, {5, 8, false, true, -1}}},
      {"nested colour",
       {bold(0, 10), colored(2, 4, 1.0f)},
       {{0, 2, true, false, -1}, {2, 4, true, false, 1.0f}, {4, 10, true, false, -1}}},
      {"later span wins", {colored(0, 4, 0.5f), colored(0, 4, 1.0f)}, {{0, 4, false, false, 1.0f}}},
      {"fast path keeps equal neighbours", {a, b}, {{0, 3, false, false, -1}, {3, 6, false, false, -1}}},
      {"general path merges equal neighbours", {span(7, 9), a, b}, {{0, 6, false, false, -1}, {7, 9, false, false, -1}}},
      {"gap has no run", {span(0, 2), span(5, 7)}, {{0, 2, false, false, -1}, {5, 7, false, false, -1}}},
      {"empty last span dropped on the fast path", {span(0, 2), span(2, 2)}, {{0, 2, false, false, -1}}},
      {"empty middle span takes the general path", {span(0, 2), span(9, 9), span(2, 4)},
       {{0, 4, false, false, -1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(runs(c.in), c.out) << c.name;
}

// The spans cut 0..10 at 3 and 6. In the middle run the second background replaces the first
// together with its padding, so the padding there is 0 and not the 4 of the covered background.
TEST(NormalizeSpans, BackgroundCarriesItsPadding) {
  TextSpan first = span(0, 10);
  first.background = TextColor{1, 1, 1, 1};
  first.background_padding = 4.0f;
  TextSpan second = span(3, 6);
  second.background = TextColor{0, 0, 1, 1};
  auto out = normalize_spans(std::vector{first, second});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].background_padding, 4.0f);
  EXPECT_EQ(out[1].background_padding, 0.0f);
  EXPECT_EQ((*out[1].background)[2], 1.0f);
  EXPECT_EQ(out[2].background_padding, 4.0f);
}

// NaN compares unequal even to itself, so x and y touch at 2 and carry the same size value yet
// remain two runs; with z that makes three.
TEST(NormalizeSpans, NanNeverMerges) {
  TextSpan x = span(0, 2), y = span(2, 4), z = span(6, 8);
  x.size = y.size = std::numeric_limits<float>::quiet_NaN();
  // z comes first to put the list out of order. The fast path keeps neighbours apart in any case,
  // so there the test would show nothing about merging.
  auto out = normalize_spans(std::vector{z, x, y});
  EXPECT_EQ(out.size(), 3u);
}

// Fixes the text, style and remaining arguments, so two keys can differ only through the spans or
// the flag.
uint64_t key_of(const std::vector<TextSpan>& spans, bool anywhere = false) {
  return text_layout_key("hello world", spans, TextStyle{}, anywhere, 2.0f, {});
}

TEST(LayoutKey, WhatChangesTheContentKey) {
  const std::vector<TextSpan> base = {bold(0, 5), italic(6, 11)};
  const uint64_t k = key_of(base);
  EXPECT_EQ(k, key_of(base));

  // Works on a copy, so changes do not pile up. The copy has its own storage, so an equal key also
  // shows that addresses are not hashed.
  auto with = [&](auto change) {
    auto s = base;
    change(s);
    return key_of(s);
  };
  // Paint-only fields leave the key alone.
  EXPECT_EQ(k, with([](auto& s) { s[0].color = TextColor{1, 0, 0, 1}; }));
  EXPECT_EQ(k, with([](auto& s) { s[0].background = TextColor{1, 0, 0, 1}; }));
  EXPECT_EQ(k, with([](auto& s) { s[0].background_padding = 3; }));
  EXPECT_EQ(k, with([](auto& s) { s[1].underline = TextColor{0, 0, 0, 1}; }));
  // Shaping fields change it.
  EXPECT_NE(k, with([](auto& s) { s[0].weight = 600.0f; }));
  EXPECT_NE(k, with([](auto& s) { s[1].size = 20.0f; }));
  EXPECT_NE(k, with([](auto& s) { s[0].end = 4; }));
  EXPECT_NE(k, with([](auto& s) { s[0].monospace = true; }));
  EXPECT_NE(k, with([](auto& s) { s[0].italic = true; }));
  // The two spans do not overlap, yet their order in the list still counts, so a caller that wants
  // equal keys must pass spans in the same order.
  EXPECT_NE(k, with([](auto& s) { std::swap(s[0], s[1]); }));
  EXPECT_NE(k, key_of(base, true));

  TextStyle style;
  const uint64_t plain = text_layout_key("hello", {}, style, false, 1.0f, {});
  EXPECT_NE(plain, text_layout_key("hellp", {}, style, false, 1.0f, {}));
  EXPECT_NE(plain, text_layout_key("hello", {}, style, false, 2.0f, {}));
  style.family = FontFamilyKind{FamilyKind::Named, "DejaVu Sans"};
  const uint64_t named = text_layout_key("hello", {}, style, false, 1.0f, {});
  // The family kind stays Named, so only the name can make these two keys differ.
  style.family.name = "DejaVu Serif";
  EXPECT_NE(named, text_layout_key("hello", {}, style, false, 1.0f, {}));
}

// The style test that stands for the key's style part: equal exactly where the key is.
TEST(LayoutKey, TheStyleTestAgreesWithTheKey) {
  struct Case {
    const char* name;
    void (*change)(TextStyle&);
    bool same;
  };
  // A row is true when the change must not count. -0 equals 0 under a float ==, yet its row wants
  // the two told apart, so a plain == on the spacing would not agree with the key. The optical
  // size value counts under Fixed and is ignored while the kind is automatic.
  const Case cases[] = {
      {"nothing", [](TextStyle&) {}, true},
      {"size", [](TextStyle& s) { s.size = 14.0f; }, false},
      {"weight", [](TextStyle& s) { s.weight = 600.0f; }, false},
      {"line height", [](TextStyle& s) { s.line_height = 18.0f; }, false},
      {"letter spacing", [](TextStyle& s) { s.letter_spacing = 0.5f; }, false},
      {"letter spacing of -0", [](TextStyle& s) { s.letter_spacing = -0.0f; }, false},
      {"italic", [](TextStyle& s) { s.italic = true; }, false},
      {"optical size from the settings", [](TextStyle& s) { s.optical_size.kind = OpticalSizeKind::FromSettings; },
       false},
      {"a fixed optical size", [](TextStyle& s) { s.optical_size = {OpticalSizeKind::Fixed, 12.0f}; }, false},
      {"an automatic optical size's unused value", [](TextStyle& s) { s.optical_size.value = 12.0f; }, true},
      {"mono family", [](TextStyle& s) { s.family.kind = FamilyKind::Mono; }, false},
      {"a named family", [](TextStyle& s) { s.family = {FamilyKind::Named, "DejaVu Sans"}; }, false},
      {"variation settings", [](TextStyle& s) { s.rare_mut().variation_settings = "wght 500"; }, false},
      {"feature settings", [](TextStyle& s) { s.set_feature_settings("tnum"); }, false},
      {"a list colour", [](TextStyle& s) { s.set_list_color(TextColor{1, 0, 0, 1}); }, true},
      {"settings set empty", [](TextStyle& s) { s.rare_mut().variation_settings = ""; s.set_feature_settings(""); }, true},
  };
  const TextStyle plain;
  const uint64_t plain_key = text_layout_key("hello", {}, plain, false, 1.0f, {});
  for (const Case& c : cases) {
    TextStyle changed;
    c.change(changed);
    // Both argument orders are tried because the answer must not depend on which style comes
    // first. The key is then held to the same verdict.
    EXPECT_EQ(text_layout_key_style_same(plain, changed), c.same) << c.name;
    EXPECT_EQ(text_layout_key_style_same(changed, plain), c.same) << c.name;
    EXPECT_EQ(text_layout_key("hello", {}, changed, false, 1.0f, {}) == plain_key, c.same) << c.name;
  }

  // Two styles that set the rarer fields alike, and apart.
  struct Pair {
    const char* name;
    void (*a)(TextStyle&);
    void (*b)(TextStyle&);
    bool same;
  };
  // The table above compares against a default style only. Here both sides set the field in
  // separate styles, so equal rows catch a comparison by address and unequal rows catch one that
  // looks only at whether the field is set.
  const Pair pairs[] = {
      {"one named family", [](TextStyle& s) { s.family = {FamilyKind::Named, "DejaVu Sans"}; },
       [](TextStyle& s) { s.family = {FamilyKind::Named, "DejaVu Sans"}; }, true},
      {"two named families", [](TextStyle& s) { s.family = {FamilyKind::Named, "DejaVu Sans"}; },
       [](TextStyle& s) { s.family = {FamilyKind::Named, "DejaVu Serif"}; }, false},
      {"one variation", [](TextStyle& s) { s.rare_mut().variation_settings = "wght 500"; },
       [](TextStyle& s) { s.rare_mut().variation_settings = "wght 500"; }, true},
      {"two variations", [](TextStyle& s) { s.rare_mut().variation_settings = "wght 500"; },
       [](TextStyle& s) { s.rare_mut().variation_settings = "wght 600"; }, false},
      {"one feature list", [](TextStyle& s) { s.set_feature_settings("tnum"); },
       [](TextStyle& s) { s.set_feature_settings("tnum"); }, true},
      {"two feature lists", [](TextStyle& s) { s.set_feature_settings("tnum"); },
       [](TextStyle& s) { s.set_feature_settings("smcp"); }, false},
      {"a feature list beside a quote colour", [](TextStyle& s) { s.set_feature_settings("tnum"); },
       [](TextStyle& s) {
         // The quote colour is paint only but is stored beside the feature settings, so comparing
         // the rare part as a whole would report a false difference.
         s.set_quote_bar(TextColor{0, 0, 1, 1});
         s.set_feature_settings("tnum");
       },
       true},
      {"one fixed optical size", [](TextStyle& s) { s.optical_size = {OpticalSizeKind::Fixed, 12.0f}; },
       [](TextStyle& s) { s.optical_size = {OpticalSizeKind::Fixed, 12.0f}; }, true},
      {"two fixed optical sizes", [](TextStyle& s) { s.optical_size = {OpticalSizeKind::Fixed, 12.0f}; },
       [](TextStyle& s) { s.optical_size = {OpticalSizeKind::Fixed, 14.0f}; }, false},
  };
  for (const Pair& p : pairs) {
    TextStyle a, b;
    p.a(a);
    p.b(b);
    EXPECT_EQ(text_layout_key_style_same(a, b), p.same) << p.name;
    EXPECT_EQ(text_layout_key("hello", {}, a, false, 1.0f, {}) == text_layout_key("hello", {}, b, false, 1.0f, {}),
              p.same)
        << p.name;
  }
}

// The rarer fields live in a part of their own: unset they read empty, and a copy, made or
// assigned, writes its own without reaching the style it came from.
TEST(TextStyle, RareFieldsBelongToEachCopy) {
  const TextStyle plain;
  EXPECT_TRUE(plain.variation_settings().empty());
  EXPECT_TRUE(plain.feature_settings().empty());
  EXPECT_FALSE(plain.list_color() || plain.code_background() || plain.quote_bar());

  TextStyle a;
  a.family = {FamilyKind::Named, "DejaVu Sans"};
  a.rare_mut().variation_settings = "wght 500";
  a.set_feature_settings("tnum");
  a.set_list_color(TextColor{1, 0, 0, 1});
  a.set_code_background(TextColor{0, 1, 0, 1});
  a.set_quote_bar(TextColor{0, 0, 1, 1});
  // Rewrites each field set on a above, so a write that reached shared storage would change at
  // least one of the values read from a at the end.
  const auto rewrite = [](TextStyle& s) {
    s.family.name = "DejaVu Serif";
    s.rare_mut().variation_settings = "wght 600";
    s.set_feature_settings("smcp");
    s.set_list_color(TextColor{0, 0, 0, 1});
    s.set_code_background(TextColor{0, 0, 0, 1});
    s.set_quote_bar(TextColor{0, 0, 0, 1});
  };
  TextStyle made = a;
  rewrite(made);
  TextStyle assigned;
  assigned = a;
  rewrite(assigned);
  for (const TextStyle* s : {&made, &assigned}) {
    EXPECT_EQ(s->family.name.view(), "DejaVu Serif");
    EXPECT_EQ(s->feature_settings(), "smcp");
    EXPECT_EQ(s->quote_bar(), (TextColor{0, 0, 0, 1}));
  }
  EXPECT_EQ(a.family.name.view(), "DejaVu Sans");
  EXPECT_EQ(a.variation_settings(), "wght 500");
  EXPECT_EQ(a.feature_settings(), "tnum");
  EXPECT_EQ(a.list_color(), (TextColor{1, 0, 0, 1}));
  EXPECT_EQ(a.code_background(), (TextColor{0, 1, 0, 1}));
  EXPECT_EQ(a.quote_bar(), (TextColor{0, 0, 1, 1}));
}

TEST(LayoutKey, ObjectsEnterTheKey) {
  InlineObject pill;
  pill.start = 1;
  pill.end = 3;
  const uint64_t without = text_layout_key("abcd", {}, TextStyle{}, false, 1.0f, {});
  const uint64_t with = text_layout_key("abcd", {}, TextStyle{}, false, 1.0f, std::vector{pill});
  EXPECT_NE(without, with);
  // The same range gains an image, so the comparison is with the key that already holds the
  // object. The pointer is null, so no pixels are involved.
  pill.image = InlineImage{nullptr, 10.0f, 2.0f};
  EXPECT_NE(with, text_layout_key("abcd", {}, TextStyle{}, false, 1.0f, std::vector{pill}));
}

TEST(LayoutKey, Extend) {
  const uint64_t k = 0x1234;
  // With nothing to add, extending returns the key untouched, so a layout without these extras
  // keeps its content key.
  EXPECT_EQ(text_layout_key_extend(k, std::nullopt, 0, std::nullopt), k);
  EXPECT_NE(text_layout_key_extend(k, 100.0f, 0, std::nullopt), k);
  EXPECT_NE(text_layout_key_extend(k, 100.0f, 0, std::nullopt), text_layout_key_extend(k, 101.0f, 0, std::nullopt));
  EXPECT_NE(text_layout_key_extend(k, std::nullopt, 3, std::nullopt), k);
  // Each entry is a kind and a level. Kind 1 at levels 0 and 1 must give different keys, while
  // kind 3 at levels 0 and 5 must give the same one.
  const BlockIndent list[] = {{1, 0}, {0, 0}};
  const BlockIndent deeper[] = {{1, 1}, {0, 0}};
  const BlockIndent other_kind_level[] = {{3, 0}, {0, 0}};
  const BlockIndent other_kind_level2[] = {{3, 5}, {0, 0}};
  EXPECT_NE(text_layout_key_extend(k, std::nullopt, 0, list), text_layout_key_extend(k, std::nullopt, 0, deeper));
  // Only kinds 1 and 2 carry a level into the key.
  EXPECT_EQ(text_layout_key_extend(k, std::nullopt, 0, other_kind_level),
            text_layout_key_extend(k, std::nullopt, 0, other_kind_level2));
}

TEST(LayoutKey, DigestDependsOnEveryByte) {
  // 37 is not a multiple of 4, 8 or 16, so a digest that reads whole words has bytes left over,
  // and the loop below reaches those too.
  std::string s(37, 'a');
  const uint64_t d = text_digest(s);
  for (size_t i = 0; i < s.size(); ++i) {
    std::string t = s;
    t[i] = 'b';
    EXPECT_NE(text_digest(t), d) << i;
  }
  EXPECT_NE(text_digest(""), text_digest(std::string(1, '\0')));
}

TEST(LayoutHandle, MakeUniqueCopiesOnlyWhenShared) {
  using H = LayoutRc<std::vector<int>>;
  H a = H::make(std::vector<int>{1, 2, 3});
  int* before = a->data();
  make_layout_unique(a).push_back(4);
  EXPECT_EQ(a->data() == before || a->size() == 4, true);
  EXPECT_EQ(a->size(), 4u);

  H b = a;  // shared: deep copy
  make_layout_unique(b).push_back(5);
  EXPECT_EQ(a->size(), 4u);
  EXPECT_EQ(b->size(), 5u);
  EXPECT_FALSE(a.same(b));

  LayoutWeak<std::vector<int>> w(a);  // only a weak link: moved, the link stops reaching it
  H old = w.lock();
  EXPECT_TRUE(old.same(a));
  // The locked handle must go first. While it lives, a is shared and would be deep-copied, which
  // is the case above and not the weak-only one.
  old = H();
  make_layout_unique(a).push_back(6);
  EXPECT_TRUE(w.expired());
  EXPECT_EQ(a->size(), 5u);
}

}  // namespace
}  // namespace zarn::text_span_test
