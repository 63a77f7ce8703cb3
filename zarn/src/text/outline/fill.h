#pragma once
// The outline coverage filler: a glyph's 8-bit mask computed on the CPU from its outline record,
// byte for byte what the GPU atlas fill stores. The work splits into what depends only on y
// (moves, hints, bands, which pieces meet which rows, the y roots), prepared once per fill and
// kept for the next fill of the same outline at the same rows, and an integration of each row
// four columns at a time, where every piece wholly right of a pixel costs one suffix-sum lookup.
// Scratch storage lives in a per-thread FillScratch, so a warm fill allocates only its output.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "zarn/src/text/atlas_fill.h"
#include "zarn/src/text/glyph_map.h"
#include "zarn/src/text/outline/coverage.h"
#include "zarn/src/text/outline/store.h"

namespace zarn {

struct FillPiece {
  MovedPiece m;
  float xmin = 0, xmax = 0;  // the end points' x range
  uint32_t band = 0;
  bool control_inside = false;  // the control point's x lies within [xmin, xmax]
};

enum class RowPieceKind : uint8_t {
  Empty = 0,     // leaves the row as it enters it
  Monotone = 1,  // its part in the row has an x range clear of most pixels
  General = 2,   // every pixel it meets takes the box integral
};

struct FillRowPiece {
  uint32_t piece = 0;
  float wlo = 0, whi = 0, lo = 0, hi = 0;
  float q1y = 0, q2y = 0, q3y = 0;  // relative to the row centre
  float a2y = 0, a1y = 0;
  float tx = 0, ty = 0;             // the y-level parameters
  float sub_lo = 0, sub_hi = 0;     // Monotone: x range of its part in the row, with a margin
  int32_t part_term = 0;            // Monotone: its fixed-point term where it lies wholly right
  int32_t full_term = 0;            // its fixed-point term where the whole piece lies right
  RowPieceKind kind = RowPieceKind::Empty;
};

struct FillScratch {
  // What the preparation was made for; the reuse test compares these.
  bool prepared = false;
  uint32_t record = 0, hint = 0;
  float scale = 0, radius = 0;
  std::vector<float> row_centres;  // U_k: the row centre's y up from the pen
  std::vector<FillPiece> pieces;
  std::vector<uint32_t> piece_rows;  // per piece: first row, end row
  std::vector<uint32_t> row_bands;   // per row: lowest band, highest band
  std::vector<uint32_t> row_start;   // per row: its first row piece; one more entry at the end
  std::vector<FillRowPiece> row_pieces;  // by row, each row by its pieces' xmin ascending
  std::vector<uint32_t> suffix;      // per row: n + 1 sums of full_term (wrapping)
  std::vector<FillRowPiece> unsorted;
  std::vector<uint32_t> unsorted_rows;
  std::vector<uint32_t> work;  // lane and row piece pairs awaiting the box integral
};

// The calling thread's scratch, made on first use.
FillScratch& thread_fill_scratch();

// Everything x-independent of a fill of `rows` rows whose top row is atlas row y.
void prepare_outline_rows(FillScratch& scratch, const OutlineSnapshot& texels, const OutlineFillParams& params,
                          uint32_t y, uint32_t rows);
// Whether the scratch holds the preparation of such a fill already.
bool outline_rows_prepared(const FillScratch& scratch, const OutlineFillParams& params, uint32_t y, uint32_t rows);
// Appends rows × width bytes; column 0 is atlas column x. Mode 3 fills a subpixel mask (three
// texels a pixel); every other mode the box filter.
void integrate_outline_rows(FillScratch& scratch, uint32_t mode, uint32_t x, uint32_t width, uint32_t rows,
                            std::vector<uint8_t>& output, float pen_x);

// The CPU side of the atlas fill: jobs of items that share one outline, hint, scale, radius,
// pen y, row count and mode, run by every painting thread.
struct OutlineFillJobs {
  struct Output {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> masks;  // in item order
  };
  OutlineSnapshot texels;
  std::vector<std::vector<FillItem>> jobs;
  std::vector<Output> outputs;  // one per job
  std::atomic<size_t> next{0};

  explicit OutlineFillJobs(OutlineSnapshot t, std::vector<std::vector<FillItem>> j)
      : texels(std::move(t)), jobs(std::move(j)), outputs(jobs.size()) {}
};

// Takes jobs until none is left; each thread's masks do not depend on which jobs it took.
void fill_outline_jobs(OutlineFillJobs& jobs);

}  // namespace zarn
