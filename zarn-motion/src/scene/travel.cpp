/*
 * Works out where elements are drawn while their frames change, and starts, cancels and replaces
 * the motions that take them there. A frame track animates edges relative to the parent, while a
 * travel blends from an absolute rectangle to the new frame by one progress value per axis. The
 * edge and origin functions call each other up the parent chain, so a node's drawn place includes
 * its ancestors' motion and velocity. scene_update_node_frame_at chooses between placing at once,
 * travelling and animating the frame track, and reads the drawn edges before it overwrites the
 * state they come from.
 */
#include "zarn-motion/src/scene/travel.h"

#include <algorithm>
#include <cmath>

#include "zarn-motion/src/props.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

// True for a request that amounts to setting the value at once: instant, undelayed, and with the
// default modes and no token.
bool plain(const AnimateRequest& r) {
  return r.velocity_mode == VelocityMode::Keep && r.token == 0 && r.delay == 0.0f && r.blend == BlendMode::Automatic &&
         transition_equal(r.transition, Transition::instant());
}

Rect frame_rect(const std::array<float, 4>& f) { return {f[0], f[1], f[2], f[3]}; }

std::optional<uint32_t> frame_track(const MotionScene& scene, NodeId id) {
  return store_find_track(scene.store, id, PropId::Frame);
}

std::array<float, 4> frame_final_targets(const MotionScene& scene, uint32_t t) {
  std::array<float, 5> out{};
  store_check_lane_count(scene.store, t, 4);
  store_final_targets(scene.store, store_handle(scene.store, t), out, 4);
  return {out[0], out[1], out[2], out[3]};
}

// Both edge lanes of one axis, animated as the request of that axis or as leading and trailing edges.
void animate_frame(MotionScene& scene, uint32_t i, uint32_t t, const std::array<float, 4>& frame,
                   const FrameMotion& m) {
  // Lanes are edges in the order left, top, right, bottom, so 0 and 2 are the horizontal pair and
  // 1 and 3 the vertical one.
  const std::array<float, 4> goal = rect_edges(frame_rect(frame));
  auto call = [&](const AnimateRequest& req, std::initializer_list<uint32_t> lanes) {
    // Starting from the present final targets leaves the lanes that are not listed with the goals
    // they had, including those set by the call before.
    std::array<float, 4> targets = frame_final_targets(scene, t);
    for (uint32_t l : lanes) targets[l] = goal[l];
    store_animate_lanes(scene.store, t, targets, req);
  };
  if (!m.directional) {
    call(m.horizontal, {0, 2});
    call(m.vertical, {1, 3});
  } else {
    const auto& [leading, trailing] = *m.directional;
    auto f = frame_final_targets(scene, t);
    // Compares doubled midpoints, so a change of size alone can decide the direction. Going from
    // 0..100 to 50..120 gives 170 > 100: the right edge takes the leading request and the left the
    // trailing one. On a tie the left edge leads.
    const bool right_leads = goal[0] + goal[2] > f[0] + f[2];
    call(leading, {right_leads ? 2u : 0u});
    call(trailing, {right_leads ? 0u : 2u});
    f = frame_final_targets(scene, t);
    const bool bottom_leads = goal[1] + goal[3] > f[1] + f[3];
    call(leading, {bottom_leads ? 3u : 1u});
    call(trailing, {bottom_leads ? 1u : 3u});
  }
  SceneNode& n = scene.nodes[i];
  slot_put(n, raw(PropId::Frame), store_handle(scene.store, t));
}

}  // namespace

// Sums the layout frames of the parents, without the node's own frame or any running animation:
// parents at x 10 and 20 give 30.
std::array<float, 2> scene_ancestors_origin(const MotionScene& scene, uint32_t i) {
  std::array<float, 2> a{0, 0};
  for (uint32_t p = scene_node(scene, i).parent; p != kNone; p = scene.nodes[p].parent) {
    a[0] += scene.nodes[p].frame[0];
    a[1] += scene.nodes[p].frame[1];
  }
  return a;
}

