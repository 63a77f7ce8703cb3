#pragma once
// What the static page keeps of an element's meaning for assistive technologies: landmark roles
// as landmark elements, headings as h1 to h6, keys as ids, labels, and which elements are
// controls, from which page mode derives the text-selection rules.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// The HTML element of a landmark role ("navigation" gives "nav"); none for other roles.
std::optional<std::string_view> landmark_tag(std::string_view role);
// "h1" to "h6" by heading level: none gives "h2", 0 "h1", 6 or more "h6".
std::string_view heading_tag(std::optional<uint32_t> level);
// The key as an id when it begins with an ASCII letter and holds only letters, digits, "-"
// and "_".
std::optional<std::string> html_id_from_key(std::optional<std::string_view> key);
// The accessibility label when it holds something besides white space, whole.
std::optional<std::string_view> export_label(const ElementRecord& r);
// Pressable, draggable, editable, focusable or of a control role.
bool is_control(const ElementRecord& r);
// Page mode: whether each element's text may be selected, parents before children.
std::vector<uint8_t> selectable_mask(std::span<const ElementRecord> elements);

}  // namespace zarn
