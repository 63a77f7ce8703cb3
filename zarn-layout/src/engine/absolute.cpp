// Absolutely positioned children: placed by their insets within the parent's padding box.
#include "zarn-layout/src/engine/algo.h"

namespace zarn::layout::detail {

namespace {

// Settles the size first, then the auto margins, then the position, since each step uses the
// results of the one before. Position and display are not checked here, so the caller has to pick
// the children.
void layout_absolute_child(const LayoutTree& tree, uint32_t c, const FullStyle& cs, const Box& box,
                           Size<float> size, const StaticPosition* static_pos,
                           Size<float>* content_extent) {
  // Insets and percentages refer to the padding box, so only the borders come off: a 200 wide
  // parent with borders of 5 gives 190.
  float cb_w = std::max(0.0f, size.width - box.border.left - box.border.right);
  float cb_h = std::max(0.0f, size.height - box.border.top - box.border.bottom);
  Size<OptF> cb{cb_w, cb_h};
  Box cbox = resolve_box(cs, cb);
  OptF left = resolve_lpa(cs.inset.left, cb_w), right = resolve_lpa(cs.inset.right, cb_w);
  OptF top = resolve_lpa(cs.inset.top, cb_h), bottom = resolve_lpa(cs.inset.bottom, cb_h);
  Size<OptF> known = cbox.size;
  // Two opposite insets stretch a box without a width: 190 of space with left 10, right 20 and no
  // margins gives 160. This runs before the aspect ratio, so a stretched width can still supply
  // the height.
  if (!known.width && left && right) {
    known.width = std::max(0.0f, cb_w - *left - *right - cbox.margin_w());
  }
  if (!known.height && top && bottom) {
    known.height = std::max(0.0f, cb_h - *top - *bottom - cbox.margin_h());
  }
  known = apply_aspect(known, cbox.aspect);
  known.width = clamp_mm(known.width, cbox.min_size.width, cbox.max_size.width);
  known.height = clamp_mm(known.height, cbox.min_size.height, cbox.max_size.height);
  Size<float> sz;
  if (known.width && known.height) {
    sz = {*known.width, *known.height};
  } else {
    // A missing inset takes nothing from the space offered to the content.
    Size<AvailableSpace> avail{
        AvailableSpace::definite(std::max(0.0f, cb_w - left.value_or(0.0f) - right.value_or(0.0f))),
        AvailableSpace::definite(std::max(0.0f, cb_h - top.value_or(0.0f) - bottom.value_or(0.0f)))};
    LayoutInput in;
    in.run_mode = RunMode::kComputeSize;
    in.sizing_mode = SizingMode::kInherentSize;
    in.axis = RequestedAxis::kBoth;
    in.known_dimensions = known;
    in.parent_size = cb;
    in.available_space = avail;
    // Shrink-to-fit: content sizing, then the box's own limits.
    in.sizing_mode = SizingMode::kContentSize;
    LayoutOutput o = compute_node_layout(tree, c, in);
    // The content-size run leaves the box's own limits out, so they are applied to its answer
    // here.
    float w = known.width ? *known.width
                          : clamp_mm(o.size.width, cbox.min_size.width, cbox.max_size.width);
    float h = known.height.value_or(0.0f);
    if (!known.height) {
      if (cbox.aspect) {
        // With a ratio, one known side would already have filled the other, so both were open here
        // and the height follows the clamped width.
        h = w / *cbox.aspect;
      } else {
        // The height is asked again at the final width, because the clamp may have changed how the
        // content wraps.
        in.known_dimensions = {w, std::nullopt};
        in.sizing_mode = SizingMode::kInherentSize;
        LayoutOutput o2 = compute_node_layout(tree, c, in);
        h = o2.size.height;
      }
      h = clamp_mm(h, cbox.min_size.height, cbox.max_size.height);
    }
    sz = {std::max(w, cbox.pb_w()), std::max(h, cbox.pb_h())};
  }
  Rect<float> m = cbox.margin;
  if (left && right) {
    // Auto margins count 0 in this sum. Space of 190 with insets 10 and 20 and a width of 100
    // leaves 60, or 30 for each of two auto margins.
    float free = cb_w - *left - *right - sz.width - m.left - m.right;
    if (cbox.margin_auto.left && cbox.margin_auto.right) {
      if (free > 0.0f) m.left = m.right = free / 2.0f;
      else m.right = free;
    } else if (cbox.margin_auto.left) {
      m.left = free;
    } else if (cbox.margin_auto.right) {
      m.right = free;
    }
  }
  if (top && bottom) {
    float free = cb_h - *top - *bottom - sz.height - m.top - m.bottom;
    if (cbox.margin_auto.top && cbox.margin_auto.bottom) {
      // Unlike the horizontal case, a negative rest is split too, so a box that is too tall
      // overflows evenly at both ends.
      m.top = m.bottom = free / 2.0f;
    } else if (cbox.margin_auto.top) {
      m.top = free;
    } else if (cbox.margin_auto.bottom) {
      m.bottom = free;
    }
  }
  Point sp{box.border.left + box.padding.left, box.border.top + box.padding.top};
  // The callback is asked as soon as one axis has no inset, but below only that axis uses its
  // answer.
  if ((!left && !right) || (!top && !bottom)) {
    if (static_pos) sp = static_pos->fn(static_pos->ctx, c, sz);
  }
  Point loc;
  // With both insets given, left decides and right has already done its part in the size and
  // margins.
  if (left) loc.x = box.border.left + *left + m.left;
  else if (right) loc.x = size.width - box.border.right - *right - m.right - sz.width;
  else loc.x = sp.x + m.left;
  if (top) loc.y = box.border.top + *top + m.top;
  else if (bottom) loc.y = size.height - box.border.bottom - *bottom - m.bottom - sz.height;
  else loc.y = sp.y + m.top;
  cbox.margin = m;
  perform_child_layout(tree, c, cbox, loc, sz, cb,
                       {AvailableSpace::definite(sz.width), AvailableSpace::definite(sz.height)});
  // The extent only grows and is measured from the parent's border-box corner.
  if (content_extent) {
    content_extent->width = std::max(content_extent->width, loc.x + sz.width);
    content_extent->height = std::max(content_extent->height, loc.y + sz.height);
  }
}

}  // namespace

void layout_absolute_children(const LayoutTree& tree, uint32_t node, const Box& box,
                              Size<float> size, const StaticPosition* static_pos,
                              Size<float>* content_extent, const std::vector<uint32_t>* absolutes) {
  // A given list is used as it stands, without the position and display tests of the scan below.
  // An empty list therefore places nothing.
  if (absolutes) {
    for (uint32_t c : *absolutes) {
      layout_absolute_child(tree, c, tree.style(tree.ctx, c), box, size, static_pos, content_extent);
    }
    return;
  }
  uint32_t n = tree.child_count(tree.ctx, node);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = tree.child(tree.ctx, node, i);
    const FullStyle& cs = tree.style(tree.ctx, c);
    if (cs.position != Position::kAbsolute || cs.display == Display::kNone) continue;
    layout_absolute_child(tree, c, cs, box, size, static_pos, content_extent);
  }
}

}  // namespace zarn::layout::detail
