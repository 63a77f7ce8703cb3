#include "zarn/src/runtime/commit/flatten.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string.h>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/isolates/isolates.h"
#include "zarn/src/el/role.h"
#include "zarn/src/el/secure_text.h"
#include "zarn/src/el/text_prepare.h"
#include "zarn/src/runtime/commit/memo_reuse.h"
#include "zarn/src/text/first_strong.h"
#include "zarn/src/text/span.h"

namespace zarn {

namespace {

using layout::Dimension;
using layout::DimensionKind;
using layout::DimSlot;
using layout::LayoutStyle;
using layout::SizeUnit;

constexpr uint8_t kDirectionLtr = 0;
constexpr uint8_t kDirectionRtl = 1;
constexpr uint8_t kDirectionNone = 255;

uint8_t strong_direction(std::string_view text, bool keep_going) {
  return static_cast<uint8_t>(first_strong_direction(text, keep_going));
}

// At namespace scope, so that asking for it is no call and no guard test.
constinit const ElProps kNoProps;

const ElProps& default_props() { return kNoProps; }

ElementRecord& record_at(std::vector<ElementRecord>& table, uint64_t i) {
  if (i >= table.size()) fatal_index_out_of_bounds(table.size(), i);
  return table[i];
}

bool is_row_direction(const LayoutStyle& s) {
  const layout::FlexDirection d = s.full ? s.full->flex_direction : s.flex_direction();
  return d == layout::FlexDirection::kRow || d == layout::FlexDirection::kRowReverse;
}

void set_flex_direction(LayoutStyle& s, layout::FlexDirection d) {
  s.set_flex_direction(d);
  if (s.full) s.full->flex_direction = d;
}

// The content of a scroll container: as wide as its content, never shrunk.
void scroll_content_style(LayoutStyle& s, uint8_t content, uint8_t cross) {
  const Dimension w = layout::style_dimension(s, DimSlot::Width);
  const bool full_width = w.kind == DimensionKind::kPercent && w.value == 1.0f;
  if (full_width || (w.is_auto() && content == 0)) {
    layout::style_set_width(s, Dimension::max_content());
    if (layout::style_dimension(s, DimSlot::MinWidth).is_auto())
      layout::style_set_min_width(s, Dimension::percent(1.0f));
  } else if (w.is_auto() && content == 1) {
    layout::style_set_width(s, Dimension::max_content());
  }
  layout::style_set_flex_shrink(s, 0.0f);
  if (cross == 1) {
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
    float d = v * scale;
    if (d != 0.0f && !std::isinf(d) && !std::isnan(d))
      d = std::copysign(std::max(std::floor(std::fabs(d) + 1.0f / 64.0f), 1.0f), v);
    v = d / scale;
  }
  if (!s.full && sides[0] == 0 && sides[1] == 0 && sides[2] == 0 && sides[3] == 0) return;
  layout::style_set_border(s, sides[3], sides[1], sides[0], sides[2]);
}

void corner_radii_set(VisualBlock& v, const float r[4]) {
  if (r[0] == r[1] && r[1] == r[2] && r[2] == r[3] && !std::isnan(r[0])) {
    v.corner_radius = r[0];
    return;
  }
  v.corner_radius = std::numeric_limits<float>::quiet_NaN();
  Border& b = v.border.mut();
  for (int i = 0; i < 4; ++i) b.radii[i] = r[i];
}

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
  if (!angled && !d->border_widths && !d->clip_radii) return;
  Decoration& m = v.decoration.mut();
  if (angled) m.stop_gradient->geometry[0] = -m.stop_gradient->geometry[0];
  if (m.border_widths) std::swap((*m.border_widths)[1], (*m.border_widths)[3]);
  if (m.clip_radii) {
    std::array<float, 4>& c = *m.clip_radii;
    c = {c[1], c[0], c[3], c[2]};
  }
}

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
  if (deco && deco->transitions) return deco->transitions;
  if (p.anchor && p.anchor->anchor_key) {
    if (std::optional<uint32_t> a = anchor_key_first(keys, table, *p.anchor->anchor_key, before))
      return table[*a].transitions;
  }
  return parent ? parent->transitions : nullptr;
}

uint8_t direction_detect(const El& e);

uint8_t detect_children(const El& e) {
  for (const std::vector<El>* list : {&e.shared_children(), &e.children})
    for (const El& c : *list) {
      if (el_direction_mode(c.flags) != DirectionMode::Inherit) continue;
      const uint8_t d = direction_detect(c);
      if (d != kDirectionNone) return d;
    }
  return kDirectionNone;
}

