// Flexbox: the CSS Flexible Box Layout algorithm (section 9 of the module).
#include <bit>
#include <vector>

#include "zarn-layout/src/engine/algo.h"

namespace zarn::layout::detail {

// Outside the unnamed namespace: the item cache below keeps these.
struct FlexItem {
  uint32_t node = 0;
  bool plain = false;  // an empty box, measured from its resolved box without a call
  // What the passes read of the item's style, so that a kept item needs no style again.
  bool content_box = false;       // box-sizing: content-box
  bool main_content_sized = false;  // main size min-content, max-content or fit-content
  bool relative = false;          // position: relative
  bool align_safe = false;        // its alignment is safe
  bool sides_use_width = false;   // its padding, border or margins are percentages of the width
  bool sizes_use_width = false;   // its width, minimum or maximum width is a percentage
  bool box_uses_height = false;   // its height, minimum or maximum height is a percentage
  Dimension flex_basis;
  Rect<LengthPercentageAuto> inset;  // when relative
  Box box;
  ItemAlign align = ItemAlign::kStretch;
  float grow = 0.0f;
  float shrink = 0.0f;
  float basis = 0.0f;        // border-box flex base size
  float inner_basis = 0.0f;  // content-box flex base size
  OptF min_main;             // resolved, or the automatic minimum once computed
  bool min_main_auto = false;
  bool auto_min_done = false;
  OptF max_main;
  float hypo_main = 0.0f;  // border-box hypothetical main size
  float target = 0.0f;     // border-box target main size
  bool frozen = false;
  float violation = 0.0f;
  float hypo_cross = 0.0f;  // border-box
  float cross = 0.0f;       // used border-box cross size
  float baseline = 0.0f;
  float main_pos = 0.0f;   // margin-box start along main, relative to the content box
  float cross_pos = 0.0f;  // margin-box start along cross, within the line
  Rect<float> margin;      // resolved, auto margins filled in by alignment
};

}  // namespace zarn::layout::detail

namespace zarn::layout {

// The items of a container's last pass and the content-box size their boxes and automatic
// minimums were resolved against. A pass takes them over while it runs and hands them back.
struct ItemCache {
  bool valid = false;
  Size<OptF> inner;
  // The items' flex base sizes stand for a pass of this inner cross size (see cross_key).
  bool bases = false;
  uint64_t bases_cross = 0;
  std::vector<detail::FlexItem> items;
  std::vector<uint32_t> absolutes;
};

void ItemCacheSlot::clear() {
  if (p_) p_->valid = false;
}

ItemCache& ItemCacheSlot::get_or_make() {
  if (!p_) p_.reset(new ItemCache);
  return *p_;
}

void detail::ItemCacheDelete::operator()(ItemCache* c) const { delete c; }

}  // namespace zarn::layout

namespace zarn::layout::detail {

namespace {

// An inner size compared by its bits, so that a kept answer is the one the pass would find.
uint64_t cross_key(OptF v) { return v ? (uint64_t(1) << 32) | std::bit_cast<uint32_t>(*v) : 0; }

struct FlexLine {
  uint32_t begin = 0;
  uint32_t end = 0;
  float cross = 0.0f;
  float max_baseline = 0.0f;
  float pos = 0.0f;
};

// min-content, max-content and fit-content main sizes are measured by the item itself.
bool content_sized(Dimension d) {
  return d.kind == DimensionKind::kMinContent || d.kind == DimensionKind::kMaxContent ||
         d.kind == DimensionKind::kFitContent;
}

float main_margin(const FlexItem& it, bool row) {
  return row ? it.margin.left + it.margin.right : it.margin.top + it.margin.bottom;
}
float cross_margin(const FlexItem& it, bool row) {
  return row ? it.margin.top + it.margin.bottom : it.margin.left + it.margin.right;
}
float main_pb(const Box& b, bool row) { return row ? b.pb_w() : b.pb_h(); }
float cross_pb(const Box& b, bool row) { return row ? b.pb_h() : b.pb_w(); }

Size<OptF> make_size(bool row, OptF main, OptF cross) {
  return row ? Size<OptF>{main, cross} : Size<OptF>{cross, main};
}
Size<AvailableSpace> make_avail(bool row, AvailableSpace main, AvailableSpace cross) {
  return row ? Size<AvailableSpace>{main, cross} : Size<AvailableSpace>{cross, main};
}

ItemAlign resolve_self(const FullStyle& cs, const FullStyle& container) {
  ItemAlign a = cs.align_self ? cs.align_self->keyword : container.align_items.keyword;
  if (a == ItemAlign::kNormal) a = ItemAlign::kStretch;
  return a;
}

// Distributes `free` along an axis for `count` boxes by a content keyword; answers the leading
// offset and the extra space between boxes.
void distribute(ContentAlign a, AlignSafety safety, float free, uint32_t count, bool reversed,
                float* lead, float* between) {
  *lead = 0.0f;
  *between = 0.0f;
  if (count == 0) return;
  if (free < 0.0f && safety == AlignSafety::kSafe) a = ContentAlign::kStart;
  // Under reversal the sequence is laid out mirrored, so the edges of start and end swap.
  if (reversed) {
    if (a == ContentAlign::kStart) a = ContentAlign::kFlexEnd;
    else if (a == ContentAlign::kEnd) a = ContentAlign::kFlexStart;
  }
  switch (a) {
    case ContentAlign::kFlexEnd:
      *lead = free;
      break;
    case ContentAlign::kEnd:
      *lead = free;
      break;
    case ContentAlign::kCenter:
      *lead = free / 2.0f;
      break;
    case ContentAlign::kSpaceBetween:
      if (free > 0.0f && count > 1) *between = free / float(count - 1);
      break;
    case ContentAlign::kSpaceAround:
      if (free > 0.0f) {
        *between = free / float(count);
        *lead = *between / 2.0f;
      } else {
        *lead = free / 2.0f;
      }
      break;
    case ContentAlign::kSpaceEvenly:
      if (free > 0.0f) {
        *between = free / float(count + 1);
        *lead = *between;
      } else {
        *lead = free / 2.0f;
      }
      break;
    default:
      break;
  }
}

struct Flex {
  const LayoutTree& tree;
  uint32_t node;
  const FullStyle& s;
  const LayoutInput& in;
  bool row;
  bool reverse;
  bool wrap_reverse;
  bool single_line;
  Box box;
  Size<OptF> inner;  // content-box size of the container, when known
  Size<AvailableSpace> avail;  // content-box space for the items
  Size<OptF> min_inner, max_inner;
  float main_gap = 0.0f, cross_gap = 0.0f;
  std::vector<FlexItem> items;
  std::vector<FlexLine> lines;
  std::vector<uint32_t> absolutes;
  ItemCacheSlot* kept = nullptr;  // the tree's slot for this container's items
  bool borrowed = false;          // the items go back to the slot when the pass ends
  bool bases_kept = false;        // the last pass's flex base sizes stand
  bool bases_done = false;        // this pass found the flex base sizes
  uint64_t items_cross = 0;       // cross_key of the inner cross size the items were taken at

