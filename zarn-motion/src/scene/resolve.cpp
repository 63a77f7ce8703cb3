/*
 * Works out where each marked node is, how it looks and what it publishes, laying the lanes of its
 * live tracks over its static values. A node reads its parent's content origin, output flags and
 * settled geometry, so both walks visit parents before children. scene_resolve walks either a list
 * of the marked branches or the whole order; both end in resolve_node, which stores the result on
 * the node and appends it to the rows. The rectangle lookups at the end read those stored results,
 * so they are as current as the last resolve.
 */
#include "zarn-motion/src/scene/resolve.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn-motion/src/props.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

// Indexed by property slot; resolve_node ORs the entries of the moving slots. Each value must stay
// below 256, because the result is published in one byte of the flags.
constexpr uint32_t kSlotBits[kSceneSlots] = {4, 3, 1, 18, 1, 16, 8, 64, 32, 1, 20, 3};

// With q = 64, 10.01 becomes 641 / 64 = 10.015625.
float snap(float v, float q) { return round_half_away(v * q) / q; }

// Opacity, scale and the like must stay numbers whatever the tracks hold.
float clamp01(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }
// NaN fails the comparison and becomes 0, as in clamp01, but there is no upper bound here.
float non_negative(float v) { return v > 0.0f ? v : 0.0f; }

// Grid steps per layout unit: a scale of 2 gives 128. A zero, negative or non-finite scale counts
// as 1, so snap never divides by zero.
float device_q(const MotionScene& scene) {
  const float s = scene.store.scale;
  return (s > 0.0f && std::isfinite(s) ? s : 1.0f) * 64.0f;
}

// The current lanes of a slot (presented values), or the final targets of its track.
std::optional<std::array<float, 4>> slot_lanes(const MotionScene& scene, uint32_t i, PropId prop, bool settled) {
  // No live track gives nullopt, which callers take as the cue to use the node's static value.
  auto t = scene_slot_track(scene, i, raw(prop));
  if (!t) return std::nullopt;
  std::array<float, 4> out{};
  // At most four lanes are copied; lanes the track does not have stay 0 in the result.
  const uint32_t n = std::min<uint32_t>(scene.store.lane_count[*t], 4);
  if (settled) {
    std::array<float, 5> f{};
    store_final_targets(scene.store, store_handle(scene.store, *t), f, n);
    std::copy_n(f.begin(), n, out.begin());
  } else {
    std::copy_n(scene.store.values.begin() + scene.store.first_lane[*t], n, out.begin());
  }
  return out;
}

// What place computes in one go, so that resolve_node can hold the current and the settled version
// side by side.
struct Placed {
  std::array<float, 4> placement{};  // absolute x, y, w, h
  std::array<float, 2> content_origin{};
  LookValues look{};
};

