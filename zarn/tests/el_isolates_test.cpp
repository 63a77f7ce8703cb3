#include <gtest/gtest.h>

#include "zarn/src/el/isolates/isolates.h"
#include "zarn/src/el/text_prepare.h"

namespace zarn::el_isolates_test {
namespace {

const std::string kFsi = "\xE2\x81\xA8", kRli = "\xE2\x81\xA7", kPdi = "\xE2\x81\xA9";

TextSpan span(uint32_t a, uint32_t b) {
  TextSpan s;
  s.start = a;
  s.end = b;
  return s;
}

TextContent with_run(std::string text, uint32_t s, uint32_t e) {
  TextContent t;
  t.text = std::move(text);
  t.extras.mut().inline_runs.push_back({{}, {s, e}});
  t.cached_key = {1, 2.0f, 99};
  return t;
}

TEST(Isolates, WrapsARunAndMovesEveryRange) {
  TextContent t = with_run("hello world", 6, 11);
  t.spans.push_back(span(0, 11));
  t.spans.push_back(span(6, 11));
  t.spans.push_back(span(0, 5));
  t.extras.mut().links.push_back({std::nullopt, "x", {6, 8}});
  isolates_apply(t);
  EXPECT_EQ(t.text, "hello " + kFsi + "world" + kPdi);
  EXPECT_EQ(t.text.size(), 17u);
  EXPECT_EQ(t.spans[0].start, 0u);
  EXPECT_EQ(t.spans[0].end, 17u);
  EXPECT_EQ(t.spans[1].start, 9u);
  EXPECT_EQ(t.spans[1].end, 14u);
  EXPECT_EQ(t.spans[2].start, 0u);
  EXPECT_EQ(t.spans[2].end, 5u);
  EXPECT_EQ(t.extras.get()->links[0].range, (ByteRange{9, 11}));
  EXPECT_EQ(t.extras.get()->inline_runs[0].range, (ByteRange{9, 14}));
  const auto& p = t.extras.get()->protected_ranges;
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], (ByteRange{6, 9}));
  EXPECT_EQ(p[1], (ByteRange{14, 17}));
  EXPECT_EQ(t.cached_key.tag, 0u);

  TextContent again = t;
  isolates_apply(again);
  EXPECT_EQ(again.text, t.text) << "already isolated";
  EXPECT_EQ(again.extras.get()->protected_ranges.size(), 2u);
}

TEST(Isolates, RequestWinsOverAnOverlappingRun) {
  TextContent t = with_run("abcdef", 2, 4);
  t.extras.mut().isolate_requests.push_back({1, 5, 1});
  isolates_apply(t);
  EXPECT_EQ(t.text, "a" + kRli + "bcde" + kPdi + "f");
  EXPECT_TRUE(t.extras.get()->isolate_requests.empty());
}

TEST(Isolates, RunAtTheStartAndUntouchedTexts) {
  TextContent start = with_run("abc", 0, 2);
  isolates_apply(start);
  EXPECT_EQ(start.text, kFsi + "ab" + kPdi + "c");

  TextContent secure = with_run("abc", 0, 2);
  secure.secure = 1;
  isolates_apply(secure);
  EXPECT_EQ(secure.text, "abc");
  EXPECT_EQ(secure.cached_key.tag, 1u);

  TextContent live = with_run("abc", 0, 2);
  live.extras.mut().glyphs = std::shared_ptr<LiveGlyphSource>(reinterpret_cast<LiveGlyphSource*>(new int(0)),
                                                             [](LiveGlyphSource* p) { delete reinterpret_cast<int*>(p); });
  isolates_apply(live);
  EXPECT_EQ(live.text, "abc");

  TextContent payload = with_run("abc", 0, 2);
  payload.extras.mut().inline_runs[0].payload = Box<InlineRunPayload>(InlineRunPayload{"pill"});
  isolates_apply(payload);
  EXPECT_EQ(payload.text, "abc");
}

TEST(IsolatesDeath, RangeOffACharBoundary) {
  TextContent t = with_run("\xC3\xA9x", 1, 3);
  EXPECT_DEATH(isolates_apply(t), "char boundary");
}

TEST(TextPrepare, SplitsSpansAtRunsAndChangesCase) {
  TextContent t = with_run("straße ok", 2, 5);
  t.spans.push_back(span(0, 10));
  t.case_transform = 0;
  text_spans_prepare(t);
  EXPECT_EQ(t.text, "STRASSE OK");
  ASSERT_EQ(t.spans.size(), 3u);
  EXPECT_EQ(t.spans[0].start, 0u);
  EXPECT_EQ(t.spans[0].end, 2u);
  EXPECT_EQ(t.spans[2].end, 10u);
  EXPECT_EQ(t.cached_key.tag, 0u);

  TextContent s;
  s.text = "Pw";
  s.secure = 1;
  s.case_transform = 1;
  text_spans_prepare(s);
  EXPECT_EQ(s.text, "Pw");
  EXPECT_EQ(s.case_transform, 2);
}

}  // namespace
}  // namespace zarn::el_isolates_test
