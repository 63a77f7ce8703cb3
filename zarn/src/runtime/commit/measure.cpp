/*
 * Walks the element tree ahead of layout, handing each element the height it may take, so that
 * virtual lists can decide which rows to build. The walk carries the nearest scroll viewport's
 * context downwards and skips elements without the measure flag. At a virtual element it updates
 * the list state kept in the runtime by key path, chooses the window and builds the rows, and only
 * then budgets the height and visits the children. The height helpers use fixed lengths alone,
 * since nothing has been laid out yet.
 */
#include "zarn/src/runtime/commit/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "zarn-base/src/log.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/key_check.h"
#include "zarn/src/runtime/commit/flatten.h"
#include "zarn/src/runtime/commit/virtual_rows.h"

namespace zarn {

namespace {

using layout::Dimension;
using layout::DimensionKind;
using layout::DimSlot;
using layout::LayoutStyle;

// The height handed down where nothing bounds it, as inside a scroll viewport.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Padding top and bottom as (value, is a percentage).
std::pair<float, bool> pad_top(const LayoutStyle& s) {
  // A full style is read in place of the compact fields, where a unit bit marks the percentage.
  if (s.full) return {s.full->padding.top.value, s.full->padding.top.kind == layout::LengthPercentageKind::kPercent};
  return {s.padding_top, (s.units & layout::kUnitPadTopPercent) != 0};
}
std::pair<float, bool> pad_bottom(const LayoutStyle& s) {
  if (s.full)
    return {s.full->padding.bottom.value, s.full->padding.bottom.kind == layout::LengthPercentageKind::kPercent};
  return {s.padding_bottom, (s.units & layout::kUnitPadBottomPercent) != 0};
}

bool display_none(const LayoutStyle& s) {
  return s.full ? s.full->display == layout::Display::kNone : s.display() == layout::DisplayCode::None;
}

bool absolute(const LayoutStyle& s) {
  return s.full ? s.full->position == layout::Position::kAbsolute : s.position() == layout::PositionCode::Absolute;
}

// A nowrap flex column: its row gap (0 for a percentage), else none.
std::optional<float> column_gap_of(const LayoutStyle& s) {
  const bool flex = s.full ? s.full->display == layout::Display::kFlex : s.display() == layout::DisplayCode::Flex;
  const layout::FlexWrap wrap = s.full ? s.full->flex_wrap : s.flex_wrap();
  const layout::FlexDirection d = s.full ? s.full->flex_direction : s.flex_direction();
  if (!flex || wrap != layout::FlexWrap::kNoWrap ||
      (d != layout::FlexDirection::kColumn && d != layout::FlexDirection::kColumnReverse))
    return std::nullopt;
  if (s.full) {
    const layout::LengthPercentage g = s.full->gap.height;
    return g.kind == layout::LengthPercentageKind::kLength ? g.value : 0.0f;
  }
  if (s.box_modes & layout::kBoxRowGapPercent) return 0.0f;
  return layout::bf16_to_f32(s.row_gap);
}

float flex_shrink_of(const LayoutStyle& s) {
  return s.full ? s.full->flex_shrink : layout::bf16_to_f32(s.flex_shrink);
}

[[noreturn]] void max_content_fault() {
  fatal("internal error: entered unreachable code: a min or max height of the max-content kind");
}

// NaN-tolerant min and max: a NaN side gives the other.
float min_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
float max_nan(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Called before the bounds are used, because the callers take every kind other than a length as no
// bound.
void check_bounds(const Dimension& mn, const Dimension& mx) {
  if (mn.kind == DimensionKind::kMaxContent || mx.kind == DimensionKind::kMaxContent) max_content_fault();
}

std::string path_of(const std::string& parent, const El& e, uint64_t index) {
  std::string p = parent;
  key_path_push(p, e.key, index);
  return p;
}

// Null while the viewport's path has no id or the id no scroll state; the list then starts from
// offset 0.
const ScrollState* scroll_state_at(BuildInputs& in, const std::string& viewport_path) {
  auto id = in.rt->ids.by_path.find(viewport_path);
  if (id == in.rt->ids.by_path.end()) return nullptr;
  auto st = in.rt->scroll.states.find(id->second);
  return st == in.rt->scroll.states.end() ? nullptr : &st->second;
}

// The states belong to the mutable runtime; the cast only removes the const added by the shared
// lookup.
ScrollState* scroll_state_mut(BuildInputs& in, const std::string& viewport_path) {
  return const_cast<ScrollState*>(scroll_state_at(in, viewport_path));
}

// Some child of the record at `parent` is drawn away from its laid-out place: its rows slide, and
// an anchor caught now would hold a row where it only seems to be. NaN counts as moved.
bool element_has_offset_child(std::span<const ElementRecord> records, uint64_t parent) {
  // A subtree is the run of records after its root whose parents lie at or past that root. Deeper
  // descendants are stepped over, as only direct children count.
  for (size_t c = parent + 1; c < records.size() && records[c].parent && *records[c].parent >= parent; ++c) {
    if (*records[c].parent != parent) continue;
    const Decoration* d = records[c].visual.decoration.get();
    if (d && !(d->motion.offset.x == 0 && d->motion.offset.y == 0)) return true;
  }
  return false;
}

void set_padding(LayoutStyle& s, float top, float bottom) {
  if (s.full) {
    layout::style_set_padding_top(s, top);
    layout::style_set_padding_bottom(s, bottom);
    return;
  }
  s.padding_top = top;
  s.padding_bottom = bottom;
  // With the percentage bits left set, the new point values would be read as percentages.
  s.units &= uint16_t(~(layout::kUnitPadTopPercent | layout::kUnitPadBottomPercent));
}

// Settles one virtual list for this build. It reads the viewport, compares the rows with those of
// the last build, notes an anchor row, applies the resulting shift to the scroll offset, chooses
// the window and builds the rows. The padding has to come after the window, since it includes the
// space the window leaves before and after it.
void virtual_stack(BuildInputs& in, El& el, const std::string& path, const ScrollContext& scroll,
                   const MeasureWalk& walk, bool inherited_hidden,
                   const std::optional<std::string>& selection_path) {
  const ElProps& props = *el.props.get();
  const float estimate = *props.virtualize;
  const std::optional<uint64_t> rows_version = props.rows_version;
  if (!props.growth) fatal("`.virtualize(..)` at " + escaped(path) + " needs `.growth(GrowthSpec)` on the same element");
  // Mode 2 means there is no viewport to scroll in. measure_nodes also sets it for the rows of a
  // list, so a list nested in another list's row needs a viewport of its own in between.
  if (scroll.mode == 2) fatal("virtual stack must be inside a scroll viewport");
  RuntimeBuildState& rt = *in.rt;

  // The viewport's offset and whether the list follows its end.
  bool follow_end = scroll.mode == 1;
  const ScrollState* st = scroll_state_at(in, scroll.viewport_path);
  float offset = st ? float(st->offset) : 0.0f;
  // Once the viewport has a state, being pinned decides whether the list follows its end. The
  // exception is a scroll request of 2 or more in a mode 1 viewport, which goes on following.
  if (!(walk.scroll_request >= 2 && follow_end) && st) follow_end = scroll_pinned(*st);

  float extent = scroll.extent;
  // A viewport nested in another one has an infinite extent, so the height of the whole view
  // stands in.
  if (!std::isfinite(extent)) extent = in.req->viewport_h;
  float vh = extent;
  if (std::optional<uint64_t> v = find_element_by_key_path(in, scroll.viewport_path)) {
    std::span<const ElementRecord> prev = in.previous();
    vh = prev[*v].rect[3];
    // After a resize the previous height may be out of date. A viewport that was as tall as the
    // root, say both 800, takes the new extent of 600, while one that was 300 tall keeps 300.
    if (walk.resized && !prev.empty() && vh == prev[0].rect[3]) vh = extent;
  }
  const std::optional<uint64_t> own = find_element_by_key_path(in, path);

  VirtualListState& S = rt.lists[path];
  virtual_list_set_estimate(S, estimate);
  S.viewport_key = scroll.viewport_path;
  if (in.build_mode == kBuildFirst) S.viewport_extent = vh;

  const auto [pt, pt_pct] = pad_top(el.style);
  const auto [pb, pb_pct] = pad_bottom(el.style);
  // The space for rows outside the window is added to this padding in points, which a percentage
  // cannot be combined with here.
  if (pt_pct || pb_pct) fatal("virtual stack padding must be in points");
  // Turns the viewport's offset into the list's own: a scroll of 500 with an origin of 120 gives
  // 380. A scroll of 50 gives -70, which is raised to 0 below.
  offset -= S.origin;
  S.pad_start = pt;
  S.pad_end = pb;
  const float gap = column_gap_of(el.style).value_or(0.0f);
  // Row offsets include the gap, so a different gap makes them dirty. The negated comparison
  // counts a NaN gap as different too.
  if (!(gap == S.gap)) {
    S.gap = gap;
    S.offsets_dirty = true;
  }

  // The row source leaves the props here and is passed on to build_virtual_rows at the end.
  std::shared_ptr<VirtualRows> rows = std::move(el.props.mut().virtual_rows);
  el.props.mut().virtual_rows.reset();
  if (rows && !el.children.empty())
    fatal("`.virtual_rows(..)` at " + escaped(path) + " builds its own rows; it takes no children");
  S.index_built = rows != nullptr;
  offset = std::max(offset, 0.0f);
  const bool has_version = rows && rows_version.has_value();
  const uint64_t version = rows_version.value_or(0);

  // Are the rows the ones of the last build?
  const uint64_t n = S.row_count();
  const RowContext ctx{in.req->state, 0};
  bool unchanged;
  if (rows) {
    const uint64_t c = rows->count;
    // With equal counts, permitted reuse, an unchanged version or an empty list settles the
    // question without asking for a single key. The caller must therefore change the version
    // whenever the keys change. Otherwise the keys are compared up to the first difference.
    unchanged = c == n && (in.reuse_permitted || (has_version && S.rows_version_set && version == S.rows_version) || c == 0);
    if (c == n && !unchanged) {
      unchanged = true;
      for (uint64_t i = 0; i < c; ++i) {
        RowContext rc{in.req->state, i};
        if (rows->key(rc, i) != S.row_keys[i]) {
          unchanged = false;
          break;
        }
      }
    }
  } else {
    // A child without a key counts as a change, which leads to the fatal check for missing keys
    // below.
    unchanged = el.children.size() == n;
    for (uint64_t i = 0; unchanged && i < n; ++i)
      unchanged = el.children[i].key && *el.children[i].key == S.row_keys[i];
  }
  // Stored only now, because the comparison above needs the version of the last build.
  S.rows_version_set = has_version;
  S.rows_version = version;

  std::optional<ListAnchor> anchor;
  if (unchanged) {
    if (!follow_end) {
      std::span<const float> o = virtual_list_offsets(S);
      // Finds the first row that ends below the offset; a row's end is the next row's offset less
      // the gap. With padding 10, gap 5 and rows of 20, the offsets are 0, 25, 50. For offset 40,
      // row 0 ends at 30 and row 1 at 55, so row 1 is the anchor, at 35. Past the last row there
      // is no anchor.
      auto it = std::partition_point(o.begin() + 1, o.begin() + 1 + ptrdiff_t(n), [&](float v) {
        return S.pad_start + v - S.gap <= offset;
      });
      const uint64_t i = uint64_t(it - (o.begin() + 1));
      if (i < n) anchor = ListAnchor{S.row_keys[i], S.pad_start + o[i]};
    }
  } else {
    std::vector<std::string> keys;
    if (rows) {
      keys.reserve(rows->count);
      for (uint64_t i = 0; i < rows->count; ++i) keys.push_back(rows->key(RowContext{ctx.state, i}, i));
    } else {
      keys.reserve(el.children.size());
      for (const El& c : el.children) {
        if (!c.key) fatal("virtual rows require stable keys");
        keys.push_back(*c.key);
      }
    }
    std::vector<std::pair<size_t, std::string>> renamed = dedupe_row_keys(keys);
    if (!renamed.empty()) {
      std::vector<BuildWarning> warnings;
      for (auto& [row, original] : renamed) {
        // The child takes the new key as well, so that its path agrees with the row list. Rows
        // built by index have no children yet.
        if (!rows) el.children[row].key = keys[row];
        warnings.push_back({original, "duplicate virtual row key " + quote_key(original) + " under " +
                                          escaped(path) + "; give rows unique keys"});
      }
      deliver_build_warnings(in, warnings);
    }
    bool capture = !follow_end;
    // Keys are unique by now, so an equal count with every key known means that no row came or
    // went. An anchor is then wanted only for a scroll request, a resize or a non-zero view byte.
    if (keys.size() == n && std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return S.row_index.count(k); })) {
      capture = walk.scroll_request != 0 || walk.resized || in.returned_view_byte != 0;
      // A list whose previous rows are drawn offset (sliding) captures none either.
      if (capture && own) capture = !(element_has_offset_child(in.previous(), *own) || follow_end);
    }
    anchor = virtual_list_realise_rows(S, std::move(keys), in.measure_generation, capture, offset);
  }
  S.anchor = std::move(anchor);

