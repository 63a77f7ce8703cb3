#include "zarn/src/motion_gate/check/regions.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <span>
#include <unordered_map>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/saturate.h"
#include "zarn/src/motion_gate/check/evidence.h"
#include "zarn/src/motion_gate/check/kinds.h"
#include "zarn/src/motion_gate/check/raster.h"
#include "zarn/src/motion_gate/check/series.h"

namespace zarn {
namespace {

using namespace gate_kind;

// Why a cell's change between frames f − 1 and f is explained.
namespace cell_bit {
constexpr uint8_t kExplained = 0x01;  // for every kind
constexpr uint8_t kFlashDeclared = 0x02;
constexpr uint8_t kSnapDeclared = 0x04;
constexpr uint8_t kChangeDeclared = 0x08;
constexpr uint8_t kMoved = 0x10;  // an element covering the cell changed
}  // namespace cell_bit

uint8_t kind_bits(std::string_view kind) {
  if (kind == kSnap) return cell_bit::kExplained | cell_bit::kSnapDeclared;
  if (kind == kFlash) return cell_bit::kExplained | cell_bit::kFlashDeclared;
  return cell_bit::kExplained | cell_bit::kChangeDeclared;
}

// The cell's colour as a channel point: toe-corrected Lab in units of 0.08.
ChannelValue cell_value(const RasterCell& c) {
  const float l = float(c.l) / 8192.0f, a = float(c.a) / 8192.0f, b = float(c.b) / 8192.0f;
  const float toe = lightness_toe(l);
  const float scale = l > 0.0001f ? toe / l : 0.0f;
  return {toe / 0.08f, a * scale / 0.08f, b * scale / 0.08f, 0, 0, 0};
}

bool same(float a, float b) { return a == b; }  // NaN differs from everything
bool same(const Color& a, const Color& b) {
  return same(a.r, b.r) && same(a.g, b.g) && same(a.b, b.b) && same(a.a, b.a);
}

bool paint_differs(const PaintSample& a, const PaintSample& b) {
  const bool colours = same(a.fill, b.fill) && same(a.border, b.border) && same(a.text_color, b.text_color) &&
                       same(a.shadow, b.shadow) && same(a.gradient_from, b.gradient_from) &&
                       same(a.outline, b.outline) && same(a.gradient_to, b.gradient_to);
  const bool values = same(a.radius, b.radius) && same(a.border_width, b.border_width) && same(a.blur, b.blur) &&
                      same(a.backdrop_blur, b.backdrop_blur) && same(a.shadow_blur, b.shadow_blur);
  bool effect = a.effect_on == b.effect_on;
  if (effect && a.effect_on)
    for (size_t i = 0; i < 4; ++i) effect = effect && same(a.effect[i], b.effect[i]);
  bool image = a.shows_image() == b.shows_image();
  if (image && a.shows_image()) image = a.image_id == b.image_id && a.image_revision == b.image_revision;
  return !(colours && values && effect && image);
}

// The paint of a track changed between frames f − 1 and f.
bool paint_changed(const Track& t, uint64_t f) {
  if (f == 0) return false;
  const PaintSample *a = t.paint_at(f - 1), *b = t.paint_at(f);
  return a && b && paint_differs(*a, *b);
}

const Sample* sample_before(const Track& t, uint64_t f, uint64_t back) { return f >= back ? t.sample_at(f - back) : nullptr; }

float movement(const Sample* a, const Sample* b) {
  if (!a || !b) return 0.0f;
  const float d[] = {std::fabs(b->rect.x - a->rect.x),       std::fabs(b->rect.y - a->rect.y),
                     std::fabs(b->rect.w - a->rect.w),       std::fabs(b->rect.h - a->rect.h),
                     std::fabs(b->visible.x - a->visible.x), std::fabs(b->visible.y - a->visible.y),
                     std::fabs(b->visible.w - a->visible.w), std::fabs(b->visible.h - a->visible.h),
                     100.0f * std::fabs(b->scale - a->scale)};
  return *std::max_element(d, d + 9);
}

float max_of(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

bool paints(const PaintSample& p) {
  for (const Color* c : {&p.fill, &p.border, &p.text_color, &p.shadow, &p.gradient_from, &p.outline})
    if (c->a > 0.05f) return true;
  return p.shows_image();
}

struct CellFinding {
  size_t cell = 0;
  ScanChange change;
};

struct Regions {
  const GateRecording& rec;
  const std::set<size_t>& looping;
  const std::vector<GateFinding>& findings;
  uint32_t cols = 0, rows = 0;
  std::unordered_map<uint64_t, std::vector<uint8_t>> masks{};
  std::vector<GateFinding> out{};

  const RasterCell& cell_at(uint64_t frame, size_t cell) const { return rec.rasters[frame]->cells[cell]; }

  bool ready() {
    if (rec.rasters.empty() || rec.rasters.size() < rec.frame_count) return false;
    for (uint64_t f = 0; f < rec.frame_count; ++f)
      if (!rec.rasters[f]) return false;
    cols = rec.rasters.front()->cols;
    rows = rec.rasters.front()->rows;
    return uint64_t(cols) * rows > 0 && rec.frame_count >= 2;
  }

  ScanSettings settings() const {
    ScanSettings s;
    s.min_rest = 2;
    s.max_rest = frames_round(0.25, rec.fps);
    s.window = frames_round(0.4, rec.fps);
    s.snap_min = 1.0f;
    s.change_min = 0.5f;
    s.rest_max = 0.06f;
    return s;
  }

  std::vector<size_t> changed_cells() const {
    const size_t n = size_t(cols) * rows;
    std::vector<uint8_t> changed(n, 0);
    for (uint64_t f = 1; f < rec.frame_count; ++f) {
      if (rec.rasters[f] == rec.rasters[f - 1]) continue;  // shared: nothing changed
      for (size_t c = 0; c < n; ++c) {
        if (changed[c] || cell_at(f, c) == cell_at(f - 1, c)) continue;
        if (channel_distance(cell_value(cell_at(f - 1, c)), cell_value(cell_at(f, c))) >= 0.5f) changed[c] = 1;
      }
    }
    std::vector<size_t> out;
    for (size_t c = 0; c < n; ++c)
      if (changed[c]) out.push_back(c);
    return out;
  }

  // Cell findings grouped by (anchor frame, kind), in that order.
  std::map<std::pair<uint64_t, std::string_view>, std::vector<CellFinding>> scan(const std::vector<size_t>& cells) const {
    std::map<std::pair<uint64_t, std::string_view>, std::vector<CellFinding>> groups;
    const ScanSettings s = settings();
    std::vector<ScanPoint> series(rec.frame_count);
    for (size_t c : cells) {
      for (uint64_t f = 0; f < rec.frame_count; ++f)
        series[f] = f >= rec.check_from ? ScanPoint(cell_value(cell_at(f, c))) : std::nullopt;
      for (const ScanChange& ch : painted_value_scan(series, s, [](size_t) { return 1.0f; }))
        groups[{ch.frame, ch.kind}].push_back({c, ch});
    }
    return groups;
  }

  bool group_excused(uint64_t g, std::string_view kind) const {
    if (g <= rec.check_from) return true;
    for (const GateMark& m : rec.marks)
      if (m.frame + 1 >= g && m.frame <= g) return true;
    for (uint64_t a : rec.load_frames)
      if (a <= g && g <= a + 2) return true;
    return kind == kSnap && g < rec.instant.size() && rec.instant[g] != 0;
  }

  void mark(std::vector<uint8_t>& mask, const GateRect& r, float margin, uint8_t bit) const {
    if (r.w <= 0 && r.h <= 0) return;
    auto first = [](float v) { return saturate_cast<uint32_t>(std::floor(std::max(v / kRasterCell, 0.0f))); };
    auto last = [](float v, uint32_t n) { return std::min(saturate_cast<uint32_t>(std::ceil(v / kRasterCell)), n); };
    const uint32_t c0 = first(r.x - margin), c1 = last(r.x + r.w + margin, cols);
    const uint32_t r0 = first(r.y - margin), r1 = last(r.y + r.h + margin, rows);
    for (uint32_t row = r0; row < r1; ++row)
      for (uint32_t col = c0; col < c1; ++col) mask[size_t(row) * cols + col] |= bit;
  }

  const std::vector<uint8_t>& mask_of(uint64_t f) {
    if (auto it = masks.find(f); it != masks.end()) return it->second;
    std::vector<uint8_t> mask(size_t(cols) * rows, 0);
    for (size_t ti = 0; ti < rec.tracks.size(); ++ti) explain(mask, ti, f);
    for (uint64_t tf = f == 0 ? 0 : f - 1; tf <= f; ++tf)
      if (tf < rec.title_rects.size() && rec.title_rects[tf]) mark(mask, *rec.title_rects[tf], 12, cell_bit::kExplained);
    return masks.emplace(f, std::move(mask)).first->second;
  }

  // What one element explains of the change into frame f.
  void explain(std::vector<uint8_t>& mask, size_t ti, uint64_t f) const {
    const Track& t = rec.tracks[ti];
    const Sample *s0 = sample_before(t, f, 2), *s1 = sample_before(t, f, 1), *s2 = t.sample_at(f),
                 *s3 = t.sample_at(f + 1);
    const PaintSample *p1 = f >= 1 ? t.paint_at(f - 1) : nullptr, *p2 = t.paint_at(f);
    float m = 0;
    for (const PaintSample* p : {p1, p2})
      if (p) m = max_of(m, 3 * p->blur + p->shadow_blur);
    m = std::max(m, 0.0f);
    const float d_prev = movement(s0, s1), d_cur = movement(s1, s2), d_next = movement(s2, s3);

    const bool changed = (s1 != nullptr) != (s2 != nullptr) || d_cur > 0.01f ||
                         (s1 && s2 && std::fabs(s1->opacity - s2->opacity) > 0.001f) || paint_changed(t, f);
    if (changed)
      for (const Sample* s : {s1, s2})
        if (s) mark(mask, s->visible, m, cell_bit::kMoved);

    std::vector<const Sample*> shown;
    for (const Sample* s : {s1, s2})
      if (s && s->opacity > 0.02f) shown.push_back(s);
    if (shown.empty()) return;

    const auto near = [&](const std::vector<TextEntry>& h) {
      return std::any_of(h.begin(), h.end(), [&](const TextEntry& e) { return e.frame + 1 >= f && e.frame <= f + 1; });
    };
    const float around = max_of(d_prev, d_next);
    const bool steady = near(t.texts) || near(t.texts_b) || (d_cur <= 3 * around + 2 && d_cur > 0.25f && around > 0.25f);
    const bool instant = shown.front()->has(sample_flag::kInstant) ||
                         (shown.size() == 2 && shown.back()->has(sample_flag::kInstant));
    uint8_t bits = 0;
    if (instant || steady || looping.count(ti)) bits |= cell_bit::kExplained;
    for (const PaintSample* p : {p1, p2}) {
      if (!p) continue;
      if (p->intent & 0x40) bits |= cell_bit::kFlashDeclared;
      if (p->intent & 0x30) bits |= cell_bit::kSnapDeclared;
      if (p->intent & 0x10) bits |= cell_bit::kChangeDeclared;
    }
    if (bits)
      for (const Sample* s : {s1, s2, s3})
        if (s) mark(mask, s->visible, m + 12, bits);
  }

  bool cell_explained(const CellFinding& cf, uint64_t g, std::string_view kind) {
    const ScanChange& ch = cf.change;
    if (kind != kFlash && (mask_of(g)[cf.cell] & cell_bit::kMoved)) return true;
    const uint64_t lo = std::min(g, std::max<uint64_t>(ch.from, 1)), hi = std::max(ch.to, g);
    for (uint64_t f = lo; f <= hi; ++f)
      if (mask_of(f)[cf.cell] & kind_bits(kind)) return true;
    if (kind == kChangesTwice)
      for (const GateMark& mk : rec.marks)
        if (ch.from <= mk.frame && mk.frame <= ch.to) return true;
    return false;
  }

  // 4-connected regions of the surviving cells, seeds in increasing cell order.
  std::vector<std::vector<size_t>> regions_of(const std::vector<CellFinding>& kept) const {
    std::map<size_t, size_t> at;  // cell -> index in `kept`
    for (size_t i = 0; i < kept.size(); ++i) at.emplace(kept[i].cell, i);
    std::set<size_t> taken;
    std::vector<std::vector<size_t>> out;
    for (const auto& [seed, index] : at) {
      if (taken.count(seed)) continue;
      std::vector<size_t> region;
      std::deque<size_t> todo{seed};
      taken.insert(seed);
      while (!todo.empty()) {
        const size_t c = todo.front();
        todo.pop_front();
        region.push_back(at.at(c));
        const uint32_t col = uint32_t(c % cols), row = uint32_t(c / cols);
        std::vector<size_t> next;
        if (col > 0) next.push_back(c - 1);
        if (col + 1 < cols) next.push_back(c + 1);
        if (row > 0) next.push_back(c - cols);
        if (row + 1 < rows) next.push_back(c + cols);
        for (size_t n : next)
          if (at.count(n) && taken.insert(n).second) todo.push_back(n);
      }
      if (region.size() > 1) out.push_back(std::move(region));
    }
    return out;
  }

  static bool overlaps(const GateRect& a, const GateRect& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0;
  }

  bool already_reported(std::string_view kind, uint64_t g, const GateRect& r) const {
    static constexpr std::string_view kSnapRelated[] = {kSnap,       kFadeSnap,  kPopIn,          kPopOut,  kCutExit,
                                                         kJump,       kOffsetJump, kAppearThenJump, kTextSwap};
    static constexpr std::string_view kFlashRelated[] = {kFlash, kFlicker};
    static constexpr std::string_view kChangeRelated[] = {kChangesTwice, kStopStart};
    const std::span<const std::string_view> related = kind == kSnap    ? std::span<const std::string_view>(kSnapRelated)
                                                      : kind == kFlash ? std::span<const std::string_view>(kFlashRelated)
                                                                       : std::span<const std::string_view>(kChangeRelated);
    for (const GateFinding& f : findings) {
      if (std::find(related.begin(), related.end(), f.kind) == related.end()) continue;
      if (f.frame + 1 < g || f.frame > g + 1) continue;
      for (const Track& t : rec.tracks) {
        if (short_key(t.key) != f.element) continue;
        const Sample* before = t.sample_at(g == 0 ? 0 : g - 1);
        const Sample* now = t.sample_at(g);
        if ((before && overlaps(before->visible, r)) || (now && overlaps(now->visible, r))) return true;
      }
    }
    return false;
  }

  std::optional<size_t> top_painter(uint64_t f, float x, float y) const {
    std::optional<size_t> best;
    uint32_t best_z = 0;
    for (size_t ti = 0; ti < rec.tracks.size(); ++ti) {
      const Track& t = rec.tracks[ti];
      const Sample* s = t.sample_at(f);
      const PaintSample* p = t.paint_at(f);
      if (!s || !p || !paints(*p) || !(s->opacity > 0.02f)) continue;
      const GateRect& v = s->visible;
      if (!(x >= v.x && x <= v.x + v.w && y >= v.y && y <= v.y + v.h)) continue;
      if (!best || p->z >= best_z) {
        best = ti;
        best_z = p->z;
      }
    }
    return best;
  }

  bool changed_at(size_t ti, uint64_t g) const {
    const Track& t = rec.tracks[ti];
    const Sample *a = g >= 1 ? t.sample_at(g - 1) : nullptr, *b = t.sample_at(g);
    if ((a != nullptr) != (b != nullptr)) return true;
    if (a && b &&
        !(a->rect.x == b->rect.x && a->rect.y == b->rect.y && a->rect.w == b->rect.w && a->rect.h == b->rect.h &&
          a->opacity == b->opacity))
      return true;
    return paint_changed(t, g);
  }

  std::string element_at(uint64_t g, const GateRect& r) const {
    const float x = r.x + r.w / 2, y = r.y + r.h / 2;
    const std::optional<size_t> before = g >= 1 ? top_painter(g - 1, x, y) : std::nullopt;
    const std::optional<size_t> now = top_painter(g, x, y);
    std::optional<size_t> named;
    if (before && changed_at(*before, g))
      named = before;
    else if (now && changed_at(*now, g))
      named = now;
    else
      named = before ? before : now;
    return (named ? short_key(rec.tracks[*named].key) : std::string("window")) + " (pixels)";
  }

  std::string colours(size_t cell, std::initializer_list<uint64_t> frames) const {
    std::string out;
    for (uint64_t f : frames) {
      if (!out.empty()) out += " → ";
      out += raster_cell_text(cell_at(std::min<uint64_t>(f, rec.frame_count - 1), cell));
    }
    return out;
  }

  void report(std::string_view kind, uint64_t g, const std::vector<CellFinding>& kept, const std::vector<size_t>& region) {
    uint32_t c0 = cols, c1 = 0, r0 = rows, r1 = 0;
    for (size_t i : region) {
      const uint32_t col = uint32_t(kept[i].cell % cols), row = uint32_t(kept[i].cell / cols);
      c0 = std::min(c0, col), c1 = std::max(c1, col), r0 = std::min(r0, row), r1 = std::max(r1, row);
    }
    const GateRect r{kRasterCell * float(c0), kRasterCell * float(r0), kRasterCell * float(c1 - c0 + 1),
                     kRasterCell * float(r1 - r0 + 1)};
    if (already_reported(kind, g, r)) return;
    size_t rep = region.front();
    for (size_t i : region)
      if (kept[i].change.magnitude >= kept[rep].change.magnitude) rep = i;
    const ScanChange& ch = kept[rep].change;
    const std::string text = kind == kSnap ? colours(kept[rep].cell, {g == 0 ? 0 : g - 1, g})
                                           : colours(kept[rep].cell, {ch.from, g, ch.to});
    std::string message = std::to_string(region.size()) + " cells (" + fixed_text(r.w, 0) + "×" + fixed_text(r.h, 0) +
                          " pt at " + fixed_text(r.x, 0) + "," + fixed_text(r.y, 0) + ") " + text + " over frames " +
                          std::to_string(ch.from) + "–" + std::to_string(ch.to);
    out.push_back({kind, element_at(g, r), g, std::move(message)});
  }

  void run() {
    if (!ready()) return;
    for (auto& [group, cells] : scan(changed_cells())) {
      const auto [g, kind] = group;
      if (group_excused(g, kind)) continue;
      std::vector<CellFinding> kept;
      for (const CellFinding& cf : cells)
        if (!cell_explained(cf, g, kind)) kept.push_back(cf);
      for (const std::vector<size_t>& region : regions_of(kept)) report(kind, g, kept, region);
    }
  }
};

}  // namespace

std::vector<GateFinding> check_regions(const GateRecording& rec, const std::set<size_t>& looping,
                                       const std::vector<GateFinding>& findings) {
  Regions r{.rec = rec, .looping = looping, .findings = findings};
  r.run();
  return std::move(r.out);
}

}  // namespace zarn
