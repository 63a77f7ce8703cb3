#pragma once
// The edit buffer of an editable field, as the element model and the tree build see it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn-base/src/wiping_string.h"

namespace zarn {

struct EditHistory;
struct EditSnapshot;
struct EditState;

// Names one live buffer across the copies the views make of it every build: work tied to a field
// (a drag in it) follows the buffer, not the field's place in the tree, and ends once no field
// shows the buffer any more.
struct EditIdentity {};

// The application's own buffer of a field, reached from the state its handlers run on (the
// object and its type, as a handler sees them); none when that state holds no such buffer.
struct EditOwner {
  std::function<EditState*(void* object, const std::type_info* type)> buffer;
};

// What a line of a rich buffer is.
enum class EditBlockKind : uint8_t { Paragraph = 0, Bullet = 1, Numbered = 2, Quote = 3, CodeBlock = 4 };

// A line's block; the level counts only for list items (0 to 3).
struct EditBlock {
  EditBlockKind kind = EditBlockKind::Paragraph;
  uint8_t level = 0;
};

// The tag numbers order marks and are their bits in the allowed-marks mask.
enum class EditMarkTag : uint8_t { Bold = 0, Italic = 1, Underline = 2, Strikethrough = 3, Code = 4, Link = 5, Pill = 6 };

struct EditMarkKind {
  EditMarkTag tag = EditMarkTag::Bold;
  std::string value;  // a link's target or a pill's data; empty for the other tags
  bool operator==(const EditMarkKind& o) const {
    return tag == o.tag && ((tag != EditMarkTag::Link && tag != EditMarkTag::Pill) || value == o.value);
  }
};

// An inline mark over the bytes [start, end) of the text.
struct EditMark {
  EditMarkKind kind;
  uint64_t start = 0, end = 0;
};

enum class HistoryMode : uint8_t { Normal = 0, Suspended = 1, SuspendedWithBaseline = 2 };

// 0 default (multi line for a plain field, single line for a secure one), 1 single, 2 multi.
inline constexpr uint8_t kLineDefault = 0;
inline constexpr uint8_t kLineSingle = 1;
inline constexpr uint8_t kLineMulti = 2;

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
  // Paint draws the field's text, selection and caret into a layer of its own, composited as
  // one, so that a fade over the field doesn't show the selection through the glyphs.
  uint8_t group = 0;
  std::shared_ptr<EditOwner> owner;
  // Shared by the live buffer and every field bound to it; the commit sets it from the owner's buffer.
  std::shared_ptr<const EditIdentity> identity;
  uint64_t anchor = 0, caret = 0;  // byte offsets
  std::optional<EditComposition> composition;
  uint8_t single_line = 0;  // scrolls sideways to keep the caret in view
  uint8_t check_marks = 0;  // flagged ranges are marked
  std::optional<SelectionColors> selection_colors;

  // The rich structure: one block per line, inline marks, lines that continue their block.
  std::vector<EditMark> marks;
  std::vector<EditBlock> blocks;
  std::vector<uint32_t> soft_breaks;
  // What the next typed text receives, valid while the selection is still the one recorded.
  std::optional<std::vector<EditMarkKind>> typing_marks;
  uint64_t typing_anchor = 0, typing_caret = 0;
  HistoryMode history_mode = HistoryMode::Normal;
  std::shared_ptr<const EditSnapshot> history_baseline;
  std::optional<float> goal_x;  // kept across consecutive Up and Down presses
  // Shared by copies of the buffer until one of them records (created on first use).
  std::shared_ptr<EditHistory> history;
  bool marks_restricted = false;
  uint16_t allowed_marks = 0;
  bool blocks_restricted = false;
  uint8_t allowed_blocks = 0;
  bool focused = false;
  bool rich = false;
  bool changed = false;  // edited since the text was last loaded
  bool upstream = false;
  uint8_t line_mode = kLineDefault;
};

// A separately owned deep copy; shared parts stay shared.
inline EditState edit_state_clone(const EditState& e) { return e; }

}  // namespace zarn
