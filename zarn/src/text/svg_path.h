#pragma once
// The small SVG reading the icon rasterizer does itself: attribute values out of a tag's text,
// number lists, transform lists and path data. Numbers are read as 32-bit floats; what does
// not read is left out rather than reported, so a damaged drawing draws less.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "zarn/src/text/path.h"

namespace zarn {

// The value of `name="…"` in a tag: the first occurrence of the name that follows a white space
// character (ASCII 9-13, 32 or a Unicode space) and is directly followed by `="`; it runs to
// the next double quote. Single quotes, spaces around `=` and bare values are not recognised.
std::optional<std::string_view> svg_attribute(std::string_view tag, std::string_view name);

// Splits at white space and commas, and before a sign that does not follow an "e" or "E";
// tokens that do not read as numbers are dropped.
std::vector<float> parse_number_list(std::string_view text);

// One path-data number at `pos` (an optional sign, digits, an optional "." and digits, an
// optional exponent with at least one digit), then the separator behind it (white space with at
// most one comma). On failure `pos` stays put.
std::optional<float> parse_path_number(std::string_view text, size_t& pos);

// A numeric attribute: one trailing "px" dropped, the rest read whole; none when it does not read.
std::optional<float> svg_length(std::string_view value);

// The transform list of a "transform" attribute as one matrix, functions applied in writing
// order: matrix (exactly six numbers), translate, scale (none: the zero matrix), rotate (with an
// optional centre), skewX and skewY; unknown functions are ignored.
Affine svg_transform(std::string_view text);

// a × b: b applied first.
Affine affine_multiply(const Affine& a, const Affine& b);

// Path data in user units. The first command must be a move; a malformed command or number ends
// the reading and keeps what came before.
Path parse_path_data(std::string_view d);

// A path under construction with an SVG current point, for the shapes the rasterizer turns into
// path data. Points are kept at 32-bit precision.
struct SvgPathBuilder {
  Path path;
  PathPoint at{};
  PathPoint start{};

  void move_to(PathPoint p);
  void line_to(PathPoint p);
  void cubic_to(PathPoint c1, PathPoint c2, PathPoint p);
  void quad_to(PathPoint c, PathPoint p);
  // The SVG endpoint arc from the current point: a line when a radius is 0, nothing when it
  // ends where it starts, else cubics of at most a quarter turn each.
  void arc_to(float rx, float ry, float rotation_degrees, bool large, bool sweep, PathPoint p);
  void close();
};

}  // namespace zarn
