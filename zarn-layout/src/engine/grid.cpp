// Grid: explicit and implicit tracks, line-based and automatic placement, track sizing with
// intrinsic contributions, fr expansion and auto-track stretching, track and item alignment.
#include <limits>
#include <vector>

#include "zarn-base/src/saturate.h"
#include "zarn-layout/src/engine/algo.h"

namespace zarn::layout::detail {

namespace {

// Lays out a grid container by running a fixed series of steps over shared vectors of tracks and
// items, with index 0 for columns and 1 for rows. The entry function at the end expands the
// templates, collects the in-flow children, then has Grid place the items, size the columns, size
// the rows and align both axes. Rows come after columns because an item's height depends on the
// width of the columns it spans. A size-only run stops before alignment; a full run goes on to
// size, position and lay out each item, and leaves absolute children for last.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Tracks per axis, explicit and implicit together, as browsers cap their lines: placements
// beyond are clamped into the grid, repetitions stop at the cap.
constexpr int32_t kMaxTracks = 10000;

struct Track {
  TrackSize sizing;
  // The current size of the track. Sizing only ever raises it once it is initialised, and it is
  // the final size when sizing ends.
  float base = 0.0f;
  // How far the base may grow when free space is handed out; infinite for flexible tracks, and
  // kept at or above base.
  float limit = 0.0f;
  // Start of the track measured from the content box edge; the container's padding and border are
  // added later, when items are positioned.
  float offset = 0.0f;
  bool collapsed = false;  // an empty auto-fit repetition
  bool auto_fit = false;
};

struct GridItem {
  uint32_t node = 0;
  const FullStyle* s = nullptr;
  int32_t col = 0, col_span = 1;  // track indices in the implicit grid
  int32_t row = 0, row_span = 1;
  // Resolved three times: with no percentage base before placement, against the column span before
  // rows are sized, and against the full grid area for the final layout.
  Box box;
  // A negative value means not measured yet. A column contribution that comes out negative through
  // negative margins is therefore measured again on each request.
  float min_content[2] = {-1.0f, -1.0f};  // cached outer contributions per axis
  float max_content[2] = {-1.0f, -1.0f};
  float min_content_for = -2.0f;
};

// Resolved line placement along one axis, in explicit-grid line numbers (0-based start index and
// span); definite says whether the start is fixed.
struct AxisPlacement {
  bool definite = false;
  int32_t start = 0;
  int32_t span = 1;
};

// Turns a start/end pair into a 0-based start and a span of at least one. The start may be
// negative or lie past the explicit tracks; place_items turns such positions into implicit tracks.
AxisPlacement resolve_axis(const Line<GridPlacement>& p, int32_t explicit_tracks) {
  auto line_index = [&](const GridPlacement& g) -> std::optional<int32_t> {
    // Line number 0 names no line, so it falls through to automatic placement like any other kind
    // that is not a line.
    if (g.kind != GridPlacementKind::kLine || g.number == 0) return std::nullopt;
    if (g.number > 0) return int32_t(g.number) - 1;
    // Negative numbers count back from the last line. With 3 tracks, -1 gives 3 + 1 - 1 = 3, the
    // line after the last track, and -4 gives 0, the first line.
    return explicit_tracks + 1 + int32_t(g.number);
  };
  auto span_of = [](const GridPlacement& g) {
    return g.kind == GridPlacementKind::kSpan ? std::max<int32_t>(1, g.number) : 1;
  };
  std::optional<int32_t> s = line_index(p.start), e = line_index(p.end);
  AxisPlacement a;
  if (s && e) {
    // Lines given in reverse are swapped: 4 / 2 gives indices 3 and 1, so start 1 and span 2.
    // Equal lines would give an empty area and become a span of one.
    int32_t lo = std::min(*s, *e), hi = std::max(*s, *e);
    if (hi == lo) hi = lo + 1;
    a = {true, lo, hi - lo};
  } else if (s) {
    a = {true, *s, p.end.kind == GridPlacementKind::kSpan ? span_of(p.end) : 1};
  } else if (e) {
    int32_t span = p.start.kind == GridPlacementKind::kSpan ? span_of(p.start) : 1;
    a = {true, *e - span, span};
  } else {
    // With no line on either side only a span matters, and a span on the start side wins over one
    // on the end side.
    a = {false, 0, p.start.kind == GridPlacementKind::kSpan ? span_of(p.start) : span_of(p.end)};
  }
  return a;
}

// The grid areas placed so far, as rectangles: what it costs follows the items, never the
// size of the grid they span.
struct Occupancy {
  struct Area {
    // r and rs run along the axis on which the cursor opens new lines, c and cs along the other.
    // For column flow r is thus a column index and c a row index.
    int32_t r, c, rs, cs;
  };
  int32_t cols = 0;  // extent of the fixed axis when auto flow is by rows
  std::vector<Area> areas;
  // An area that overlaps the given one, or none.
  const Area* collision(int32_t r, int32_t c, int32_t rs, int32_t cs) const {
    // The ranges are half-open, so areas that merely touch do not collide. The result points into
    // the vector and is invalid after the next mark, which may reallocate it.
    for (const Area& a : areas) {
      if (r < a.r + a.rs && a.r < r + rs && c < a.c + a.cs && a.c < c + cs) return &a;
    }
    return nullptr;
  }
  void mark(int32_t r, int32_t c, int32_t rs, int32_t cs) { areas.push_back({r, c, rs, cs}); }
};

// Gives the size in pixels, or -1 when the track has to be sized from its content. Zero is a real
// fixed size, so callers test for negative values and not for falsy ones. A percentage is stored
// as a fraction and needs a known inner size: 0.5 of 400 is 200.
float track_fixed(const MinTrackSizing& m, OptF inner) {
  if (m.kind == MinTrackKind::kLength) return sane(m.value);
  if (m.kind == MinTrackKind::kPercent && inner) return sane(m.value) * *inner;
  return -1.0f;
}
float track_fixed(const MaxTrackSizing& m, OptF inner) {
  if (m.kind == MaxTrackKind::kLength) return sane(m.value);
  if (m.kind == MaxTrackKind::kPercent && inner) return sane(m.value) * *inner;
  return -1.0f;
}
bool is_flex(const TrackSize& t) { return t.max.kind == MaxTrackKind::kFraction; }
bool min_intrinsic(const TrackSize& t, OptF inner) { return track_fixed(t.min, inner) < 0.0f; }
// A flexible maximum is neither fixed nor intrinsic; it is resolved by the fr step. A percentage
// against an unknown size counts as intrinsic here.
bool max_intrinsic(const TrackSize& t, OptF inner) {
  return !is_flex(t) && track_fixed(t.max, inner) < 0.0f;
}

// Expands a template into tracks; repetitions of auto-fill/auto-fit repeat to fill `inner`.
// No more than kMaxTracks come out.
std::vector<Track> explicit_tracks(const std::vector<TrackListEntry>& list, OptF inner, OptF max_inner,
                                   float gap) {
  // The first loop adds up the tracks outside automatic repetition, since that sum decides how
  // much room the repetition has. The second loop builds the list in template order.
  std::vector<Track> out;
  float fixed_sum = 0.0f;
  int32_t fixed_count = 0;
  for (const TrackListEntry& e : list) {
    if (e.is_repeat && e.repeat.kind != RepeatKind::kCount) continue;
    const std::vector<TrackSize>* ts = nullptr;
    std::vector<TrackSize> one;
    if (e.is_repeat) ts = &e.repeat.tracks;
    else one.push_back(e.track), ts = &one;
    int32_t times = e.is_repeat ? e.repeat.count : 1;
    // The count is tested once per repetition, which bounds the work for huge repeat counts;
    // nothing is stored in this loop.
    for (int32_t r = 0; r < times && fixed_count < kMaxTracks; ++r) {
      for (const TrackSize& t : *ts) {
        float f = track_fixed(t.max, inner);
        float m = track_fixed(t.min, inner);
        fixed_sum += std::max(f, m) > 0.0f ? std::max(f, m) : 0.0f;
        ++fixed_count;
      }
    }
  }
  for (const TrackListEntry& e : list) {
    if (int32_t(out.size()) >= kMaxTracks) break;
    if (!e.is_repeat) {
      out.push_back({e.track});
      continue;
    }
    int32_t times = e.repeat.count;
    if (e.repeat.kind != RepeatKind::kCount) {
      // An unknown inner size falls back to the maximum size; when neither is known the repetition
      // appears once.
      OptF space = inner ? inner : max_inner;
      float rep = 0.0f;
      for (const TrackSize& t : e.repeat.tracks) {
        float f = track_fixed(t.max, space), m = track_fixed(t.min, space);
        // The larger of the fixed minimum and maximum counts, or whichever one is fixed. Tracks
        // with neither add zero.
        float v = f >= 0.0f ? (m >= 0.0f ? std::max(f, m) : f) : m;
        rep += std::max(v, 0.0f);
      }
      rep += gap * float(e.repeat.tracks.size());
      times = 1;
      if (space && rep > 0.0f) {
        float room = *space - fixed_sum - gap * float(fixed_count);
        // Every repeated track carries one gap in rep, and the last of them has none after it,
        // hence the extra gap added to the room. With 500 pixels, a gap of 10, one fixed track of
        // 100 and repeated tracks of 100: room is 390, rep is 110, and 400 / 110 rounds down to 3.
        // At least one repetition is kept even if it overflows.
        times = std::max<int32_t>(1, zarn::saturate_cast<int32_t>(std::floor((room + gap) / rep)));
      }
    }
    for (int32_t r = 0; r < times && int32_t(out.size()) < kMaxTracks; ++r) {
      for (const TrackSize& t : e.repeat.tracks) {
        Track tr{t};
        tr.auto_fit = e.repeat.kind == RepeatKind::kAutoFit;
        out.push_back(tr);
      }
    }
  }
  // A repetition is always appended whole, so the last one can run past the cap and is trimmed
  // here.
  if (int32_t(out.size()) > kMaxTracks) out.resize(size_t(kMaxTracks));
  return out;
}

TrackSize auto_track(const std::vector<TrackSize>& autos, int32_t index) {
  if (autos.empty()) return TrackSize::automatic();
  int32_t n = int32_t(autos.size());
  // The double remainder keeps negative indices in range. Tracks before the explicit grid count
  // backwards from -1, so with two patterns -1 picks the second and -2 the first.
  return autos[size_t(((index % n) + n) % n)];
}

// Working state for a single layout call. It borrows the tree, style and input by reference and
// must not outlive them. The entry function initialises it by position, so the order of the
// members matters.
struct Grid {
  const LayoutTree& tree;
  uint32_t node;
  const FullStyle& s;
  const LayoutInput& in;
  Box box;
  Size<OptF> inner;
  Size<AvailableSpace> avail;
  float gap[2] = {0.0f, 0.0f};
  std::vector<Track> tracks[2];  // 0 columns, 1 rows
  std::vector<GridItem> items;
  std::vector<uint32_t> absolutes;

