/*
 * Stores callbacks and input settings on an element while a tree is being built. The handler
 * builders go through one helper that writes the slot picked by a member pointer; the focus
 * fallback goes into the props instead. Elements are taken and returned by value, so calls nest or
 * chain, and setting the same slot again replaces what was there.
 */
#include "zarn/src/el/input_builders.h"

#include <memory>
#include <utility>

#include "zarn/src/el/props.h"

namespace zarn {
namespace {

// `slot` names the ElHandlers field to fill, so one body serves every event. Passing the wrong
// member still compiles, since the fields share the type Handler.
El with(El e, Handler ElHandlers::*slot, Handler handler) {
  e.handlers.mut().*slot = std::move(handler);
  return e;
}

}  // namespace

El el_on_key(El e, Handler handler) { return with(std::move(e), &ElHandlers::on_key, std::move(handler)); }
El el_on_key_up(El e, Handler handler) { return with(std::move(e), &ElHandlers::on_key_up, std::move(handler)); }
El el_on_wheel(El e, Handler handler) { return with(std::move(e), &ElHandlers::on_wheel, std::move(handler)); }
El el_on_magnify(El e, Handler handler) { return with(std::move(e), &ElHandlers::on_magnify, std::move(handler)); }
El el_on_rotate(El e, Handler handler) { return with(std::move(e), &ElHandlers::on_rotate, std::move(handler)); }
El el_on_smart_magnify(El e, Handler handler) {
  return with(std::move(e), &ElHandlers::on_smart_magnify, std::move(handler));
}
El el_on_drag(El e, Handler handler) { return with(std::move(e), &ElHandlers::on_drag, std::move(handler)); }
El el_on_link_secondary(El e, Handler handler) {
  return with(std::move(e), &ElHandlers::on_link_secondary, std::move(handler));
}
El el_on_window_focus(El e, Handler handler) {
  return with(std::move(e), &ElHandlers::on_window_focus, std::move(handler));
}
El el_on_window_paste(El e, Handler handler) {
  return with(std::move(e), &ElHandlers::on_window_paste, std::move(handler));
}
El el_on_window_text_input(El e, Handler handler) {
  return with(std::move(e), &ElHandlers::on_window_text_input, std::move(handler));
}

El el_focus_fallback(El e, std::string container_key) {
  e.props.mut().focus.mut().focus_return_key = std::move(container_key);
  return e;
}

El el_spellcheck(El e, bool on, std::function<void(Cx&, bool on)> on_change) {
  // The setting is built whole and const, so a later call swaps in a new object and never edits
  // one that is already shared.
  e.handlers.mut().spellcheck = std::make_shared<const SpellcheckSetting>(SpellcheckSetting{on, std::move(on_change)});
  return e;
}

}  // namespace zarn
