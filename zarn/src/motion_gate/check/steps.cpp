/*
 * Compares neighbouring samples of a track, one axis at a time, and queues candidates for motion
 * that looks broken. One pass judges single steps: a lone move between rests is a jump, an abrupt
 * change of speed a jerk. The other joins moving steps into runs and judges the shape of their
 * path. Step k leads from sample k − 1 to sample k and counts only if their frames are
 * consecutive. Steps are measured on the recorded rect, shapes on the path with scrolling taken
 * out.
 */
#include "zarn/src/motion_gate/check/steps.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/number_text.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/motion_gate/check/kinds.h"
#include "zarn/src/motion_gate/check/marks.h"
#include "zarn/src/motion_gate/check/message.h"

namespace zarn {
namespace {

using namespace gate_kind;

enum class Axis : uint8_t { X, Y, W, H };
constexpr Axis kAxes[] = {Axis::X, Axis::Y, Axis::W, Axis::H};
// Indexed by the Axis value, so the order must match the enum.
constexpr const char* kAxisNames[] = {"x", "y", "w", "h"};

float along(const GateRect& r, Axis a) {
  switch (a) {
    case Axis::X: return r.x;
    case Axis::Y: return r.y;
    case Axis::W: return r.w;
    case Axis::H: return r.h;
  }
  return 0;
}

bool positional(Axis a) { return a == Axis::X || a == Axis::Y; }

// The position within scrolled content (x and y), the size as laid out (w and h).
float path_value(const Sample& s, Axis a) {
  // Adding the offset cancels scrolling: a rect going from y 100 to 80 while the offset goes from
  // 0 to 20 stays at 100.
  if (a == Axis::X) return s.rect.x + s.offset_x;
  if (a == Axis::Y) return s.rect.y + s.offset_y;
  return along(s.rect, a);
}

float rect_area(const GateRect& r) { return r.w * r.h; }

struct StepCheck {
  CheckRun& run;
  const GateRecording& rec = run.rec;
  size_t ti = 0;
  const Track* t = nullptr;
  Axis axis = Axis::X;

  const std::vector<Sample>& s() const { return t->samples; }
  const char* name() const { return kAxisNames[size_t(axis)]; }

  bool valid(size_t k) const { return k >= 1 && k < s().size() && s()[k].frame == s()[k - 1].frame + 1; }
  float step(size_t k) const { return along(s()[k].rect, axis) - along(s()[k - 1].rect, axis); }

  // The part of `visible` inside the viewport.
  GateRect on_screen(const Sample& x) const {
    const float x0 = std::max(x.visible.x, 0.0f), y0 = std::max(x.visible.y, 0.0f);
    const float x1 = std::min(x.visible.x + x.visible.w, rec.viewport_w);
    const float y1 = std::min(x.visible.y + x.visible.h, rec.viewport_h);
    return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
  }
  // Movement beyond the viewport's edge does not show: a visible top going from −50 to −30 is
  // clamped to 0 both times, so its edge step is 0.
  float edge_between(const Sample& a, const Sample& b) const {
    if (b.frame != a.frame + 1) return 0;
    return along(on_screen(b), axis) - along(on_screen(a), axis);
  }
  float edge(size_t k) const { return edge_between(s()[k - 1], s()[k]); }

  bool script_near(uint64_t f) const { return mark_within(rec, f == 0 ? 0 : f - 1, f); }

  // Both samples must pass, so a step into or out of hiding is not judged.
  bool usable(size_t k) const {
    const Sample &a = s()[k - 1], &b = s()[k];
    if (!(b.frame > rec.check_from)) return false;
    for (const Sample* x : {&a, &b})
      if (x->has(sample_flag::kInstant) || x->has(sample_flag::kHeld) || !(x->opacity >= 0.25f) || !visible_on_screen(rec, *x))
        return false;
    return !(axis == Axis::H && b.has(sample_flag::kNoPop));
  }