  OptF inner_of(int axis) const { return axis == 0 ? inner.width : inner.height; }

  void place_items() {
    int32_t explicit_n[2] = {int32_t(tracks[0].size()), int32_t(tracks[1].size())};
    bool by_col = s.grid_auto_flow == GridAutoFlow::kColumn ||
                  s.grid_auto_flow == GridAutoFlow::kColumnDense;
    bool dense = s.grid_auto_flow == GridAutoFlow::kRowDense ||
                 s.grid_auto_flow == GridAutoFlow::kColumnDense;
    // Work in (major, minor) = flow axis swapped so that one routine serves both flows.
    int ma = by_col ? 0 : 1;  // axis along which the cursor advances to new lines
    int mi = 1 - ma;
    struct P {
      AxisPlacement a[2];
    };
    // Definite placements are clamped into a window of kMaxTracks tracks around the explicit
    // grid, so that the implicit grid never holds more.
    int32_t lo[2], hi[2];
    for (int ax = 0; ax < 2; ++ax) {
      // The window is exactly kMaxTracks wide. With 4 explicit tracks, extra is 9996 and the
      // window runs from -4998 to 5002.
      int32_t extra = kMaxTracks - explicit_n[ax];
      lo[ax] = -(extra / 2);
      hi[ax] = explicit_n[ax] + (extra - extra / 2);
    }
    std::vector<P> ps(items.size());
    // Starting from the explicit grid keeps it whole even if no item touches it. With two explicit
    // columns and an item starting at line -5, the start is 2 + 1 - 5 = -2, so min_line becomes
    // -2, the shift is 2, and the explicit columns move to indices 2 and 3.
    int32_t min_line[2] = {0, 0}, max_line[2] = {explicit_n[0], explicit_n[1]};
    for (size_t i = 0; i < items.size(); ++i) {
      ps[i].a[0] = resolve_axis(items[i].s->grid_column, explicit_n[0]);
      ps[i].a[1] = resolve_axis(items[i].s->grid_row, explicit_n[1]);
      for (int ax = 0; ax < 2; ++ax) {
        AxisPlacement& a = ps[i].a[ax];
        a.span = std::min(a.span, kMaxTracks);
        if (a.definite) {
          a.start = std::clamp(a.start, lo[ax], hi[ax] - 1);
          // The start is clamped first, so at least one track is left for the span.
          a.span = std::min(a.span, hi[ax] - a.start);
          min_line[ax] = std::min(min_line[ax], a.start);
          max_line[ax] = std::max(max_line[ax], a.start + a.span);
        } else {
          // An item without a fixed position still needs the grid to be as wide as its span, or it
          // could not fit on any line.
          max_line[ax] = std::max(max_line[ax], a.span);
        }
      }
    }
    // Shift so that implicit tracks before the explicit grid get indices from 0.
    int32_t shift[2] = {-min_line[0], -min_line[1]};
    for (P& p : ps) {
      for (int ax = 0; ax < 2; ++ax) {
        if (p.a[ax].definite) p.a[ax].start += shift[ax];
      }
    }
    Occupancy occ;
    occ.cols = std::min(max_line[mi] + shift[mi], kMaxTracks);
    // The first line from `line` on where the area is free, stepping past each area it meets;
    // when the grid is full to its cap, the last line (the item overlaps others there).
    auto free_line = [&](int32_t line, int32_t pos, int32_t rs, int32_t cs) {
      for (;;) {
        if (line + rs > kMaxTracks) return kMaxTracks - rs;
        const Occupancy::Area* hit = occ.collision(line, pos, rs, cs);
        if (!hit) return line;
        // Jumping to the end of the area that was hit always moves forward, because an overlapping
        // area ends after the current line. That is what ends the loop.
        line = hit->r + hit->rs;
      }
    };
    // 1. Items with both positions definite.
    for (P& p : ps) {
      // These go first because their place is not negotiable; the later steps must see them as
      // obstacles.
      if (p.a[0].definite && p.a[1].definite) {
        occ.mark(p.a[ma].start, p.a[mi].start, p.a[ma].span, p.a[mi].span);
      }
    }
    // 2. Items locked to a line of the major axis: the first free position past those placed
    // on that line before, the implicit grid growing as needed.
    std::vector<int32_t> line_cursor;
    for (P& p : ps) {
      if (!(p.a[ma].definite && !p.a[mi].definite)) continue;
      int32_t line = p.a[ma].start;
      if (int32_t(line_cursor.size()) <= line) line_cursor.resize(size_t(line) + 1, 0);
      // Sparse flow resumes after the last item locked to this line, while dense flow searches
      // from the start and can fill earlier holes. The cursor is kept for the starting line only;
      // other lines the item spans are guarded by the collision test.
      int32_t c = dense ? 0 : line_cursor[size_t(line)];
      for (;;) {
        if (c + p.a[mi].span > kMaxTracks) {
          c = kMaxTracks - p.a[mi].span;
          break;
        }
        const Occupancy::Area* hit = occ.collision(line, c, p.a[ma].span, p.a[mi].span);
        if (!hit) break;
        c = hit->c + hit->cs;
      }
      // The extent has to be widened before the next step, since the automatic cursor wraps at it.
      occ.cols = std::max(occ.cols, c + p.a[mi].span);
      p.a[mi] = {true, c, p.a[mi].span};
      line_cursor[size_t(line)] = c + p.a[mi].span;
      occ.mark(line, c, p.a[ma].span, p.a[mi].span);
    }
    // 3. The remaining items, by the auto-placement cursor.
    int32_t cur_line = 0, cur_pos = 0;
    for (P& p : ps) {
      if (p.a[ma].definite) continue;
      AxisPlacement m = p.a[mi];
      int32_t rs = p.a[ma].span;
      // Dense flow restarts the search for each item so that small items can fill holes left
      // earlier. Sparse flow never moves the line back, which keeps items in source order.
      if (dense) cur_line = 0, cur_pos = 0;
      if (m.definite) {
        // The fixed position lies behind the cursor, so staying on this line would put the item
        // before its predecessor.
        if (!dense && m.start < cur_pos) ++cur_line;
        cur_line = free_line(cur_line, m.start, rs, m.span);
        cur_pos = m.start + m.span;
        p.a[ma] = {true, cur_line, rs};
      } else {
        // The span must fit the extent; otherwise the wrap test below would succeed on each new
        // line and the cursor would run all the way to the cap.
        int32_t span = std::min(m.span, std::max(occ.cols, 1));
        if (span > occ.cols) occ.cols = span;
        for (;;) {
          // The cap is reached, so the item goes on the last lines that can hold it and may
          // overlap others.
          if (cur_line + rs > kMaxTracks) {
            cur_line = kMaxTracks - rs;
            cur_pos = 0;
            break;
          }
          if (cur_pos + span > occ.cols) {
            cur_pos = 0;
            ++cur_line;
            continue;
          }
          const Occupancy::Area* hit = occ.collision(cur_line, cur_pos, rs, span);
          if (!hit) break;
          cur_pos = hit->c + hit->cs;
        }
        p.a[mi] = {true, cur_pos, span};
        p.a[ma] = {true, cur_line, rs};
        cur_pos += span;
      }
      occ.mark(p.a[ma].start, p.a[mi].start, p.a[ma].span, p.a[mi].span);
    }
    // Tracks: implicit ones before, the explicit ones, implicit ones after.
    for (int ax = 0; ax < 2; ++ax) {
      int32_t needed = 0;
      for (const P& p : ps) needed = std::max(needed, p.a[ax].start + p.a[ax].span);
      needed = std::max(needed, explicit_n[ax] + shift[ax]);
      // The extent can be larger than any item's end, and those tracks must exist too.
      if (ax == mi) needed = std::max(needed, occ.cols);
      const std::vector<TrackSize>& autos = ax == 0 ? s.grid_auto_columns : s.grid_auto_rows;
      std::vector<Track> all;
      all.reserve(size_t(needed));
      for (int32_t i = 0; i < shift[ax]; ++i) {
        // The index passed runs from -shift up to -1, so the last automatic pattern sits next to
        // the explicit grid.
        all.push_back({auto_track(autos, i - shift[ax])});
      }
      for (const Track& t : tracks[ax]) all.push_back(t);
      while (int32_t(all.size()) < needed) {
        // Counts from 0 at the first track after the explicit grid, so the patterns start over
        // there.
        all.push_back({auto_track(autos, int32_t(all.size()) - shift[ax] - explicit_n[ax])});
      }
      tracks[ax] = std::move(all);
    }
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].col = ps[i].a[0].start;
      items[i].col_span = ps[i].a[0].span;
      items[i].row = ps[i].a[1].start;
      items[i].row_span = ps[i].a[1].span;
    }
    // Empty auto-fit tracks collapse: a running count of the items that start and end on
    // each track says which are used.
    for (int ax = 0; ax < 2; ++ax) {
      // The extra slot takes the end of items that reach the last track. With 4 tracks and an item
      // at 1 spanning 2, the entries are 0, 1, 0, -1, 0 and the running sum is 0, 1, 1, 0, so
      // tracks 0 and 3 are unused.
      std::vector<int32_t> starts(tracks[ax].size() + 1, 0);
      for (const GridItem& it : items) {
        int32_t st = ax == 0 ? it.col : it.row, sp = ax == 0 ? it.col_span : it.row_span;
        ++starts[size_t(st)];
        --starts[size_t(st + sp)];
      }
      int32_t covering = 0;
      for (size_t t = 0; t < tracks[ax].size(); ++t) {
        covering += starts[t];
        // Other empty tracks keep their size; only those from an auto-fit repetition are dropped.
        if (tracks[ax][t].auto_fit) tracks[ax][t].collapsed = covering == 0;
      }
    }
  }

