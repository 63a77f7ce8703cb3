/*
 * Reads the pieces of SVG text an icon or image needs: attributes, number lists, lengths,
 * transforms and path data. Path numbers and whole tokens are measured by scan_number and
 * converted by to_float, so one grammar holds throughout. parse_path_data walks the commands and
 * drives an SvgPathBuilder, which tracks the current point and the start of the subpath and turns
 * arcs into cubics. Bad input raises no error: list entries and transform functions that do not
 * parse are skipped, and path data ends at the first fault with what was drawn so far.
 */
#include "zarn/src/text/svg_path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "zarn-base/src/unicode_text.h"

namespace zarn {

namespace {

// Radians in one degree, in float precision.
constexpr float kDegrees = 0.017453292f;

// Codes 9 to 13 take in vertical tab and form feed, which path_space leaves out; path data is
// separated by the narrower set.
bool ascii_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool path_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the UTF-8 text ending at `end` ends in a white space character.
bool space_before(std::string_view s, size_t end) {
  if (end == 0) return false;
  const unsigned char last = static_cast<unsigned char>(s[end - 1]);
  if (last < 0x80) return ascii_space(char(last));
  // Steps back over continuation bytes to the lead byte, at most to four bytes before the end, the
  // longest UTF-8 sequence.
  size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
  const char32_t cp = utf8_next(s, i);
  // A character that does not finish exactly at the end means malformed text, which counts as no
  // space.
  if (i != end) return false;
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The end of the number at `pos` in the path-data grammar, or `pos` when there is none.
size_t scan_number(std::string_view s, size_t pos) {
  size_t i = pos;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" are numbers, "." and "-" are not.
  if (digits == 0) return pos;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t k = j;
    while (j < s.size() && digit(s[j])) ++j;
    // The exponent is taken only when digits follow it, so "2em" ends after the 2 and the letters
    // are left for the caller.
    if (j > k) i = j;
  }
  return i;
}

float to_float(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  float v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Out of range: the nearest float the text stands for.
  if (r.ec == std::errc::result_out_of_range) {
    const bool negative = !s.empty() && s[0] == '-';
    // from_chars leaves v untouched when the value is out of range, so the exponent's sign picks
    // the result: "1e-60" gives 0, "1e60" infinity and "-1e60" minus infinity.
    size_t e = s.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
    v = tiny ? 0.0f : std::numeric_limits<float>::infinity();
    if (negative) v = -v;
  }
  return v;
}

// A whole token in the number grammar, or none.
std::optional<float> read_token(std::string_view t) {
  // Trailing characters refuse the token: "12" is read, "12abc" is not.
  if (t.empty() || scan_number(t, 0) != t.size()) return std::nullopt;
  return to_float(t);
}

void skip_separator(std::string_view s, size_t& pos) {
  while (pos < s.size() && path_space(s[pos])) ++pos;
  // One comma at most is passed, so in "1,,2" the second comma stays and the next number fails to
  // parse.
  if (pos < s.size() && s[pos] == ',') {
    ++pos;
    while (pos < s.size() && path_space(s[pos])) ++pos;
  }
}

// Rounds to float but keeps doubles. Points stored this way can be compared exactly, as arc_to
// does with its end point.
PathPoint f32(double x, double y) { return {double(float(x)), double(float(y))}; }

}  // namespace

std::optional<std::string_view> svg_attribute(std::string_view tag, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const size_t after = at + name.size();
    // The name must follow white space and be followed directly by an equals sign and a double
    // quote. Looking for x in <svg rx="1" x="2"> passes over the x of rx and returns 2. The result
    // is a view into tag.
    if (!space_before(tag, at) || tag.substr(after, 2) != "=\"") continue;
    const size_t from = after + 2;
    const size_t to = tag.find('"', from);
    if (to == std::string_view::npos) return std::nullopt;
    return tag.substr(from, to - from);
  }
  return std::nullopt;
}

std::vector<float> parse_number_list(std::string_view text) {
  std::vector<float> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (ascii_space(text[i]) || text[i] == ',')) ++i;
    const size_t from = i;
    while (i < text.size() && !ascii_space(text[i]) && text[i] != ',') {
      // A sign starts a new number unless it opens the token or follows an exponent letter: "10-5"
      // gives 10 and -5, while "1e-5" stays whole.
      if (i > from && (text[i] == '+' || text[i] == '-') && text[i - 1] != 'e' && text[i - 1] != 'E') break;
      ++i;
    }
    if (i > from) {
      if (std::optional<float> v = read_token(text.substr(from, i - from))) out.push_back(*v);
    }
  }
  return out;
}

