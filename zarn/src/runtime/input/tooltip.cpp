/*
 * Moves the tooltip between idle, pending, showing, suppressed and warm, the last being the short
 * time after a hide in which the next bubble skips its delay. tooltip_feed passes one signal to
 * tooltip_step, which changes the phase in place through Step and returns effects; the feed then
 * turns those into deadlines and into the hand-over from shown to fading. Signals that carry a
 * time also run the timers, after their own transition. tooltip_needs_frames reads the same phase
 * and fade times without changing them.
 */
#include "zarn/src/runtime/input/tooltip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zarn/src/runtime/elements/deadlines.h"

namespace zarn {

namespace {

// A pending bubble this close to its time counts as due.
constexpr double kDueSlack = 0.000001;

using namespace tooltip_phase;
using Effects = std::vector<TooltipEffect>;

struct Step {
  TooltipPhase& phase;
  double delay;
  double reshow;
  Effects out;

  const TooltipTarget* target() const { return tooltip_phase_target(phase); }

  void wake(double now) { out.push_back(tooltip_effect::WakeAt{now + delay}); }
  void hide() { out.push_back(tooltip_effect::Hide{}); }

  // The pointer has nothing to show. A visible bubble hides and leaves a warm window if reshow is
  // positive, a warm window still open is kept, and a pending or suppressed target is forgotten
  // without any effect, so a wake-up already asked for is not withdrawn here.
  void no_target(double now) {
    if (std::holds_alternative<Showing>(phase)) {
      hide();
      if (reshow > 0)
        phase = Warm{now + reshow};
      else
        phase = Idle{};
      return;
    }
    if (const Warm* w = std::get_if<Warm>(&phase); w && w->until >= now) return;
    phase = Idle{};
  }

  void hover(TooltipTarget s, double now) {
    if (std::holds_alternative<Idle>(phase) || std::holds_alternative<Warm>(phase)) {
      const Warm* w = std::get_if<Warm>(&phase);
      if (w && w->until >= now) {
        phase = Showing{now, std::move(s)};
      } else {
        phase = Pending{now, std::move(s)};
        wake(now);
      }
      return;
    }
    // Pending, showing and suppressed phases carry a target, so the pointer is not null here. The
    // same target changes nothing: a pending wait keeps its start time and a suppressed target
    // stays quiet.
    if (*target() == s) return;
    if (std::holds_alternative<Showing>(phase)) {
      hide();
      // With a reshow window the bubble moves straight to the new target. Without one the code
      // falls through to a fresh wait, giving the effects hide, then wake.
      if (reshow > 0) {
        phase = Showing{now, std::move(s)};
        return;
      }
    }
    wake(now);
    phase = Pending{now, std::move(s)};
  }

  void suppress(TooltipTarget s, double now) {
    if (std::holds_alternative<Idle>(phase) || std::holds_alternative<Warm>(phase)) {
      if (const Warm* w = std::get_if<Warm>(&phase); !w || w->until < now) phase = Idle{};
      return;
    }
    // Suppression takes hold just for the target the phase already has; another one counts as the
    // pointer having left.
    if (*target() != s) {
      no_target(now);
      return;
    }
    if (std::holds_alternative<Showing>(phase)) hide();
    phase = Suppressed{std::move(s)};
  }

  // With a delay of 0.5, a wait begun at 2.0 is due at 2.5, and the slack also accepts 2.4999995,
  // so a wake-up that lands a hair early still shows the bubble. A delay of 0 shows it in the same
  // step as the hover.
  void timers(double now) {
    if (const Warm* w = std::get_if<Warm>(&phase); w && now > w->until) {
      phase = Idle{};
    } else if (Pending* p = std::get_if<Pending>(&phase); p && now + kDueSlack >= p->since + delay) {
      phase = Showing{now, std::move(p->target)};
    }
  }
};

}  // namespace

const TooltipTarget* tooltip_phase_target(const TooltipPhase& phase) {
  if (const auto* p = std::get_if<Pending>(&phase)) return &p->target;
  if (const auto* s = std::get_if<Showing>(&phase)) return &s->target;
  if (const auto* q = std::get_if<Suppressed>(&phase)) return &q->target;
  return nullptr;
}

bool tooltip_cancellable(const TooltipPhase& phase) { return tooltip_phase_target(phase) != nullptr; }

std::vector<TooltipEffect> tooltip_step(TooltipPhase& phase, TooltipSignal signal, double delay, double reshow_window) {
  Step s{phase, delay, reshow_window, {}};
  // Input carries no time, so this path returns before the timers. Idle and warm phases pass
  // through unchanged.
  if (std::holds_alternative<tooltip_signal::Activity>(signal)) {
    if (const Pending* p = std::get_if<Pending>(&phase)) {
      phase = Suppressed{p->target};
    } else if (const Showing* w = std::get_if<Showing>(&phase)) {
      phase = Suppressed{w->target};
      s.hide();
    }
    return std::move(s.out);
  }
  double now = 0;
  if (auto* o = std::get_if<tooltip_signal::Outside>(&signal)) {
    // Outside keeps a suppressed target quiet, whereas NoTarget releases it.
    if (std::holds_alternative<Suppressed>(phase)) return {};
    now = o->now;
    s.no_target(now);
  } else if (auto* n = std::get_if<tooltip_signal::NoTarget>(&signal)) {
    now = n->now;
    s.no_target(now);
  } else if (auto* h = std::get_if<tooltip_signal::Hover>(&signal)) {
    now = h->now;
    s.hover(std::move(h->target), now);
  } else if (auto* q = std::get_if<tooltip_signal::Suppress>(&signal)) {
    now = q->now;
    s.suppress(std::move(q->target), now);
  }
  s.timers(now);
  return std::move(s.out);
}

void tooltip_feed(TooltipState& state, std::vector<double>& deadlines, const TooltipTiming& timing, bool reduced_motion,
                  double now, TooltipSignal signal) {
  for (const TooltipEffect& e : tooltip_step(state.phase, std::move(signal), timing.delay, timing.reshow_window)) {
    if (const auto* w = std::get_if<tooltip_effect::WakeAt>(&e)) {
      // Whole nanoseconds, as the event loop's timers count them.
      const double d = std::round(std::max(w->time - now, 0.0) * 1e9) / 1e9;
      deadline_insert(deadlines, now + d);
      continue;
    }
    state.visible.reset();
    std::optional<TooltipBubble> shown = std::exchange(state.shown, std::nullopt);
    if (shown && timing.fade_out > 0 && !reduced_motion) {
      state.fading = std::move(shown);
      state.fade_start = now;
    } else {
      // Also drops an older bubble that was still fading, so one hide never leaves two behind.
      state.fading.reset();
    }
  }
}

// Uses the same slack as the timers, so no frames are asked for once the next timed step would
// show the bubble. A bubble shown at 3.0 with a fade-in of 0.2 needs frames until 3.2; after that
// an older bubble's fade-out is still checked.
TooltipFrames tooltip_needs_frames(const TooltipState& state, const TooltipTiming& timing, double now) {
  if (const auto* p = std::get_if<Pending>(&state.phase); p && now + kDueSlack < p->since + timing.delay)
    return {true, p->since + timing.delay};
  if (const auto* s = std::get_if<Showing>(&state.phase); s && s->since + timing.fade_in > now)
    return {true, s->since + timing.fade_in};
  if (state.fading && state.fade_start + timing.fade_out > now) return {true, state.fade_start + timing.fade_out};
  return {};
}

}  // namespace zarn