// Steps 1 to 3: placement, presence look and content origin, from current values or final targets.
Placed place(const MotionScene& scene, uint32_t i, bool settled) {
  const SceneNode& n = scene.nodes[i];
  Placed out;
  if (n.travel_active == 1) {
    // Lane 0 drives both vertical edges and lane 1 both horizontal ones. Without a track the
    // progress is 1, which puts the node at its target.
    float px = 1, py = 1;
    if (auto v = slot_lanes(scene, i, PropId::Travel, settled)) {
      px = (*v)[0];
      py = (*v)[1];
    }
    const auto a = scene_ancestors_origin(scene, i);
    const auto& tr = n.travel;
    const float fx = tr.from_origin[0], fy = tr.from_origin[1], fw = tr.from_size[0], fh = tr.from_size[1];
    // The start rectangle is absolute, while the target is relative to the ancestors, hence the
    // added origin. Each edge moves by itself: from x 100, width 50 to x 200, width 100 at
    // progress 0.5, left is 150 and right 225, so the width is 75.
    const float left = fx + (tr.target[0] + a[0] - fx) * px;
    const float right = (fx + fw) + ((tr.target[0] + a[0] + tr.target[2]) - (fx + fw)) * px;
    const float top = fy + (tr.target[1] + a[1] - fy) * py;
    const float bottom = (fy + fh) + ((tr.target[1] + a[1] + tr.target[3]) - (fy + fh)) * py;
    out.placement = {left, top, right - left, bottom - top};
  } else {
    // Frame lanes hold edges, not sizes, so the static frame is converted to edges first and the
    // width is taken as a difference below.
    std::array<float, 4> e = rect_edges({n.frame[0], n.frame[1], n.frame[2], n.frame[3]});
    if (auto v = slot_lanes(scene, i, PropId::Frame, settled)) e = *v;
    std::array<float, 2> origin{0, 0};
    float shift = 0;
    if (n.parent != kNone) {
      const SceneNode& p = scene.nodes[n.parent];
      // Either origin was stored when the parent was resolved, so the parent has to come first in
      // the walk.
      origin = settled ? scene.geometry[n.parent].settled_origin : p.content_origin;
      if (n.trailing) {
        const float pw = settled ? scene.geometry[n.parent].settled_rect[2] : p.placement[2];
        // Keeps a trailing child at its distance from the parent's right edge while the parent's
        // width animates. If the parent's frame is 200 wide but it is now at 150, the child shifts
        // by -50.
        shift = pw - p.frame[2];
      }
    }
    out.placement = {origin[0] + e[0] + shift, origin[1] + e[1], e[2] - e[0], e[3] - e[1]};
  }
  float p = 1;
  if (auto v = slot_lanes(scene, i, PropId::Presence, settled)) p = (*v)[0];
  // Progress 0 gives the from look and 1 the to look. By use, entry 0 multiplies opacity, 1
  // multiplies scale, 2 and 3 are a fixed offset, 4 and 5 an offset as a fraction of the size, 6
  // adds blur, 7 is the masked fraction and 8 the fade.
  for (size_t k = 0; k < 9; ++k) out.look[k] = n.presence.from[k] * (1.0f - p) + n.presence.to[k] * p;
  // Reduced motion neutralises every entry but the first, so a presence change still blends
  // opacity.
  if (scene.store.reduced_motion) {
    out.look[1] = 1;
    out.look[2] = out.look[3] = out.look[4] = out.look[5] = 0;
    out.look[6] = 0;
    out.look[7] = 0;
    out.look[8] = 1;
  }
  std::array<float, 2> offset{0, 0};
  if (auto v = slot_lanes(scene, i, PropId::Offset, settled)) offset = {(*v)[0], (*v)[1]};
  const float w = out.placement[2], h = out.placement[3];
  // A fractional offset of 0.5 on a node 200 wide moves it by 100. Placement itself stays without
  // these offsets; scene_snapped_clip relies on that.
  out.content_origin = {out.placement[0] + offset[0] + out.look[2] + out.look[4] * w,
                        out.placement[1] + offset[1] + out.look[3] + out.look[5] * h};
  return out;
}

