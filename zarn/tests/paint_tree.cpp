/*
 * Turns a JSON description of an element tree into the records and the motion scene that painting
 * reads, and writes a painted instance stream back out as JSON. parse_paint_tree reads the
 * top-level settings, then lets Reader walk down from the root; each element is appended to the
 * tree and mounted in the scene before its children, so a parent can be looked up by index. Once
 * the whole tree is in place, the scene gets its time and one tick. paint_inputs then gathers what
 * a painter needs from the result. A failure anywhere ends the walk and comes back as an error
 * text.
 */
#include "paint_tree.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "zarn-base/src/json_text.h"
#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/el/flags.h"

namespace zarn::paint_test {
namespace {

using nlohmann::json;

// The readers return false on bad input and leave the reason in `error`. A missing key is no
// failure: the output keeps its value, so callers set their defaults beforehand.
struct Reader {
  PaintTree& tree;
  std::string error;

  bool fail(std::string text) {
    // The first reason is kept, as it is the most exact one. For a gradient colour with three
    // numbers, colour() reports "needs 4 numbers", and the caller's "needs two colours" after it
    // changes nothing.
    if (error.empty()) error = std::move(text);
    return false;
  }

  // Needs exactly `n` numbers. On failure `out` may be partly written, so callers give up instead
  // of using it.
  bool floats(const json& o, const char* key, float* out, size_t n) {
    if (!o.contains(key)) return true;
    const json& v = o.at(key);
    if (!v.is_array() || v.size() != n) return fail(std::string("\"") + key + "\" needs " + std::to_string(n) + " numbers");
    for (size_t i = 0; i < n; ++i) {
      if (!v[i].is_number()) return fail(std::string("\"") + key + "\" needs numbers");
      out[i] = v[i].get<float>();
    }
    return true;
  }

  bool number(const json& o, const char* key, float& out) {
    if (!o.contains(key)) return true;
    if (!o.at(key).is_number()) return fail(std::string("\"") + key + "\" must be a number");
    out = o.at(key).get<float>();
    return true;
  }

  bool colour(const json& v, Color& out, const char* what) {
    if (!v.is_array() || v.size() != 4) return fail(std::string(what) + " needs 4 numbers");
    float f[4];
    for (int i = 0; i < 4; ++i) {
      if (!v[i].is_number()) return fail(std::string(what) + " needs numbers");
      f[i] = v[i].get<float>();
    }
    // Written only after all four values have passed, so a bad colour leaves `out` as it was.
    out = {f[0], f[1], f[2], f[3]};
    return true;
  }

  bool colour_at(const json& o, const char* key, Color& out) {
    if (!o.contains(key)) return true;
    return colour(o.at(key), out, (std::string("\"") + key + "\"").c_str());
  }