std::optional<float> parse_path_number(std::string_view text, size_t& pos) {
  const size_t end = scan_number(text, pos);
  // On failure pos is left where it was; on success it moves past the number and one separator.
  if (end == pos) return std::nullopt;
  const float v = to_float(text.substr(pos, end - pos));
  pos = end;
  skip_separator(text, pos);
  return v;
}

std::optional<float> svg_length(std::string_view value) {
  while (!value.empty() && ascii_space(value.front())) value.remove_prefix(1);
  while (!value.empty() && ascii_space(value.back())) value.remove_suffix(1);
  // Only px is dropped as a unit: "24px" gives 24, while "50%" and "2em" give none.
  if (value.ends_with("px")) value.remove_suffix(2);
  return read_token(value);
}

// The product applies n first and then m: a translation by 10 times a scale by 2 sends x = 3 to
// 16.
Affine affine_multiply(const Affine& m, const Affine& n) {
  return {m.a * n.a + m.c * n.b,       m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
          m.b * n.c + m.d * n.d,       m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

Affine svg_transform(std::string_view text) {
  Affine m;
  size_t i = 0;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (i < text.size()) {
    while (i < text.size() && !letter(text[i])) ++i;
    const size_t from = i;
    while (i < text.size() && letter(text[i])) ++i;
    const std::string_view name = text.substr(from, i - from);
    while (i < text.size() && ascii_space(text[i])) ++i;
    // The name is empty only at the end of the text. A word without a parenthesis is passed over
    // and the search goes on behind it.
    if (name.empty() || i >= text.size() || text[i] != '(') continue;
    const size_t close = text.find(')', i);
    if (close == std::string_view::npos) break;
    const std::vector<float> v = parse_number_list(text.substr(i + 1, close - i - 1));
    i = close + 1;
    // Translate, scale and skew fill in only their own fields and depend on a new Affine being the
    // identity.
    Affine f;
    if (name == "matrix") {
      if (v.size() != 6) continue;
      f = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate") {
      if (v.empty()) continue;
      f.e = v[0];
      f.f = v.size() > 1 ? v[1] : 0.0f;
    } else if (name == "scale") {
      // Without numbers the element collapses to nothing.
      f.a = v.empty() ? 0.0f : v[0];
      f.d = v.empty() ? 0.0f : v.size() > 1 ? v[1] : v[0];
    } else if (name == "rotate") {
      if (v.empty()) continue;
      const float a = v[0] * kDegrees;
      const Affine r{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
      if (v.size() >= 3) {
        // Moves the centre to the origin, turns and moves back: rotate(90 10 10) leaves (10, 10)
        // in place and takes (20, 10) to (10, 20). With two numbers the second is ignored and the
        // turn is about the origin.
        f = affine_multiply(affine_multiply(Affine{1, 0, 0, 1, v[1], v[2]}, r), Affine{1, 0, 0, 1, -v[1], -v[2]});
      } else {
        f = r;
      }
    } else if (name == "skewX") {
      if (v.empty()) continue;
      f.c = std::tan(v[0] * kDegrees);
    } else if (name == "skewY") {
      if (v.empty()) continue;
      f.b = std::tan(v[0] * kDegrees);
    } else {
      continue;
    }
    // Functions multiply on the right, so the last one written is the first to act on a point.
    m = affine_multiply(m, f);
  }
  return m;
}

void SvgPathBuilder::move_to(PathPoint p) {
  // Keeps the start of the subpath as well, which is where close puts the current point back.
  at = start = f32(p.x, p.y);
  path.push_back(path_move(at.x, at.y));
}

void SvgPathBuilder::line_to(PathPoint p) {
  at = f32(p.x, p.y);
  path.push_back(path_line(at.x, at.y));
}

void SvgPathBuilder::cubic_to(PathPoint c1, PathPoint c2, PathPoint p) {
  const PathPoint a = f32(c1.x, c1.y), b = f32(c2.x, c2.y);
  at = f32(p.x, p.y);
  path.push_back(path_cubic(a.x, a.y, b.x, b.y, at.x, at.y));
}

void SvgPathBuilder::quad_to(PathPoint c, PathPoint p) {
  const PathPoint a = f32(c.x, c.y);
  at = f32(p.x, p.y);
  path.push_back(path_quad(a.x, a.y, at.x, at.y));
}

void SvgPathBuilder::close() {
  path.push_back(path_close());
  at = start;
}

void SvgPathBuilder::arc_to(float rx_in, float ry_in, float rotation_degrees, bool large, bool sweep, PathPoint p) {
  const PathPoint end = f32(p.x, p.y);
  // An arc that ends where it begins draws nothing, whatever its flags.
  if (end == at) return;
  double rx = std::fabs(double(rx_in)), ry = std::fabs(double(ry_in));
  if (rx == 0 || ry == 0) {
    line_to(end);
    return;
  }
  // From here the end points are converted to a centre and two angles, as in the SVG standard. x1
  // and y1 are half the chord from end to start, turned into the ellipse's own axes.
  const double phi = double(rotation_degrees * kDegrees);
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double hx = (at.x - end.x) / 2, hy = (at.y - end.y) / 2;
  const double x1 = cp * hx + sp * hy, y1 = -sp * hx + cp * hy;
  const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
  // Radii too short to span the chord grow together until they just do. From (0, 0) to (10, 0)
  // with both radii 3, lambda is 25/9 and the radii become 5.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Rounding can push the quotient just below 0, most of all after the radii have grown; the clamp
  // keeps the root from giving NaN.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
  // Two ellipses pass through both points; the sign of coef picks the centre that fits the two
  // flags.
  if (large == sweep) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const double cx = cp * cx1 - sp * cy1 + (at.x + end.x) / 2, cy = sp * cx1 + cp * cy1 + (at.y + end.y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) { return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy); };
  const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry, vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
  const double theta = angle(1, 0, ux, uy);
  double delta = angle(ux, uy, vx, vy);
  // atan2 gives the short way round, so a full turn is added or taken off when its direction goes
  // against sweep: -90 degrees with sweep set becomes 270.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  const double quarters = std::fabs(delta) / (std::numbers::pi / 2);
  // One cubic covers a quarter turn at most, so 270 degrees take three. The tolerance keeps a
  // quarter that rounds slightly above 1 from being split in two, and the lower bound of 1 keeps
  // the division below defined.
  const int n = std::fabs(quarters - 1) <= 1e-7 ? 1 : std::max(1, int(std::ceil(quarters)));
  const double part = delta / n;
  // Length of the control arms on the unit circle, with the sign of the direction of travel. A
  // quarter turn would give about 0.55228 and takes the constant below instead.
  double k = 4.0 / 3.0 * std::tan(part / 4);
  if (float(part) == 1.5707964f) k = 0.5519150;
  if (float(part) == -1.5707964f) k = -0.5519150;
  // Maps a point of the unit circle to the ellipse: stretch by the radii, turn by phi, move to the
  // centre.
  auto on = [&](double x, double y) { return PathPoint{cx + rx * cp * x - ry * sp * y, cy + rx * sp * x + ry * cp * y}; };
  double a = theta;
  for (int i = 0; i < n; ++i) {
    const double b = a + part;
    const PathPoint c1 = on(std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a));
    const PathPoint c2 = on(std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b));
    // The last piece ends on the given point itself rather than on a computed one, so the next
    // segment starts exactly there.
    cubic_to(c1, c2, i + 1 == n ? end : on(std::cos(b), std::sin(b)));
    a = b;
  }
}

