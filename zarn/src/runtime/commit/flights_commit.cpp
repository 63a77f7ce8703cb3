// Flights at commit. An element that arrives under a new identity but carries the matched id of
// an element of the last commit takes over from it: it travels from where the old one was drawn,
// starting from its corners, fill and opacity, and the old node goes at once. Requested flights
// make the element named by a key travel from a point the turn measured.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/memo/commit_scope.h"
#include "zarn/src/runtime/commit/element_commit.h"
#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/element_motion/flight_plan.h"
#include "zarn/src/runtime/element_motion/paint_containers.h"
#include "zarn/src/runtime/element_motion/text_box.h"

namespace zarn {
namespace {

using motion::NodeId;
using motion::PropId;

constexpr float kDefaultFlight = 0.4f;
// Container scales below this magnitude are not divided by.
constexpr float kZeroScale = 1e-6f;

// Keeps a NaN coordinate from spreading into a flight's start or size.
float or_zero(float v) { return std::isnan(v) ? 0.0f : v; }

// Lazily built maps of one commit.
struct FlightMaps {
  // Serves both kinds of flight in one commit. The index holds positions in old_table, so that
  // table must not change while the maps are in use.
  CommitPass& p;
  std::optional<std::unordered_map<uint64_t, uint64_t>> old_index;