  // Reads one element and, through recursion, everything below it. `sibling` is the position among
  // the parent's children and `parent_abs` the parent's top left corner in absolute coordinates.
  bool element(const json& o, std::optional<uint32_t> parent, uint32_t sibling, const std::string& parent_path,
               const float parent_abs[2]) {
    if (!o.is_object()) return fail("an element must be an object");
    // A property read further down has to be listed here as well, or trees that use it are turned
    // down.
    static const char* const known[] = {"key", "rect", "padding", "background", "radius", "continuous", "opacity",
                                        "scale", "rotation", "blur", "border", "shadows", "gradient", "stops",
                                        "clip", "cutout", "backdrop", "hover", "press", "mask", "text", "children"};
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return it.key() == k; }) ==
          std::end(known)) {
        return fail("unknown element property \"" + it.key() + "\"");
      }
    }
    const uint32_t index = static_cast<uint32_t>(tree.elements.size());
    tree.elements.emplace_back();
    // Good only until the children are read: they append to the same list, which can move its
    // records.
    ElementRecord& r = tree.elements.back();
    r.parent = parent;
    // Ids start at 1 and follow the order of reading: the root is 1, its first child 2, and that
    // child's own first child 3.
    r.node_id = index + 1;
    // Stands in for a missing key in the path only, so the first unnamed child of "root" gets
    // "root/#0" while its record has no key set.
    std::string key = "#" + std::to_string(sibling);
    if (o.contains("key")) {
      if (!o["key"].is_string()) return fail("\"key\" must be a string");
      key = o["key"].get<std::string>();
      r.set_key(key);
    }
    r.key_path = parent_path.empty() ? key : parent_path + "/" + key;
    float rect[4] = {0, 0, 0, 0}, padding[4] = {0, 0, 0, 0};
    if (!floats(o, "rect", rect, 4) || !floats(o, "padding", padding, 4)) return false;
    r.set_insets(padding[0], padding[1], padding[2], padding[3]);
    for (int i = 0; i < 4; ++i) r.rect[i] = rect[i];
    // `rect` is x, y, width and height relative to the parent; `abs_rect` is left, top, right and
    // bottom. With the parent at 10, 10, a rect of [5, 5, 100, 20] becomes 15, 15, 115, 35.
    r.abs_rect[0] = parent_abs[0] + rect[0];
    r.abs_rect[1] = parent_abs[1] + rect[1];
    r.abs_rect[2] = r.abs_rect[0] + rect[2];
    r.abs_rect[3] = r.abs_rect[1] + rect[3];
    if (!colour_at(o, "background", r.visual.background)) return false;
    if (!number(o, "radius", r.visual.corner_radius)) return false;
    if (o.value("continuous", false)) r.tail_flags |= kTailContinuousCorners;
    // Opacity goes to both the record and the scene node, scale to the record, and the other four
    // to the scene node only, at the end of this method.
    float opacity = 1, scale = 1, rotation = 0, blur = 0, hover = 0, press = 0;
    if (!number(o, "opacity", opacity) || !number(o, "scale", scale) || !number(o, "rotation", rotation) ||
        !number(o, "blur", blur) || !number(o, "hover", hover) || !number(o, "press", press)) {
      return false;
    }
    r.visual.opacity = opacity;
    r.set_scale(scale);
    if (o.contains("text")) {
      if (!o["text"].is_string()) return fail("\"text\" must be a string");
      r.text.mut().text = o["text"].get<std::string>();
    }
    if (o.contains("border")) {
      const json& b = o["border"];
      if (!b.is_object()) return fail("\"border\" must be an object");
      Border& border = r.visual.border.mut();
      if (!number(b, "width", border.width) || !colour_at(b, "color", border.color) ||
          !colour_at(b, "hover", border.hover_color) || !colour_at(b, "press", border.press_color)) {
        return false;
      }
      if (b.contains("bottom")) {
        Color c;
        if (!colour(b["bottom"], c, "\"bottom\"")) return false;
        r.visual.decoration.mut().bottom_border_color = c;
      }
      if (b.contains("widths")) {
        std::array<float, 4> w{};
        if (!floats(b, "widths", w.data(), 4)) return false;
        r.visual.decoration.mut().border_widths = w;
      }
      if (b.contains("dashed")) {
        // Needs no starting values: the key is known to be there, so floats() either fills all
        // three or fails.
        float d[3];
        if (!floats(b, "dashed", d, 3)) return false;
        r.visual.decoration.mut().dashed_border = DashedBorder{d[0], d[1], d[2]};
      }
    }
    if (o.contains("shadows")) {
      if (!o["shadows"].is_array()) return fail("\"shadows\" must be a list");
      // The list order is kept in the decoration.
      for (const json& s : o["shadows"]) {
        if (!s.is_object()) return fail("a shadow must be an object");
        Shadow sh;
        if (!number(s, "x", sh.x) || !number(s, "y", sh.y) || !number(s, "blur", sh.blur) ||
            !number(s, "spread", sh.spread) || !colour_at(s, "color", sh.color)) {
          return false;
        }
        sh.inset = s.value("inset", false) ? 1 : 0;
        r.visual.decoration.mut().shadows.push_back(sh);
      }
    }
    if (o.contains("gradient")) {
      const json& g = o["gradient"];
      std::array<Color, 2> c;
      if (!g.is_array() || g.size() != 2 || !colour(g[0], c[0], "\"gradient\"") || !colour(g[1], c[1], "\"gradient\"")) {
        return fail("\"gradient\" needs two colours");
      }
      r.visual.decoration.mut().vertical_gradient = c;
    }
    if (o.contains("stops")) {
      const json& g = o["stops"];
      if (!g.is_object() || !g.contains("stops") || !g["stops"].is_array()) return fail("\"stops\" needs a stop list");
      StopGradient sg;
      sg.kind = g.value("kind", 0);
      if (!floats(g, "geometry", sg.geometry, 4)) return false;
      for (const json& s : g["stops"]) {
        GradientStop st;
        if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !colour(s[1], st.color, "a stop")) {
          return fail("a stop is [offset, colour]");
        }
        st.offset = s[0].get<float>();
        sg.stops.push_back(st);
      }
      r.visual.decoration.mut().stop_gradient = sg;
    }
    if (o.contains("clip")) {
      const json& c = o["clip"];
      // An object turns clipping on by itself, and "radius" and "radii" can both be given. A plain
      // false is stored as 0.
      Decoration& d = r.visual.decoration.mut();
      if (c.is_boolean()) {
        d.clip_content = c.get<bool>() ? 1 : 0;
      } else if (c.is_object()) {
        d.clip_content = 1;
        if (!number(c, "radius", d.clip_radius)) return false;
        if (c.contains("radii")) {
          std::array<float, 4> v{};
          if (!floats(c, "radii", v.data(), 4)) return false;
          d.clip_radii = v;
        }
      } else {
        return fail("\"clip\" is true or an object");
      }
    }
    if (o.contains("cutout")) {
      float c[4];
      if (!floats(o, "cutout", c, 4)) return false;
      r.visual.decoration.mut().cutout = CircleCutout{{c[0], c[1]}, c[2], c[3]};
    }
    if (o.contains("backdrop")) {
      float b[2];
      if (!floats(o, "backdrop", b, 2)) return false;
      r.visual.decoration.mut().backdrop_blur = b[0];
      r.visual.decoration.mut().backdrop_opacity = b[1];
    }
    // Given as left, top, right and bottom. All zeros, also the value without the key, means that
    // no mask is set.
    float mask[4] = {0, 0, 0, 0};
    if (!floats(o, "mask", mask, 4)) return false;

    // The scene node as the commit would mount it, settled.
    motion::MotionScene& scene = *tree.scene;
    const motion::NodeId id{r.node_id};
    motion::PresenceMount m;
    // The parent's node is already in the scene, since an element is mounted before its children
    // are read.
    if (parent) m.parent = motion::NodeId{tree.elements[*parent].node_id};
    // Relative to the parent, unlike abs_rect.
    m.frame = {rect[0], rect[1], rect[2], rect[3]};
    // JSON has no way to write NaN, so one here can only be the record's own starting value; the
    // scene gets square corners for it.
    const float rr = std::isnan(r.visual.corner_radius) ? 0.0f : r.visual.corner_radius;
    m.radii = {rr, rr, rr, rr};
    m.opacity = opacity;
    motion::presence_enter(scene, id, m, false, 0.0f);
    // Properties left at 0 are not set on the node at all.
    if (rotation != 0.0f) motion::prop_set_f32(scene, id, motion::PropId::Rotation, motion::ValueKind::Rotation, rotation);
    if (blur != 0.0f) motion::prop_set_f32(scene, id, motion::PropId::Blur, motion::ValueKind::Length, blur);
    if (hover != 0.0f) motion::prop_set_f32(scene, id, motion::PropId::Hover, motion::ValueKind::Factor, hover);
    if (press != 0.0f) motion::prop_set_f32(scene, id, motion::PropId::Press, motion::ValueKind::Factor, press);
    if (mask[0] != 0 || mask[1] != 0 || mask[2] != 0 || mask[3] != 0) {
      // The scene takes a position and a size, so the corners are converted: [10, 20, 110, 60]
      // becomes 10, 20, 100, 40.
      motion::prop_set_quad(scene, id, motion::PropId::Mask, {mask[0], mask[1], mask[2] - mask[0], mask[3] - mask[1]});
    }

    if (o.contains("children")) {
      if (!o["children"].is_array()) return fail("\"children\" must be a list");
      // Copied out, and read by index instead of through `r`, because each child appends to the
      // list while the loop still needs the parent's corner and path.
      const float abs[2] = {tree.elements[index].abs_rect[0], tree.elements[index].abs_rect[1]};
      const std::string path = tree.elements[index].key_path;
      uint32_t k = 0;
      for (const json& c : o["children"]) {
        if (!element(c, index, k++, path, abs)) return false;
      }
    }
    return true;
  }
};

