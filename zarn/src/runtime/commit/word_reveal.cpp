/*
 * Keeps, for each scene node, how many bytes of its text have been handled and the start times of
 * its words. element_word_reveal gathers an element's state in the commit pass and hands it to
 * word_reveal_commit, which schedules the words beyond that byte count. Elements on the shared
 * clock also push forward one horizon, so that their reveals queue behind each other.
 */
#include "zarn/src/runtime/commit/word_reveal.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/commit/element_commit.h"

namespace zarn {

namespace {

constexpr double kReducedDuration = 0.15;
constexpr double kStaggerMost = 0.02;    // s between the words of a short reveal
constexpr double kStaggerRange = 0.0145; // taken off as the queue grows to 24 words
constexpr double kStaggerLeast = 0.0055;

void reveal_all(WordReveal& w, uint64_t length) {
  w.revealed = length;
  w.words.clear();
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

void text_word_starts(std::string_view text, uint64_t from, std::vector<uint32_t>& out) {
  if (from > text.size() || !utf8_boundary(text, from)) fatal("word starts asked from inside a character");
  // Counts `from` as following a space, so growth inside a word is a start too: "hel" becoming
  // "hello" gives offset 3.
  bool after_space = true;
  size_t i = from;
  while (i < text.size()) {
    const size_t at = i;
    const char32_t c = utf8_next(text, i);
    const bool space = is_white_space(c);
    if (!space && after_space) out.push_back(uint32_t(at));
    after_space = space;
  }
}

void word_reveal_commit(NodeMap<WordReveal>& reveals, double& horizon, uint64_t node, std::string_view text,
                        const WordRevealInputs& in) {
  if (!(in.duration >= 0)) return;
  const double now = in.now;
  const float d = in.reduced_motion ? float(kReducedDuration) : in.duration;
  const bool start_hidden = !(in.node_existed || in.paint_jump || in.animation_hint) && !in.fresh_subtree;
  const uint64_t length = text.size();
  auto [it, created] = reveals.try_emplace(node);
  WordReveal& w = it->second;
  if (created) {
    // Text that isn't to start hidden counts as already shown; only what it gains later is
    // scheduled.
    w.revealed = start_hidden ? 0 : length;
  }
  w.duration = d;
  // The order matters: the length test keeps the index below in range. An offset that now falls
  // inside a character means the text was replaced, and text_word_starts would end in fatal on it.
  if (in.paint_jump || (!in.node_existed && in.fresh_subtree) || length < w.revealed ||
      (w.revealed != 0 && w.revealed != length && continuation(static_cast<unsigned char>(text[w.revealed])))) {
    reveal_all(w, length);
    return;
  }
  if (!(d > 0) || w.revealed >= length) {
    w.revealed = length;
    return;
  }
  std::vector<uint32_t> starts;
  text_word_starts(text, w.revealed, starts);
  const double last = w.words.empty() ? now : std::max(w.words.back().time, now);
  double base = now;
  // Joins the shared queue only if its end is at most one duration away; otherwise the words start
  // from now.
  if (!in.own_clocks && d >= horizon - now) base = std::max(horizon, now);
  uint64_t pending = 0;
  for (const RevealWord& word : w.words) pending += word.time > now ? 1 : 0;
  double stagger = 0;
  if (!in.reduced_motion) {
    // The wait counts as words too: 0.06 s ahead gives 10, and with 2 new words 12 are queued, so
    // the stagger is 0.02 - 0.0145 * 0.5 = 0.01275 s.
    const double q = (base - now) / kStaggerLeast;
    const double queued = double(pending + starts.size()) + (q > 0 ? std::floor(q) : 0.0);
    stagger = kStaggerMost - kStaggerRange * std::min(queued / 24.0, 1.0);
  }
  double t = last < base ? base + stagger : last;
  for (uint32_t s : starts) {
    w.words.push_back({s, t});
    t += stagger;
  }
  if (!in.own_clocks && !w.words.empty()) horizon = std::max(horizon, w.words.back().time);
  w.revealed = length;
}

void element_word_reveal(CommitPass& p, ElementCommit& e) {
  const ElementRecord& r = p.table[e.index];
  const TextContent* t = r.text.get();
  if (!t || !(t->reveal_duration >= 0)) return;
  WordRevealInputs in;
  in.now = p.rates_sampled ? motion::store_node_clock_time(p.scene.store, motion::NodeId{e.node}) : p.scene.store.now;
  in.duration = t->reveal_duration;
  in.reduced_motion = p.cs.reduced_motion != 0;
  in.node_existed = e.existed;
  in.paint_jump = paint_jump(p, e);
  in.animation_hint = p.in.animation_hint;
  in.fresh_subtree = r.fresh_subtree != 0;
  // Times on per-element clocks can't be compared, so these elements neither read nor move the
  // horizon.
  in.own_clocks = p.rates_sampled;
  word_reveal_commit(p.cs.reveals, p.cs.reveal_horizon, e.node, t->text, in);
}

}  // namespace zarn