  std::optional<uint64_t> old_of(uint64_t node) {
    if (!old_index) {
      old_index.emplace();
      // emplace keeps the first entry if a node id occurs twice.
      for (uint64_t i = 0; i < p.old_table.size(); ++i) old_index->emplace(p.old_table[i].node_id, i);
    }
    auto it = old_index->find(node);
    if (it == old_index->end()) return std::nullopt;
    return it->second;
  }
  // The last paint's container record of a node, when it was painted.
  std::optional<PaintContainer> container_of(uint64_t node) {
    const std::span<const PaintNodeState> s = p.in.paint.container_states;
    // The states are read by old_table index, so they must run parallel to it. With another size
    // the indices would name the wrong nodes, and the node counts as not painted.
    if (s.empty() || s.size() != p.old_table.size()) return std::nullopt;
    auto i = old_of(node);
    return i ? std::optional(paint_container_of(s[*i])) : std::nullopt;
  }
  // Walking up from `parent` in the new table: the first ancestor painted last frame.
  std::optional<PaintContainer> ancestor_container(std::optional<uint64_t> parent) {
    // Ancestors new in this commit have no container record and are passed over. Each index is
    // checked before the table is read with it, both in the body and in the step to the next
    // parent.
    for (std::optional<uint64_t> a = parent; a; a = p.table[*a].parent) {
      commit_check_index(p.table.size(), *a);
      if (std::optional<PaintContainer> c = container_of(p.table[*a].node_id)) return c;
    }
    return std::nullopt;
  }
};

// The commit's transition wins over the pair on the element's matched id, and the default comes
// last. Requested flights pass null for r, so they skip the second choice.
motion::SpringPair flight_timing(const CommitPass& p, const ElementRecord* r) {
  if (p.in.transition) return {p.in.transition->layout.duration, p.in.transition->layout.bounce};
  if (r) {
    const ElProps* props = r->semantics.get();
    if (props && props->matched_id.tag == 1) return {props->matched_id.duration, props->matched_id.bounce};
  }
  return {kDefaultFlight, 0.0f};
}

// The same request fills both leading fields, so m.horizontal can also time the radius and fill,
// which then keep pace with the travel.
motion::FrameMotion flight_motion(motion::SpringPair t) {
  const motion::AnimateRequest req = motion::spring_pair_request(t.duration, t.bounce);
  return motion::FrameMotion{req, req, std::nullopt, true};
}

float change_value(motion::SpringPair t) { return instant_pair(t.duration, t.bounce) ? 0.0f : t.duration; }

// Removes the node's earlier entry first, so a node has at most one, holding its latest rect.
void travel_list_put(CommitPass& p, uint64_t node, const ElementRecord& r) {
  std::erase_if(p.cs.travel, [&](const TravelListEntry& t) { return t.node == node; });
  p.cs.travel.push_back({node, {r.rect[0], r.rect[1], r.rect[2], r.rect[3]}});
}

// What is on screen now: the track's value while there is one with at least four lanes, else the
// node's own. Starting from the target of an unfinished animation would make the corners jump.
motion::Radii presented_radii(const motion::MotionScene& scene, uint32_t index) {
  const motion::SceneNode& n = scene.nodes[index];
  if (motion::prop_has_track(scene, index, PropId::Radius)) {
    if (auto v = motion::store_track_values(scene, index, motion::raw(PropId::Radius)); v && v->size() >= 4)
      return {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
  }
  return n.radii;
}

SrgbColor presented_fill(const motion::MotionScene& scene, uint32_t index) {
  if (motion::prop_has_track(scene, index, PropId::Fill)) {
    // A fill track holds Oklab lanes, so they are converted back to a colour.
    if (auto v = motion::store_track_values(scene, index, motion::raw(PropId::Fill)); v && v->size() >= 4)
      return oklab_lanes_to_color(*v);
  }
  return scene.nodes[index].fill;
}

// Written through == so that a NaN channel counts as different.
bool differs(const Color& a, const Color& b) { return !(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a); }

// Parents precede their children, so the walk up stops below `ancestor`.
bool descends(const CommitPass& p, uint64_t k, uint64_t ancestor) {
  // The walk starts at the parent, so an element does not descend from itself. For k = 7 with
  // parents 5, then 3, and ancestor 4: 5 is not 4, 3 is below it, and the walk ends with false.
  for (std::optional<uint64_t> a = p.table[k].parent; a && *a >= ancestor; a = p.table[*a].parent) {
    commit_check_index(p.table.size(), *a);
    if (*a == ancestor) return true;
  }
  return false;
}

// The scene node at `old_index` hands over to the new element `i`.
void hand_over(CommitPass& p, FlightMaps& maps, uint64_t old_node, uint64_t old_i, uint64_t i) {
  const ElementRecord& old = p.old_table[old_i];
  const ElementRecord& r = p.table[i];
  const uint64_t node = r.node_id;

  // The old element's container offset against the new one's.
  std::array<float, 2> from{0, 0};
  if (old.parent) {
    if (auto c = maps.container_of(p.old_table[*old.parent].node_id)) from = c->content_offset;
  }
  // The vertical shift that the old element's own growth gave it when painted is part of where it
  // was seen.
  if (auto own = maps.container_of(old_node)) from[1] += own->growth_shift;
  std::array<float, 2> to{0, 0};
  if (auto c = maps.ancestor_container(r.parent)) to = c->content_offset;
  // Turns the old position into the new container's terms. With an old offset of 100 and a new one
  // of 40, dy is 60, so an old top edge of 20 starts at 80.
  const float dx = from[0] - to[0], dy = from[1] - to[1];

  const motion::SpringPair timing = flight_timing(p, &r);
  const motion::FrameMotion m = flight_motion(timing);
  // Dereferenced untested: the caller has already found this scene node.
  const uint32_t old_scene = *p.scene_index(old_node);
  // Fill and opacity are read up here because the old node is removed below, before they are used.
  const Color old_fill =
      motion::prop_animated_or_color(p.scene, NodeId{old_node}, PropId::FillColor, old.visual.background);
  const float old_opacity =
      motion::store_value_f32(p.scene, NodeId{old_node}, PropId::Opacity).value_or(p.scene.nodes[old_scene].opacity);

  if (auto ni = p.scene_index(node)) {
    const motion::Edges e = motion::scene_visual_edges(p.scene, old_scene);
    const std::array<float, 4> start = {e.left + dx, e.top + dy, e.right + dx, e.bottom + dy};
    // The old edges' speeds go along, so an element caught in motion carries on instead of
    // starting from rest.
    const std::array<float, 4> velocity = {e.left_v, e.top_v, e.right_v, e.bottom_v};
    const motion::Radii old_radii = presented_radii(p.scene, old_scene);
    const SrgbColor old_drawn_fill = presented_fill(p.scene, old_scene);
    // The new element's own radii and fill are the targets. They are read before the old values
    // are put on the same node.
    const motion::Radii new_radii = p.scene.nodes[*ni].radii;
    const SrgbColor new_fill = p.scene.nodes[*ni].fill;

    motion::presence_snap_present(p.scene, *ni);
    motion::travel_start(p.scene, *ni, start, velocity, m);
    motion::SceneNode& n = p.scene.nodes[*ni];
    // The old value is put first and then animated to the new one, so the first frame shows the
    // old corners.
    const motion::PutResult rp = motion::store_put_radius(p.scene, NodeId{node}, old_radii);
    motion::slot_put(n, motion::raw(PropId::Radius), rp.handle);
    motion::prop_animate_radius(p.scene, *ni, new_radii, m.horizontal);
    // Asked before the put below, so that it tells whether the node had a fill track of its own
    // beforehand.
    const bool had_fill = motion::store_find_track(p.scene.store, NodeId{node}, PropId::Fill).has_value();
    const motion::PutResult fp = motion::store_put_fill(p.scene, NodeId{node}, old_drawn_fill);
    motion::slot_put(p.scene.nodes[*ni], motion::raw(PropId::Fill), fp.handle);
    if (had_fill) {
      const uint32_t t = *motion::store_find_track(p.scene.store, NodeId{node}, PropId::Fill);
      motion::store_check_lane_count(p.scene.store, t, 4);
      std::array<float, 4> lanes{};
      // The track animates in Oklab, so the target colour is converted to the same four lanes.
      color_to_oklab_lanes(new_fill, lanes);
      motion::store_animate_lanes(p.scene.store, t, lanes, m.horizontal);
    } else {
      motion::store_put_fill(p.scene, NodeId{node}, new_fill);
    }
    motion::scene_mark_dirty(p.scene, *ni);
    motion::scene_note_change(p.scene, NodeId{node}, 1, change_value(timing));
    // Last in this block, since old_scene and ni are indices that a removal may make stale. What
    // follows names nodes by id.
    motion::scene_remove_node(p.scene, old_scene);
  }

  // A fill bound to a live value is left to its binding. Otherwise the old fill is set and sprung
  // to the new one; equal fills need no animation.
  if (differs(old_fill, r.visual.background) && !has_live_binding(r.semantics.get(), LiveTarget::FillColor)) {
    motion::prop_set_color(p.scene, NodeId{node}, PropId::FillColor, old_fill);
    motion::prop_animate_color(p.scene, NodeId{node}, PropId::FillColor, r.visual.background, timing.duration,
                               timing.bounce);
  }
  // As for the fill: an old opacity of 0.5 and a new one of 1 sets 0.5 and springs to 1.
  if (!(r.visual.opacity == old_opacity) && !has_live_binding(r.semantics.get(), LiveTarget::Opacity)) {
    motion::prop_set_f32(p.scene, NodeId{node}, PropId::Opacity, motion::ValueKind::Level, old_opacity);
    motion::prop_spring_f32(p.scene, NodeId{node}, PropId::Opacity, motion::ValueKind::Level, r.visual.opacity,
                            timing.duration, timing.bounce);
  }
  // The subtree flies as one piece instead of fading in.
  for (uint64_t k = i + 1; k < p.live_count && descends(p, k, i); ++k)
    motion::presence_finish(p.scene, NodeId{p.table[k].node_id});
  travel_list_put(p, node, r);
  flight_mark_matched(p.cs.flights, node, p.in.matched_mark);
}

// When closed, matched ids are still recorded but nothing flies, and requested flights are
// dropped.
bool gate_open(const CommitPass& p) { return p.in.layout_level == 0 && !p.commit_jump && !p.cs.reduced_motion; }

void matched_flights(CommitPass& p, FlightMaps& maps) {
  // With no candidates but ids left from the last commit the work still runs, so that the stale
  // list is emptied.
  if (p.matched.empty() && p.cs.matched_ids.empty()) return;
  struct Slot {
    uint64_t element = 0;
    bool eligible = false;
  };
  std::unordered_map<uint64_t, Slot> map;
  for (const MatchedCandidate& c : p.matched) {
    commit_check_index(p.live_count, c.element);
    auto [it, fresh] = map.try_emplace(c.matched_id, Slot{c.element, c.eligible});
    if (fresh) continue;
    // The later element replaces the earlier one together with its eligibility. If elements 3 and
    // 9 share an id, 9 is matched, and if 9 is not eligible nothing flies for that id.
    it->second = Slot{c.element, c.eligible};
    // Said once per id in a commit, however many elements share it.
    if (p.rt.diagnostics && commit_scope_register("matched id " + std::to_string(c.matched_id))) {
      p.rt.diagnostics->push_back("duplicate matched id " + std::to_string(c.matched_id) +
                                  ": the last element in tree order is matched; give each element its own id");
    }
  }
  std::vector<std::pair<uint64_t, uint64_t>> order;  // element index, id
  order.reserve(map.size());
  for (const auto& [id, s] : map) order.emplace_back(s.element, id);
  // The map has no fixed order of iteration; sorting by element index puts the recorded ids in
  // tree order.
  std::sort(order.begin(), order.end());
  // The list is renewed before the gate is tested, so the next commit matches against this one
  // even when no flight is allowed now.
  std::vector<MatchedIdEntry> previous = std::move(p.cs.matched_ids);
  p.cs.matched_ids.clear();
  for (const auto& [element, id] : order) p.cs.matched_ids.push_back({id, p.table[element].node_id});

  if (!gate_open(p)) return;
  for (size_t k = previous.size(); k-- > 0;) {
    const MatchedIdEntry& was = previous[k];
    auto it = map.find(was.id);
    if (it == map.end() || !it->second.eligible) continue;
    const uint64_t i = it->second.element;
    // The same node has kept its identity and needs no flight. An old node still alive stays on
    // screen, so nothing can take over from it.
    if (p.table[i].node_id == was.node || p.alive(was.node)) continue;
    auto old_scene = p.scene_index(was.node);
    // A node gone from the scene or already exiting has nothing to hand over. hand_over relies on
    // this test and on the old index found below.
    if (!old_scene || p.scene.nodes[*old_scene].presence.state == motion::kExiting) continue;
    auto old_i = maps.old_of(was.node);
    if (!old_i) continue;
    hand_over(p, maps, was.node, *old_i, i);
  }
}

// Where the target's text is drawn inside it: the first element, the target or a descendant,
// with a laid-out text, placed as paint places it. The request's point is where the source's
// text was drawn, so the target lands with its text on that point.
std::array<float, 2> text_offset(const CommitPass& p, uint64_t target) {
  const ElementRecord& t = p.table[target];
  for (uint64_t k = target; k < p.live_count; ++k) {
    // A subtree is one contiguous run after its root, so the first element outside it ends the
    // search.
    if (k > target && !descends(p, k, target)) break;
    const ElementRecord& r = p.table[k];
    if (!r.text_layout || !r.text.has()) continue;
    // abs_rect holds left, top, right, bottom and the box wants a size: {10, 20, 110, 60} becomes
    // {10, 20, 100, 40}.
    const std::array<float, 4> box{r.abs_rect[0], r.abs_rect[1], r.abs_rect[2] - r.abs_rect[0],
                                   r.abs_rect[3] - r.abs_rect[1]};
    const FlightTextBox b = layout_box_adjust(r, *r.text_layout, box, p.in.device_scale);
    return {or_zero(b.origin_x - t.abs_rect[0]), or_zero(b.origin_y - t.abs_rect[1])};
  }
  // Without a laid-out text the target's top left corner lands on the point.
  return {0, 0};
}

void requested_flights(CommitPass& p, FlightMaps& maps) {
  // A copy, because the loops below drop and resolve requests in p.cs.flights as they go.
  std::vector<PendingCopy> requests = flight_requests_copy(p.cs.flights);
  if (requests.empty()) return;
  if (!gate_open(p)) {
    // Requests do not wait for a later commit: one that cannot fly now is dropped.
    for (const PendingCopy& q : requests) flight_request_drop(p.cs.flights, q.seq);
    return;
  }
  const motion::SpringPair timing = flight_timing(p, nullptr);
  const motion::FrameMotion m = flight_motion(timing);
  for (const PendingCopy& q : requests) {
    std::optional<uint64_t> found;
    for (uint64_t i = 0; i < p.live_count; ++i) {
      const ElementRecord& r = p.table[i];
      // The first match in tree order is taken, unlike matched ids, where the last one wins.
      if (key_path_matches(q.key, r.key_path, r.key())) {
        found = i;
        break;
      }
    }
    if (!found) {
      flight_request_drop(p.cs.flights, q.seq);
      continue;
    }
    const ElementRecord& r = p.table[*found];
    const uint64_t node = r.node_id;
    const std::optional<uint32_t> scene_i = p.scene_index(node);
    // Only an arriving element flies. One that was in the last commit is refused, unless its scene
    // node was on its way out and is now brought back.
    if (maps.old_of(node) && !(scene_i && p.scene.nodes[*scene_i].presence.state == motion::kExiting)) {
      flight_request_drop(p.cs.flights, q.seq);
      continue;
    }
    PaintContainer c;
    if (auto a = maps.ancestor_container(r.parent)) c = *a;
    // A container scaled to nothing has no place to start from.
    if (!(std::fabs(c.scale) >= kZeroScale)) {
      flight_request_drop(p.cs.flights, q.seq);
      continue;
    }
    const std::array<float, 2> t = text_offset(p, *found);
    // Undoes the container's transform, then steps back by the text's offset and the content
    // offset. With source 210, origin 10, scale 2, translate 5, text offset 8 and content offset
    // 20: 200 / 2 + 5 - 8 - 20 = 77.
    const float sx = (q.source[0] - c.origin[0]) / c.scale + c.translate[0] - t[0] - c.content_offset[0];
    const float sy = (q.source[1] - c.origin[1]) / c.scale + c.translate[1] - t[1] - c.content_offset[1];
    const float w = or_zero(r.abs_rect[2] - r.abs_rect[0]), h = or_zero(r.abs_rect[3] - r.abs_rect[1]);
    if (scene_i) {
      motion::presence_snap_present(p.scene, *scene_i);
      // The start has the element's final width and height and no speed, so the flight changes its
      // place and not its size.
      motion::travel_start(p.scene, *scene_i, {sx, sy, sx + w, sy + h}, {0, 0, 0, 0}, m);
      motion::scene_note_change(p.scene, NodeId{node}, 1, change_value(timing));
    }
    travel_list_put(p, node, r);
    ResolvedFlight f;
    f.node = node;
    f.source = c.content_offset;
    // Recorded under the request's seq, even when the element has no scene node to travel.
    flight_record_insert(p.cs.flights, f, q.seq);
  }
}

}  // namespace

void flights_and_travel(CommitPass& p) {
  // One set of maps for both steps, so the old table is indexed at most once, and not at all if
  // neither asks.
  FlightMaps maps{p, std::nullopt};
  matched_flights(p, maps);
  // The candidates hold element indices of this commit's table and are spent once matched.
  p.matched.clear();
  requested_flights(p, maps);
}

}  // namespace zarn