  const float shift = virtual_list_row_offset(S);
  // The local offset and the viewport's stored one move together, unless the list follows its end:
  // a shift of 40 takes 380 to 420 here and 500 to 540 there.
  offset += shift;
  if (!follow_end)
    if (ScrollState* ms = scroll_state_mut(in, scroll.viewport_path))
      ms->offset = std::max(0.0, ms->offset + double(shift));
  offset = std::max(offset, 0.0f);

  std::unordered_set<std::string> skip = std::move(S.skip_keys);
  // A moved-from set has unspecified contents, so it is emptied explicitly; the keys are put back
  // after the window is settled.
  S.skip_keys.clear();
  const std::pair<uint64_t, uint64_t> window_was{S.window_start, S.window_end};
  // The old window stays when the build asks for it. It also stays in a pre-pass of the first
  // build mode if the rows are unchanged, not all are to be realised, the window is not stale and
  // the viewport is no shorter than the window's excess.
  if (in.keep_windows ||
      (in.pre_pass != 0 && unchanged && !walk.realise_all && in.build_mode == kBuildFirst &&
       !virtual_list_window_stale(S, follow_end, offset) &&
       !(S.viewport_extent < virtual_list_window_excess(S, follow_end, offset).first))) {
    virtual_list_keep_window(S, follow_end, offset);
  } else {
    const bool use_skip = in.build_mode == kBuildFirst && S.index_built && walk.scroll_request < 2;
    virtual_list_compute_window(S, follow_end, use_skip ? &skip : nullptr, offset);
    if (walk.realise_all) {
      // With every row realised none is left for the spacers to stand for, so both go to zero.
      S.window_start = 0;
      S.window_end = S.row_count();
      S.lead_space = 0;
      S.trail_space = 0;
    }
  }
  // Notes the full path of each skipped row outside the half-open window. Keys the list no longer
  // has are passed over.
  for (const std::string& k : skip) {
    auto it = S.row_index.find(k);
    if (it == S.row_index.end()) continue;
    const uint64_t j = it->second.index;
    if (j < S.window_start || j >= S.window_end) rt.off_window_keys.insert(path + "/" + k);
  }
  S.skip_keys = std::move(skip);
  // Rows that only scrolled out of the window or into it slid there: they come and go at once.
  // When the rows themselves changed, those that left or came were edited and keep their motion.
  if (std::pair{S.window_start, S.window_end} != window_was) S.row_slide = true;
  // The first build mode sets this afresh; the others keep an earlier true, so a later pass that
  // finds the rows unchanged does not undo it.
  S.row_slide_suppressed = !unchanged || (in.build_mode != kBuildFirst && S.row_slide_suppressed);

