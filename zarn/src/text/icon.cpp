/*
 * Reads SVG markup tag by tag and draws its shapes into a square canvas of one coverage byte per
 * pixel. rasterize_icon_svg sets the root scale and runs an IconReader, which turns each shape
 * into a path and paints its fill and stroke. The reader keeps two stacks: the open elements, for
 * inherited attributes, transforms and visibility, and the coverage set aside beneath groups with
 * opacity. The override hook is separate process-wide state behind a shared mutex;
 * rasterize_icon_svg does not consult it, so a caller applies icon_after_override first.
 */
#include "zarn/src/text/icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "zarn/src/text/hairline.h"
#include "zarn/src/text/svg_path.h"

namespace zarn {

namespace {

struct OverrideHook {
  std::shared_mutex lock;
  std::optional<IconOverride> hook;
};

OverrideHook& override_hook() {
  // Built on the first call and only once, even when several threads make that call together.
  static OverrideHook h;
  return h;
}

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool ascii_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Elements whose content is never drawn.
bool never_drawn(std::string_view name) {
  // The match is exact and case-sensitive. open_tag marks such an element invisible, and what is
  // nested in it inherits that.
  static constexpr std::array<std::string_view, 12> kNames = {
      "defs",  "mask",    "desc",         "style", "filter", "pattern", "clipPath", "radialGradient",
      "title", "symbol",  "marker",       "linearGradient"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// An opacity value: a number, or a percentage; clamped to 0..1.
std::optional<float> opacity_value(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view t = trim(*text);
  const bool percent = t.ends_with('%');
  if (percent) t.remove_suffix(1);
  std::vector<float> v = parse_number_list(t);
  // Exactly one number is accepted: "50%" gives 0.5, while an empty value or a list gives none and
  // leaves the default to the caller.
  if (v.size() != 1) return std::nullopt;
  const float x = percent ? v[0] / 100.0f : v[0];
  // std::clamp would pass a NaN through, so it is rejected first.
  if (std::isnan(x)) return std::nullopt;
  return std::clamp(x, 0.0f, 1.0f);
}

// The fallback serves both a missing attribute and one that does not read as a length.
float number_attr(std::string_view tag, std::string_view name, float fallback = 0) {
  std::optional<std::string_view> v = svg_attribute(tag, name);
  if (!v) return fallback;
  return svg_length(*v).value_or(fallback);
}

// An enclosing element whose end tag has not come yet. The tag is a view into the markup, which
// must outlive the reader's work.
struct OpenElement {
  std::optional<std::string_view> tag;  // none: not inherited from
  Affine transform;
  bool visible = true;
  // Set when the element pushed a layer, which close_element must then pop.
  bool layer = false;
};

// Coverage put aside while a group is drawn. The opacity is that of the group drawn above it, not
// of these pixels.
struct Layer {
  std::vector<uint8_t> pixels;
  float opacity = 1;
};

// dst := dst ∪ round(src × opacity).
void merge_layer(const std::vector<uint8_t>& src, float opacity, std::vector<uint8_t>& dst) {
  for (size_t i = 0; i < dst.size(); ++i) {
    // The union is r + d - r × d / 255. A source of 200 at opacity 0.5 gives r = 100; over d = 100
    // that is 200 - 39 = 161.
    const uint32_t r = uint32_t(std::clamp(std::round(double(src[i]) * opacity), 0.0, 255.0));
    const uint32_t d = dst[i];
    dst[i] = uint8_t(std::min<uint32_t>(255, r + d - (r * d) / 255));
  }
}

struct IconReader {
  IconCanvas canvas;
  std::vector<OpenElement> open;
  std::vector<Layer> layers;  // below the canvas's current layer

  OpenElement root;  // not on the stack: the scale to the drawing size, visible

  const OpenElement& parent() const { return open.empty() ? root : open.back(); }

  // The element's own attribute, else the nearest enclosing container's.
  std::optional<std::string_view> inherited(std::string_view tag, std::string_view name) const {
    if (auto v = svg_attribute(tag, name)) return v;
    // Innermost first, so a nearer group overrides an outer one.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if (!it->tag) continue;
      if (auto v = svg_attribute(*it->tag, name)) return v;
    }
    return std::nullopt;
  }

  // Drawing goes on in an empty canvas until the matching pop_layer; the move leaves the old
  // vector unspecified, so assign gives it its full size again.
  void push_layer(float opacity) {
    layers.push_back(Layer{std::move(canvas.layer), opacity});
    canvas.layer.assign(size_t(canvas.n) * canvas.n, 0);
  }
  void pop_layer() {
    Layer below = std::move(layers.back());
    layers.pop_back();
    merge_layer(canvas.layer, below.opacity, below.pixels);
    canvas.layer = std::move(below.pixels);
  }

  // The end tag's name is not compared: the innermost element closes, and an end tag with nothing
  // open is ignored.
  void close_element() {
    if (open.empty()) return;
    const bool layer = open.back().layer;
    open.pop_back();
    if (layer) pop_layer();
  }

  void open_tag(std::string_view piece) {
    // The piece has lost its '>' but keeps a closing '/', which for "<g/" is also stripped from
    // the name below.
    const bool self_closing = piece.ends_with('/');
    while (!piece.empty() && piece.front() == '<') piece.remove_prefix(1);
    size_t name_end = 0;
    while (name_end < piece.size() && !ascii_space(piece[name_end])) ++name_end;
    std::string_view name = piece.substr(0, name_end);
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);

    // This may refer into `open`, so it must not be used after the push_back calls below.
    const OpenElement& up = parent();
    OpenElement el;
    el.transform = up.transform;
    if (auto t = svg_attribute(piece, "transform")) el.transform = affine_multiply(up.transform, svg_transform(*t));
    el.visible = up.visible && svg_attribute(piece, "display") != std::optional<std::string_view>("none") &&
                 !never_drawn(name);

    if (name == "svg" || name == "g" || name == "a") {
      // No end tag will follow, so pushing it would make the later siblings its children.
      if (self_closing) return;
      el.tag = piece;
      if (el.visible) {
        if (std::optional<float> o = opacity_value(svg_attribute(piece, "opacity")); o && *o < 1) {
          // The group is faded as a whole. Two overlapping full shapes in a group at 0.5 give 128
          // where they overlap; faded one by one they would give 192.
          push_layer(*o);
          el.layer = true;
        }
      }
      open.push_back(el);
      return;
    }
    if (el.visible) draw_shape(name, piece, el.transform);
    // Any other element waits on the stack for its end tag, so that the tags stay balanced. It is
    // invisible there, which keeps its content from being drawn, and has no tag, so nothing
    // inherits from it.
    if (!self_closing) {
      el.visible = false;
      open.push_back(el);
    }
  }

  void draw_shape(std::string_view name, std::string_view tag, const Affine& transform) {
    SvgPathBuilder b;
    if (name == "rect") {
      const float x = number_attr(tag, "x"), y = number_attr(tag, "y");
      const float w = number_attr(tag, "width"), h = number_attr(tag, "height");
      // The radius is held to half of either side: w = 10, h = 4 and rx = 3 give r = 2, which
      // leaves straight edges of 6 and 0.
      const float r = std::min({number_attr(tag, "rx"), w / 2, h / 2});
      if (!(r > 0)) {
        b.move_to({x, y});
        // Each point is given relative to b.at, the point the builder has reached, so the order of
        // these calls matters.
        b.line_to({b.at.x + w, b.at.y});
        b.line_to({b.at.x, b.at.y + h});
        b.line_to({b.at.x - w, b.at.y});
      } else {
        const float iw = w - 2 * r, ih = h - 2 * r;
        b.move_to({x + r, y});
        b.line_to({b.at.x + iw, b.at.y});
        b.arc_to(r, r, 0, false, true, {b.at.x + r, b.at.y + r});
        b.line_to({b.at.x, b.at.y + ih});
        b.arc_to(r, r, 0, false, true, {b.at.x - r, b.at.y + r});
        b.line_to({b.at.x - iw, b.at.y});
        b.arc_to(r, r, 0, false, true, {b.at.x - r, b.at.y - r});
        b.line_to({b.at.x, b.at.y - ih});
        b.arc_to(r, r, 0, false, true, {b.at.x + r, b.at.y - r});
      }
      b.close();
    } else if (name == "circle" || name == "ellipse") {
      const float cx = number_attr(tag, "cx"), cy = number_attr(tag, "cy");
      const float rx = name == "circle" ? number_attr(tag, "r") : number_attr(tag, "rx");
      const float ry = name == "circle" ? rx : number_attr(tag, "ry");
      b.move_to({cx - rx, cy});
      // Two half turns, because an SVG arc that ends where it starts draws nothing.
      b.arc_to(rx, ry, 0, true, false, {b.at.x + 2 * rx, b.at.y});
      b.arc_to(rx, ry, 0, true, false, {b.at.x - 2 * rx, b.at.y});
      b.close();
    } else if (name == "line") {
      b.move_to({number_attr(tag, "x1"), number_attr(tag, "y1")});
      b.line_to({number_attr(tag, "x2"), number_attr(tag, "y2")});
    } else if (name == "polyline" || name == "polygon") {
      const std::vector<float> v = parse_number_list(svg_attribute(tag, "points").value_or(""));
      if (v.size() < 2) return;
      b.move_to({v[0], v[1]});
      // A leftover single coordinate is dropped: five numbers make two points.
      for (size_t i = 2; i + 1 < v.size(); i += 2) b.line_to({v[i], v[i + 1]});
      if (name == "polygon") b.close();
    } else if (name == "path") {
      b.path = parse_path_data(svg_attribute(tag, "d").value_or(""));
    } else {
      return;
    }
    if (b.path.empty()) return;
    paint(tag, IconPath{std::move(b.path), transform});
  }

  void paint(std::string_view tag, const IconPath& p) {
    const std::optional<std::string_view> stroke = inherited(tag, "stroke");
    const std::optional<std::string_view> fill = inherited(tag, "fill");
    const bool stroked = stroke && *stroke != "none";
    // Without a fill attribute on the shape or around it, the shape is filled only if it is not
    // stroked, so line icons stay open.
    const bool filled = fill ? *fill != "none" : !stroked;
    // Taken from the shape alone. A group's opacity is applied when its layer is merged, and
    // inheriting it here would apply it twice.
    const float opacity = opacity_value(svg_attribute(tag, "opacity")).value_or(1.0f);
    auto paint_opacity = [&](std::string_view name) {
      return opacity_value(inherited(tag, name)).value_or(1.0f) * opacity;
    };
    if (filled) {
      IconPaint fp;
      fp.fill_rule = inherited(tag, "fill-rule") == std::optional<std::string_view>("evenodd") ? FillRule::EvenOdd
                                                                                               : FillRule::NonZero;
      rasterize_icon_path(canvas, p, fp, false, paint_opacity("fill-opacity"), 0);
    }
    if (stroked) {
      IconPaint sp;
      sp.stroke = true;
      const std::optional<std::string_view> width = inherited(tag, "stroke-width");
      // A missing or unreadable width counts as 1, SVG's initial value.
      sp.stroke_style.width = width ? svg_length(*width).value_or(1.0f) : 1.0f;
      const std::optional<std::string_view> cap = inherited(tag, "stroke-linecap");
      const LineCap c = cap == std::optional<std::string_view>("round")    ? LineCap::Round
                        : cap == std::optional<std::string_view>("square") ? LineCap::Square
                                                                           : LineCap::Butt;
      sp.stroke_style.start_cap = sp.stroke_style.end_cap = c;
      const std::optional<std::string_view> join = inherited(tag, "stroke-linejoin");
      sp.stroke_style.join = join == std::optional<std::string_view>("round")   ? LineJoin::Round
                             : join == std::optional<std::string_view>("bevel") ? LineJoin::Bevel
                                                                                : LineJoin::Miter;
      // SVG's initial miter limit.
      sp.stroke_style.miter_limit = 4;
      const bool hairline = stroke_is_hairline(p, sp.stroke_style.width);
      rasterize_icon_path(canvas, p, sp, hairline, paint_opacity("stroke-opacity"),
                          stroke_device_width(p.transform, sp.stroke_style.width));
    }
  }

  // Splits the markup at each '>', so a piece is a tag without its closing bracket; a last piece
  // without one is still read. Elements left open at the end are closed as if their end tags had
  // come, which merges their layers down into the canvas.
  void read(std::string_view markup) {
    size_t from = 0;
    while (true) {
      const size_t gt = markup.find('>', from);
      const std::string_view piece = trim(markup.substr(from, gt == std::string_view::npos ? markup.npos : gt - from));
      if (!piece.empty() && !piece.starts_with("<!") && !piece.starts_with("<?")) {
        if (piece.starts_with("</")) {
          close_element();
        } else {
          open_tag(piece);
        }
      }
      if (gt == std::string_view::npos) break;
      from = gt + 1;
    }
    while (!open.empty()) close_element();
    while (!layers.empty()) pop_layer();
  }
};

}  // namespace

void set_icon_override(std::optional<IconOverride> hook) {
  OverrideHook& h = override_hook();
  std::unique_lock lock(h.lock);
  h.hook = std::move(hook);
}

const IconDesc* icon_after_override(const IconDesc* icon) {
  std::optional<IconOverride> hook;
  {
    OverrideHook& h = override_hook();
    std::shared_lock lock(h.lock);
    // Copied so that the hook runs without the lock: it may then call set_icon_override itself
    // without a deadlock.
    hook = h.hook;
  }
  if (!hook) return icon;
  const IconDesc* other = (*hook)(icon);
  return other ? other : icon;
}

std::vector<uint8_t> rasterize_icon_svg(const IconDesc& icon, uint32_t n, float size) {
  if (n == 0) return {};
  IconReader r;
  r.canvas = icon_canvas_new(n);
  // A 16-unit icon drawn at 24 pixels is scaled by 1.5. An icon size of 0 or less gives scale 0
  // instead of a division by zero.
  const double s = icon.size > 0 ? double(size) / double(icon.size) : 0.0;
  r.root.transform = Affine{s, 0, 0, s, 0, 0};
  r.read(icon.markup);
  // read has merged all layers, so this is the whole drawing. A member of a local is not moved
  // implicitly, hence the std::move.
  return std::move(r.canvas.layer);
}

}  // namespace zarn
