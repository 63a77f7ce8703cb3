/*
 * Derives the lookup tables the checks share, in an order that matters: frame-to-frame movement is
 * counted first, the looping set is built from those counts, and the set then spreads down the
 * parent links. Mounts and vanishes come last and are cut down to the top-most tracks, so a
 * subtree that appears as a whole is listed once.
 */
#include "zarn/src/motion_gate/check/index.h"

#include <algorithm>
#include <cmath>

namespace zarn {
namespace {

// Size and opacity count as movement too. A NaN difference compares false and so counts as no
// movement.
bool moved(const Sample& a, const Sample& b) {
  return std::fabs(b.rect.x - a.rect.x) > 0.01f || std::fabs(b.rect.y - a.rect.y) > 0.01f ||
         std::fabs(b.rect.w - a.rect.w) > 0.01f || std::fabs(b.rect.h - a.rect.h) > 0.01f ||
         std::fabs(b.opacity - a.opacity) > 0.002f;
}

// A phase that wraps (drops by more than a half) or still runs on the last frame; a phase that
// reached exactly 1 and stayed is a finished animation, not a loop.
bool phase_loops(const Track& t, uint64_t frame_count) {
  std::vector<std::pair<uint64_t, float>> points;
  for (const Sample& s : t.samples)
    if (!std::isnan(s.phase)) points.emplace_back(s.frame, s.phase);
  // This runs before the wrap test, so a track that once rested at 1 is no loop by phase even if
  // it wrapped earlier. NaN never equals 1, so samples without a phase cannot match.
  for (size_t i = 1; i < t.samples.size(); ++i)
    if (t.samples[i - 1].phase == 1.0f && t.samples[i].phase == 1.0f) return false;
  for (size_t i = 1; i < points.size(); ++i) {
    const float before = points[i - 1].second, after = points[i].second;
    // 0.95 to 0.02 is a wrap; 0.6 to 0.3 is only a phase running backwards.
    if (after < before - 0.5f) return true;
  }
  return points.size() >= 2 && frame_count > 0 && points.back().first == frame_count - 1 &&
         points[points.size() - 2].second != points.back().second;
}

uint32_t reversals(std::span<const Sample> samples, float (*value)(const Sample&), float band,
                   std::span<const uint64_t> script_frames, uint64_t half_second) {
  if (samples.empty()) return 0;
  float ref = value(samples[0]);
  int dir = 0;
  uint32_t count = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const float step = value(samples[i]) - ref;
    // The reference stays put until a step exceeds the band, so slow drift adds up while noise is
    // ignored. With band 0.25, the values 0, 0.2, 0.4, 0.1 skip 0.2, go up at 0.4 and turn back
    // once at 0.1.
    if (!(std::fabs(step) > band)) continue;
    ref = value(samples[i]);
    const int now = step > 0 ? 1 : -1;
    if (dir != 0 && now != dir) {
      const uint64_t f = samples[i].frame;
      const bool answers_input = std::any_of(script_frames.begin(), script_frames.end(),
                                             [&](uint64_t s) { return s <= f && f <= s + half_second; });
      if (!answers_input) ++count;
    }
    // The direction is updated even when the turn answered input, so the next turn is judged
    // against the new direction.
    dir = now;
  }
  return count;
}

}  // namespace

bool oscillates(std::span<const Sample> samples, std::span<const uint64_t> script_frames, uint64_t half_second) {
  struct Channel {
    float (*value)(const Sample&);
    float band;
  };
  static constexpr Channel kChannels[] = {
      {[](const Sample& s) { return s.opacity; }, 0.01f}, {[](const Sample& s) { return s.rect.x; }, 0.25f},
      {[](const Sample& s) { return s.rect.y; }, 0.25f},  {[](const Sample& s) { return s.rect.w; }, 0.25f},
      {[](const Sample& s) { return s.rect.h; }, 0.25f},
  };
  for (const Channel& c : kChannels)
    if (reversals(samples, c.value, c.band, script_frames, half_second) > 3) return true;
  return false;
}

bool track_has_ancestor(const GateRecording& rec, size_t track, size_t ancestor) {
  // Parents come before their children, but a key's parent can change: guard against a cycle.
  size_t steps = 0;
  for (std::optional<size_t> p = rec.tracks[track].parent; p && steps <= rec.tracks.size(); p = rec.tracks[*p].parent, ++steps)
    if (*p == ancestor) return true;
  return false;
}

