#pragma once
// Helpers shared by the engine's algorithms (not part of the engine's interface).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zarn-layout/src/engine/compute.h"

namespace zarn::layout::detail {

inline OptF resolve_dim(Dimension d, OptF parent) {
  switch (d.kind) {
    case DimensionKind::kLength:
      return sane(d.value);
    case DimensionKind::kPercent:
      if (parent) return sane(d.value) * *parent;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

inline float resolve_lp(LengthPercentage v, OptF parent) {
  if (v.kind == LengthPercentageKind::kLength) return sane(v.value);
  return parent ? sane(v.value) * *parent : 0.0f;
}

inline OptF resolve_lpa(LengthPercentageAuto v, OptF parent) {
  switch (v.kind) {
    case LengthPercentageAutoKind::kLength:
      return sane(v.value);
    case LengthPercentageAutoKind::kPercent:
      if (parent) return sane(v.value) * *parent;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

inline OptF opt_add(OptF a, float b) { return a ? OptF(*a + b) : std::nullopt; }
inline OptF opt_sub(OptF a, float b) { return a ? OptF(*a - b) : std::nullopt; }
inline OptF opt_or(OptF a, OptF b) { return a ? a : b; }
inline OptF opt_max(OptF a, float b) { return a ? OptF(std::max(*a, b)) : std::nullopt; }

// CSS clamping: the maximum applies first and the minimum wins.
inline float clamp_mm(float v, OptF lo, OptF hi) {
  if (hi) v = std::min(v, *hi);
  if (lo) v = std::max(v, *lo);
  return v;
}
inline OptF clamp_mm(OptF v, OptF lo, OptF hi) {
  if (!v) return v;
  return clamp_mm(*v, lo, hi);
}

inline AvailableSpace avail_sub(AvailableSpace a, float v) {
  if (a.is_definite()) return AvailableSpace::definite(std::max(0.0f, a.value - v));
  return a;
}

// The box of one node, resolved against the size its percentages refer to. Sizes, minimums and
// maximums are border-box sizes (content-box styles get padding and border added).
struct Box {
  Rect<float> padding;
  Rect<float> border;
  Rect<float> margin;  // auto counts 0
  Rect<bool> margin_auto;
  Size<OptF> size;
  Size<OptF> min_size;
  Size<OptF> max_size;
  OptF aspect;
  // Padding plus border of each axis, summed once as the box is resolved: the passes read them
  // for every item many times.
  float pb_width = 0.0f;
  float pb_height = 0.0f;
  float pb_w() const { return pb_width; }
  float pb_h() const { return pb_height; }
  float margin_w() const { return margin.left + margin.right; }
  float margin_h() const { return margin.top + margin.bottom; }
};

// A size of the style resolved against `parent`, never negative (negative sizes are not sizes:
// they count as zero), with `add` on top.
inline OptF resolve_box_dim(Dimension d, const OptF& parent, float add) {
  // std::max(0.0f, v) answers 0 for NaN: a length needs no check of its own.
  if (d.kind == DimensionKind::kLength) return std::max(0.0f, d.value) + add;
  if (d.kind == DimensionKind::kPercent && parent) return std::max(sane(d.value) * *parent, 0.0f) + add;
  return std::nullopt;
}

// The sizes, minimums and maximums of one axis of a box whose padding and border are resolved.
// Inlined into every box resolution: each resolves both axes.
[[gnu::always_inline]] inline void resolve_box_sizes(Box& b, const FullStyle& s, Size<OptF> parent, bool width) {
  const bool content_box = s.box_sizing == BoxSizing::kContentBox;
  if (width) {
    const float add = content_box ? b.pb_w() : 0.0f;
    b.size.width = resolve_box_dim(s.size.width, parent.width, add);
    b.min_size.width = resolve_box_dim(s.min_size.width, parent.width, add);
    b.max_size.width = resolve_box_dim(s.max_size.width, parent.width, add);
  } else {
    const float add = content_box ? b.pb_h() : 0.0f;
    b.size.height = resolve_box_dim(s.size.height, parent.height, add);
    b.min_size.height = resolve_box_dim(s.min_size.height, parent.height, add);
    b.max_size.height = resolve_box_dim(s.max_size.height, parent.height, add);
  }
}

// Sets every part of `b`: a kept box is resolved again in place.
inline void resolve_box_into(Box& b, const FullStyle& s, Size<OptF> parent) {
  // Padding, border and margin percentages all refer to the containing block's width.
  const bool has_pw = parent.width.has_value();
  const float pw = has_pw ? *parent.width : 0.0f;
  // std::max(0.0f, v) answers 0 for NaN, as the NaN-free value would.
  auto lp = [&](LengthPercentage v) {
    if (v.kind == LengthPercentageKind::kLength) return std::max(0.0f, v.value);
    return std::max(0.0f, has_pw ? v.value * pw : 0.0f);
  };
  auto margin = [&](LengthPercentageAuto v) {
    if (v.kind == LengthPercentageAutoKind::kLength) return sane(v.value);
    if (v.kind == LengthPercentageAutoKind::kPercent && has_pw) return sane(v.value) * pw;
    return 0.0f;
  };
  b.padding = {lp(s.padding.left), lp(s.padding.right), lp(s.padding.top), lp(s.padding.bottom)};
  b.border = {lp(s.border.left), lp(s.border.right), lp(s.border.top), lp(s.border.bottom)};
  b.pb_width = b.padding.left + b.padding.right + b.border.left + b.border.right;
  b.pb_height = b.padding.top + b.padding.bottom + b.border.top + b.border.bottom;
  b.margin_auto = {s.margin.left.is_auto(), s.margin.right.is_auto(), s.margin.top.is_auto(),
                   s.margin.bottom.is_auto()};
  b.margin = {margin(s.margin.left), margin(s.margin.right), margin(s.margin.top),
              margin(s.margin.bottom)};
  resolve_box_sizes(b, s, parent, true);
  resolve_box_sizes(b, s, parent, false);
  b.aspect.reset();
  if (s.aspect_ratio && std::isfinite(*s.aspect_ratio) && *s.aspect_ratio > 0.0f) {
    b.aspect = *s.aspect_ratio;
  }
}

inline Box resolve_box(const FullStyle& s, Size<OptF> parent) {
  Box b;
  resolve_box_into(b, s, parent);
  return b;
}

// Whether a box's own percentages refer to its parent's width (padding, border and margins all
// do) or height: the parent's size reaches a box only through these.
inline bool sides_refer_to_parent_width(const FullStyle& s) {
  auto pct_lp = [](LengthPercentage v) { return v.kind == LengthPercentageKind::kPercent; };
  auto pct_lpa = [](LengthPercentageAuto v) { return v.kind == LengthPercentageAutoKind::kPercent; };
  return pct_lp(s.padding.left) || pct_lp(s.padding.right) || pct_lp(s.padding.top) ||
         pct_lp(s.padding.bottom) || pct_lp(s.border.left) || pct_lp(s.border.right) ||
         pct_lp(s.border.top) || pct_lp(s.border.bottom) || pct_lpa(s.margin.left) ||
         pct_lpa(s.margin.right) || pct_lpa(s.margin.top) || pct_lpa(s.margin.bottom);
}
inline bool sizes_refer_to_parent_width(const FullStyle& s) {
  auto pct_d = [](Dimension d) { return d.kind == DimensionKind::kPercent; };
  return pct_d(s.size.width) || pct_d(s.min_size.width) || pct_d(s.max_size.width);
}
inline bool refers_to_parent_width(const FullStyle& s) {
  return sizes_refer_to_parent_width(s) || sides_refer_to_parent_width(s);
}
inline bool refers_to_parent_height(const FullStyle& s) {
  auto pct_d = [](Dimension d) { return d.kind == DimensionKind::kPercent; };
  return pct_d(s.size.height) || pct_d(s.min_size.height) || pct_d(s.max_size.height);
}

// Fills one missing side of a size from the other through the aspect ratio.
inline Size<OptF> apply_aspect(Size<OptF> s, OptF ratio) {
  if (!ratio) return s;
  if (s.width && !s.height) s.height = *s.width / *ratio;
  else if (s.height && !s.width) s.width = *s.height * *ratio;
  return s;
}

// With inherent sizing, the known size filled from the style: sizes, aspect ratio, min and max.
inline Size<OptF> styled_known_size(const Box& box, Size<OptF> known) {
  Size<OptF> styled = {opt_or(known.width, box.size.width), opt_or(known.height, box.size.height)};
  styled = apply_aspect(styled, box.aspect);
  return {opt_or(known.width, clamp_mm(styled.width, box.min_size.width, box.max_size.width)),
          opt_or(known.height, clamp_mm(styled.height, box.min_size.height, box.max_size.height))};
}

inline bool is_row(FlexDirection d) {
  return d == FlexDirection::kRow || d == FlexDirection::kRowReverse;
}
inline bool is_reverse(FlexDirection d) {
  return d == FlexDirection::kRowReverse || d == FlexDirection::kColumnReverse;
}

template <typename T>
inline T& main_of(Size<T>& s, bool row) {
  return row ? s.width : s.height;
}
template <typename T>
inline T& cross_of(Size<T>& s, bool row) {
  return row ? s.height : s.width;
}
template <typename T>
inline const T& main_of(const Size<T>& s, bool row) {
  return row ? s.width : s.height;
}
template <typename T>
inline const T& cross_of(const Size<T>& s, bool row) {
  return row ? s.height : s.width;
}

// The result of an empty box without a measure function, from its resolved box.
inline LayoutOutput plain_leaf_output(const Box& box, Size<OptF> known, SizingMode mode) {
  float pbw = box.pb_w(), pbh = box.pb_h();
  if (known.width && known.height) {
    LayoutOutput out;
    out.size = {std::max(*known.width, pbw), std::max(*known.height, pbh)};
    out.content_size = {pbw, pbh};
    return out;
  }
  OptF min_w, min_h, max_w, max_h;
  Size<OptF> size = known;
  if (mode == SizingMode::kInherentSize) {
    min_w = box.min_size.width;
    min_h = box.min_size.height;
    max_w = box.max_size.width;
    max_h = box.max_size.height;
    size = styled_known_size(box, size);
  }
  float w = size.width ? *size.width : clamp_mm(pbw, min_w, max_w);
  float h;
  if (size.height) h = *size.height;
  else if (box.aspect) h = clamp_mm(w / *box.aspect, min_h, max_h);
  else h = clamp_mm(pbh, min_h, max_h);
  LayoutOutput out;
  out.size = {std::max(w, pbw), std::max(h, pbh)};
  out.content_size = {pbw, pbh};
  return out;
}

// Whether a node is an empty box that plain_leaf_output lays out.
bool is_plain_leaf(const LayoutTree& tree, uint32_t node, const FullStyle& s);

// Records a child's layout; `margin` stands for the box's when alignment filled in auto margins.
void write_child_layout(const LayoutTree& tree, uint32_t child, const Box& box,
                        const Rect<float>& margin, Point location, const LayoutOutput& out);
inline void write_child_layout(const LayoutTree& tree, uint32_t child, const Box& box, Point location,
                               const LayoutOutput& out) {
  write_child_layout(tree, child, box, box.margin, location, out);
}

// Lays one child out for real and records its layout at `location`.
void perform_child_layout(const LayoutTree& tree, uint32_t child, const Box& box, Point location,
                          Size<float> size, Size<OptF> parent_size,
                          Size<AvailableSpace> available);
// Zero layouts for a subtree (display none, hidden runs).
void hide_subtree(const LayoutTree& tree, uint32_t node);

// Measures a child (compute-size run).
LayoutOutput measure_child(const LayoutTree& tree, uint32_t child, Size<OptF> known,
                           Size<OptF> parent_size, Size<AvailableSpace> available,
                           SizingMode mode, RequestedAxis axis);

// Places the absolutely positioned children of a container whose border-box size is `size`.
// `static_pos` gives each child's static position (relative to the border box) for axes without
// insets; null means the padding box's start corner. `absolutes`, when given, lists those
// children (the container found them already); else the children are scanned for them.
struct StaticPosition {
  const void* ctx;
  Point (*fn)(const void* ctx, uint32_t child, Size<float> child_size);
};
void layout_absolute_children(const LayoutTree& tree, uint32_t node, const Box& box,
                              Size<float> size, const StaticPosition* static_pos,
                              Size<float>* content_extent,
                              const std::vector<uint32_t>* absolutes = nullptr);

LayoutOutput compute_leaf_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                 const LayoutInput& in);
LayoutOutput compute_flexbox_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                    const LayoutInput& in);
LayoutOutput compute_block_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                  const LayoutInput& in);
LayoutOutput compute_grid_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                 const LayoutInput& in);

}  // namespace zarn::layout::detail
