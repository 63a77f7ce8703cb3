#pragma once
// Between a build and its application the commit decides which element of the new table holds
// keyboard focus. Focus is held by key path, so an element rebuilt under the same path keeps
// it; the repair decides the other cases: a field that became active, a keyed request of a
// handler, a menu that vanished while something inside it had focus (focus returns to the
// element its return key names), and a focused element that vanished or can no longer take
// focus (a neighbour in the same container takes it, else focus clears).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn/src/edit/edit_state.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

// An active field's buffer whose element left the table: its owner, the buffer it found then,
// compared by address only (never read through), and the buffer's identity, which outlasts an
// owner the view makes anew at every build.
struct RetainedEdit {
  std::weak_ptr<EditOwner> owner;
  const EditState* buffer = nullptr;
  std::weak_ptr<const EditIdentity> identity;
};

struct FocusRepairInputs {
  std::span<const ElementRecord> old_elements;  // the committed table
  // The build takes key paths and whole reused runs out of the committed table. Per old element,
  // the new element now holding its run (empty, or a null entry: read `old_elements` as it
  // stands); and the old and new index of each path it took alone, the last pair of an old
  // index counting, a run's element over any pair.
  std::span<const ElementRecord* const> old_parts;
  std::span<const std::pair<uint32_t, uint32_t>> old_path_moves;
  std::span<const ElementRecord> new_elements;  // the build's table
  // Its elements with an edit state, in table order, when the caller found them already.
  std::optional<std::span<const uint32_t>> new_fields;
  std::span<const uint8_t> old_exit_mask;       // per old element: leaving (an exit plays)
  const InputTables* tables = nullptr;          // for the focusable test
  std::optional<FocusKeyRequest> request;       // the handlers' keyed request, taken
  bool press_in_progress = false;
  const ModalScope* modal = nullptr;  // the old table's modal scope
  // The focused key when it names a row a virtual list of the new table keeps for focus though
  // the row is out of its window: focus stays on it.
  std::optional<std::string> unrealised_row;
  // The application's buffer a field's owner finds (none: the state holds no such buffer): one
  // buffer seen through two elements is the same field.
  std::function<const EditState*(const EditOwner&)> buffer_of;
  std::vector<RetainedEdit>* retained = nullptr;  // kept across commits
  // False when neither table holds a field: no field of the old one can be leaving.
  bool old_fields = true;
  const std::unordered_map<std::string, EditState>* unrealised_edits = nullptr;  // rows out of view
  // Moves focus (the window's one focus move); absent: the focus state alone is set.
  std::function<void(std::optional<std::string> target, bool visible)> move;
};

struct FocusRepairResult {
  bool moved = false;
  bool request_marked = false;  // the new focus is the request's element
};

// Per element of the committed table, its key path now: where the build took its run or its
// path, else its own.
std::vector<std::string_view> committed_paths(const FocusRepairInputs& in);

// Chooses the target and moves `focus` there (the focus state's Set request).
FocusRepairResult focus_repair(FocusState& focus, const FocusRepairInputs& in);

}  // namespace zarn