  // The parent made the same step.
  bool parents_step(size_t k, float S) const {
    // Only positions follow a parent's move, so sizes never match here. If the parent lacks a
    // sample at either frame, the step stays with this element.
    if (!positional(axis) || !t->parent) return false;
    const Track& p = rec.tracks[*t->parent];
    const Sample *pa = p.sample_at(s()[k - 1].frame), *pb = p.sample_at(s()[k].frame);
    return pa && pb && std::fabs((along(pb->rect, axis) - along(pa->rect, axis)) - S) < 0.25f;
  }

  // Descendants that moved along with a clipped element.
  size_t carried(size_t k, float S, bool for_jump) const {
    if (!positional(axis)) return 0;
    const Sample &a = s()[k - 1], &b = s()[k];
    // Descendants matter only when part of the element is out of view: its own edge may then stand
    // still on screen while its content moves.
    const bool clipped = rect_area(a.rect) > on_screen_area(rec, a) + 1 || rect_area(b.rect) > on_screen_area(rec, b) + 1;
    if (!clipped) return 0;
    const uint64_t f = b.frame;
    size_t n = 0;
    for (const Track& d : rec.tracks) {
      if (!key_path_under(d.key, t->key)) continue;
      const Sample *da = d.sample_at(f - 1), *db = d.sample_at(f);
      if (!da || !db) continue;
      if (!(db->opacity > 0.02f) || !visible_on_screen(rec, *db)) continue;
      if (!(std::fabs((along(db->rect, axis) - along(da->rect, axis)) - S) < 0.25f)) continue;
      // A descendant seen in both frames must also have moved on screen by the step. One that has
      // just come into view has no earlier edge to compare, so its opacity and flags decide.
      if (da->opacity > 0.02f && visible_on_screen(rec, *da)) {
        if (!(std::fabs(edge_between(*da, *db) - S) < 0.25f)) continue;
      } else {
        if (!(db->opacity >= 0.25f) || !db->has(sample_flag::kShown) || db->has(sample_flag::kLeaving) ||
            db->has(sample_flag::kNoPop))
          continue;
        if (for_jump && script_near(f)) continue;
      }
      ++n;
    }
    return n;
  }

  // On y, a neighbour that grew by the step and pushed this element along.
  bool pushed_by_neighbour(size_t k, float S) const {
    const uint64_t f = s()[k].frame;
    const GateRect& me = s()[k - 1].rect;
    for (const Track& o : rec.tracks) {
      if (&o == t || key_path_under(o.key, t->key) || key_path_under(t->key, o.key)) continue;
      const Sample *oa = o.sample_at(f - 1), *ob = o.sample_at(f);
      if (!oa || !ob) continue;
      if (!(std::fabs((ob->rect.h - oa->rect.h) - std::fabs(S)) <= 0.25f)) continue;
      const float bottom_a = oa->rect.y + oa->rect.h, bottom_b = ob->rect.y + ob->rect.h;
      // A neighbour above that grows from 40 to 60 under a fixed top moves its bottom by 20, which
      // explains S = 20. One below that grows upward by 20 moves its top by −20, which explains S
      // = −20.
      const bool above = bottom_a <= me.y + 0.5f && std::fabs((bottom_b - bottom_a) - S) <= 0.25f;
      const bool below = oa->rect.y >= me.y + me.h - 0.5f && std::fabs((ob->rect.y - oa->rect.y) - S) <= 0.25f;
      if (above || below) return true;
    }
    return false;
  }

  // The text grew at this frame (typing).
  bool text_grew(uint64_t f) const {
    for (size_t i = 1; i < t->texts.size(); ++i)
      if (t->texts[i].frame == f && t->texts[i].text.starts_with(t->texts[i - 1].text)) return true;
    return false;
  }

  void queue(std::string_view kind, uint64_t frame, std::string message) {
    run.series_candidates.push_back({ti, short_key(t->key), std::move(message), kind, frame});
  }

