/*
 * Ties fields to edit buffers through a shared identity object whose address alone is compared.
 * Binding asks each field's owner for its live buffer and copies that buffer's identity into the
 * field. The two queries then scan the element table, one to learn whether a buffer has lost its
 * fields, the other to find a field that shows it. They see the identities left by the last bind,
 * so a rebuilt table has to be bound first.
 */
#include "zarn/src/runtime/input/edit_identity.h"

#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {
namespace {

// A binding holds the identity by address; the weak reference taken to compare it is dropped at once.
bool identity_bound(const EditState& e, const EditIdentity* wanted) {
  if (!e.owner || !e.identity) return false;
  const std::weak_ptr<const EditIdentity> held = e.identity;
  return held.lock().get() == wanted;
}

// An identity the buffer already has is reused, since a new one would cut off the weak references
// held elsewhere.
void identity_adopt(EditState& e, void* state, const std::type_info* type) {
  EditState* live = e.owner && e.owner->buffer ? e.owner->buffer(state, type) : nullptr;
  if (!live) return;
  if (!live->identity) live->identity = std::make_shared<const EditIdentity>();
  e.identity = live->identity;
}

}  // namespace

bool edit_identity_unreferenced(std::span<const ElementRecord> elements,
                                const std::unordered_map<std::string, EditState>& retained,
                                const std::weak_ptr<const EditIdentity>& identity) {
  // Held through both scans, so the address being compared can't be freed and reused meanwhile.
  const std::shared_ptr<const EditIdentity> alive = identity.lock();
  if (!alive) return false;
  for (const ElementRecord& r : elements)
    if (r.edit_state() && identity_bound(*r.edit_state(), alive.get())) return false;
  for (const auto& [key, e] : retained)
    if (identity_bound(e, alive.get())) return false;
  return true;
}

void edit_identities_bind(std::span<ElementRecord> elements, std::span<const uint32_t> fields,
                          std::unordered_map<std::string, EditState>& retained, void* state,
                          const std::type_info* type) {
  for (uint32_t i : fields)
    if (ElementRecord& r = elements[i]; r.edit_state()) identity_adopt(*r.edit_state(), state, type);
  for (auto& [key, e] : retained) identity_adopt(e, state, type);
}

const ElementRecord* edit_identity_field(std::span<const ElementRecord> elements, const std::string& key,
                                         const std::shared_ptr<const EditIdentity>& identity) {
  if (!identity) return nullptr;
  const ElementRecord* first = nullptr;
  for (const ElementRecord& r : elements) {
    if (!record_editable(r) || r.edit_state()->identity != identity) continue;
    if (r.key_path == key) return &r;
    // With fields a and b on one buffer, key b returns b, while key c falls back to a.
    if (!first) first = &r;
  }
  return first;
}

}  // namespace zarn