  // The padding takes the place of the rows that are not built: padding of 10 with a lead space of
  // 250 becomes 260.
  set_padding(el.style, S.pad_start + S.lead_space, S.pad_end + S.trail_space);
  build_virtual_rows(in, el, path, std::move(rows), inherited_hidden, selection_path);
}

}  // namespace

// A fixed height replaces the available one, then the maximum applies and the minimum last, so the
// minimum wins a conflict: height 300, maximum 200 and minimum 250 give 250.
float resolve_available_height(const LayoutStyle& style, float avail) {
  const Dimension h = layout::style_dimension(style, DimSlot::Height);
  const Dimension mn = layout::style_dimension(style, DimSlot::MinHeight);
  const Dimension mx = layout::style_dimension(style, DimSlot::MaxHeight);
  check_bounds(mn, mx);
  float v = h.kind == DimensionKind::kLength ? h.value : avail;
  if (mx.kind == DimensionKind::kLength) v = min_nan(v, mx.value);
  if (mn.kind == DimensionKind::kLength) v = max_nan(v, mn.value);
  return v;
}

uint64_t count_in_flow_children(std::span<const El> children) {
  uint64_t n = 0;
  for (const El& c : children) n += !display_none(c.style) && !absolute(c.style);
  return n;
}

// The height a child is sure to claim in a column. One that can shrink counts only its minimum:
// height 100 with minimum 40 gives 40 if it shrinks and 100 if not. A height that is not a length
// counts as 0 before the minimum applies.
float fixed_height_contribution(const LayoutStyle& s) {
  if (display_none(s) || absolute(s)) return 0.0f;
  const Dimension mn = layout::style_dimension(s, DimSlot::MinHeight);
  const Dimension mx = layout::style_dimension(s, DimSlot::MaxHeight);
  check_bounds(mn, mx);
  const float n = mn.kind == DimensionKind::kLength ? mn.value : 0.0f;
  if (flex_shrink_of(s) > 0) return n;
  const Dimension h = layout::style_dimension(s, DimSlot::Height);
  float v = h.kind == DimensionKind::kLength ? h.value : 0.0f;
  if (mx.kind == DimensionKind::kLength) v = min_nan(v, mx.value);
  return max_nan(v, n);
}