  OptF inner_main() const { return main_of(inner, row); }
  OptF inner_cross() const { return cross_of(inner, row); }

  LayoutOutput measure(const FlexItem& it, Size<OptF> known, Size<AvailableSpace> av,
                       SizingMode mode, RequestedAxis axis) {
    if (it.plain) return plain_leaf_output(it.box, known, mode);
    return measure_child(tree, it.node, known, inner, av, mode, axis);
  }

  // Content-based automatic minimum main size (min-width/min-height: auto of a flex item).
  float auto_min(FlexItem& it) {
    if (it.auto_min_done) return it.min_main.value_or(0.0f);
    it.auto_min_done = true;
    if (it.plain && !it.box.aspect) {
      // An empty box's content is its padding and border.
      float v = main_pb(it.box, row);
      it.min_main = v;
      return v;
    }
    // The min-content main size does not depend on a stretched cross size, so leaving it out
    // lets the measurement be shared by the container's measuring and final passes.
    OptF cross_known = cross_of(it.box.size, row);
    LayoutOutput o = measure(
        it, make_size(row, std::nullopt, cross_known),
        make_avail(row, AvailableSpace::min_content(),
                   cross_known ? AvailableSpace::definite(*cross_known)
                               : AvailableSpace::max_content()),
        SizingMode::kContentSize, row ? RequestedAxis::kHorizontal : RequestedAxis::kVertical);
    float content = main_of(o.size, row);
    if (it.max_main) content = std::min(content, *it.max_main);
    OptF specified = main_of(it.box.size, row);
    float v = specified ? std::min(*specified, content) : content;
    v = std::max(v, main_pb(it.box, row));
    it.min_main = v;
    return v;
  }

  float min_of(FlexItem& it) {
    if (it.min_main_auto) return auto_min(it);
    return std::max(it.min_main.value_or(0.0f), main_pb(it.box, row));
  }

  // The parts of an item that follow from its box.
  void set_box(FlexItem& it, const FullStyle& cs) {
    resolve_box_into(it.box, cs, inner);
    it.margin = it.box.margin;
    it.min_main = main_of(it.box.min_size, row);
    it.max_main = main_of(it.box.max_size, row);
    it.auto_min_done = false;
  }