  float gap_between(int ax, int32_t from, int32_t count) const {
    float g = 0.0f;
    for (int32_t i = from; i < from + count - 1; ++i) {
      if (!tracks[ax][size_t(i)].collapsed && !tracks[ax][size_t(i + 1)].collapsed) g += gap[ax];
    }
    return g;
  }

  float span_size(int ax, int32_t from, int32_t count) const {
    float v = gap_between(ax, from, count);
    for (int32_t i = from; i < from + count; ++i) v += tracks[ax][size_t(i)].base;
    return v;
  }

  // The grid area an item's percentages refer to while tracks are sized: nothing is known
  // while columns are sized, the column span while rows are. A percentage of a size still
  // being worked out counts as auto (zero for minimums, paddings and margins), so it never
  // feeds back into the track sizes as a fixed contribution.
  Size<OptF> sizing_area(const GridItem& it, int ax) const {
    if (ax == 0) return {std::nullopt, std::nullopt};
    return {span_size(0, it.col, it.col_span), std::nullopt};
  }

  // Outer contribution of an item along `ax` under min- or max-content (axis 1 uses the item's
  // column area width).
  float contribution(GridItem& it, int ax, bool max) {
    float& slot = max ? it.max_content[ax] : it.min_content[ax];
    // Only column contributions are reused. Row contributions depend on the sized columns and are
    // measured on each call.
    if (slot >= 0.0f && ax == 0) return slot;
    Size<OptF> known{std::nullopt, std::nullopt};
    Size<AvailableSpace> av;
    if (ax == 0) {
      av = {max ? AvailableSpace::max_content() : AvailableSpace::min_content(),
            AvailableSpace::max_content()};
    } else {
      float w = span_size(0, it.col, it.col_span);
      OptF styled_w = it.box.size.width;
      // A stretched item will get the width of its column area, so its height is measured at that
      // width. Otherwise text could wrap differently here than in the final layout and the row
      // would have the wrong height.
      bool stretch = !styled_w && !it.box.margin_auto.left && !it.box.margin_auto.right &&
                     justify_of(it) == ItemAlign::kStretch;
      if (stretch) known.width = std::max(0.0f, w - it.box.margin_w());
      av = {AvailableSpace::definite(std::max(0.0f, w - it.box.margin_w())),
            max ? AvailableSpace::max_content() : AvailableSpace::min_content()};
    }
    LayoutOutput o = measure_child(tree, it.node, known, sizing_area(it, ax), av, SizingMode::kInherentSize,
                                   ax == 0 ? RequestedAxis::kHorizontal : RequestedAxis::kVertical);
    // Margins are part of the contribution because the track has to hold the whole margin box.
    float v = ax == 0 ? o.size.width + it.box.margin_w() : o.size.height + it.box.margin_h();
    slot = v;
    return v;
  }

