/*
 * Supplies the lookups and small conversions with which a recording is read back. The Track
 * methods all go through index_at, a binary search that depends on samples being in increasing
 * frame order. The pointers and views handed out refer to the caller's data and hold only while it
 * is unchanged.
 */
#include "zarn/src/motion_gate/recording.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/saturate.h"
#include "zarn/src/motion_gate/check/raster.h"

namespace zarn {

GateRecording::GateRecording() = default;
GateRecording::~GateRecording() = default;
GateRecording::GateRecording(GateRecording&&) noexcept = default;
GateRecording& GateRecording::operator=(GateRecording&&) noexcept = default;

GateRecording gate_recording_new(float viewport_w, float viewport_h, double fps) {
  GateRecording r;
  r.viewport_w = viewport_w;
  r.viewport_h = viewport_h;
  r.fps = fps;
  return r;
}

std::optional<size_t> Track::index_at(uint64_t frame) const {
  auto it = std::lower_bound(samples.begin(), samples.end(), frame,
                             [](const Sample& s, uint64_t f) { return s.frame < f; });
  // The search stops at the first frame not before the wanted one, so a gap must be ruled out:
  // with frames 3, 4 and 7, asking for 5 lands on 7 and gives none.
  if (it == samples.end() || it->frame != frame) return std::nullopt;
  return size_t(it - samples.begin());
}

const Sample* Track::sample_at(uint64_t frame) const {
  std::optional<size_t> i = index_at(frame);
  return i ? &samples[*i] : nullptr;
}

const PaintSample* Track::paint_at(uint64_t frame) const {
  std::optional<size_t> i = index_at(frame);
  // The paint list may be shorter than the samples, and an entry may be an empty record; both give
  // null.
  if (!i || *i >= paint.size() || !paint[*i].present()) return nullptr;
  return &paint[*i];
}

std::string short_key(std::string_view key) {
  std::vector<size_t> starts;  // where each segment not beginning with "#" starts
  size_t start = 0;
  for (;;) {
    const size_t end = key.find('/', start);
    // The first test lets a trailing "/" count as an empty segment and keeps key[start] from
    // reading past the end.
    if (start == key.size() || key[start] != '#') starts.push_back(start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // With fewer than two such segments the whole key is the name, as for "app/#dup".
  if (starts.size() < 2) return std::string(key);
  return std::string(key.substr(starts[starts.size() - 2]));
}

std::vector<std::string_view> split_fields(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t at = text.find(separator);
    // Without a further separator this takes the whole rest, so even an empty text yields one
    // field.
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

uint64_t frames_floor(double seconds, double fps) { return saturate_cast<uint64_t>(std::floor(seconds * fps)); }

uint64_t frames_round(double seconds, double fps) { return round_saturate<uint64_t>(seconds * fps); }

float on_screen_area(const GateRecording& rec, const Sample& s) {
  const GateRect& v = s.visible;
  const float x0 = std::max(v.x, 0.0f), y0 = std::max(v.y, 0.0f);
  const float x1 = std::isnan(rec.viewport_w) ? v.x + v.w : std::min(v.x + v.w, rec.viewport_w);
  const float y1 = std::isnan(rec.viewport_h) ? v.y + v.h : std::min(v.y + v.h, rec.viewport_h);
  // A rectangle wholly off screen has its far edge before its near one; clamping each side stops
  // two negatives from making an area.
  return std::max(x1 - x0, 0.0f) * std::max(y1 - y0, 0.0f);
}

}  // namespace zarn
