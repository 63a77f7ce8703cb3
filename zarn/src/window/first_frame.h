#pragma once
// A new window is not meant to appear blank: while it waits for its first frame the host keeps
// asking for frames, for at most two seconds, and its start-up ends with one reveal, at the
// latest a second after the window was made. One small state machine per window.
#include <optional>
#include <variant>

#include "zarn/src/window/instant.h"

namespace zarn {

enum class FirstFramePhase : uint8_t { Idle, Waiting, Done };

struct RevealClosed {};
using RevealAt = std::variant<std::monostate, WindowInstant, RevealClosed>;

struct FirstFrame {
  FirstFramePhase phase = FirstFramePhase::Idle;
  std::optional<WindowInstant> check_at;  // kept in Done too
  WindowInstant give_up_at{};
  RevealAt reveal_at;  // closed once the window has been revealed
  bool awaiting = false;
  bool held = false;
};

// The record of a window made at `created`: revealed at the latest a second later.
FirstFrame first_frame_new(WindowInstant created);

namespace first_frame_event {
struct Start {
  WindowInstant at;
};
struct Recheck {
  WindowInstant at;
};
struct Await {
  WindowInstant at;
  bool rearm = false;
  bool shown = false;
};
struct Release {};
struct Expire {};
struct Presented {};
struct Finish {};
struct Hold {};
struct RevealBy {
  WindowInstant at;
};
struct RevealNow {};
}  // namespace first_frame_event
using FirstFrameEvent =
    std::variant<first_frame_event::Start, first_frame_event::Recheck, first_frame_event::Await,
                 first_frame_event::Release, first_frame_event::Expire, first_frame_event::Presented,
                 first_frame_event::Finish, first_frame_event::Hold, first_frame_event::RevealBy,
                 first_frame_event::RevealNow>;

// `reveal` true: the reveal happens now. False: stop waiting and show the window normally.
struct FirstFrameAct {
  bool reveal = false;
  bool operator==(const FirstFrameAct&) const = default;
};

std::optional<FirstFrameAct> first_frame_note(FirstFrame& ff, const FirstFrameEvent& event);

// When the host next looks at the record: `check_at` while it is in use, and `reveal_at`.
std::optional<WindowInstant> first_frame_next_wake(const FirstFrame& ff);

// The process-wide start-up marks after a present: "frame.first.presented" once, and
// "text.complete" at the first present that left no glyph unfinished.
void first_frame_presented_mark();

}  // namespace zarn
