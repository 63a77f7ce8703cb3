#pragma once
// Bringing an element into view. One reveal pass finds the target (an element, a link span inside
// a text, or a row of a virtual list that is not realised), the vertical viewport around it and
// the least offset that shows it with the viewport's margin (or centres it), below any stuck
// headers; it records a reveal hold and moves the offset at once. When the move leaves a virtual
// list's rows stale the pass commits again and asks for another pass. The request driver runs
// the passes, turns the jump into an animation when motion is wanted, and then reveals the
// target sideways in its nearest horizontal viewport. UI thread, inside the window's turn.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/runtime/scroll/scroll_pass_view.h"

namespace zarn {

struct ScrollTables;

// What a reveal names: the first element the key names that is not leaving, or else the text
// holding the links it names; its band in window logical px.
struct RevealTarget {
  uint32_t element = 0;
  float top = 0, extent = 0;
  bool by_key = false;  // named as an element, not as a link
};

std::optional<RevealTarget> reveal_target_find(const ScrollTables& t, std::optional<std::string_view> scope,
                                               std::string_view key);

struct RevealPass {
  bool again = false;          // the pass committed again: run another
  uint32_t velocity_kind = 2;  // 0 first pass, not animating; 1 animating (`velocity`); 2 nothing
  float velocity = 0;          // px/s
  uint64_t viewport = 0;       // node id
  double old_offset = 0;
  double viewport_height = 0;
};

RevealPass scroll_reveal(const ScrollPassView& sv, std::optional<std::string_view> scope, std::string_view target_key,
                         bool center, bool first_pass, bool recommit_flag);

struct RevealVisibility {
  bool needs_reveal = true;
  // With `needs_reveal`: the band stuck headers cover at the viewport's top (0: none). Without:
  // the painted bottom of the target, which sits fully shown on a stuck header.
  double value = 0;
};

RevealVisibility reveal_check_visible(const ScrollPassView& sv, std::string_view viewport_key,
                                      std::string_view target_key);

// Some virtual list must realise other rows for its viewport's current offset.
bool virtual_windows_stale(const ScrollPassView& sv);

struct PendingReveal {
  std::string target_key;
  std::optional<std::string> scope;
  bool center = false;
  bool animate = false;
};

inline constexpr int kRevealMorePasses = 8;

void reveal_request_run(const ScrollPassView& sv, const PendingReveal& reveal, bool instant);

}  // namespace zarn
