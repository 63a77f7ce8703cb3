#pragma once
// Binding a field to the application's own buffer: the owner finds the buffer in the state that
// handlers run on, or holds the object it lives in, so the field's edits land where the view
// reads its text from.
#include <memory>
#include <typeinfo>
#include <utility>

#include "zarn/src/edit/edit_state.h"

namespace zarn {

// `buffer_of` (State&) → EditState*; a state of another type has no buffer for this field.
template <class State, class F>
std::shared_ptr<EditOwner> edit_owner(F buffer_of) {
  auto owner = std::make_shared<EditOwner>();
  owner->buffer = [f = std::move(buffer_of)](void* object, const std::type_info* type) -> EditState* {
    if (!object || !type || *type != typeid(State)) return nullptr;
    return f(*static_cast<State*>(object));
  };
  return owner;
}

// A buffer inside an object of the view's own, not the handlers' state: `keep` holds that object
// for as long as a record of the field can reach the buffer, since the last build's records
// outlive a state made anew.
inline std::shared_ptr<EditOwner> edit_owner_kept(std::shared_ptr<void> keep, EditState& buffer) {
  auto owner = std::make_shared<EditOwner>();
  owner->buffer = [keep = std::move(keep), b = &buffer](void*, const std::type_info*) { return b; };
  return owner;
}

}  // namespace zarn