  // Takes over the items of the container's last pass: the parts of the boxes that resolve
  // percentages of an axis whose size changed are resolved again, and automatic minimums
  // measured at another size are measured again.
  void reuse_items(ItemCache& c) {
    items.swap(c.items);
    absolutes.swap(c.absolutes);
    const bool width_same = c.inner.width == inner.width;
    const bool height_same = c.inner.height == inner.height;
    const bool same = width_same && height_same;
    // The base sizes of empty boxes follow from their boxes and the inner cross size alone
    // (a percentage basis also reads the main size): they stand while both do.
    bool keep_bases = c.bases && c.bases_cross == items_cross;
    for (FlexItem& it : items) {
      if (!it.plain || it.flex_basis.kind == DimensionKind::kPercent) keep_bases = false;
      if (it.sides_use_width && !width_same) {
        keep_bases = false;
        set_box(it, tree.style(tree.ctx, it.node));
      } else if ((it.sizes_use_width && !width_same) || (it.box_uses_height && !height_same)) {
        keep_bases = false;
        // Padding and border stand: only the sizes of the changed axes are resolved again.
        const FullStyle& cs = tree.style(tree.ctx, it.node);
        if (it.sizes_use_width && !width_same) resolve_box_sizes(it.box, cs, inner, true);
        if (it.box_uses_height && !height_same) resolve_box_sizes(it.box, cs, inner, false);
        it.margin = it.box.margin;
        it.min_main = main_of(it.box.min_size, row);
        it.max_main = main_of(it.box.max_size, row);
        it.auto_min_done = false;
      } else {
        it.margin = it.box.margin;
        if (!same) {
          it.auto_min_done = false;
          it.min_main = main_of(it.box.min_size, row);
        }
      }
    }
    bases_kept = keep_bases;
  }

  void generate_items() {
    items_cross = cross_key(inner_cross());
    kept = tree.item_cache ? tree.item_cache(tree.ctx, node) : nullptr;
    ItemCache* last = kept ? kept->get() : nullptr;
    if (last && last->valid) {
      reuse_items(*last);
      last->valid = false;
      last->inner = inner;
      borrowed = true;
      return;
    }
    if (last) {
      // The stale items' memory takes the new ones.
      items.swap(last->items);
      items.clear();
      absolutes.swap(last->absolutes);
      absolutes.clear();
    }
    uint32_t n = tree.child_count(tree.ctx, node);
    items.reserve(n);
    bool keepable = kept != nullptr;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t c = tree.child(tree.ctx, node, i);
      const FullStyle& cs = tree.style(tree.ctx, c);
      if (cs.display == Display::kNone) {
        hide_subtree(tree, c);
        // The hiding is a pass's work: such a container resolves its items every time.
        keepable = false;
        continue;
      }
      if (cs.position == Position::kAbsolute) {
        absolutes.push_back(c);
        continue;
      }
      FlexItem& it = items.emplace_back();
      it.node = c;
      set_box(it, cs);
      it.sides_use_width = sides_refer_to_parent_width(cs);
      it.sizes_use_width = sizes_refer_to_parent_width(cs);
      it.box_uses_height = refers_to_parent_height(cs);
      it.plain = is_plain_leaf(tree, c, cs);
      it.content_box = cs.box_sizing == BoxSizing::kContentBox;
      it.main_content_sized = content_sized(row ? cs.size.width : cs.size.height);
      it.relative = cs.position == Position::kRelative;
      if (it.relative) it.inset = cs.inset;
      it.align_safe = cs.align_self ? cs.align_self->safety == AlignSafety::kSafe
                                    : s.align_items.safety == AlignSafety::kSafe;
      it.flex_basis = cs.flex_basis;
      it.align = resolve_self(cs, s);
      it.grow = std::max(0.0f, sane(cs.flex_grow));
      it.shrink = std::max(0.0f, sane(cs.flex_shrink));
      Overflow ov = row ? cs.overflow_x : cs.overflow_y;
      Dimension min_style = row ? cs.min_size.width : cs.min_size.height;
      it.min_main_auto = min_style.is_auto() && (ov == Overflow::kVisible || ov == Overflow::kClip);
    }
    if (!keepable) return;
    kept->get_or_make().inner = inner;
    borrowed = true;
  }

  // Hands the items back for the container's next pass.
  ~Flex() {
    if (!borrowed) return;
    ItemCache& c = *kept->get();
    c.items.swap(items);
    c.absolutes.swap(absolutes);
    c.valid = true;
    c.bases = bases_done || bases_kept;
    c.bases_cross = items_cross;
  }

  // Whether a stretched item's cross size is already known (single-line container of definite
  // cross size).
  OptF stretched_cross(const FlexItem& it) {
    OptF c = cross_of(it.box.size, row);
    if (c) return c;
    if (!single_line || !inner_cross()) return std::nullopt;
    bool auto_margin = row ? (it.box.margin_auto.top || it.box.margin_auto.bottom)
                           : (it.box.margin_auto.left || it.box.margin_auto.right);
    if (it.align != ItemAlign::kStretch || auto_margin) return std::nullopt;
    float v = *inner_cross() - cross_margin(it, row);
    return clamp_mm(std::max(v, 0.0f), cross_of(it.box.min_size, row),
                    cross_of(it.box.max_size, row));
  }

