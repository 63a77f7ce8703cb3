#include "zarn/src/motion_gate/check/painted.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "zarn/src/el/key_path.h"
#include "zarn/src/motion_gate/check/evidence.h"
#include "zarn/src/motion_gate/check/intent.h"
#include "zarn/src/motion_gate/check/kinds.h"
#include "zarn/src/motion_gate/check/marks.h"

namespace zarn {
namespace {

using namespace gate_kind;

// The frames of one track at which its paint can be compared: clearly visible, not leaving,
// not declared instant.
std::vector<PaintEntry> paint_entries(const GateRecording& rec, const Track& t) {
  std::vector<PaintEntry> out(rec.frame_count);
  for (size_t i = 0; i < t.samples.size() && i < t.paint.size(); ++i) {
    const Sample& s = t.samples[i];
    const PaintSample& p = t.paint[i];
    if (s.frame >= out.size() || !p.present() || s.frame < rec.check_from) continue;
    if (!(s.opacity >= 0.25f) || !visible_on_screen(rec, s)) continue;
    if (s.has(sample_flag::kLeaving) || s.has(sample_flag::kInstant) || p.instant != 0) continue;
    out[s.frame] = {&s, &p};
  }
  return out;
}

bool same_mix(float a, float b) { return a == b; }  // NaN differs

struct PaintedCheck {
  CheckRun& run;
  const GateRecording& rec;
  const ScanSettings settings;
  const size_t fill = *paint_channel_index("fill");
  const size_t text_color = *paint_channel_index("text-color");

  bool instant_frame(uint64_t f) const { return f < rec.instant.size() && rec.instant[f] != 0; }

  // The element's hover or press look moved while the value changed.
  bool interaction_moved(std::span<const PaintEntry> e, uint64_t from, uint64_t to) const {
    for (uint64_t f = std::max<uint64_t>(from, 1); f <= to && f < e.size(); ++f) {
      if (!e[f].holds() || !e[f - 1].holds()) continue;
      const PaintSample &a = *e[f - 1].paint, &b = *e[f].paint;
      if (!same_mix(a.hover_mix, b.hover_mix) || !same_mix(a.press_mix, b.press_mix)) return true;
    }
    return false;
  }

  bool explained(const Track& t, size_t c, std::span<const PaintEntry> e, const ScanChange& r) const {
    if (r.kind == kFlash && marks_within(rec, r.from + 1, r.to) > 1) return true;
    if (r.kind == kSnap && (mark_within(rec, r.frame == 0 ? 0 : r.frame - 1, r.frame) || instant_frame(r.frame)))
      return true;
    if (r.kind == kChangesTwice && mark_within(rec, r.from + 1, r.to)) return true;
    if (c == fill || c == text_color) {
      const bool moved = r.kind == kSnap ? r.frame >= 1 && interaction_moved(e, r.frame, r.frame)
                                         : interaction_moved(e, r.from + 1, r.to);
      if (moved) return true;
    }
    if (kind_opted_out(t, r.frame, r.kind)) return true;
    return std::any_of(rec.load_frames.begin(), rec.load_frames.end(),
                       [&](uint64_t l) { return l <= r.frame && r.frame <= l + 2; });
  }

  std::string message(std::string_view channel, std::span<const PaintEntry> e, const ScanChange& r) const {
    auto v = [&](uint64_t x) { return x < e.size() && e[x].holds() ? channel_value_text(*e[x].paint, channel) : "–"; };
    const std::string name(channel);
    if (r.kind == kSnap) return name + " " + v(r.frame - 1) + " → " + v(r.frame) + " in one frame";
    const std::string span = " over frames " + std::to_string(r.from) + "–" + std::to_string(r.to);
    if (r.kind == kFlash) {
      // A flash on leaving rest starts the frame before its excursion; one that snapped back
      // shows the value it drifted to.
      const std::string middle = r.from + 1 == r.frame ? v(r.frame) : v(r.frame - 1);
      return name + " " + v(r.from) + " → " + middle + " → " + v(r.to) + span;
    }
    return name + " " + v(r.from) + " → " + v(r.frame - 1) + ", rests, then → " + v(r.to) + span;
  }