// Resolves one node whose parent is already up to date. via_parent means that the node is here
// because of a marked ancestor and not its own mark; it requires a parent.
void resolve_node(MotionScene& scene, uint32_t i, bool via_parent, bool self_dirty) {
  const float q = device_q(scene);
  const Placed cur = place(scene, i, false);
  SceneNode& n = scene.nodes[i];
  // Stored before any child is resolved, since place reads both from the parent.
  n.placement = cur.placement;
  n.content_origin = cur.content_origin;
  const float w = cur.placement[2], h = cur.placement[3];
  const LookValues& look = cur.look;

  NodeOutput o;
  o.tag = n.parent == kNone ? OutputTag::Root : OutputTag::Child;
  o.parent_id = n.parent == kNone ? NodeId{} : scene.nodes[n.parent].id;
  o.id = n.id;
  // The edges are snapped and the size derived from them, so two nodes that share an edge still
  // share it after rounding. The pivot below stays unsnapped.
  const float x0 = snap(cur.content_origin[0], q), y0 = snap(cur.content_origin[1], q);
  const float x1 = snap(cur.content_origin[0] + w, q), y1 = snap(cur.content_origin[1] + h, q);
  o.rect = {x0, y0, x1 - x0, y1 - y0};
  o.pivot = {cur.content_origin[0] + n.pivot[0] * w, cur.content_origin[1] + n.pivot[1] * h};

  auto lane0 = [&](PropId prop, float fallback) {
    auto v = slot_lanes(scene, i, prop, false);
    return v ? (*v)[0] : fallback;
  };
  o.opacity = clamp01(look[0] * lane0(PropId::Opacity, n.opacity));
  const float scale = non_negative(look[1] * lane0(PropId::Scale, 1.0f));
  o.scale = {scale, scale};
  o.rotation = lane0(PropId::Rotation, 0.0f);
  const float blur = non_negative(lane0(PropId::Blur, 0.0f) + look[6]);
  // Blur under 1/64 is published as exactly 0, which also keeps its flag below unset.
  o.blur = blur < 1.0f / 64.0f ? 0.0f : blur;
  o.radii = n.radii;
  if (auto v = slot_lanes(scene, i, PropId::Radius, false)) o.radii = *v;
  o.fill = n.fill;
  if (auto v = slot_lanes(scene, i, PropId::Fill, false)) o.fill = oklab_lanes_to_color(*v);
  o.fade = clamp01(look[8]);

  if (auto v = slot_lanes(scene, i, PropId::Mask, false)) o.mask = *v;
  o.feather = {0, 0, 0, 0};
  const float a = std::clamp(look[7], 0.0f, 1.0f);
  if (n.edge != kNoEdge && a > 0.0f) {
    const bool across = n.edge <= 1;
    const float extent = across ? w : h;
    // Picks the mask lane of the edge: 0 to lane 2, 1 to lane 0, 2 to lane 3, 3 to lane 1. Edges 0
    // and 1 measure along the width, the others along the height.
    const size_t lane = n.edge == 0 ? 2 : n.edge == 1 ? 0 : n.edge == 2 ? 3 : 1;
    o.mask[lane] += a * extent;
    // The feather grows with the masked length up to edge_feather. With edge_feather 20 and extent
    // 200, a = 0.05 masks 10 and feathers 10, while a = 0.25 masks 50 and feathers 20. The 0.001
    // floor avoids dividing by zero.
    o.feather[lane] = std::min(a * extent / std::max(n.edge_feather, 0.001f), 1.0f) * n.edge_feather;
  }

  uint32_t motion = 0;
  for (uint32_t s = 0; s < kSceneSlots; ++s) {
    if (scene_slot_moving(scene, i, s)) motion |= kSlotBits[s];
  }
  // A travelling node reports these bits even when its travel track is at rest.
  if (n.travel_active) motion |= 3;
  uint32_t flags;
  if (via_parent) {
    const NodeOutput& po = scene.nodes[n.parent].output;
    // Bits 16 to 23 collect the motion of the ancestors: the parent's own byte (bits 8 to 15)
    // moved up, joined with what the parent inherited. A parent with motion 4 has 0x400 in its
    // flags and passes on 0x40000.
    const uint32_t inherited = po.tag == OutputTag::None ? 0 : (((po.flags >> 8) & 0xFF) << 16) | (po.flags & 0xFF0000);
    flags = 2 + (motion ? 1 : 0) + inherited;
  } else {
    flags = (self_dirty || motion) ? 1 : 0;
  }
  // The node's own motion byte, where its children will look for it.
  flags = (flags & ~0xFF00u) | ((motion & 0xFF) << 8);
  bool masked = false;
  for (int k = 0; k < 4; ++k) masked = masked || o.mask[k] != 0.0f || o.feather[k] != 0.0f;
  if (masked) flags |= 8;
  if (o.blur > 0.0f) flags |= 16;
  o.flags = flags;

  switch (n.presence.state) {
    case kPresent: o.state = kPublishedPresent; break;
    case kEntering: o.state = kPublishedEntering; break;
    default:
      o.state = kPublishedExiting;
      o.epoch = n.presence_epoch;
  }
  o.visible = !(n.presence.state == kExiting && scene_presence_of(scene, i).hidden_while_exiting);

  // Settled geometry: where the node will be once the motion running now is over.
  bool moving_parent = false;
  if (n.parent != kNone) {
    const auto& pg = scene.geometry[n.parent].settled_origin;
    const auto& pc = scene.nodes[n.parent].content_origin;
    // The parent's settled origin was stored earlier in this pass, so a difference means that the
    // parent is still on its way.
    moving_parent = pg != pc;
  }
  const bool own_motion = scene_slot_moving(scene, i, raw(PropId::Travel)) ||
                          scene_slot_moving(scene, i, raw(PropId::Frame)) ||
                          scene_slot_moving(scene, i, raw(PropId::Presence)) ||
                          scene_slot_moving(scene, i, raw(PropId::Offset));
  NodeGeometry& g = scene.geometry[i];
  Placed settled = cur;
  // A second placement is needed only if something can differ from now. Trailing nodes are
  // included because the parent's width may be moving while its origin stands still.
  if (n.trailing || moving_parent || own_motion) settled = place(scene, i, true);
  g.settled_origin = settled.content_origin;
  g.settled_rect = {settled.content_origin[0], settled.content_origin[1], settled.placement[2], settled.placement[3]};
  const std::array<float, 4> now_rect = {cur.content_origin[0], cur.content_origin[1], w, h};
  // An exact comparison; scene_snapped_rect answers only for nodes with this set.
  g.displaced = g.settled_rect != now_rect;

  // Has to compare before the next line overwrites the previous output.
  if (output_look_differs(n.output, o)) scene_note_look(scene, n.id);
  n.output = o;
  scene.rows.push_back(o);
}