uint8_t direction_detect(const El& e) {
  const EditState* edit = e.props.has() ? e.props.get()->edit_state.get() : nullptr;
  const TextContent* t = e.text.get();
  if (edit && t && t->direction_mode == 2) {
    // The stretches between inline runs decide; the runs themselves are atoms.
    const std::string& s = t->text;
    uint32_t at = 0;
    auto stretch = [&](uint32_t from, uint32_t to) -> uint8_t {
      if (from >= to || to > s.size()) return kDirectionNone;
      auto boundary = [&](uint32_t i) { return i == s.size() || (uint8_t(s[i]) & 0xC0) != 0x80; };
      if (!boundary(from) || !boundary(to)) return kDirectionNone;
      return strong_direction(std::string_view(s).substr(from, to - from), true);
    };
    const TextExtras* x = t->extras.get();
    if (x)
      for (const InlineRun& r : x->inline_runs) {
        if (uint8_t d = stretch(at, r.range.start); d != kDirectionNone) return d;
        at = std::max(at, r.range.end);
      }
    return stretch(at, uint32_t(s.size()));
  }
  if (t) {
    if (uint8_t d = strong_direction(t->text, false); d != kDirectionNone) return d;
  }
  if (edit && edit->secure != 1) {
    std::string_view s = edit->text.empty() ? edit->second_text.view() : edit->text.view();
    if (uint8_t d = strong_direction(s, false); d != kDirectionNone) return d;
  }
  return detect_children(e);
}

void foreground_apply(Cow<TextContent>& text, EditState* edit, VisualBlock& visual, const Color& c) {
  auto differs = [](const Color& a, const Color& b) {
    return !(a.r == b.r) || !(a.g == b.g) || !(a.b == b.b) || !(a.a == b.a);
  };
  if (const TextContent* t = text.get(); t && t->color_set != 1 && differs(t->color, c))
    text.mut().color = c;
  if (edit) {
    if (!edit->color0_fixed) edit->colors[0] = {c.r, c.g, c.b, 0.4f};
    if (!edit->color1_fixed) {
      edit->colors[1] = c;
      if (edit->colors[2] == Color{1, 1, 1, 0.2f}) edit->colors[2] = {c.r, c.g, c.b, 0.2f};
    }
  }
  if (const Decoration* d = visual.decoration.get();
      d && d->icon && !d->icon_tint_fixed && differs(d->icon_tint, c))
    visual.decoration.mut().icon_tint = c;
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
  const bool usable = usable_kind(mn) & usable_kind(mx) && !(mn.is_auto() && mx.is_auto());
  if (side.kind != DimensionKind::kLength || !usable) return true;
  float v = side.value;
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
  f.flex_basis = main_max.is_auto() ? Dimension::length(0) : Dimension::automatic();
  f.flex_grow = 1.0f;
  f.flex_shrink = 1.0f;
  return layout::pack_layout_style(std::move(f));
}

struct Donor {
  uint64_t id = 0;
  ElementRecord* previous = nullptr;  // the record whose path string is taken, else it is copied
};

inline uint64_t word_at(const char* p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return w;
}