  void base_sizes() {
    for (FlexItem& it : items) {
      float pb = main_pb(it.box, row);
      OptF basis = resolve_dim(it.flex_basis, inner_main());
      if (basis && it.content_box) *basis += pb;
      if (!basis && it.flex_basis.is_auto()) basis = main_of(it.box.size, row);
      OptF cross_known = stretched_cross(it);
      bool content_basis = false;
      if (!basis && it.box.aspect && cross_known) {
        basis = row ? *cross_known * *it.box.aspect : *cross_known / *it.box.aspect;
      }
      if (!basis) {
        AvailableSpace m = main_of(avail, row).kind == AvailableKind::kMinContent
                               ? AvailableSpace::min_content()
                               : AvailableSpace::max_content();
        AvailableSpace c = cross_of(avail, row);
        if (c.is_definite()) c = avail_sub(c, cross_margin(it, row));
        LayoutOutput o = measure(it, make_size(row, std::nullopt, cross_known),
                                       make_avail(row, m, c),
                                       it.main_content_sized
                                           ? SizingMode::kInherentSize
                                           : SizingMode::kContentSize,
                                       row ? RequestedAxis::kHorizontal : RequestedAxis::kVertical);
        basis = main_of(o.size, row);
        content_basis = true;
      }
      it.basis = std::max(*basis, pb);
      it.inner_basis = it.basis - pb;
      float lo = it.min_main_auto ? 0.0f : min_of(it);
      it.hypo_main = std::max(clamp_mm(it.basis, lo, it.max_main), pb);
      // A content basis already holds at least the min-content size, so only a definite basis
      // (flex: 1 1 0, a set width) needs the automatic minimum here.
      if (it.min_main_auto && !content_basis) it.hypo_main = std::max(it.hypo_main, auto_min(it));
    }
    bases_done = true;
  }

  void collect_lines() {
    AvailableSpace m = main_of(avail, row);
    if (single_line || m.kind == AvailableKind::kMaxContent) {
      lines.push_back({0, uint32_t(items.size())});
      return;
    }
    float limit = m.is_definite() ? m.value : 0.0f;
    if (inner_main()) limit = *inner_main();
    uint32_t begin = 0;
    float used = 0.0f;
    for (uint32_t i = 0; i < items.size(); ++i) {
      float outer = items[i].hypo_main + main_margin(items[i], row);
      bool first = i == begin;
      if (!first && (m.kind == AvailableKind::kMinContent || used + main_gap + outer > limit)) {
        lines.push_back({begin, i});
        begin = i;
        used = outer;
      } else {
        used += (first ? 0.0f : main_gap) + outer;
      }
    }
    if (begin < items.size() || lines.empty()) lines.push_back({begin, uint32_t(items.size())});
  }

  float line_length(const FlexLine& l, bool hypothetical) {
    float sum = 0.0f;
    for (uint32_t i = l.begin; i < l.end; ++i) {
      sum += (hypothetical ? items[i].hypo_main : items[i].target) + main_margin(items[i], row);
    }
    if (l.end > l.begin) sum += main_gap * float(l.end - l.begin - 1);
    return sum;
  }

  void determine_main_size() {
    if (inner_main()) return;
    float longest = 0.0f;
    for (const FlexLine& l : lines) longest = std::max(longest, line_length(l, true));
    AvailableSpace m = main_of(avail, row);
    // A wrapping row's max-content size is all its items on one line; fit into the space.
    if (row && m.is_definite() && !single_line) {
      longest = std::max(longest, line_length({0, uint32_t(items.size())}, true));
    }
    float v = longest;
    // An auto-sized row fits its content into the available space (fit-content); a column's
    // height is its content.
    if (row && m.is_definite()) v = std::min(longest, m.value);
    float pb = main_pb(box, row);
    v = clamp_mm(v + pb, main_of(box.min_size, row), main_of(box.max_size, row)) - pb;
    main_of(inner, row) = std::max(v, 0.0f);
  }

