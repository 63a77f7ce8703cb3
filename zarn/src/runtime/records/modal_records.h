#pragma once
// The records of open modals. While a modal element (one that offers a dismiss handler) is open,
// focus, Tab order, landmarks and pointer hit tests stay inside it: the scope's flags say, per
// element, whether it lies inside; they are absent when no modal is open, and nothing is
// restricted then. The stack keeps the focus each open modal gives back when it closes.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zarn {

struct ModalScope {
  std::optional<std::vector<uint8_t>> inside_scope;  // 1 = inside
  uint64_t scope_root = 0;                            // the modal root; only while the flags exist

  bool active() const { return inside_scope.has_value(); }
  // Outside when a scope is active and the element's flag is not 1 (an index past the list too).
  bool outside(uint64_t index) const {
    return inside_scope && (index >= inside_scope->size() || (*inside_scope)[index] != 1);
  }
};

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

}  // namespace zarn
