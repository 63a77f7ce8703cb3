/*
 * Translates an element's visual block into CSS declarations appended to a shared list. box_css
 * runs the steps in a fixed order: backgrounds, edge mask, corners, border and shadows, then
 * opacity, clipping and blurs. The border step either adds declarations or puts inset shadows into
 * a list that the element's own shadows join, so both end in one box-shadow. The layout
 * declarations must already be in the list, since the border and overflow steps read them.
 */
#include "zarn/src/runtime/web/export/box_css.h"

#include <cmath>

namespace zarn {
namespace {

bool has_decl_prefix(const CssDecls& decls, std::string_view prefix) {
  for (const CssDecl& d : decls)
    if (d.name.starts_with(prefix)) return true;
  return false;
}

template <class T>
std::string joined(const std::vector<T>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

std::string gradient_layer(const StopGradient& g, float width, float height) {
  std::vector<std::string> stops;
  for (const GradientStop& s : g.stops) stops.push_back(css_color(s.color) + " " + css_percent(s.offset));
  if (g.kind == 1) {
    // The angle is in radians and CSS gets degrees: 1.5708 gives about 90.
    const float degrees = g.geometry[0] * 57.29578f;
    return "linear-gradient(" + css_number(degrees) + "deg," + joined(stops, ",") + ")";
  }
  // For other kinds the first two geometry values place the centre and the last two are the radii,
  // taken against width and height separately, so the shape may be an ellipse.
  return "radial-gradient(" + css_percent_of(g.geometry[2], width) + " " + css_percent_of(g.geometry[3], height) +
         " at " + css_percent(g.geometry[0]) + " " + css_percent(g.geometry[1]) + "," + joined(stops, ",") + ")";
}

void backgrounds(const VisualBlock& v, const Decoration* d, CssDecls& out, float width, float height) {
  // CSS paints the first layer on top, so gradients cover the plain colour. The colour has to come
  // last, as CSS accepts one only in the final layer.
  std::vector<std::string> layers;
  if (d && d->stop_gradient) layers.push_back(gradient_layer(*d->stop_gradient, width, height));
  if (d && d->vertical_gradient) {
    const auto& [top, bottom] = *d->vertical_gradient;
    layers.push_back("linear-gradient(" + css_color(top) + "," + css_color(bottom) + ")");
  }
  if (v.background.a > 0.0f) layers.push_back(css_color(v.background));
  if (!layers.empty()) out.push_back({"background", joined(layers, ",")});
}

void edge_mask(const EdgeFades& f, CssDecls& out) {
  std::vector<std::string> layers;
  if (auto x = css_edge_fade_mask("right", f[0], f[2])) layers.push_back(*x);
  if (auto y = css_edge_fade_mask("bottom", f[1], f[3])) layers.push_back(*y);
  if (layers.empty()) return;
  out.push_back({"-webkit-mask-image", joined(layers, ",")});
  out.push_back({"mask-image", joined(layers, ",")});
  // Two mask layers add up by default, which would let one axis show what the other fades.
  // Intersecting them keeps both fades; the prefixed property uses its own keyword for this.
  if (layers.size() == 2) {
    out.push_back({"-webkit-mask-composite", "source-in"});
    out.push_back({"mask-composite", "intersect"});
  }
}

void corners(const VisualBlock& v, CssDecls& out) {
  std::array<float, 4> r;
  // A NaN corner_radius means the corners differ and their radii are in the border record, or are
  // all 0 without one. Any other value applies to all four.
  if (std::isnan(v.corner_radius)) {
    const Border* b = v.border.get();
    for (int i = 0; i < 4; ++i) r[i] = b ? b->radii[i] : 0.0f;
  } else {
    r.fill(v.corner_radius);
  }
  if (!(r[0] > 0 || r[1] > 0 || r[2] > 0 || r[3] > 0)) return;
  if (r[0] == r[1] && r[1] == r[2] && r[2] == r[3]) {
    out.push_back({"border-radius", css_px(r[0])});
    return;
  }
  out.push_back({"border-radius", css_px(r[0]) + " " + css_px(r[1]) + " " + css_px(r[2]) + " " + css_px(r[3])});
}

// The border's declarations, or its inset shadows opening the shadow list.
void border(const Border* b, const Decoration* d, CssDecls& out, std::vector<std::string>& shadows) {
  if (!b || !(b->width > 0.0f) || !(b->color.a > 0.0f)) return;
  const std::string colour = css_color(b->color);
  // When layout has declared border widths, the space is reserved and a real border fits.
  // Otherwise inset shadows draw the line, as they take no space and leave the layout unchanged.
  if (has_decl(out, "border-width")) {
    out.push_back({"border-style", "solid"});
    out.push_back({"border-color", colour});
    return;
  }
  if (d && d->border_widths) {
    const auto& w = *d->border_widths;  // top, right, bottom, left
    // An inset shadow shows on the side it is shifted away from: a positive y offset draws the top
    // edge, a negative x offset the right one. Sides of width 0 add nothing.
    if (w[0] > 0) shadows.push_back("inset 0 " + css_px(w[0]) + " 0 0 " + colour);
    if (w[1] > 0) shadows.push_back("inset " + css_px(-w[1]) + " 0 0 0 " + colour);
    if (w[2] > 0) shadows.push_back("inset 0 " + css_px(-w[2]) + " 0 0 " + colour);
    if (w[3] > 0) shadows.push_back("inset " + css_px(w[3]) + " 0 0 0 " + colour);
    return;
  }
  shadows.push_back("inset 0 0 0 " + css_px(b->width) + " " + colour);
}

}  // namespace

std::array<std::string, 2> css_fade_stops(bool at_end, float fade) {
  // The sign of a fade is dropped, so -24 and 24 give the same stops.
  const std::string l = css_px(std::fabs(fade));
  if (!at_end) return {"transparent 0", "#000 " + l};
  return {"#000 calc(100% - " + l + ")", "transparent 100%"};
}

std::optional<std::string> css_edge_fade_mask(std::string_view side, float start_fade, float end_fade) {
  if (start_fade == 0.0f && end_fade == 0.0f) return std::nullopt;
  std::vector<std::string> stops;
  if (start_fade != 0.0f) {
    for (std::string& s : css_fade_stops(false, start_fade)) stops.push_back(std::move(s));
  } else {
    // A side without a fade still needs an opaque stop, so that the mask stays solid up to that
    // edge.
    stops.push_back("#000 0");
  }
  if (end_fade != 0.0f) {
    for (std::string& s : css_fade_stops(true, end_fade)) stops.push_back(std::move(s));
  } else {
    stops.push_back("#000 100%");
  }
  return "linear-gradient(to " + std::string(side) + "," + joined(stops, ",") + ")";
}

void box_css(const VisualBlock& v, const std::optional<EdgeFades>& fades, CssDecls& out, float width, float height) {
  const Decoration* d = v.decoration.get();
  backgrounds(v, d, out, width, height);
  if (fades) edge_mask(*fades, out);
  corners(v, out);
  // Border shadows go in first because CSS paints the first shadow on top.
  std::vector<std::string> shadows;
  border(v.border.get(), d, out, shadows);
  if (d) {
    for (const Shadow& s : d->shadows)
      shadows.push_back(std::string(s.inset ? "inset " : "") + css_px(s.x) + " " + css_px(s.y) + " " +
                        css_px(s.blur) + " " + css_px(s.spread) + " " + css_color(s.color));
  }
  if (!shadows.empty()) out.push_back({"box-shadow", joined(shadows, ",")});
  const float factor = d && d->motion.opacity ? *d->motion.opacity : 1.0f;
  // Both opacities multiply, 0.5 and 0.5 giving 0.25. From 0.999 up the box counts as opaque and
  // no declaration is written.
  const float opacity = v.opacity * factor;
  if (opacity < 0.999f) out.push_back({"opacity", css_number(opacity)});
  // The prefix test also finds overflow-x and overflow-y, so a choice made by layout isn't
  // overridden here.
  if ((fades || (d && d->clip_content)) && !has_decl_prefix(out, "overflow"))
    out.push_back({"overflow", "hidden"});
  if (d && d->backdrop_blur > 0.0f) out.push_back({"backdrop-filter", "blur(" + css_px(d->backdrop_blur) + ")"});
  if (d && d->motion.blur > 0.0f) out.push_back({"filter", "blur(" + css_px(d->motion.blur) + ")"});
}

}  // namespace zarn
