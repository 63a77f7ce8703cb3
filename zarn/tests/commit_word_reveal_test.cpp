// Word reveal at commit: which words of a growing text are new and when each starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commit_fixture.h"
#include "zarn/src/runtime/commit/word_reveal.h"

namespace zarn::commit_word_reveal_test {
namespace {

// Offsets are bytes, not characters, and the scan begins at from.
std::vector<uint32_t> starts(std::string_view text, uint64_t from = 0) {
  std::vector<uint32_t> out;
  text_word_starts(text, from, out);
  return out;
}

TEST(WordStarts, AreTheCharactersAfterWhiteSpace) {
  EXPECT_EQ(starts("one two  three"), (std::vector<uint32_t>{0, 4, 9}));
  EXPECT_EQ(starts("  lead"), (std::vector<uint32_t>{2}));
  // Byte 1 is the b of ab, in the middle of a word, yet it is listed because the scan begins
  // there; c follows at 3. Text appended straight onto a word therefore still gets a start of its
  // own.
  EXPECT_EQ(starts("ab cd", 1), (std::vector<uint32_t>{1, 3})) << "the start offset itself counts";
  // The no-break space takes bytes 1 and 2 and the ideographic space bytes 4 to 6, which puts b at
  // 3 and c at 7. The literal is split because a hex escape takes every hex digit after it, and b
  // and c are hex digits.
  EXPECT_EQ(starts("a\xC2\xA0" "b\xE3\x80\x80" "c"), (std::vector<uint32_t>{0, 3, 7})) << "Unicode white space";
  EXPECT_DEATH(starts("\xC3\xA9t\xC3\xA9", 1), "inside a character");
}

// Keeps the schedule and the horizon from one commit to the next, as growth and queueing depend on
// both. Tests change in before a commit to set its conditions.
struct Reveal {
  NodeMap<WordReveal> reveals;
  double horizon = 0;
  WordRevealInputs in;

