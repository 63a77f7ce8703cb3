/*
 * Routes a layout request for one node to the algorithm its style calls for, with a cache lookup
 * before and a store after. compute_root_layout starts the run, and the algorithms come back
 * through compute_node_layout for their children, so the recursion passes the cache at each level.
 * A compute-size run is there for the returned sizes, while a perform-layout run also records the
 * layouts of the children. A node's own layout is recorded by its parent, or by
 * compute_root_layout for the root. The tree is reached through function pointers, of which the
 * cache ones may be null.
 */
#include "zarn-layout/src/engine/compute.h"

#include "zarn-layout/src/engine/algo.h"

namespace zarn::layout {

using namespace detail;

namespace {

// Box resolution leaves these kinds empty, because they take a run over the content to find.
bool is_content_keyword(Dimension d) {
  return d.kind == DimensionKind::kMinContent || d.kind == DimensionKind::kMaxContent ||
         d.kind == DimensionKind::kFitContent;
}

// What a plain leaf's style must be; the node also has no children and no measure.
bool plain_leaf_style(const FullStyle& s) {
  // Grids are left out because tracks can give them a size without items, and keyword sizes
  // because they need the content runs below.
  return s.display != Display::kNone && s.display != Display::kGrid && !is_content_keyword(s.size.width) &&
         !is_content_keyword(s.size.height);
}

bool is_leaf(const LayoutTree& tree, uint32_t node, const FullStyle& s) {
  if (s.display == Display::kGrid) return false;  // explicit tracks give size without items
  return tree.child_count(tree.ctx, node) == 0;
}

// Width and height given as min-content, max-content or fit-content: the node's content size under
// that constraint, within its own minimum and maximum.
Size<OptF> content_keyword_sizes(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                 const LayoutInput& in) {
  // Answers one axis at a time through content-size runs of the same node. Dimensions the caller
  // already knows are kept.
  Box box = resolve_box(s, in.parent_size);
  Size<OptF> known = in.known_dimensions;
  auto one = [&](bool width) -> float {
    Dimension d = width ? s.size.width : s.size.height;
    AvailableSpace base = width ? in.available_space.width : in.available_space.height;
    auto run = [&](AvailableSpace a) {
      // Only the axis in question is opened; the other keeps what is known. The content-size mode
      // also keeps this request out of the keyword branch of compute_node_layout, which would
      // otherwise recurse without end.
      LayoutInput q = in;
      q.run_mode = RunMode::kComputeSize;
      q.sizing_mode = SizingMode::kContentSize;
      q.axis = width ? RequestedAxis::kHorizontal : RequestedAxis::kVertical;
      q.known_dimensions = known;
      if (width) q.known_dimensions.width.reset(), q.available_space.width = a;
      else q.known_dimensions.height.reset(), q.available_space.height = a;
      LayoutOutput o = compute_node_layout(tree, node, q);
      return width ? o.size.width : o.size.height;
    };
    float v;
    if (d.kind == DimensionKind::kMinContent) {
      v = run(AvailableSpace::min_content());
    } else if (d.kind == DimensionKind::kMaxContent) {
      v = run(AvailableSpace::max_content());
    } else {
      float hi = run(AvailableSpace::max_content());
      v = hi;
      if (base.is_definite()) {
        float room = base.value - (width ? box.margin_w() : box.margin_h());
        // Fit-content takes the room there is, but no less than min-content and no more than
        // max-content. With 300 and 80 as those two, 200 available and margins of 20, the result
        // is 180. Without definite space it stays at max-content.
        v = std::min(hi, std::max(run(AvailableSpace::min_content()), room));
      }
    }
    return width ? clamp_mm(v, box.min_size.width, box.max_size.width)
                 : clamp_mm(v, box.min_size.height, box.max_size.height);
  };
  // Width goes first: `known` is shared with the lambda, so the height run already sees the width
  // found here.
  if (!known.width && is_content_keyword(s.size.width)) known.width = one(true);
  if (!known.height && is_content_keyword(s.size.height)) known.height = one(false);
  return known;
}

}  // namespace

// Returns the node's size without recording the node itself; the caller does that. The order
// matters: hidden runs and plain leaves leave before the cache, and the parent size is trimmed
// before the lookup so that lookup and store use the same request.
LayoutOutput compute_node_layout(const LayoutTree& tree, uint32_t node, const LayoutInput& request) {
  if (request.run_mode == RunMode::kHiddenLayout) {
    hide_subtree(tree, node);
    return {};
  }
  LayoutOutput out;
  const FullStyle& s = tree.style(tree.ctx, node);
  bool measured = tree.is_measured(tree.ctx, node);
  // A plain empty box costs less to lay out than to look up.
  if (!measured && plain_leaf_style(s) && tree.child_count(tree.ctx, node) == 0) {
    // Needs no trimming of the parent size, since nothing is stored under this request.
    return plain_leaf_output(resolve_box(s, request.parent_size), request.known_dimensions,
                             request.sizing_mode);
  }
  // A side of the parent the box's percentages do not refer to is left out of the request, so
  // that what was measured stands whatever that side is (a row's new height keeps its columns'
  // widths).
  LayoutInput in = request;
  // A box with a fixed width and no percentages gets the same request whether its parent is 300 or
  // 500 wide, so one measurement serves both.
  if (in.parent_size.width && !refers_to_parent_width(s)) in.parent_size.width.reset();
  if (in.parent_size.height && !refers_to_parent_height(s)) in.parent_size.height.reset();
  if (tree.cache_get && tree.cache_get(tree.ctx, node, in, &out)) return out;
  // Returns without a store, and hide_subtree clears the node's cache, so a hidden node leaves no
  // entry behind.
  if (s.display == Display::kNone) {
    hide_subtree(tree, node);
    return {};
  }
  if (in.sizing_mode == SizingMode::kInherentSize &&
      ((!in.known_dimensions.width && is_content_keyword(s.size.width)) ||
       (!in.known_dimensions.height && is_content_keyword(s.size.height)))) {
    LayoutInput sized = in;
    // Once the keyword axes are known, the second call can't enter this branch again. Its result
    // is stored under both requests: there with the sizes filled in, here as the caller asked.
    sized.known_dimensions = content_keyword_sizes(tree, node, s, in);
    out = compute_node_layout(tree, node, sized);
    if (tree.cache_put) tree.cache_put(tree.ctx, node, in, out);
    return out;
  }
  // A measured node counts as a leaf even if it has children or is a grid; its children are not
  // visited.
  if (measured || is_leaf(tree, node, s)) {
    out = compute_leaf_layout(tree, node, s, in);
  } else {
    switch (s.display) {
      case Display::kGrid:
        out = compute_grid_layout(tree, node, s, in);
        break;
      case Display::kBlock:
      case Display::kFlowRoot:
        out = compute_block_layout(tree, node, s, in);
        break;
      default:
        out = compute_flexbox_layout(tree, node, s, in);
        break;
    }
  }
  if (tree.cache_put) tree.cache_put(tree.ctx, node, in, out);
  return out;
}

void compute_root_layout(const LayoutTree& tree, uint32_t root, Size<AvailableSpace> available) {
  // A viewport of NaN or negative size lays out as an empty one.
  for (AvailableSpace* a : {&available.width, &available.height}) {
    // Works on this function's own copy, before the percentages of the root are resolved against
    // it.
    if (a->is_definite()) a->value = std::max(0.0f, sane(a->value));
  }
  const FullStyle& s = tree.style(tree.ctx, root);
  Size<OptF> parent{available.width.as_opt(), available.height.as_opt()};
  if (s.display == Display::kNone) {
    hide_subtree(tree, root);
    return;
  }
  Box box = resolve_box(s, parent);
  // The ratio fills the missing side before the limits apply, so a minimum or maximum can still
  // change the proportions.
  Size<OptF> known = apply_aspect(box.size, box.aspect);
  known.width = clamp_mm(known.width, box.min_size.width, box.max_size.width);
  known.height = clamp_mm(known.height, box.min_size.height, box.max_size.height);
  // A root without a width fills the available width, as a block-level box does.
  if (!known.width && available.width.is_definite()) {
    // A viewport of 800 and margins of 20 in total give 780. A height that is still open is left
    // to the content.
    known.width = clamp_mm(std::max(0.0f, available.width.value - box.margin_w()),
                           box.min_size.width, box.max_size.width);
    if (box.aspect && !known.height) known.height = *known.width / *box.aspect;
  }
  LayoutInput in;
  in.run_mode = RunMode::kPerformLayout;
  in.sizing_mode = SizingMode::kInherentSize;
  in.axis = RequestedAxis::kBoth;
  in.known_dimensions = known;
  in.parent_size = parent;
  in.available_space = available;
  LayoutOutput out = compute_node_layout(tree, root, in);
  NodeLayout nl;
  // No parent places the root, so its own margins set its position. Auto margins count 0, so they
  // do not centre it.
  nl.location = {box.margin.left, box.margin.top};
  nl.size = out.size;
  nl.content_size = out.content_size;
  nl.padding = box.padding;
  nl.border = box.border;
  nl.margin = box.margin;
  nl.insets = {box.padding.left + box.border.left, box.padding.right + box.border.right,
               box.padding.top + box.border.top, box.padding.bottom + box.border.bottom};
  tree.set_layout(tree.ctx, root, nl);
}

namespace detail {

// Visits the whole subtree whatever the descendants' own styles are, so none of them keeps a
// layout from when it was shown.
void hide_subtree(const LayoutTree& tree, uint32_t node) {
  tree.set_layout(tree.ctx, node, NodeLayout{});
  // The zero layouts overwrite what a cached final layout of this subtree had written.
  if (tree.cache_clear) tree.cache_clear(tree.ctx, node);
  uint32_t n = tree.child_count(tree.ctx, node);
  for (uint32_t i = 0; i < n; ++i) hide_subtree(tree, tree.child(tree.ctx, node, i));
}

LayoutOutput measure_child(const LayoutTree& tree, uint32_t child, Size<OptF> known,
                           Size<OptF> parent_size, Size<AvailableSpace> available,
                           SizingMode mode, RequestedAxis axis) {
  // vertical_margins_are_collapsible is not set here and keeps its default; block layout builds
  // its own requests because it has to set it.
  LayoutInput in;
  in.run_mode = RunMode::kComputeSize;
  in.sizing_mode = mode;
  in.axis = axis;
  in.known_dimensions = known;
  in.parent_size = parent_size;
  in.available_space = available;
  return compute_node_layout(tree, child, in);
}

// Must stay the same test as the shortcut in compute_node_layout, so that a container calling
// plain_leaf_output itself gets the answer the request would have given.
bool is_plain_leaf(const LayoutTree& tree, uint32_t node, const FullStyle& s) {
  return plain_leaf_style(s) && tree.child_count(tree.ctx, node) == 0 && !tree.is_measured(tree.ctx, node);
}

void write_child_layout(const LayoutTree& tree, uint32_t child, const Box& box,
                        const Rect<float>& margin, Point location, const LayoutOutput& out) {
  // Size and content size come from the child's run, the edges from the box its parent resolved.
  // The two must belong to the same pass.
  NodeLayout nl;
  nl.location = location;
  nl.size = out.size;
  nl.content_size = out.content_size;
  nl.padding = box.padding;
  nl.border = box.border;
  nl.margin = margin;
  nl.insets = {box.padding.left + box.border.left, box.padding.right + box.border.right,
               box.padding.top + box.border.top, box.padding.bottom + box.border.bottom};
  tree.set_layout(tree.ctx, child, nl);
}

void perform_child_layout(const LayoutTree& tree, uint32_t child, const Box& box, Point location,
                          Size<float> size, Size<OptF> parent_size,
                          Size<AvailableSpace> available) {
  LayoutInput in;
  in.run_mode = RunMode::kPerformLayout;
  in.sizing_mode = SizingMode::kInherentSize;
  in.axis = RequestedAxis::kBoth;
  in.known_dimensions = {size.width, size.height};
  in.parent_size = parent_size;
  in.available_space = available;
  // The child runs first, so its descendants are recorded before it. Its own entry is written even
  // when the cache answered, because its location may have changed.
  write_child_layout(tree, child, box, location, compute_node_layout(tree, child, in));
}

LayoutOutput compute_leaf_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                 const LayoutInput& in) {
  Box box = resolve_box(s, in.parent_size);
  float pbw = box.pb_w(), pbh = box.pb_h();
  Size<OptF> size = in.known_dimensions;
  OptF min_w, min_h, max_w, max_h;
  if (in.sizing_mode == SizingMode::kInherentSize) {
    // Sizes from the caller win and are not clamped; the style fills only the open sides. In
    // content-size mode the limits stay empty, so the clamps further down change nothing.
    Size<OptF> styled = {opt_or(size.width, box.size.width), opt_or(size.height, box.size.height)};
    styled = apply_aspect(styled, box.aspect);
    min_w = box.min_size.width;
    min_h = box.min_size.height;
    max_w = box.max_size.width;
    max_h = box.max_size.height;
    size.width = opt_or(size.width, clamp_mm(styled.width, min_w, max_w));
    size.height = opt_or(size.height, clamp_mm(styled.height, min_h, max_h));
  }
  LayoutOutput out;
  // Saves the call to the measure function. A perform-layout run goes on, because it also needs
  // the content size.
  if (in.run_mode == RunMode::kComputeSize && size.width && size.height) {
    out.size = {std::max(*size.width, pbw), std::max(*size.height, pbh)};
    return out;
  }
  Size<float> content{0.0f, 0.0f};
  if (tree.is_measured(tree.ctx, node)) {
    // The measure function works in content-box sizes, so padding and border come off here and are
    // added back to its answer below.
    Size<OptF> known_content = {opt_max(opt_sub(size.width, pbw), 0.0f),
                                opt_max(opt_sub(size.height, pbh), 0.0f)};
    Size<AvailableSpace> avail = {
        avail_sub(in.available_space.width, box.margin_w() + pbw),
        avail_sub(in.available_space.height, box.margin_h() + pbh)};
    // A maximum narrows the space the content may take.
    if (max_w && (!avail.width.is_definite() || avail.width.value > *max_w - pbw) &&
        in.available_space.width.kind != AvailableKind::kMinContent) {
      // With a maximum of 300 and 20 of padding and border, 500 of space or a max-content request
      // becomes 280. A min-content request is kept as it is.
      avail.width = AvailableSpace::definite(std::max(0.0f, *max_w - pbw));
    }
    Size<float> m = tree.measure(tree.ctx, node, known_content, avail);
    content = {sane(m.width), sane(m.height)};
  }
  float w = size.width ? *size.width : clamp_mm(content.width + pbw, min_w, max_w);
  float h;
  if (size.height) {
    h = *size.height;
  } else if (box.aspect && !tree.is_measured(tree.ctx, node)) {
    // Reached when the width came from the content or the style was not applied. A measured node
    // takes its content's height instead.
    h = clamp_mm(w / *box.aspect, min_h, max_h);
  } else {
    h = clamp_mm(content.height + pbh, min_h, max_h);
  }
  // Padding and border always fit: a width of 10 with 24 of them becomes 24.
  out.size = {std::max(w, pbw), std::max(h, pbh)};
  out.content_size = {content.width + pbw, content.height + pbh};
  return out;
}

}  // namespace detail
}  // namespace zarn::layout
