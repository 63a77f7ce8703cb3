#pragma once
// Text that appears word by word: when an element's text grows, the words it gained are given
// start times, staggered by a few milliseconds, that paint fades them in from.
#include <cstdint>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/elements/node_hash.h"

namespace zarn {

// The byte offsets, at or after `from`, of every character that is not white space and follows
// white space or stands at `from`. `from` must be on a character boundary.
void text_word_starts(std::string_view text, uint64_t from, std::vector<uint32_t>& out);

struct WordRevealInputs {
  double now = 0;              // the element's motion clock, s
  float duration = -1;         // the text's reveal duration; negative or NaN: no reveal
  bool reduced_motion = false;
  bool node_existed = false;
  bool paint_jump = false;
  bool animation_hint = false;
  bool fresh_subtree = false;
  bool own_clocks = false;     // per-element clock rates are in use
};

// Brings one element's schedule up to its text; creates the record on first sight.
void word_reveal_commit(NodeMap<WordReveal>& reveals, double& horizon, uint64_t node, std::string_view text,
                        const WordRevealInputs& in);

}  // namespace zarn
