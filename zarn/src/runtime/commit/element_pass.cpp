// The per-element pass of commit apply: for every new element in document order, whether it
// changed at all, its springs, its scene node's presence (entering, coming back, leaving
// settled travel), then its frame, properties, colours and word reveal.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zarn-base/src/log.h"
#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/commit/anim_compare.h"
#include "zarn/src/runtime/commit/element_commit.h"
#include "zarn/src/runtime/commit/unseen_walk.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"
#include "zarn/src/runtime/element_motion/live_bindings.h"
#include "zarn/src/runtime/element_motion/tracks.h"
#include "zarn/src/runtime/element_motion/unseen_presence.h"

namespace zarn {

namespace {

using motion::NodeId;
using motion::PropId;

const ElProps* props_of(const ElementRecord& r) { return r.semantics.get(); }

bool has_motion_props(const ElementRecord& r) {
  const ElProps* p = props_of(r);
  return p && (p->matched_id.tag != 2 || p->loop || !p->live_bindings.empty() || p->presence || p->opacity_transition);
}

bool tints_eq(const std::optional<Color>& a, const std::optional<Color>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->r == b->r && a->g == b->g && a->b == b->b && a->a == b->a);
}

// The element and its node are exactly as they were, so the commit passes it over.
bool unchanged(CommitPass& p, uint64_t i, const ElementRecord* old, const std::array<float, 4>& adj) {
  const ElementRecord& r = p.table[i];
  if (!old || old->not_comparable) return false;
  if (!commit_rects_equal(r.rect, old->rect)) return false;
  if (old->scale_active || r.scale() != 1.0f || old->group_opacity_returning || old->group_rest) return false;
  if (r.parent.has_value() != old->parent.has_value()) return false;
  if (r.parent) {
    commit_check_index(p.table.size(), *r.parent);
    commit_check_index(p.old_table.size(), *old->parent);
    if (p.table[*r.parent].node_id != p.old_table[*old->parent].node_id) return false;
  }
  if (has_motion_props(r) || has_motion_props(*old)) return false;
  if (p.in_travel(r.node_id) || p.marked(r.node_id)) return false;
  if (r.parent) {
    if (const VirtualListState* l = p.list_of(p.table[*r.parent].key_path))
      if (l->row_slide && !l->row_slide_suppressed) return false;
  }
  if (anim_settings_changed(r.visual, old->visual)) return false;
  if (!tints_eq(content_tint(r), content_tint(*old))) return false;
  if (!reveal_at_rest(p, r)) return false;
  if (p.cs.held_nodes.count(r.node_id)) return false;
  if (!motion::prop_frame_rests_at(p.scene, NodeId{r.node_id}, {adj[0], adj[1], adj[2], adj[3]})) return false;
  if (parent_is_list(p.table, r) && any_reorder_offsets(p) && row_reorder_offset(p.cs.reorder, p.table, i) != 0.0f)
    return false;
  return true;
}

motion::PresenceSpec default_presence_spec() {
  motion::PresenceSpec s;
  s.enter_spring = {0.3f, 0.0f};
  s.exit_spring = {0.24f, 0.0f};
  s.enter_look.opacity = 0.0f;
  s.exit_look.opacity = 0.0f;
  return s;
}

const motion::PresenceSpec kDefaultPresence = default_presence_spec();

const motion::PresenceSpec& presence_spec_of(const ElementRecord& r) {
  const ElProps* p = props_of(r);
  return p && p->presence ? *p->presence : kDefaultPresence;
}

bool neutral_look(const motion::PresenceLook& l) {
  return l.opacity == 1.0f && l.scale == 1.0f && l.pivot.x == 0.5f && l.pivot.y == 0.5f && l.offset.x == 0.0f &&
         l.offset.y == 0.0f && l.offset_fraction.x == 0.0f && l.offset_fraction.y == 0.0f && l.blur == 0.0f &&
         l.fade == 1.0f && l.flags == 0 && l.edge == motion::kNoEdge;
}

SrgbColor encoded(Color c) { return {srgb_encode(c.r), srgb_encode(c.g), srgb_encode(c.b), c.a}; }

void check_spring(float duration, float bounce) {
  if (!(duration > 0.0f && duration < 10000.0f)) fatal("spring duration must be positive seconds");
  if (!(std::fabs(bounce) < 1.0f)) fatal("spring bounce must be in (-1, 1)");
}

// Step 8: the springs of the element, or of the turn's transition override.
void choose_springs(const CommitPass& p, const ElementRecord& r, ElementCommit& e) {
  e.D = r.spring_duration();
  e.B = r.spring_bounce();
  if (p.in.transition) {
    e.D = p.in.transition->layout.duration;
    e.B = p.in.transition->layout.bounce;
  }
  e.Dc = r.spring_duration();
  e.Bc = r.spring_bounce();
  if (p.in.transition && p.in.transition->colour) {
    e.Dc = p.in.transition->colour->duration;
    e.Bc = p.in.transition->colour->bounce;
  }
  e.Dt = instant_pair(e.Dc, e.Bc) ? kInstantDuration : std::max(0.5f * e.Dc, 0.1f);
  check_spring(e.Dt, e.Bc);
}

uint64_t pair_bits(float a, float b) { return uint64_t(std::bit_cast<uint32_t>(a)) << 32 | std::bit_cast<uint32_t>(b); }

// The springs of the last element asked: a commit's elements mostly share theirs, so the
// override, the checks and the geometry's transition are worked out once for a run of them.
// The pass's one commit state keeps what was worked out, and only these two write it there.
struct SpringMemo {
  bool chosen = false;
  uint64_t pair = 0;  // the element's duration and bounce
  bool requested = false;
  uint64_t layout_pair = 0;  // the motion spring's duration and bounce
};

void choose_springs(const CommitPass& p, const ElementRecord& r, ElementCommit& e, SpringMemo& m) {
  const uint64_t pair = pair_bits(r.spring_duration(), r.spring_bounce());
  if (m.chosen && m.pair == pair) return;
  choose_springs(p, r, e);
  m.chosen = true;
  m.pair = pair;
}

// The geometry's transition from the motion spring: only the steps that move something read it,
// so an element at rest never asks for it.
[[gnu::always_inline]] inline void layout_spring(ElementCommit& e, SpringMemo& m) {
  const uint64_t pair = pair_bits(e.D, e.B);
  if (m.requested && m.layout_pair == pair) return;
  e.layout = motion::spring_pair_request(e.D, e.B);
  m.requested = true;
  m.layout_pair = pair;
}

// Step 10: a row that slides into a list without having been seen starts hidden.
void unseen_row(CommitPass& p, const ElementRecord& r, bool presence_hold) {
  // The set is empty in most commits: no hash for each element then.
  if (!r.parent || presence_hold || p.hidden_set.empty() || !p.hidden_set.count(r.node_id)) return;
  const std::string& parent_key = p.table[*r.parent].key_path;
  VirtualListState* l = p.list_of(parent_key);
  if (!l || !l->row_slide || l->row_slide_suppressed) return;
  const std::string& key = r.key_path;
  if (key.size() <= parent_key.size() + 1 || key.compare(0, parent_key.size(), parent_key) != 0 ||
      key[parent_key.size()] != '/')
    return;
  l->unseen_row_keys.insert(key.substr(parent_key.size() + 1));
  motion::presence_hide(p.scene, NodeId{r.node_id});
}

void enter(CommitPass& p, const ElementRecord& r, ElementCommit& e, bool presence_hold) {
  const motion::PresenceSpec& spec = presence_spec_of(r);
  motion::PresenceMount m;
  if (r.parent) m.parent = NodeId{p.table[*r.parent].node_id};
  m.frame = e.adjusted;
  if (e.exiting) {
    if (auto t = motion::store_final_target_quad(p.scene, NodeId{e.node}, PropId::Frame))
      m.frame = {t->x, t->y, t->w, t->h};
  }
  m.radii = corner_radii_of(r);
  m.fill = encoded(r.visual.background);
  m.spec = spec;
  m.opacity = r.visual.opacity;
  if (!e.existed) {
    if (p.scratch.entered.size() < p.table.size()) p.scratch.entered.resize(p.table.size(), 0);
    p.scratch.entered[e.index] = 1;
  }
  const ElProps* props = props_of(r);
  const bool parent_entered = r.parent && *r.parent < p.scratch.entered.size() && p.scratch.entered[*r.parent];
  const bool neutral = (e.list_related || (r.growth_state == 2 && parent_entered)) &&
                       (!props || !props->presence || neutral_look(props->presence->enter_look)) && !e.exiting &&
                       !p.cs.reduced_motion;
  bool animate = !(presence_hold || r.inherited_entering || neutral);
  if (animate && e.unseen) animate = e.matched;
  const Decoration* d = r.visual.decoration.get();
  motion::presence_enter(p.scene, NodeId{e.node}, m, animate, d ? d->motion.entrance : 0.0f);
}

// Step 15: a travel that has come to rest while its target moved on ends here.
void end_settled_travel(CommitPass& p, const ElementRecord& r, ElementCommit& e) {
  if (e.frame_hold || e.exiting || p.settled_travel.empty() || !p.settled_travel.count(e.node)) return;
  auto it = std::find_if(p.cs.travel.begin(), p.cs.travel.end(),
                         [&](const TravelListEntry& t) { return t.node == e.node; });
  if (it == p.cs.travel.end()) return;
  const bool same = commit_rects_equal(it->rect.data(), r.rect);
  if (same && !(r.parent && moved(p, *r.parent))) return;
  p.cs.travel.erase(it);
  p.travel_cancelled = true;
  motion::travel_cancel(p.scene, NodeId{e.node});
}

// The travel-list nodes whose travel has come within a quarter device pixel of its end.
void collect_settled_travel(CommitPass& p) {
  p.settled_travel.clear();
  const float threshold = 0.25f / std::max(p.in.device_scale, 1.0f);
  for (const TravelListEntry& t : p.cs.travel) {
    auto o = motion::travel_offset_of(p.scene, NodeId{t.node});
    const float dx = o ? o->dx : 0.0f, dy = o ? o->dy : 0.0f;
    const float vx = o ? o->dvx / 60.0f : 0.0f, vy = o ? o->dvy / 60.0f : 0.0f;
    if (std::fabs(dx) <= threshold && std::fabs(dy) <= threshold && std::fabs(vx) <= threshold &&
        std::fabs(vy) <= threshold)
      p.settled_travel.insert(t.node);
  }
}

// Four floats equal lane by lane (a NaN never is) in one vector compare: the pass asks it of every
// element's frame, radii and colours, and four scalar compares branch four times.
bool four_equal(const float* a, const float* b) {
#ifdef __SSE2__
  return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(a), _mm_loadu_ps(b))) == 0xF;