  float minimum_contribution(GridItem& it, int ax) {
    const Dimension& min_style = ax == 0 ? it.s->min_size.width : it.s->min_size.height;
    Overflow ov = ax == 0 ? it.s->overflow_x : it.s->overflow_y;
    float margins = ax == 0 ? it.box.margin_w() : it.box.margin_h();
    if (!min_style.is_auto()) {
      OptF m = ax == 0 ? it.box.min_size.width : it.box.min_size.height;
      // A percentage minimum without a known base is empty here and counts as zero, leaving just
      // the margins.
      return m.value_or(0.0f) + margins;
    }
    if (ov != Overflow::kVisible && ov != Overflow::kClip) {
      return (ax == 0 ? it.box.pb_w() : it.box.pb_h()) + margins;
    }
    return contribution(it, ax, false);
  }

  ItemAlign justify_of(const GridItem& it) const {
    ItemAlign a = it.s->justify_self ? it.s->justify_self->keyword : s.justify_items.keyword;
    if (a == ItemAlign::kNormal) a = ItemAlign::kStretch;
    return a;
  }
  ItemAlign align_of(const GridItem& it) const {
    ItemAlign a = it.s->align_self ? it.s->align_self->keyword : s.align_items.keyword;
    // With an aspect ratio, normal means start, so the height can follow from the width instead of
    // being pulled to the row height.
    if (a == ItemAlign::kNormal) a = it.box.aspect ? ItemAlign::kStart : ItemAlign::kStretch;
    return a;
  }

