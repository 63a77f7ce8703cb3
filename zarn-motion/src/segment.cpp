/*
 * Turns a transition into a closed-form curve of a lane's offset from its target, then evaluates
 * that curve at a given time. segment_from_transition picks the curve and fixes its coefficients
 * and end time; segment_sample reads only those, so samples can be taken in any order. Springs go
 * through segment_spring_build, whose per-thread memo keeps segments solved from time 0 and shifts
 * a copy to the requested start. What each c[] slot means depends on the kind, so the code that
 * fills a kind and the case that samples it must change together.
 */
#include "zarn-motion/src/segment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zarn-base/src/log.h"

namespace zarn::motion {

namespace {

// In seconds. The Decay case of segment_from_transition has its own literal 120.0, which does not
// follow this constant.
constexpr double kMaxSettle = 120.0;

MotionSegment resting() { return MotionSegment{}; }

// A settle time that is not finite becomes the cap. A negative one, from a motion already within
// its epsilons, becomes 0.
double clamp_settle(double s) {
  if (!std::isfinite(s)) return kMaxSettle;
  return std::clamp(s, 0.0, kMaxSettle);
}

// Doubles from `from` until the bounds hold (or the cap is passed), then bisects down to the
// first time they hold.
template <class Holds>
double settle_search(double from, Holds holds) {
  double w = from;
  while (!holds(w)) {
    w *= 2.0;
    if (w > kMaxSettle) return kMaxSettle;
  }
  // Bisection needs a predicate that stays true once it is true. hi always satisfies it, so the
  // returned time does too.
  double lo = 0.0, hi = w;
  for (int i = 0; i < 40; ++i) {
    double mid = (lo + hi) / 2.0;
    if (holds(mid)) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

}  // namespace

Spring spring_new(float duration, float bounce) {
  // Written as a negated range test so that NaN fails it as well.
  if (!(duration > 0.0f && duration < 10000.0f)) fatal("spring duration must be positive seconds");
  if (!(std::fabs(bounce) < 1.0f)) fatal("spring bounce must be in (-1, 1)");
  return {duration, bounce};
}

// Unlike spring_new, this never aborts: an unusable duration gives an instant transition, and a
// bounce of 1.5 becomes 0.999.
Transition transition_spring_from_data(float duration, float bounce) {
  if (!(duration > 0.0f) || !std::isfinite(duration)) return Transition::instant();
  duration = std::min(duration, 9999.0f);
  if (std::isnan(bounce)) bounce = 0.0f;
  bounce = std::clamp(bounce, -0.999f, 0.999f);
  return Transition::spring({duration, bounce});
}

namespace {

// The spring's segment from time 0, with `end` its clamped settle time.
MotionSegment spring_from_zero(float duration, float bounce, float offset, float velocity, float value_eps,
                               float velocity_eps);

// A commit that changes one value on many nodes starts the same spring on each: the settle
// search runs once for them. Keyed by every input but the start, bit for bit. The lanes of such
// a commit ask for the same few keys in turn, so each entry remembers the one asked for after it,
// which is tried first.
struct SpringMemo {
  struct Entry {
    float in[6];
    MotionSegment from_zero;
    // Only a guess: the entry it points to may have been overwritten, so its key is compared
    // before use.
    size_t after = 0;
  };
  Entry entries[8];
  size_t used = 0, next = 0, last = 0;
};

bool same_bits(const float (&a)[6], const float (&b)[6]) { return std::memcmp(a, b, sizeof a) == 0; }

}  // namespace

MotionSegment segment_spring_build(float duration, float bounce, double start, float offset, float velocity,
                                   float value_eps, float velocity_eps) {
  // Nothing to move, so the memo is neither searched nor filled.
  if (offset == 0.0f && velocity == 0.0f) return resting();
  thread_local SpringMemo memo;
  const float in[6] = {duration, bounce, offset, velocity, value_eps, velocity_eps};
  size_t hit = memo.entries[memo.last].after;
  bool found = hit < memo.used && same_bits(memo.entries[hit].in, in);
  for (size_t i = 0; i < memo.used && !found; ++i) {
    if (same_bits(memo.entries[i].in, in)) {
      hit = i;
      found = true;
    }
  }
  if (!found) {
    // Slots are overwritten in the order they were filled, so the ninth distinct key replaces the
    // first.
    hit = memo.next;
    SpringMemo::Entry& e = memo.entries[hit];
    std::memcpy(e.in, in, sizeof in);
    e.from_zero = spring_from_zero(duration, bounce, offset, velocity, value_eps, velocity_eps);
    memo.next = (memo.next + 1) % std::size(memo.entries);
    memo.used = std::min(memo.used + 1, std::size(memo.entries));
  }
  // Links the previous request to this one, so it must run before last moves on. After lanes A, B,
  // C, D and A again, each entry points to the next and the following rows hit at the first try.
  memo.entries[memo.last].after = hit;
  memo.last = hit;
  const MotionSegment* from_zero = &memo.entries[hit].from_zero;
  // A rest segment keeps its default end of minus infinity and does not take this start.
  if (from_zero->kind == SegmentKind::Rest) return resting();
  MotionSegment s = *from_zero;
  s.start = start;
  s.end = start + from_zero->end;
  return s;
}

namespace {

MotionSegment spring_from_zero(float duration, float bounce, float offset, float velocity, float value_eps,
                               float velocity_eps) {
  const double start = 0;
  // A lane that is not a number away from its target cannot move there: it takes the target at
  // once instead of running two minutes of NaN frames.
  if (!std::isfinite(offset) || !std::isfinite(velocity)) return resting();
  // Springs checked by spring_new keep their values, whatever they are within its range. Values
  // outside it come only from data: they must not turn into NaN coefficients or a spring that
  // never settles, so they get the limits the data springs get.
  if (!(duration > 0.0f) || !std::isfinite(duration)) return resting();
  if (duration >= 10000.0f) duration = 9999.0f;
  if (std::isnan(bounce)) bounce = 0.0f;
  if (!(std::fabs(bounce) < 1.0f)) bounce = std::clamp(bounce, -0.999f, 0.999f);

  const float omega = kTwoPi / duration;
  // Zero bounce is critical damping. A bounce of 0.2 gives 0.8, which overshoots; -0.5 gives 1 /
  // 0.5 = 2, which creeps in without oscillating.
  const float zeta = bounce >= 0.0f ? 1.0f - bounce : 1.0f / (1.0f + bounce);
  const float x0 = offset, v0 = velocity;

  MotionSegment s;
  s.start = start;
  double settle = 0;
  const double eps = value_eps, veps = velocity_eps;

  // Close to 1 the other two forms divide by a frequency or a root difference that tends to zero,
  // so a narrow band takes the critical form.
  if (std::fabs(zeta - 1.0f) < 0.0001f) {
    s.kind = SegmentKind::Critical;
    const float b = v0 + omega * x0;
    s.c[0] = x0;
    s.c[1] = b;
    s.c[2] = b - omega * x0;
    s.c[3] = -omega * b;
    s.c[4] = omega;
    const double w = omega, c0 = s.c[0], c1 = s.c[1], c2 = s.c[2], c3 = s.c[3];
    // Times at which offset and velocity reach their turning points; -1 means there is none.
    const double tp = c1 == 0.0 ? -1.0 : 1.0 / w - c0 / c1;
    const double tv = c3 == 0.0 ? -1.0 : 1.0 / w - c2 / c3;
    auto x = [&](double t) { return (c0 + c1 * t) * std::exp(-w * t); };
    auto v = [&](double t) { return (c2 + c3 * t) * std::exp(-w * t); };
    auto holds = [&](double t) {
      double pb = std::fabs(x(t));
      // An offset crossing zero is small only for a moment, so a peak still ahead counts too. With
      // x0 = 10, w = 10 and v0 = -200, c1 is -100: the offset is 0 at 0.1 s but reaches about
      // -1.35 at 0.2 s. Without this the bisection could stop at the crossing.
      if (t < tp) pb = std::max(pb, std::fabs(x(tp)));
      double vb = std::fabs(v(t));
      if (t < tv) vb = std::max(vb, std::fabs(v(tv)));
      return pb <= eps && vb <= veps;
    };
    settle = holds(0.0) ? 0.0 : settle_search(std::max(1.0 / w, 0.001), holds);
  } else if (zeta < 1.0f) {
    s.kind = SegmentKind::Underdamped;
    const float wd = omega * std::sqrt(1.0f - zeta * zeta);
    const float zw = zeta * omega;
    const float a = x0;
    const float b = (v0 + zw * x0) / wd;
    s.c[0] = a;
    s.c[1] = b;
    s.c[2] = wd * b - zw * a;
    s.c[3] = -wd * a - zw * b;
    s.c[4] = zw;
    s.c[5] = wd;
    // The oscillation stays inside hypot(c0, c1) * exp(-zw * t), so the time to reach the epsilon
    // is a logarithm and needs no search. For duration 0.5, bounce 0.2, offset 100, no velocity
    // and epsilons 1/128 and 10/128, position takes about 0.99 s and velocity about 1.01 s; the
    // later one wins.
    const double pos = std::log(std::hypot(double(s.c[0]), double(s.c[1])) / eps);
    const double vel = std::log(std::hypot(double(s.c[2]), double(s.c[3])) / veps);
    const double m = std::isnan(vel) ? pos : std::max(pos, vel);
    settle = m / double(zw);
  } else {
    s.kind = SegmentKind::Overdamped;
    const float l = std::sqrt(zeta * zeta - 1.0f);
    const float r_fast = -(zeta + l) * omega;
    const float r_slow = -(zeta - l) * omega;
    // The share of the slow exponential; the fast one takes the rest, so that the two add up to x0
    // and their slopes to v0.
    const float e = (v0 - x0 * r_fast) / (r_slow - r_fast);
    s.c[0] = e;
    s.c[1] = x0 - e;
    s.c[2] = r_slow;
    s.c[3] = r_fast;
    const double c0 = s.c[0], c1 = s.c[1], rs = r_slow, rf = r_fast;
    auto holds = [&](double t) {
      const double ef = std::exp(rf * t), es = std::exp(rs * t);
      // Adding magnitudes ignores cancellation between the two terms, which keeps the bound
      // falling steadily, as the search requires.
      return std::fabs(c1) * ef + std::fabs(c0) * es <= eps &&
             std::fabs(c1 * rf) * ef + std::fabs(c0 * rs) * es <= veps;
    };
    settle = holds(0.0) ? 0.0 : settle_search(std::max(-1.0 / rs, 0.001), holds);
  }
  s.end = clamp_settle(settle);
  return s;
}

}  // namespace

MotionSegment segment_from_transition(const Transition& t, double start, float offset, float velocity,
                                      float value_eps, float velocity_eps) {
  switch (t.kind) {
    case TransitionKind::Spring:
      return segment_spring_build(t.param, t.extra, start, offset, velocity, value_eps, velocity_eps);
    case TransitionKind::Eased: {
      // A NaN duration counts as none: the value is at its target at once.
      if (!(t.param > 0.0f) || (offset == 0.0f && velocity == 0.0f)) return resting();
      if (!std::isfinite(offset) || !std::isfinite(velocity)) return resting();
      MotionSegment s;
      s.kind = SegmentKind::Eased;
      s.easing = t.easing;
      s.start = start;
      s.end = start + double(t.param);
      s.c[0] = offset;
      s.c[1] = t.param;
      s.c[2] = 1.0f / t.param;
      // Stored as a reciprocal so that sampling multiplies instead of dividing.
      s.c[3] = velocity;
      return s;
    }
    case TransitionKind::Decay: {
      if (velocity == 0.0f || !std::isfinite(velocity)) return resting();
      const float k = std::isnan(t.param) ? 0.001f : std::max(t.param, 0.001f);
      MotionSegment s;
      s.kind = SegmentKind::Decay;
      s.start = start;
      // The incoming offset is not used: the lane coasts to a target that lies velocity / k ahead,
      // and store_start_lane moves the target there with the same rate floor. At velocity 1000 and
      // k = 2 the offset starts at -500 and fades to 0.
      s.c[0] = -velocity / k;
      s.c[1] = k;
      const double pos = std::log(std::fabs(double(s.c[0])) / double(value_eps));
      const double vel = std::log(std::fabs(double(velocity)) / double(velocity_eps));
      const double m = std::isnan(vel) ? pos : std::max(pos, vel);
      double d = std::max(m / double(k), 0.0);
      s.end = start + (std::isnan(d) ? 120.0 : std::min(d, 120.0));
      return s;
    }
    case TransitionKind::Instant: return resting();
    case TransitionKind::Cubic: {
      // Zero offset and velocity do not mean rest here, because the end velocity in t.extra can
      // still move the lane.
      if (!(t.param > 0.0f) || !std::isfinite(offset) || !std::isfinite(velocity)) return resting();
      const float d = t.param, x0 = offset, v0 = velocity, v1 = t.extra;
      MotionSegment s;
      s.kind = SegmentKind::Cubic;
      s.start = start;
      s.end = start + double(d);
      s.c[0] = x0;
      s.c[1] = v0;
      // Solved so that the curve leaves x0 at v0 and arrives at offset 0 with velocity v1 after d
      // seconds. With x0 = 10, d = 2 and both velocities 0, c2 is -7.5 and c3 is 2.5, and 10 - 30
      // + 20 = 0 at the end.
      s.c[2] = (-3.0f * x0 - d * (v1 + 2.0f * v0)) / (d * d);
      s.c[3] = (2.0f * x0 + d * (v1 + v0)) / (d * d * d);
      s.c[4] = d;
      return s;
    }
  }
  return resting();
}

LaneSample segment_sample(const MotionSegment& s, double now) { return segment_sample(s, s.easing, now); }

LaneSample segment_sample(const LaneSegment& s, const Easing& easing, double now) {
  if (s.kind == SegmentKind::Rest) return {};
  // Relies on the enum order: kinds after Decay go on being sampled past their end, held at their
  // last instant, so a Cubic keeps reporting its end velocity.
  if (s.kind <= SegmentKind::Decay && now >= s.end) return {};
  // Subtracted in double before narrowing, so a large clock value does not cost precision. Before
  // the start the segment holds its initial state.
  const float t = static_cast<float>(std::max(now - s.start, 0.0));
  const float* c = s.c;
  switch (s.kind) {
    case SegmentKind::Rest: return {};
    case SegmentKind::Underdamped: {
      const float e = std::exp(-c[4] * t);
      const float co = std::cos(c[5] * t), si = std::sin(c[5] * t);
      return {e * (c[0] * co + c[1] * si), e * (c[2] * co + c[3] * si)};
    }
    case SegmentKind::Critical: {
      const float e = std::exp(-c[4] * t);
      return {e * (c[0] + c[1] * t), e * (c[2] + c[3] * t)};
    }
    case SegmentKind::Overdamped: {
      const float a = std::exp(c[2] * t), b = std::exp(c[3] * t);
      return {c[0] * a + c[1] * b, c[0] * c[2] * a + c[1] * c[3] * b};
    }
    case SegmentKind::Decay: {
      const float e = std::exp(-c[1] * t);
      return {c[0] * e, -c[1] * c[0] * e};
    }
    case SegmentKind::Eased: {
      const float sl = std::min(t, c[1]);
      // The product with the rounded reciprocal can land just above 1, which would make q
      // negative.
      const float p = std::min(sl * c[2], 1.0f);
      const EasingSample f = easing_eval(easing, p);
      const float q = 1.0f - p;
      // The starting velocity adds v * t * (1 - p)^2, which is zero in both value and slope at the
      // end. For v = 100 halfway through 0.5 s it adds 6.25 to the offset and -25 to the velocity.
      return {(1.0f - f.value) * c[0] + c[3] * sl * q * q, c[3] * q * (1.0f - 3.0f * p) - c[2] * f.slope * c[0]};
    }
    case SegmentKind::Cubic: {
      const float sl = std::min(t, c[4]);
      return {c[0] + sl * (c[1] + sl * (c[2] + sl * c[3])), c[1] + sl * (2.0f * c[2] + 3.0f * c[3] * sl)};
    }
  }
  return {};
}

}  // namespace zarn::motion
