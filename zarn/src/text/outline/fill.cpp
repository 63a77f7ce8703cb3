/*
 * Computes 8-bit coverage masks from banded outline records in two passes. The first depends only
 * on y: it moves and hints the pieces in the bands the rows reach, clips them to each row they
 * meet, solves where they enter and leave it, and keeps them sorted by smallest x with suffix
 * sums. The second walks the columns over that result, so it must follow a preparation of the same
 * outline at the same row centres. Both work in one scratch per thread, and threads draw their
 * jobs from an atomic counter.
 */
#include "zarn/src/text/outline/fill.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

constexpr float kHalf = 0.5f;         // the box: one pixel, hx = hw = 0.5
constexpr float kSubMargin = 0.015625f;  // 1/64 pixel around a monotone part's x range

// The preparation and the reuse test must share this expression, because the test compares its
// floats exactly.
float row_centre(float pen_y, uint32_t y, uint32_t k) { return pen_y - (float(y + k) + 0.5f); }

// The rows [first, end) whose box the piece's y extent [ylo, yhi] can meet.
void piece_rows(const FillScratch& s, float ylo, float yhi, uint32_t& first, uint32_t& end) {
  const uint32_t rows = uint32_t(s.row_centres.size());
  auto meets = [&](uint32_t k) { return yhi - s.row_centres[k] > -kHalf && ylo - s.row_centres[k] < kHalf; };
  // U_k falls by one a row: start from the estimate and settle on the exact tests.
  const double u0 = s.row_centres.empty() ? 0.0 : double(s.row_centres[0]);
  // The estimate is wide on purpose, so rounding cannot lose a row, and the loops below trim it.
  // With centres 9.5, 8.5 and so on, a piece from 3.2 to 5.7 gives a = 0 and b = 9, and the trim
  // leaves rows 4 to 6, whose boxes span 6 down to 3.
  const double a = std::floor(u0 - double(yhi) - 1.0) - 2.0, b = std::ceil(u0 - double(ylo)) + 2.0;
  first = uint32_t(std::clamp(a, 0.0, double(rows)));
  end = uint32_t(std::clamp(b, 0.0, double(rows)));
  while (first < end && !meets(first)) ++first;
  while (end > first && !meets(end - 1)) --end;
}

void add_row_piece(FillScratch& s, uint32_t piece, uint32_t k) {
  const FillPiece& pc = s.pieces[piece];
  const MovedPiece& m = pc.m;
  const float ly = s.row_centres[k];
  FillRowPiece rp;
  rp.piece = piece;
  rp.wlo = -kHalf;
  rp.whi = kHalf;
  // A connector is not cut at the band's rows. Any other piece is, so a curve held by two
  // neighbouring bands would add each of its parts once.
  if (!m.connector) {
    rp.wlo = std::max(rp.wlo, m.be0 - ly);
    rp.whi = std::min(rp.whi, m.be1 - ly);
  }
  rp.q1y = m.p0y - ly;
  rp.q2y = m.p1y - ly;
  rp.q3y = m.p2y - ly;
  rp.lo = std::max(rp.wlo, std::min(rp.q1y, rp.q3y));
  rp.hi = std::min(rp.whi, std::max(rp.q1y, rp.q3y));
  // A piece that merely touches the window has no height in it and leaves no row piece, not even
  // for the suffix sums.
  if (!(rp.lo < rp.hi)) return;
  rp.a2y = rp.q1y - 2.0f * rp.q2y + rp.q3y;
  rp.a1y = 2.0f * (rp.q2y - rp.q1y);
  const bool yr = rp.q3y >= rp.q1y;
  // A rising piece enters the window at lo and leaves at hi, a falling one the other way round, so
  // the parameter runs from tx to ty along the curve.
  rp.tx = outline_level_t(rp.a2y, rp.a1y, rp.q1y, rp.q3y, yr ? rp.lo : rp.hi, yr);
  rp.ty = outline_level_t(rp.a2y, rp.a1y, rp.q1y, rp.q3y, yr ? rp.hi : rp.lo, yr);
  // The two parameters can coincide although lo < hi. Such a piece has nothing to integrate, but
  // it is still stored, since its full_term counts for pixels to its left.
  if (rp.tx >= rp.ty) {
    rp.kind = RowPieceKind::Empty;
  } else if (pc.control_inside) {
    rp.kind = RowPieceKind::Monotone;
    const float a2x = m.p0x - 2.0f * m.p1x + m.p2x, a1x = 2.0f * (m.p1x - m.p0x);
    // With the control point's x between the ends, x never turns back along the curve, so its
    // values at tx and ty bound the part in this row. A curve that may bulge past its ends has no
    // such bound and becomes General.
    const float xa = (a2x * rp.tx + a1x) * rp.tx + m.p0x, xb = (a2x * rp.ty + a1x) * rp.ty + m.p0x;
    rp.sub_lo = std::min(xa, xb) - kSubMargin;
    rp.sub_hi = std::max(xa, xb) + kSubMargin;
    // What the box integral gives where the part lies wholly right: its inside part is 0.
    rp.part_term = coverage_fixed(0.0f + outline_right_part(rp.a2y, rp.a1y, rp.tx, rp.ty, kHalf));
  } else {
    rp.kind = RowPieceKind::General;
  }
  rp.full_term = coverage_fixed(outline_full_term(rp.q1y, rp.q3y, rp.wlo, rp.whi, kHalf));
  s.unsorted.push_back(rp);
  s.unsorted_rows.push_back(k);
}

}  // namespace