  // Works on one axis in stages: set bases and limits from fixed sizes, raise them by items
  // spanning one track, then by wider items, then let items push flexible tracks. After that the
  // free space goes to limits, then to fr tracks, then to auto tracks. Needs place_items to have
  // run, and for rows the column bases must be final, because they are read through span_size.
  void size_tracks(int ax) {
    std::vector<Track>& ts = tracks[ax];
    OptF space = inner_of(ax);
    AvailableSpace av = ax == 0 ? avail.width : avail.height;
    // Percentages of an indefinite container behave as auto.
    for (Track& t : ts) {
      float mn = track_fixed(t.sizing.min, space);
      float mx = track_fixed(t.sizing.max, space);
      t.base = mn >= 0.0f ? mn : 0.0f;
      // An infinite limit means not decided yet for intrinsic tracks; those get a finite one after
      // the single-span items. Flexible tracks keep theirs.
      t.limit = is_flex(t.sizing) ? kInf : (mx >= 0.0f ? mx : kInf);
      if (t.sizing.max.kind == MaxTrackKind::kFitContentLength ||
          t.sizing.max.kind == MaxTrackKind::kFitContentPercent) {
        t.limit = kInf;
      }
      // If the minimum is larger than the maximum, the minimum wins.
      if (t.limit < t.base) t.limit = t.base;
      if (t.collapsed) t.base = t.limit = 0.0f;
    }
    auto fit_limit = [&](const Track& t) -> float {
      if (t.sizing.max.kind == MaxTrackKind::kFitContentLength) return sane(t.sizing.max.value);
      if (t.sizing.max.kind == MaxTrackKind::kFitContentPercent) {
        return space ? sane(t.sizing.max.value) * *space : kInf;
      }
      return kInf;
    };
    // When the container itself is measured at min-content, automatic minimums use the full
    // min-content size of the items.
    bool under_min = av.kind == AvailableKind::kMinContent && !space;
    // Single-span items on non-flexible tracks.
    std::vector<float> limit_set(ts.size(), -1.0f);
    for (GridItem& it : items) {
      int32_t st = ax == 0 ? it.col : it.row, sp = ax == 0 ? it.col_span : it.row_span;
      if (sp != 1) continue;
      Track& t = ts[size_t(st)];
      // Flexible tracks are handled further down, where an item's need is shared by their factors.
      if (t.collapsed || is_flex(t.sizing)) continue;
      MinTrackKind mk = t.sizing.min.kind;
      if (track_fixed(t.sizing.min, space) < 0.0f) {
        float v;
        if (mk == MinTrackKind::kMaxContent) v = contribution(it, ax, true);
        else if (mk == MinTrackKind::kMinContent) v = contribution(it, ax, false);
        else v = under_min ? contribution(it, ax, false) : minimum_contribution(it, ax);
        t.base = std::max(t.base, v);
      }
      if (max_intrinsic(t.sizing, space)) {
        MaxTrackKind k = t.sizing.max.kind;
        float v = k == MaxTrackKind::kMinContent ? contribution(it, ax, false)
                                                 : contribution(it, ax, true);
        if (k == MaxTrackKind::kFitContentLength || k == MaxTrackKind::kFitContentPercent) {
          // The fit-content argument caps the max-content size but never goes below min-content.
          // For an argument of 200, content of 80 to 300 gives min(300, max(200, 80)) = 200, and
          // content of 250 to 300 gives 250.
          v = std::min(v, std::max(fit_limit(t), contribution(it, ax, false)));
        }
        limit_set[size_t(st)] = std::max(limit_set[size_t(st)], v);
      }
    }
    for (size_t i = 0; i < ts.size(); ++i) {
      if (limit_set[i] >= 0.0f) ts[i].limit = limit_set[i];
      else if (ts[i].limit == kInf && !is_flex(ts[i].sizing)) ts[i].limit = ts[i].base;
      if (ts[i].limit < ts[i].base) ts[i].limit = ts[i].base;
    }
    // Multi-span items not crossing flexible tracks, by increasing span.
    int32_t max_span = 1;
    for (const GridItem& it : items) max_span = std::max(max_span, ax == 0 ? it.col_span : it.row_span);
    // Narrow spans go first, so wider ones only ask for what the tracks do not already provide.
    for (int32_t span = 2; span <= max_span; ++span) {
      for (GridItem& it : items) {
        int32_t st = ax == 0 ? it.col : it.row, sp = ax == 0 ? it.col_span : it.row_span;
        if (sp != span) continue;
        bool crosses_flex = false;
        for (int32_t i = st; i < st + sp; ++i) crosses_flex |= is_flex(ts[size_t(i)].sizing);
        if (crosses_flex) continue;
        // The gaps inside the span already hold part of the item, so the tracks have to supply
        // only the rest.
        float g = gap_between(ax, st, sp);
        // Bases of tracks with intrinsic minimums.
        float need = minimum_contribution(it, ax) - g;
        distribute_span(ts, st, sp, need, true, space);
        float need_max = contribution(it, ax, true) - g;
        distribute_span(ts, st, sp, need_max, false, space);
      }
    }
    // Items crossing flexible tracks grow the flexible tracks' bases.
    for (GridItem& it : items) {
      int32_t st = ax == 0 ? it.col : it.row, sp = ax == 0 ? it.col_span : it.row_span;
      // Bases are read anew for each item, so growth caused by earlier items counts towards this
      // one.
      float fr_sum = 0.0f, base_sum = gap_between(ax, st, sp);
      for (int32_t i = st; i < st + sp; ++i) {
        const Track& t = ts[size_t(i)];
        base_sum += t.base;
        if (is_flex(t.sizing)) fr_sum += sane(t.sizing.max.value);
      }
      if (fr_sum <= 0.0f || (sp == 1 && false)) continue;
      float need = minimum_contribution(it, ax) - base_sum;
      if (need <= 0.0f) continue;
      for (int32_t i = st; i < st + sp; ++i) {
        Track& t = ts[size_t(i)];
        // A fixed minimum, as in minmax(0, 1fr), opts the track out, so content cannot widen it.
        // With intrinsic minimums, a need of 90 over 1fr and 2fr adds 30 and 60.
        if (is_flex(t.sizing) && min_intrinsic(t.sizing, space)) {
          t.base += need * sane(t.sizing.max.value) / fr_sum;
        }
      }
    }
    // Maximize tracks.
    float free = 0.0f;
    bool definite_free = space.has_value();
    auto used = [&]() {
      float v = gap_between(ax, 0, int32_t(ts.size()));
      for (const Track& t : ts) v += t.base;
      return v;
    };
    if (definite_free) free = *space - used();
    if (!definite_free && av.kind == AvailableKind::kMaxContent) {
      for (Track& t : ts) {
        // Under max-content there is no free space to share; each track simply takes its limit.
        if (!is_flex(t.sizing) && t.limit != kInf) t.base = std::max(t.base, t.limit);
      }
    } else if (!definite_free && av.kind == AvailableKind::kDefinite) {
      // The container has no size of its own, but the space around it bounds how far tracks may
      // grow towards their limits.
      float room = av.value - used();
      grow_to_limits(ts, room);
    } else if (definite_free && free > 0.0f) {
      grow_to_limits(ts, free);
    }
    // Expand flexible tracks.
    bool has_flex = false;
    for (const Track& t : ts) has_flex |= is_flex(t.sizing) && !t.collapsed;
    if (has_flex) {
      float fr;
      if (space) {
        fr = find_fr_size(ts, *space - gap_between(ax, 0, int32_t(ts.size())));
      } else if (av.kind == AvailableKind::kMinContent) {
        // Under min-content flexible tracks do not expand and keep the bases they got from the
        // items.
        fr = 0.0f;
      } else {
        fr = 0.0f;
        for (const Track& t : ts) {
          if (!is_flex(t.sizing) || t.collapsed) continue;
          float f = sane(t.sizing.max.value);
          // Finds the fr size at which no flexible track is smaller than its base. Factors below
          // one are not divided by, which would inflate the result.
          fr = std::max(fr, f > 1.0f ? t.base / f : t.base);
        }
        for (GridItem& it : items) {
          int32_t st = ax == 0 ? it.col : it.row, sp = ax == 0 ? it.col_span : it.row_span;
          float fr_sum = 0.0f, rest = gap_between(ax, st, sp);
          for (int32_t i = st; i < st + sp; ++i) {
            const Track& t = ts[size_t(i)];
            if (is_flex(t.sizing)) fr_sum += sane(t.sizing.max.value);
            else rest += t.base;
          }
          if (fr_sum <= 0.0f) continue;
          // What is left of the item's max-content size after gaps and inflexible tracks must come
          // from the fr tracks: 100 left over a factor sum of 2 asks for an fr of 50.
          float c = contribution(it, ax, true) - rest;
          fr = std::max(fr, fr_sum > 1.0f ? c / fr_sum : c);
        }
        if (av.kind == AvailableKind::kDefinite) {
          float limit_fr = find_fr_size(ts, av.value - gap_between(ax, 0, int32_t(ts.size())));
          // The content asks for fr, but the available space caps it.
          fr = std::min(fr, limit_fr);
        }
      }
      for (Track& t : ts) {
        if (is_flex(t.sizing) && !t.collapsed) {
          // Taking the larger value keeps a track from shrinking below its content-based size.
          t.base = std::max(t.base, fr * sane(t.sizing.max.value));
        }
      }
    }
    // Stretch auto tracks.
    ContentAlign ca = ax == 0 ? s.justify_content.keyword : s.align_content.keyword;
    // Runs after the fr step, so auto tracks share only what flexible tracks leave over. With 60
    // left and two auto tracks, each gains 30.
    if ((ca == ContentAlign::kNormal || ca == ContentAlign::kStretch) && space) {
      float f = *space - used();
      int32_t autos = 0;
      for (const Track& t : ts) autos += t.sizing.max.kind == MaxTrackKind::kAuto && !t.collapsed;
      if (f > 0.0f && autos > 0) {
        for (Track& t : ts) {
          if (t.sizing.max.kind == MaxTrackKind::kAuto && !t.collapsed) t.base += f / float(autos);
        }
      }
    }
  }