#else
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
#endif
}

bool four_equal_to(const float* a, float c) {
#ifdef __SSE2__
  return _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(a), _mm_set1_ps(c))) == 0xF;
#else
  return a[0] == c && a[1] == c && a[2] == c && a[3] == c;
#endif
}

bool same_floats(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  return four_equal(a.data(), b.data());
}

static_assert(sizeof(Color) == 4 * sizeof(float), "a colour is read as four packed floats");
bool same_color(const Color& a, const Color& b) { return four_equal(&a.r, &b.r); }

// What holds for the whole pass, read once rather than through the pass state for every element:
// the stores the pass makes to its records could alias any of it, for all the compiler knows.
struct PassFacts {
  bool has_lists = false;
  bool any_hidden = false;   // the hidden set has nodes
  bool any_settled = false;  // some travel has come to rest
  bool any_marked = false;   // some node changed its picture's aspect
  bool any_travel = false;   // some node travels: the pass only ends travels, it starts none
  bool any_landing = false;  // some element holds its landing
  bool recording = false;    // the scene records change notes
  bool quiet = false;        // presence holds still: the commit's quiet flag
  bool jump = false;         // frames jump: the commit's jump flag
  bool relayout_first = false;
  bool full_layout = false;  // layout level 2
  bool marked(const CommitPass& p, uint64_t node) const { return any_marked && p.marked(node); }
  const VirtualListState* list_of(CommitPass& p, const std::string& key_path) const {
    return has_lists ? p.list_of(key_path) : nullptr;
  }
};

