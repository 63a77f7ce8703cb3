/*
 * Formats numbers, lengths, colours and text as the CSS and HTML source the export writes. A
 * number is first rounded to two decimals and then printed by rounded_text; css_px, css_percent
 * and css_percent_of add their unit to that. The css_dimension overloads pick the unit by the
 * value's kind, and css_box_shorthand joins four such results. Nothing here keeps state, so the
 * calls need no order.
 */
#include "zarn/src/runtime/web/export/css.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "zarn-base/src/color_text.h"
#include "zarn-base/src/number_text.h"

namespace zarn {
namespace {

// The integer-or-shortest branches of the number rule, for a value already rounded.
std::string rounded_text(float r) {
  if (r == std::trunc(r)) {
    // The limits are tested before the cast, because converting a float outside the int64_t range
    // is undefined. As floats both literals are 2^63 in magnitude, and infinities end here too.
    if (r >= 9.2233720e18f) return "9223372036854775807";
    if (r <= -9.2233720e18f) return "-9223372036854775808";
    return std::to_string(static_cast<int64_t>(r));  // -0 prints 0
  }
  return shortest_text(r);
}

// round(v × 100 × 100) / 100, multiplied step by step in single precision.
float percent_of_fraction(float f) { return round_half_away(f * 100.0f * 100.0f) / 100.0f; }

}  // namespace

bool has_decl(const CssDecls& decls, std::string_view name) {
  for (const CssDecl& d : decls)
    if (d.name == name) return true;
  return false;
}

std::string css_number(float v) { return rounded_text(round_scaled(v, 100.0f)); }

std::string css_px(float v) {
  // Compares the unrounded value, so a caller that drops "0" still writes a tiny length.
  if (v == 0.0f) return "0";
  return css_number(v) + "px";
}

std::string css_percent(float fraction) { return rounded_text(percent_of_fraction(fraction)) + "%"; }

std::optional<std::string> css_dimension(const layout::Dimension& d) {
  switch (d.kind) {
    case layout::DimensionKind::kLength: return css_px(d.value);
    case layout::DimensionKind::kPercent: return css_percent(d.value);
    case layout::DimensionKind::kAuto: return std::string("auto");
    default: return std::nullopt;
  }
}

std::optional<std::string> css_dimension(const layout::LengthPercentage& d) {
  return d.kind == layout::LengthPercentageKind::kLength ? css_px(d.value) : css_percent(d.value);
}

std::optional<std::string> css_dimension(const layout::LengthPercentageAuto& d) {
  switch (d.kind) {
    case layout::LengthPercentageAutoKind::kLength: return css_px(d.value);
    case layout::LengthPercentageAutoKind::kPercent: return css_percent(d.value);
    case layout::LengthPercentageAutoKind::kAuto: return std::string("auto");
  }
  return std::nullopt;
}

std::string css_color(const Color& c) {
  std::string hex = color_hex(c.r, c.g, c.b, c.a);
  // Counts on color_hex writing alpha as the last two digits: "#336699ff" becomes "#336699".
  if (hex.ends_with("ff")) hex.resize(hex.size() - 2);
  return hex;
}

std::string css_keyword(std::string_view variant) {
  std::string out;
  for (size_t i = 0; i < variant.size(); ++i) {
    const char c = variant[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) out.push_back('-');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> css_box_shorthand(const CssSides& sides) {
  std::array<std::string, 4> s;
  for (int i = 0; i < 4; ++i) s[i] = sides[i].value_or("0");
  // Sides are compared as text, so four times "0%" is still written. Sides of 4px, 8px, 4px and
  // 8px give "4px 8px".
  if (s[0] == "0" && s[1] == "0" && s[2] == "0" && s[3] == "0") return std::nullopt;
  if (s[0] == s[2] && s[1] == s[3]) return s[0] == s[1] ? s[0] : s[0] + " " + s[1];
  return s[0] + " " + s[1] + " " + s[2] + " " + s[3];
}

std::string css_percent_of(float length, float reference) {
  // Written as a negation so that a NaN reference takes the pixel branch as well. A length of 30
  // against 120 gives "25%".
  if (!(reference > 0.0f)) return css_px(length);
  return rounded_text(percent_of_fraction(length / reference)) + "%";
}

std::string html_escape(std::string_view text) {
  // Single quotes pass unchanged, so an attribute that takes the result must be in double quotes.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string css_string(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // A "<" could close the style element; control characters end or bend the string.
    if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\\') {
      char buf[8];
      // The trailing space ends the escape; without it a following hex digit would be read as part
      // of the code point. "<b" gives "\3c b".
      std::snprintf(buf, sizeof buf, "\\%x ", c);
      out += buf;
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace zarn
