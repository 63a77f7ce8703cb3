#pragma once
// The window's one text selection. It may run across several text elements of one selection
// scope, so it never keeps element indexes: each end is a key path with a snapshot of the
// element's text, found again in every frame's table. Every change goes through
// `selection_apply_event`.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zarn {

// Where an end lies in a virtual list, as recorded.
struct SelectionRowPath {
  std::string list_key;
  std::string row_key;
  std::string inner_path;  // below the row element; empty for the row element itself
  uint64_t row_index = 0;
  uint64_t offset = 0;
  bool operator==(const SelectionRowPath&) const = default;
};

struct SelectionAnchor {
  std::string key;
  std::string text;  // the element's text when the end was placed or last refreshed
  std::optional<SelectionRowPath> row;
  bool operator==(const SelectionAnchor&) const = default;
};

// 0 caret (single press), 1 word (double press), 2 line (third and later presses).
inline constexpr uint8_t kGranularityCaret = 0;
inline constexpr uint8_t kGranularityWord = 1;
inline constexpr uint8_t kGranularityLine = 2;

struct SelectionFields {
  SelectionAnchor anchor;
  std::optional<SelectionAnchor> focus;  // absent: the focus lies in the anchor's element
  uint64_t anchor_offset = 0;
  uint64_t focus_offset = 0;
  uint64_t origin_start = 0;  // the range the press that began the selection selected
  uint64_t origin_end = 0;
  uint64_t content_signature = 0;  // of what lies strictly between the ends; 0 = not computed
  bool operator==(const SelectionFields&) const = default;
};

namespace cross_selection {
struct None {
  bool operator==(const None&) const = default;
};
// The pointer that began it is still held; drags apply only here.
struct Selecting {
  SelectionFields fields;
  uint8_t granularity = kGranularityCaret;
  bool operator==(const Selecting&) const = default;
};
struct Settled {
  SelectionFields fields;
  bool operator==(const Settled&) const = default;
};
}  // namespace cross_selection

using CrossSelection =
    std::variant<cross_selection::None, cross_selection::Selecting, cross_selection::Settled>;

const SelectionFields* selection_fields(const CrossSelection& s);
SelectionFields* selection_fields(CrossSelection& s);

// Computed on every use from the current tables, never kept.
namespace selection_location {
struct Realised {
  uint32_t element = 0;
  bool operator==(const Realised&) const = default;
};
struct Cached {
  uint32_t list = 0;    // ordinal in the runtime's walk of its virtual lists
  uint32_t record = 0;  // in that list's selection row cache
  bool operator==(const Cached&) const = default;
};
struct Nowhere {
  bool operator==(const Nowhere&) const = default;
};
}  // namespace selection_location

using SelectionLocation = std::variant<selection_location::Nowhere, selection_location::Realised,
                                       selection_location::Cached>;

inline bool location_nowhere(const SelectionLocation& l) {
  return std::holds_alternative<selection_location::Nowhere>(l);
}

// Compared lexicographically; smaller is earlier in the document.
struct DocPosition {
  uint64_t major = 0, row = 0, minor = 0;
  auto operator<=>(const DocPosition&) const = default;
};

namespace selection_event {
struct Start {
  std::string key;
  std::string text;
  uint64_t a = 0, b = 0;
  uint8_t granularity = kGranularityCaret;
};
struct Extend {
  SelectionAnchor focus;
  uint64_t focus_offset = 0;
};
struct Drag {
  std::optional<std::string> focus_key;  // none: the focus is back in the anchor's element
  std::string focus_text;
  uint64_t a = 0, b = 0;
};
struct End {};
struct Set {
  SelectionFields fields;
};
struct Clear {};
}  // namespace selection_event

using SelectionEvent =
    std::variant<selection_event::Start, selection_event::Extend, selection_event::Drag,
                 selection_event::End, selection_event::Set, selection_event::Clear>;

// A change, and whether the set of elements the selection touches may have changed with it.
struct SelectionChange {
  bool elements_changed = false;
  bool operator==(const SelectionChange&) const = default;
};

std::optional<SelectionChange> selection_apply_event(CrossSelection& selection,
                                                     SelectionEvent event);

}  // namespace zarn