PassFacts pass_facts(const CommitPass& p) {
  PassFacts f;
  f.has_lists = !p.rt.lists.empty();
  f.any_hidden = !p.hidden_set.empty();
  f.any_settled = !p.settled_travel.empty();
  f.any_marked = !p.cs.marked_nodes.empty();
  f.any_travel = !p.cs.travel.empty();
  f.any_landing = !p.landing.empty();
  f.recording = p.scene.recorder.has_value();
  f.quiet = p.commit_quiet;
  f.jump = p.commit_jump;
  f.relayout_first = p.in.relayout_first;
  f.full_layout = p.in.layout_level == 2;
  return f;
}

// Whether the frame, property, colour and word-reveal steps would leave an existing, present
// node exactly as it is. Every condition mirrors a test those steps make: with no track and no
// slot of its own, each of them compares the element's values with the node's static values or
// with the old record's, and jumps or animates only on a difference.
bool steps_at_rest(const CommitPass& p, const PassFacts& f, const ElementRecord& r, const ElementCommit& e,
                   uint32_t n) {
  // Change notes are recorded even for values that stay.
  if (f.recording) return false;
  // The records' own tests come first and the lookups last: an element that changed most often
  // fails on its colours or frame, before the index probes.
  // Nothing a decoration or border brings: offsets, rotation, blur, group opacity, icons,
  // shadows, gradients, outlines and border colours.
  if (r.visual.decoration.get() || r.visual.border.get()) return false;
  // The colours compare with the old record.
  if (!e.old || e.old->not_comparable || !same_color(e.old->visual.background, r.visual.background)) return false;
  if (const std::optional<Color> tint = content_tint(r)) {
    const std::optional<Color> old_tint = content_tint(*e.old);
    if (!old_tint || !same_color(*old_tint, *tint)) return false;
  }
  // No reorder or content slide, no shortened spring.
  const bool offset_eligible = e.parent_list || e.own_key || (r.growth_state == 2 && !f.marked(p, e.node));
  if (offset_eligible || r.growth_state == 1 || r.quick_spring || r.scale() != 1.0f) return false;
  const motion::SceneNode& sn = p.scene.nodes[n];
  // Written out: the loop over a list of three costs several times more.
  if (motion::slot_present(sn, motion::raw(PropId::Opacity)) || motion::slot_present(sn, motion::raw(PropId::Frame)) ||
      motion::slot_present(sn, motion::raw(PropId::Radius)))
    return false;
  // The frame: no travel, and the laid-out frame is the node's.
  if (sn.travel_active || !same_floats(sn.frame, e.adjusted)) return false;
  // One radius for all corners is the common case; the border's four are read only when it is NaN.
  if (const float c = r.visual.corner_radius; !std::isnan(c)) {
    if (!four_equal_to(sn.radii.data(), c)) return false;
  } else if (!same_floats(sn.radii, corner_radii_of(r))) {
    return false;
  }
  if (sn.opacity != r.visual.opacity) return false;
  if ((f.any_travel && p.in_travel(e.node)) || p.scene.store.node_heads.contains(NodeId{e.node})) return false;
  // No landing, no moved parent, no words to reveal.
  if (f.any_landing) {
    for (const LandingOffset& l : p.landing)
      if (l.element == e.index) return false;
  }
  if (!p.scratch.moved.empty() && r.parent && moved(p, *r.parent)) return false;
  const TextContent* t = r.text.get();
  return !t || !(t->reveal_duration >= 0);
}

