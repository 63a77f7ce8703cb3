/*
 * Judges the frames at which tracks vanish or mount, as listed in the run's index, and appends a
 * finding for the abrupt ones. All vanishes are handled before the first mount, because a pop-out
 * is remembered under its frame and a mount in that same frame looks there for the element it
 * replaces. container_animates climbs the parents: an ancestor in motion excuses a mount, while
 * for a vanish it only adds words to the message.
 */
#include "zarn/src/motion_gate/check/appear.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "zarn-base/src/number_text.h"
#include "zarn/src/motion_gate/check/kinds.h"

namespace zarn {
namespace {

using namespace gate_kind;

struct Vanished {
  size_t track;
  GateRect rect;
};

std::string last_segment(std::string_view key) {
  const size_t slash = key.rfind('/');
  return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

// Same identity: both first texts present and equal, else the same last key segment.
bool same_identity(const GateRecording& rec, size_t a, size_t b) {
  // When both texts are present they decide alone, so equal keys with different texts are two
  // identities.
  const Track &ta = rec.tracks[a], &tb = rec.tracks[b];
  if (ta.id_text && tb.id_text) return *ta.id_text == *tb.id_text;
  return last_segment(ta.key) == last_segment(tb.key);
}

std::string size_at(const GateRect& r) {
  return fixed_text(r.w, 0) + "×" + fixed_text(r.h, 0) + " at (" + fixed_text(r.x, 0) + "," + fixed_text(r.y, 0) + ")";
}

// The first sample after `frame`, up to 12 frames on.
const Sample* back_within_12(const Track& t, uint64_t frame) {
  // Only the first later sample is tried: for frame 100, a sample at 112 is returned and one at
  // 113 gives null.
  for (const Sample& s : t.samples)
    if (s.frame > frame) return s.frame <= frame + 12 ? &s : nullptr;
  return nullptr;
}

struct AppearCheck {
  CheckRun& run;
  const GateRecording& rec = run.rec;
  std::map<uint64_t, std::vector<Vanished>> popped_out{};

  void report(std::string_view kind, size_t track, uint64_t frame, std::string message) {
    run.findings.push_back({kind, short_key(rec.tracks[track].key), frame, std::move(message)});
  }

  void vanish(uint64_t f, size_t ti) {
    const Track& t = rec.tracks[ti];
    // The track is judged by how it looked one frame before f.
    const Sample* last = t.sample_at(f - 1);
    if (!last) return;
    // The negated comparison also returns for a NaN opacity.
    if (!(last->opacity > 0.02f) || !visible_on_screen(rec, *last) || positive_area(last->visible) < 16.0f) return;
    if (run.index.looping.count(ti) || last->has(sample_flag::kHeld)) return;
    // A return that fails the test below, such as one 4 pt higher, falls through and is judged by
    // its opacity like a lasting exit.
    if (const Sample* s = back_within_12(t, f)) {
      if (std::fabs(s->rect.y - last->rect.y) < 4.0f && s->opacity > 0.02f && visible_on_screen(rec, *s)) {
        report(kFlicker, ti, f,
               "vanished at opacity " + fixed_text(last->opacity, 2) + " and came back " + std::to_string(s->frame - f) +
                   " frames later at the same place");
        return;
      }
    }
    // An opacity of 0.3 is a cut exit and 0.5 already a pop-out; 0.04 got past the visibility test
    // above but reports nothing.
    if (last->opacity < 0.5f && last->opacity > 0.05f) {
      report(kCutExit, ti, f, "unmounted at opacity " + fixed_text(last->opacity, 2) + " before its fade reached 0");
    } else if (last->opacity >= 0.5f) {
      // Stored for pop-outs alone, so a mount is never said to replace a flicker or a cut exit.
      popped_out[f].push_back({ti, last->rect});
      const char* inside = container_animates(rec, ti, f - 1, f - 1) ? " inside a moving container" : "";
      report(kPopOut, ti, f, "unmounted at opacity " + fixed_text(last->opacity, 2) + ", " + size_at(last->rect) + inside);
    }
  }

  // The element's own transition shows in its next two frames (a move alone does not count).
  static bool transitions(const Sample& s, const Sample& n) {
    // The visible box counts as well, so an element uncovered by a growing clip has a transition
    // even while its own rect stands still.
    return std::fabs(n.opacity - s.opacity) > 0.01f || std::fabs(n.scale - s.scale) > 0.002f ||
           std::fabs(n.rect.w - s.rect.w) > 0.5f || std::fabs(n.rect.h - s.rect.h) > 0.5f ||
           std::fabs(n.visible.w - s.visible.w) > 0.5f || std::fabs(n.visible.h - s.visible.h) > 0.5f;
  }

  void mount(uint64_t a, size_t ti) {
    const Track& t = rec.tracks[ti];
    const Sample* s = t.sample_at(a);
    if (!s) return;
    if (!(s->opacity >= 0.5f) || on_screen_area(rec, *s) < 16.0f) return;
    if (s->has(sample_flag::kNoPop) || s->has(sample_flag::kHeld) || run.index.looping.count(ti)) return;
    std::vector<const Sample*> next;
    // The list ends at the first gap, so next[0], if there is one, is the sample at a + 1.
    for (uint64_t f = a + 1; f <= a + 2; ++f) {
      const Sample* n = t.sample_at(f);
      if (!n) break;
      next.push_back(n);
    }
    if (std::any_of(next.begin(), next.end(), [&](const Sample* n) { return transitions(*s, *n); })) return;
    const uint64_t quarter = run.index.quarter_second;
    // An element mounted with almost no height is let off if it reaches 1 pt within the index's
    // quarter second.
    if (s->rect.h < 1.0f && quarter >= 1) {
      for (uint64_t f = a + 1; f <= a + quarter; ++f)
        if (const Sample* g = t.sample_at(f); g && g->rect.h >= 1.0f) return;
    }
    if (container_animates(rec, ti, a, a + 2)) return;
    float moved = 0;
    if (!next.empty()) {
      const float dx = std::fabs(next[0]->rect.x - s->rect.x), dy = std::fabs(next[0]->rect.y - s->rect.y);
      moved = std::fmax(dx, dy);
    }
    std::string message = "mounted at opacity " + fixed_text(s->opacity, 2) + ", " + size_at(s->rect) + " with no transition";
    // The first match in vanish order is named. Entries stay in the map, so several mounts may
    // name the same one.
    if (auto it = popped_out.find(a); it != popped_out.end()) {
      for (const Vanished& v : it->second) {
        if (!same_identity(rec, v.track, ti)) continue;
        message += "; replaces " + short_key(rec.tracks[v.track].key) + " which vanished from (" + fixed_text(v.rect.x, 0) +
                   "," + fixed_text(v.rect.y, 0) + ") this frame (identity lost)";
        break;
      }
    }
    // The larger axis decides: a shift of (1.5, 3) gives 3 and counts as a jump, (1.5, 1.5) stays
    // a pop-in.
    if (moved >= 2.0f)
      report(kAppearThenJump, ti, a, message + ", then moved " + fixed_text(moved, 0) + " pt");
    else
      report(kPopIn, ti, a, std::move(message));
  }
};

}  // namespace

bool container_animates(const GateRecording& rec, size_t track, uint64_t from, uint64_t to) {
  // Starting one frame early gives the change into `from` a sample to be compared with; the clamp
  // keeps frame 0 from wrapping round.
  const uint64_t lo = from == 0 ? 0 : from - 1;
  size_t steps = 0;
  // The step limit ends the walk even if the parent links form a cycle.
  for (std::optional<size_t> p = rec.tracks[track].parent; p && steps <= rec.tracks.size(); p = rec.tracks[*p].parent, ++steps) {
    const std::vector<Sample>& s = rec.tracks[*p].samples;
    // The binary search needs the samples in frame order.
    auto it = std::lower_bound(s.begin(), s.end(), lo, [](const Sample& x, uint64_t f) { return x.frame < f; });
    const Sample* prev = nullptr;
    // The scan of an ancestor stops at its first missing frame, so only neighbouring frames are
    // compared.
    for (; it != s.end() && it->frame <= to && (!prev || it->frame == prev->frame + 1); ++it) {
      if (it->has(sample_flag::kLeaving) || it->has(sample_flag::kNoPop)) return true;
      if (prev && (std::fabs(it->opacity - prev->opacity) > 0.005f || std::fabs(it->scale - prev->scale) > 0.001f))
        return true;
      prev = &*it;
    }
  }
  return false;
}

void check_appear_and_vanish(CheckRun& run) {
  AppearCheck c{run};
  for (const auto& [f, tracks] : run.index.vanishes)
    for (size_t t : tracks) c.vanish(f, t);
  for (const auto& [f, tracks] : run.index.mounts)
    for (size_t t : tracks) c.mount(f, t);
}

}  // namespace zarn
