#include "zarn/src/runtime/commit/flatten.h"

#include <charconv>
#include <span>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/commit/flatten_steps.h"
#include "zarn/src/runtime/commit/memo_reuse.h"
#include "zarn/src/runtime/commit/node_ids.h"
#include "zarn/src/runtime/commit/text_layout.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn {

namespace {

using flatten_steps::Donor;
using flatten_steps::Inherited;
using flatten_steps::Parts;
using layout::LayoutStyle;

ElementRecord& record_at(std::vector<ElementRecord>& table, uint64_t i) {
  if (i >= table.size()) fatal_index_out_of_bounds(table.size(), i);
  return table[i];
}

bool is_row_direction(const LayoutStyle& s) {
  const layout::FlexDirection d = s.full ? s.full->flex_direction : s.flex_direction();
  return d == layout::FlexDirection::kRow || d == layout::FlexDirection::kRowReverse;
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
  // A one-digit position (most children) in appends of a known length, which need no copy call.
  if (position < 10) {
    const char seg[3] = {'/', '#', char('0' + position)};
    if (path.empty()) path.append(seg + 1, 2);
    else path.append(seg, 3);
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

// The record, built where it stays; the parts write theirs into it. First, so that the parent's
// record is found once, in the table as it stays.
ElementRecord& record_placed(std::vector<ElementRecord>& table, std::optional<uint32_t> parent,
                             const ElementRecord*& par, bool long_table) {
  const uint32_t n = uint32_t(table.size());
  // A long table's room is out of the cache, and each record's construction would wait on its
  // six lines: those of a record a few places on are asked for first.
  if (const size_t ahead = size_t(n) + kRecordFetchAhead; long_table && ahead < table.capacity())
    fetch_record_lines<1>(table.data() + ahead);
  ElementRecord& r = table.emplace_back();
  if (parent) {
    if (*parent >= n) fatal_index_out_of_bounds(n, *parent);
    par = &table[*parent];
  }
  return r;
}

// What the record takes of the element and of what it inherited.
void record_fill(ElementRecord& r, El& e, const Inherited& h, std::optional<uint32_t> parent, const Donor& donor,
                 const std::string& key_path, uint64_t position, const FlattenArgs& args) {
  r.parent = parent ? std::optional<uint64_t>(*parent) : std::nullopt;
  r.placed.value = args.path_of_parent ? uint32_t(position + 1) : 0;
  flatten_steps::donor_path_into(donor, key_path, r.key_path);
  // The path ends with the key: its length is all the record keeps.
  if (!e.key) r.key_tail.size = KeyTail::kNone;
  else if (e.key->size() < KeyTail::kApart) [[likely]] r.key_tail.size = uint16_t(e.key->size());
  else r.set_key(*e.key);
  r.node_id = donor.id;
  r.text = std::move(e.text);
  r.handlers = std::move(e.handlers);
  r.visual = std::move(e.visual);
  r.set_spring(h.spring_d, h.spring_b);
  r.set_scale(e.scale);
  // A new record's rates are 1, as without props.
  if (const ElProps* sem = r.semantics.get()) {
    r.set_time_scale(sem->time_scale);
  }
  // Read first: a store to a flag bit may alias them, and the bits' stores then merge.
  const uint8_t entering = h.inherited_entering, hidden = h.hidden, rtl = h.rtl, set = h.direction_set;
  const uint8_t growth = h.growth, child_growth = h.child_growth, tails = e.tail_flags;
  const uint16_t flags = e.flags;
  r.inherited_entering = entering;
  r.hidden = hidden;
  r.rtl = rtl;
  r.direction_set = set;
  r.growth_state = growth;
  r.child_growth = child_growth;
  r.tail_flags = tails;
  // A new record's flag bits are 0, as no flag gives.
  if (flags) {
    r.motion_off = (flags & kElMotionOff) != 0;
    r.quick_spring = (flags & kElQuickSpring) != 0;
    r.live_growth = (flags & kElLiveGrowth) != 0;
    r.keep_own_placement = (flags & kElKeepOwnPlacement) != 0;
    r.fresh_subtree = (flags & kElFreshSubtree) != 0;
    r.selection_scope = (flags & kElSelectionContainer) != 0;
    r.second_row = (flags & kElSecondRow) != 0;
    r.press_mode = el_press_mode(flags);
  }
}

// Children of a list this long outgrow a core's own cache.
inline constexpr size_t kLongChildList = 2048;
inline constexpr size_t kChildFetchAhead = 4;

[[gnu::always_inline]] inline void fetch_lines(const void* at, size_t size) {
  const char* p = static_cast<const char*>(at);
#pragma GCC unroll 8
  for (size_t k = 0; k < size; k += 64) __builtin_prefetch(p + k);
}

// A sibling's text and its first child (a row's label), a step later that child's text and a
// step after that the label's characters (a block of their own when long), which the text
// compare reads: each is asked for once the lines that point to it were asked for a step before.
[[gnu::always_inline]] inline void fetch_texts(std::span<const El> children, size_t k) {
  if (k + kChildFetchAhead - 1 < children.size()) {
    const El& c = children[k + kChildFetchAhead - 1];
    if (const TextContent* t = c.text.get()) fetch_lines(t, sizeof(TextContent));
    if (!c.children.empty()) fetch_lines(c.children.data(), sizeof(El));
  }
  if (k + kChildFetchAhead - 2 < children.size()) {
    const El& c = children[k + kChildFetchAhead - 2];
    if (!c.children.empty())
      if (const TextContent* t = c.children.front().text.get()) fetch_lines(t, sizeof(TextContent));
  }
  if (k + kChildFetchAhead - 3 < children.size()) {
    const El& c = children[k + kChildFetchAhead - 3];
    if (!c.children.empty())
      if (const TextContent* t = c.children.front().text.get()) __builtin_prefetch(t->text.data());
  }
}

// The children, pushed onto the store's child stack; a leaf skips what they would receive.
// True when one of their nodes changed.
bool children(El& e, const El* shared_src, uint32_t n, const ElementRecord* donor, const Inherited& h, const LayoutStyle& S,
              const Parts& parts, const FlattenArgs& args, std::string& key_path, layout::LayoutStore& store,
              std::vector<ElementRecord>& table, FlattenContext& cx) {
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
    ca.path_of_parent = 1;  // positions + 1 fit 32 bits: no list holds 2^32 elements of 208 bytes
    ca.parent_donor = donor;
    uint64_t pos = 0;
    // Made once: an optional made for each call is written in two parts and then read whole,
    // and that read waits until both writes are done.
    const std::optional<uint32_t> parent = n;
    if (memo_children) {
      Rc<MemoShared> shared = e.content->shared;  // the node may go with e's parts
      for (const El& c : shared->children)
        push_child(store, children_changed, flatten_el_shared(c, parent, key_path, pos++, ca, store, table, cx));
    }
    if (shared_src) {
      for (const El& c : shared_src->children)
        push_child(store, children_changed, flatten_el_shared(c, parent, key_path, pos++, ca, store, table, cx));
    } else {
      std::vector<El> children = std::move(e.children);
      // A long list's children lie out of the cache: each is asked for a few siblings ahead.
      const bool fetch = children.size() >= kLongChildList;
      for (size_t k = 0; k < children.size(); ++k) {
        if (fetch) {
          if (k + kChildFetchAhead < children.size())
            fetch_lines(&children[k + kChildFetchAhead], sizeof(El));
          fetch_texts(children, k);
        }
        push_child(store, children_changed,
                   flatten_core(children[k], nullptr, parent, key_path, pos++, ca, store, table, cx));
      }
    }
  }
  return children_changed;
}

// The element's layout node, synced over its children's.
FlattenResult layout_node(std::vector<ElementRecord>& table, uint32_t n, const LayoutStyle& S, const Parts& parts,
                          layout::LayoutStore& store, size_t stack_start, bool children_changed) {
  const uint64_t node_id = table[n].node_id;
  MeasureInput leaf = parts.measure;
  if (!leaf.measured && parts.ratio_key) leaf = MeasureInput{true, *parts.ratio_key, false};
  layout::SyncResult sync = layout::layout_store_sync_node(
      store, node_id, n, S, leaf.measured, leaf.key, leaf.secure, stack_start, children_changed);
  table[n].layout_node = sync.node;
  return {sync.node, sync.changed};
}

// One element and its subtree.
FlattenResult flatten_element(El& e, const El* shared_src, std::optional<uint32_t> parent,
                              std::string& key_path, uint64_t position, const FlattenArgs& args,
                              layout::LayoutStore& store, std::vector<ElementRecord>& table,
                              FlattenContext& cx) {
  const uint32_t n = uint32_t(table.size());
  const ElementRecord* par = nullptr;
  // A long previous table makes a long one here: the table is reserved to its size.
  ElementRecord& r = record_placed(table, parent, par, cx.previous.size() >= kLongTableRecords);
  const size_t path_len = key_path.size();
  path_push(key_path, e.key, position);
  Donor donor = flatten_steps::stable_node_id(key_path, n, e.key.has_value(), position, args.parent_donor, cx);
  const Inherited h = !e.props.has() && !(e.flags & flatten_steps::kOwnInheritFlags)
                          ? flatten_steps::inherit_plain(par, args)
                          : flatten_steps::inherit(e, e.props.has() ? *e.props.get() : flatten_steps::default_props(),
                                                   par, args);
  LayoutStyle& S = e.style;  // adjusted in place: the element goes once it is flattened
  Parts parts;
  if (flatten_steps::plain_element(e, h, args)) {
    flatten_steps::plain_parts(e, h, par, r);
  } else if (flatten_steps::text_only_element(e, h, args)) {
    flatten_steps::text_only_parts(e, h, args, par, donor, cx, r, parts);
  } else {
    flatten_steps::element_parts(e, shared_src, h, args, par, donor, S, table, cx, r, parts);
  }
  record_fill(r, e, h, parent, donor, key_path, position, args);
  if (donor.previous && cx.carried) {
    // Most previous records (a row's own) hold neither text nor layout: no call for them.
    ElementRecord& old = *donor.previous;
    (*cx.carried)[size_t(donor.previous - cx.previous.data())] =
        !old.text_layout && !old.text.has() ? kTextNone : text_layout_carry(old, r, parts.text_as_donor);
  }
  if (cx.fields && r.edit_state()) cx.fields->push_back(n);
  if (r.visual.decoration.has()) cx.decorated = true;
  table_boxes_note(cx.boxes, r);
  placed_notes_note(cx.notes, r);
  if (cx.placed_ids) cx.placed_ids->push_back(r.node_id);
  if (donor.previous && uint64_t(donor.previous - cx.previous.data()) == n) ++cx.notes.in_place;
  const size_t stack_start = store.child_stack.size();
  const bool children_changed = children(e, shared_src, n, donor.previous, h, S, parts, args, key_path, store, table, cx);
  key_path.resize(path_len);  // back to the parent's path
  return layout_node(table, n, S, parts, store, stack_start, children_changed);
}

// A memo root: its run is captured for the next build, gathered before anything changes.
FlattenResult memo_capture(El& e, const El* shared_src, std::optional<uint32_t> parent,
                           std::string& key_path, uint64_t position, const FlattenArgs& args,
                           layout::LayoutStore& store, std::vector<ElementRecord>& table,
                           FlattenContext& cx) {
  MemoCapture capture;
  capture.memo_key = e.content->memo_key;
  capture.inherited = parent ? record_at(table, *parent).transitions() : nullptr;
  capture.context = memo_reuse_context(table, parent, args, cx);
  const uint64_t n = table.size();
  const FlattenResult r = flatten_element(e, shared_src, parent, key_path, position, args, store, table, cx);
  capture.new_start = n;
  capture.count = table.size() - n;
  cx.memo->captures.push_back(std::move(capture));
  return r;
}

// A memo root seen before takes its previous run (only an element with a memo node is one).
std::optional<uint32_t> memo_reuse(El& e, std::optional<uint32_t> parent, std::string& key_path, uint64_t position,
                                   const FlattenArgs& args, layout::LayoutStore& store,
                                   std::vector<ElementRecord>& table, FlattenContext& cx) {
  if (args.scroll_content != 2) return std::nullopt;
  return memo_reuse_try(e, parent, key_path, position, args, store, table, cx);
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
    if (std::optional<uint32_t> node = memo_reuse(e, parent, key_path, position, args, store, table, cx))
      return {*node, false};
    if (memo_is_root(e)) return memo_capture(e, shared_src, parent, key_path, position, args, store, table, cx);
  }
  return flatten_element(e, shared_src, parent, key_path, position, args, store, table, cx);
}

}  // namespace

