/*
 * Advances the scene by one frame and hands out the rows, removed ids and events. A tick steps the
 * store, feeds settled and moving presence tracks to the presence steps, marks the nodes of
 * changed tracks dirty, ends travels that have come to rest, and then resolves into `rows`. The
 * order matters: marks and travel ends must precede the resolve to show in this frame, and
 * finished nodes leave only after it. scene_resample resolves between ticks and, with a recorder,
 * saves its new rows in `carried_rows` for the next tick.
 */
#include "zarn-motion/src/scene/tick.h"

#include <algorithm>
#include <variant>

#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/resolve.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn-motion/src/store/step.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn::motion {

namespace {

void schedule_removals(MotionScene& scene, uint32_t i, const std::vector<PresenceEffect>& effects) {
  for (const PresenceEffect& e : effects) {
    if (!std::holds_alternative<presence_effect::ScheduleRemoval>(e)) continue;
    // An index is kept once, however many effects ask for its removal.
    if (std::find(scene.exit_finished.begin(), scene.exit_finished.end(), i) == scene.exit_finished.end()) {
      scene.exit_finished.push_back(i);
    }
  }
}

// A node's own progress may rest while an ancestor still moves; the travel is then kept until that
// ancestor rests too.
bool travel_goes_on(const MotionScene& scene, uint32_t i) {
  if (scene_slot_moving(scene, i, raw(PropId::Travel))) return true;
  for (uint32_t a = scene.nodes[i].parent; a != kNone; a = scene.nodes[a].parent) {
    for (PropId p : {PropId::Frame, PropId::Travel, PropId::Offset, PropId::Presence, PropId::Scale, PropId::Opacity,
                     PropId::Blur}) {
      if (scene_slot_moving(scene, a, raw(p))) return true;
    }
  }
  return false;
}

}  // namespace

TickResult scene_tick(MotionScene& scene) {
  MotionStore& store = scene.store;
  store_step(store);

  // Ids the last tick handed out are dropped, and ids added since stay for this one: with 3
  // published of 5, the last 2 remain.
  const size_t published = std::min(scene.removed_published, scene.removed.size());
  scene.removed.erase(scene.removed.begin(), scene.removed.begin() + static_cast<ptrdiff_t>(published));
  scene.removed_published = 0;
  scene.exit_finished.clear();

  for (size_t k = 0; k < store.events.size(); ++k) {
    const auto* s = std::get_if<SettledEvent>(&store.events[k]);
    if (!s || s->prop != PropId::Presence) continue;
    auto i = scene_node_index(scene, s->node);
    if (!i) continue;
    schedule_removals(scene, *i, presence_step_node(scene, *i, presence_event::Settled{}));
  }

  for (const TrackHandle& h : store.changed) {
    auto t = store_resolve(store, h);
    if (!t || store.records[*t].prop != PropId::Presence) continue;
    auto i = scene_node_index(scene, store.records[*t].node);
    if (!i) continue;
    SceneNode& n = scene.nodes[*i];
    if (n.presence.state != kExiting || store.lane_count[*t] < 1) continue;
    // The loop above has already scheduled this node from its settled event, so it gets no
    // progress step as well.
    if (std::find(scene.exit_finished.begin(), scene.exit_finished.end(), *i) != scene.exit_finished.end()) continue;
    const float v = store.values[store.first_lane[*t]];
    schedule_removals(scene, *i, presence_step_node(scene, *i, presence_event::Progress{v}));
  }

  for (const TrackHandle& h : store.changed) {
    auto t = store_resolve(store, h);
    if (!t) continue;
    const TrackRecord& r = store.records[*t];
    auto i = scene_node_index(scene, r.node);
    if (!i) continue;
    SceneNode& n = scene.nodes[*i];
    scene_mark_dirty(scene, *i);
    // Only properties 0 to 11 have a slot in the node; a change of any other still marks it dirty.
    if (raw(r.prop) <= 11) slot_put(n, raw(r.prop), h);
  }

  for (size_t k = 0; k < scene.travelling.size();) {
    const uint32_t i = scene.travelling[k];
    if (travel_goes_on(scene, i)) {
      if (scene.nodes[i].travel_active == 1) scene.nodes[i].travel.ancestors = scene_ancestors_origin(scene, i);
      ++k;
      continue;
    }
    const SceneNode& n = scene.nodes[i];
    // Copied before travel_end, and `k` stays put afterwards because the next entry has moved into
    // its place.
    const auto settle = (n.travel_active & 1) ? n.travel.target : n.frame;
    travel_end(scene, i);  // removes the entry at k
    prop_put_frame(scene, i, {settle[0], settle[1], settle[2], settle[3]});
  }

  if (scene.order_dirty) scene_rebuild_order(scene);
  // Copied rather than swapped, so that the rows keep the room they grew to.
  scene.rows.assign(scene.carried_rows.begin(), scene.carried_rows.end());
  scene.carried_rows.clear();
  scene_resolve(scene);

  for (uint32_t i : scene.exit_finished) {
    if (scene.nodes[i].alive) scene_remove_node(scene, i);
  }
  // All ids now in `removed` go out with this result, so the next tick may drop them.
  scene.removed_published = scene.removed.size();
  const bool any_active = store_has_active(store);

  if (scene.recorder) {
    motion_recorder_tick(*scene.recorder, scene.rows, scene.removed, store.events, store.now, scene.changes);
    scene.changes.clear();
  }
  return TickResult{scene.rows, scene.removed, store.events, any_active};
}

void scene_resample(MotionScene& scene) {
  if (scene.order_dirty) scene_rebuild_order(scene);
  // The resolve appends: with 5 rows before and 7 after, rows 5 and 6 are the new ones to carry.
  const size_t before = scene.rows.size();
  scene_resolve(scene);
  if (scene.recorder) {
    scene.carried_rows.insert(scene.carried_rows.end(), scene.rows.begin() + static_cast<ptrdiff_t>(before),
                              scene.rows.end());
  }
}

}  // namespace zarn::motion
