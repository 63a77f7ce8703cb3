#pragma once
// Work tied to a field (a drag inside it) holds the field's buffer by a weak identity, so that it
// survives the rebuilds that make the field anew and ends once no field shows the buffer.
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "zarn/src/edit/edit_state.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// True when the buffer behind `identity` is still alive while neither a field of `elements` nor a
// retained one (a row out of its list's window) is bound to it; a buffer gone gives false.
bool edit_identity_unreferenced(std::span<const ElementRecord> elements,
                                const std::unordered_map<std::string, EditState>& retained,
                                const std::weak_ptr<const EditIdentity>& identity);

// Each field of `elements` (`fields` lists them) and each retained one takes the identity of the
// live buffer its owner finds in the handlers' state, created on first use; a field without one
// keeps its copy's.
void edit_identities_bind(std::span<ElementRecord> elements, std::span<const uint32_t> fields,
                          std::unordered_map<std::string, EditState>& retained, void* state,
                          const std::type_info* type);

// The field of `elements` bound to `identity`: the one at `key` when it is, else the first in
// table order; none when no field is.
const ElementRecord* edit_identity_field(std::span<const ElementRecord> elements, const std::string& key,
                                         const std::shared_ptr<const EditIdentity>& identity);

}  // namespace zarn
