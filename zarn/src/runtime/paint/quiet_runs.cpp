// Runs of elements off the window that the short way wrote last frame and would write the same
// again: nothing it reads of them changed (their records, their nodes' outputs, the tracks,
// loops and scale memories that send an element the full way, the focus) and their parent hands
// them the same start. The walk passes over such a run and its entries stay as they are.
#include <algorithm>

#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/paint/paint_walk.h"

namespace zarn {

void Walk::quiet_prepare() {
  out.quiet_next.clear();
  out.quiet_changes.clear();
  quiet_run = quiet_change = 0;
  quiet_from = UINT32_MAX;
  const bool last = std::exchange(out.quiet_valid, false) && out.quiet_frame + 1 == out.frame;
  quiet_record = unseen_shortcut && in.record_changes && in.element_of_node;
  quiet_known = quiet_record && last && quiet_changes_since();
  if (!quiet_known) {
    out.quiet_runs.clear();
    return;
  }
  if (!out.quiet_runs.empty()) quiet_from = out.quiet_runs.front().begin;
}

bool Walk::quiet_changes_since() {
  const size_t n = in.elements.size();
  std::vector<uint32_t>& changes = out.quiet_changes;
  const std::string* focus = focus_key;
  if (bool(focus) != bool(out.quiet_focus) || (focus && *focus != *out.quiet_focus)) return false;
  // A table of another stamp is the commit's next one, or nothing is known of it.
  if (in.commit_generation != out.quiet_stamp) {
    const UnseenChanges& c = *in.record_changes;
    if (!c.from_stamp || *c.from_stamp != out.quiet_stamp || c.stamp != in.commit_generation || c.fields.size() != n)
      return false;
    changes.insert(changes.end(), c.changed.begin(), c.changed.end());
  }
  // Each node names its element once the map names every element.
  const IdIndex& of_node = *in.element_of_node;
  if (of_node.size() != n) return false;
  auto element_of = [&](uint64_t node) {
    const auto it = of_node.find(node);
    if (it == of_node.end()) return true;  // no element shows it
    if (it->second >= n || in.elements[it->second].node_id != node) return false;
    changes.push_back(it->second);
    return true;
  };
  if (out.quiet_serial < scene.look_base || out.quiet_serial > scene.look_serial) return false;
  for (size_t k = size_t(out.quiet_serial - scene.look_base); k < scene.look_changes.size(); ++k)
    if (!element_of(motion::raw(scene.look_changes[k]))) return false;
  // What sends an element the full way, or gives its state a hover value, holds it back while
  // it lasts.
  constexpr motion::PropId kHeld[] = {motion::PropId::Scale,      motion::PropId::Presence, motion::PropId::PressScale,
                                      motion::PropId::StyleScale, motion::PropId::Travel,   motion::PropId::Hover};
  bool tracks = false;
  for (motion::PropId p : kHeld) tracks = tracks || motion::store_has_prop_tracks(scene.store, p);
  if (tracks) {
    for (const motion::TrackRecord& t : scene.store.records) {
      if (!t.alive || std::find(std::begin(kHeld), std::end(kHeld), t.prop) == std::end(kHeld)) continue;
      if (!element_of(motion::raw(t.node))) return false;
    }
  }
  if (in.loops)
    for (const auto& [node, loop] : *in.loops)
      if (!element_of(motion::raw(node))) return false;
  for (const auto& [node, memory] : out.scale_memory)
    if (!element_of(node)) return false;
  std::sort(changes.begin(), changes.end());
  changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
  return true;
}

uint32_t Walk::quiet_skip(uint32_t i) {
  const std::vector<PaintBuildState::QuietRun>& runs = out.quiet_runs;
  while (quiet_run < runs.size() && runs[quiet_run].end <= i) ++quiet_run;
  if (quiet_run == runs.size()) {
    quiet_from = UINT32_MAX;
    return i;
  }
  const PaintBuildState::QuietRun& r = runs[quiet_run];
  if (r.begin > i) {
    quiet_from = r.begin;
    return i;
  }
  // Only from a child of the run's parent: the start it takes is then all it reads from outside.
  const ElementRecord& rec = in.elements[i];
  if (!rec.parent || *rec.parent != r.parent) return i;
  const std::vector<uint32_t>& changes = out.quiet_changes;
  while (quiet_change < changes.size() && changes[quiet_change] < i) ++quiet_change;
  uint32_t end = std::min<uint32_t>(r.end, uint32_t(in.elements.size()));
  if (quiet_change < changes.size()) end = std::min(end, changes[quiet_change]);
  if (end <= i) return i;
  // The scopes element `i` would close close here, as its visit would close them.
  if (!out.scope_stack.empty()) close_scopes_for(i, false);
  if (unseen_starts[unseen_parent_start(r.parent)].kept != r.start) return i;
  quiet_note(i, end, r.parent, r.start);
  plain_element = UINT32_MAX;
  return end;
}

void Walk::quiet_note(uint32_t begin, uint32_t end, uint32_t parent, uint32_t start) {
  // Following on from the open run, a child of an element of its parent's subtree lies in it too.
  if (!out.quiet_next.empty()) {
    PaintBuildState::QuietRun& open = out.quiet_next.back();
    if (open.end == begin && parent >= open.parent) {
      open.end = end;
      return;
    }
  }
  out.quiet_next.push_back({begin, end, parent, start});
}

void Walk::quiet_finish() {
  if (!quiet_record || quiet_broken) {
    out.quiet_valid = false;
    out.quiet_runs.clear();
    return;
  }
  std::swap(out.quiet_runs, out.quiet_next);
  out.quiet_next.clear();
  out.quiet_valid = true;
  out.quiet_frame = out.frame;
  out.quiet_stamp = in.commit_generation;
  out.quiet_serial = scene.look_serial;
  if (!focus_key) {
    out.quiet_focus.reset();
  } else if (!out.quiet_focus || *out.quiet_focus != *focus_key) {
    out.quiet_focus = *focus_key;
  }
}

}  // namespace zarn