  Reveal() { in.duration = 0.3f; }
  const WordReveal& commit(std::string_view text, double now, uint64_t node = 1) {
    in.now = now;
    word_reveal_commit(reveals, horizon, node, text, in);
    // Set after the call, so that only later commits see the node as already there. A test that
    // brings in a second node must clear it first.
    in.node_existed = true;
    return reveals.at(node);
  }
};

std::vector<double> times(const WordReveal& w) {
  std::vector<double> t;
  for (const RevealWord& r : w.words) t.push_back(r.time);
  return t;
}

TEST(WordReveal, ANewTextStaggersItsWords) {
  Reveal r;
  const WordReveal& w = r.commit("alpha beta gamma", 1.0);
  ASSERT_EQ(w.words.size(), 3u);
  // The step shrinks in proportion to the queued words, out of 24: three words give 0.02 -
  // 0.0018125 = 0.0181875 seconds.
  const double stagger = 0.02 - 0.0145 * (3.0 / 24.0);
  EXPECT_DOUBLE_EQ(w.words[0].time, 1.0) << "the first word starts now";
  EXPECT_DOUBLE_EQ(w.words[1].time, 1.0 + stagger);
  EXPECT_DOUBLE_EQ(w.words[2].time, 1.0 + 2 * stagger);
  EXPECT_EQ(w.revealed, 16u);
  EXPECT_FLOAT_EQ(w.duration, 0.3f);
}

TEST(WordReveal, AGrowingTextSchedulesOnlyWhatItGained) {
  Reveal r;
  r.commit("alpha beta", 1.0);
  const WordReveal& w = r.commit("alpha beta gamma", 2.0);
  ASSERT_EQ(w.words.size(), 3u);
  // The first commit revealed 10 bytes; byte 10 is the space, so gamma starts at 11. The two older
  // words stay in the list ahead of it.
  EXPECT_EQ(w.words[2].start, 11u);
  EXPECT_DOUBLE_EQ(w.words[2].time, 2.0) << "the queue ran out long ago: the new word starts now";
}

TEST(WordReveal, StaggerShrinksWithTheQueue) {
  struct Case {
    size_t words;
    double stagger;
  };
  // Half of 24 words takes off half of 0.0145, leaving 0.01275. From 24 words on the step stays at
  // 0.0055, so 30 words give the same.
  for (const Case& c : {Case{12, 0.01275}, Case{30, 0.0055}, Case{24, 0.0055}}) {
    std::string text;
    for (size_t i = 0; i < c.words; ++i) text += "w ";
    Reveal r;
    const WordReveal& w = r.commit(text, 0.0);
    ASSERT_EQ(w.words.size(), c.words);
    EXPECT_NEAR(w.words[1].time - w.words[0].time, c.stagger, 1e-12) << c.words;
  }
}

TEST(WordReveal, ShrinkingOrSplitTextShowsEverything) {
  struct Case {
    std::string_view first, next;
    size_t words;  // after the second commit
  };
  for (const Case& c : {
           Case{"alpha beta", "alpha", 0},                              // shorter
           Case{"ab \xC3", "ab \xC3\xA9 cd", 0},                       // the old end is inside a character
           Case{"ab \xC3\xA9", "ab \xC3\xA9\xC3\xA9 cd", 4},           // the old end starts one
       }) {
    Reveal r;
    r.commit(c.first, 0.0);
    const WordReveal& w = r.commit(c.next, 0.1);
    EXPECT_EQ(w.words.size(), c.words) << c.next;
    EXPECT_EQ(w.revealed, c.next.size()) << c.next;
  }
}

TEST(WordReveal, ReducedMotionBringsAllNewWordsTogether) {
  Reveal r;
  r.in.reduced_motion = true;
  const WordReveal& w = r.commit("one two three", 5.0);
  // The shorter duration replaces the 0.3 set by the constructor, and no stagger is added.
  EXPECT_FLOAT_EQ(w.duration, 0.15f);
  EXPECT_EQ(times(w), (std::vector<double>{5.0, 5.0, 5.0}));
}

TEST(WordReveal, AJumpOrAFreshSubtreeShowsEverythingAtOnce) {
  Reveal a;
  a.in.paint_jump = true;
  EXPECT_TRUE(a.commit("one two", 0).words.empty());
  Reveal b;
  b.in.fresh_subtree = true;
  EXPECT_TRUE(b.commit("one two", 0).words.empty());
  // The text counts as revealed though no word was scheduled, so later growth is measured from its
  // end.
  EXPECT_EQ(b.reveals.at(1).revealed, 7u);
}

TEST(WordReveal, ASecondTextWaitsForTheHorizonOfTheFirst) {
  Reveal r;
  r.commit("one two three four", 0.0, 1);
  const double first_end = r.horizon;
  // The first commit set this flag, but node 2 is new.
  r.in.node_existed = false;
  const WordReveal& w = r.commit("five six", 0.01, 2);
  ASSERT_EQ(w.words.size(), 2u);
  EXPECT_GT(w.words[0].time, first_end) << "it starts after the words already queued";
}

TEST(WordReveal, AStreamedTextRevealsWhatItGainsAndItsScheduleEndsWithIt) {
  std::string text = "first words";
  bool shown = true;
  // The view reads text and shown by reference, so a change to either shows at the next commit.
  test::CommitHarness h([&] {
    El t = test::keyed(text_from_str(text), "t");
    t.text.mut().reveal_duration = 0.3f;
    std::vector<El> kids;
    if (shown) kids.push_back(std::move(t));
    return test::keyed(test::column(std::move(kids)), "root");
  });
  h.commit();
  const uint64_t id = h.id("root/t");
  ASSERT_TRUE(h.cs.reveals.count(id));
  EXPECT_TRUE(h.cs.reveals.at(id).words.empty()) << "the first commit shows what is there";
  text += " and more";
  h.commit();
  ASSERT_EQ(h.cs.reveals.at(id).words.size(), 2u);
  // The old text is 11 bytes long and the gained part opens with a space, so its first word starts
  // at 12.
  EXPECT_EQ(h.cs.reveals.at(id).words[0].start, 12u);
  shown = false;
  h.in.layout_level = 2;
  h.commit();
  h.commit();
  EXPECT_FALSE(h.cs.reveals.count(id)) << "gone with its element";
}

}  // namespace
}  // namespace zarn::commit_word_reveal_test
