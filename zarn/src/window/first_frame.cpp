/*
 * Tracks a window's start-up as a small state machine: each event is visited by Note, which may
 * answer with an act for the host. Two schedules run side by side, the phase with check_at for the
 * first frame and reveal_at for the reveal, and first_frame_next_wake gives the earlier one that
 * applies. The record reads no clock; times come in with the events. The trace marks at the end
 * are separate, process-wide state.
 */
#include "zarn/src/window/first_frame.h"

#include <algorithm>
#include <atomic>

#include "zarn-base/src/trace_marks.h"

namespace zarn {
namespace {

constexpr std::chrono::seconds kGiveUp{2};
constexpr std::chrono::seconds kRevealLatest{1};

// A Done record stays Done but still gets new times, which a later Await with rearm can resume
// from.
void start(FirstFrame& ff, WindowInstant at) {
  if (ff.phase != FirstFramePhase::Done) ff.phase = FirstFramePhase::Waiting;
  ff.check_at = at;
  ff.give_up_at = instant_add(at, kGiveUp);
}

// Clearing the flag along with the answer means Expire followed by Finish yields at most one act.
std::optional<FirstFrameAct> stop_awaiting(FirstFrame& ff) {
  if (!ff.awaiting) return std::nullopt;
  ff.awaiting = false;
  return FirstFrameAct{false};
}

struct Note {
  FirstFrame& ff;
  using R = std::optional<FirstFrameAct>;

  R operator()(const first_frame_event::Start& e) {
    start(ff, e.at);
    return {};
  }
  R operator()(const first_frame_event::Recheck& e) {
    // Idle ignores a recheck, and Done takes one only while a time is still set, so a late recheck
    // after Finish changes nothing.
    if (ff.phase == FirstFramePhase::Waiting || (ff.phase == FirstFramePhase::Done && ff.check_at)) ff.check_at = e.at;
    return {};
  }
  R operator()(const first_frame_event::Await& e) {
    if (e.shown) return FirstFrameAct{false};
    if (!e.rearm) {
      if (ff.phase == FirstFramePhase::Done) return FirstFrameAct{false};
    } else if (ff.phase == FirstFramePhase::Done) {
      // With a check time left, waiting resumes on it; without one, Idle makes the test below call
      // start.
      ff.phase = ff.check_at ? FirstFramePhase::Waiting : FirstFramePhase::Idle;
    }
    ff.awaiting = true;
    if (ff.phase == FirstFramePhase::Idle) start(ff, e.at);
    return {};
  }
  R operator()(const first_frame_event::Release&) {
    ff.awaiting = false;
    if (ff.held) {
      ff.phase = FirstFramePhase::Done;
      ff.check_at.reset();
    }
    return {};
  }
  R operator()(const first_frame_event::Expire&) {
    if (ff.phase != FirstFramePhase::Done) ff.phase = FirstFramePhase::Idle;
    ff.check_at.reset();
    // Not held, the record has gone back to Idle and a later Await can start it again; held, it
    // ends and answers whoever was waiting.
    if (!ff.held) return {};
    ff.phase = FirstFramePhase::Done;
    return stop_awaiting(ff);
  }
  R operator()(const first_frame_event::Presented&) {
    // Unlike Finish, this keeps check_at, so the next wake still reports it.
    ff.phase = FirstFramePhase::Done;
    return {};
  }
  R operator()(const first_frame_event::Finish&) {
    ff.phase = FirstFramePhase::Done;
    ff.check_at.reset();
    return stop_awaiting(ff);
  }
  R operator()(const first_frame_event::Hold&) {
    ff.held = true;
    return {};
  }
  R operator()(const first_frame_event::RevealBy& e) {
    if (std::holds_alternative<RevealClosed>(ff.reveal_at)) return {};
    // A set deadline only moves earlier: against one at 1.0 s, 1.5 s changes nothing and 0.4 s
    // replaces it.
    if (const auto* at = std::get_if<WindowInstant>(&ff.reveal_at))
      ff.reveal_at = std::min(*at, e.at);
    else
      ff.reveal_at = e.at;
    return {};
  }
  R operator()(const first_frame_event::RevealNow&) {
    // RevealClosed is never reopened by an event, so only the first RevealNow returns the act.
    const bool was_closed = std::holds_alternative<RevealClosed>(ff.reveal_at);
    ff.reveal_at = RevealClosed{};
    if (was_closed) return {};
    return FirstFrameAct{true};
  }
};

std::atomic<bool> text_complete{false};

}  // namespace

FirstFrame first_frame_new(WindowInstant created) {
  FirstFrame ff;
  ff.reveal_at = instant_add(created, kRevealLatest);
  return ff;
}

std::optional<FirstFrameAct> first_frame_note(FirstFrame& ff, const FirstFrameEvent& event) {
  return std::visit(Note{ff}, event);
}

std::optional<WindowInstant> first_frame_next_wake(const FirstFrame& ff) {
  std::optional<WindowInstant> wake;
  if (ff.check_at && ff.phase != FirstFramePhase::Idle) wake = ff.check_at;
  if (const auto* at = std::get_if<WindowInstant>(&ff.reveal_at)) wake = wake ? std::min(*wake, *at) : *at;
  return wake;
}

void first_frame_presented_mark() {
  if (!first_frame_presented()) {
    set_first_frame_presented();
    trace_mark("frame.first.presented");
  }
  // An overflow puts the text mark off to a later present; the exchange then lets it through once.
  if (take_glyph_overflow()) return;
  if (!text_complete.exchange(true)) trace_mark("text.complete");
}

}  // namespace zarn
