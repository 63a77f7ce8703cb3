#pragma once
// The small records the commit carries from one commit to the next and what it reads of the
// last paint, apart from the commit state itself so that readers of one record need not read
// the motion scene.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn/src/runtime/element_motion/unseen_buffers.h"

namespace zarn {

struct PaintNodeState;

// A node in flight or leaving, with the laid-out rectangle it travels to (x, y, w, h).
struct TravelListEntry {
  uint64_t node = 0;
  std::array<float, 4> rect{};
};

// A word of a revealed text: its byte offset and the motion-clock time it starts to appear.
struct RevealWord {
  uint32_t start = 0;
  double time = 0;
};

// The element that carried a matched id in the last commit.
struct MatchedIdEntry {
  uint64_t id = 0;
  uint64_t node = 0;
};

// Per element whose text appears word by word.
struct WordReveal {
  std::vector<RevealWord> words;
  uint64_t revealed = 0;  // bytes of the text already scheduled or shown
  float duration = 0;     // seconds one word takes to appear
};

// A memoised subtree whose scene state stays as it is: the per-element pass skips it.
struct KeptRange {
  uint64_t new_start = 0;
  uint64_t old_start = 0;
  uint64_t count = 0;
};

// One byte each: some element of the committed table has the property. Paint and the frame
// update skip whole passes when a byte is 0.
struct SummaryFlags {
  uint8_t any_flag_bit2 = 0;         // tracks its children's opacity
  uint8_t has_cache_layers = 0;      // painted through a cached layer
  uint8_t has_images = 0;
  uint8_t has_layout_callbacks = 0;  // drawn-layout or visibility handlers
  uint8_t has_layout_reads = 0;      // layout handlers
  uint8_t has_group_returning = 0;   // a group opacity on its way back to rest
  uint8_t has_viewports = 0;         // scroll viewports
  uint8_t has_key_up_handlers = 0;
  uint8_t has_sticky = 0;
  uint8_t any_flag_bit5 = 0;         // paints apart from its ancestors' layers
  uint8_t has_stacking_order = 0;
  uint8_t has_dismiss = 0;           // a dismiss handler: a modal scope may be open
  uint8_t has_live = 0;              // live bindings or a live text
  uint8_t has_edit_states = 0;       // fields
  uint8_t has_focus_ring_hover = 0;  // a hover look that follows the focus ring
  bool operator==(const SummaryFlags&) const = default;
};

// What the build reports of the window chrome: the caption height and region it asked for.
struct ChromeRecord {
  std::optional<float> caption_height;
  std::optional<std::array<float, 3>> caption_region;
};

// The title bar's state that follows the chrome record.
struct TitlebarChrome {
  uint8_t light_mode = 0;          // traffic-light mode; 2 = fixed
  uint8_t pending_light_mode = 0;
  float light_position = 0;        // logical px
  bool light_flag = false;
  std::array<float, 3> transient{};
  uint32_t state_word = 2;
  std::array<uint8_t, 4> state_bytes{0, 1, 1, 2};
  float light_inset = 0;           // the room the title bar keeps free for the buttons
};

// Scratch lists lent to one commit, kept for their capacity.
struct CommitScratch {
  std::vector<uint8_t> reset_marks;   // per old element
  std::vector<uint8_t> secret_marks;  // per new element
  std::vector<uint8_t> held_marks;    // per new element
  std::vector<uint8_t> moved;         // per new element
  std::vector<uint8_t> entered;       // per new element
  std::vector<float> slides;          // per new element, indexed by the parent
  std::vector<uint8_t> unseen;        // per new element
  std::vector<uint8_t> hidden;        // per old element
  UnseenBuffers unseen_work;
};

// The commit reason the apply adds: a light or full layout commit after the first.
inline constexpr uint16_t kCommitReasonLayoutAfterFirst = 0x200;

// Counts of the per-element pass, for tests and benchmarks.
struct CommitStats {
  uint64_t passed_over = 0;  // unchanged elements the pass left alone
  uint64_t committed = 0;    // elements that took the full commit
  uint64_t at_rest = 0;      // of those, elements whose frame, property and colour steps had nothing to do
};

// What a painted container applied to its children: its content offset (scrolled content), its
// child transform, and the shift rows growing above it gave it.
struct PaintContainer {
  std::array<float, 2> content_offset{};
  std::array<float, 2> translate{};
  float scale = 1;
  std::array<float, 2> origin{};
  float growth_shift = 0;
};

// What the last paint left per element of the table it painted. A list is read only when its
// length is the old table's count.
struct LastPaint {
  std::span<const uint8_t> painted;                 // 1 = drawn in that frame
  std::span<const float> opacity;                   // painted opacity
  std::span<const std::array<float, 4>> rects;      // drawn x, y, w, h, window logical px
  std::span<const float> sticky;                    // sticky displacement; 0 = none
  // The paint's own node states, turned into containers only for the few nodes a flight asks
  // about.
  std::span<const PaintNodeState> container_states;
};

}  // namespace zarn
