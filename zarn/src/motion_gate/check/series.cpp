/*
 * Compares the step into each frame with the steps on either side of it and sorts one that stands
 * out into a flash or a snap. A second pass joins moving steps into runs and pairs neighbouring
 * runs that go the same way. It has to come second, because it leaves out what the first pass
 * claimed or reported. Both passes append to one list, which is put in frame order at the end.
 */
#include "zarn/src/motion_gate/check/series.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "zarn/src/motion_gate/check/kinds.h"

namespace zarn {
namespace {

ChannelValue minus(const ChannelValue& a, const ChannelValue& b) {
  ChannelValue out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = a[i] - b[i];
  return out;
}

float dot(const ChannelValue& a, const ChannelValue& b) {
  float s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

struct Scan {
  std::span<const ScanPoint> p;
  const ScanSettings& s;
  const ScanWeight& w;
  size_t n = p.size();
  std::set<size_t> claimed{};
  std::vector<ScanChange> out{};

  bool present(size_t i) const { return i < n && p[i].has_value(); }
  // The step into frame i; none unless both ends are present.
  std::optional<float> d(size_t i) const {
    if (i == 0 || !present(i) || !present(i - 1)) return std::nullopt;
    return channel_distance(*p[i - 1], *p[i]);
  }
  float d_or_zero(size_t i) const { return d(i).value_or(0.0f); }
  // A missing step is not rest; callers that accept a gap as rest test presence themselves.
  bool rests(size_t i) const {
    std::optional<float> v = d(i);
    return v && *v < s.rest_max;
  }

  void run() {
    if (n < 2) return;
    for (size_t i = 1; i < n; ++i)
      if (present(i) && present(i - 1)) visit(i);
    changes_twice();
    std::stable_sort(out.begin(), out.end(), [](const ScanChange& a, const ScanChange& b) { return a.frame < b.frame; });
  }

  void visit(size_t i) {
    const float e = w(i);
    if (!(e > 0)) return;
    const float u = *d(i);
    if (e * u < std::min(s.snap_min, s.change_min)) return;
    const float before = i >= 2 && present(i - 2) ? *d(i - 1) : 0.0f;
    const float after = i + 1 < n && present(i + 1) ? *d(i + 1) : 0.0f;
    // To stand out, a step must be more than four times its neighbour: at u = 2 the neighbour must
    // stay under 0.5. A missing neighbour counts as 0.
    const float q = u / 4;
    if (q > before && leaving_rest(i, e, u)) return;
    if (!(q > after) || claimed.count(i)) return;
    if (arriving_at_rest(i, e, u)) return;
    if (e * u >= s.snap_min && q > before) out.push_back({gate_kind::kSnap, i, i - 1, i, u});
  }

  // A value that leaves its course and comes back to where it settles.
  bool leaving_rest(size_t i, float e, float u) {
    size_t k = i + 1;
    const uint64_t window = std::min<uint64_t>(s.window, n);  // no wrap past the series
    const size_t limit = std::min<uint64_t>(uint64_t(i) + window + 1, n);
    while (k < limit) {
      if (!present(k)) break;
      // Ends at the first of two resting steps in a row, or at one resting step before a gap or
      // the end, so a single still frame in mid-motion does not stop the search.
      if (rests(k) && (k + 1 >= n || !present(k + 1) || rests(k + 1))) break;
      ++k;
    }
    const size_t to = std::min(k, n - 1);
    const ChannelValue& settled = present(to) ? *p[to] : *p[k - 1];
    // For 0, 1, 0, 0, 0 the step into frame 1 settles at 0 and m is 1, an excursion. For 0, 1, 1,
    // 1 it settles at 1, which lies on the segment, so m is 0 and the step is left for the snap
    // test.
    const float m = segment_distance(*p[i], *p[i - 1], settled);
    if (!(m >= u / 2 && e * m >= s.change_min)) return false;
    out.push_back({gate_kind::kFlash, i, i - 1, to, m});
    claimed.insert(i);
    // The step back is part of this flash.
    for (size_t f = i + 1; f <= to; ++f) {
      std::optional<float> back = d(f);
      if (back && *back >= u / 2) {
        claimed.insert(f);
        break;
      }
    }
    return true;
  }

  // A value that drifted away from rest and snapped back.
  bool arriving_at_rest(size_t i, float e, float u) {
    // The floor of 2 keeps c − 1 and c − 2 inside the series.
    const size_t lo = std::max<size_t>(s.window > i ? 0 : i - s.window, 2);
    std::optional<size_t> rest;
    for (size_t c = i - 1; c-- > lo;) {  // from i − 2 down to lo
      const bool here = present(c) && (rests(c) || !present(c - 1)) &&
                        (rests(c - 1) || !present(c - 1) || !present(c - 2));
      if (here) {
        rest = c;
        break;
      }
    }
    if (!rest) return false;
    // The drift must be slow next to the snap back. In 0, 0, 0, 0.3, 0.6, 0.9, 0 the rest is frame
    // 2, the drift steps of 0.3 stay under 0.45, and m is 0.9.
    for (size_t f = *rest + 1; f < i; ++f) {
      std::optional<float> step = d(f);
      if (!step || !(*step < u / 2)) return false;
    }
    const float m = segment_distance(*p[i - 1], *p[*rest], *p[i]);
    if (!(m >= u / 2 && e * m >= s.change_min)) return false;
    out.push_back({gate_kind::kFlash, i, *rest, i, m});
    claimed.insert(i);
    return true;
  }

  void changes_twice() {
    struct Run {
      size_t first, last;
    };
    std::vector<Run> runs;
    for (size_t f = 1; f < n; ++f) {
      std::optional<float> step = d(f);
      const bool moving = step && *step >= s.rest_max;
      if (!moving) continue;
      if (!runs.empty() && runs.back().last + 1 == f)
        runs.back().last = f;
      else
        runs.push_back({f, f});
    }
    for (size_t r = 0; r + 1 < runs.size(); ++r) {
      const Run a = runs[r], b = runs[r + 1];
      // Runs over steps 3–5 and 8–9 leave a gap of 2.
      const uint64_t gap = b.first - a.last - 1;
      if (gap < s.min_rest || gap > s.max_rest) continue;
      bool whole = true;
      for (size_t f = a.first; f <= b.last && whole; ++f) whole = present(f);
      if (!whole) continue;
      const ChannelValue& p0 = *p[a.first - 1];
      const ChannelValue& p1 = *p[a.last];
      const ChannelValue& p2 = *p[b.first - 1];
      const ChannelValue& p3 = *p[b.last];
      const float d1 = channel_distance(p1, p0), d2 = channel_distance(p3, p2);
      const float e = w(b.first);
      if (!(e * d1 >= s.change_min) || !(e * d2 >= s.change_min)) continue;
      // The cosine between the two changes must exceed 0.7, so their directions differ by at most
      // about 45 degrees.
      if (!(dot(minus(p1, p0), minus(p3, p2)) > 0.7f * d1 * d2)) continue;
      if (claimed.count(b.first)) continue;
      // Of three like changes in a row only the first pair is reported, since its anchor is the
      // first step of the next pair.
      const bool taken = std::any_of(out.begin(), out.end(),
                                     [&](const ScanChange& c) { return c.frame == a.first || c.frame == b.first; });
      if (taken) continue;
      out.push_back({gate_kind::kChangesTwice, b.first, a.first - 1, b.last, d1 + d2});
    }
  }
};

}  // namespace

float segment_distance(const ChannelValue& p, const ChannelValue& a, const ChannelValue& c) {
  const ChannelValue g = minus(c, a);
  const float l = dot(g, g);
  // Dividing by a length near zero would give a meaningless t, so a stands for the whole segment.
  if (l < 1e-12f) return std::sqrt(dot(minus(p, a), minus(p, a)));
  // Clamping makes a point past either end count: against a segment from 0 to 1, a value of 1.5 is
  // 0.5 away.
  const float t = std::clamp(dot(minus(p, a), g) / l, 0.0f, 1.0f);
  ChannelValue q{};
  for (size_t i = 0; i < q.size(); ++i) q[i] = p[i] - (a[i] + t * g[i]);
  return std::sqrt(dot(q, q));
}

std::vector<ScanChange> painted_value_scan(std::span<const ScanPoint> points, const ScanSettings& settings,
                                           const ScanWeight& weight) {
  Scan scan{.p = points, .s = settings, .w = weight};
  scan.run();
  return std::move(scan.out);
}

}  // namespace zarn
