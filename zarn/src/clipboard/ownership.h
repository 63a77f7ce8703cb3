#pragma once
// Sensitive copies: while the clipboard still holds one, the program owns it, takes it off when
// its time is up and tells its writer how it ended. The machine is a pure step from one event to
// the effects its driver (the clipboard worker, the in-process clipboard) carries out with its
// own clipboard.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/clipboard/notifier.h"
#include "zarn/src/clipboard/own_copy.h"

namespace zarn {

enum class CopyStateKind : uint8_t { Pending, Armed, Cleared, Done, ClearFailed, Failed };

struct CopyState {
  CopyStateKind kind = CopyStateKind::Pending;
  std::string error;  // Failed only
  bool operator==(const CopyState&) const = default;
};

// Shared between a copy's writer and the clipboard; every read and update takes the lock.
struct CopyStatus {
  mutable std::mutex m;
  bool released = false;
  uint32_t armed_count = 0;
  CopyState state;
};

namespace copy_update {
struct Release {};
struct Armed {};
struct Final {
  CopyStateKind kind;
};
struct Failed {
  std::string text;
};
struct ResponderDropped {};
}  // namespace copy_update

using CopyUpdate = std::variant<copy_update::Release, copy_update::Armed, copy_update::Final, copy_update::Failed,
                                copy_update::ResponderDropped>;

// Applies one update; true when the clipboard must be told (a release of a copy it holds).
bool copy_status_update(CopyStatus& s, CopyUpdate u);
CopyState copy_status_state(const CopyStatus& s);
// "Pending", "Armed", "Cleared", "Done", "Clear failed" or "Failed: <text>".
std::string copy_state_name(const CopyState& s);

// Travels with the write; when the last holder lets go, a copy still Pending ends.
struct CopyResponder {
  std::shared_ptr<CopyStatus> status;
  explicit CopyResponder(std::shared_ptr<CopyStatus> s) : status(std::move(s)) {}
  ~CopyResponder();
  CopyResponder(const CopyResponder&) = delete;
  CopyResponder& operator=(const CopyResponder&) = delete;
};

// Seconds on the driver's monotonic clock.
using ClipboardInstant = double;

struct OwnedCopy {
  uint64_t version = 0;  // the in-process clipboard's version at the write
  std::optional<ClipboardInstant> deadline;
  std::weak_ptr<CopyStatus> status;
  std::optional<ClipboardNotifier> notifier;
  uint64_t text_hash = 0;
  uint32_t generation = 0;
};

struct CopyTimer {
  ClipboardInstant deadline = 0;
  uint32_t generation = 0;
};

struct CopyOwnership {
  std::optional<OwnedCopy> owned;
  std::optional<CopyTimer> timer;
  uint32_t generations = 0;
  OwnCopyMemory pills;  // the pill record and the hash key
};

CopyOwnership copy_ownership_new();

namespace clipboard_event {
struct Wrote {
  std::optional<ClipboardInstant> deadline;
  std::shared_ptr<CopyStatus> status;
  std::optional<ClipboardNotifier> notifier;
  uint64_t text_hash = 0;
  uint64_t version = 0;
};
struct Lost {};
struct ReleaseCheck {
  bool still_ours = false;
};
struct ReleasedCleared {};
struct Expired {
  uint32_t generation = 0;
  bool still_ours = false;
};
struct ClearResult {
  bool succeeded = false;
};
}  // namespace clipboard_event

using ClipboardEvent = std::variant<clipboard_event::Wrote, clipboard_event::Lost, clipboard_event::ReleaseCheck,
                                    clipboard_event::ReleasedCleared, clipboard_event::Expired,
                                    clipboard_event::ClearResult>;

namespace clipboard_effect {
struct Clear {};
struct Reply {
  std::shared_ptr<CopyStatus> status;
  CopyStateKind state;
};
struct Notify {
  ClipboardNotifier notifier;
};
struct ArmTimer {
  std::optional<ClipboardInstant> deadline;
  uint32_t generation = 0;
};
}  // namespace clipboard_effect

using ClipboardEffect =
    std::variant<clipboard_effect::Clear, clipboard_effect::Reply, clipboard_effect::Notify, clipboard_effect::ArmTimer>;

std::vector<ClipboardEffect> clipboard_machine_step(CopyOwnership& o, ClipboardEvent event);

// Steps the machine and carries out its effects: `clear` clears the driver's clipboard and
// answers whether it did; the ClearResult that follows a clear is stepped too.
void clipboard_machine_run(CopyOwnership& o, ClipboardEvent event, const std::function<bool()>& clear);

// The deadline `clear_after` seconds from now; none when that does not fit.
std::optional<ClipboardInstant> copy_deadline(ClipboardInstant now, double clear_after);

}  // namespace zarn
