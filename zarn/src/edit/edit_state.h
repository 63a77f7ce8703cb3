#pragma once
// The edit buffer of an editable field, as the element model and the tree build see it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zarn-base/src/color.h"
#include "zarn-base/src/wiping_string.h"

namespace zarn {

struct EditOwner;

// An input method's composition in progress: it stands where the selection starts.
struct EditComposition {
  uint64_t length = 0;
  std::optional<uint64_t> caret;  // within the composition; none: at its end
  uint64_t clause_start = 0, clause_end = 0;  // the target clause, from the composition's start
};

// A selection's look: a text colour for the selected glyphs (none: unchanged) and its background.
struct SelectionColorPair {
  std::optional<Color> text;
  Color background{};
};
struct SelectionColors {
  SelectionColorPair first;   // while the selection is emphasised
  SelectionColorPair second;
};

inline constexpr uint8_t kMaskFixed = 2;  // twelve bullets whatever the text's length

struct EditState {
  uint8_t secure = 0;
  uint8_t reveal = 0;
  uint8_t mask_mode = 0;
  uint8_t editable = 1;
  // Edit text may be a password: its buffers wipe themselves when they are let go of.
  WipingString text;
  WipingString second_text;  // shown when the main text is empty: the placeholder
  // The placeholder's colour, the caret's and the selection's background without a style.
  Color colors[3] = {{}, {}, {1, 1, 1, 0.2f}};
  uint8_t color0_fixed = 0;
  uint8_t color1_fixed = 0;
  uint8_t active = 0;
  std::shared_ptr<EditOwner> owner;
  uint64_t anchor = 0, caret = 0;  // byte offsets
  std::optional<EditComposition> composition;
  uint8_t single_line = 0;  // scrolls sideways to keep the caret in view
  uint8_t check_marks = 0;  // flagged ranges are marked
  std::optional<SelectionColors> selection_colors;
};

// A separately owned deep copy; shared parts stay shared.
inline EditState edit_state_clone(const EditState& e) { return e; }

}  // namespace zarn