inline uint32_t half_word_at(const char* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

// Word by word, the last word overlapping the one before: a key path is a few words long, and a
// call to memcmp cost more than comparing them.
inline bool same_bytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t i = 8; i < n; i += 8)
      if (word_at(a + i - 8) != word_at(b + i - 8)) return false;
    return word_at(a + n - 8) == word_at(b + n - 8);
  }
  if (n >= 4) return half_word_at(a) == half_word_at(b) && half_word_at(a + n - 4) == half_word_at(b + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

inline bool donatable(const ElementRecord& r, const std::string& path) {
  return !r.placeholder && r.key_path.size() == path.size() &&
         same_bytes(r.key_path.data(), path.data(), path.size()) && !r.edit_state &&
         (!r.focus.has() || !r.focus.get()->focus_return_key);
}

// The previous record's path string moves only into the new record, so that it moves once.
[[gnu::always_inline]] inline Donor take_previous(uint64_t i, uint32_t n, FlattenContext& cx) {
  ElementRecord& r = cx.previous[i];
  cx.memo->key_path_pairs.emplace_back(uint32_t(i), n);
  cx.cursor = i + 1;
  return Donor{r.node_id, &r};
}

// The id of a path the previous table does not hold at the cursor.
[[gnu::noinline]] Donor stable_node_id_looked_up(const std::string& path, uint32_t n, uint64_t bound,
                                                 FlattenContext& cx) {
  auto it = cx.ids->by_path.find(path);
  if (it != cx.ids->by_path.end()) {
    const uint64_t id = it->second;
    if (cx.donation && cx.previous_index) {
      auto p = cx.previous_index->find(id);
      if (p != cx.previous_index->end() && p->second < bound && cx.previous[p->second].node_id == id &&
          donatable(cx.previous[p->second], path))
        return take_previous(p->second, n, cx);
    }
    return {id};
  }
  const uint64_t id = cx.ids->next++;
  cx.ids->by_path.emplace(path, id);
  return {id};
}

// In line as far as the record at the cursor: a rebuild finds most paths there.
[[gnu::always_inline]] inline Donor stable_node_id(const std::string& path, uint32_t n, FlattenContext& cx) {
  const uint64_t bound = std::min<uint64_t>(cx.previous.size(), cx.donation_bound);
  if (cx.donation && cx.cursor < bound && !path.empty() && donatable(cx.previous[cx.cursor], path))
    return take_previous(cx.cursor, n, cx);
  return stable_node_id_looked_up(path, n, bound, cx);
}

void donor_path_into(const Donor& d, const std::string& path, std::string& out) {
  if (!d.previous) {
    out = std::string(path);
    return;
  }
  out = std::move(d.previous->key_path);
  d.previous->key_path.clear();
}

// A copy of a shared element without its children (they are flattened from where they are).
El shallow_copy(const El& src) {
  El e;
  e.key = src.key;
  e.style = src.style;
  e.visual = src.visual;
  e.text = src.text;
  e.handlers = src.handlers;
  e.content = src.content;
  e.props = src.props;
  e.scale = src.scale;
  e.flags = src.flags;
  e.role = src.role;
  e.tail_flags = src.tail_flags;
  return e;
}

// What an element inherits and how it is laid out, worked out before its record is built.
struct Inherited {
  float spring_d = 0;
  float spring_b = 0;
  uint8_t growth = 0;
  uint8_t child_growth = 0;
  uint8_t inherited_entering = 0;
  uint8_t hidden = 0;
  uint8_t rtl = 0;
  uint8_t direction_set = 0;
  std::optional<std::string_view> pair_a, pair_b;
};

// Steps 5-10: what the element takes from its parent, its props and its flags.
Inherited inherit(const El& e, const ElProps& P, const ElementRecord* par, const FlattenArgs& args) {
  Inherited h;
  // 5-8. Inherited values.
  const bool parent_growth = par && par->semantics.has() && par->semantics.get()->growth;
  const bool bit2 = e.has_flag(kElPassTriState);
  h.spring_d = args.spring_duration;
  h.spring_b = args.spring_bounce;
  if (P.spring_override.tag != 2) {
    h.spring_d = P.spring_override.duration;
    h.spring_b = P.spring_override.bounce;
  }
  if (P.anchor) {
    h.growth = args.growth != 2 && !bit2 ? args.growth : 0;
  } else {
    h.growth = args.growth == 1 ? (bit2 ? 2 : 1) : args.growth;
  }
  h.child_growth = h.growth == 0 && parent_growth ? (bit2 ? 2 : 1) : h.growth;
  if (e.has_flag(kElInheritEntering)) {
    h.inherited_entering = 1;
  } else if (par) {
    h.inherited_entering = par->inherited_entering == 1 && P.bit3_inherit_stop == 0;
  }
  h.hidden = e.has_flag(kElHidden) ? 1 : (par ? par->hidden : 0);

  // 9. Inherited text pair.
  if (P.text_pair_a) {
    h.pair_a = P.text_pair_a;
    h.pair_b = P.text_pair_b;
  } else if (par && par->semantics.has()) {
    h.pair_a = par->semantics.get()->text_pair_a;
    h.pair_b = par->semantics.get()->text_pair_b;
  }

  // 10. Direction.
  h.rtl = par ? par->rtl : 0;
  h.direction_set = par ? par->direction_set : 0;
  switch (el_direction_mode(e.flags)) {
    case DirectionMode::Inherit:
      break;
    case DirectionMode::Ltr:
      h.rtl = 0;
      h.direction_set = 1;
      break;
    case DirectionMode::Rtl:
      h.rtl = 1;
      h.direction_set = 1;
      break;
    case DirectionMode::Auto: {
      const uint8_t d = direction_detect(e);
      h.rtl = d == kDirectionRtl ? 1 : d == kDirectionLtr ? 0 : (par ? par->rtl : 0);
      h.direction_set = 1;
      break;
    }
  }
  return h;
}

// What the element's parts decide besides its record: its layout node's measure input and what
// its children receive.
struct Parts {
  MeasureInput measure;
  std::optional<uint64_t> ratio_key;
  uint8_t child_content = 2;
  uint8_t child_cross = 0;
};

// An element without props, text or decoration, not in a scroll container and given no text
// pair: every step of element_parts but the mirroring leaves it as it is.
bool plain_element(const El& e, const Inherited& h, const FlattenArgs& args) {
  return !e.props.has() && !e.text.has() && !e.visual.decoration.get() && args.scroll_content == 2 &&
         !h.pair_a;
}

// Steps 11-21 for a plain element.
void plain_parts(El& e, const Inherited& h, const ElementRecord* par, ElementRecord& r) {
  if (h.rtl) visual_mirror(e.visual);
  r.transitions = par ? par->transitions : nullptr;
  // A new record already names role 0, the group.
  if (e.role != 0) r.role_name = record_role_name(e.role, nullptr);
}

// Steps 11-21: text, borders, mirroring, transitions, images, scroll containers and semantics.
// `S` is the element's style, adjusted here; `r` its record, the table's last, whose parts are
// written here; anchors are looked up among the records before it.
void element_parts(El& e, const El* shared_src, const Inherited& h, const FlattenArgs& args,
                   const ElementRecord* par, const Donor& donor, LayoutStyle& S,
                   const std::vector<ElementRecord>& table, FlattenContext& cx, ElementRecord& r,
                   Parts& out) {
  const ElProps& P = e.props.has() ? *e.props.get() : default_props();
  const uint8_t text_direction = h.direction_set ? h.rtl : 2;

  // 11. Parts.
  Box<EditState> edit;
  if (e.props.has() && e.props.get()->edit_state) {
    ElProps& mp = e.props.mut();
    edit = std::move(mp.edit_state);
    mp.edit_state.reset();
  }

  // 12. Content of a scroll container.
  if (args.scroll_content != 2) scroll_content_style(S, args.scroll_content, args.scroll_cross);

  // 13-14. Text.
  out.measure = text_prepare(e.text, edit.get(), text_direction, args.scale,
                             donor.previous ? donor.previous->text.get() : nullptr);
  if (cx.foreground) foreground_apply(e.text, edit.get(), e.visual, *cx.foreground);

  // 15. Border widths in the layout.
  if (const Decoration* d = e.visual.decoration.get(); d && d->border_in_layout)
    border_into_style(S, e.visual.border.get(), *d, args.scale);

  // 16. Right-to-left mirroring.
  if (h.rtl) {
    visual_mirror(e.visual);
    if (P.anchor) {
      AnchorSpec& a = *e.props.mut().anchor;
      if (a.side == AnchorSide::kLeft) {
        a.side = AnchorSide::kRight;
      } else if (a.side == AnchorSide::kRight) {
        a.side = AnchorSide::kLeft;
      } else {
        a.align = AnchorAlign(2 - uint8_t(a.align));
      }
    }
  }
  const ElProps& Q = e.props.has() ? *e.props.get() : default_props();

  // 17. Transitions.
  r.transitions = transitions_inherit(e.visual.decoration.get(), Q, table, table.size() - 1, par, cx.anchor_keys);

  // 18. An image with one automatic side takes its picture's ratio.
  uint32_t image_aspect = 0;
  float image_ratio = 0;
  if (const Decoration* d = e.visual.decoration.get(); d && d->image && !(S.full && S.full->aspect_ratio)) {
    const bool w_auto = layout::style_dimension(S, DimSlot::Width).is_auto();
    const bool h_auto = layout::style_dimension(S, DimSlot::Height).is_auto();
    if (w_auto != h_auto) {
      const auto [pw, ph] = pixels_size(*d->image);
      image_ratio = pw != 0 && ph != 0 ? float(pw) / float(ph) : 0.0f;
      image_aspect = 1;
      if (image_ratio > 0) {
        if (!aspect_side_clamp(S)) {
          layout::style_set_aspect_ratio(S, image_ratio);
        } else {
          out.ratio_key = kImageRatioKey | std::bit_cast<uint32_t>(image_ratio);
        }
      }
    }
  }

  // 19. Aspect-fit frame.
  Box<AspectFitFrame> fit_frame;
  if (Q.aspect_fit > 0) {
    fit_frame = Box<AspectFitFrame>(AspectFitFrame{Q.aspect_fit, S});
    S = aspect_fit_frame_style(S, args.row_parent);
  }

  // 20. Scroll containers.
  if (Q.scroll_mode != 2 && Q.scroll_axis != 0) {
    const size_t kids =
        e.shared_children().size() + (shared_src ? shared_src->children.size() : e.children.size());
    if (kids == 1) {
      set_flex_direction(S, layout::FlexDirection::kRow);
      out.child_content = 0;
    } else {
      out.child_content = 1;
      if (Q.scroll_axis == 1) set_flex_direction(S, layout::FlexDirection::kRow);
    }
    out.child_cross = Q.scroll_axis != 1;
  }

  // 21. Semantics: the props as resolved here, moved when the element holds the only reference.
  r.focus = Q.focus;
  r.role_name = record_role_name(e.role, &Q);
  if (e.props.has() || h.pair_a || fit_frame || image_aspect) {
    ElProps sem;
    if (e.props.has()) sem = std::move(e.props.mut());
    sem.rows_version.reset();
    sem.focus.reset();
    sem.virtual_rows.reset();
    sem.edit_state.reset();
    if (!sem.spring_slice) sem.spring_override.tag = 2;
    sem.text_pair_a = h.pair_a;
    sem.text_pair_b = h.pair_b;
    sem.aspect_fit_frame = std::move(fit_frame);
    sem.image_aspect = image_aspect;
    sem.image_aspect_ratio = image_ratio;
    if (any_props_value(sem)) r.semantics.mut() = std::move(sem);
  }
  r.edit_state = std::move(edit);
}

inline FlattenResult flatten_core(El& e, const El* shared_src, std::optional<uint32_t> parent,
                                  std::string& key_path, uint64_t position, const FlattenArgs& args,
                                  layout::LayoutStore& store, std::vector<ElementRecord>& table,
                                  FlattenContext& cx);

// key_path_push in line: every element pushes its segment.
[[gnu::always_inline]] inline void path_push(std::string& path, const std::optional<std::string>& key,
                                             uint64_t position) {
  if (key) {
    if (!path.empty()) path.push_back('/');
    path.append(*key);
    return;
  }
  // The separator, "#" and the digits in one append.
  char buf[24] = {'/', '#'};
  auto [end, ec] = std::to_chars(buf + 2, buf + sizeof buf, position);
  const size_t from = path.empty() ? 1 : 0;
  path.append(buf + from, size_t(end - buf) - from);
}

// In line: a call per child cost more than the push.
[[gnu::always_inline]] inline void push_child(layout::LayoutStore& store, bool& changed, FlattenResult fr) {
  store.child_stack.push_back(fr.node);
  changed = changed || fr.changed;
}

// Steps 3-25 for one element and its subtree.
FlattenResult flatten_element(El& e, const El* shared_src, std::optional<uint32_t> parent,
                              std::string& key_path, uint64_t position, const FlattenArgs& args,
                              layout::LayoutStore& store, std::vector<ElementRecord>& table,
                              FlattenContext& cx) {
  // 22. Record, built where it stays; the parts write theirs into it. First, so that the
  // parent's record is found once, in the table as it stays.
  const uint32_t n = uint32_t(table.size());
  ElementRecord& r = table.emplace_back();
  const ElementRecord* par = nullptr;
  if (parent) {
    if (*parent >= n) fatal_index_out_of_bounds(n, *parent);
    par = &table[*parent];
  }

  // 3. Key path.
  const size_t path_len = key_path.size();
  path_push(key_path, e.key, position);

  // 4. Stable node id.
  Donor donor = stable_node_id(key_path, n, cx);

  // 5-10. Inherited values and direction.
  const Inherited h = inherit(e, e.props.has() ? *e.props.get() : default_props(), par, args);

  // 11-21. The element's parts.
  LayoutStyle& S = e.style;  // adjusted in place: the element goes once it is flattened
  Parts parts;
  if (plain_element(e, h, args)) {
    plain_parts(e, h, par, r);
  } else {
    element_parts(e, shared_src, h, args, par, donor, S, table, cx, r, parts);
  }

  r.parent = parent ? std::optional<uint64_t>(*parent) : std::nullopt;
  donor_path_into(donor, key_path, r.key_path);
  r.key = std::move(e.key);
  r.node_id = donor.id;
  r.text = std::move(e.text);
  r.handlers = std::move(e.handlers);
  r.visual = std::move(e.visual);
  r.spring_duration = h.spring_d;
  r.spring_bounce = h.spring_b;
  r.scale = e.scale;
  // A new record's rates are 1, as without props.
  if (const ElProps* sem = r.semantics.get()) {
    r.time_scale = sem->time_scale;
    r.animation_rate = r.time_scale;  // the clock rate commits hand to the motion store
  }
  r.inherited_entering = h.inherited_entering;
  r.hidden = h.hidden;
  r.rtl = h.rtl;
  r.direction_set = h.direction_set;
  r.growth_state = h.growth;
  r.child_growth = h.child_growth;
  r.tail_flags = e.tail_flags;
  // A new record's flag bytes are 0, as no flag gives.
  if (e.flags) {
    r.motion_off = e.has_flag(kElMotionOff);
    r.quick_spring = e.has_flag(kElQuickSpring);
    r.live_growth = e.has_flag(kElLiveGrowth);
    r.keep_own_placement = e.has_flag(kElKeepOwnPlacement);
    r.fresh_subtree = e.has_flag(kElFreshSubtree);
    r.selection_scope = e.has_flag(kElSelectionContainer);
    r.second_row = e.has_flag(kElSecondRow);
    r.press_mode = el_press_mode(e.flags);
  }

  // 23. Children; a leaf skips what they would receive.
  const size_t stack_start = store.child_stack.size();
  bool children_changed = false;
  const bool memo_children = e.content && e.content->shared;
  if (memo_children || !(shared_src ? shared_src->children : e.children).empty()) {
    FlattenArgs ca;
    ca.growth = h.child_growth;
    ca.spring_duration = h.spring_d;
    ca.spring_bounce = h.spring_b;
    ca.scale = args.scale;
    ca.row_parent = is_row_direction(S);
    ca.scroll_content = parts.child_content;
    ca.scroll_cross = parts.child_cross;
    uint64_t pos = 0;
    if (memo_children) {
      Rc<MemoShared> shared = e.content->shared;  // the node may go with e's parts
      for (const El& c : shared->children)
        push_child(store, children_changed, flatten_el_shared(c, n, key_path, pos++, ca, store, table, cx));
    }
    if (shared_src) {
      for (const El& c : shared_src->children)
        push_child(store, children_changed, flatten_el_shared(c, n, key_path, pos++, ca, store, table, cx));
    } else {
      std::vector<El> children = std::move(e.children);
      for (El& c : children)
        push_child(store, children_changed, flatten_core(c, nullptr, n, key_path, pos++, ca, store, table, cx));
    }
  }

  // 24. The path goes back to the parent's.
  key_path.resize(path_len);

  // 25. Layout node.
  const uint64_t node_id = table[n].node_id;
  MeasureInput leaf = parts.measure;
  if (!leaf.measured && parts.ratio_key) leaf = MeasureInput{true, *parts.ratio_key, false};
  layout::SyncResult sync = layout::layout_store_sync_node(
      store, node_id, n, S, leaf.measured, leaf.key, leaf.secure, stack_start, children_changed);
  table[n].layout_node = sync.node;
  return {sync.node, sync.changed};
}

// A memo root: its run is captured for the next build, gathered before anything changes.
FlattenResult flatten_captured(El& e, const El* shared_src, std::optional<uint32_t> parent,
                               std::string& key_path, uint64_t position, const FlattenArgs& args,
                               layout::LayoutStore& store, std::vector<ElementRecord>& table,
                               FlattenContext& cx) {
  MemoCapture capture;
  capture.memo_key = e.content->memo_key;
  capture.inherited = parent ? record_at(table, *parent).transitions : nullptr;
  capture.context = memo_reuse_context(table, parent, args, cx);
  const uint64_t n = table.size();
  const FlattenResult r = flatten_element(e, shared_src, parent, key_path, position, args, store, table, cx);
  capture.new_start = n;
  capture.count = table.size() - n;
  cx.memo->captures.push_back(std::move(capture));
  return r;
}

// `e` is the caller's to destroy; its parts are moved out here. In line: most elements have
// no memo node and go straight on.
[[gnu::always_inline]] inline FlattenResult flatten_core(El& e, const El* shared_src,
                                                         std::optional<uint32_t> parent,
                                                         std::string& key_path, uint64_t position,
                                                         const FlattenArgs& args,
                                                         layout::LayoutStore& store,
                                                         std::vector<ElementRecord>& table,
                                                         FlattenContext& cx) {
  if (e.content) {
    // 1. A memo root seen before takes its previous run (only an element with a memo node is one).
    if (args.scroll_content == 2) {
      if (std::optional<uint32_t> node =
              memo_reuse_try(e, parent, key_path, position, args, store, table, cx))
        return {*node, false};
    }
    // 2. Memo capture.
    if (memo_is_root(e)) return flatten_captured(e, shared_src, parent, key_path, position, args, store, table, cx);
  }
  return flatten_element(e, shared_src, parent, key_path, position, args, store, table, cx);
}

}  // namespace