FillScratch& thread_fill_scratch() {
  thread_local FillScratch scratch;
  return scratch;
}

// Compares the row centres instead of y and pen_y, so a fill at another atlas row can reuse the
// work if its centres come out equal. Fewer rows than prepared also match, as a prefix. Mode and
// pen_x matter only to the integration. The texel snapshot is not compared, so the caller must
// know it is the same one.
bool outline_rows_prepared(const FillScratch& s, const OutlineFillParams& p, uint32_t y, uint32_t rows) {
  if (!s.prepared || s.record != p.record || s.hint != p.hint || s.scale != p.scale || s.radius != p.radius ||
      rows > s.row_centres.size())
    return false;
  const float pen_y = float(y) + p.pen_y;
  for (uint32_t k = 0; k < rows; ++k) {
    if (row_centre(pen_y, y, k) != s.row_centres[k]) return false;
  }
  return true;
}

void prepare_outline_rows(FillScratch& s, const OutlineSnapshot& texels, const OutlineFillParams& p, uint32_t y,
                          uint32_t rows) {
  s.prepared = true;
  s.record = p.record;
  s.hint = p.hint;
  s.scale = p.scale;
  s.radius = p.radius;
  s.row_centres.resize(rows);
  const float pen_y = float(y) + p.pen_y;
  for (uint32_t k = 0; k < rows; ++k) s.row_centres[k] = row_centre(pen_y, y, k);
  s.pieces.clear();
  s.piece_rows.clear();
  s.unsorted.clear();
  s.unsorted_rows.clear();
  s.row_bands.assign(size_t(rows) * 2, 0);
  s.row_start.assign(size_t(rows) + 1, 0);
  s.row_pieces.clear();
  s.suffix.clear();
  if (rows == 0) return;

  const OutlineHead head = outline_head(texels, p.record);
  const bool hinted = p.hint != 0;
  const OutlineHint h = hinted ? outline_hint_at(texels, p.hint) : OutlineHint{};
  const float reach = hinted ? kOutlineHintReach : 0.0f;
  for (uint32_t k = 0; k < rows; ++k) {
    s.row_bands[2 * k] = outline_band_low(head, s.row_centres[k], kHalf, p.radius, reach, p.scale);
    s.row_bands[2 * k + 1] = outline_band_high(head, s.row_centres[k], kHalf, reach, p.scale);
  }
  // Centres fall from row to row, so the last row sets the lowest band of the whole fill and row 0
  // the highest.
  const uint32_t bmin = outline_band_low(head, s.row_centres[rows - 1], kHalf, p.radius, reach, p.scale);
  const uint32_t bmax = outline_band_high(head, s.row_centres[0], kHalf, reach, p.scale);

  for (uint32_t band = bmin; band <= bmax; ++band) {
    float e0, e1;
    outline_band_edges(head, band, p.scale, e0, e1);
    // A band takes one texel: x is where its pieces start and y is their count. Each piece takes
    // two texels, hence the step of 2.
    const Texel entry = texels.texel(uint64_t(head.bands_at) + band);
    for (uint32_t i = 0; i < entry.y; ++i) {
      FillPiece pc;
      pc.m = outline_moved_piece(texels, uint64_t(entry.x) + 2ull * i, p.scale, p.radius, e0, e1,
                                 hinted ? &h : nullptr);
      pc.band = band;
      pc.xmin = std::min(pc.m.p0x, pc.m.p2x);
      pc.xmax = std::max(pc.m.p0x, pc.m.p2x);
      pc.control_inside = pc.m.p1x >= pc.xmin && pc.m.p1x <= pc.xmax;
      float ylo = std::min(pc.m.p0y, pc.m.p2y), yhi = std::max(pc.m.p0y, pc.m.p2y);
      if (!pc.m.connector) {
        ylo = std::max(ylo, pc.m.be0);
        yhi = std::min(yhi, pc.m.be1);
      }
      // This must precede piece_rows: a NaN would pass through its clamp, and converting that to
      // an integer is undefined.
      if (!std::isfinite(ylo) || !std::isfinite(yhi) || !std::isfinite(pc.xmin) || !std::isfinite(pc.xmax)) continue;
      uint32_t first, end;
      piece_rows(s, ylo, yhi, first, end);
      if (first >= end) continue;
      const uint32_t index = uint32_t(s.pieces.size());
      s.pieces.push_back(pc);
      s.piece_rows.push_back(first);
      s.piece_rows.push_back(end);
      for (uint32_t k = first; k < end; ++k) {
        // The loop spans the bands of all the rows, but a row may take only those its own box
        // reaches. That keeps a row's result independent of how many rows were prepared with it.
        if (band < s.row_bands[2 * k] || band > s.row_bands[2 * k + 1]) continue;
        add_row_piece(s, index, k);
      }
    }
  }

  // By row, keeping creation order; then each row by its pieces' smallest x.
  for (uint32_t k : s.unsorted_rows) ++s.row_start[k + 1];
  // The counts sit one place up, so the running sum turns them into starts: rows with 2, 0 and 3
  // pieces give 0, 2, 2, 5.
  for (uint32_t k = 0; k < rows; ++k) s.row_start[k + 1] += s.row_start[k];
  s.row_pieces.resize(s.unsorted.size());
  {
    std::vector<uint32_t>& at = s.work;
    // The work list serves here as each row's write position, which leaves row_start intact.
    at.assign(s.row_start.begin(), s.row_start.end() - 1);
    for (size_t i = 0; i < s.unsorted.size(); ++i) s.row_pieces[at[s.unsorted_rows[i]]++] = s.unsorted[i];
  }
  // Each row has one entry more than it has pieces, hence the k in base: starts 0, 2, 2, 5 give
  // bases 0, 3 and 4 and eight entries in all. The extra entry stays 0, for a pixel with no piece
  // wholly to its right.
  s.suffix.assign(s.row_pieces.size() + rows, 0);
  for (uint32_t k = 0; k < rows; ++k) {
    const auto first = s.row_pieces.begin() + s.row_start[k], end = s.row_pieces.begin() + s.row_start[k + 1];
    // The binary search in integrate_outline_rows relies on this ascending xmin.
    std::stable_sort(first, end, [&](const FillRowPiece& a, const FillRowPiece& b) {
      return s.pieces[a.piece].xmin < s.pieces[b.piece].xmin;
    });
    const uint32_t n = s.row_start[k + 1] - s.row_start[k], base = s.row_start[k] + k;
    // Signed terms are added modulo 2^32: full terms 5 and −3 give the sums 2, 4294967293 and 0.
    for (uint32_t i = n; i-- > 0;)
      s.suffix[base + i] = s.suffix[base + i + 1] + uint32_t(s.row_pieces[s.row_start[k] + i].full_term);
  }
}