  // Raises the bases or the limits of the intrinsic tracks in a span until their sum covers need,
  // which excludes gaps. For bases the span must not contain flexible tracks: their infinite limit
  // would make the room infinite and turn the shares into NaN.
  void distribute_span(std::vector<Track>& ts, int32_t st, int32_t sp, float need, bool bases,
                       OptF space) {
    float have = 0.0f;
    std::vector<size_t> targets;
    for (int32_t i = st; i < st + sp; ++i) {
      const Track& t = ts[size_t(i)];
      have += bases ? t.base : t.limit;
      bool eligible = bases ? min_intrinsic(t.sizing, space) : max_intrinsic(t.sizing, space);
      if (eligible && !t.collapsed) targets.push_back(size_t(i));
    }
    float extra = need - have;
    // Tracks that already suffice are never reduced, and a span of fixed tracks lets the item
    // overflow.
    if (extra <= 0.0f || targets.empty()) return;
    if (bases) {
      // Grow bases up to their limits first, then beyond evenly.
      float room = 0.0f;
      for (size_t i : targets) room += std::max(0.0f, ts[i].limit - ts[i].base);
      // Bases 10 and 20 with limits of 30 and a need of 70 leave an extra of 40. The room is 30,
      // so both reach 30, and the remaining 10 adds 5 to each, giving 35 and 35.
      if (room > 0.0f) {
        float take = std::min(extra, room);
        float share = take / room;
        for (size_t i : targets) ts[i].base += std::max(0.0f, ts[i].limit - ts[i].base) * share;
        extra -= take;
      }
      if (extra > 0.0f) {
        for (size_t i : targets) ts[i].base += extra / float(targets.size());
      }
      // Growth beyond the limit pulls the limit along, so that it stays at or above the base.
      for (size_t i : targets) ts[i].limit = std::max(ts[i].limit, ts[i].base);
    } else {
      for (size_t i : targets) ts[i].limit += extra / float(targets.size());
    }
  }

  // Hands out equal shares in rounds, because tracks that reach their limit leave part of their
  // share over. With 100 free and rooms of 20 and 100, the first round gives 20 and 50, and the
  // second gives the last 30 to the second track. The small threshold ends the loop when only
  // rounding error remains.
  void grow_to_limits(std::vector<Track>& ts, float free) {
    for (int guard = 0; guard < 32 && free > 0.001f; ++guard) {
      int32_t growable = 0;
      for (const Track& t : ts) growable += !is_flex(t.sizing) && t.limit > t.base;
      if (growable == 0) break;
      float share = free / float(growable);
      for (Track& t : ts) {
        if (is_flex(t.sizing) || t.limit <= t.base) continue;
        float g = std::min(share, t.limit - t.base);
        t.base += g;
        free -= g;
      }
    }
  }

  // Finds the fr size that fills the space, which must already exclude gaps. A flexible track
  // whose share would be below its base is frozen at that base and the rest is divided again. With
  // 300 and two 1fr tracks of base 200 and 0, fr is first 150; the first track freezes, 100 is
  // left, and fr becomes 100.
  float find_fr_size(const std::vector<Track>& ts, float space) {
    std::vector<bool> inflexible(ts.size(), false);
    for (int guard = 0; guard < 32; ++guard) {
      float left = space, factors = 0.0f;
      for (size_t i = 0; i < ts.size(); ++i) {
        if (ts[i].collapsed) continue;
        if (is_flex(ts[i].sizing) && !inflexible[i]) factors += sane(ts[i].sizing.max.value);
        else left -= ts[i].base;
      }
      // The factor sum counts as at least one, so a lone 0.5fr track takes half the space and not
      // all of it.
      float fr = std::max(0.0f, left) / std::max(factors, 1.0f);
      bool changed = false;
      for (size_t i = 0; i < ts.size(); ++i) {
        if (is_flex(ts[i].sizing) && !inflexible[i] && !ts[i].collapsed &&
            fr * sane(ts[i].sizing.max.value) < ts[i].base) {
          inflexible[i] = true;
          changed = true;
        }
      }
      if (!changed) return fr;
    }
    return 0.0f;
  }

