#pragma once
// Builders for the handlers that hear keys, wheels, gestures and the window's own input. A
// handler returning a bool answers whether it took the event: a declined key goes on to the
// element's ancestors and then to the built-in keys, a declined release to the next listener,
// a declined wheel step or gesture to the next element under the pointer and then to
// scrolling. A handler returning nothing takes every event.
#include <functional>
#include <string>

#include "zarn/src/el/el.h"
#include "zarn/src/el/handlers.h"

namespace zarn {

// Keys pressed while the element or something inside it has the focus (`KeyStroke` and
// `KeyboardInput`; the context says the key's target and physical code).
El el_on_key(El e, Handler handler);
// Releases of keys pressed while focus was inside the element, or is now.
El el_on_key_up(El e, Handler handler);
// Wheel steps over the element (`Wheel`).
El el_on_wheel(El e, Handler handler);
// Trackpad pinches and turns over the element (`Gesture`).
El el_on_magnify(El e, Handler handler);
El el_on_rotate(El e, Handler handler);
// A double tap on a trackpad over the element (`Gesture`, kind SmartMagnify).
El el_on_smart_magnify(El e, Handler handler);
// Presses dragged across the element (`Drag`): start, moves and end, in its own coordinates.
El el_on_drag(El e, Handler handler);

// A right-click on a link of the element's text, or the context-menu key while one of its
// links has the focus (`LinkSecondary`: the link's index and where its menu opens).
El el_on_link_secondary(El e, Handler handler);

// On the window's root (a playground story's own root): the window gaining or losing the
// keyboard (`WindowFocus`), a paste that no focused field took (`Paste`) and input-method
// text that no focused field takes (`KeyEdit`).
El el_on_window_focus(El e, Handler handler);
El el_on_window_paste(El e, Handler handler);
El el_on_window_text_input(El e, Handler handler);

// When the element leaves the tree while focus is inside it, focus moves into the element
// whose own key is `container_key` (to its default member when it has one).
El el_focus_fallback(El e, std::string container_key);

// The spellcheck setting of the fields in the element (or of the element, a field): their menu
// offers Spellcheck, checked when `on`, and choosing it calls `on_change` with the other value.
El el_spellcheck(El e, bool on, std::function<void(Cx&, bool on)> on_change);

}  // namespace zarn