SeriesIndex series_index(const GateRecording& rec) {
  SeriesIndex x;
  const size_t n = rec.tracks.size();
  for (const GateMark& m : rec.marks) x.script_frames.push_back(m.frame);
  for (const Track& t : rec.tracks)
    if (t.parent) x.parents.insert(*t.parent);
  x.half_second = frames_floor(0.5, rec.fps);
  x.quarter_second = frames_floor(0.25, rec.fps);

  x.moved_frames.assign(n, 0);
  for (size_t ti = 0; ti < n; ++ti) {
    const Track& t = rec.tracks[ti];
    for (size_t k = 1; k < t.samples.size(); ++k) {
      const Sample &a = t.samples[k - 1], &b = t.samples[k];
      // Samples on either side of a gap are not compared: that is a vanish and a mount, not
      // movement.
      if (b.frame != a.frame + 1 || !moved(a, b)) continue;
      ++x.moved_frames[ti];
      if (t.parent) x.child_moves[*t.parent].insert(b.frame);
    }
  }

  for (size_t ti = 0; ti < n; ++ti) {
    const Track& t = rec.tracks[ti];
    // Without a looping phase a track needs at least 60 samples, movement in six tenths of them,
    // and oscillation: of 100 samples, 60 moved frames pass and 59 do not.
    if (phase_loops(t, rec.frame_count)) {
      x.looping.insert(ti);
    } else if (t.samples.size() > 59 && t.samples.size() * 6 <= x.moved_frames[ti] * 10 &&
               oscillates(t.samples, x.script_frames, x.half_second)) {
      x.looping.insert(ti);
    }
  }
  // The frames are the union over all children, so staggered children that each move too seldom
  // still count together. One oscillating child then marks every child of that parent, but not the
  // parent itself.
  for (const auto& [parent, frames] : x.child_moves) {
    const Track& p = rec.tracks[parent];
    if (p.samples.size() <= 59 || frames.size() * 10 < p.samples.size() * 6) continue;
    bool child_oscillates = false;
    for (size_t ti = 0; ti < n && !child_oscillates; ++ti) {
      const Track& c = rec.tracks[ti];
      child_oscillates = c.parent == parent && c.samples.size() >= 2 && oscillates(c.samples, x.script_frames, x.half_second);
    }
    if (!child_oscillates) continue;
    for (size_t ti = 0; ti < n; ++ti)
      if (rec.tracks[ti].parent == parent) x.looping.insert(ti);
  }
  // Descendants of looping tracks loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t ti = 0; ti < n; ++ti) {
      const std::optional<size_t>& p = rec.tracks[ti].parent;
      // Only a new insertion asks for another pass, so the loop ends even if parent links form a
      // cycle.
      if (p && x.looping.count(*p) && x.looping.insert(ti).second) grew = true;
    }
  }

  for (size_t ti = 0; ti < n; ++ti) {
    const std::vector<Sample>& s = rec.tracks[ti].samples;
    if (s.empty()) continue;
    auto enter = [&](std::map<uint64_t, std::vector<size_t>>& into, uint64_t f) {
      if (f > rec.check_from) into[f].push_back(ti);
    };
    enter(x.mounts, s.front().frame);
    for (size_t k = 1; k < s.size(); ++k) {
      if (s[k].frame == s[k - 1].frame + 1) continue;
      // The vanish frame is the first one without a sample: samples on 4, 5 and 8 give a vanish at
      // 6 and a mount at 8.
      enter(x.vanishes, s[k - 1].frame + 1);
      enter(x.mounts, s[k].frame);
    }
    // A track still sampled on the last frame has not vanished; the run just ended.
    if (s.back().frame + 1 < rec.frame_count) enter(x.vanishes, s.back().frame + 1);
  }
  for (auto* frames : {&x.mounts, &x.vanishes}) {
    for (auto& [f, list] : *frames) {
      std::sort(list.begin(), list.end());
      // A copy, because the list is being rearranged while the predicate looks up ancestors.
      const std::set<size_t> here(list.begin(), list.end());
      std::erase_if(list, [&](size_t ti) {
        return std::any_of(here.begin(), here.end(), [&](size_t a) { return track_has_ancestor(rec, ti, a); });
      });
    }
  }
  return x;
}

}  // namespace zarn
