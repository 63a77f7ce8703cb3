/*
 * Judges motion over many frames, where a single step tells little. The settling and stop-start
 * checks leave out tracks the index calls looping, while the loop check picks its tracks by their
 * phase readings and the wake check reads only the per-frame flags. Stop-start queues candidates,
 * which are still thinned out by family; the others append findings directly.
 */
#include "zarn/src/motion_gate/check/loops.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/number_text.h"
#include "zarn/src/motion_gate/check/kinds.h"
#include "zarn/src/motion_gate/check/marks.h"

namespace zarn {
namespace {

using namespace gate_kind;

// The largest change of opacity or geometry between two samples; NaN operands are passed over.
float change_between(const Sample& a, const Sample& b) {
  const float d[] = {std::fabs(b.opacity - a.opacity), std::fabs(b.rect.x - a.rect.x), std::fabs(b.rect.y - a.rect.y),
                     std::fabs(b.rect.w - a.rect.w), std::fabs(b.rect.h - a.rect.h)};
  // Opacity and points share one maximum, so an opacity step of 0.06 weighs as much as a move of
  // 0.06 pt.
  float m = 0;
  for (float v : d) m = std::fmax(m, v);
  return m;
}

bool phase_stays_at_one(const Track& t) {
  for (size_t i = 1; i < t.samples.size(); ++i)
    if (t.samples[i - 1].phase == 1.0f && t.samples[i].phase == 1.0f) return true;
  return false;
}


// Restarts in the direction of travel after a rest of 3 to half a second that followed at
// least 0.25 pt of travel.
std::vector<uint64_t> set_offs(const GateRecording& rec, const Track& t, bool along_x, uint64_t half_second) {
  std::vector<uint64_t> out;
  const Sample* prev = nullptr;
  uint64_t rest = 0;
  float travel = 0;
  int sign = 0;
  bool afresh = true;
  for (const Sample& s : t.samples) {
    const bool valid = s.frame > rec.check_from && s.opacity >= 0.25f && visible_on_screen(rec, s);
    if (!valid) {
      // Hidden or faint samples discard the whole state, so time spent out of sight never counts
      // as a rest.
      afresh = true;
      continue;
    }
    if (afresh || !prev) {
      prev = &s;
      rest = 0;
      travel = 0;
      sign = 0;
      afresh = false;
      continue;
    }
    // The step across a gap is unknown, so it is neither rest nor travel; what was gathered before
    // the gap is kept.
    if (s.frame != prev->frame + 1) {
      prev = &s;
      continue;
    }
    const float d = along_x ? s.rect.x - prev->rect.x : s.rect.y - prev->rect.y;
    if (std::fabs(d) < 0.005f) {
      ++rest;
    } else {
      const int now = d > 0 ? 1 : -1;
      if (rest >= 3) {
        // Moving 0.1 pt a frame for five frames, resting four and moving on the same way records
        // the frame of that first new step. A longer rest or a turn records nothing.
        if (rest <= half_second && now == sign && travel >= 0.25f) out.push_back(s.frame);
        // Cleared after any rest of three or more, so each set-off needs its own 0.25 pt before
        // it. Shorter rests let the travel run on.
        travel = 0;
      }
      travel += std::fabs(d);
      sign = now;
      rest = 0;
    }
    prev = &s;
  }
  return out;
}

}  // namespace

float wrap01(float x) {
  // fmod keeps the sign of x: -0.3 becomes 0.7. A tiny negative can round up to exactly 1, hence
  // the closed upper end.
  const float r = std::fmod(x, 1.0f);
  return r < 0 ? r + 1.0f : r;
}

void check_never_settles(CheckRun& run) {
  const GateRecording& rec = run.rec;
  const uint64_t half = run.index.half_second;
  const uint64_t last_script =
      run.index.script_frames.empty() ? 0 : *std::max_element(run.index.script_frames.begin(), run.index.script_frames.end());
  // The first test keeps the subtraction from wrapping on short runs. With a half of 30 and 200
  // frames the window starts at 170, and the last script event must lie before frame 140.
  if (!(rec.frame_count > half && rec.frame_count - half > last_script + half)) return;
  const uint64_t start = rec.frame_count - half;
  std::vector<std::optional<float>> speed(rec.tracks.size());
  for (size_t ti = 0; ti < rec.tracks.size(); ++ti) {
    if (run.index.looping.count(ti)) continue;
    const std::vector<Sample>& s = rec.tracks[ti].samples;
    // The binary search relies on samples being sorted by frame.
    auto it = std::lower_bound(s.begin(), s.end(), start, [](const Sample& x, uint64_t f) { return x.frame < f; });
    if (s.end() - it < 2) continue;
    float v = 0;
    bool seen = false;
    for (auto k = it; k != s.end(); ++k) {
      if (k != it) v = std::fmax(v, change_between(*(k - 1), *k));
      seen = seen || (k->opacity > 0.02f && visible_on_screen(rec, *k));
    }
    if (v > 0.05f && seen) speed[ti] = v;
  }
  for (size_t ti = 0; ti < rec.tracks.size(); ++ti) {
    if (!speed[ti]) continue;
    const std::optional<size_t>& p = rec.tracks[ti].parent;
    // Speeds for all tracks are known by now, so a child moving along with its parent is left out
    // whatever the track order.
    if (p && speed[*p]) continue;
    run.findings.push_back({kNeverSettles, short_key(rec.tracks[ti].key), start,
                            "still moving " + fixed_text(*speed[ti], 2) + " pt/frame in the last 0.5 s"});
  }
}

void check_loop_jumps(CheckRun& run) {
  const GateRecording& rec = run.rec;
  const uint64_t tenth = frames_floor(0.1, rec.fps);
  for (const Track& t : rec.tracks) {
    if (phase_stays_at_one(t)) continue;
    struct Step {
      uint64_t frame, gap;
      float delta;
    };
    std::vector<Step> steps;
    const Sample* a = nullptr;
    for (const Sample& b : t.samples) {
      if (std::isnan(b.phase)) continue;
      // Wrapping makes the restart an ordinary step: 0.95 to 0.05 gives 0.1. Readings more than a
      // tenth of a second apart form no step.
      if (a && b.frame - a->frame <= tenth) steps.push_back({b.frame, b.frame - a->frame, wrap01(b.phase - a->phase)});
      a = &b;
    }
    // A step is judged only when it and the one before both moved: a pause and the step after
    // it are not.
    std::vector<Step> kept;
    for (size_t j = 1; j < steps.size(); ++j)
      if (steps[j - 1].delta > 0 && steps[j].delta > 0) kept.push_back(steps[j]);
    std::vector<float> single;
    for (const Step& s : kept)
      if (s.gap == 1) single.push_back(s.delta);
    if (single.size() < 4) continue;
    std::sort(single.begin(), single.end());
    // The median, so that the jump being looked for hardly shifts the usual step it is measured
    // against.
    const float m = single[single.size() / 2];
    for (const Step& s : kept) {
      // With m at 0.02, a step of 0.12 over 3 frames is 0.06 off and is reported. Taking the
      // shorter way round lets a step that is 0.01 short, which wraps to 0.99, count as 0.01 off.
      const float r = wrap01(s.delta - float(s.gap) * m);
      if (!(std::min(r, 1.0f - r) > 0.03f)) continue;
      const std::string over = s.gap >= 2 ? " over " + std::to_string(s.gap) + " frames" : "";
      run.findings.push_back({kLoopJump, short_key(t.key), s.frame,
                              "phase stepped " + fixed_text(s.delta, 3) + over + " where it steps " + fixed_text(m, 3) +
                                  " a frame"});
      // Only the first jump of a track is reported.
      break;
    }
  }
}

void check_stop_start(CheckRun& run) {
  const GateRecording& rec = run.rec;
  const uint64_t two_seconds = frames_floor(2.0, rec.fps);
  for (size_t ti = 0; ti < rec.tracks.size(); ++ti) {
    if (run.index.looping.count(ti)) continue;
    const Track& t = rec.tracks[ti];
    for (bool along_x : {true, false}) {
      const std::vector<uint64_t> s = set_offs(rec, t, along_x, run.index.half_second);
      std::optional<size_t> c;
      // The earliest three set-offs that fit into two seconds make the case, unless a counting
      // mark lies among them. Adding 2 to k, not subtracting it from the size, keeps short lists
      // from wrapping.
      for (size_t k = 0; k + 2 < s.size() && !c; ++k)
        if (s[k + 2] - s[k] <= two_seconds && !counting_mark_within(rec, s[k], s[k + 2])) c = k;
      if (!c) continue;
      size_t count = 0;
      for (size_t k = *c; k < s.size(); ++k) count += s[k] - s[*c] <= two_seconds ? 1 : 0;
      run.stop_candidates.push_back({ti, short_key(t.key),
                                     std::string(along_x ? "x" : "y") + " rests and sets off again " +
                                         std::to_string(count) + " times in 2 s",
                                     kStopStart, s[*c]});
      // One candidate per track: y is tried only when x gave none.
      break;
    }
  }
}

void check_wakes_after_end(CheckRun& run) {
  const GateRecording& rec = run.rec;
  if (!rec.motion_end) return;
  const uint64_t e = *rec.motion_end, one = frames_floor(1.0, rec.fps);
  // Frames in the first second after the end are tolerated, so a run that stops sooner has nothing
  // to judge.
  if (!(e + one < rec.frame_count)) return;
  for (uint64_t f = e + one; f < rec.frame_count; ++f) {
    // The flags may cover fewer frames than the run; a frame beyond them counts as not asked for.
    if (f >= rec.frame_flag.size() || rec.frame_flag[f] == 0) continue;
    run.findings.push_back({kWakesAfterEnd, "frame", f,
                            "asked for a frame " + fixed_text(double(f - e) / rec.fps, 2) + " s after the motion ended"});
    return;
  }
}

}  // namespace zarn
