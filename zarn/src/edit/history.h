#pragma once
// A buffer's undo history: (before, after) snapshots, runs of typing or deleting joined into one
// step, kept within 128 steps and a byte budget. Copies of a buffer share one history until one
// of them records (copy on write; snapshot texts stay shared).
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/edit/edit_state.h"

namespace zarn {

// The kind of an edit, which decides whether it joins the open run.
enum class EditGroup : uint8_t { Typing = 0, LineBreak = 1, Deletion = 2, DeletionStart = 3, Discrete = 4 };

// Snapshot texts are immutable and shared; they wipe themselves when the last holder goes.
struct EditSnapshot {
  std::vector<EditMark> marks;
  std::vector<EditBlock> blocks;
  std::vector<uint32_t> soft_breaks;
  std::shared_ptr<const WipingString> text;
  uint64_t anchor = 0, caret = 0;
};

// A step too big for the budget keeps only the bytes it changed: the texts at both ends are
// rebuilt from the buffer's text, which is checked by its length and hash first.
struct EditTextDiff {
  uint64_t prefix = 0;
  std::shared_ptr<const WipingString> removed, added;
  uint64_t before_len = 0, after_len = 0;
  size_t before_hash = 0, after_hash = 0;
};

struct EditHistoryEntry {
  EditSnapshot before, after;  // with a diff, their texts are null
  std::optional<EditTextDiff> diff;
};

inline constexpr size_t kHistoryMaxSteps = 128;
inline constexpr uint64_t kHistoryMaxBytes = 1048576;

struct EditHistory {
  std::deque<EditHistoryEntry> undo;  // oldest first
  std::vector<EditHistoryEntry> redo;  // last undone on top
  uint64_t bytes = 0;                  // sizes of every entry of both lists
  uint8_t group = 0;                   // 0 closed, 1 a typing run open, 2 a deletion run open
};

uint64_t edit_snapshot_size(const EditSnapshot& s);

// A snapshot of the buffer as it is; none for a secure field or a suspended history.
std::optional<EditSnapshot> edit_history_snapshot(const EditState& e);

// Records the step from `before` to the buffer as it is now.
void edit_history_record(EditState& e, std::optional<EditSnapshot> before, EditGroup group);

// The next edit starts a new step.
void edit_history_close_run(EditState& e);

void edit_undo(EditState& e);
void edit_redo(EditState& e);

void edit_restore_snapshot(EditState& e, const EditSnapshot& s);

// Turning a buffer secure drops its undo history and wipes the texts of every step first: the
// copies that shared that history lose them too, as a secret asks. Turning it plain keeps all.
void edit_set_secure(EditState& e, bool on);

// The buffer's own changeable history, copied first when another buffer shares it.
EditHistory& edit_history_mut(EditState& e);

}  // namespace zarn