  // Turns sizes into offsets. The inner size of the axis must be set by now, as it is dereferenced
  // without a test.
  void align_tracks(int ax) {
    std::vector<Track>& ts = tracks[ax];
    float size = *inner_of(ax);
    float total = gap_between(ax, 0, int32_t(ts.size()));
    for (const Track& t : ts) total += t.base;
    float free = size - total;
    const ContentAlignment& ca = ax == 0 ? s.justify_content : s.align_content;
    ContentAlign k = ca.keyword;
    // The stretching has already been done on the track sizes, so what remains is placed from the
    // start.
    if (k == ContentAlign::kNormal || k == ContentAlign::kStretch) k = ContentAlign::kStart;
    if (k == ContentAlign::kFlexStart) k = ContentAlign::kStart;
    if (k == ContentAlign::kFlexEnd) k = ContentAlign::kEnd;
    int32_t count = 0;
    for (const Track& t : ts) count += !t.collapsed;
    float lead = 0.0f, between = 0.0f;
    // With safe alignment an overflowing grid stays at the start edge, so no content is pushed out
    // before it.
    if (!(free < 0.0f && ca.safety == AlignSafety::kSafe)) {
      switch (k) {
        case ContentAlign::kEnd:
          lead = free;
          break;
        case ContentAlign::kCenter:
          lead = free / 2.0f;
          break;
        case ContentAlign::kSpaceBetween:
          // Free space of 90 over 4 open tracks puts 30 between neighbours.
          if (free > 0.0f && count > 1) between = free / float(count - 1);
          break;
        case ContentAlign::kSpaceAround:
          // Each track gets half a share on both sides: 90 over 3 tracks gives 30 between them and
          // 15 at the edges.
          if (free > 0.0f && count > 0) between = free / float(count), lead = between / 2.0f;
          else lead = free / 2.0f;
          break;
        case ContentAlign::kSpaceEvenly:
          // The edges count as full gaps, so 80 over 3 tracks gives four spaces of 20.
          if (free > 0.0f) between = free / float(count + 1), lead = between;
          else lead = free / 2.0f;
          break;
        default:
          break;
      }
    }
    float pos = lead;
    for (size_t i = 0; i < ts.size(); ++i) {
      ts[i].offset = pos;
      // A collapsed track gets an offset but takes no room.
      if (ts[i].collapsed) continue;
      pos += ts[i].base;
      // The gap is added only when an open track follows, so collapsed tracks at the end leave no
      // trailing gap.
      bool next_open = false;
      for (size_t j = i + 1; j < ts.size(); ++j) {
        if (!ts[j].collapsed) {
          next_open = true;
          break;
        }
      }
      if (next_open) pos += gap[ax] + between;
    }
  }
};

}  // namespace

