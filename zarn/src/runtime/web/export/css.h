#pragma once
// The one form of every value the static page writes: numbers, lengths, percentages, colours and
// keywords of its CSS and inline SVG, and the escapes of its HTML and of CSS strings. Pure: the
// same value always prints the same text.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn-layout/src/engine/style.h"

namespace zarn {

// One CSS declaration; a list of them keeps writing order and the last one of a name counts.
struct CssDecl {
  std::string_view name;
  std::string value;
  bool operator==(const CssDecl&) const = default;
};
using CssDecls = std::vector<CssDecl>;

// A declaration of the name is in the list.
bool has_decl(const CssDecls& decls, std::string_view name);

// Rounded to two decimals (halves away from zero, in single precision); integral values as whole
// numbers ("-0" is "0", beyond 64 bits the nearest limit), others in their shortest positional
// digits: 12.345 gives "12.35", 0.004 gives "0".
std::string css_number(float v);
// "0" for zero, else the number and "px" (0.004 gives "0px").
std::string css_px(float v);
// A fraction as a percentage with two decimals: 0.5 gives "50%", zero "0%".
std::string css_percent(float fraction);
// Lengths, percentages and auto; the content-based kinds have no form here.
std::optional<std::string> css_dimension(const layout::Dimension& d);
std::optional<std::string> css_dimension(const layout::LengthPercentage& d);
std::optional<std::string> css_dimension(const layout::LengthPercentageAuto& d);
// "#rrggbb" when opaque, else "#rrggbbaa", sRGB-encoded.
std::string css_color(const Color& c);
// "SpaceBetween" gives "space-between".
std::string css_keyword(std::string_view variant);

// Sides in the order top, right, bottom, left.
using CssSides = std::array<std::optional<std::string>, 4>;
template <class T>
CssSides css_side_values(const T& top, const T& right, const T& bottom, const T& left) {
  return {css_dimension(top), css_dimension(right), css_dimension(bottom), css_dimension(left)};
}
// The margin, padding or border-width value of four sides (a missing one counts as "0"); none
// when all four are "0". Never the three-value form.
std::optional<std::string> css_box_shorthand(const CssSides& sides);
// The length as a percentage of the reference; in pixels when the reference is not above zero.
std::string css_percent_of(float length, float reference);

// ", &, < and > as entities; everything else as it is.
std::string html_escape(std::string_view text);
// A quoted CSS string that reads back as the text inside a style element: quotes, backslashes,
// control characters and angle brackets escaped as hexadecimal code points.
std::string css_string(std::string_view text);

}  // namespace zarn