  void resolve_flexible_lengths(FlexLine& l) {
    float space = *inner_main();
    float gaps = l.end > l.begin ? main_gap * float(l.end - l.begin - 1) : 0.0f;
    float hypo_sum = gaps;
    for (uint32_t i = l.begin; i < l.end; ++i) hypo_sum += items[i].hypo_main + main_margin(items[i], row);
    bool growing = hypo_sum < space;
    for (uint32_t i = l.begin; i < l.end; ++i) {
      FlexItem& it = items[i];
      it.target = it.hypo_main;
      float factor = growing ? it.grow : it.shrink;
      it.frozen = factor == 0.0f || (growing && it.basis > it.hypo_main) ||
                  (!growing && it.basis < it.hypo_main);
    }
    auto free_space = [&]() {
      float used = gaps;
      for (uint32_t i = l.begin; i < l.end; ++i) {
        const FlexItem& it = items[i];
        used += (it.frozen ? it.target : it.basis) + main_margin(it, row);
      }
      return space - used;
    };
    float initial_free = free_space();
    for (int guard = 0; guard < 64; ++guard) {
      bool any = false;
      float sum_factor = 0.0f, sum_scaled = 0.0f;
      for (uint32_t i = l.begin; i < l.end; ++i) {
        const FlexItem& it = items[i];
        if (it.frozen) continue;
        any = true;
        sum_factor += growing ? it.grow : it.shrink;
        sum_scaled += it.inner_basis * it.shrink;
      }
      if (!any) break;
      float free = free_space();
      if (sum_factor < 1.0f) {
        float scaled = initial_free * sum_factor;
        if (std::fabs(scaled) < std::fabs(free)) free = scaled;
      }
      for (uint32_t i = l.begin; i < l.end; ++i) {
        FlexItem& it = items[i];
        if (it.frozen) continue;
        if (growing) {
          it.target = sum_factor > 0.0f ? it.basis + free * (it.grow / sum_factor) : it.basis;
        } else if (sum_scaled > 0.0f) {
          it.target = it.basis + free * (it.inner_basis * it.shrink / sum_scaled);
        } else {
          it.target = it.basis;
        }
      }
      float total = 0.0f;
      for (uint32_t i = l.begin; i < l.end; ++i) {
        FlexItem& it = items[i];
        if (it.frozen) continue;
        float clamped = std::max(clamp_mm(it.target, OptF(), it.max_main), 0.0f);
        float lo = it.min_main_auto ? 0.0f : min_of(it);
        if (clamped < lo) clamped = lo;
        if (it.min_main_auto && clamped < it.hypo_main) clamped = std::max(clamped, auto_min(it));
        clamped = std::max(clamped, main_pb(it.box, row));
        it.violation = clamped - it.target;
        it.target = clamped;
        total += it.violation;
      }
      for (uint32_t i = l.begin; i < l.end; ++i) {
        FlexItem& it = items[i];
        if (it.frozen) continue;
        if (total == 0.0f || (total > 0.0f && it.violation > 0.0f) ||
            (total < 0.0f && it.violation < 0.0f)) {
          it.frozen = true;
        }
      }
    }
  }

  void hypothetical_cross_sizes() {
    for (FlexLine& l : lines) {
      for (uint32_t i = l.begin; i < l.end; ++i) {
        FlexItem& it = items[i];
        OptF known = stretched_cross(it);
        if (!known && it.box.aspect) {
          known = row ? it.target / *it.box.aspect : it.target * *it.box.aspect;
        }
        OptF min_c = cross_of(it.box.min_size, row), max_c = cross_of(it.box.max_size, row);
        bool need_baseline = it.align == ItemAlign::kBaseline && row;
        if (known && !need_baseline) {
          it.hypo_cross = std::max(clamp_mm(*known, min_c, max_c), cross_pb(it.box, row));
          it.baseline = it.hypo_cross;
          continue;
        }
        AvailableSpace c = cross_of(avail, row);
        if (inner_cross()) c = AvailableSpace::definite(*inner_cross());
        c = avail_sub(c, cross_margin(it, row));
        LayoutOutput o =
            measure(it, make_size(row, it.target, known),
                          make_avail(row, AvailableSpace::definite(it.target), c),
                          SizingMode::kInherentSize,
                          row ? RequestedAxis::kVertical : RequestedAxis::kHorizontal);
        it.hypo_cross = known ? *known : std::max(clamp_mm(cross_of(o.size, row), min_c, max_c),
                                                  cross_pb(it.box, row));
        it.baseline = o.first_baseline_y ? *o.first_baseline_y : it.hypo_cross;
      }
    }
  }

  void line_cross_sizes() {
    if (single_line && inner_cross()) {
      lines[0].cross = *inner_cross();
      compute_baselines(lines[0]);
      return;
    }
    for (FlexLine& l : lines) {
      float max_outer = 0.0f;
      compute_baselines(l);
      float above = 0.0f, below = 0.0f;
      for (uint32_t i = l.begin; i < l.end; ++i) {
        const FlexItem& it = items[i];
        float outer = it.hypo_cross + cross_margin(it, row);
        if (it.align == ItemAlign::kBaseline && row) {
          float top = it.margin.top + it.baseline;
          above = std::max(above, top);
          below = std::max(below, outer - top);
        } else {
          max_outer = std::max(max_outer, outer);
        }
      }
      l.cross = std::max(max_outer, above + below);
    }
    if (single_line) {
      float pb = cross_pb(box, row);
      lines[0].cross = std::max(
          0.0f, clamp_mm(lines[0].cross + pb, cross_of(box.min_size, row),
                         cross_of(box.max_size, row)) - pb);
    }
  }

  void compute_baselines(FlexLine& l) {
    l.max_baseline = 0.0f;
    if (!row) return;
    for (uint32_t i = l.begin; i < l.end; ++i) {
      const FlexItem& it = items[i];
      if (it.align == ItemAlign::kBaseline) {
        l.max_baseline = std::max(l.max_baseline, it.margin.top + it.baseline);
      }
    }
  }

  void stretch_lines() {
    if (single_line || !inner_cross()) return;
    ContentAlign ac = s.align_content.keyword;
    if (ac != ContentAlign::kStretch && ac != ContentAlign::kNormal) return;
    float used = cross_gap * float(lines.size() - 1);
    for (const FlexLine& l : lines) used += l.cross;
    float free = *inner_cross() - used;
    if (free <= 0.0f) return;
    for (FlexLine& l : lines) l.cross += free / float(lines.size());
  }

