#pragma once
// The stack of open modals with the focus each one gives back when it closes: a modal that opens
// takes focus into it, one that closes returns focus to where it came from (without the ring
// when it was a menu opened by the pointer). Commits send the stack's changes.
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

struct ModalEntry {
  std::string key_path;
  // Absent: leave focus alone; present without a key path: clear focus; else focus that element.
  std::optional<std::optional<std::string>> restore;
  bool quiet = false;  // restore without the ring
  bool operator==(const ModalEntry&) const = default;
};

// Absent and empty differ: absent until a modal was seen, and again once the last one closed.
using ModalStack = std::optional<std::vector<ModalEntry>>;

namespace modal_change {
struct Push { ModalEntry entry; };
struct Pop { bool skip_restore = false; };
struct Refresh {};  // a modal is open and focus is not inside it
}  // namespace modal_change
using ModalChange = std::variant<modal_change::Push, modal_change::Pop, modal_change::Refresh>;

namespace modal_request {
struct ClearTransient {};  // a press or secondary press begun outside doesn't go on inside
struct FocusInitial {};
struct Restore {
  std::optional<std::string> key_path;
  bool ring = false;
  bool operator==(const Restore&) const = default;
};
}  // namespace modal_request
using ModalRequest = std::variant<modal_request::ClearTransient, modal_request::FocusInitial, modal_request::Restore>;

// The stack after the change, and what it asks of focus (at most one request).
std::vector<ModalRequest> modal_stack_apply(ModalStack& stack, const ModalChange& change);

// Applies one change to the runtime's stack and performs its request.
void modal_focus_scope(const InputView& iv, const ModalChange& change);

// After a commit installed its table and modal scope: pops the modals that vanished, pushes the
// active one and brings focus inside it.
void modal_focus_after_commit(const InputView& iv);

}  // namespace zarn