  void jump(size_t k, float S) {
    const Sample &a = s()[k - 1], &b = s()[k];
    const uint64_t f = b.frame;
    // Near a mark more is excused: a flag on either sample, or a path that stands still because
    // only the scroll offset changed.
    if (script_near(f)) {
      if (a.has(sample_flag::kNoJerk) || b.has(sample_flag::kNoJerk)) return;
      if (positional(axis) && std::fabs(path_value(b, axis) - path_value(a, axis)) < 0.25f) return;
    }
    if (text_grew(f) || parents_step(k, S)) return;
    if (axis == Axis::Y && script_near(f) && pushed_by_neighbour(k, S)) return;
    const size_t n = carried(k, S, true);
    // Without a carried descendant, the element's own visible edge must move at least 2 pt.
    if (!(std::fabs(edge(k)) >= 2.0f) && n == 0) return;
    std::string_view kind = kJump;
    if (axis == Axis::Y && n > 2 && b.visible.h + 1.0f < b.rect.h) kind = kOffsetJump;
    // Tested last so that it overrides the other kinds; it applies to the first step of a track
    // that began after check_from.
    if (k - 1 == 0 && a.frame > rec.check_from) kind = kAppearThenJump;
    std::string message = std::string(name()) + " " + fixed_text(along(a.rect, axis), 1) + " → " +
                          fixed_text(along(b.rect, axis), 1) + " (" + signed_fixed(S, 1) + " pt) in one frame";
    if (kind == kOffsetJump) message += ", carrying " + std::to_string(n) + " elements";
    queue(kind, f, std::move(message));
  }

  void jerk(size_t k, float S, float P) {
    if (parents_step(k, S)) return;
    // The change of speed must show on screen too, unless descendants were carried. Testing k > 1
    // first keeps edge(k − 1) from reading before the first sample.
    if (k > 1 && std::fabs(edge(k) - edge(k - 1)) <= 10.0f && carried(k, S, false) == 0) return;
    queue(kJerk, s()[k].frame,
          std::string(name()) + " step " + signed_fixed(P, 1) + " → " + signed_fixed(S, 1) + " pt/frame (" +
              fixed_text(double(P) * rec.fps, 0) + " → " + fixed_text(double(S) * rec.fps, 0) + " pt/s)");
  }

  void steps() {
    for (size_t k = 1; k < s().size(); ++k) {
      if (!valid(k) || !usable(k)) continue;
      const float S = step(k);
      // After a gap the previous step counts as 0. Steps of 0, 12, 0 give a jump; 3 then 15 give a
      // jerk, a change of 12; 0, 12, 12 give neither, so motion may start at full speed.
      const float P = valid(k - 1) ? step(k - 1) : 0.0f;
      const bool next_moves = valid(k + 1) && std::fabs(step(k + 1)) >= 0.5f;
      if (std::fabs(S) >= 2.0f && std::fabs(P) < 0.5f && !next_moves) {
        jump(k, S);
      } else if (!s()[k - 1].has(sample_flag::kNoJerk) && !s()[k].has(sample_flag::kNoJerk) && std::fabs(S) >= 0.5f &&
                 std::fabs(P) >= 0.5f && std::fabs(S - P) > 10.0f) {
        jerk(k, S, P);
      }
    }
  }

