#pragma once
// While a modal element (one that offers a dismiss handler) is open, focus, Tab order, landmarks
// and pointer hit tests stay inside it. The flags say, per element, whether it lies inside the
// active scope; they are absent when no modal is open, and nothing is restricted then.
#include <cstdint>
#include <optional>
#include <vector>

namespace zarn {

struct InputTables;

struct ModalScope {
  std::optional<std::vector<uint8_t>> inside_scope;  // 1 = inside
  uint64_t scope_root = 0;                            // the modal root; only while the flags exist

  bool active() const { return inside_scope.has_value(); }
  // Outside when a scope is active and the element's flag is not 1 (an index past the list too).
  bool outside(uint64_t index) const {
    return inside_scope && (index >= inside_scope->size() || (*inside_scope)[index] != 1);
  }
};

// Recomputes the flags for the current element table: the modal root is the last element in
// document order that has a dismiss handler, is not leaving and is attached to the motion scene
// with all its ancestors; inside are the root, everything after it, the window's caption buttons,
// and, until nothing changes, children of inside elements and pop-overs anchored to an inside one.
ModalScope modal_scope_flags_compute(const InputTables& tables);
void modal_scope_flags_update(ModalScope& scope, const InputTables& tables);

}  // namespace zarn
