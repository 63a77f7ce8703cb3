/*
 * Turns an engine style into a list of CSS declarations and skips the defaults it tests for.
 * layout_css goes through the style's fields in a fixed order and hands them to Writer, which
 * collects the list and drops dimensions that have no CSS form. Enum values pass through the name
 * functions, whose capitalised names css_keyword then turns into hyphenated keywords.
 */
#include "zarn/src/runtime/web/export/layout_css.h"

namespace zarn {
namespace {

using namespace layout;

const char* direction_name(FlexDirection d) {
  switch (d) {
    case FlexDirection::kRow: return "Row";
    case FlexDirection::kColumn: return "Column";
    case FlexDirection::kRowReverse: return "RowReverse";
    case FlexDirection::kColumnReverse: return "ColumnReverse";
  }
  return "Row";
}

const char* wrap_name(FlexWrap w) {
  switch (w) {
    case FlexWrap::kNoWrap: return "NoWrap";
    case FlexWrap::kWrap: return "Wrap";
    case FlexWrap::kWrapReverse: return "WrapReverse";
  }
  return "NoWrap";
}

const char* item_name(ItemAlign a) {
  // An entry's position must equal its enumerator's value, and the divisor must equal the table's
  // length; reordering either side would give wrong keywords.
  static const char* const names[] = {"Normal",    "Start",   "End",    "FlexStart", "FlexEnd",
                                      "SelfStart", "SelfEnd", "Center", "Baseline",  "Stretch"};
  return names[static_cast<int>(a) % 10];
}

const char* content_name(ContentAlign a) {
  // Same index rule as in item_name but another order: index 5 is "Center" here and "SelfStart"
  // there.
  static const char* const names[] = {"Normal", "Start",   "End",          "FlexStart",   "FlexEnd",
                                      "Center", "Stretch", "SpaceBetween", "SpaceEvenly", "SpaceAround"};
  return names[static_cast<int>(a) % 10];
}

std::string with_safety(const char* name, AlignSafety safety) {
  return (safety == AlignSafety::kSafe ? "safe " : "") + css_keyword(name);
}

// Null means no declaration, which layout_css tests before it adds one.
const char* overflow_value(Overflow o) {
  switch (o) {
    case Overflow::kClip: return "clip";
    case Overflow::kHidden: return "hidden";
    case Overflow::kScroll: return "auto";  // a scroll container scrolls only when it must
    case Overflow::kVisible: return nullptr;
  }
  return nullptr;
}

struct Writer {
  CssDecls out;
  void add(std::string_view name, std::string value) { out.push_back({name, std::move(value)}); }
  // A dimension unless it has no form or formats as `skip`.
  template <class T>
  void dim(std::string_view name, const T& d, std::string_view skip) {
    std::optional<std::string> v = css_dimension(d);
    // The comparison is on the formatted text: with a skip of "0", a zero length is dropped, while
    // a zero percentage prints "0%" and is written.
    if (v && *v != skip) add(name, std::move(*v));
  }
  template <class T>
  void sides(std::string_view name, const Rect<T>& r) {
    if (std::optional<std::string> v = css_box_shorthand(css_side_values(r.top, r.right, r.bottom, r.left)))
      add(name, std::move(*v));
  }
};

}  // namespace

CssDecls layout_css(const FullStyle& s, bool root) {
  Writer w;
  switch (s.display) {
    // Flex comes from the base rule and needs no declaration; kinds not named here become block.
    case Display::kFlex: break;
    case Display::kGrid: w.add("display", "grid"); break;
    case Display::kNone: w.add("display", "none"); break;
    default: w.add("display", "block");
  }
  if (s.flex_direction != FlexDirection::kRow) w.add("flex-direction", css_keyword(direction_name(s.flex_direction)));
  if (s.flex_wrap != FlexWrap::kNoWrap) w.add("flex-wrap", css_keyword(wrap_name(s.flex_wrap)));
  if (s.align_items.keyword != ItemAlign::kNormal)
    w.add("align-items", with_safety(item_name(s.align_items.keyword), s.align_items.safety));
  // Presence decides here, not the keyword: a set value is written even when its keyword is
  // kNormal.
  if (s.align_self) w.add("align-self", with_safety(item_name(s.align_self->keyword), s.align_self->safety));
  if (s.justify_content.keyword != ContentAlign::kNormal)
    w.add("justify-content", with_safety(content_name(s.justify_content.keyword), s.justify_content.safety));
  if (s.align_content.keyword != ContentAlign::kNormal)
    w.add("align-content", css_keyword(content_name(s.align_content.keyword)));
  // The gap's height is the space between rows, its width the space between columns.
  w.dim("row-gap", s.gap.height, "0");
  w.dim("column-gap", s.gap.width, "0");
  if (s.flex_grow != 0.0f) w.add("flex-grow", css_number(s.flex_grow));
  if (s.flex_shrink != 1.0f) w.add("flex-shrink", css_number(s.flex_shrink));
  w.dim("flex-basis", s.flex_basis, "auto");
  // Insets are written for absolute elements only. The others are relative by the base rule, where
  // an inset would shift them.
  if (s.position == Position::kAbsolute) {
    w.add("position", "absolute");
    w.dim("left", s.inset.left, "auto");
    w.dim("right", s.inset.right, "auto");
    w.dim("top", s.inset.top, "auto");
    w.dim("bottom", s.inset.bottom, "auto");
  }
  // The walk may append a height of 100vh to the root's list after this call.
  if (root) {
    w.add("width", "100%");
  } else {
    w.dim("width", s.size.width, "auto");
    w.dim("height", s.size.height, "auto");
    w.dim("min-width", s.min_size.width, "auto");
    w.dim("min-height", s.min_size.height, "auto");
    w.dim("max-width", s.max_size.width, "auto");
    w.dim("max-height", s.max_size.height, "auto");
  }
  if (s.aspect_ratio) w.add("aspect-ratio", css_number(*s.aspect_ratio));
  w.sides("margin", s.margin);
  w.sides("padding", s.padding);
  // The widths are enough to reserve the space, since the base rule already makes the border solid
  // and transparent.
  w.sides("border-width", s.border);
  if (const char* v = overflow_value(s.overflow_x)) w.add("overflow-x", v);
  if (const char* v = overflow_value(s.overflow_y)) w.add("overflow-y", v);
  // A member is not moved implicitly on return, so std::move saves a copy of the list.
  return std::move(w.out);
}

}  // namespace zarn
