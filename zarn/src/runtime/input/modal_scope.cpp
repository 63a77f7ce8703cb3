#include "zarn/src/runtime/input/modal_scope.h"

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

namespace {

bool is_caption_buttons(std::span<const ElementRecord> elements, const ElementRecord& r) {
  if (!r.key() || *r.key() != "zarn-caption" || !r.parent || *r.parent >= elements.size()) return false;
  const auto parent_key = elements[*r.parent].key();
  return parent_key && *parent_key == "zarn-frame";
}

}  // namespace

ModalScope modal_scope_flags_compute(const InputTables& t) {
  ModalScope scope;
  const auto& elements = t.elements;
  if (elements.empty()) return scope;

  std::optional<uint32_t> root;
  for (size_t n = elements.size(); n-- > 0;) {
    const uint32_t i = uint32_t(n);
    // The handlers are read in place: this walks the whole table on every commit.
    const ElHandlers* h = elements[i].handlers.get();
    if (h && h->dismiss && !is_exit_masked(t, i) && element_attached(t, i)) {
      root = i;
      break;
    }
  }
  if (!root) return scope;

  std::vector<uint8_t> inside(elements.size(), 0);
  std::vector<uint8_t> leaving(elements.size(), 0);
  for (uint32_t i = 0; i < elements.size(); ++i) {
    leaving[i] = is_exit_masked(t, i) ? 1 : 0;
    // The caption buttons of the window frame stay usable while a modal is open.
    inside[i] = (i >= *root || is_caption_buttons(elements, elements[i])) ? 1 : 0;
  }

  // Whether some element whose own key is `key` is inside.
  auto anchor_inside = [&](const std::string& key) {
    for (uint32_t k = 0; k < elements.size(); ++k) {
      if (inside[k] && elements[k].key() && *elements[k].key() == key) return true;
    }
    return false;
  };

  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t i = 0; i < elements.size(); ++i) {
      if (inside[i] || leaving[i]) continue;
      const ElementRecord& r = elements[i];
      bool join = r.parent && *r.parent < elements.size() && inside[*r.parent];
      // Anchored pop-overs follow their anchor into the scope.
      if (!join) {
        const auto& anchor = record_props(r).anchor;
        join = anchor && anchor->anchor_key && anchor_inside(*anchor->anchor_key);
      }
      if (join) {
        inside[i] = 1;
        changed = true;
      }
    }
  }
  scope.inside_scope = std::move(inside);
  scope.scope_root = *root;
  return scope;
}

void modal_scope_flags_update(ModalScope& scope, const InputTables& tables) { scope = modal_scope_flags_compute(tables); }

}  // namespace zarn
