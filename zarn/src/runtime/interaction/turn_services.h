#pragma once
// Small services of the turn: opening the pages handlers asked for, queueing the drag the window
// host finished between turns, and running an application callback outside a turn.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "zarn-base/src/monotonic_clock.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

struct InteractionView;
struct Runtime;

// Windowed runs open each URL (only pages that pass the handlers' check; failures logged); the
// others append the text to the runtime's list of opened URLs for tooling. The list is consumed.
void turn_open_urls(const InteractionView& view, std::vector<UrlRequest> urls);

// A handler's wish to drop keyboard focus (the ring as it was; with nothing focused the
// remembered focus goes too) and the keys it asked to have pressed, queued as key presses for
// the next turn. Both requests are taken out of the record.
void handler_focus_requests_take(const InteractionView& view, TurnEffects& effects);

// A handler's font families and appearance: the families go to the UI thread's setting, which
// the next turn's texts take; a new appearance rebuilds the view, which reads it. Both are taken
// out of the record.
void handler_look_requests_take(const InteractionView& view, TurnEffects& effects);

// Queues the finished drag as a drag end (cancelled) and drops the rest of it.
void finished_drag_take(const InteractionView& view);

// Runs an application callback exactly as a handler runs, outside a turn: with a fresh context
// whose time is the runtime's (real clock: read now). Its outcome waits in the runtime's effects
// and the view is rebuilt by the next commit.
// `apply`, when given, acts at once on what the callback's context asked of the window.
void host_invoke_handler(const InteractionView& view, const std::function<void(Cx&)>& callback,
                         const std::function<void(TurnEffects&)>& apply = {});

// The seconds of the runtime clock now: since the clock's origin (0 before it), or the virtual
// clock's time (`origin` absent).
double runtime_clock_now(const std::optional<Instant>& origin, double now);
double runtime_clock_now(const Runtime& rt);

}  // namespace zarn
