/*
 * Tracks one sensitive copy from its write to its end. clipboard_machine_step turns an event into
 * a list of effects and changes only the CopyOwnership; clipboard_machine_run carries the effects
 * out and feeds the result of a clear back in as a further event. CopyStatus is the part the
 * writer sees, changed only through copy_status_update under its lock. Releases travel the other
 * way: copy_release marks the status, then calls the target registered for it.
 */
#include "zarn/src/clipboard/ownership.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "zarn/src/clipboard/copy_release.h"

namespace zarn {
namespace {

// Ends the owned copy with `state`: its writer hears it, its window is woken.
void take_owned(CopyOwnership& o, CopyStateKind state, std::vector<ClipboardEffect>& out) {
  // The slot is emptied before any effect exists, so a copy ends once and a later call finds
  // nothing. The status is held weakly: if its writer is gone, no Reply is made.
  std::optional<OwnedCopy> owned = std::exchange(o.owned, std::nullopt);
  if (!owned) return;
  if (std::shared_ptr<CopyStatus> s = owned->status.lock()) out.push_back(clipboard_effect::Reply{std::move(s), state});
  if (owned->notifier) out.push_back(clipboard_effect::Notify{std::move(*owned->notifier)});
}

// Where each armed copy's release goes, beside the status: its writer may let go of the clipboard
// before the clipboard lets go of it, so the status holds no part of the clipboard.
struct ReleaseTargets {
  std::mutex m;
  std::vector<std::pair<std::weak_ptr<CopyStatus>, CopyReleaseTarget>> targets;
};

ReleaseTargets& release_targets() {
  // Allocated once and never destroyed, so a release during program exit still finds a valid mutex
  // and list.
  static ReleaseTargets* t = new ReleaseTargets;
  return *t;
}

}  // namespace

void copy_release_target_set(const std::shared_ptr<CopyStatus>& status, CopyReleaseTarget target) {
  if (!status) return;
  ReleaseTargets& t = release_targets();
  std::lock_guard lock(t.m);
  // At most one target remains per status: the old entry for this one goes, along with those whose
  // status no longer exists.
  std::erase_if(t.targets, [&](const auto& e) { return e.first.expired() || e.first.lock() == status; });
  t.targets.emplace_back(status, std::move(target));
}

void copy_release(const std::shared_ptr<CopyStatus>& status) {
  if (!status || !copy_status_update(*status, copy_update::Release{})) return;
  // The target is copied out and called after the list's lock is gone. It locks its clipboard, and
  // a clipboard registers targets while holding its own lock, so calling it under the list's lock
  // could deadlock.
  CopyReleaseTarget target;
  {
    ReleaseTargets& t = release_targets();
    std::lock_guard lock(t.m);
    for (const auto& [s, to] : t.targets)
      if (s.lock() == status) target = to;
  }
  if (target) target(status);
}

bool copy_status_update(CopyStatus& s, CopyUpdate u) {
  std::lock_guard lock(s.m);
  if (std::holds_alternative<copy_update::Release>(u)) {
    s.released = true;
    // armed_count tells a failed write that never reached the clipboard from one whose status
    // still has an earlier copy there. Armed, then Failed leaves the count at 1, so a release must
    // still be passed on; Failed alone leaves 0.
    return s.state.kind == CopyStateKind::Armed || (s.state.kind == CopyStateKind::Failed && s.armed_count > 0);
  }
  if (std::holds_alternative<copy_update::Armed>(u)) {
    s.state = CopyState{CopyStateKind::Armed, {}};
    ++s.armed_count;
  } else if (auto* f = std::get_if<copy_update::Final>(&u)) {
    s.state = CopyState{f->kind, {}};
    if (s.armed_count > 0) --s.armed_count;
  } else if (auto* f = std::get_if<copy_update::Failed>(&u)) {
    s.state = CopyState{CopyStateKind::Failed, std::move(f->text)};
  } else if (s.state.kind == CopyStateKind::Pending) {
    s.state = CopyState{s.released ? CopyStateKind::Cleared : CopyStateKind::Done, {}};
  }
  return false;
}

CopyState copy_status_state(const CopyStatus& s) {
  std::lock_guard lock(s.m);
  return s.state;
}

std::string copy_state_name(const CopyState& s) {
  switch (s.kind) {
    case CopyStateKind::Pending:
      return "Pending";
    case CopyStateKind::Armed:
      return "Armed";
    case CopyStateKind::Cleared:
      return "Cleared";
    case CopyStateKind::Done:
      return "Done";
    case CopyStateKind::ClearFailed:
      return "Clear failed";
    case CopyStateKind::Failed:
      return "Failed: " + s.error;
  }
  return "";
}

CopyResponder::~CopyResponder() {
  if (status) (void)copy_status_update(*status, copy_update::ResponderDropped{});
}

void clipboard_notify(const ClipboardNotifier& n) {
  // The flag is set before the waker runs, so whoever is woken finds it set.
  if (n.flag) n.flag->store(true);
  if (n.waker) n.waker();
}

CopyOwnership copy_ownership_new() {
  CopyOwnership o;
  o.pills = own_copy_memory_new();
  return o;
}

std::vector<ClipboardEffect> clipboard_machine_step(CopyOwnership& o, ClipboardEvent event) {
  std::vector<ClipboardEffect> out;
  if (auto* w = std::get_if<clipboard_event::Wrote>(&event)) {
    // An earlier copy that is still owned ends as Done, because the new write has replaced it.
    take_owned(o, CopyStateKind::Done, out);
    ++o.generations;
    OwnedCopy c;
    c.version = w->version;
    c.deadline = w->deadline;
    c.status = w->status;
    c.notifier = w->notifier;
    c.text_hash = w->text_hash;
    c.generation = o.generations;
    o.owned = std::move(c);
    // Sent even without a deadline, in which case the driver stops the previous copy's timer.
    out.push_back(clipboard_effect::ArmTimer{w->deadline, o.generations});
    if (w->notifier) out.push_back(clipboard_effect::Notify{*w->notifier});
  } else if (std::holds_alternative<clipboard_event::Lost>(event)) {
    take_owned(o, CopyStateKind::Done, out);
  } else if (auto* r = std::get_if<clipboard_event::ReleaseCheck>(&event)) {
    // On Clear the copy stays owned. It ends only with ClearResult, which knows whether the clear
    // worked.
    if (o.owned && r->still_ours)
      out.push_back(clipboard_effect::Clear{});
    else
      take_owned(o, CopyStateKind::Done, out);
  } else if (std::holds_alternative<clipboard_event::ReleasedCleared>(event)) {
    take_owned(o, CopyStateKind::Cleared, out);
  } else if (auto* e = std::get_if<clipboard_event::Expired>(&event)) {
    // A timer set for an earlier copy must not end the present one.
    if (!o.owned || o.owned->generation != e->generation) return out;
    if (e->still_ours)
      out.push_back(clipboard_effect::Clear{});
    else
      take_owned(o, CopyStateKind::Done, out);
  } else if (auto* c = std::get_if<clipboard_event::ClearResult>(&event)) {
    take_owned(o, c->succeeded ? CopyStateKind::Cleared : CopyStateKind::ClearFailed, out);
  }
  return out;
}

void clipboard_machine_run(CopyOwnership& o, ClipboardEvent event, const std::function<bool()>& clear) {
  std::optional<bool> cleared;
  for (ClipboardEffect& fx : clipboard_machine_step(o, std::move(event))) {
    if (std::holds_alternative<clipboard_effect::Clear>(fx)) {
      // Without a `clear` function the attempt counts as failed and the copy ends as ClearFailed.
      cleared = clear ? clear() : false;
      own_copy_forget(o.pills);
    } else if (auto* r = std::get_if<clipboard_effect::Reply>(&fx)) {
      (void)copy_status_update(*r->status, copy_update::Final{r->state});
    } else if (auto* n = std::get_if<clipboard_effect::Notify>(&fx)) {
      clipboard_notify(n->notifier);
    } else if (auto* t = std::get_if<clipboard_effect::ArmTimer>(&fx)) {
      if (t->deadline)
        o.timer = CopyTimer{*t->deadline, t->generation};
      else
        o.timer.reset();
    }
  }
  // Stepped after the loop so that all effects of the first event are done. The recursion stops
  // there, as a ClearResult never asks for another clear.
  if (cleared) clipboard_machine_run(o, clipboard_event::ClearResult{*cleared}, clear);
}

std::optional<ClipboardInstant> copy_deadline(ClipboardInstant now, double clear_after) {
  const double d = now + clear_after;
  // now 100 and clear_after 30 give 130. A negative, infinite or NaN time gives none, as does a
  // sum above 1e15; the copy then has no timer and stays owned until it is replaced, released or
  // cleared.
  if (!std::isfinite(d) || clear_after < 0 || d > 1e15) return std::nullopt;
  return d;
}

}  // namespace zarn