HeightBudget children_height_budget(const LayoutStyle& style, bool is_scroll_viewport,
                                    std::span<const El> children, float avail) {
  if (is_scroll_viewport) return {kInf, kInf, 0.0f, false};
  const auto [pt, pt_pct] = pad_top(style);
  const auto [pb, pb_pct] = pad_bottom(style);
  // Percentage padding is left out, so the inner height may come out too large but not too small
  // on its account.
  const float inner = avail - (pt_pct ? 0.0f : pt) - (pb_pct ? 0.0f : pb);
  if (std::optional<float> gap = column_gap_of(style); gap && children.size() >= 2) {
    const uint64_t m = count_in_flow_children(children);
    float fixed = -0.0f;
    for (const El& c : children) fixed += fixed_height_contribution(c.style);
    // The count is unsigned, so zero children in flow must not reach the subtraction.
    const float gaps = m == 0 ? 0.0f : float(m - 1) * *gap;
    return {avail, inner - gaps, fixed, true};
  }
  return {avail, inner, 0.0f, false};
}

float child_available_height(const HeightBudget& b, const El& child) {
  const LayoutStyle& s = child.style;
  if (absolute(s)) {
    if (s.full) {
      const auto& top = s.full->inset.top;
      const auto& bottom = s.full->inset.bottom;
      // Only an absolute child with fixed insets at both ends has a known height; any other gets
      // no bound.
      if (top.kind == layout::LengthPercentageAutoKind::kLength &&
          bottom.kind == layout::LengthPercentageAutoKind::kLength)
        return std::max(b.avail - top.value - bottom.value, 0.0f);
    }
    return kInf;
  }
  if (display_none(s) || !b.flex_column) return std::max(b.inner, 0.0f);
  // The child's own share is taken back out of the fixed sum, leaving what its siblings claim.
  // With an inner height of 560 and fixed children of 100 and 100, a flexible child gets 360 and
  // each fixed one 460.
  return std::max(b.inner - (b.fixed_sum - fixed_height_contribution(s)), 0.0f);
}