void integrate_outline_rows(FillScratch& s, uint32_t mode, uint32_t x, uint32_t width, uint32_t rows,
                            std::vector<uint8_t>& output, float pen_x) {
  const size_t origin = output.size();
  // Every new byte starts at zero, and rows without pieces or beyond the prepared ones keep that
  // value.
  output.resize(origin + size_t(rows) * width, 0);
  const float pen = float(x) + pen_x;
  const bool subpixel = mode == 3;
  rows = std::min<uint32_t>(rows, uint32_t(s.row_centres.size()));
  for (uint32_t k = 0; k < rows; ++k) {
    const uint32_t first = s.row_start[k], n = s.row_start[k + 1] - first, base = first + k;
    if (n == 0) continue;
    const FillRowPiece* row = s.row_pieces.data() + first;
    uint8_t* out = output.data() + origin + size_t(k) * width;
    for (uint32_t j0 = 0; j0 < width; j0 += 4) {
      const uint32_t lanes = std::min<uint32_t>(4, width - j0);
      float lx[4];
      uint32_t count[4] = {0, 0, 0, 0}, acc[4] = {0, 0, 0, 0}, most = 0;
      for (uint32_t l = 0; l < lanes; ++l) {
        lx[l] = float(x + j0 + l) + 0.5f - pen;
        // Texel centres lie a third of a pixel apart here, but the box stays one pixel wide, so
        // neighbouring boxes overlap.
        if (subpixel) lx[l] = lx[l] / 3.0f;
        // Later pieces lie wholly right of the pixel: their terms are the suffix sum.
        const float at = lx[l];
        // For a pixel at 4.5 and pieces with xmin 3, 4.9, 5 and 7 the count is 2, because 5 − 4.5
        // is not below 0.5. The sum at entry 2 then covers the last two.
        count[l] = uint32_t(std::partition_point(row, row + n, [&](const FillRowPiece& rp) {
                              return s.pieces[rp.piece].xmin - at < kHalf;
                            }) - row);
        acc[l] = s.suffix[base + count[l]];
        most = std::max(most, count[l]);
      }
      s.work.clear();
      for (uint32_t i = 0; i < most; ++i) {
        const FillRowPiece& rp = row[i];
        if (rp.kind == RowPieceKind::Empty) continue;
        const FillPiece& pc = s.pieces[rp.piece];
        for (uint32_t l = 0; l < lanes; ++l) {
          // A piece past this lane's count is already in its suffix sum, and one wholly left of
          // the box adds nothing.
          if (i >= count[l] || !(pc.xmax - lx[l] > -kHalf)) continue;
          if (rp.kind == RowPieceKind::Monotone) {
            // The piece as a whole may reach the box while its part in this row lies clear of it.
            // On the right the stored term replaces the integral, on the left there is nothing to
            // add.
            if (rp.sub_lo - lx[l] >= kHalf) {
              acc[l] += uint32_t(rp.part_term);
              continue;
            }
            if (rp.sub_hi - lx[l] <= -kHalf) continue;
          }
          // The low two bits hold the lane: row piece 5 in lane 2 becomes 22.
          s.work.push_back(i << 2 | l);
        }
      }
      for (uint32_t w : s.work) {
        const uint32_t i = w >> 2, l = w & 3;
        const FillRowPiece& rp = row[i];
        const MovedPiece& m = s.pieces[rp.piece].m;
        const float term =
            outline_integrate_x(m.p0x - lx[l], m.p1x - lx[l], m.p2x - lx[l], rp.a2y, rp.a1y, rp.tx, rp.ty, kHalf);
        acc[l] += uint32_t(coverage_fixed(term));
      }
      for (uint32_t l = 0; l < lanes; ++l) out[j0 + l] = fill_texel(coverage_from_fixed(acc[l], kHalf, kHalf));
    }
  }
}

