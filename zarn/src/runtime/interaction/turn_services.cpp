#include "zarn/src/runtime/interaction/turn_services.h"

#include <utility>

#include "zarn/src/platform/open_url.h"
#include "zarn/src/runtime/input/focus_state.h"
#include "zarn/src/runtime/input/handler_requests.h"
#include "zarn/src/runtime/input/move_focus.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

void turn_open_urls(Runtime& rt, std::vector<UrlRequest> urls) {
  if (urls.empty()) return;
  if (rt.opens_urls) {
    open_urls(urls);
    return;
  }
  for (UrlRequest& u : urls) rt.opened_urls.push_back(std::move(u.address));
}

void handler_focus_requests_take(Runtime& rt, TurnEffects& effects) {
  if (std::exchange(effects.blur_request, false)) {
    if (focused_key(rt.input.focus)) {
      move_focus(runtime_input_view(rt), std::nullopt, rt.input.focus.visible);
      rt.rebuild_needed = true;
      rt.frame_request_pending = true;
    }
    focus_set_state(rt.input.focus, focus_request::ForgetLastFocused{});
  }
  if (effects.queued_keys.empty()) return;
  const InputTables t = runtime_input_tables(rt);
  for (const KeyEvent& key : std::exchange(effects.queued_keys, {})) key_event_route(rt.input, t, key, false);
  rt.frame_request_pending = true;
}

void handler_look_requests_take(Runtime& rt, TurnEffects& effects) {
  if (std::optional<std::pair<std::string, std::string>> families = std::exchange(effects.font_families, std::nullopt)) {
    set_font_family_override(families->first, families->second);
    if (rt.build.text && text_families_pending(*rt.build.text)) {
      rt.rebuild_needed = true;
      rt.frame_request_pending = true;
    }
  }
  const uint8_t dark = std::exchange(effects.dark_appearance, uint8_t(2));
  if (dark != 2 && dark != rt.request.dark) {
    rt.request.dark = dark;
    rt.rebuild_needed = true;
    rt.frame_request_pending = true;
  }
}

void finished_drag_take(Runtime& rt) {
  if (!rt.finished_drag) return;
  std::string key = std::move(rt.finished_drag->key);
  rt.finished_drag.reset();
  push_interaction(rt.input.interactions, interaction::DragEnd{std::move(key), DropOutcome::Cancelled});
}

double runtime_clock_now(const Runtime& rt) {
  if (!rt.clock_origin) return rt.now;
  const Instant now = monotonic_now();
  if (now < *rt.clock_origin) return 0;
  return std::chrono::duration<double>(now - *rt.clock_origin).count();
}

void host_invoke_handler(Runtime& rt, const std::function<void(Cx&)>& callback) {
  HandlerRequestsSeed seed = runtime_input_tables(rt).handler_seed;
  seed.state = rt.state;  // host hooks belong to the running application
  seed.frame_time = runtime_clock_now(rt);
  seed.clock_time = seed.frame_time;
  Cx cx = handler_requests_new(seed);
  callback(cx);
  turn_effects_merge(rt.effects, std::move(cx.effects));
  rt.rebuild_needed = true;
}

}  // namespace zarn
