#pragma once
// A runtime's build and commit state driven by a root view: each `commit` builds the view and
// applies it, on a motion clock the test moves by hand.
#include <functional>
#include <string>

#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/commit/apply.h"
#include "build_fixture.h"

namespace zarn::test {

struct CommitHarness : Harness {
  CommitState cs;
  CommitInputs in;
  int frame_no = 0;

  explicit CommitHarness(std::function<El()> v, float w = 400, float h = 600) : Harness(std::move(v), w, h) {
    in.viewport_w = w;
    in.viewport_h = h;
  }

  void commit() {
    BuildOutput out = build();
    commit_apply(rt, cs, std::move(out), in);
  }

  // One frame of the motion clock, 1/60 s.
  void frame() {
    ++frame_no;
    motion::store_set_time(cs.scene.store, frame_no / 60.0);
    motion::scene_tick(cs.scene);
  }

  motion::NodeId node(const std::string& path) const { return motion::NodeId{id(path)}; }
  std::optional<uint32_t> scene_index(const std::string& path) const {
    return motion::scene_node_index(cs.scene, node(path));
  }
  std::optional<uint32_t> track(const std::string& path, motion::PropId prop) const {
    return motion::store_find_track(cs.scene.store, node(path), prop);
  }
  bool live(const std::string& path, motion::PropId prop) const {
    auto t = track(path, prop);
    return t && cs.scene.store.active_pos[*t] != motion::kNone;
  }
  // Every write to the store bumps a track's version; new tracks add one each.
  uint64_t store_writes() const {
    uint64_t n = 0;
    for (const motion::TrackRecord& r : cs.scene.store.records) n += r.alive ? 1 + r.version : 0;
    return n;
  }
  size_t live_tracks() const { return cs.scene.store.active.size(); }
  size_t alive_tracks() const {
    size_t n = 0;
    for (const motion::TrackRecord& r : cs.scene.store.records) n += r.alive ? 1 : 0;
    return n;
  }
};

// An element with its own spring (duration, bounce), as views give it.
inline El with_spring(El e, float duration, float bounce) {
  SpringSpec& s = e.props.mut().spring_override;
  s.tag = 0;
  s.duration = duration;
  s.bounce = bounce;
  return e;
}

}  // namespace zarn::test