// Whether a node above this one is marked: then this one resolves as part of that one's branch.
bool marked_above(const MotionScene& scene, uint32_t i) {
  for (uint32_t a = scene.nodes[i].parent; a != kNone; a = scene.nodes[a].parent)
    if (scene.nodes[a].dirty) return true;
  return false;
}

// The places in the order of a marked node and everything under it; false once more than
// `limit` are listed.
bool list_branch(const MotionScene& scene, uint32_t top, size_t limit, std::vector<uint32_t>& out) {
  // A depth-first walk without a stack: down to the first child, else back up to the nearest node
  // with a next sibling.
  uint32_t i = top;
  while (true) {
    out.push_back(scene.order_pos[i]);
    // The list is shared by all branches of a resolve, so the limit applies to their sum.
    if (out.size() > limit) return false;
    if (scene.nodes[i].first_child != kNone) {
      i = scene.nodes[i].first_child;
      continue;
    }
    while (i != top && scene.nodes[i].next_sibling == kNone) i = scene.nodes[i].parent;
    // Tested before stepping sideways; otherwise the walk would run on into the siblings of the
    // top node.
    if (i == top) return true;
    i = scene.nodes[i].next_sibling;
  }
}

// Every node in the order, with the marks passed down from parent to child as it goes.
void resolve_all(MotionScene& scene) {
  for (uint32_t i : scene.order) {
    SceneNode& n = scene.nodes[i];
    if (!n.alive) continue;
    // Read before the parent's mark is passed on, which would hide whether the node was marked
    // itself.
    const bool self_dirty = n.dirty;
    const bool parent_dirty = n.parent != kNone && scene.nodes[n.parent].dirty;
    if (parent_dirty) n.dirty = true;
    if (!n.dirty) continue;
    resolve_node(scene, i, parent_dirty && !self_dirty, self_dirty);
  }
  // Cleared after the walk, because children test their parent's mark during it.
  for (uint32_t i : scene.order) scene.nodes[i].dirty = false;
}

}  // namespace