// Starts the unseen walk over inputs `u` that outlive it; false when nothing can be unseen.
bool begin_unseen(CommitPass& p, UnseenInputs& u, UnseenWalk& walk) {
  UnseenBuffers& work = p.scratch.unseen_work;
  tracks_mark_hidden_into(p.old_table, p.in.paint.painted, p.in.paint.opacity, p.cs.painted_since_commit != 0,
                          p.in.unseen_presence, work.drawn, work.hidden);
  u.old_table = p.old_table;
  u.table = p.table;
  u.by_id = &p.by_id;
  u.hidden = work.hidden;
  u.kept = p.cs.kept;
  u.paint = &p.in.paint;
  u.scroll = &p.rt.scroll.states;
  u.has_sticky = p.cs.summary.has_sticky != 0;
  u.viewport_w = p.in.viewport_w;
  u.viewport_h = p.in.viewport_h;
  return unseen_walk_begin(walk, u, work, p.scratch.unseen);
}

}  // namespace

bool commit_rects_equal(const float* a, const float* b) { return four_equal(a, b); }

bool reveal_at_rest(const CommitPass& p, const ElementRecord& r) {
  const TextContent* t = r.text.get();
  if (!t || !(t->reveal_duration >= 0)) return true;
  auto it = p.cs.reveals.find(r.node_id);
  return it != p.cs.reveals.end() && it->second.words.empty() && it->second.revealed == t->text.size();
}