json vec(const Vec4& v) { return json::array({v.x, v.y, v.z, v.w}); }

}  // namespace

// Builds the tree in a fixed order: the scene exists before the Reader mounts nodes in it, and the
// scale is in its store before the first node.
Result<PaintTree> parse_paint_tree(const std::string& text) {
  // The last argument turns exceptions off, so malformed text gives a discarded value that the
  // next line catches.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return error("the tree is not a JSON object");
  PaintTree tree;
  tree.scene = std::make_unique<motion::MotionScene>();
  Reader rd{tree, {}};
  // Without these keys the viewport is empty and the clear colour opaque white.
  float viewport[2] = {0, 0};
  float clear[4] = {1, 1, 1, 1};
  if (!rd.floats(doc, "viewport", viewport, 2) || !rd.number(doc, "scale", tree.scale) ||
      !rd.floats(doc, "clear", clear, 4)) {
    return error(rd.error);
  }
  // Written as a negation so that zero, negative numbers and NaN all fail.
  if (!(tree.scale > 0.0f)) return error("\"scale\" must be positive");
  tree.viewport_w = viewport[0];
  tree.viewport_h = viewport[1];
  tree.clear = {clear[0], clear[1], clear[2], clear[3]};
  tree.srgb = doc.value("srgb", false);
  tree.scene->store.scale = tree.scale;
  if (!doc.contains("root")) return error("the tree needs a \"root\" element");
  const float origin[2] = {0, 0};
  if (!rd.element(doc["root"], std::nullopt, 0, "", origin)) return error(rd.error);
  // The time is set first because the tick works from the store, and both wait until all nodes are
  // mounted so that one tick covers the whole tree.
  motion::store_set_time(tree.scene->store, 0.0);
  motion::scene_tick(*tree.scene);
  return tree;
}

