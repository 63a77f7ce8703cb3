/*
 * Writes accessibility settings into an element's props and returns the element, so calls chain.
 * The label and description references share one boxed record, made on first use; el_accessibility
 * replaces that record whole, so it must come before them in a chain.
 */
#include "zarn/src/el/a11y_builders.h"

#include <utility>

namespace zarn {
namespace {

StateExtra& extra_of(El& e) {
  ElProps& p = e.props.mut();
  if (!p.state_extra) p.state_extra = Box<StateExtra>(StateExtra{});
  return *p.state_extra;
}

}  // namespace

El el_expanded(El e, bool expanded) {
  e.props.mut().expanded = expanded ? 1 : 0;
  return e;
}

El el_selected(El e, bool selected) {
  // Deselecting an element that has no props leaves it without them.
  if (!selected && !e.props.has()) return e;
  e.props.mut().selected = selected ? 1 : 0;
  return e;
}

El el_live(El e, LiveSetting live) {
  e.props.mut().live = live;
  return e;
}

El el_labelled_by(El e, std::string key_ref) {
  extra_of(e).labelled_by = std::move(key_ref);
  return e;
}

El el_described_by(El e, std::string key_ref) {
  extra_of(e).described_by = std::move(key_ref);
  return e;
}

El el_accessibility(El e, StateExtra extra) {
  e.props.mut().state_extra = Box<StateExtra>(std::move(extra));
  return e;
}

}  // namespace zarn
