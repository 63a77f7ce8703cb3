#pragma once
// The text selection that may span several elements, and the one operation every change to it
// goes through. What the position words mean belongs to the selection code; here they are only
// copied and compared.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zarn {

// An end of a selection: the element's key path and the place inside it.
struct SelectionPoint {
  std::string key;
  std::array<uint64_t, 3> position{};
  bool operator==(const SelectionPoint&) const = default;
};

// The element the moving end is over, with its text.
struct SelectionTarget {
  std::string key;
  std::string text;
  std::optional<uint64_t> extra;
  bool operator==(const SelectionTarget&) const = default;
};

struct SelectionPayload {
  SelectionPoint anchor;
  std::optional<SelectionPoint> far_end;
  std::optional<SelectionTarget> target;
  std::array<uint64_t, 2> position{};        // the moving end's position
  std::array<uint64_t, 2> start_position{};  // where it started
  uint64_t counter = 0;
  uint8_t mode = 0;
  bool operator==(const SelectionPayload&) const = default;
};

namespace selection_form {
struct None {
  bool operator==(const None&) const = default;
};
// A pointer is still making it.
struct Active {
  SelectionPayload payload;
  bool operator==(const Active&) const = default;
};
struct Settled {
  SelectionPayload payload;
  bool operator==(const Settled&) const = default;
};
}  // namespace selection_form

using Selection = std::variant<selection_form::None, selection_form::Active, selection_form::Settled>;

namespace selection_event {
struct Start {
  SelectionPoint anchor;
  std::array<uint64_t, 2> position{};
  uint8_t mode = 0;
};
struct Retarget {
  SelectionTarget target;
  uint64_t position = 0;  // the new second position word
};
// Target key and text are present or absent together.
struct Move {
  std::optional<std::string> key;
  std::optional<std::string> text;
  std::array<uint64_t, 2> position{};
};
struct Settle {};
struct Set {
  SelectionPayload payload;
};
struct Clear {};
}  // namespace selection_event

using SelectionEvent = std::variant<selection_event::Start, selection_event::Retarget, selection_event::Move,
                                    selection_event::Settle, selection_event::Set, selection_event::Clear>;

// Nothing changed, or the selection changed; `flag` says whether what the moving end is over
// changed too (1) or only its position (0).
struct SelectionChange {
  uint8_t flag = 0;
  bool operator==(const SelectionChange&) const = default;
};

std::optional<SelectionChange> selection_event_apply(Selection& selection, SelectionEvent event);

}  // namespace zarn
