#include "zarn/src/runtime/web/export/walk.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/image/png_encode.h"
#include "zarn/src/runtime/input/modal_scope.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/scroll/viewport_paint.h"
#include "zarn/src/runtime/web/a11y.h"
#include "zarn/src/runtime/web/export/box_css.h"
#include "zarn/src/runtime/web/export/layout_css.h"
#include "zarn/src/runtime/web/export/shape_svg.h"
#include "zarn/src/runtime/web/export/text_css.h"

namespace zarn {
namespace {

// Images below this top edge (points) load lazily.
constexpr float kLazyImageTop = 900;

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kDigits[v & 63] : '=');
  }
  return out;
}

// Where the page finds the picture: the path or URL it was loaded from, else its pixels as a
// PNG inside the page; none while it has no content.
std::optional<std::string> image_source(const Pixels& px) {
  if (px.source_text && !px.source_text->empty()) return *px.source_text;
  if (!px.state) return std::nullopt;
  RgbaPicture picture;
  {
    std::lock_guard lock(px.state->lock);
    const PixelState& s = px.state->state;
    if (s.rgba.empty() || s.width == 0 || s.height == 0) return std::nullopt;
    picture = RgbaPicture{s.width, s.height, s.rgba};
  }
  Result<std::string> png = png_encode(picture);
  if (!png) return std::nullopt;
  return "data:image/png;base64," + base64(*png);
}

const char* fit_keyword(FitMode m) {
  switch (m) {
    case FitMode::Contain: return "contain";
    case FitMode::Cover: return "cover";
    case FitMode::Fill: return "fill";
  }
  return "contain";
}

std::string rounded_number(float v) { return std::to_string(static_cast<int64_t>(std::round(v))); }

// A scroll viewport's soft edges at rest: each edge fades where content lies beyond it.
std::optional<EdgeFades> scroll_fades(const ScrollRuntime& scroll, const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  if (!p || !p->scroll_fade) return std::nullopt;
  auto it = scroll.states.find(r.node_id);
  if (it == scroll.states.end()) return std::nullopt;
  const ScrollState& s = it->second;
  const ScrollFadeSetting& f = *p->scroll_fade;
  const std::array<double, 4> beyond = {s.x_offset, s.offset, s.x_max_offset - s.x_offset, s.max_offset - s.offset};
  EdgeFades fades{0, 0, 0, 0};
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    if (!(beyond[i] > 0)) continue;
    const ScrollEdgeFade& e = i < 2 || !f.end ? f.start : *f.end;
    fades[i] = edge_fade(e.spec, e.width, beyond[i], e.rate).width;
    any = any || fades[i] != 0.0f;
  }
  if (!any) return std::nullopt;
  return fades;
}

// Where each element's subtree ends in the pre-order table.
std::vector<size_t> subtree_ends(std::span<const ElementRecord> elements) {
  std::vector<size_t> ends(elements.size(), elements.size());
  std::vector<size_t> open;
  for (size_t j = 0; j < elements.size(); ++j) {
    const std::optional<uint64_t> parent = elements[j].parent;
    while (!open.empty() && (!parent || open.back() != *parent)) {
      ends[open.back()] = j;
      open.pop_back();
    }
    open.push_back(j);
  }
  return ends;
}