Path parse_path_data(std::string_view d) {
  SvgPathBuilder b;
  size_t i = 0;
  auto skip_space = [&] {
    while (i < d.size() && path_space(d[i])) ++i;
  };
  skip_space();
  // Path data has to open with a move; anything else gives an empty path.
  if (i >= d.size() || (d[i] != 'M' && d[i] != 'm')) return {};
  char prev = 0;  // the last command drawn, upper case
  PathPoint last_control{};
  // Reads n numbers or none: when one is missing, i goes back to where it stood.
  auto numbers = [&](float* out, int n) {
    const size_t save = i;
    for (int k = 0; k < n; ++k) {
      std::optional<float> v = parse_path_number(d, i);
      if (!v) {
        i = save;
        return false;
      }
      out[k] = *v;
    }
    return true;
  };
  auto flag = [&](bool& out) {
    // A flag is a single character, so it needs no separator: in "0110" after the rotation the
    // flags are 0 and 1 and the next number is 10.
    if (i >= d.size() || (d[i] != '0' && d[i] != '1')) return false;
    out = d[i] == '1';
    ++i;
    skip_separator(d, i);
    return true;
  };
  auto starts_number = [&] { return i < d.size() && scan_number(d, i) != i; };
  bool closed = false;
  while (true) {
    skip_space();
    if (i >= d.size()) break;
    const char c = d[i];
    const char up = char(c >= 'a' ? c - 32 : c);
    if (std::string_view("MLHVCSQTAZ").find(up) == std::string_view::npos) break;
    ++i;
    skip_space();
    const bool rel = c != up;
    if (up == 'Z') {
      b.close();
      prev = 'Z';
      closed = true;
      continue;
    }
    // A drawing command right after a close starts its subpath where the last one began.
    if (closed && up != 'M') b.path.push_back(path_move(b.at.x, b.at.y));
    closed = false;
    bool first = true;
    // The first round runs even without a number, so a command that lacks its arguments fails.
    // Later rounds repeat the command: "L 1 2 3 4" draws two lines.
    while (first || starts_number()) {
      // Taken anew in each round, since a relative command counts from the point the previous
      // round reached.
      const PathPoint o = rel ? b.at : PathPoint{};
      float v[7];
      bool ok = true;
      // Further pairs after a move are lines: "M0 0 10 0" moves to (0, 0) and draws to (10, 0).
      const char cmd = up == 'M' && !first ? 'L' : up;
      switch (cmd) {
        case 'M':
          if ((ok = numbers(v, 2))) b.move_to({o.x + v[0], o.y + v[1]});
          break;
        case 'L':
          if ((ok = numbers(v, 2))) b.line_to({o.x + v[0], o.y + v[1]});
          break;
        case 'H':
          if ((ok = numbers(v, 1))) b.line_to({(rel ? b.at.x : 0) + v[0], b.at.y});
          break;
        case 'V':
          if ((ok = numbers(v, 1))) b.line_to({b.at.x, (rel ? b.at.y : 0) + v[0]});
          break;
        case 'C':
          if ((ok = numbers(v, 6))) {
            last_control = {o.x + v[2], o.y + v[3]};
            b.cubic_to({o.x + v[0], o.y + v[1]}, last_control, {o.x + v[4], o.y + v[5]});
          }
          break;
        case 'S':
          if ((ok = numbers(v, 4))) {
            // The first control mirrors the last one about the current point: control (8, 0) and
            // point (10, 0) give (12, 0). last_control is not cleared by other commands, so prev
            // has to tell whether it applies.
            const PathPoint c1 = prev == 'C' || prev == 'S'
                                     ? PathPoint{2 * b.at.x - last_control.x, 2 * b.at.y - last_control.y}
                                     : b.at;
            last_control = {o.x + v[0], o.y + v[1]};
            b.cubic_to(c1, last_control, {o.x + v[2], o.y + v[3]});
          }
          break;
        case 'Q':
          if ((ok = numbers(v, 4))) {
            last_control = {o.x + v[0], o.y + v[1]};
            b.quad_to(last_control, {o.x + v[2], o.y + v[3]});
          }
          break;
        case 'T':
          if ((ok = numbers(v, 2))) {
            const PathPoint c = prev == 'Q' || prev == 'T'
                                    ? PathPoint{2 * b.at.x - last_control.x, 2 * b.at.y - last_control.y}
                                    : b.at;
            // The mirrored control is stored in turn, so a chain of T commands goes on reflecting.
            last_control = c;
            b.quad_to(c, {o.x + v[0], o.y + v[1]});
          }
          break;
        case 'A': {
          const size_t save = i;
          bool large = false, sweep = false;
          // The operands run from left to right, which is the order of the arguments: radii and
          // rotation, the two flags, the end point.
          ok = numbers(v, 3) && flag(large) && flag(sweep) && numbers(v + 3, 2);
          if (ok) {
            b.arc_to(v[0], v[1], v[2], large, sweep, {o.x + v[3], o.y + v[4]});
          } else {
            i = save;
          }
          break;
        }
      }
      // An incomplete segment adds nothing; the segments before it are returned.
      if (!ok) return b.path;
      prev = cmd;
      first = false;
    }
  }
  return b.path;
}

}  // namespace zarn