void key_path_push(std::string& path, const std::optional<std::string>& key, uint64_t position) {
  path_push(path, key, position);
}

std::string_view record_role_name(uint8_t role, const ElProps* props) {
  if (std::optional<std::string_view> name = role_code_name(role)) return *name;
  return props ? props->role_name : default_props().role_name;
}

namespace {

// The previous text's key stands for this one's: both plain (no spans or inline objects) and
// equal in every input of the key, the direction salt's included.
bool layout_key_carries(const TextContent* before, const TextContent& t, float scale) {
  const auto no_objects = [](const TextContent& c) {
    const TextExtras* x = c.extras.get();
    return !x || x->objects.empty();
  };
  return before && before->secure != 1 && before->cached_key.tag == 1 &&
         std::bit_cast<uint32_t>(before->cached_key.scale) == std::bit_cast<uint32_t>(scale) &&
         before->direction_mode == t.direction_mode && before->rtl == t.rtl &&
         (before->layout_option != 0) == (t.layout_option != 0) && before->spans.empty() && t.spans.empty() &&
         no_objects(*before) && no_objects(t) && before->text == t.text &&
         text_layout_key_style_same(before->base, t.base);
}

}  // namespace

MeasureInput text_prepare(Cow<TextContent>& text, const EditState* edit, uint8_t d, float scale,
                          const TextContent* before) {
  const TextContent* t = text.get();
  if (!t) return {};

  // Direction.
  {
    const uint8_t m = t->direction_mode;
    const uint8_t f = t->rtl;
    bool rewrite;
    uint8_t target;
    if (m == 2) {
      target = 2;
      rewrite = ((d == 2) != (f == 2)) || (d != 2 && f != 2 && (d & 1) != (f & 1));
    } else {
      target = d != 2 ? 1 : 0;
      rewrite = m != target || (m == 1 && f != d);
    }
    if (rewrite) {
      TextContent& w = text.mut();
      w.direction_mode = target;
      w.rtl = d;
      w.cached_key.tag = 0;
      t = text.get();
    }
  }

  // Secure text: nothing of it may be copied or kept beside it.
  if (t->secure == 1) {
    const TextExtras* x = t->extras.get();
    if (t->copyable != 0 || (x && (!x->marks.empty() || x->glyphs))) {
      TextContent& w = text.mut();
      w.copyable = 0;
      if (w.extras.has()) {
        TextExtras& xm = w.extras.mut();
        for (TextMark& mark : xm.marks) {
          wipe_string(mark.a);
          wipe_string(mark.b);
          wipe_string(mark.c);
        }
        xm.marks.clear();
        xm.glyphs.reset();
      }
      t = text.get();
    }
  }

  if (edit) {
    if (edit->secure == 1 && edit->mask_mode == kMaskFixed && edit->reveal == 0 && t->wrap_a == 1) {
      text.mut().wrap_a = 0;
      t = text.get();
    }
  } else if (t->secure == 1) {
    if (t->case_transform != 2) {
      text.mut().case_transform = 2;
      t = text.get();
    }
    const TextExtras* x = t->extras.get();
    if (!x || x->masked == 0) {
      mask_secure_text(text);
      t = text.get();
    }
  }

  // Live text is drawn from a glyph table: one plain line only.
  if (const TextExtras* x = t->extras.get(); x && x->glyphs) {
    if (edit || t->secure == 1 || t->wrap_a != 0 || !t->spans.empty() || !(t->reveal_duration < 0) ||
        t->single_line_truncate != 0)
      fatal("live_text requires plain single-line text; use truncate_fade for overflow (runtime/commit/flatten)");
  }

  if (!edit) {
    const TextExtras* x = t->extras.get();
    if (x && (!x->isolate_requests.empty() || !x->inline_runs.empty())) {
      isolates_apply(text.mut());
      t = text.get();
    }
    if (t->secure == 1 || t->case_transform != 2) {
      text_spans_prepare(text.mut());
      t = text.get();
    }
  }

  // The cached layout key, kept while the scale is the same.
  const bool secure = t->secure == 1;
  const bool keep = !secure && t->cached_key.tag == 1 &&
                    std::bit_cast<uint32_t>(t->cached_key.scale) == std::bit_cast<uint32_t>(scale);
  if (!keep) {
    if (secure) {
      if (t->cached_key.tag != 0) text.mut().cached_key.tag = 0;
    } else if (layout_key_carries(before, *t, scale)) {
      const uint64_t k = before->cached_key.key;
      text.mut().cached_key = {1, scale, k};
    } else {
      const TextExtras* x = t->extras.get();
      uint64_t k = text_layout_key(t->text, t->spans, t->base, t->layout_option != 0, scale,
                                   x ? std::span<const InlineObject>(x->objects) : std::span<const InlineObject>());
      if (t->direction_mode == 1) {
        k ^= t->rtl == 1 ? kRtlDirectionSalt : kLtrDirectionSalt;
      } else if (t->direction_mode == 2) {
        const uint8_t fs = strong_direction(t->text, false);
        k ^= fs == kDirectionRtl || (fs == kDirectionNone && t->rtl == 1) ? kRtlDirectionSalt
                                                                          : kLtrDirectionSalt;
      }
      TextContent& w = text.mut();
      w.cached_key = {1, scale, k};
    }
    t = text.get();
  }

  MeasureInput out;
  out.measured = true;
  out.secure = secure;
  if (!secure) {
    const TextExtras* x = t->extras.get();
    const uint64_t reveal = edit ? (edit->reveal == 1 ? 1 : 0) : (x ? x->masked : 0);
    out.key = uint64_t(t->wrap_a) ^ (t->single_line_truncate ? 2u : 2u * t->copyable) ^
              (t->max_lines << 2) ^ (t->cached_key.tag == 1 ? t->cached_key.key : 0) ^
              (uint64_t(t->layout_option) << 4) ^ (8 * reveal);
  }
  return out;
}

