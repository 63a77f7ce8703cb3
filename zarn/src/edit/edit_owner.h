#pragma once
// Binding a field to the application's own buffer: the owner finds the buffer in the state that
// handlers run on, so the field's edits land where the view reads its text from.
#include <memory>
#include <typeinfo>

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

}  // namespace zarn