void key_path_push(std::string& path, const std::optional<std::string>& key, uint64_t position) {
  path_push(path, key, position);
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
  r.set_truncation(std::nullopt);
  r.scale_active = 0;
  r.group_opacity_returning = 0;
  r.not_comparable = 0;
  r.group_rest = 0;
}

void leave_group_placeholder(ElementRecord& r) {
  // The plain values (id, parent link, rectangles) survived the move; what was moved goes.
  r.set_truncation(std::nullopt);
  r.text_layout.reset();
  r.key_path.clear();
  r.set_key(std::nullopt);
  r.role = 0;
  r.text.reset();
  r.set_edit_state({});
  r.set_focus({});
  r.handlers.reset();
  r.semantics.reset();
  r.visual = VisualBlock{};
  if (r.rare.has()) {
    r.set_transitions(nullptr);
    r.image_mut() = ImagePart{};
    r.set_time_scale(1.0f);
    r.set_scale(1.0f);
  }
  r.layout_node = kNoLayoutNode;
  // The two commit bytes stay for a detach to give back.
  r.motion_off = r.inherited_entering = r.quick_spring = r.live_growth = r.fresh_subtree = 0;
  r.second_row = r.hidden = r.rtl = r.direction_set = r.keep_own_placement = r.selection_scope = 0;
  r.growth_state = r.child_growth = r.press_mode = r.tail_flags = r.group_rest = 0;
  // Nothing of the element is left to compare with: commit apply animates nothing from it.
  r.not_comparable = 1;
  r.placeholder = 1;
}

}  // namespace zarn