// `tr.target` is relative to the parent, so `a` turns it into the absolute space of `from_origin`.
// The caller picks current or stored ancestors. With no track to sample, progress counts as 1 and
// the edges lie on the target.
Edges travel_edges(const MotionScene& scene, uint32_t i, const TravelState& tr, std::array<float, 2> a) {
  float px = 1, py = 1, vpx = 0, vpy = 0;
  const TrackSlot slot = slot_of(scene_node(scene, i), raw(PropId::Travel));
  if (slot.present) {
    if (auto s = store_sample_track(scene.store, slot.handle)) {
      px = s->values[0];
      py = s->values[1];
      vpx = s->velocities[0];
      vpy = s->velocities[1];
    }
  }
  const float fx = tr.from_origin[0], fy = tr.from_origin[1], fw = tr.from_size[0], fh = tr.from_size[1];
  const float tx = tr.target[0], ty = tr.target[1], tw = tr.target[2], th = tr.target[3];
  Edges e;
  // Each edge has its own distance, so the size blends along with the place. From 0..100 to
  // 200..250 at progress 0.5, dl is 200 and dr is 150, which gives 100..175. Velocities are the
  // same distances times the progress rate.
  const float dl = a[0] + tx - fx, dr = (a[0] + tx + tw) - (fx + fw);
  const float dt = a[1] + ty - fy, db = (a[1] + ty + th) - (fy + fh);
  e.left = fx + dl * px;
  e.left_v = dl * vpx;
  e.right = (fx + fw) + dr * px;
  e.right_v = dr * vpx;
  e.top = fy + dt * py;
  e.top_v = dt * vpy;
  e.bottom = (fy + fh) + db * py;
  e.bottom_v = db * vpy;
  return e;
}

// The place a node has without its own travel: the frame track's sampled edges if there is one,
// else the frame at rest, moved into absolute space by the parent's drawn origin.
Edges scene_layout_edges(const MotionScene& scene, uint32_t i) {
  const SceneNode& n = scene_node(scene, i);
  Edges e{n.frame[0], 0, n.frame[1], 0, n.frame[0] + n.frame[2], 0, n.frame[1] + n.frame[3], 0};
  const TrackSlot slot = slot_of(n, raw(PropId::Frame));
  if (slot.present) {
    if (auto s = store_sample_track(scene.store, slot.handle)) {
      e = {s->values[0], s->velocities[0], s->values[1], s->velocities[1],
           s->values[2], s->velocities[2], s->values[3], s->velocities[3]};
    }
  }
  // A root's edges are already absolute.
  if (n.parent == kNone) return e;
  const VisualOrigin o = scene_visual_origin(scene, n.parent);
  e.left += o.x;
  e.right += o.x;
  e.left_v += o.vx;
  e.right_v += o.vx;
  e.top += o.y;
  e.bottom += o.y;
  e.top_v += o.vy;
  e.bottom_v += o.vy;
  if (n.trailing) {
    const Edges pe = scene_visual_edges(scene, n.parent);
    // A trailing child's frame was laid out for the parent's final width. While the parent is
    // drawn 300 wide on its way to 400, dx is -100, which keeps the child at its distance from the
    // drawn right edge.
    const float dx = pe.right - pe.left - scene.nodes[n.parent].frame[2];
    const float dv = pe.right_v - pe.left_v;
    e.left += dx;
    e.right += dx;
    e.left_v += dv;
    e.right_v += dv;
  }
  return e;
}

Edges scene_visual_edges(const MotionScene& scene, uint32_t i) {
  const SceneNode& n = scene_node(scene, i);
  // A travel replaces the layout edges altogether, and the ancestors are summed afresh rather than
  // taken from the travel's stored pair.
  if (n.travel_active) return travel_edges(scene, i, n.travel, scene_ancestors_origin(scene, i));
  return scene_layout_edges(scene, i);
}

// The point that children are placed from: the drawn top left corner, moved by the node's offset
// track and by its presence offsets.
VisualOrigin scene_visual_origin(const MotionScene& scene, uint32_t i) {
  const Edges e = scene_visual_edges(scene, i);
  VisualOrigin o{e.left, e.left_v, e.top, e.top_v};
  const SceneNode& n = scene.nodes[i];
  const TrackSlot off = slot_of(n, raw(PropId::Offset));
  if (off.present) {
    if (auto s = store_sample_track(scene.store, off.handle)) {
      o.x += s->values[0];
      o.vx += s->velocities[0];
      o.y += s->values[1];
      o.vy += s->velocities[1];
    }
  }
  // With reduced motion the presence offsets are left out, while the offset track above still
  // counts.
  if (scene.store.reduced_motion) return o;
  float p = 1, vp = 0;
  const TrackSlot pres = slot_of(n, raw(PropId::Presence));
  if (pres.present) {
    if (auto s = store_sample_track(scene.store, pres.handle)) {
      p = s->values[0];
      vp = s->velocities[0];
    }
  }
  const auto& from = n.presence.from;
  const auto& to = n.presence.to;
  auto at = [&](size_t k) { return from[k] + (to[k] - from[k]) * p; };
  auto rate = [&](size_t k) { return (to[k] - from[k]) * vp; };
  const float w = e.right - e.left, h = e.bottom - e.top;
  const float wv = e.right_v - e.left_v, hv = e.bottom_v - e.top_v;
  // Indices 2 and 3 are offsets in layout units, 4 and 5 fractions of the drawn size. A fraction
  // going from 0.5 to 0 at p = 0.25 is 0.375, so a width of 200 adds 75. The rates follow the
  // product rule, since the fraction and the size can both be changing.
  o.x += at(2) + at(4) * w;
  o.vx += rate(2) + rate(4) * w + at(4) * wv;
  o.y += at(3) + at(5) * h;
  o.vy += rate(3) + rate(5) * h + at(5) * hv;
  return o;
}