// The counter gives each job index to one thread, and an index past the end stops the thread, so
// several threads can run this at once.
void fill_outline_jobs(OutlineFillJobs& jobs) {
  for (;;) {
    const size_t j = jobs.next.fetch_add(1);
    if (j >= jobs.jobs.size()) return;
    FillScratch& scratch = thread_fill_scratch();
    std::vector<std::vector<uint8_t>> masks;
    masks.reserve(jobs.jobs[j].size());
    for (size_t i = 0; i < jobs.jobs[j].size(); ++i) {
      const FillItem& it = jobs.jobs[j][i];
      const OutlineFillParams p{it.pen_x, it.pen_y, it.record, it.hint, it.scale, it.radius, it.mode};
      std::vector<uint8_t> mask;
      mask.reserve(size_t(it.w) * it.h);
      // The first item always prepares afresh, because the scratch may hold the same record number
      // from another snapshot. Later items of the job read the same texels and can reuse the rows.
      if (i == 0 || !outline_rows_prepared(scratch, p, it.y, it.h)) prepare_outline_rows(scratch, jobs.texels, p, it.y, it.h);
      integrate_outline_rows(scratch, it.mode, it.x, it.w, it.h, mask, it.pen_x);
      masks.push_back(std::move(mask));
    }
    // The masks are built outside the lock and moved in together, so a reader holding the lock
    // never sees a partly filled job.
    std::lock_guard guard(jobs.outputs[j].lock);
    jobs.outputs[j].masks = std::move(masks);
  }
}

}  // namespace zarn