bool inline_tag(std::string_view tag) {
  return tag == "span" || tag == "a" || tag == "p" ||
         (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6');
}

struct Open {
  size_t end = 0;
  std::string_view tag;
};

struct Walk {
  const RuntimeBuildState& build;
  const motion::MotionScene* scene;
  bool auto_height;
  std::span<const ElementRecord> elements;
  std::vector<size_t> ends;
  ModalScope modal;
  std::span<const uint8_t> exit_mask;
  std::optional<std::vector<uint8_t>> selectable;
  std::vector<Open> stack;
  std::vector<ExportElement> out;

  // The elements that enclose an open modal: outside its scope, yet they hold it.
  std::vector<uint8_t> modal_ancestors;
  std::unordered_set<std::string> ids;  // written so far

  void find_modal_ancestors() {
    if (!modal.active() || modal.scope_root >= elements.size()) return;
    modal_ancestors.assign(elements.size(), 0);
    for (std::optional<uint64_t> p = elements[modal.scope_root].parent; p && *p < elements.size();
         p = elements[*p].parent)
      modal_ancestors[*p] = 1;
  }

  bool skipped(size_t i) const {
    const ElementRecord& r = elements[i];
    if (r.hidden) return true;
    if (element_exit_masked(elements, scene, exit_mask, uint32_t(i))) return true;
    return r.visual.opacity <= 0.01f;
  }

  bool has_children(size_t i) const { return ends[i] > i + 1; }

  // What lies behind an open modal stays on the page, as the window shows it behind the
  // modal's backdrop, but hidden from assistive technologies as the window's own tree leaves
  // it out.
  bool behind_modal(size_t i) const { return modal.outside(i) && !(i < modal_ancestors.size() && modal_ancestors[i]); }
  // Only the outermost such element is marked; its subtree inherits it.
  bool first_behind_modal(size_t i) const {
    const std::optional<uint64_t> parent = elements[i].parent;
    return behind_modal(i) && !(parent && *parent < elements.size() && behind_modal(*parent));
  }

  // The page-mode rule: only where the element's state differs from what it inherits.
  void selection_decls(size_t i, CssDecls& decls) const {
    if (!selectable) return;
    const ElementRecord& r = elements[i];
    const bool self = (*selectable)[i] != 0;
    const bool parent = !r.parent || (*selectable)[*r.parent] != 0;
    std::optional<const char*> value;
    if (const TextContent* t = r.text.get(); t && !self) {
      if (parent && !t->copyable) value = "none";
      if (!parent && t->copyable) value = "text";
    } else if (!t && !self && parent) {
      value = "none";
    }
    if (!value) return;
    decls.push_back({"-webkit-user-select", *value});
    decls.push_back({"user-select", *value});
  }

  bool in_inline() const {
    for (const Open& o : stack)
      if (inline_tag(o.tag)) return true;
    return false;
  }

  layout::FullStyle full_style(const ElementRecord& r) const {
    const layout::LayoutStore& store = build.layout;
    return r.layout_node < store.nodes.size() ? layout::expand_layout_style(store.nodes[r.layout_node].style)
                                              : layout::FullStyle{};
  }

  // The layout declarations of the element's style; the root takes the page's whole width.
  CssDecls layout_decls(size_t i) const { return layout_css(full_style(elements[i]), i == 0); }

  // A menu or pop-over is placed beside its anchor when the window lays it out, not by its
  // style: the page pins it where it was placed, inside its parent's border.
  void anchored_place(const ElementRecord& r, CssDecls& decls) const {
    const ElProps* p = r.semantics.get();
    if (!p || !p->anchor || !r.parent || *r.parent >= elements.size()) return;
    const ElementRecord& parent = elements[*r.parent];
    const layout::Rect<layout::LengthPercentage> border = full_style(parent).border;
    auto width_of = [](const layout::LengthPercentage& side) {
      return side.kind == layout::LengthPercentageKind::kLength ? side.value : 0.0f;
    };
    decls.push_back({"position", "absolute"});
    decls.push_back({"left", css_px(r.abs_rect[0] - parent.abs_rect[0] - width_of(border.left))});
    decls.push_back({"top", css_px(r.abs_rect[1] - parent.abs_rect[1] - width_of(border.top))});
  }

  // An editable field: nothing of what was typed into it, nor of what lies inside it, reaches
  // the page. A box of its size keeps its place, so its neighbours lie where they lie in the
  // window, and shows the placeholder that an empty field shows.
  void field_place(size_t i) {
    const ElementRecord& r = elements[i];
    const float width = r.abs_rect[2] - r.abs_rect[0], height = r.abs_rect[3] - r.abs_rect[1];
    const EditState* edit = r.edit_state().get();
    const TextContent* text = r.text.get();
    const bool placeholder = text && edit && edit->text.view().empty() && !edit->second_text.view().empty();
    ExportElement e;
    e.key_path = r.key_path;
    e.tag = placeholder ? (in_inline() ? "span" : "p") : (in_inline() ? "span" : "div");
    e.depth = stack.size();
    e.width = width;
    e.has_text = placeholder;
    e.attributes = " aria-hidden=\"true\"";
    e.decls = layout_decls(i);
    // Its text gave it its height in the window.
    const bool sized = std::any_of(e.decls.begin(), e.decls.end(), [](const CssDecl& d) { return d.name == "height"; });
    if (!sized) e.decls.push_back({"height", css_px(height)});
    box_css(r.visual, std::nullopt, e.decls, width, height);
    if (placeholder) {
      TextContent shown;
      shown.base = text->base;
      shown.align = text->align;
      shown.text = std::string(edit->second_text.view());
      shown.color = edit->colors[0];
      // One line, cut where the field ends, as the field draws it.
      shown.single_line_truncate = edit->single_line;
      shown.wrap_a = edit->single_line ? 0 : 1;
      text_css(shown, e.decls);
      e.inner_html = text_runs_html(shown);
    }
    selection_decls(i, e.decls);
    out.push_back(std::move(e));
  }

  void element(size_t i) {
    const ElementRecord& r = elements[i];
    const bool in_inline = this->in_inline();
    const Decoration* deco = r.visual.decoration.get();
    const TextContent* text = r.text.get();
    const std::optional<std::string_view> label = export_label(r);
    std::optional<std::string> src;
    if (deco && deco->image && !has_children(i)) src = image_source(*deco->image);

    std::string_view tag;
    bool id_tag = true;
    if (std::optional<std::string_view> landmark = landmark_tag(r.role_name())) {
      tag = *landmark;
    } else if (r.role_name() == "heading") {
      const ElProps* p = r.semantics.get();
      tag = heading_tag(p ? p->level : std::nullopt);
    } else {
      id_tag = false;
      if (src)
        tag = "img";
      else if (text)
        tag = in_inline ? "span" : "p";
      else
        tag = in_inline ? "span" : "div";
    }

    const float left = r.abs_rect[0], top = r.abs_rect[1];
    const float width = r.abs_rect[2] - left, height = r.abs_rect[3] - top;
    ExportElement e;
    e.key_path = r.key_path;
    e.tag = tag;
    e.depth = stack.size();
    e.width = width;
    e.has_text = text != nullptr;
    // Keys are unique among siblings only; a page's ids must be unique in the whole page.
    if (id_tag)
      if (std::optional<std::string> id = html_id_from_key(r.key()); id && ids.insert(*id).second)
        e.attributes += " id=\"" + *id + "\"";
    if (tag == "img") {
      e.attributes += " src=\"" + html_escape(*src) + "\" alt=\"" + html_escape(label.value_or("")) + "\" width=\"" +
                      rounded_number(width) + "\" height=\"" + rounded_number(height) + "\" decoding=\"async\"";
      if (top > kLazyImageTop) e.attributes += " loading=\"lazy\"";
    } else if (!text && label) {
      if (r.role_name() == "img" || r.role_name() == "image")
        e.attributes += " role=\"img\"";
      else if (tag == "div" || tag == "span")
        e.attributes += " role=\"group\"";  // HTML allows no name on a generic element
      e.attributes += " aria-label=\"" + html_escape(*label) + "\"";
    }
    if (first_behind_modal(i)) e.attributes += " aria-hidden=\"true\"";

    e.decls = layout_decls(i);
    anchored_place(r, e.decls);
    // A window whose height does not follow its content fills the browser's height as it fills
    // the window's; percentages and free space below it resolve against that.
    if (i == 0 && !auto_height) e.decls.push_back({"height", "100vh"});
    box_css(r.visual, scroll_fades(build.scroll, r), e.decls, width, height);
    // The window shows nothing of what reaches past its edges; nor does the page scroll to it.
    if (i == 0 && std::none_of(e.decls.begin(), e.decls.end(), [](const CssDecl& d) {
          return d.name.starts_with("overflow");
        }))
      e.decls.push_back({"overflow", "hidden"});
    if (text) {
      text_css(*text, e.decls);
      e.inner_html = text_runs_html(*text);
    } else if (deco && deco->path) {
      const std::optional<ViewBox>& vb = deco->path->view_box;
      e.inner_html = shape_svg(*deco->path, vb ? std::optional(ShapeViewSize{vb->width, vb->height}) : std::nullopt,
                               width, height);
    } else if (const IconDesc* icon = deco && deco->icon ? icon_after_override(deco->icon) : nullptr) {
      // An icon is the element's drawing as a shape is.
      e.inner_html = icon_svg(*icon, deco->icon_tint);
    }
    if (tag == "img") e.decls.push_back({"object-fit", fit_keyword(deco->image_fit.mode)});
    selection_decls(i, e.decls);
    out.push_back(std::move(e));
    if (tag != "img") stack.push_back({ends[i], tag});
  }

  void run() {
    for (size_t i = 0; i < elements.size();) {
      while (!stack.empty() && stack.back().end <= i) stack.pop_back();
      if (skipped(i)) {
        i = ends[i];
        continue;
      }
      if (elements[i].edit_state()) {
        field_place(i);
        i = ends[i];
        continue;
      }
      element(i);
      i = out.back().tag == "img" ? ends[i] : i + 1;
    }
  }
};

}  // namespace

std::vector<ExportElement> export_elements(const InputTables& tables, const RuntimeBuildState& build, bool auto_height,
                                           bool page_mode) {
  Walk w{build, tables.scene, auto_height, build.elements, subtree_ends(build.elements),
         modal_scope_flags_compute(tables), tables.exit_mask, std::nullopt, {}, {}, {}, {}};
  w.find_modal_ancestors();
  if (page_mode) w.selectable = selectable_mask(w.elements);
  w.run();
  return std::move(w.out);
}

}  // namespace zarn