  void used_cross_sizes() {
    for (FlexLine& l : lines) {
      for (uint32_t i = l.begin; i < l.end; ++i) {
        FlexItem& it = items[i];
        bool auto_margin = row ? (it.box.margin_auto.top || it.box.margin_auto.bottom)
                               : (it.box.margin_auto.left || it.box.margin_auto.right);
        if (it.align == ItemAlign::kStretch && !cross_of(it.box.size, row) && !auto_margin) {
          float v = l.cross - cross_margin(it, row);
          it.cross = std::max(clamp_mm(v, cross_of(it.box.min_size, row),
                                       cross_of(it.box.max_size, row)),
                              cross_pb(it.box, row));
        } else {
          it.cross = it.hypo_cross;
        }
      }
    }
  }

  void align_main(FlexLine& l) {
    float space = *inner_main();
    float free = space - line_length(l, false);
    uint32_t auto_count = 0;
    for (uint32_t i = l.begin; i < l.end; ++i) {
      const FlexItem& it = items[i];
      auto_count += row ? int(it.box.margin_auto.left) + int(it.box.margin_auto.right)
                        : int(it.box.margin_auto.top) + int(it.box.margin_auto.bottom);
    }
    float lead = 0.0f, between = 0.0f;
    if (auto_count > 0) {
      float each = std::max(free, 0.0f) / float(auto_count);
      for (uint32_t i = l.begin; i < l.end; ++i) {
        FlexItem& it = items[i];
        if (row) {
          if (it.box.margin_auto.left) it.margin.left = each;
          if (it.box.margin_auto.right) it.margin.right = each;
        } else {
          if (it.box.margin_auto.top) it.margin.top = each;
          if (it.box.margin_auto.bottom) it.margin.bottom = each;
        }
      }
    } else {
      ContentAlign jc = s.justify_content.keyword;
      if (jc == ContentAlign::kNormal || jc == ContentAlign::kStretch) jc = ContentAlign::kFlexStart;
      distribute(jc, s.justify_content.safety, free, l.end - l.begin, reverse, &lead, &between);
    }
    float pos = lead;
    for (uint32_t i = l.begin; i < l.end; ++i) {
      FlexItem& it = items[i];
      float outer = it.target + main_margin(it, row);
      it.main_pos = reverse ? space - pos - outer : pos;
      pos += outer + main_gap + between;
    }
  }

  void align_cross(FlexLine& l) {
    for (uint32_t i = l.begin; i < l.end; ++i) {
      FlexItem& it = items[i];
      float free = l.cross - it.cross - cross_margin(it, row);
      bool a0 = row ? it.box.margin_auto.top : it.box.margin_auto.left;
      bool a1 = row ? it.box.margin_auto.bottom : it.box.margin_auto.right;
      float& m0 = row ? it.margin.top : it.margin.left;
      float& m1 = row ? it.margin.bottom : it.margin.right;
      if ((a0 || a1) && free > 0.0f) {
        if (a0 && a1) {
          m0 += free / 2.0f;
          m1 += free / 2.0f;
        } else if (a0) {
          m0 += free;
        } else {
          m1 += free;
        }
        it.cross_pos = 0.0f;
        continue;
      }
      if (a0 || a1) {
        it.cross_pos = 0.0f;
        continue;
      }
      ItemAlign a = it.align;
      bool safe = it.align_safe;
      if (safe && free < 0.0f) a = ItemAlign::kStart;
      // Wrap-reverse mirrors the cross axis, so the writing-mode keywords swap edges.
      if (wrap_reverse) {
        if (a == ItemAlign::kStart || a == ItemAlign::kSelfStart) a = ItemAlign::kFlexEnd;
        else if (a == ItemAlign::kEnd || a == ItemAlign::kSelfEnd) a = ItemAlign::kFlexStart;
      }
      switch (a) {
        case ItemAlign::kEnd:
        case ItemAlign::kSelfEnd:
        case ItemAlign::kFlexEnd:
          it.cross_pos = free;
          break;
        case ItemAlign::kCenter:
          it.cross_pos = free / 2.0f;
          break;
        case ItemAlign::kBaseline:
          it.cross_pos = row ? l.max_baseline - it.baseline - it.margin.top : 0.0f;
          break;
        default:
          it.cross_pos = 0.0f;
          break;
      }
    }
  }

  void determine_cross_size() {
    if (inner_cross()) return;
    float sum = cross_gap * float(lines.size() > 0 ? lines.size() - 1 : 0);
    for (const FlexLine& l : lines) sum += l.cross;
    float pb = cross_pb(box, row);
    float v = clamp_mm(sum + pb, cross_of(box.min_size, row), cross_of(box.max_size, row)) - pb;
    cross_of(inner, row) = std::max(v, 0.0f);
  }

