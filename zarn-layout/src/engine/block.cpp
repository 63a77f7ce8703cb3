// Block layout: children stacked in the block direction, filling the inline size. Vertical
// margins collapse between siblings, through empty boxes, and between a block and its first or
// last child when no padding or border separates them; flex, grid and flow-root boxes, boxes that
// clip their overflow and the root start their own formatting context and collapse nothing
// through themselves.
#include <vector>

#include "zarn-layout/src/engine/algo.h"

namespace zarn::layout::detail {

namespace {

// Collapsed margins as the largest positive and the most negative part.
struct Margin {
  // Keeps pos at or above zero and neg at or below it, so the two can be merged in whatever order
  // the margins arrive.
  float pos = 0.0f;
  float neg = 0.0f;
  void add(float m) {
    if (m > 0.0f) pos = std::max(pos, m);
    else neg = std::min(neg, m);
  }
  // Takes a pair made by line(): start carries the positive part and end the negative part, not
  // the margins of two edges.
  void add(Line<float> m) {
    pos = std::max(pos, m.start);
    neg = std::min(neg, m.end);
  }
  // Margins of 20, 10 and -5 collapse to 20 - 5 = 15.
  float value() const { return pos + neg; }
  Line<float> line() const { return {pos, neg}; }
};

// Margins of such a box's children stay inside it. Clipping on one axis is enough.
bool starts_context(const FullStyle& s) {
  return s.display != Display::kBlock || s.overflow_x != Overflow::kVisible ||
         s.overflow_y != Overflow::kVisible || s.position == Position::kAbsolute;
}

}  // namespace

// Works in two passes. The first measures each in-flow child at its final width, stacks them and
// collapses their margins, which gives this box its height; a compute-size run ends there. The
// second lays the children out at the sizes and positions kept in `placed`, then places the
// absolute ones.
LayoutOutput compute_block_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                  const LayoutInput& in) {
  Box box = resolve_box(s, in.parent_size);
  float pbw = box.pb_w(), pbh = box.pb_h();
  Size<OptF> size = in.known_dimensions;
  if (in.sizing_mode == SizingMode::kInherentSize) {
    size = styled_known_size(box, size);
  }
  bool own_context = starts_context(s);
  bool collapse_top = in.vertical_margins_are_collapsible.start && !own_context &&
                      box.padding.top + box.border.top == 0.0f;
  // A known height fixes the bottom edge, so the last child's margin can't pass through it. The
  // top edge has no such condition.
  bool collapse_bottom = in.vertical_margins_are_collapsible.end && !own_context &&
                         box.padding.bottom + box.border.bottom == 0.0f && !size.height;
  // Known sizes are not enough while the top edge collapses: the caller also needs the children's
  // margins, which only the pass below finds.
  if (in.run_mode == RunMode::kComputeSize && size.width && size.height && !collapse_top) {
    LayoutOutput out;
    out.size = {std::max(*size.width, pbw), std::max(*size.height, pbh)};
    return out;
  }
  uint32_t n = tree.child_count(tree.ctx, node);
  AvailableSpace aw = in.available_space.width;
  if (!size.width) {
    // Intrinsic inline size: the widest child contribution, fitted into definite space.
    AvailableSpace cw = avail_sub(aw, box.margin_w() + pbw);
    float widest = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = tree.child(tree.ctx, node, i);
      const FullStyle& cs = tree.style(tree.ctx, c);
      if (cs.display == Display::kNone || cs.position == Position::kAbsolute) continue;
      // The width that the children's percentages refer to is still being computed, so they
      // resolve against nothing: percentage widths stay open and percentage margins count 0.
      Box cb = resolve_box(cs, {std::nullopt, std::nullopt});
      LayoutOutput o = measure_child(tree, c, {std::nullopt, std::nullopt},
                                     {std::nullopt, std::nullopt},
                                     {cw, AvailableSpace::max_content()},
                                     SizingMode::kContentSize, RequestedAxis::kHorizontal);
      float cwid = cb.size.width ? *cb.size.width
                                 : clamp_mm(o.size.width, cb.min_size.width, cb.max_size.width);
      widest = std::max(widest, cwid + cb.margin_w());
    }
    float w = widest + pbw;
    // A widest child of 300 with 20 of padding and border asks for 320; in 200 of space with
    // margins of 10 in total the box gets 190. Its own minimum can still raise that.
    if (aw.is_definite()) w = std::min(w, std::max(aw.value - box.margin_w(), 0.0f));
    size.width = clamp_mm(std::max(w, pbw), box.min_size.width, box.max_size.width);
    if (box.aspect && !size.height) size.height = *size.width / *box.aspect;
  }
  float inner_w = std::max(0.0f, *size.width - pbw);
  // Stays empty while the height is open, which leaves the children's percentage heights
  // unresolved.
  OptF inner_h = opt_max(opt_sub(size.height, pbh), 0.0f);
  Size<OptF> inner{inner_w, inner_h};

  struct Placed {
    uint32_t node;
    Box box;
    Point loc;
    Size<float> size;
    Line<bool> collapsible;
  };
  std::vector<Placed> placed;
  float y = 0.0f;
  Margin pending;         // margins between the previous box and the next one
  bool any = false;       // a box with height or separation was placed
  Margin top_through;     // collapsed through this box's top edge (reported to the parent)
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
      // A child without a width fills the line less its margins, and its limits apply after that.
      cw = clamp_mm(std::max(0.0f, inner_w - cb.margin_w()), cb.min_size.width,
                    cb.max_size.width);
    }
    float w = std::max(*cw, cb.pb_w());
    float free = inner_w - w - m.left - m.right;
    if (cb.margin_auto.left && cb.margin_auto.right) {
      // A 300 wide child in 500 gets 100 on each side. A child that is too wide gets 0, so it
      // overflows to the right only.
      m.left = m.right = std::max(free, 0.0f) / 2.0f;
    } else if (cb.margin_auto.left) {
      m.left = std::max(free, 0.0f);
    }
    // Passed on in both passes, so that the child treats its edges the same way when measured and
    // when laid out.
    Line<bool> collapsible{!starts_context(cs), !starts_context(cs)};
    LayoutInput q;
    q.run_mode = RunMode::kComputeSize;
    q.sizing_mode = SizingMode::kInherentSize;
    q.axis = RequestedAxis::kVertical;
    q.known_dimensions = {w, std::nullopt};
    q.parent_size = inner;
    q.available_space = {AvailableSpace::definite(w), AvailableSpace::max_content()};
    q.vertical_margins_are_collapsible = collapsible;
    LayoutOutput o = compute_node_layout(tree, c, q);
    float h = o.size.height;
    Margin mt;
    mt.add(m.top);
    // The margins that came through the child's top edge join its own: 10 on the child and 25 from
    // inside make 25.
    mt.add(o.top_margin);
    Margin mb;
    mb.add(m.bottom);
    mb.add(o.bottom_margin);
    // An empty block without children collapses through like an empty container.
    bool empty_leaf = !starts_context(cs) && h == 0.0f && cb.pb_h() == 0.0f &&
                      tree.child_count(tree.ctx, c) == 0 && !tree.is_measured(tree.ctx, c);
    // A block without children is answered as a leaf and never reaches this function, so nothing
    // sets the flag for it; the second test recognises it instead.
    if (o.margins_can_collapse_through || empty_leaf) {
      // An empty box: its margins join the ones around it. It sits where its top edge would be
      // with its top margins collapsed but not its bottom ones.
      pending.add(mt.line());
      float at = (!any && collapse_top) ? 0.0f : pending.value();
      cb.margin = m;
      placed.push_back({c, cb,
                        {box.padding.left + box.border.left + m.left,
                         box.padding.top + box.border.top + y + at},
                        {w, h}, collapsible});
      // Added only after the box is placed. With 10 pending, a top margin of 20 and a bottom one
      // of 30, the box sits 20 down and 30 stays pending.
      pending.add(mb.line());
      // No box with height has come yet, so these margins still touch the parent's top edge. `y`
      // and `any` stay as they were.
      if (!any && collapse_top) top_through = pending;
      continue;
    }
    pending.add(mt.line());
    float gap_before;
    if (!any && collapse_top) {
      // The first real box hands its margin to the parent and sits at the very top; adding the gap
      // here as well would count the margin twice.
      top_through = pending;
      gap_before = 0.0f;
    } else {
      // A bottom margin of 20 followed by a top margin of 30 gives a gap of 30, not 50.
      gap_before = pending.value();
    }
    y += gap_before;
    any = true;
    Point loc{box.padding.left + box.border.left + m.left, box.padding.top + box.border.top + y};
    if (cs.position == Position::kRelative) {
      // Left wins over right and top over bottom. The shift moves this box alone: `y` is not
      // touched, so the following boxes stay where they were.
      OptF l0 = resolve_lpa(cs.inset.left, inner.width), r0 = resolve_lpa(cs.inset.right, inner.width);
      OptF t0 = resolve_lpa(cs.inset.top, inner.height), b0 = resolve_lpa(cs.inset.bottom, inner.height);
      loc.x += l0 ? *l0 : (r0 ? -*r0 : 0.0f);
      loc.y += t0 ? *t0 : (b0 ? -*b0 : 0.0f);
    }
    cb.margin = m;
    placed.push_back({c, cb, loc, {w, h}, collapsible});
    // The first box that does not collapse through sets the baseline; without one of its own, its
    // bottom edge serves.
    if (!baseline) baseline = loc.y + (o.first_baseline_y ? *o.first_baseline_y : h);
    y += h;
    // Replaced, not merged: this box now separates the margins above it from those below.
    pending = mb;
    content_w = std::max(content_w, loc.x + w + m.right);
  }
  LayoutOutput out;
  // All the children's margins meet in `pending` when nothing with height separates them. A
  // minimum height above zero would keep the two edges apart.
  bool through = !any && collapse_top && collapse_bottom && pbh == 0.0f &&
                 clamp_mm(0.0f, box.min_size.height, box.max_size.height) == 0.0f;
  if (through) {
    out.margins_can_collapse_through = true;
    out.top_margin = pending.line();
    out.bottom_margin = {0.0f, 0.0f};
  } else {
    if (collapse_top) out.top_margin = top_through.line();
    if (collapse_bottom) out.bottom_margin = pending.line();
    else y += pending.value();
  }
  float height = size.height ? *size.height
                             : clamp_mm(y + pbh, box.min_size.height, box.max_size.height);
  height = std::max(height, pbh);
  out.size = {*size.width, height};
  out.first_baseline_y = baseline;
  if (in.run_mode == RunMode::kComputeSize) return out;
  // The sizes are given in full, so the children keep the heights that the stacking was based on.
  for (const Placed& p : placed) {
    LayoutInput q;
    q.run_mode = RunMode::kPerformLayout;
    q.sizing_mode = SizingMode::kInherentSize;
    q.axis = RequestedAxis::kBoth;
    q.known_dimensions = {p.size.width, p.size.height};
    q.parent_size = inner;
    q.available_space = {AvailableSpace::definite(p.size.width),
                         AvailableSpace::definite(p.size.height)};
    q.vertical_margins_are_collapsible = p.collapsible;
    LayoutOutput co = compute_node_layout(tree, p.node, q);
    write_child_layout(tree, p.node, p.box, p.loc, co);
  }
  // content_w already includes the left padding and border through loc.x, so only the right ones
  // are added.
  out.content_size = {content_w + box.padding.right + box.border.right, y + pbh};
  layout_absolute_children(tree, node, box, out.size, nullptr, &out.content_size);
  return out;
}

}  // namespace zarn::layout::detail