std::optional<uint64_t> find_element_by_key_path(const BuildInputs& in, const std::string& path) {
  auto id = in.rt->ids.by_path.find(path);
  if (id == in.rt->ids.by_path.end()) return std::nullopt;
  std::span<const ElementRecord> prev = in.previous();
  auto ix = in.rt->id_index.find(id->second);
  // The index entry counts only if the record there carries the same id. Otherwise the previous
  // table is searched by path, record by record.
  if (ix != in.rt->id_index.end() && ix->second < prev.size() && prev[ix->second].node_id == id->second)
    return ix->second;
  for (size_t i = 0; i < prev.size(); ++i)
    if (prev[i].key_path == path) return i;
  return std::nullopt;
}

void deliver_build_warnings(BuildInputs& in, const std::vector<BuildWarning>& warnings) {
  if (in.rt->diagnostics) {
    for (const BuildWarning& w : warnings) in.rt->diagnostics->push_back(w.message);
    return;
  }
  for (const BuildWarning& w : warnings) warn_renamed_once(w.key, w.message);
}

// The first holder of a key keeps it, and later ones take the first free "#dup" number. The keys
// "a", "a", "a#dup1" become "a", "a#dup2", "a#dup1", and the result lists row 1 with its original
// "a".
std::vector<std::pair<size_t, std::string>> dedupe_row_keys(std::vector<std::string>& keys) {
  std::vector<std::pair<size_t, std::string>> renamed;
  std::unordered_set<std::string> seen;
  std::unordered_set<std::string> all;
  bool any = false;
  for (const std::string& k : keys) {
    if (!seen.insert(k).second) {
      any = true;
      break;
    }
  }
  if (!any) return renamed;
  // Every original key is reserved up front, so a made-up key cannot clash with one further down
  // the list.
  all.insert(keys.begin(), keys.end());
  seen.clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (seen.insert(keys[i]).second) continue;
    for (uint64_t k = 1;; ++k) {
      std::string candidate = keys[i] + "#dup" + std::to_string(k);
      if (all.count(candidate)) continue;
      all.insert(candidate);
      seen.insert(candidate);
      renamed.emplace_back(i, std::move(keys[i]));
      keys[i] = std::move(candidate);
      break;
    }
  }
  return renamed;
}

