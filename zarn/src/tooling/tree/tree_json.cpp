/*
 * Reads a JSON tree and builds the matching elements. tree_document_read parses the file,
 * tree_document_from_json has the layout library separate viewport and tree, and node_el walks the
 * nodes recursively. In each node paint_property sees a style property first, and what it does not
 * know goes on to the layout library's css_apply. TextLook travels down by value, so children
 * inherit text settings and siblings do not affect each other. The first error ends the walk and
 * is handed up unchanged.
 */
#include "zarn/src/tooling/tree/tree_json.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn-base/src/color_text.h"
#include "zarn-base/src/number_read.h"
#include "zarn-layout/src/engine/css.h"
#include "zarn-layout/src/engine/json_tree.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace zarn {
namespace {

// What text inherits from its ancestors.
struct TextLook {
  Color color{0, 0, 0, 1};  // CSS's initial black, not the framework's white
  TextStyle style = default_text_style();
  // Kept as a factor so that a descendant with another font size gets its own line height: 1.5
  // gives 24 at size 16 and 48 at size 32.
  std::optional<float> line_factor;  // a unitless line-height, times the font size
  TextAlign align = TextAlign::Start;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits on `sep` outside parentheses.
std::vector<std::string_view> split_outside(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  // The index runs one past the end, where a separator is assumed, so the last part is pushed by
  // the same branch as the others. Split on spaces, "0 1px rgba(0, 0, 0, 0.5)" gives three parts,
  // because the spaces inside the parentheses do not count.
  for (size_t i = 0; i <= s.size(); ++i) {
    const char c = i < s.size() ? s[i] : sep;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == sep && depth == 0) {
      std::string_view part = trim(s.substr(start, i - start));
      // Repeated separators, as in "1px  solid", add no empty parts.
      if (!part.empty()) out.push_back(part);
      start = i + 1;
    }
  }
  return out;
}

// "12px" or a bare "12".
std::optional<float> read_px(std::string_view s) {
  s = trim(s);
  if (s.ends_with("px")) s.remove_suffix(2);
  std::optional<float> v = read_decimal_f32(s);
  // Infinity and NaN are refused here, so callers only need to check the sign or range.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Returns a Status; functions with another result type take its error() for the same wording.
Status bad(std::string_view name, std::string_view value) {
  return error("bad value for " + std::string(name) + ": " + std::string(value));
}

Result<Color> read_colour(std::string_view name, std::string_view value) {
  if (trim(value) == "transparent") return Color{0, 0, 0, 0};
  std::optional<Color> c = css_color_read(value);
  if (!c) return error("bad colour for " + std::string(name) + ": " + std::string(value));
  return *c;
}

// width, style and colour in any order; only solid borders are drawn.
Status read_border(El& e, std::string_view value) {
  if (trim(value) == "none") return {};
  // These are the values for parts left out: "solid" alone gives a black border 1 wide. Each part
  // is tried as a length, then as a keyword, then as a colour.
  float width = 1;
  Color colour{0, 0, 0, 1};
  for (std::string_view part : split_outside(value, ' ')) {
    if (std::optional<float> w = read_px(part)) {
      if (*w < 0) return bad("border", value);
      width = *w;
    } else if (part == "solid") {
    } else if (part == "none") {
      // The element has not been touched yet at this point, so leaving early adds no border.
      return {};
    } else if (std::optional<Color> c = css_color_read(part)) {
      colour = *c;
    } else if (part == "dashed" || part == "dotted" || part == "double") {
      return error("border style " + std::string(part) + " is not supported (solid only)");
    } else {
      return bad("border", value);
    }
  }
  // The builders take an element by value and return it, so it is moved out and assigned back.
  e = el_border(std::move(e), colour, width);
  // As in CSS, the border takes room in the layout.
  e.visual.decoration.mut().border_in_layout = 1;
  return {};
}

// "none" or a list of "x y [blur [spread]] colour".
Status read_shadows(El& e, std::string_view value) {
  if (trim(value) == "none") return {};
  // Commas inside rgba(…) do not end a shadow, since the split skips parentheses. Shadows are
  // appended in the order written.
  for (std::string_view one : split_outside(value, ',')) {
    std::vector<float> lengths;
    std::optional<Color> colour;
    // Lengths get their meaning from their order alone, and the colour may stand anywhere among
    // them. A second colour is an error.
    for (std::string_view part : split_outside(one, ' ')) {
      if (part == "inset") return error("inset box shadows are not supported: " + std::string(value));
      if (std::optional<float> v = read_px(part)) {
        lengths.push_back(*v);
      } else if (std::optional<Color> c = css_color_read(part); c && !colour) {
        colour = *c;
      } else {
        return bad("box-shadow", value);
      }
    }
    // "1px 2px 3px 4px red" gives x 1, y 2, blur 3 and spread 4. Only the blur has to be 0 or
    // more; offsets and spread may be negative.
    if (lengths.size() < 2 || lengths.size() > 4 || (lengths.size() > 2 && lengths[2] < 0))
      return bad("box-shadow", value);
    Shadow s;
    s.x = lengths[0];
    s.y = lengths[1];
    s.blur = lengths.size() > 2 ? lengths[2] : 0;
    s.spread = lengths.size() > 3 ? lengths[3] : 0;
    s.color = colour.value_or(Color{0, 0, 0, 1});
    e.visual.decoration.mut().shadows.push_back(s);
  }
  return {};
}

FontFamilyKind read_family(std::string_view value) {
  // Only the first name counts: "Georgia, monospace" asks for Georgia, and the rest of the list is
  // not kept as a fallback. No name at all means Sans.
  std::vector<std::string_view> names = split_outside(value, ',');
  std::string_view first = names.empty() ? std::string_view() : names.front();
  if (first.size() >= 2 && (first.front() == '"' || first.front() == '\'') && first.back() == first.front())
    first = first.substr(1, first.size() - 2);
  if (first == "monospace" || first == "ui-monospace") return {FamilyKind::Mono, {}};
  if (first.empty() || first == "sans-serif" || first == "system-ui" || first == "ui-sans-serif")
    return {FamilyKind::Sans, {}};
  return {FamilyKind::Named, std::string(first)};
}

// One property of the paint side; answers false for a property it does not know.
Result<bool> paint_property(El& e, TextLook& look, std::string_view name, std::string_view value) {
  // There are three outcomes: true when the property was applied, false when the caller should try
  // it as a layout property, and an error when the name is known but its value is bad. Text
  // properties change only look, which node_el applies later; the others change the element
  // directly.
  if (name == "background-color" || name == "background") {
    Result<Color> c = read_colour(name, value);
    if (!c) return error(c.error());
    e = el_fill(std::move(e), *c);
  } else if (name == "border") {
    if (Status st = read_border(e, value); !st) return error(st.error());
  } else if (name == "border-radius") {
    std::optional<float> r = read_px(value);
    if (!r || *r < 0) return error(bad(name, value).error());
    e = el_corner_radius(std::move(e), *r);
  } else if (name == "box-shadow") {
    if (Status st = read_shadows(e, value); !st) return error(st.error());
  } else if (name == "opacity") {
    std::optional<float> o = read_decimal_f32(trim(value));
    if (!o || !std::isfinite(*o)) return error(bad(name, value).error());
    // Out-of-range values are clamped and not refused: 1.7 becomes 1 and -0.2 becomes 0.
    e.visual.opacity = std::fmin(std::fmax(*o, 0.0f), 1.0f);
  } else if (name == "color") {
    Result<Color> c = read_colour(name, value);
    if (!c) return error(c.error());
    look.color = *c;
  } else if (name == "font-family") {
    look.style.family = read_family(value);
  } else if (name == "font-size") {
    std::optional<float> s = read_px(value);
    if (!s || *s <= 0) return error(bad(name, value).error());
    look.style.size = *s;
  } else if (name == "font-weight") {
    std::string_view v = trim(value);
    std::optional<float> w = v == "normal" ? 400.0f : v == "bold" ? 700.0f : read_decimal_f32(v);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!w || !(*w >= 1 && *w <= 1000)) return error(bad(name, value).error());
    look.style.weight = *w;
  } else if (name == "line-height") {
    std::string_view v = trim(value);
    if (v == "normal") {
      look.style.line_height = 0;
      // An inherited factor has to be cleared, or node_el would overwrite this line height with
      // factor times size. The px branch clears it for the same reason.
      look.line_factor.reset();
    } else if (v.ends_with("px")) {
      std::optional<float> px = read_px(v);
      if (!px || *px <= 0) return error(bad(name, value).error());
      look.style.line_height = *px;
      look.line_factor.reset();
    } else {
      std::optional<float> f = read_decimal_f32(v);
      if (!f || !std::isfinite(*f) || *f <= 0) return error(bad(name, value).error());
      // Only the factor is stored here; node_el multiplies it once the node's font size is
      // settled.
      look.line_factor = *f;
    }
  } else if (name == "text-align") {
    std::string_view v = trim(value);
    if (v == "start") {
      look.align = TextAlign::Start;
    } else if (v == "end") {
      look.align = TextAlign::End;
    } else if (v == "left") {
      look.align = TextAlign::Left;
    } else if (v == "center") {
      look.align = TextAlign::Centre;
    } else if (v == "right") {
      look.align = TextAlign::Right;
    } else {
      return error(bad(name, value).error());
    }
  } else {
    return false;
  }
  return true;
}

Result<El> node_el(const nlohmann::json& j, TextLook look, int depth) {
  // The root has depth 0, so a node at depth 257 is refused. This bounds the recursion.
  if (depth > 256) return error("tree is nested too deeply");
  if (!j.is_object()) return error("a node must be a JSON object");
  for (const auto& [k, v] : j.items()) {
    if (k != "style" && k != "children" && k != "text") return error("unknown node field: \"" + k + "\"");
  }
  El e;
  layout::FullStyle full;
  // Set before the style is applied, so a "position" in the document can still replace it.
  full.position = layout::Position::kRelative;
  std::vector<std::pair<std::string, std::string>> layout_props;
  if (auto it = j.find("style"); it != j.end()) {
    if (!it->is_object()) return error("\"style\" must be an object");
    for (const auto& [name, value] : it->items()) {
      // A JSON number goes through the same readers as a string: 12 becomes "12", which read_px
      // accepts as 12 pixels.
      const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      Result<bool> painted = paint_property(e, look, name, text);
      if (!painted) return error(painted.error());
      // Layout properties are set aside and applied after the loop, so a bad paint value is
      // reported before a bad layout value.
      if (!*painted) layout_props.emplace_back(name, text);
    }
  }
  // Runs after the whole style has been read, so the order of font-size and line-height does not
  // matter. It also runs for an inherited factor: 1.5 from the parent with a font size of 20 here
  // gives 30.
  if (look.line_factor) look.style.line_height = *look.line_factor * look.style.size;

  const auto text = j.find("text");
  const auto children = j.find("children");
  if (text != j.end()) {
    if (!text->is_string()) return error("\"text\" must be a string");
    // An empty "children" list beside the text is accepted.
    if (children != j.end() && !children->empty()) return error("a node with text has no children");
  }
  for (const auto& [name, value] : layout_props) {
    if (Status st = layout::css_apply(full, name, value); !st) return error(st.error());
  }
  e.style = layout::pack_layout_style(std::move(full));

  if (text != j.end()) {
    // The text becomes a child of the node's element: the box keeps the fill, border and layout,
    // and the child carries the inherited look.
    El t = text_from_string(text->get<std::string>());
    t = el_text_style(std::move(t), look.style);
    t = el_text_color(std::move(t), look.color);
    t = el_wrap(std::move(t), true);
    t = el_text_align(std::move(t), look.align);
    // As CSS text does, it fills its box's width and wraps there (elements start neither
    // growing nor shrinking).
    layout::FullStyle ts = layout::expand_layout_style(t.style);
    ts.flex_grow = 1;
    ts.flex_shrink = 1;
    t.style = layout::pack_layout_style(std::move(ts));
    return el_child(std::move(e), std::move(t));
  }
  if (children != j.end()) {
    if (!children->is_array()) return error("\"children\" must be a list");
    std::vector<El> kids;
    for (const nlohmann::json& c : *children) {
      // look is passed as a copy that already includes this node's own text properties.
      Result<El> k = node_el(c, look, depth + 1);
      if (!k) return k;
      kids.push_back(std::move(*k));
    }
    e = el_children(std::move(e), std::move(kids));
  }
  return e;
}

}  // namespace

Result<TreeDocument> tree_document_from_json(nlohmann::json doc, float viewport_w, float viewport_h) {
  Result<layout::LayoutDocument> d = layout::layout_document_from_json(std::move(doc), {viewport_w, viewport_h});
  if (!d) return error(d.error());
  // The root starts from a fresh TextLook at depth 0, which is where inheritance begins.
  Result<El> root = node_el(d->tree, TextLook{}, 0);
  if (!root) return error(root.error());
  TreeDocument out;
  out.root = std::move(*root);
  // The viewport is taken from the layout document and not from the arguments, so a size given in
  // the JSON is the one that counts.
  out.viewport_w = d->viewport.width;
  out.viewport_h = d->viewport.height;
  return out;
}

Result<TreeDocument> tree_document_read(const std::string& path, float viewport_w, float viewport_h) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error("cannot open " + path);
  nlohmann::json doc;
  try {
    // The parser reports bad input by throwing; it is caught here so that callers get an error
    // with the path in front.
    doc = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    return error(path + ": bad JSON: " + e.what());
  }
  return tree_document_from_json(std::move(doc), viewport_w, viewport_h);
}

}  // namespace zarn