// `from` and `vel` hold absolute left, top, right and bottom. The node's frame must already be the
// new one, as it becomes the target.
void travel_start(MotionScene& scene, uint32_t i, std::array<float, 4> from, std::array<float, 4> vel,
                  const FrameMotion& m) {
  SceneNode& n = scene_node(scene, i);
  const auto [x, y, w, h] = n.frame;
  const auto a = scene_ancestors_origin(scene, i);
  // Turns two edge velocities into the one progress rate that fits them best by least squares.
  // Distances 100 and 50 with velocities 200 and 100 give 25000 / 12500 = 2, which returns exactly
  // those velocities. When neither edge has a distance to cover the rate is 0, which avoids a
  // division by zero.
  auto progress_rate = [](float lo, float hi, float from_lo, float from_hi, float v_lo, float v_hi) {
    const float dl = lo - from_lo, dr = hi - from_hi;
    const float g = dl * dl + dr * dr;
    return g >= 1e-6f ? (dr * v_hi + dl * v_lo) / g : 0.0f;
  };
  const float lx = x + a[0], ty = y + a[1];
  const float vx = progress_rate(lx, lx + w, from[0], from[2], vel[0], vel[2]);
  const float vy = progress_rate(ty, ty + h, from[1], from[3], vel[1], vel[3]);
  n.travel = TravelState{{from[0], from[1]}, {from[2] - from[0], from[3] - from[1]}, {x, y, w, h}, a};
  n.travel_active = 1;
  if (std::find(scene.travelling.begin(), scene.travelling.end(), i) == scene.travelling.end()) {
    scene.travelling.push_back(i);
  }

  MotionStore& store = scene.store;
  const std::array<float, 2> zero = {0, 0};
  bool changed = false;
  auto t = store_find_track(store, n.id, PropId::Travel);
  if (t) store_check_lane_count(store, *t, 2);
  // Progress must start at 0 for the first drawn frame to match `from`, so a track left elsewhere
  // by an earlier travel is put back.
  if (!t || !store_rests_at(store, *t, zero)) {
    t = store_ensure_track(store, n.id, PropId::Travel, ValueKind::Factor, zero);
    store_put_lanes(store, *t, zero);
    changed = true;
  }
  slot_put(n, raw(PropId::Travel), store_handle(store, *t));
  if (changed) scene_mark_dirty(scene, i);
  // Each axis has its own request, hence two calls: the first sends lane 0 to 1 and leaves lane 1
  // aimed at 0, the second sends lane 1 to 1 and repeats lane 0's goal.
  const std::array<float, 2> h_targets = {1, 0}, h_vel = {vx, 0};
  store_animate_lanes(store, *t, h_targets, m.horizontal, std::span<const float>(h_vel));
  const std::array<float, 2> v_targets = {1, 1}, v_vel = {vx, vy};
  store_animate_lanes(store, *t, v_targets, m.vertical, std::span<const float>(v_vel));
  // scene_layout_edges prefers the frame track to the frame, so a track from an earlier animation
  // is set to the new frame too.
  if (slot_present(scene.nodes[i], raw(PropId::Frame))) prop_put_frame(scene, i, frame_rect(scene.nodes[i].frame));
  scene_mark_dirty(scene, i);
}

// Places the element on its target at once. An unknown id or a node that is not travelling is left
// as it is.
void travel_cancel(MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i || !scene.nodes[*i].travel_active) return;
  const auto target = scene.nodes[*i].travel.target;
  travel_end(scene, *i);
  prop_put_frame(scene, *i, frame_rect(target));
  scene_mark_dirty(scene, *i);
}

// Gives an offset only while the travel is a pure shift of the layout rectangle; when the sizes
// differ, no single offset can describe it. The ancestors are those stored at the start or by the
// last tick.
std::optional<TravelOffset> travel_offset_of(const MotionScene& scene, NodeId id) {
  auto i = scene_node_index(scene, id);
  if (!i) return std::nullopt;
  const SceneNode& n = scene.nodes[*i];
  if (!n.travel_active) return std::nullopt;
  const Edges t = travel_edges(scene, *i, n.travel, n.travel.ancestors);
  const Edges l = scene_layout_edges(scene, *i);
  const float scale = scene.store.scale;
  // A 64th of a pixel in layout units: at scale 2 this is 1/128.
  const float tolerance = 1.0f / (scale * 64.0f);
  if (std::fabs((t.right - t.left) - (l.right - l.left)) <= tolerance &&
      std::fabs((t.bottom - t.top) - (l.bottom - l.top)) <= tolerance) {
    return TravelOffset{t.left - l.left, t.top - l.top, t.left_v - l.left_v, t.top_v - l.top_v};
  }
  return std::nullopt;
}

