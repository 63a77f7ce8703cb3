// Block layout: children stacked in the block direction, filling the inline size, with adjacent
// sibling margins collapsed. Every block container here starts its own formatting context, so
// margins do not collapse through a parent.
#include <vector>

#include "zarn-layout/src/engine/algo.h"

namespace zarn::layout::detail {

namespace {

float collapse(float a, float b) {
  if (a >= 0.0f && b >= 0.0f) return std::max(a, b);
  if (a <= 0.0f && b <= 0.0f) return std::min(a, b);
  return a + b;
}

}  // namespace

LayoutOutput compute_block_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                  const LayoutInput& in) {
  Box box = resolve_box(s, in.parent_size);
  float pbw = box.pb_w(), pbh = box.pb_h();
  Size<OptF> size = in.known_dimensions;
  if (in.sizing_mode == SizingMode::kInherentSize) {
    Size<OptF> styled = {opt_or(size.width, box.size.width), opt_or(size.height, box.size.height)};
    styled = apply_aspect(styled, box.aspect);
    size.width = opt_or(size.width, clamp_mm(styled.width, box.min_size.width, box.max_size.width));
    size.height =
        opt_or(size.height, clamp_mm(styled.height, box.min_size.height, box.max_size.height));
  }
  if (in.run_mode == RunMode::kComputeSize && size.width && size.height) {
    LayoutOutput out;
    out.size = {std::max(*size.width, pbw), std::max(*size.height, pbh)};
    return out;
  }
  uint32_t n = tree.child_count(tree.ctx, node);
  AvailableSpace aw = in.available_space.width;
  if (!size.width) {
    float w;
    {
      // Intrinsic inline size: the widest child contribution (shrink-to-fit when definite).
      AvailableSpace cw = avail_sub(aw, box.margin_w() + pbw);
      float widest = 0.0f;
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t c = tree.child(tree.ctx, node, i);
        const FullStyle& cs = tree.style(tree.ctx, c);
        if (cs.display == Display::kNone || cs.position == Position::kAbsolute) continue;
        Box cb = resolve_box(cs, {std::nullopt, std::nullopt});
        LayoutOutput o = measure_child(tree, c, {std::nullopt, std::nullopt},
                                       {std::nullopt, std::nullopt},
                                       {cw, AvailableSpace::max_content()},
                                       SizingMode::kContentSize, RequestedAxis::kHorizontal);
        float cwid = cb.size.width ? *cb.size.width
                                   : clamp_mm(o.size.width, cb.min_size.width, cb.max_size.width);
        widest = std::max(widest, cwid + cb.margin_w());
      }
      w = widest + pbw;
      if (aw.is_definite()) w = std::min(w, std::max(aw.value - box.margin_w(), 0.0f));
    }
    size.width = clamp_mm(std::max(w, pbw), box.min_size.width, box.max_size.width);
    if (box.aspect && !size.height) size.height = *size.width / *box.aspect;
  }
  float inner_w = std::max(0.0f, *size.width - pbw);
  OptF inner_h = opt_max(opt_sub(size.height, pbh), 0.0f);
  Size<OptF> inner{inner_w, inner_h};

  struct Placed {
    uint32_t node;
    Box box;
    Point loc;
    Size<float> size;
  };
  std::vector<Placed> placed;
  float y = 0.0f;
  float pending_margin = 0.0f;
  bool first = true;
  float content_w = 0.0f;
  OptF baseline;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = tree.child(tree.ctx, node, i);
    const FullStyle& cs = tree.style(tree.ctx, c);
    if (cs.display == Display::kNone) {
      hide_subtree(tree, c);
      continue;
    }
    if (cs.position == Position::kAbsolute) continue;
    Box cb = resolve_box(cs, inner);
    OptF cw = clamp_mm(cb.size.width, cb.min_size.width, cb.max_size.width);
    Rect<float> m = cb.margin;
    if (!cw) {
      cw = clamp_mm(std::max(0.0f, inner_w - cb.margin_w()), cb.min_size.width,
                    cb.max_size.width);
    }
    float w = std::max(*cw, cb.pb_w());
    float free = inner_w - w - m.left - m.right;
    if (cb.margin_auto.left && cb.margin_auto.right) {
      m.left = m.right = std::max(free, 0.0f) / 2.0f;
    } else if (cb.margin_auto.left) {
      m.left = std::max(free, 0.0f);
    }
    LayoutOutput o = measure_child(tree, c, {w, std::nullopt}, inner,
                                   {AvailableSpace::definite(w), AvailableSpace::max_content()},
                                   SizingMode::kInherentSize, RequestedAxis::kVertical);
    float h = o.size.height;
    y += first ? m.top : collapse(pending_margin, m.top);
    first = false;
    Point loc{box.padding.left + box.border.left + m.left, box.padding.top + box.border.top + y};
    if (cs.position == Position::kRelative) {
      OptF l0 = resolve_lpa(cs.inset.left, inner.width), r0 = resolve_lpa(cs.inset.right, inner.width);
      OptF t0 = resolve_lpa(cs.inset.top, inner.height), b0 = resolve_lpa(cs.inset.bottom, inner.height);
      loc.x += l0 ? *l0 : (r0 ? -*r0 : 0.0f);
      loc.y += t0 ? *t0 : (b0 ? -*b0 : 0.0f);
    }
    cb.margin = m;
    placed.push_back({c, cb, loc, {w, h}});
    if (!baseline) baseline = loc.y + (o.first_baseline_y ? *o.first_baseline_y : h);
    y += h;
    pending_margin = m.bottom;
    content_w = std::max(content_w, loc.x + w + m.right);
  }
  if (!first) y += pending_margin;
  float height = size.height ? *size.height
                             : clamp_mm(y + pbh, box.min_size.height, box.max_size.height);
  height = std::max(height, pbh);
  LayoutOutput out;
  out.size = {*size.width, height};
  out.first_baseline_y = baseline;
  if (in.run_mode == RunMode::kComputeSize) return out;
  for (const Placed& p : placed) {
    perform_child_layout(tree, p.node, p.box, p.loc, p.size, inner,
                         {AvailableSpace::definite(p.size.width),
                          AvailableSpace::definite(p.size.height)});
  }
  out.content_size = {content_w + box.padding.right + box.border.right, y + pbh};
  layout_absolute_children(tree, node, box, out.size, nullptr, &out.content_size);
  return out;
}

}  // namespace zarn::layout::detail