  void align_lines() {
    float used = cross_gap * float(lines.size() - 1);
    for (const FlexLine& l : lines) used += l.cross;
    float free = *inner_cross() - used;
    float lead = 0.0f, between = 0.0f;
    if (!single_line) {
      ContentAlign ac = s.align_content.keyword;
      if (ac == ContentAlign::kNormal || ac == ContentAlign::kStretch) ac = ContentAlign::kFlexStart;
      distribute(ac, s.align_content.safety, free, uint32_t(lines.size()), wrap_reverse, &lead,
                 &between);
    }
    float pos = lead;
    for (FlexLine& l : lines) {
      l.pos = wrap_reverse ? *inner_cross() - pos - l.cross : pos;
      pos += l.cross + cross_gap + between;
    }
  }

  LayoutOutput final_layout() {
    float pb_left = box.padding.left + box.border.left;
    float pb_top = box.padding.top + box.border.top;
    Size<float> content{0.0f, 0.0f};
    OptF first_baseline;
    for (FlexLine& l : lines) {
      for (uint32_t i = l.begin; i < l.end; ++i) {
        FlexItem& it = items[i];
        float mx = row ? it.main_pos : l.pos + it.cross_pos;
        float my = row ? l.pos + it.cross_pos : it.main_pos;
        if (wrap_reverse) {
          // The cross position was taken within a mirrored line: mirror the item too.
          float c = l.cross - it.cross_pos - it.cross - cross_margin(it, row);
          if (row) my = l.pos + c;
          else mx = l.pos + c;
        }
        Point loc{pb_left + mx + it.margin.left, pb_top + my + it.margin.top};
        if (it.relative) {
          OptF l0 = resolve_lpa(it.inset.left, inner.width);
          OptF r0 = resolve_lpa(it.inset.right, inner.width);
          OptF t0 = resolve_lpa(it.inset.top, inner.height);
          OptF b0 = resolve_lpa(it.inset.bottom, inner.height);
          loc.x += l0 ? *l0 : (r0 ? -*r0 : 0.0f);
          loc.y += t0 ? *t0 : (b0 ? -*b0 : 0.0f);
        }
        Size<float> sz = row ? Size<float>{it.target, it.cross} : Size<float>{it.cross, it.target};
        if (it.plain) {
          write_child_layout(tree, it.node, it.box, it.margin, loc,
                             plain_leaf_output(it.box, {sz.width, sz.height}, SizingMode::kInherentSize));
        } else {
          perform_child_layout(tree, it.node, it.box, loc, sz, inner,
                               {AvailableSpace::definite(sz.width),
                                AvailableSpace::definite(sz.height)});
        }
        content.width = std::max(content.width, loc.x + sz.width + it.margin.right);
        content.height = std::max(content.height, loc.y + sz.height + it.margin.bottom);
        if (!first_baseline) first_baseline = loc.y + (row ? it.baseline : sz.height);
      }
    }
    LayoutOutput out;
    out.size = {*inner.width + box.pb_w(), *inner.height + box.pb_h()};
    out.content_size = {content.width + box.padding.right + box.border.right,
                        content.height + box.padding.bottom + box.border.bottom};
    out.first_baseline_y = first_baseline;
    return out;
  }
};

Point flex_static_position(const void* ctx, uint32_t child, Size<float> size) {
  const Flex& f = *static_cast<const Flex*>(ctx);
  const FullStyle& cs = f.tree.style(f.tree.ctx, child);
  Box cb = resolve_box(cs, f.inner);
  bool row = f.row;
  float inner_main = *main_of(f.inner, row), inner_cross = *cross_of(f.inner, row);
  float outer_main = main_of(size, row) + (row ? cb.margin_w() : cb.margin_h());
  float outer_cross = cross_of(size, row) + (row ? cb.margin_h() : cb.margin_w());
  float lead = 0.0f, between = 0.0f;
  ContentAlign jc = f.s.justify_content.keyword;
  if (jc == ContentAlign::kNormal || jc == ContentAlign::kStretch) jc = ContentAlign::kFlexStart;
  if (jc == ContentAlign::kSpaceBetween) jc = ContentAlign::kFlexStart;
  if (jc == ContentAlign::kSpaceAround || jc == ContentAlign::kSpaceEvenly) jc = ContentAlign::kCenter;
  distribute(jc, f.s.justify_content.safety, inner_main - outer_main, 1, f.reverse, &lead, &between);
  float main = f.reverse ? inner_main - lead - outer_main : lead;
  ItemAlign a = resolve_self(cs, f.s);
  float free = inner_cross - outer_cross;
  float cross = 0.0f;
  if (f.wrap_reverse) {
    if (a == ItemAlign::kStart || a == ItemAlign::kSelfStart) a = ItemAlign::kFlexEnd;
    else if (a == ItemAlign::kEnd || a == ItemAlign::kSelfEnd) a = ItemAlign::kFlexStart;
    else if (a == ItemAlign::kFlexStart || a == ItemAlign::kStretch || a == ItemAlign::kBaseline)
      a = ItemAlign::kFlexEnd;
    else if (a == ItemAlign::kFlexEnd) a = ItemAlign::kFlexStart;
  }
  if (a == ItemAlign::kEnd || a == ItemAlign::kSelfEnd || a == ItemAlign::kFlexEnd) cross = free;
  else if (a == ItemAlign::kCenter) cross = free / 2.0f;
  float pb_left = f.box.padding.left + f.box.border.left;
  float pb_top = f.box.padding.top + f.box.border.top;
  return row ? Point{pb_left + main, pb_top + cross} : Point{pb_left + cross, pb_top + main};
}

}  // namespace