// The order is rebuilt first, since the lists hold positions in it. With nothing marked, no rows
// are added.
void scene_resolve(MotionScene& scene) {
  if (scene.order_dirty) scene_rebuild_order(scene);
  if (!scene.any_dirty) return;
  scene.any_dirty = false;
  // The marked nodes' branches, in the order; past half the scene the plain walk is cheaper.
  const size_t limit = scene.order.size() / 2 + 16;
  std::vector<uint32_t>& pass = scene.resolve_pass;
  pass.clear();
  bool listed = scene.dirty_nodes.size() <= limit;
  for (size_t k = 0; listed && k < scene.dirty_nodes.size(); ++k) {
    const uint32_t i = scene.dirty_nodes[k];
    const SceneNode& n = scene.nodes[i];
    // A node below a marked one is skipped here, as it gets listed with that one's branch.
    if (!n.alive || !n.dirty || marked_above(scene, i)) continue;
    listed = list_branch(scene, i, limit, pass);
  }
  scene.dirty_nodes.clear();
  if (!listed) {
    resolve_all(scene);
    return;
  }
  // A node marked twice (removed and made again between resolves) is listed twice.
  std::sort(pass.begin(), pass.end());
  // Sorted positions put parents before children again, whatever order the marks were made in;
  // unique needs the sorted list.
  pass.erase(std::unique(pass.begin(), pass.end()), pass.end());
#ifndef NDEBUG
  for (uint32_t i : scene.order)
    if (scene.nodes[i].dirty && !std::binary_search(pass.begin(), pass.end(), scene.order_pos[i]))
      fatal("a marked scene node is missing from the resolve's list");
#endif
  // Under a marked node every node resolves, through its parent unless marked itself.
  for (uint32_t k : pass) {
    const uint32_t i = scene.order[k];
    const bool self_dirty = scene.nodes[i].dirty;
    // An unmarked node in the list lies under a marked one, so it has a parent to resolve through.
    resolve_node(scene, i, !self_dirty, self_dirty);
  }
  for (uint32_t k : pass) scene.nodes[scene.order[k]].dirty = false;
}

// Rounds like resolve_node. At scale 1, x 0.01 and width 1.01 give edges 1/64 and 65/64, so the
// width is 1, where rounding the width alone would give 65/64.
std::array<float, 4> scene_snap_rect(std::array<float, 4> r, float scale) {
  const float q = (scale > 0.0f && std::isfinite(scale) ? scale : 1.0f) * 64.0f;
  const float x0 = snap(r[0], q), y0 = snap(r[1], q);
  const float x1 = snap(r[0] + r[2], q), y1 = snap(r[1] + r[3], q);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The settled rectangle of a node that is away from it. Both an unknown node and one already in
// place give nullopt.
std::optional<std::array<float, 4>> scene_snapped_rect(const MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i || !scene.geometry[*i].displaced) return std::nullopt;
  return scene_snap_rect(scene.geometry[*i].settled_rect, scene.store.scale);
}

// Uses the placement, so presence and offset shifts do not move the clip.
std::optional<std::array<float, 4>> scene_snapped_clip(const MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i) return std::nullopt;
  return scene_snap_rect(scene.nodes[*i].placement, scene.store.scale);
}

// Largest distance, in device pixels, between a published edge and the visual one. Rounding to the
// grid alone accounts for up to about 1/128. Nodes that have no published output yet are left out,
// and count rises by four edges per node.
LayoutError scene_max_layout_error(const MotionScene& scene) {
  LayoutError out;
  const float s = scene.store.scale;
  for (uint32_t i : scene.order) {
    const SceneNode& n = scene.nodes[i];
    if (!n.alive || n.output.tag == OutputTag::None) continue;
    const VisualOrigin o = scene_visual_origin(scene, i);
    const Edges e = scene_visual_edges(scene, i);
    const float w = e.right - e.left, h = e.bottom - e.top;
    const auto& r = n.output.rect;
    for (float d : {std::fabs(r[0] - o.x), std::fabs(r[1] - o.y), std::fabs((r[0] + r[2]) - (o.x + w)),
                    std::fabs((r[1] + r[3]) - (o.y + h))}) {
      out.error = std::max(out.error, d * s);
    }
    out.count += 4;
  }
  return out;
}

}  // namespace zarn::motion