FlattenResult flatten_el(El e, std::optional<uint32_t> parent, std::string& key_path,
                         uint64_t position, const FlattenArgs& args, layout::LayoutStore& store,
                         std::vector<ElementRecord>& table, FlattenContext& cx) {
  return flatten_core(e, nullptr, parent, key_path, position, args, store, table, cx);
}

FlattenResult flatten_el_shared(const El& e, std::optional<uint32_t> parent,
                                std::string& key_path, uint64_t position,
                                const FlattenArgs& args, layout::LayoutStore& store,
                                std::vector<ElementRecord>& table, FlattenContext& cx) {
  El copy = shallow_copy(e);
  return flatten_core(copy, &e, parent, key_path, position, args, store, table, cx);
}

FlattenResult flatten_row(El row, uint32_t parent, std::string& key_path, uint64_t position,
                          FlattenArgs args, layout::LayoutStore& store,
                          std::vector<ElementRecord>& table, FlattenContext& cx) {
  key_path.reserve(key_path.size() + 128);
  args.scroll_content = 2;
  return flatten_el(std::move(row), parent, key_path, position, args, store, table, cx);
}

ElementRecord element_record_clone(const ElementRecord& r) { return r; }

void record_clear_per_build(ElementRecord& r) {
  r.text_layout.reset();
  r.truncation.reset();
  r.scale_active = 0;
  r.group_opacity_returning = 0;
  r.not_comparable = 0;
  r.group_rest = 0;
}

void leave_group_placeholder(ElementRecord& r) {
  // The plain values (id, parent link, rectangles) survived the move; what was moved goes.
  r.truncation.reset();
  r.text_layout.reset();
  r.key_path.clear();
  r.key.reset();
  r.role_name = "group";
  r.text.reset();
  r.edit_state.reset();
  r.focus.reset();
  r.handlers.reset();
  r.semantics.reset();
  r.visual = VisualBlock{};
  r.transitions.reset();
  r.image = ImagePart{};
  r.layout_node = kNoLayoutNode;
  r.scale = r.time_scale = r.animation_rate = 1.0f;
  // The two commit bytes stay for a detach to give back.
  r.motion_off = r.inherited_entering = r.quick_spring = r.live_growth = r.fresh_subtree = 0;
  r.second_row = r.hidden = r.rtl = r.direction_set = r.keep_own_placement = r.selection_scope = 0;
  r.growth_state = r.child_growth = r.press_mode = r.tail_flags = r.group_rest = 0;
  // Nothing of the element is left to compare with: commit apply animates nothing from it.
  r.not_comparable = 1;
  r.placeholder = 1;
}

}  // namespace zarn