void measure_nodes(BuildInputs& in, El& el, const std::string& parent_path, uint64_t index,
                   ScrollContext scroll, float avail, const MeasureWalk& walk,
                   bool inherited_hidden, const std::optional<std::string>& selection_path) {
  // The whole subtree is skipped, so an element that needs measuring is reached only if all its
  // ancestors have the flag too.
  if (!el.has_flag(kElNeedsMeasure)) return;
  el_take_content(el);
  avail = resolve_available_height(el.style, avail);
  inherited_hidden = inherited_hidden || el.has_flag(kElHidden);
  const std::string path = path_of(parent_path, el, index);
  const ElProps* props = el.props.get();
  const bool is_virtual = props && props->virtualize;
  const uint8_t scroll_mode = props ? props->scroll_mode : 2;
  // Comes before the budget, which reads the padding and children that this step may change.
  if (is_virtual) virtual_stack(in, el, path, scroll, walk, inherited_hidden, selection_path);

  const HeightBudget budget = children_height_budget(el.style, scroll_mode != 2, el.children, avail);
  // The list above used the context from outside; this one is for the children. A viewport gives
  // them its own path and height, while a list that is no viewport leaves them without one.
  if (scroll_mode != 2) {
    scroll = ScrollContext{path, scroll_mode, avail};
  } else if (is_virtual) {
    scroll.mode = 2;
  }
  std::optional<std::string> child_selection = selection_path;
  if (el.has_flag(kElSelectionContainer)) child_selection = path;
  for (size_t i = 0; i < el.children.size(); ++i) {
    El& c = el.children[i];
    if (!c.has_flag(kElNeedsMeasure)) continue;
    measure_nodes(in, c, path, i, scroll, child_available_height(budget, c), walk, inherited_hidden,
                  child_selection);
  }
}

}  // namespace zarn