// Reads the whole file before parsing; a file that cannot be opened gives an error with its path,
// and bad content gives the parser's error.
Result<PaintTree> read_paint_tree(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return error("cannot read " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  return parse_paint_tree(ss.str());
}

// The scene is passed as a bare pointer into `tree`, so the tree has to outlive the inputs.
PaintInputs paint_inputs(const PaintTree& tree) {
  PaintInputs in;
  in.elements = tree.elements;
  in.scene = tree.scene.get();
  in.device_scale = tree.scale;
  in.viewport_w = tree.viewport_w;
  in.viewport_h = tree.viewport_h;
  in.linear_blend = tree.srgb;
  // Worked out from the elements as they are now; after a change to them, make the inputs again.
  in.tree = paint_tree_flags(tree.elements);
  return in;
}

std::string stream_json(const InstanceStream& stream, uint32_t width, uint32_t height, const Vec4& clear) {
  // One record a line, so that a change shows as the records it touches.
  std::string out = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                    ",\"clear\":" + json_text(vec(clear));
  // Left out when empty, so readers of the text must treat the key as optional.
  if (!stream.spring_ids.empty()) out += ",\"spring_ids\":" + json_text(json(stream.spring_ids));
  out += ",\"instances\":[";
  for (size_t i = 0; i < stream.instances.size(); ++i) {
    const Instance& r = stream.instances[i];
    json o = json::object();
    // The cast makes the kind appear as a plain number.
    o["kind"] = static_cast<int>(instance_kind(r));
    o["rect"] = vec(r.rect);
    o["radii"] = vec(r.radii);
    o["fill"] = vec(r.fill);
    o["border"] = vec(r.border);
    o["params"] = vec(r.params);
    o["uv"] = vec(r.uv);
    o["clip"] = vec(r.clip);
    o["fade"] = json::array({r.fade.x, r.fade.y, r.fade.z, r.fade.w});
    // The separator goes before each record, so none trails the last one; an empty stream gives an
    // empty list.
    out += i == 0 ? "\n" : ",\n";
    out += json_text(o);
  }
  out += "\n]}\n";
  return out;
}

}  // namespace zarn::paint_test