  // One motion run: the steps first … last (indexes into the samples), judged for its shape.
  void shape(size_t first_step, size_t last_step) {
    if (last_step - first_step + 1 < 3) return;
    const size_t r0 = first_step - 1;
    const uint64_t first = s()[r0].frame, last = s()[last_step].frame;
    if (!(last > rec.check_from)) return;
    bool seen = false;
    // One moving step that ends in view is enough to judge the whole run, while a single instant
    // or held sample drops it.
    for (size_t k = first_step; k <= last_step; ++k)
      seen = seen || (std::fabs(step(k)) > 0.01f && s()[k].opacity >= 0.25f && visible_on_screen(rec, s()[k]));
    if (!seen) return;
    for (size_t k = r0; k <= last_step; ++k)
      if (s()[k].has(sample_flag::kInstant) || s()[k].has(sample_flag::kHeld)) return;
    if (mark_within(rec, first + 1, last)) return;

    std::vector<float> p;
    for (size_t k = r0; k <= last_step; ++k) p.push_back(path_value(s()[k], axis));
    std::vector<int> dirs;
    float ref = p[0];
    for (float v : p) {
      // ref stays put until the path is more than 0.05 away, so jitter is ignored but slow drift
      // adds up: 0, 0.03, 0.06 registers at 0.06.
      if (!(std::fabs(v - ref) > 0.05f)) continue;
      const int d = v > ref ? 1 : -1;
      ref = v;
      if (dirs.empty() || dirs.back() != d) dirs.push_back(d);
    }
    if (dirs.size() < 2) return;
    const size_t reversals = dirs.size() - 1;
    const float p0 = p.front(), pn = p.back(), travel = pn - p0;
    // With almost no net travel, the first direction taken stands in for it.
    const float dir = std::fabs(travel) > 0.5f ? (travel > 0 ? 1.0f : -1.0f) : float(dirs[0]);
    float over = 0, back = 0;
    for (float v : p) {
      // Both are measured along dir: the path 0, 110, 100 has over = 10, and 0, −5, 100 has back =
      // 5.
      over = std::max(over, (v - pn) * dir);
      back = std::max(back, (p0 - v) * dir);
    }
    const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
    const float range = *hi - *lo;
    const std::string a = name();
    std::string_view kind;
    std::string message;
    // The first match wins, so a path that both overshoots and wobbles is an overshoot. Requiring
    // travel also keeps the percentage from dividing by zero.
    if (std::fabs(travel) > 0.5f && over >= 1.0f) {
      kind = kOvershoot;
      message = a + " " + fixed_text(p0, 1) + " → " + fixed_text(pn, 1) + " passes its rest by " + fixed_text(over, 1) +
                " pt (" + fixed_text(double(over) * 100 / std::fabs(travel), 0) + "%)";
    } else if (reversals >= 2 && range >= 1.0f) {
      kind = kJiggle;
      message = a + " reverses " + std::to_string(reversals) + "× over " + fixed_text(range, 1) + " pt (" +
                fixed_text(p0, 1) + " → " + fixed_text(pn, 1) + ")";
    } else if (back >= 1.0f) {
      kind = kReversal;
      message = a + " " + fixed_text(p0, 1) + " → " + fixed_text(pn, 1) + " heads " + fixed_text(back, 1) +
                " pt the wrong way first";
    } else if (std::fabs(travel) <= 0.5f && range >= 1.0f) {
      // A round trip such as 0, 8, 0 lands here: one reversal is too few for a jiggle, and the
      // path never went behind its start.
      kind = kReversal;
      message = a + " goes " + fixed_text(range, 1) + " pt out from " + fixed_text(p0, 1) + " and back";
    } else {
      return;
    }
    queue(kind, first + 1,
          message + " over frames " + std::to_string(first + 1) + "–" + std::to_string(last));
  }

  // Runs of motion: from a step above 0.01 pt, on while at most 3 steps pass without one.
  void shapes() {
    bool in_run = false;
    size_t start = 0, last_moving = 0;
    auto end_run = [&] {
      // Ending at the last moving step leaves the trailing rest out of the run.
      if (in_run) shape(start, last_moving);
      in_run = false;
    };
    for (size_t k = 1; k < s().size(); ++k) {
      if (!valid(k)) {
        end_run();
        continue;
      }
      if (std::fabs(step(k)) > 0.01f) {
        if (!in_run) start = k;
        in_run = true;
        last_moving = k;
      } else if (in_run && k - last_moving > 3) {
        // Movement at step 5 and next at step 9 is one run; if step 9 is still too, the run ends
        // there.
        end_run();
      }
    }
    // Motion that lasts up to the final sample is still open here and would otherwise go unjudged.
    end_run();
  }
};

}  // namespace

void check_steps_and_shapes(CheckRun& run) {
  for (size_t ti = 0; ti < run.rec.tracks.size(); ++ti) {
    const Track& t = run.rec.tracks[ti];
    if (run.index.looping.count(ti) || t.samples.size() <= 2) continue;
    for (Axis a : kAxes) {
      // The checker holds a pointer into the recording, so the tracks must stay in place while it
      // runs.
      StepCheck c{run, run.rec, ti, &t, a};
      c.steps();
      c.shapes();
    }
  }
}

}  // namespace zarn
