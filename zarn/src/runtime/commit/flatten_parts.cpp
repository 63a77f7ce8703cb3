/*
 * Turns an element's visuals and props into layout style changes and the record's own parts.
 * element_parts() runs the steps in order: the edit state is taken out of the props, the style S
 * is adjusted for scroll content and borders, right-to-left elements are mirrored, and then
 * transitions, image ratio, aspect-fit frame, scroll container and semantics are settled. S, the
 * record and Parts are shared by the steps, so the order matters: later ones read what earlier
 * ones wrote. What lands in the record's semantics is in turn what children inherit their text
 * pair and growth from.
 */
#include "zarn/src/runtime/commit/flatten_steps.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/role.h"

namespace zarn {

// A built-in code wins over any custom name; the props are asked only when the code has no name,
// and null props fall back to the defaults.
std::string_view record_role_name(uint8_t role, const ElProps* props) {
  if (std::optional<std::string_view> name = role_code_name(role)) return *name;
  return props ? props->role_name : flatten_steps::default_props().role_name;
}

namespace flatten_steps {
namespace {

using layout::Dimension;
using layout::DimensionKind;
using layout::DimSlot;
using layout::LayoutStyle;

// When an expanded style is present it holds a second copy of the direction, and both must agree.
void set_flex_direction(LayoutStyle& s, layout::FlexDirection d) {
  s.set_flex_direction(d);
  if (s.full) s.full->flex_direction = d;
}

// The content of a scroll container: as wide as its content, never shrunk.
void scroll_content_style(LayoutStyle& s, uint8_t content, uint8_t cross) {
  const Dimension w = layout::style_dimension(s, DimSlot::Width);
  const bool full_width = w.kind == DimensionKind::kPercent && w.value == 1.0f;
  // A width of 100% would tie the content to its container and leave nothing to scroll sideways,
  // so it becomes max-content. The 100% minimum, set only where no minimum was given, still lets
  // short content fill the container. For content 1 an automatic width gets no such minimum.
  if (full_width || (w.is_auto() && content == 0)) {
    layout::style_set_width(s, Dimension::max_content());
    if (layout::style_dimension(s, DimSlot::MinWidth).is_auto())
      layout::style_set_min_width(s, Dimension::percent(1.0f));
  } else if (w.is_auto() && content == 1) {
    layout::style_set_width(s, Dimension::max_content());
  }
  layout::style_set_flex_shrink(s, 0.0f);
  if (cross == 1) {
    // Only an unset alignment is replaced, so an element's own align_self stays. The packed and
    // the expanded style mark "unset" differently, hence the two tests.
    const bool unset = s.full ? !s.full->align_self.has_value() : s.align_self == layout::kAlignSelfUnset;
    if (unset) {
      layout::FullStyle f = layout::expand_layout_style(s);
      f.align_self = layout::ItemAlignment{layout::ItemAlign::kFlexStart, layout::AlignSafety::kDefault};
      s = layout::pack_layout_style(std::move(f));
    }
  }
}

// Border widths snapped to whole device pixels (at least one) and added to the layout.
void border_into_style(LayoutStyle& s, const Border* border, const Decoration& deco, float scale) {
  const float w = border ? border->width : 1.0f;
  float sides[4] = {w, w, w, w};  // top, right, bottom, left
  // Per-side widths are what paint draws, so the layout makes room for those.
  if (deco.border_widths)
    for (int i = 0; i < 4; ++i) sides[i] = (*deco.border_widths)[i];
  for (float& v : sides) {
    // The 1/64 absorbs rounding error just below a whole pixel: 1.99 device pixels become 2, while
    // 2.5 become 2. At scale 2 a width of 1.25 is thus laid out as 1. Anything thinner than a
    // pixel is raised to one, but zero stays zero, and infinities and NaN are not snapped.
    float d = v * scale;
    if (d != 0.0f && !std::isinf(d) && !std::isnan(d))
      d = std::copysign(std::max(std::floor(std::fabs(d) + 1.0f / 64.0f), 1.0f), v);
    v = d / scale;
  }
  // With no expanded style and no border there is nothing to write. An expanded style gets its
  // zeros written all the same, replacing widths it may hold.
  if (!s.full && sides[0] == 0 && sides[1] == 0 && sides[2] == 0 && sides[3] == 0) return;
  layout::style_set_border(s, sides[3], sides[1], sides[0], sides[2]);
}

// Equal radii are kept as the single corner_radius. Otherwise that field becomes NaN, the mark
// that the four radii are in the border, so readers must test it for NaN before using it as a
// number.
void corner_radii_set(VisualBlock& v, const float r[4]) {
  if (r[0] == r[1] && r[1] == r[2] && r[2] == r[3] && !std::isnan(r[0])) {
    v.corner_radius = r[0];
    return;
  }
  v.corner_radius = std::numeric_limits<float>::quiet_NaN();
  Border& b = v.border.mut();
  for (int i = 0; i < 4; ++i) b.radii[i] = r[i];
}

// True if a listed field differs from its default. semantics() drops the props when this is false,
// so a new props field must be added here or an element that sets nothing else loses it.
bool any_props_value(const ElProps& p) {
  const ElProps& d = default_props();
  return p.rows_version || !p.live_bindings.empty() || p.label || p.anchor || p.tooltip || p.virtualize ||
         p.level || p.reveal_margin != 0 || p.state_extra || p.disabled || p.caption_marker ||
         p.tri_state != d.tri_state || p.checked != d.checked || p.expanded != d.expanded ||
         p.live != d.live || p.selected || p.image_state != d.image_state ||
         p.matched_id.tag != d.matched_id.tag || p.matched_id.id || p.matched_id.duration != 0 ||
         p.matched_id.bounce != 0 || p.presence || p.role_name != d.role_name || p.focus.has() ||
         p.loop || p.opacity_transition || p.help || p.trace_name || p.trace_class || p.trace_host || p.text_pair_a || p.text_pair_b || p.frame_springs || p.layer_effect ||
         p.spring_slice || p.list_settings || p.growth || p.virtual_rows || p.edit_state ||
         p.spring_override.tag != d.spring_override.tag || p.spring_override.duration != 0 ||
         p.spring_override.bounce != 0 || p.edit_hooks || p.sticky || p.scroll_fade || p.virtual_stack || p.words[0] ||
         p.words[1] || p.time_scale != d.time_scale || p.aspect_fit != 0 || p.bit3_inherit_stop ||
         p.tooltip_mode || p.scroll_mode != d.scroll_mode || p.scroll_axis || p.stick_to_end != d.stick_to_end ||
         p.title_bar || p.full_keyboard_access || p.show_focusable || p.motion_intent || p.tooltip_style || p.aspect_fit_frame ||
         p.image_aspect || p.image_aspect_ratio != 0;
}

// Transitions come from the decoration, else from the anchor, else from the parent.
std::shared_ptr<Transitions> transitions_inherit(const Decoration* deco, const ElProps& p,
                                                 const std::vector<ElementRecord>& table, uint64_t before,
                                                 const ElementRecord* parent, AnchorKeyIndex& keys) {
  // The first source found is final: an anchor record without transitions yields null and does not
  // fall through to the parent.
  if (deco && deco->transitions) return deco->transitions;
  if (p.anchor && p.anchor->anchor_key) {
    if (std::optional<uint32_t> a = anchor_key_first(keys, table, *p.anchor->anchor_key, before))
      return table[*a].transitions();
  }
  return parent ? parent->transitions() : nullptr;
}

// The known side of an image element whose other side is automatic, clamped to its minimum and
// maximum. True when the side cannot be written as a ratio in the style: the element is then
// measured from its ratio instead.
bool aspect_side_clamp(LayoutStyle& s) {
  const Dimension w = layout::style_dimension(s, DimSlot::Width);
  const Dimension h = layout::style_dimension(s, DimSlot::Height);
  if (w.is_auto() && h.is_auto()) return false;
  const bool by_width = h.is_auto();
  const Dimension side = by_width ? w : h;
  const Dimension mn = layout::style_dimension(s, by_width ? DimSlot::MinWidth : DimSlot::MinHeight);
  const Dimension mx = layout::style_dimension(s, by_width ? DimSlot::MaxWidth : DimSlot::MaxHeight);
  auto usable_kind = [](const Dimension& d) {
    if (d.kind == DimensionKind::kLength || d.kind == DimensionKind::kAuto) return true;
    if (d.kind == DimensionKind::kPercent) return false;
    fatal("internal error: entered unreachable code (aspect_side_clamp)");
  };
  // Both limits go through usable_kind even if the first is a percentage, because & does not
  // short-circuit; a kind other than length, automatic or percent is fatal in either. Two
  // automatic limits count as not usable, so such an image is measured from its ratio.
  const bool usable = usable_kind(mn) & usable_kind(mx) && !(mn.is_auto() && mx.is_auto());
  if (side.kind != DimensionKind::kLength || !usable) return true;
  float v = side.value;
  // The minimum is applied last and so wins over a smaller maximum: a side of 50 with maximum 60
  // and minimum 80 becomes 80.
  if (mx.kind == DimensionKind::kLength && !std::isnan(mx.value)) v = std::min(v, mx.value);
  if (mn.kind == DimensionKind::kLength && !std::isnan(mn.value)) v = std::max(v, mn.value);
  if (by_width) {
    layout::style_set_width(s, Dimension::length(v));
  } else {
    layout::style_set_height(s, Dimension::length(v));
  }
  return false;
}

// The frame an aspect-fit element is laid out in: its maximum size, growing and shrinking.
LayoutStyle aspect_fit_frame_style(const LayoutStyle& s, uint8_t row_parent) {
  layout::FullStyle f = layout::expand_layout_style(s);
  f.size = {f.max_size.width, f.max_size.height};
  if (f.min_size.width.is_auto()) f.min_size.width = Dimension::length(0);
  if (f.min_size.height.is_auto()) f.min_size.height = Dimension::length(0);
  f.aspect_ratio.reset();
  f.align_self = layout::ItemAlignment{layout::ItemAlign::kStretch, layout::AlignSafety::kDefault};
  const Dimension main_max = row_parent == 1 ? f.max_size.width : f.max_size.height;
  // With a maximum on the main axis, the automatic basis resolves to the size set above. In a row
  // with a maximum width of 300 the frame starts at 300 and may shrink to its minimum. Without a
  // maximum it starts at 0 and grows into the free space.
  f.flex_basis = main_max.is_auto() ? Dimension::length(0) : Dimension::automatic();
  f.flex_grow = 1.0f;
  f.flex_shrink = 1.0f;
  return layout::pack_layout_style(std::move(f));
}

// The edit state leaves the props for the record.
Box<EditState> parts_edit_state(El& e) {
  Box<EditState> edit;
  if (e.props.has() && e.props.get()->edit_state) {
    ElProps& mp = e.props.mut();
    edit = std::move(mp.edit_state);
    mp.edit_state.reset();
  }
  return edit;
}

// The content of a scroll container.
void scroll_content(LayoutStyle& S, const FlattenArgs& args) {
  if (args.scroll_content != 2) scroll_content_style(S, args.scroll_content, args.scroll_cross);
}

void border_widths_in_layout(LayoutStyle& S, const El& e, const FlattenArgs& args) {
  if (const Decoration* d = e.visual.decoration.get(); d && d->border_in_layout)
    border_into_style(S, e.visual.border.get(), *d, args.scale);
}

void right_to_left_mirroring(El& e, const ElProps& P) {
  visual_mirror(e.visual);
  if (P.anchor) {
    AnchorSpec& a = *e.props.mut().anchor;
    if (a.side == AnchorSide::kLeft) {
      a.side = AnchorSide::kRight;
    } else if (a.side == AnchorSide::kRight) {
      a.side = AnchorSide::kLeft;
    } else {
      // For the remaining sides the alignment runs horizontally, so its ends trade places: 0
      // becomes 2, 2 becomes 0 and 1 stays.
      a.align = AnchorAlign(2 - uint8_t(a.align));
    }
  }
}

struct ImageRatio {
  uint32_t aspect = 0;
  float ratio = 0;
};

// An image with one automatic side takes its picture's ratio.
ImageRatio image_ratio(const El& e, LayoutStyle& S, Parts& out) {
  ImageRatio image;
  if (const Decoration* d = e.visual.decoration.get(); d && d->image && !(S.full && S.full->aspect_ratio)) {
    const bool w_auto = layout::style_dimension(S, DimSlot::Width).is_auto();
    const bool h_auto = layout::style_dimension(S, DimSlot::Height).is_auto();
    if (w_auto != h_auto) {
      const auto [pw, ph] = pixels_size(*d->image);
      // A picture with a zero side gives ratio 0, which leaves the style alone, but aspect is
      // still set to 1 and reaches the semantics.
      image.ratio = pw != 0 && ph != 0 ? float(pw) / float(ph) : 0.0f;
      image.aspect = 1;
      if (image.ratio > 0) {
        // A 400 by 200 picture has ratio 2. With width 300 and maximum 200 the width is clamped to
        // 200 and the ratio goes into the style, which makes the height 100. If the side cannot be
        // clamped, the ratio's bits go into the measure key instead, here 0x7069630040000000.
        if (!aspect_side_clamp(S)) {
          layout::style_set_aspect_ratio(S, image.ratio);
        } else {
          out.ratio_key = kImageRatioKey | std::bit_cast<uint32_t>(image.ratio);
        }
      }
    }
  }
  return image;
}

Box<AspectFitFrame> aspect_fit_frame(const ElProps& Q, LayoutStyle& S, const FlattenArgs& args) {
  Box<AspectFitFrame> fit_frame;
  if (Q.aspect_fit > 0) {
    // The element's style is saved as resolved so far, image ratio included, before S becomes the
    // frame's. Changes to S after this point affect the frame and not the saved style.
    fit_frame = Box<AspectFitFrame>(AspectFitFrame{Q.aspect_fit, S});
    S = aspect_fit_frame_style(S, args.row_parent);
  }
  return fit_frame;
}

void scroll_container(const El& e, const El* shared_src, const ElProps& Q, LayoutStyle& S, Parts& out) {
  if (Q.scroll_mode != 2 && Q.scroll_axis != 0) {
    // When shared_src is given, the children are counted there and not in e.
    const size_t kids =
        e.shared_children().size() + (shared_src ? shared_src->children.size() : e.children.size());
    if (kids == 1) {
      set_flex_direction(S, layout::FlexDirection::kRow);
      // child_content and child_cross carry the values scroll_content_style tests as content and
      // cross. A lone child gets 0 and may fill the container; several children, or none, give 1.
      out.child_content = 0;
    } else {
      out.child_content = 1;
      if (Q.scroll_axis == 1) set_flex_direction(S, layout::FlexDirection::kRow);
    }
    out.child_cross = Q.scroll_axis != 1;
  }
}

// The props as resolved here, moved when the element holds the only reference.
void semantics(El& e, const Inherited& h, const ElProps& Q, Box<AspectFitFrame> fit_frame, const ImageRatio& image,
               ElementRecord& r) {
  // Focus and role are read from Q before the props are moved below, since Q may refer to those
  // same props.
  r.set_focus(Q.focus);
  r.set_role(e.role, &Q);
  if (e.props.has() || h.pair_a || fit_frame || image.aspect) {
    ElProps sem;
    if (e.props.has()) sem = std::move(e.props.mut());
    sem.rows_version.reset();
    sem.focus.reset();
    sem.virtual_rows.reset();
    sem.edit_state.reset();
    // Without a spring slice the override's tag goes back to 2, the value inherited_values reads
    // as no override.
    if (!sem.spring_slice) sem.spring_override.tag = 2;
    // The resolved pair is stored, not just the element's own, so it reaches descendants through
    // elements that set no pair.
    sem.text_pair_a = h.pair_a;
    sem.text_pair_b = h.pair_b;
    sem.aspect_fit_frame = std::move(fit_frame);
    sem.image_aspect = image.aspect;
    sem.image_aspect_ratio = image.ratio;
    if (any_props_value(sem)) r.semantics.mut() = std::move(sem);
  }
}

}  // namespace

// Mirroring is its own inverse, so it must run once per element. Radii start at the top left and
// go clockwise: {4, 0, 0, 8} becomes {0, 4, 8, 0}.
void visual_mirror(VisualBlock& v) {
  if (std::isnan(v.corner_radius)) {
    const Border* b = v.border.get();
    float r[4] = {0, 0, 0, 0};
    if (b)
      for (int i = 0; i < 4; ++i) r[i] = b->radii[i];
    const float m[4] = {r[1], r[0], r[3], r[2]};
    corner_radii_set(v, m);
  }
  const Decoration* d = v.decoration.get();
  if (!d) return;
  const bool angled = d->stop_gradient && d->stop_gradient->kind == 1 && d->stop_gradient->geometry[0] != 0.0f;
  // Leaving before mut() spares a shared decoration a copy when nothing in it has a left and a
  // right.
  if (!angled && !d->border_widths && !d->clip_radii) return;
  Decoration& m = v.decoration.mut();
  if (angled) m.stop_gradient->geometry[0] = -m.stop_gradient->geometry[0];
  if (m.border_widths) std::swap((*m.border_widths)[1], (*m.border_widths)[3]);
  if (m.clip_radii) {
    std::array<float, 4>& c = *m.clip_radii;
    c = {c[1], c[0], c[3], c[2]};
  }
}

void inherit_transitions(const ElementRecord* par, ElementRecord& r) {
  r.set_transitions(par ? par->transitions() : nullptr);
}

void element_parts(El& e, const El* shared_src, const Inherited& h, const FlattenArgs& args,
                   const ElementRecord* par, const Donor& donor, LayoutStyle& S,
                   const std::vector<ElementRecord>& table, FlattenContext& cx, ElementRecord& r,
                   Parts& out) {
  const ElProps& P = e.props.has() ? *e.props.get() : default_props();
  // 2 means that neither the element nor an ancestor has set a direction.
  const uint8_t text_direction = h.direction_set ? h.rtl : 2;
  Box<EditState> edit = parts_edit_state(e);
  scroll_content(S, args);
  text_part(e, edit.get(), text_direction, args, donor, cx, out);
  border_widths_in_layout(S, e, args);
  if (h.rtl) right_to_left_mirroring(e, P);
  // Read again after the steps that write through props.mut(), so that the anchor lookup and the
  // semantics see the mirrored props.
  const ElProps& Q = e.props.has() ? *e.props.get() : default_props();
  // The search is bounded by the table's last index, so the table must not be empty, or size() - 1
  // would wrap around.
  r.set_transitions(transitions_inherit(e.visual.decoration.get(), Q, table, table.size() - 1, par, cx.anchor_keys));
  const ImageRatio image = image_ratio(e, S, out);
  // Most texts: no props, so no frame, scroll container, focus or props to keep; no edit state.
  if (!e.props.has() && !h.pair_a && !image.aspect) {
    if (e.role != 0) r.set_role(e.role, nullptr);
    return;
  }
  Box<AspectFitFrame> fit_frame = aspect_fit_frame(Q, S, args);
  scroll_container(e, shared_src, Q, S, out);
  semantics(e, h, Q, std::move(fit_frame), image, r);
  r.set_edit_state(std::move(edit));
}

}  // namespace flatten_steps
}  // namespace zarn
