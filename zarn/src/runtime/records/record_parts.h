#pragma once
// An element record's shared parts as input reads them: an absent part reads as its default.
#include "zarn/src/el/handlers.h"
#include "zarn/src/el/props.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

inline const ElHandlers& record_handlers(const ElementRecord& r) {
  static const ElHandlers kNone;
  const ElHandlers* h = r.handlers.get();
  return h ? *h : kNone;
}

inline const FocusRecord& record_focus(const ElementRecord& r) {
  static const FocusRecord kNone;
  const FocusRecord* f = r.focus().get();
  return f ? *f : kNone;
}

inline const ElProps& record_props(const ElementRecord& r) {
  static const ElProps kNone;
  const ElProps* p = r.semantics.get();
  return p ? *p : kNone;
}

// Selectable text that is not a field: the text may be copied and is not secure.
inline bool record_plain_selectable_text(const ElementRecord& r) {
  const TextContent* t = r.text.get();
  return t && t->copyable == 1 && t->secure == 0;
}

// Text carrying links, which take their own presses and focus.
inline bool record_has_links(const ElementRecord& r) {
  const TextContent* text = r.text.get();
  const TextExtras* extras = text ? text->extras.get() : nullptr;
  return extras && !extras->links.empty();
}

// An editable text field: an edit state bound to its owner.
inline bool record_editable(const ElementRecord& r) { return r.edit_state() && r.edit_state()->owner != nullptr; }

}  // namespace zarn