LayoutOutput compute_flexbox_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                    const LayoutInput& in) {
  Flex f{tree, node, s, in, is_row(s.flex_direction), is_reverse(s.flex_direction),
         s.flex_wrap == FlexWrap::kWrapReverse, s.flex_wrap == FlexWrap::kNoWrap, {}, {}, {}, {},
         {}, 0.0f, 0.0f, {}, {}, {}, nullptr, false};
  f.box = resolve_box(s, in.parent_size);
  const Box& box = f.box;
  Size<OptF> size = in.known_dimensions;
  if (in.sizing_mode == SizingMode::kInherentSize) {
    size = styled_known_size(box, size);
  } else {
    // Content sizing ignores the node's own sizes but never its minimums and maximums.
  }
  if (in.run_mode == RunMode::kComputeSize && size.width && size.height) {
    LayoutOutput out;
    out.size = {std::max(*size.width, box.pb_w()), std::max(*size.height, box.pb_h())};
    return out;
  }
  float pbw = box.pb_w(), pbh = box.pb_h();
  f.inner = {opt_max(opt_sub(size.width, pbw), 0.0f), opt_max(opt_sub(size.height, pbh), 0.0f)};
  f.avail = {f.inner.width ? AvailableSpace::definite(*f.inner.width)
                           : avail_sub(in.available_space.width, box.margin_w() + pbw),
             f.inner.height ? AvailableSpace::definite(*f.inner.height)
                            : avail_sub(in.available_space.height, box.margin_h() + pbh)};
  // A maximum bounds the space the items may use for line breaking.
  if (!f.inner.width && box.max_size.width && f.avail.width.is_definite()) {
    f.avail.width.value = std::min(f.avail.width.value, std::max(0.0f, *box.max_size.width - pbw));
  }
  f.main_gap = std::max(0.0f, resolve_lp(f.row ? s.gap.width : s.gap.height, main_of(f.inner, f.row)));
  f.cross_gap =
      std::max(0.0f, resolve_lp(f.row ? s.gap.height : s.gap.width, cross_of(f.inner, f.row)));

  f.generate_items();
  // The width of a single-line column of empty boxes is its widest item: no flexing needed.
  if (in.run_mode == RunMode::kComputeSize && in.axis == RequestedAxis::kHorizontal && !f.row &&
      f.single_line && !f.inner.width) {
    bool simple = true;
    float widest = 0.0f;
    for (const FlexItem& it : f.items) {
      if (!it.plain || it.box.aspect) {
        simple = false;
        break;
      }
      float w = std::max(clamp_mm(it.box.size.width.value_or(0.0f), it.box.min_size.width,
                                  it.box.max_size.width),
                         it.box.pb_w());
      widest = std::max(widest, w + it.margin.left + it.margin.right);
    }
    if (simple) {
      // Empty boxes have one intrinsic width, so min-content, max-content and fit-content agree.
      float v = clamp_mm(widest + pbw, box.min_size.width, box.max_size.width);
      LayoutOutput out;
      out.size = {std::max(v, pbw), size.height.value_or(pbh)};
      return out;
    }
  }
  if (!f.bases_kept) f.base_sizes();
  f.collect_lines();
  f.determine_main_size();
  // A column of known width asked for its size has its answer now: its height is its main size,
  // which flexing and alignment no longer change.
  if (in.run_mode == RunMode::kComputeSize && !f.row && f.inner.width) {
    LayoutOutput out;
    out.size = {*f.inner.width + pbw, *f.inner.height + pbh};
    return out;
  }
  for (FlexLine& l : f.lines) f.resolve_flexible_lengths(l);
  f.hypothetical_cross_sizes();
  f.line_cross_sizes();
  f.stretch_lines();
  f.used_cross_sizes();
  for (FlexLine& l : f.lines) f.align_main(l);
  for (FlexLine& l : f.lines) f.align_cross(l);
  f.determine_cross_size();
  if (in.run_mode == RunMode::kComputeSize) {
    LayoutOutput out;
    out.size = {*f.inner.width + pbw, *f.inner.height + pbh};
    if (f.row && !f.lines.empty() && f.lines[0].end > f.lines[0].begin) {
      // Baseline of the first line for a parent's baseline alignment.
      const FlexItem& it = f.items[f.lines[0].begin];
      out.first_baseline_y =
          box.padding.top + box.border.top + it.cross_pos + it.margin.top + it.baseline;
    }
    return out;
  }
  f.align_lines();
  LayoutOutput out = f.final_layout();
  StaticPosition sp{&f, flex_static_position};
  layout_absolute_children(tree, node, box, out.size, &sp, &out.content_size, &f.absolutes);
  return out;
}

}  // namespace zarn::layout::detail
