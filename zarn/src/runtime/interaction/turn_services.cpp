/*
 * Carries out what handlers left in a turn's effects and gives host callbacks the same route
 * outside a turn. Requests are moved out as they are taken, so none is acted on twice. Work that
 * must show on screen sets `rebuild_needed` for a later commit and `frame_request_pending`, which
 * the turn reads after the focus and look requests to keep frames coming.
 */
#include "zarn/src/runtime/interaction/turn_services.h"

#include <utility>

#include "zarn/src/platform/open_url.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/interaction/host_drags.h"
#include "zarn/src/runtime/interaction/interaction_view.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

void turn_open_urls(const InteractionView& rt, std::vector<UrlRequest> urls) {
  if (urls.empty()) return;
  if (rt.opens_urls) {
    open_urls(urls);
    return;
  }
  for (UrlRequest& u : urls) rt.opened_urls.push_back(std::move(u.address));
}

void handler_focus_requests_take(const InteractionView& rt, TurnEffects& effects) {
  // The blur runs before the queued keys, so they are routed once focus is already gone.
  if (std::exchange(effects.blur_request, false)) {
    if (focused_key(rt.input.focus)) {
      rt.move_focus(std::nullopt, rt.input.focus.visible);
      rt.rebuild_needed = true;
      rt.frame_request_pending = true;
    }
    focus_set_state(rt.input.focus, focus_request::ForgetLastFocused{});
  }
  if (effects.queued_keys.empty()) return;
  const InputTables t = rt.input_tables();
  for (const KeyEvent& key : std::exchange(effects.queued_keys, {})) key_event_route(rt.input, t, key, false);
  rt.frame_request_pending = true;
}

void handler_look_requests_take(const InteractionView& rt, TurnEffects& effects) {
  if (std::optional<std::pair<std::string, std::string>> families = std::exchange(effects.font_families, std::nullopt)) {
    set_font_family_override(families->first, families->second);
    // The override alone changes no measured text; the next turn's entry syncs the families and
    // marks the old layouts stale.
    if (rt.build.text && text_families_pending(*rt.build.text)) {
      rt.rebuild_needed = true;
      rt.frame_request_pending = true;
    }
  }
  // 2 means no request: with `dark` at 1, asking for 1 or leaving 2 changes nothing, while 0
  // rebuilds.
  const uint8_t dark = std::exchange(effects.dark_appearance, uint8_t(2));
  if (dark != 2 && dark != rt.request.dark) {
    rt.request.dark = dark;
    rt.rebuild_needed = true;
    rt.frame_request_pending = true;
  }
}

void finished_drag_take(const InteractionView& rt) {
  if (!rt.finished_drag) return;
  // The key is moved out first because the reset destroys the drag that owns it.
  std::string key = std::move(rt.finished_drag->key);
  rt.finished_drag.reset();
  push_interaction(rt.input.interactions, interaction::DragEnd{std::move(key), DropOutcome::Cancelled});
}

double runtime_clock_now(const std::optional<Instant>& origin, double virtual_now) {
  if (!origin) return virtual_now;
  const Instant now = monotonic_now();
  // With the origin at 5 s, a reading of 3.5 s gives 0 and one of 7.25 s gives 2.25.
  if (now < *origin) return 0;
  return std::chrono::duration<double>(now - *origin).count();
}

void host_invoke_handler(const InteractionView& rt, const std::function<void(Cx&)>& callback,
                         const std::function<void(TurnEffects&)>& apply) {
  HandlerRequestsSeed seed = rt.input_tables().handler_seed;
  seed.state = rt.state;  // host hooks belong to the running application
  seed.frame_time = rt.clock_now();
  seed.clock_time = seed.frame_time;
  Cx cx = handler_requests_new(seed);
  callback(cx);
  // Its menus, pages, clipboard and window requests act now, not a turn later.
  if (apply) apply(cx.effects);
  // Merging comes after `apply`, which works on the same record, so only what it left waits for
  // the next turn.
  turn_effects_merge(rt.effects, std::move(cx.effects));
  rt.rebuild_needed = true;
}

}  // namespace zarn
