/*
 * Attaches geometry and scroll callbacks to an element by filling its handler slots. Most builders
 * share one helper; the near-end one writes its handler together with the values that go with it.
 */
#include "zarn/src/el/layout_callbacks.h"

#include <utility>

#include "zarn/src/el/props.h"

namespace zarn {
namespace {

// Replaces whatever the slot held, so an element keeps one handler per kind of report.
El with_report(El e, Handler ElHandlers::*slot, Handler handler) {
  e.handlers.mut().*slot = std::move(handler);
  return e;
}

}  // namespace

El el_on_layout_tx(El e, Handler handler) { return with_report(std::move(e), &ElHandlers::on_layout_tx, std::move(handler)); }
El el_on_window_layout_tx(El e, Handler handler) {
  return with_report(std::move(e), &ElHandlers::on_window_layout_tx, std::move(handler));
}
El el_on_drawn_layout_tx(El e, Handler handler) {
  return with_report(std::move(e), &ElHandlers::on_drawn_layout_tx, std::move(handler));
}
El el_on_visible(El e, Handler handler) { return with_report(std::move(e), &ElHandlers::on_visible, std::move(handler)); }
El el_on_at_end(El e, Handler handler) { return with_report(std::move(e), &ElHandlers::on_at_end, std::move(handler)); }
El el_on_near_end(El e, Handler handler, float threshold, std::optional<std::string> key) {
  // The three fields are set as a unit: a second call without a key also clears the key of the
  // first, and no old threshold survives.
  ElHandlers& h = e.handlers.mut();
  h.on_near_end = std::move(handler);
  h.near_end_threshold = threshold;
  h.near_end_key = std::move(key);
  return e;
}
El el_on_virtual_window(El e, Handler handler) {
  return with_report(std::move(e), &ElHandlers::on_virtual_window, std::move(handler));
}

}  // namespace zarn