LayoutOutput compute_grid_layout(const LayoutTree& tree, uint32_t node, const FullStyle& s,
                                 const LayoutInput& in) {
  Grid g{tree, node, s, in, resolve_box(s, in.parent_size), {}, {}, {0, 0}, {}, {}, {}};
  const Box& box = g.box;
  float pbw = box.pb_w(), pbh = box.pb_h();
  Size<OptF> size = in.known_dimensions;
  if (in.sizing_mode == SizingMode::kInherentSize) {
    size = styled_known_size(box, size);
  }
  // Both sizes are fixed, so the children cannot change the answer and need not be visited.
  // Padding and border are the floor for the border box.
  if (in.run_mode == RunMode::kComputeSize && size.width && size.height) {
    LayoutOutput out;
    out.size = {std::max(*size.width, pbw), std::max(*size.height, pbh)};
    return out;
  }
  // From here sizes refer to the content box; padding and border are added back when the output is
  // built.
  g.inner = {opt_max(opt_sub(size.width, pbw), 0.0f), opt_max(opt_sub(size.height, pbh), 0.0f)};
  g.avail = {g.inner.width ? AvailableSpace::definite(*g.inner.width)
                           : avail_sub(in.available_space.width, box.margin_w() + pbw),
             g.inner.height ? AvailableSpace::definite(*g.inner.height)
                            : avail_sub(in.available_space.height, box.margin_h() + pbh)};
  g.gap[0] = std::max(0.0f, resolve_lp(s.gap.width, g.inner.width));
  g.gap[1] = std::max(0.0f, resolve_lp(s.gap.height, g.inner.height));
  g.tracks[0] = explicit_tracks(s.grid_template_columns, g.inner.width,
                                opt_sub(box.max_size.width, pbw), g.gap[0]);
  g.tracks[1] = explicit_tracks(s.grid_template_rows, g.inner.height,
                                opt_sub(box.max_size.height, pbh), g.gap[1]);
  uint32_t n = tree.child_count(tree.ctx, node);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = tree.child(tree.ctx, node, i);
    const FullStyle& cs = tree.style(tree.ctx, c);
    if (cs.display == Display::kNone) {
      hide_subtree(tree, c);
      continue;
    }
    // Absolute children take no cell and do not affect the tracks; they are laid out at the end
    // against the finished container.
    if (cs.position == Position::kAbsolute) continue;
    GridItem it;
    it.node = c;
    // The pointer is used until the last item is laid out, so the style returned by the tree must
    // stay valid for the whole call.
    it.s = &cs;
    it.box = resolve_box(cs, {std::nullopt, std::nullopt});
    g.items.push_back(it);
  }
  g.place_items();
  g.size_tracks(0);
  if (!g.inner.width) {
    float w = g.gap_between(0, 0, int32_t(g.tracks[0].size()));
    for (const Track& t : g.tracks[0]) w += t.base;
    // Limits apply to the border box, so padding and border are added for the clamp and removed
    // again. Tracks of 180 with 20 of padding and a minimum of 250 give an inner width of 230.
    g.inner.width = std::max(0.0f, clamp_mm(w + pbw, box.min_size.width, box.max_size.width) - pbw);
    // The ratio supplies a height before rows are sized, so they see a definite size and can
    // stretch or flex into it.
    if (box.aspect && !g.inner.height) {
      g.inner.height = std::max(0.0f, (*g.inner.width + pbw) / *box.aspect - pbh);
    }
  }
  // Item percentages of widths now resolve against their column areas.
  for (GridItem& it : g.items) it.box = resolve_box(*it.s, g.sizing_area(it, 1));
  g.size_tracks(1);
  if (!g.inner.height) {
    float h = g.gap_between(1, 0, int32_t(g.tracks[1].size()));
    for (const Track& t : g.tracks[1]) h += t.base;
    g.inner.height =
        std::max(0.0f, clamp_mm(h + pbh, box.min_size.height, box.max_size.height) - pbh);
  }
  LayoutOutput out;
  out.size = {*g.inner.width + pbw, *g.inner.height + pbh};
  // A size query needs no offsets and must not lay out the children.
  if (in.run_mode == RunMode::kComputeSize) return out;
  g.align_tracks(0);
  g.align_tracks(1);
  float ox = box.padding.left + box.border.left, oy = box.padding.top + box.border.top;
  Size<float> content{0.0f, 0.0f};
  for (GridItem& it : g.items) {
    float ax = g.tracks[0][size_t(it.col)].offset, ay = g.tracks[1][size_t(it.row)].offset;
    float aw = g.span_size(0, it.col, it.col_span), ah = g.span_size(1, it.row, it.row_span);
    // Percentages of a grid item refer to its grid area.
    Size<OptF> area{aw, ah};
    it.box = resolve_box(*it.s, area);
    Box& b = it.box;
    ItemAlign js = g.justify_of(it), as = g.align_of(it);
    // The ratio can complete a missing side from a styled one before the limits are applied and
    // stretching is considered.
    Size<OptF> known = apply_aspect(b.size, b.aspect);
    known.width = clamp_mm(known.width, b.min_size.width, b.max_size.width);
    known.height = clamp_mm(known.height, b.min_size.height, b.max_size.height);
    bool stretch_w = !known.width && js == ItemAlign::kStretch && !b.margin_auto.left &&
                     !b.margin_auto.right;
    if (stretch_w) {
      known.width = std::max(clamp_mm(aw - b.margin_w(), b.min_size.width, b.max_size.width), b.pb_w());
    }
    // This has to come before the test for vertical stretching, so that a height derived from the
    // width wins over the row height: a width of 200 with a ratio of 2 gives 100.
    if (!known.height && b.aspect && known.width) known.height = *known.width / *b.aspect;
    bool stretch_h = !known.height && as == ItemAlign::kStretch && !b.margin_auto.top &&
                     !b.margin_auto.bottom;
    if (stretch_h) {
      known.height = std::max(clamp_mm(ah - b.margin_h(), b.min_size.height, b.max_size.height), b.pb_h());
    }
    Size<float> sz;
    if (known.width && known.height) {
      sz = {*known.width, *known.height};
    } else {
      // At least one side is still open, so the content decides it. Known sides overwrite the
      // measured ones afterwards.
      LayoutOutput o = measure_child(
          tree, it.node, known, area,
          {AvailableSpace::definite(std::max(0.0f, aw - b.margin_w())),
           AvailableSpace::definite(std::max(0.0f, ah - b.margin_h()))},
          SizingMode::kInherentSize, RequestedAxis::kBoth);
      sz = o.size;
      if (known.width) sz.width = *known.width;
      if (known.height) sz.height = *known.height;
    }
    sz = {std::max(sz.width, b.pb_w()), std::max(sz.height, b.pb_h())};
    // Places the item on one axis and returns its border box start. The margins are passed by
    // reference, because auto margins take the free space and their final values are needed later.
    // With an area of 300 and a size of 100, two auto margins get 100 each.
    auto place = [](ItemAlign a, bool m0_auto, bool m1_auto, float start, float area_size,
                    float size, float& m0, float& m1) {
      float free = area_size - size - m0 - m1;
      if (m0_auto || m1_auto) {
        // Auto margins absorb only positive space; an item that is too large stays at the start of
        // its area.
        float f = std::max(free, 0.0f);
        if (m0_auto && m1_auto) m0 += f / 2.0f, m1 += f / 2.0f;
        else if (m0_auto) m0 += f;
        else m1 += f;
        return start + m0;
      }
      switch (a) {
        case ItemAlign::kEnd:
        case ItemAlign::kSelfEnd:
        case ItemAlign::kFlexEnd:
          // The free space already excludes both margins. For an area of 300, a size of 100 and
          // margins of 10 and 20 it is 170, so the item starts at 180 and its end margin fits
          // exactly.
          return start + free + m0;
        case ItemAlign::kCenter:
          return start + free / 2.0f + m0;
        default:
          return start + m0;
      }
    };
    Rect<float> m = b.margin;
    float x = ox + place(js, b.margin_auto.left, b.margin_auto.right, ax, aw, sz.width, m.left, m.right);
    float y = oy + place(as, b.margin_auto.top, b.margin_auto.bottom, ay, ah, sz.height, m.top, m.bottom);
    if (it.s->position == Position::kRelative) {
      OptF l0 = resolve_lpa(it.s->inset.left, aw), r0 = resolve_lpa(it.s->inset.right, aw);
      OptF t0 = resolve_lpa(it.s->inset.top, ah), b0 = resolve_lpa(it.s->inset.bottom, ah);
      // The left inset wins over the right one, and a right inset moves the item the other way.
      // The tracks are not affected, but the shifted position does count towards the content size.
      x += l0 ? *l0 : (r0 ? -*r0 : 0.0f);
      y += t0 ? *t0 : (b0 ? -*b0 : 0.0f);
    }
    // Stores the margins with the auto ones resolved, so that the child's layout receives the used
    // values.
    b.margin = m;
    perform_child_layout(tree, it.node, b, {x, y}, sz, area,
                         {AvailableSpace::definite(sz.width), AvailableSpace::definite(sz.height)});
    // x and y are measured from the container's border box, so the start padding and border are
    // already included; only those on the end side are added after the loop.
    content.width = std::max(content.width, x + sz.width + m.right);
    content.height = std::max(content.height, y + sz.height + m.bottom);
  }
  out.content_size = {content.width + box.padding.right + box.border.right,
                      content.height + box.padding.bottom + box.border.bottom};
  // Comes last because it needs the final container size, and it also receives the content size
  // gathered from the items.
  layout_absolute_children(tree, node, box, out.size, nullptr, &out.content_size);
  return out;
}

}  // namespace zarn::layout::detail
