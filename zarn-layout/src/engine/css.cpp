/*
 * Turns the text of one CSS property into a field of the engine's full style. css_apply copies the
 * style and hands the copy to apply, which matches the property name and passes the value to the
 * parser for that kind of value. The parsers build on one another: text is split at the top level,
 * each piece becomes a number with a unit or a keyword, and these become sizes, tracks or grid
 * placements. They report failure by returning false and may leave their output half written, so
 * the copy replaces the caller's style only after success. Names and keywords are compared
 * case-sensitively.
 */
#include "zarn-layout/src/engine/css.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace zarn::layout {

namespace {

// Strips spaces and tabs only; a newline stays in the text and makes a later keyword or number
// comparison fail.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits on spaces outside parentheses and brackets.
std::vector<std::string_view> split_top(std::string_view s, char sep = ' ') {
  // The pieces are views into `s`, so they must not outlive the text it refers to. Depth counts
  // both kinds of bracket together, which keeps "minmax(10px, 1fr)" and "[a b]" each in one piece
  // when splitting on spaces.
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  // The loop runs one step past the end and reads a separator there, so the last piece is pushed
  // by the same code as the others.
  for (size_t i = 0; i <= s.size(); ++i) {
    char c = i < s.size() ? s[i] : sep;
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    if (c == sep && depth == 0) {
      std::string_view part = trim(s.substr(start, i - start));
      // Runs of separators give no empty pieces, so callers may read front() of a piece without a
      // check. Empty input gives an empty list.
      if (!part.empty()) out.push_back(part);
      start = i + 1;
    }
  }
  return out;
}

// A finite number: "nan", "inf" and values beyond a float are refused.
bool parse_number(std::string_view s, float* out) {
  // strtof needs a terminated string, and a view into the middle of a value has no terminator,
  // hence the copy.
  std::string tmp(s);
  char* end = nullptr;
  float v = std::strtof(tmp.c_str(), &end);
  // The whole text must be consumed, so "10x" fails. "1e40" overflows to infinity and fails too.
  // `*out` is written only on success, which lets callers keep a default in it.
  if (end == tmp.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Grid line numbers, spans and repeat counts go no further than browsers take them.
constexpr int64_t kMaxGridInteger = 10000;

// A CSS integer (sign and digits only), clamped to the grid's range.
bool parse_grid_integer(std::string_view s, int32_t* out) {
  // The sign is taken off first and put back at the end, so the loop sees digits only: "+-5" and
  // "1.5" are refused, and so is a sign alone.
  bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Clamping at each digit keeps the running value at or below 10000, so digit strings of any
    // length cannot overflow. "-20000" gives -10000, and the result also fits the 16-bit fields
    // that callers cast it to.
    v = std::min<int64_t>(v * 10 + (c - '0'), kMaxGridInteger);
  }
  *out = int32_t(negative ? -v : v);
  return true;
}

// What starts like a number must be one: custom names never do.
bool numeric_start(std::string_view s) {
  // A sign counts only when a digit or dot follows: "-5" and ".5" start like numbers, while "-foo"
  // and a lone "-" do not. parse_placement relies on this to refuse "1.5" instead of taking it as
  // a line name.
  auto digit_or_dot = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  if (s.empty()) return false;
  if (s.front() == '-' || s.front() == '+') return s.size() > 1 && digit_or_dot(s[1]);
  return digit_or_dot(s.front());
}

// A number with a unit: "10px" (px), "50%" (pct, as a fraction), "0" (px), "2fr" (fr).
enum class Unit { kPx, kPct, kFr };
bool parse_quantity(std::string_view s, Unit* unit, float* v) {
  auto ends = [&](std::string_view suf) {
    // The text must be longer than the suffix, so a bare "px" is not taken as a unit with an empty
    // number; it falls through to the plain number case and fails there.
    return s.size() > suf.size() && s.substr(s.size() - suf.size()) == suf;
  };
  // `*unit` is set before the number is checked, so it means something only when the function
  // returns true.
  if (ends("px")) {
    *unit = Unit::kPx;
    return parse_number(s.substr(0, s.size() - 2), v);
  }
  if (ends("%")) {
    *unit = Unit::kPct;
    if (!parse_number(s.substr(0, s.size() - 1), v)) return false;
    *v /= 100.0f;
    return true;
  }
  if (ends("fr")) {
    *unit = Unit::kFr;
    return parse_number(s.substr(0, s.size() - 2), v);
  }
  *unit = Unit::kPx;
  // Without a unit only zero passes: "0" is a length of 0, while "5" fails even though `*v` has
  // already been written.
  return parse_number(s, v) && *v == 0.0f;
}

bool parse_dimension(std::string_view s, Dimension* d) {
  // The comma form used throughout these parsers assigns the result and then returns true in one
  // statement.
  if (s == "auto") return *d = Dimension::automatic(), true;
  if (s == "max-content") return *d = Dimension::max_content(), true;
  if (s == "min-content") return *d = Dimension::min_content(), true;
  if (s == "fit-content") return *d = Dimension::fit_content(), true;
  Unit u;
  float v;
  // A flex fraction parses as a quantity but has meaning only for grid tracks, so sizes refuse
  // "2fr" here. The length and side parsers below do the same.
  if (!parse_quantity(s, &u, &v) || u == Unit::kFr) return false;
  *d = u == Unit::kPx ? Dimension::length(v) : Dimension::percent(v);
  return true;
}

// Has no keywords, unlike parse_dimension and parse_lpa: "auto" is refused, as padding, borders
// and gaps need a real amount.
bool parse_lp(std::string_view s, LengthPercentage* d) {
  Unit u;
  float v;
  if (!parse_quantity(s, &u, &v) || u == Unit::kFr) return false;
  *d = u == Unit::kPx ? LengthPercentage::length(v) : LengthPercentage::percent(v);
  return true;
}

bool parse_lpa(std::string_view s, LengthPercentageAuto* d) {
  if (s == "auto") return *d = LengthPercentageAuto::automatic(), true;
  Unit u;
  float v;
  if (!parse_quantity(s, &u, &v) || u == Unit::kFr) return false;
  *d = u == Unit::kPx ? LengthPercentageAuto::length(v) : LengthPercentageAuto::percent(v);
  return true;
}

// The four sides of a shorthand: 1 to 4 values, CSS order top right bottom left.
template <typename T, typename F>
bool parse_sides(std::string_view s, Rect<T>* r, F parse) {
  // Each side may itself be a keyword or a quantity; the `parse` argument decides which are
  // allowed, so margins and insets take "auto" and padding does not.
  std::vector<std::string_view> p = split_top(s);
  if (p.empty() || p.size() > 4) return false;
  T v[4];
  for (size_t i = 0; i < p.size(); ++i) {
    if (!parse(p[i], &v[i])) return false;
  }
  // A missing side copies its opposite, and a missing right copies top. "1px 2px 3px" gives top 1,
  // right 2, bottom 3 and left 2. The Rect is then filled in its own order: left, right, top,
  // bottom.
  T top = v[0];
  T right = p.size() > 1 ? v[1] : top;
  T bottom = p.size() > 2 ? v[2] : top;
  T left = p.size() > 3 ? v[3] : right;
  *r = {left, right, top, bottom};
  return true;
}

bool parse_item_align(std::string_view s, ItemAlignment* a) {
  AlignSafety safety = AlignSafety::kDefault;
  // The prefix needs its trailing space, so "safe" alone stays in `s` and matches no name below.
  // substr clips at the end of a short text, so no length check is needed.
  if (s.substr(0, 5) == "safe ") safety = AlignSafety::kSafe, s = trim(s.substr(5));
  else if (s.substr(0, 7) == "unsafe ") safety = AlignSafety::kUnsafe, s = trim(s.substr(7));
  static const std::pair<const char*, ItemAlign> kNames[] = {
      {"normal", ItemAlign::kNormal},       {"start", ItemAlign::kStart},
      {"end", ItemAlign::kEnd},             {"flex-start", ItemAlign::kFlexStart},
      {"flex-end", ItemAlign::kFlexEnd},    {"self-start", ItemAlign::kSelfStart},
      {"self-end", ItemAlign::kSelfEnd},    {"center", ItemAlign::kCenter},
      {"baseline", ItemAlign::kBaseline},   {"stretch", ItemAlign::kStretch}};
  for (const auto& [name, v] : kNames) {
    if (s == name) return *a = {v, safety}, true;
  }
  return false;
}

bool parse_content_align(std::string_view s, ContentAlignment* a) {
  AlignSafety safety = AlignSafety::kDefault;
  if (s.substr(0, 5) == "safe ") safety = AlignSafety::kSafe, s = trim(s.substr(5));
  else if (s.substr(0, 7) == "unsafe ") safety = AlignSafety::kUnsafe, s = trim(s.substr(7));
  // Differs from the item table: "baseline", "self-start" and "self-end" are absent and refused,
  // while the space-distributing keywords exist only here.
  static const std::pair<const char*, ContentAlign> kNames[] = {
      {"normal", ContentAlign::kNormal},           {"start", ContentAlign::kStart},
      {"end", ContentAlign::kEnd},                 {"flex-start", ContentAlign::kFlexStart},
      {"flex-end", ContentAlign::kFlexEnd},        {"center", ContentAlign::kCenter},
      {"stretch", ContentAlign::kStretch},         {"space-between", ContentAlign::kSpaceBetween},
      {"space-evenly", ContentAlign::kSpaceEvenly}, {"space-around", ContentAlign::kSpaceAround}};
  for (const auto& [name, v] : kNames) {
    if (s == name) return *a = {v, safety}, true;
  }
  return false;
}

bool parse_min_track(std::string_view s, MinTrackSizing* m) {
  if (s == "auto") return *m = {MinTrackKind::kAuto, 0}, true;
  if (s == "min-content") return *m = {MinTrackKind::kMinContent, 0}, true;
  if (s == "max-content") return *m = {MinTrackKind::kMaxContent, 0}, true;
  Unit u;
  float v;
  // A track minimum cannot be flexible, so "fr" fails here, whereas parse_max_track accepts it.
  if (!parse_quantity(s, &u, &v) || u == Unit::kFr) return false;
  *m = {u == Unit::kPx ? MinTrackKind::kLength : MinTrackKind::kPercent, v};
  return true;
}

bool parse_max_track(std::string_view s, MaxTrackSizing* m) {
  if (s == "auto") return *m = {MaxTrackKind::kAuto, 0}, true;
  if (s == "min-content") return *m = {MaxTrackKind::kMinContent, 0}, true;
  if (s == "max-content") return *m = {MaxTrackKind::kMaxContent, 0}, true;
  Unit u;
  float v;
  if (!parse_quantity(s, &u, &v)) return false;
  *m = {u == Unit::kPx ? MaxTrackKind::kLength
                       : (u == Unit::kPct ? MaxTrackKind::kPercent : MaxTrackKind::kFraction),
        v};
  return true;
}

bool inner_of(std::string_view s, std::string_view fn, std::string_view* inner) {
  // The minimum length leaves room for both parentheses, so indexing at fn.size() stays in range
  // and the opening and closing characters are distinct. For "repeat(2, 1fr)" and "repeat" the
  // inner text is "2, 1fr".
  if (s.size() < fn.size() + 2 || s.substr(0, fn.size()) != fn || s[fn.size()] != '(' ||
      s.back() != ')') {
    return false;
  }
  *inner = trim(s.substr(fn.size() + 1, s.size() - fn.size() - 2));
  return true;
}

// Tries the two functions first, then a single value. On failure `*t` may hold a new minimum
// beside an old maximum, so callers must drop it.
bool parse_track(std::string_view s, TrackSize* t) {
  std::string_view in;
  if (inner_of(s, "minmax", &in)) {
    std::vector<std::string_view> p = split_top(in, ',');
    return p.size() == 2 && parse_min_track(p[0], &t->min) && parse_max_track(p[1], &t->max);
  }
  if (inner_of(s, "fit-content", &in)) {
    Unit u;
    float v;
    // fit-content(200px) becomes an automatic minimum with a fit-content limit of 200 as the
    // maximum. The bare keyword has no parentheses and falls through to the plain values, which
    // refuse it.
    if (!parse_quantity(in, &u, &v) || u == Unit::kFr) return false;
    *t = {{MinTrackKind::kAuto, 0},
          {u == Unit::kPx ? MaxTrackKind::kFitContentLength : MaxTrackKind::kFitContentPercent, v}};
    return true;
  }
  // The maximum is parsed first because it accepts everything the minimum does and also "fr". A
  // fraction must leave before the minimum parser would reject it; other values fill both ends, so
  // "100px" is a track from 100 to 100.
  MaxTrackSizing mx;
  if (!parse_max_track(s, &mx)) return false;
  if (mx.kind == MaxTrackKind::kFraction) return *t = TrackSize::fr(mx.value), true;
  MinTrackSizing mn;
  if (!parse_min_track(s, &mn)) return false;
  *t = {mn, mx};
  return true;
}

bool parse_track_list(std::string_view s, std::vector<TrackListEntry>* out) {
  // Cleared first so that a new value replaces the old list instead of adding to it. "none" leaves
  // the list empty.
  out->clear();
  if (s == "none") return true;
  for (std::string_view part : split_top(s)) {
    if (part.front() == '[') continue;  // line names are not kept by this reader
    std::string_view in;
    if (inner_of(part, "repeat", &in)) {
      // Splits on the comma outside nested parentheses: "2, minmax(10px, 1fr) 20px" gives the
      // count "2" and one track text, because the comma inside minmax sits at depth one.
      std::vector<std::string_view> p = split_top(in, ',');
      if (p.size() != 2) return false;
      TrackListEntry e;
      e.is_repeat = true;
      if (p[0] == "auto-fill") e.repeat.kind = RepeatKind::kAutoFill;
      else if (p[0] == "auto-fit") e.repeat.kind = RepeatKind::kAutoFit;
      else {
        int32_t n;
        // The count was clamped to 10000 and is at least 1 here, so the cast to uint16_t keeps its
        // value.
        if (!parse_grid_integer(p[0], &n) || n < 1) return false;
        e.repeat.count = uint16_t(n);
      }
      for (std::string_view t : split_top(p[1])) {
        if (t.front() == '[') continue;
        TrackSize ts;
        // parse_track knows no repeat, so a repeat nested in another one fails here.
        if (!parse_track(t, &ts)) return false;
        e.repeat.tracks.push_back(ts);
      }
      // Line names do not count as tracks, so "repeat(2, [a])" is refused.
      if (e.repeat.tracks.empty()) return false;
      out->push_back(std::move(e));
      continue;
    }
    TrackSize ts;
    if (!parse_track(part, &ts)) return false;
    out->push_back(TrackListEntry::single(ts));
  }
  return true;
}

bool parse_placement(std::string_view s, GridPlacement* p) {
  // parse_line passes the text on either side of a slash, which usually still has spaces around
  // it.
  s = trim(s);
  if (s == "auto") return *p = GridPlacement::automatic(), true;
  std::vector<std::string_view> parts = split_top(s);
  bool span = false;
  int32_t n = 0;
  std::string name;
  // The pieces may come in either order: "span 2" and "2 span" give the same placement. A piece
  // that starts like a number must be a whole integer or the value fails.
  for (std::string_view part : parts) {
    if (part == "span") span = true;
    else if (numeric_start(part) && !parse_grid_integer(part, &n)) return false;
    else if (!numeric_start(part)) name = std::string(part);
  }
  // A name makes the number optional, so `n` stays 0 when none was given: "foo" is a named line
  // with 0, "foo 2" carries 2, and "span foo" is a named span.
  if (!name.empty()) {
    *p = {span ? GridPlacementKind::kNamedSpan : GridPlacementKind::kNamedLine, int16_t(n), name};
    return true;
  }
  // Zero covers an explicit "0", a bare "span" and empty text, none of which names a line.
  // Negative lines such as "-1" pass, but a span must be at least 1.
  if (n == 0 || (span && n < 1)) return false;
  *p = span ? GridPlacement::span(int16_t(n)) : GridPlacement::line(int16_t(n));
  return true;
}

bool parse_line(std::string_view s, Line<GridPlacement>* l) {
  size_t slash = s.find('/');
  if (slash == std::string_view::npos) {
    if (!parse_placement(s, &l->start)) return false;
    l->end = GridPlacement::automatic();
    return true;
  }
  return parse_placement(s.substr(0, slash), &l->start) &&
         parse_placement(s.substr(slash + 1), &l->end);
}

bool parse_overflow(std::string_view s, Overflow* o) {
  if (s == "visible") return *o = Overflow::kVisible, true;
  if (s == "clip") return *o = Overflow::kClip, true;
  if (s == "hidden") return *o = Overflow::kHidden, true;
  // "auto" and "scroll" become the same value, so the style cannot tell them apart afterwards.
  if (s == "scroll" || s == "auto") return *o = Overflow::kScroll, true;
  return false;
}

// Stricter than parse_track_list: line names, repeat and "none" all fail in parse_track, and an
// empty list is refused.
bool parse_auto_tracks(std::string_view s, std::vector<TrackSize>* out) {
  out->clear();
  for (std::string_view t : split_top(s)) {
    TrackSize ts;
    if (!parse_track(t, &ts)) return false;
    out->push_back(ts);
  }
  return !out->empty();
}

// `known` turns false only for a property this reader has no rule for.
bool apply(FullStyle& st, std::string_view name, std::string_view v, bool& known) {
  // Each matched name returns from its own branch, so a bad value never reaches the end where
  // `known` is cleared. Fields are written as parsing goes: "overflow: hidden bogus" sets
  // overflow_x before failing, which is why `st` must be a copy that can be thrown away.
  if (name == "display") {
    if (v == "flex") return st.display = Display::kFlex, true;
    if (v == "block") return st.display = Display::kBlock, true;
    if (v == "grid") return st.display = Display::kGrid, true;
    if (v == "flow-root") return st.display = Display::kFlowRoot, true;
    if (v == "none") return st.display = Display::kNone, true;
    return false;
  }
  if (name == "position") {
    if (v == "static") return st.position = Position::kStatic, true;
    if (v == "relative") return st.position = Position::kRelative, true;
    if (v == "absolute") return st.position = Position::kAbsolute, true;
    return false;
  }
  if (name == "box-sizing") {
    if (v == "border-box") return st.box_sizing = BoxSizing::kBorderBox, true;
    if (v == "content-box") return st.box_sizing = BoxSizing::kContentBox, true;
    return false;
  }
  if (name == "overflow") {
    std::vector<std::string_view> p = split_top(v);
    if (p.empty() || p.size() > 2) return false;
    // With one value, front and back are the same piece and both axes get it; with two, the first
    // is x and the second y.
    return parse_overflow(p[0], &st.overflow_x) && parse_overflow(p.back(), &st.overflow_y);
  }
  if (name == "overflow-x") return parse_overflow(v, &st.overflow_x);
  if (name == "overflow-y") return parse_overflow(v, &st.overflow_y);
  if (name == "width") return parse_dimension(v, &st.size.width);
  if (name == "height") return parse_dimension(v, &st.size.height);
  if (name == "min-width") return parse_dimension(v, &st.min_size.width);
  if (name == "min-height") return parse_dimension(v, &st.min_size.height);
  // "none" is handled here because parse_dimension does not know it; a default Dimension stands
  // for no maximum.
  if (name == "max-width") return v == "none" ? (st.max_size.width = {}, true) : parse_dimension(v, &st.max_size.width);
  if (name == "max-height") return v == "none" ? (st.max_size.height = {}, true) : parse_dimension(v, &st.max_size.height);
  if (name == "flex-basis") return parse_dimension(v, &st.flex_basis);
  if (name == "flex-grow") return parse_number(v, &st.flex_grow);
  if (name == "flex-shrink") return parse_number(v, &st.flex_shrink);
  if (name == "flex") {
    if (v == "none") return st.flex_grow = 0, st.flex_shrink = 0, st.flex_basis = {}, true;
    if (v == "auto") return st.flex_grow = 1, st.flex_shrink = 1, st.flex_basis = {}, true;
    std::vector<std::string_view> p = split_top(v);
    float g, sh = 1.0f;
    if (p.empty() || p.size() > 3 || !parse_number(p[0], &g)) return false;
    // An omitted basis in the numeric form is zero length, not automatic: "flex: 1" gives grow 1,
    // shrink 1 and basis 0.
    Dimension basis = Dimension::length(0.0f);
    // The second value is tried as the shrink factor first. "2 100px" fails that and becomes grow
    // 2, shrink 1, basis 100px, while "1 0" sets shrink to 0 and not the basis. With three values
    // the second must be a number.
    if (p.size() >= 2 && !parse_number(p[1], &sh)) {
      if (p.size() == 3 || !parse_dimension(p[1], &basis)) return false;
      sh = 1.0f;
    } else if (p.size() == 3 && !parse_dimension(p[2], &basis)) {
      return false;
    }
    st.flex_grow = g;
    st.flex_shrink = sh;
    st.flex_basis = basis;
    return true;
  }
  if (name == "flex-direction") {
    if (v == "row") return st.flex_direction = FlexDirection::kRow, true;
    if (v == "column") return st.flex_direction = FlexDirection::kColumn, true;
    if (v == "row-reverse") return st.flex_direction = FlexDirection::kRowReverse, true;
    if (v == "column-reverse") return st.flex_direction = FlexDirection::kColumnReverse, true;
    return false;
  }
  if (name == "flex-wrap") {
    if (v == "nowrap") return st.flex_wrap = FlexWrap::kNoWrap, true;
    if (v == "wrap") return st.flex_wrap = FlexWrap::kWrap, true;
    if (v == "wrap-reverse") return st.flex_wrap = FlexWrap::kWrapReverse, true;
    return false;
  }
  if (name == "align-items") return parse_item_align(v, &st.align_items);
  if (name == "justify-items") return parse_item_align(v, &st.justify_items);
  if (name == "align-self" || name == "justify-self") {
    auto& field = name == "align-self" ? st.align_self : st.justify_self;
    // Clearing the optional makes the item follow its container: the flex code falls back to
    // align_items when align_self is empty.
    if (v == "auto") return field.reset(), true;
    ItemAlignment a;
    if (!parse_item_align(v, &a)) return false;
    field = a;
    return true;
  }
  if (name == "align-content") return parse_content_align(v, &st.align_content);
  if (name == "justify-content") return parse_content_align(v, &st.justify_content);
  if (name == "gap") {
    std::vector<std::string_view> p = split_top(v);
    if (p.empty() || p.size() > 2) return false;
    // CSS gives the row gap first, and the row gap is stored as the height. "10px 20px" sets
    // height 10 and width 20; one value sets both.
    return parse_lp(p[0], &st.gap.height) && parse_lp(p.back(), &st.gap.width);
  }
  if (name == "row-gap") return parse_lp(v, &st.gap.height);
  if (name == "column-gap") return parse_lp(v, &st.gap.width);
  if (name == "margin") return parse_sides(v, &st.margin, parse_lpa);
  if (name == "margin-left") return parse_lpa(v, &st.margin.left);
  if (name == "margin-right") return parse_lpa(v, &st.margin.right);
  if (name == "margin-top") return parse_lpa(v, &st.margin.top);
  if (name == "margin-bottom") return parse_lpa(v, &st.margin.bottom);
  if (name == "padding") return parse_sides(v, &st.padding, parse_lp);
  if (name == "padding-left") return parse_lp(v, &st.padding.left);
  if (name == "padding-right") return parse_lp(v, &st.padding.right);
  if (name == "padding-top") return parse_lp(v, &st.padding.top);
  if (name == "padding-bottom") return parse_lp(v, &st.padding.bottom);
  if (name == "border-width") return parse_sides(v, &st.border, parse_lp);
  if (name == "border-left-width") return parse_lp(v, &st.border.left);
  if (name == "border-right-width") return parse_lp(v, &st.border.right);
  if (name == "border-top-width") return parse_lp(v, &st.border.top);
  if (name == "border-bottom-width") return parse_lp(v, &st.border.bottom);
  if (name == "inset") return parse_sides(v, &st.inset, parse_lpa);
  if (name == "left") return parse_lpa(v, &st.inset.left);
  if (name == "right") return parse_lpa(v, &st.inset.right);
  if (name == "top") return parse_lpa(v, &st.inset.top);
  if (name == "bottom") return parse_lpa(v, &st.inset.bottom);
  if (name == "aspect-ratio") {
    if (v == "auto") return st.aspect_ratio.reset(), true;
    size_t slash = v.find('/');
    // The second term defaults to 1, so a plain "1.5" is its own ratio, while "16 / 9" gives about
    // 1.78. A zero divisor is refused before the division.
    float a, b = 1.0f;
    if (slash == std::string_view::npos) {
      if (!parse_number(v, &a)) return false;
    } else if (!parse_number(trim(v.substr(0, slash)), &a) ||
               !parse_number(trim(v.substr(slash + 1)), &b) || b == 0.0f) {
      return false;
    }
    st.aspect_ratio = a / b;
    return true;
  }
  if (name == "grid-template-rows") return parse_track_list(v, &st.grid_template_rows);
  if (name == "grid-template-columns") return parse_track_list(v, &st.grid_template_columns);
  if (name == "grid-auto-rows") return parse_auto_tracks(v, &st.grid_auto_rows);
  if (name == "grid-auto-columns") return parse_auto_tracks(v, &st.grid_auto_columns);
  if (name == "grid-auto-flow") {
    if (v == "row") return st.grid_auto_flow = GridAutoFlow::kRow, true;
    if (v == "column") return st.grid_auto_flow = GridAutoFlow::kColumn, true;
    // The text must match exactly, with one space between the words; "dense" alone means rows.
    if (v == "row dense" || v == "dense") return st.grid_auto_flow = GridAutoFlow::kRowDense, true;
    if (v == "column dense") return st.grid_auto_flow = GridAutoFlow::kColumnDense, true;
    return false;
  }
  if (name == "grid-row") return parse_line(v, &st.grid_row);
  if (name == "grid-column") return parse_line(v, &st.grid_column);
  // The longhands write one end and leave the other as it was, unlike the shorthands above.
  if (name == "grid-row-start") return parse_placement(v, &st.grid_row.start);
  if (name == "grid-row-end") return parse_placement(v, &st.grid_row.end);
  if (name == "grid-column-start") return parse_placement(v, &st.grid_column.start);
  if (name == "grid-column-end") return parse_placement(v, &st.grid_column.end);
  known = false;
  return false;
}

}  // namespace

zarn::Status css_apply(FullStyle& style, std::string_view name, std::string_view value) {
  // The whole style is copied on each call, track lists included. This is what keeps the caller's
  // style unchanged when a parser fails midway.
  FullStyle copy = style;
  bool known = true;
  if (!apply(copy, trim(name), trim(value), known)) {
    // `known` separates the two errors. The name is reported trimmed in both, the value exactly as
    // it was passed in.
    if (!known) return zarn::error("unknown CSS property: " + std::string(trim(name)));
    return zarn::error("bad value for CSS property " + std::string(trim(name)) + ": " + std::string(value));
  }
  style = std::move(copy);
  return {};
}

}  // namespace zarn::layout