bool any_reorder_offsets(const CommitPass& p) {
  for (const auto& [id, rec] : p.cs.reorder)
    if (!rec.offsets.empty()) return true;
  return false;
}

std::array<float, 4> corner_radii_of(const ElementRecord& r) {
  const float c = r.visual.corner_radius;
  if (!std::isnan(c)) return {c, c, c, c};
  std::array<float, 4> out{};
  if (const Border* b = r.visual.border.get()) std::copy(std::begin(b->radii), std::end(b->radii), out.begin());
  return out;
}

void set_moved(CommitPass& p, uint64_t i) {
  if (p.scratch.moved.size() < p.table.size()) p.scratch.moved.resize(p.table.size(), 0);
  p.scratch.moved[i] = 1;
}

bool moved(const CommitPass& p, uint64_t i) { return i < p.scratch.moved.size() && p.scratch.moved[i]; }

// The scene node's bytes the read-ahead asks for: from its start to the presence state.
constexpr size_t kNodeAheadEnd =
    offsetof(motion::SceneNode, presence) + offsetof(motion::PresenceBlock, state) + sizeof(uint32_t);
#define ZARN_NODE_AHEAD(field)                                                                           \
  static_assert(offsetof(motion::SceneNode, field) + sizeof(motion::SceneNode::field) <= kNodeAheadEnd, \
                "the commit reads " #field " of every changed node: keep it in the read-ahead")
ZARN_NODE_AHEAD(alive);
ZARN_NODE_AHEAD(trailing);
ZARN_NODE_AHEAD(dirty);
ZARN_NODE_AHEAD(opacity);
ZARN_NODE_AHEAD(id);
ZARN_NODE_AHEAD(frame);
ZARN_NODE_AHEAD(radii);
ZARN_NODE_AHEAD(travel_active);
ZARN_NODE_AHEAD(presence_entry);
ZARN_NODE_AHEAD(slots_present);
#undef ZARN_NODE_AHEAD
static_assert(kNodeAheadEnd <= 64, "the read-ahead spans one line");

// What the pass reads first of an element a few places on, asked for before it gets there: in a
// long list the text contents and scene nodes are out of the cache, and the loads of one element
// wait on each other.
// `stepped`: the node `j` most likely has when the last elements' nodes followed one another,
// else kNone.
[[gnu::always_inline]] inline void fetch_ahead(const CommitPass& p, std::span<const ElementRecord> table,
                                               std::span<const ElementRecord> old_table, uint64_t node_count,
                                               uint64_t j, uint32_t stepped) {
  if (j >= table.size()) return;
  const ElementRecord& r = table[j];
  // The rest test reads the reveal a few lines past the colour.
  if (const TextContent* t = r.text.get()) {
    __builtin_prefetch(&t->color);
    __builtin_prefetch(&t->reveal_duration);
  }
  // Else the old record at the same place is most often the element's own, and says where its
  // node is. Either node is asked for as it is, unchecked, since the check would wait for its lines.
  std::optional<uint32_t> at;
  if (stepped < node_count) at = stepped;
  if (j < old_table.size()) {
    const ElementRecord& o = old_table[j];
    if (const TextContent* t = o.text.get()) __builtin_prefetch(&t->color);
    if (!at && o.node_id == r.node_id && o.scene_node < node_count) at = o.scene_node;
  }
  if (!at) at = motion::scene_node_index(p.scene, NodeId{r.node_id});
  if (at) {
    // Only the line the commit of a changed element touches: the rest of the node is the
    // resolve's. A node starts a line, so the line is one ask.
    __builtin_prefetch(&p.scene.nodes[*at]);
  }
}

// The element's commit state as a fresh one holds it, less the springs and the geometry's
// transition: the spring memo keeps those of the last element that asked, and an element reads
// them only after asking.
[[gnu::always_inline]] inline void begin_element(ElementCommit& e, uint64_t i, const ElementRecord& r) {
  e.index = i;
  e.node = r.node_id;
  e.old = nullptr;
  e.existed = e.exiting = false;
  e.adjusted = {r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
  e.frame_hold = e.frame_instant = e.own_key = e.parent_list = e.list_related = false;
  e.forced_jump = e.unseen = e.matched = false;
  e.tracks.has = 0;
  e.tracks.count = 0;
  e.tracks.complete = true;
  e.R = e.Y = 0;
}
static_assert(sizeof(ElementCommit) == 216, "begin_element sets each field an element reads before it writes");

// The lines of record `j`, asked for further on than fetch_ahead looks: in a long table its
// loads of them would wait for memory, and so would the element's own reads of them.
// `third`: whether the third line is read too.
[[gnu::always_inline]] inline void fetch_record_lines(std::span<const ElementRecord> table, uint64_t j,
                                                      bool third = true) {
  if (j >= table.size()) return;
  const char* r = reinterpret_cast<const char*>(&table[j]);
  __builtin_prefetch(r);
  __builtin_prefetch(r + 64);
  if (third) __builtin_prefetch(r + 128);
}

void element_pass(CommitPass& p) {
  // The unseen flags are worked out when the first element that reads them comes: a commit whose
  // elements all rest or are passed over needs none. Nothing they are made of changes in the pass,
  // and the walk goes only as far as the elements asked.
  bool unseen_ready = false, unseen_any = false;
  UnseenInputs unseen_inputs;
  UnseenWalk unseen_walk;
  auto unseen_at = [&](uint64_t i) {
    if (!unseen_ready) {
      unseen_any = begin_unseen(p, unseen_inputs, unseen_walk);
      unseen_ready = true;
    }
    return unseen_any && unseen_walk_at(unseen_walk, i);
  };
  p.scratch.unseen.clear();
  p.matched.clear();
  p.scratch.moved.clear();
  p.scratch.slides.clear();
  p.scratch.entered.clear();
  if (!p.cs.travel.empty()) collect_settled_travel(p);
  OldIndexCursor cursor;
  size_t kept = 0;

  // The pass adds no records (leaving ones come after it) and leaves the old table and the kept
  // ranges as they are: their lengths are read once, not after every byte the pass writes.
  const uint64_t table_len = p.table.size();
  const std::span<const ElementRecord> table = p.table, old_table = p.old_table;
  const std::span<const KeptRange> kept_ranges = p.cs.kept;
  const PassFacts f = pass_facts(p);
  const bool long_table = table_len >= kLongTableRecords;
  SpringMemo springs;
  // The scene's nodes as the pass begins: entering adds more, and the look ahead, which only
  // asks for lines, may take the index for those that came since.
  const uint64_t node_count = p.scene.nodes.size();
  // One for the whole pass, beside the spring memo: each element sets again what the last one
  // left, but for the springs and the geometry's transition the memo answers for.
  ElementCommit e;
  // Counted here and added once: through the pass state each count would load its address again.
  uint64_t passed_over = 0, committed = 0, at_rest = 0;
  // The last element's node, and whether it followed the one before: then the next element's
  // node is most likely the one after it.
  uint32_t last_node = motion::kNone;
  bool stepping = false;
  // Held for the pass, so that the entry stays while nodes leave it and others take it.
  const uint32_t default_presence = motion::presence_table_add(p.scene.presences, kDefaultPresence);
  for (uint64_t i = 0; i < table_len; ++i) {
    // Kept memoised ranges keep their scene state as it is.
    if (kept < kept_ranges.size() && kept_ranges[kept].new_start == i) {
      const KeptRange& k = kept_ranges[kept++];
      for (uint64_t j = 0; j < k.count; ++j) {
        commit_check_index(old_table.size(), k.old_start + j);
        commit_check_index(table_len, k.new_start + j);
        p.table[k.new_start + j].scale_active = p.old_table[k.old_start + j].scale_active;
        p.table[k.new_start + j].scene_node = p.old_table[k.old_start + j].scene_node;
      }
      cursor.cursor = k.old_start + k.count;
      stepping = false;
      i += k.count - 1;
      continue;
    }
    // An old record's third line holds its path and text layout, which the pass does not read.
    if (long_table) {
      fetch_record_lines(table, i + kRecordFetchAhead);
      fetch_record_lines(old_table, i + kRecordFetchAhead, false);
    }
    fetch_ahead(p, table, old_table, node_count, i + 4, stepping ? last_node + 5 : motion::kNone);
    ElementRecord& r = p.table[i];
    begin_element(e, i, r);
    const ElementRecord* parent = nullptr;
    if (r.parent) {
      commit_check_index(table_len, *r.parent);
      parent = &p.table[*r.parent];
      if (const VirtualListState* list = f.list_of(p, parent->key_path))
        e.adjusted[1] -= list->vertical_shift;
    }
    if (auto o = old_index_of_node(cursor, old_table, r.node_id)) e.old = &old_table[*o];
    // Only props on both sides can hold live bindings to carry.
    if (e.old && e.old->semantics.has() && r.semantics.has()) live_bindings_carry(r, *e.old);

    if (p.reuse_condition && p.scratch.moved.empty() && p.scratch.slides.empty() && unchanged(p, i, e.old, e.adjusted)) {
      r.scene_node = e.old->scene_node;
      stepping = false;
      ++passed_over;
      continue;
    }
    ++committed;

    e.own_key = f.list_of(p, r.key_path) != nullptr;
    choose_springs(p, r, e, springs);
    const bool parent_motion_off = parent && parent->motion_off;
    e.parent_list = parent && is_list_element(*parent);
    e.list_related = r.growth_state == 1 || e.parent_list;
    const bool presence_hold = f.quiet || (r.motion_off && parent_motion_off);
    e.frame_hold = f.jump || r.motion_off;
    e.frame_instant =
        f.jump || e.list_related || f.relayout_first || e.own_key || r.motion_off || f.marked(p, e.node);
    // The node after the last element's, then the old record's, each tried against the count the
    // pass began with first: a node the old table knew lies below it, and the count needs no
    // division by the node's size. Scene nodes are made in document order, so the first mostly
    // holds and the old record's hint is not needed.
    auto holds = [&](uint32_t at) {
      return at < node_count && p.scene.nodes[at].alive && p.scene.nodes[at].id == NodeId{e.node};
    };
    std::optional<uint32_t> n;
    if (stepping && holds(last_node + 1)) {
      n = last_node + 1;
    } else {
      const uint32_t hint = e.old ? e.old->scene_node : motion::kNone;
      if (holds(hint))
        n = hint;
      else
        n = motion::scene_node_index_at(p.scene, NodeId{e.node}, hint);
    }
    // Tried on the next element only while the nodes follow one another: in a scene that was
    // reordered, a guess would read a node's line for nothing.
    stepping = n && *n == last_node + 1;
    last_node = n ? *n : motion::kNone;
    e.existed = n.has_value();
    e.exiting = n && p.scene.nodes[*n].presence.state == motion::kExiting;
    const ElProps* props = props_of(r);
    e.matched = props && props->matched_id.tag != 2;

    if (f.any_hidden && e.existed && !e.exiting && !presence_hold) unseen_row(p, r, presence_hold);
    if (e.matched) p.matched.push_back({props->matched_id.id, i, !e.existed || e.exiting});

    if (!e.existed || e.exiting) {
      e.unseen = unseen_at(i);
      enter(p, r, e, presence_hold);
    } else if (f.full_layout) {
      motion::presence_update(p.scene, NodeId{e.node});
    }
    // Only entering adds a node; otherwise the index looked up above still holds.
    const bool entered = !e.existed || e.exiting;
    if (auto node = entered ? p.scene_index(e.node) : n) {
      r.scene_node = *node;
      motion::SceneNode& sn = p.scene.nodes[*node];
      const bool trailing = (r.tail_flags & kTailTrailing) != 0;
      if (sn.trailing != trailing) {
        sn.trailing = trailing;
        motion::scene_mark_dirty(p.scene, *node);
      }
    }
    if (!e.existed) {
      layout_spring(e, springs);
      element_properties(p, e);
      element_paint_tracks(p, e);
      element_word_reveal(p, e);
      continue;
    }
    if (f.any_settled) end_settled_travel(p, r, e);
    // On the node found above: nothing since has added one. An element without presence
    // settings, the common case, takes the pass's entry without building or comparing them.
    if (!e.exiting) {
      if (props && props->presence)
        motion::presence_set_spec_at(p.scene, *n, *props->presence);
      else
        motion::presence_set_entry_at(p.scene, *n, default_presence);
    }
    if (!e.exiting && steps_at_rest(p, f, r, e, *n)) {
      // What the property step writes on the record either way.
      r.scale_active = 0;
      r.group_opacity_returning = 0;
      ++at_rest;
      continue;
    }
    e.unseen = unseen_at(i);
    layout_spring(e, springs);
    // A plain element whose node, found above, keeps its frame: the frame step would only note
    // a forced jump, so it is not called.
    if (!e.exiting && frame_step_plain(p, e, r) && motion::scene_node_keeps_frame(p.scene.nodes[*n], e.adjusted)) {
      if (e.unseen && !e.matched) e.forced_jump = true;
    } else {
      element_frame_motion(p, e);
    }
    element_properties(p, e);
    element_paint_tracks(p, e);
    element_word_reveal(p, e);
  }
  motion::presence_table_drop(p.scene.presences, default_presence);
  p.cs.stats.passed_over += passed_over;
  p.cs.stats.committed += committed;
  p.cs.stats.at_rest += at_rest;
}

}  // namespace zarn