  void track(size_t ti) {
    const Track& t = rec.tracks[ti];
    if (run.index.looping.count(ti) || t.paint.empty()) return;
    const std::vector<PaintEntry> e = paint_entries(rec, t);
    if (std::none_of(e.begin(), e.end(), [](const PaintEntry& x) { return x.holds(); })) return;
    std::vector<ScanPoint> points(e.size());
    for (size_t c = 0; c < PAINT_CHANNELS.size(); ++c) {
      const PaintChannel& channel = PAINT_CHANNELS[c];
      for (size_t f = 0; f < e.size(); ++f)
        points[f] = e[f].holds() && !((e[f].paint->skip_channels >> c) & 1) ? ScanPoint(channel_value(channel, *e[f].paint))
                                                                              : std::nullopt;
      const ScanWeight weight = [&](size_t i) { return step_weight(channel, e, i, rec.viewport_w, rec.viewport_h); };
      for (const ScanChange& r : painted_value_scan(points, settings, weight)) {
        if (explained(t, c, e, r)) continue;
        run.series_candidates.push_back({ti, short_key(t.key), message(channel.name, e, r), r.kind, r.frame});
      }
    }
  }
};

// An element that paints an opaque, sizeable area in a frame.
struct Painter {
  size_t track;
  uint32_t z;
  GateRect visible;
};

std::optional<Painter> painter_at(const GateRecording& rec, size_t ti, uint64_t f) {
  const Track& t = rec.tracks[ti];
  std::optional<size_t> i = t.index_at(f);
  if (!i || *i >= t.paint.size() || !t.paint[*i].present()) return std::nullopt;
  const Sample& s = t.samples[*i];
  const PaintSample& p = t.paint[*i];
  if (!(s.opacity >= 0.5f) || !visible_on_screen(rec, s)) return std::nullopt;
  if (s.flags & (sample_flag::kLeaving | sample_flag::kInstant | sample_flag::kNoPop)) return std::nullopt;
  if (!(p.fill.a > 0.6f || p.shows_image() || p.gradient_from.a > 0.6f)) return std::nullopt;
  if (std::max(s.visible.w, 0.0f) * std::max(s.visible.h, 0.0f) < 64.0f) return std::nullopt;
  return Painter{ti, p.z, s.visible};
}

float overlap(const GateRect& a, const GateRect& b) {
  // Where one side is not a number the other one's is used.
  auto lo = [](float p, float q) { return std::fmax(p, q); };
  auto hi = [](float p, float q) { return std::fmin(p, q); };
  const float w = hi(a.x + a.w, b.x + b.w) - lo(a.x, b.x), h = hi(a.y + a.h, b.y + b.h) - lo(a.y, b.y);
  return std::max(w, 0.0f) * std::max(h, 0.0f);
}

}  // namespace

ScanSettings painted_scan_settings(double fps) {
  ScanSettings s;
  s.min_rest = 2;
  s.max_rest = frames_round(0.25, fps);
  s.window = frames_round(0.4, fps);
  s.snap_min = 1.0f;
  s.change_min = 0.5f;
  s.rest_max = 0.04f;
  return s;
}

void check_painted_values(CheckRun& run) {
  if (run.rec.frame_count < 2) return;
  PaintedCheck c{run, run.rec, painted_scan_settings(run.rec.fps)};
  for (size_t ti = 0; ti < run.rec.tracks.size(); ++ti) c.track(ti);
}

void check_paint_order(CheckRun& run) {
  const GateRecording& rec = run.rec;
  const uint64_t n = rec.frame_count;
  const uint64_t w1 = frames_round(0.4, rec.fps);
  const uint64_t window = w1 == UINT64_MAX ? w1 : w1 + 1;
  auto painted = [&](uint64_t f) {
    std::vector<Painter> out;
    for (size_t ti = 0; ti < rec.tracks.size(); ++ti)
      if (std::optional<Painter> p = painter_at(rec, ti, f)) out.push_back(*p);
    return out;
  };
  auto above = [&](size_t t, size_t u, uint64_t g) -> std::optional<bool> {
    const PaintSample *a = rec.tracks[t].paint_at(g), *b = rec.tracks[u].paint_at(g);
    if (!a || !b) return std::nullopt;
    return a->z > b->z;
  };
  std::set<std::pair<size_t, size_t>> reported;
  std::vector<Painter> prev = rec.check_from < n ? painted(rec.check_from) : std::vector<Painter>{};
  for (uint64_t f = rec.check_from + 1; f < n; ++f) {
    std::vector<Painter> cur = painted(f);
    auto before = [&](size_t ti) -> const Painter* {
      for (const Painter& p : prev)
        if (p.track == ti) return &p;
      return nullptr;
    };
    for (size_t i = 0; i < cur.size(); ++i) {
      const Painter& t = cur[i];
      const Painter* t0 = before(t.track);
      if (!t0) continue;
      for (size_t j = i + 1; j < cur.size(); ++j) {
        const Painter& u = cur[j];
        const Painter* u0 = before(u.track);
        if (!u0) continue;
        const bool t_above = t.z > u.z;
        if (t_above == (t0->z > u0->z)) continue;
        if (overlap(t.visible, u.visible) < 64.0f || overlap(t0->visible, u0->visible) < 64.0f) continue;
        const std::string &tk = rec.tracks[t.track].key, &uk = rec.tracks[u.track].key;
        if (key_path_under(tk, uk) || key_path_under(uk, tk)) continue;
        if (mark_within(rec, f == 0 ? 0 : f - 1, f)) continue;
        const std::pair<size_t, size_t> pair{t.track, u.track};
        if (reported.count(pair)) continue;
        std::optional<uint64_t> back;
        for (uint64_t g = f + 1; g < std::min(window > UINT64_MAX - f ? n : f + window, n) && !back; ++g)
          if (std::optional<bool> o = above(t.track, u.track, g); o && *o != t_above) back = g;
        if (!back && f < rec.instant.size() && rec.instant[f] != 0) continue;
        const std::string_view kind = back ? kFlash : kSnap;
        const int64_t dt = std::llabs(int64_t(t.z) - int64_t(t0->z)), du = std::llabs(int64_t(u.z) - int64_t(u0->z));
        const Painter &r = dt >= du ? t : u, &o = dt >= du ? u : t;
        if (kind_opted_out(rec.tracks[r.track], f, kind)) continue;
        reported.insert(pair);
        std::string message = std::string("z-order: paints ") + (r.z > o.z ? "over " : "under ") +
                              short_key(rec.tracks[o.track].key) + " in one frame";
        if (back) message += ", and back at frame " + std::to_string(*back);
        run.series_candidates.push_back({r.track, short_key(rec.tracks[r.track].key), std::move(message), kind, f});
      }
    }
    prev = std::move(cur);
  }
}

}  // namespace zarn
