#pragma once
// Key references: how one element names another for assistive technologies (labelled-by,
// described-by, active descendant). A reference is an element's whole key path, its own key, or
// its own key after some of its ancestors' keys ("row/name"), positional segments skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/a11y/view.h"

namespace zarn {

bool key_reference_matches(std::string_view ref, std::string_view key_path, std::optional<std::string_view> own_key);

// The element `ref` names, looked for in the subtree of each ancestor of `index` from the
// parent outwards; none for an element without a parent, and none when the match is leaving.
std::optional<uint32_t> a11y_resolve_key_ref(const A11yView& v, uint32_t index, std::string_view ref);

// The element named by the element's active-descendant reference: its own descendants first,
// then the whole table.
std::optional<uint32_t> a11y_resolve_active_descendant(const A11yView& v, uint32_t index);

// Pre-order: the end of the run of indices that make up the subtree of `index`.
uint32_t a11y_subtree_end(const A11yView& v, uint32_t index);

}  // namespace zarn