// `F` is the new frame relative to the parent. `correction` holds a shift in x and y and then a
// velocity in x and y, and is used only where a travel starts.
void scene_update_node_frame_at(MotionScene& scene, uint32_t i, std::array<float, 4> F, const FrameMotion& M,
                                std::array<float, 4> correction) {
  const NodeId id = scene.nodes[i].id;
  const std::array<float, 4> old = scene.nodes[i].frame;
  const bool T = scene.nodes[i].travel_active != 0;
  const bool same = frame_lanes_equal(F, old);

  // Runs before the early returns and before the frame is written. If the width grows from 300 to
  // 340, trailing children shift by 40, and the -40 in scene_layout_edges cancels that while the
  // parent is still drawn 300 wide.
  if (!(F[2] == old[2])) store_trailing_shift(scene, i, F[2] - old[2]);

  const auto ft = frame_track(scene, id);
  const bool moving = ft && scene.store.active_pos[*ft] != kNone;
  if (plain(M.horizontal) && plain(M.vertical) && !M.directional && !M.travel) {
    // A running animation already bound for the same edges, within 0.001, is left to finish
    // instead of being cut short.
    if (!T && scene.dedupe_targets && moving) {
      const auto f = frame_final_targets(scene, *ft);
      const auto goal = rect_edges(frame_rect(F));
      bool same = true;
      for (int k = 0; k < 4; ++k) same = same && std::fabs(f[k] - goal[k]) <= 0.001f;
      if (same) return;
    }
    // An immediate change has to stop what is running, or the old motion would go on drawing over
    // the new frame.
    if (T || moving) {
      travel_end(scene, i);
      scene.nodes[i].frame = F;
      prop_put_frame(scene, i, frame_rect(F));
      scene_mark_dirty(scene, i);
      return;
    }
  }
  // An unchanged frame still goes on when the node travels, because the travel must then be
  // restarted or handed over.
  if (same && !T) return;

  scene_note_change(scene, id, 3, transition_time_scale(M.horizontal.transition));

  if (M.travel && !scene.store.reduced_motion) {
    // Read before the frame is overwritten, since the new travel has to start from what is drawn
    // now.
    const Edges e = T ? travel_edges(scene, i, scene.nodes[i].travel, scene_ancestors_origin(scene, i))
                      : scene_visual_edges(scene, i);
    const std::array<float, 4> from = {e.left + correction[0], e.top + correction[1], e.right + correction[0],
                                       e.bottom + correction[1]};
    const std::array<float, 4> vel = {e.left_v + correction[2], e.top_v + correction[3], e.right_v + correction[2],
                                      e.bottom_v + correction[3]};
    scene.nodes[i].frame = F;
    travel_start(scene, i, from, vel, M);
    return;
  }

  if (T) {
    // Hand the drawn place and velocity over to the frame track, so nothing jumps.
    const Edges e = scene_visual_edges(scene, i);
    // Gathers what scene_layout_edges adds for the parent, so that taking it away gives edges in
    // the frame track's own space: drawn at 150 under a parent origin of 100, the start is 50.
    VisualOrigin p{};
    const uint32_t parent = scene.nodes[i].parent;
    if (parent != kNone) {
      p = scene_visual_origin(scene, parent);
      if (scene.nodes[i].trailing) {
        const Edges pe = scene_visual_edges(scene, parent);
        p.x += pe.right - pe.left - scene.nodes[parent].frame[2];
        p.vx += pe.right_v - pe.left_v;
      }
    }
    const Rect start{e.left - p.x, e.top - p.y, e.right - e.left, e.bottom - e.top};
    travel_end(scene, i);
    prop_put_frame(scene, i, start);
    const auto t = *frame_track(scene, id);
    AnimateRequest r;
    r.transition = Transition::spring(spring_new(0.5f, 0.0f));
    const std::array<float, 4> vel = {e.left_v - p.vx, e.top_v - p.vy, e.right_v - p.vx, e.bottom_v - p.vy};
    // Aimed at its own start, the track gains only the velocity here; animate_frame below sets the
    // real goal.
    store_animate_lanes(scene.store, t, rect_edges(start), r, std::span<const float>(vel));
  } else if (!slot_present(scene.nodes[i], raw(PropId::Frame)) || !frame_track(scene, id)) {
    // Without a usable track the animation would have no starting point, so one is put at the old
    // frame.
    prop_put_frame(scene, i, frame_rect(old));
  }

  scene.nodes[i].frame = F;
  // The lookup can be dereferenced because the branches above have either found a frame track or
  // put one.
  animate_frame(scene, i, *frame_track(scene, id), F, M);
  scene_mark_dirty(scene, i);
}

}  // namespace zarn::motion
