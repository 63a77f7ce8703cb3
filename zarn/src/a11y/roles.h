#pragma once
// Which role an element's node gets, from its role name and twelve facts about it; none means
// the element has no node and its children hang under the nearest ancestor that has one.
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarn/src/a11y/node.h"
#include "zarn/src/a11y/view.h"

namespace zarn {

// Whether the text holds anything but ASCII white space.
bool has_non_space(std::string_view s);

struct A11yRoleFacts {
  bool pointer_interactive = false;  // press, double press, hover, drag or drag-out handler
  bool focusable = false;
  bool editable = false;  // a text field
  bool multi_line = false;
  bool secure = false;
  bool scroll_viewport = false;
  bool modal = false;
  bool is_default = false;
  bool labelled = false;  // a label with a non-space character
  bool keyed = false;     // an own key
  bool shows_text = false;
  bool shows_image = false;
};

std::optional<A11yRole> a11y_role_for_element(std::string_view role_name, const A11yRoleFacts& f);
std::optional<A11yRole> a11y_group_role(const A11yRoleFacts& f);

A11yRoleFacts a11y_role_facts(const A11yView& v, uint32_t index);
// The role, with a focusable element that can take focus always given a node (group).
std::optional<A11yRole> a11y_node_role(const A11yView& v, uint32_t index);

}  // namespace zarn
