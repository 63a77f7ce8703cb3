#pragma once
// An action an assistive technology asks of an element.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zarn {

namespace a11y_action {
struct Focus {
  std::optional<uint64_t> link;  // the link to focus inside the element's text
};
struct Step {
  int32_t count = 0;  // negative steps down
};
struct SetText {
  std::string text;  // replaces the field's whole text
};
struct ReplaceSelection {
  std::string text;
};
struct SetSelection {
  uint64_t anchor = 0;  // byte offsets into the field's text
  uint64_t focus = 0;
};
struct Reveal {};
struct Scroll {
  uint8_t unit = 0;  // 0 item, 1 page
  int32_t dx = 0;    // -1, 0 or 1
  int32_t dy = 0;
};
struct SetScrollOffset {
  float x = 0;
  float y = 0;
};
}  // namespace a11y_action

using A11yActionKind = std::variant<a11y_action::Focus, a11y_action::Step, a11y_action::SetText,
                                    a11y_action::ReplaceSelection, a11y_action::SetSelection, a11y_action::Reveal,
                                    a11y_action::Scroll, a11y_action::SetScrollOffset>;

}  // namespace zarn
