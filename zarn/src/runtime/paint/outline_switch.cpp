/*
 * Settles once per key and frame whether glyphs come from outlines, and records the choice in
 * this_frame; last_frame supplies the mark that tells whether the key has just stopped asking.
 */
#include "zarn/src/runtime/paint/outline_switch.h"

#include "zarn/src/text/glyph_state.h"

namespace zarn {

namespace {

constexpr uint8_t kAsked = 1;
constexpr uint8_t kLastFrame = 2;

bool outline_capable(const GlyphState& g) { return g.mode >= 3 && g.mode <= 8 && g.text_mode_code != 2; }

}  // namespace

OutlineSwitch select_outline_text(GlyphState& g, uint64_t key, bool request) {
  OutlineChoiceSets& sets = g.outline_choices;
  const bool capable = outline_capable(g);
  // A repeated call keeps the first choice whatever it requests, and answers Steady, so
  // SwitchingBack is reported once.
  if (auto it = sets.this_frame.find(key); it != sets.this_frame.end()) {
    g.direct_outline = it->second != 0 && capable;
    return OutlineSwitch::Steady;
  }
  uint8_t last = 0;
  if (auto it = sets.last_frame.find(key); it != sets.last_frame.end()) {
    last = it->second;
    sets.last_frame.erase(it);
  }
  if (request && capable) {
    sets.this_frame.emplace(key, kAsked);
    g.direct_outline = true;
    return OutlineSwitch::Steady;
  }
  // Only kAsked earns the extra frame; kLastFrame falls through, which ends the outlines.
  if (last == kAsked) {
    sets.this_frame.emplace(key, kLastFrame);
    g.direct_outline = capable;
    return OutlineSwitch::SwitchingBack;
  }
  g.direct_outline = false;
  return OutlineSwitch::Steady;
}

}  // namespace zarn
