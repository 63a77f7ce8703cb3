/*
 * Wraps typed callbacks into an element's handlers and hands the element back.
 */
#include "zarn/src/app/event_builders.h"

#include <utility>

#include "zarn/src/runtime/records/interaction.h"

namespace zarn {

El el_on_hover_change(El e, std::function<void(Cx&, bool hovered)> fn) {
  e.handlers.mut().on_hover_change = Handler::make([fn = std::move(fn)](Cx& cx, const Interaction& i) {
    if (const auto* h = i.get_if<interaction::HoverChange>()) fn(cx, h->hovered);
  });
  return e;
}

El el_on_scroll(El e, ScrollObserverFn fn) {
  // An empty fn stores a default ScrollObserver, which replaces one set earlier.
  e.handlers.mut().on_scroll = fn ? ScrollObserver::make(std::move(fn)) : ScrollObserver{};
  return e;
}

}  // namespace zarn
