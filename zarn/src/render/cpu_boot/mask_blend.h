#pragma once
// A gray mask's blocks drawn into the frame, from its page texels through the ink's source words
// or from its looked-up source words, and the count of their lit texels.
#include <cstddef>
#include <cstdint>

#include "zarn/src/render/cpu_boot/simd.h"

namespace zarn::cpu_boot {

// Frame lines to be read into the cache before they are first written, a group before each mask
// block blended: the next tile row's, whose clear would otherwise wait on each miss in turn. Among
// the blocks' work the misses overlap it. Groups start at `at` and below `end`. Empty: none.
struct FetchAhead {
  static constexpr uint32_t kBytes = 12 * 64;  // a group: twelve lines
  const uint8_t* at = nullptr;
  const uint8_t* end = nullptr;  // the last group's start + 1
};

#if defined(__x86_64__) || defined(__i386__)
// One row of a mask drawn by mask_rows8.
struct MaskRow {
  uint8_t* dst;        // the frame pixel of texel lo
  const uint8_t* row;  // the texels of the row from the span's first column
  uint64_t readable;   // bytes of the page from `row`
  uint32_t lo, hi;
  uint32_t room;  // pixels from dst in the tile
};

// mask_over8 (texels [lo, hi) of a row through the ink's 256 source words `words`, eight a step)
// of `rows` neighbouring rows: frame rows `stride` bytes apart, page rows a page side apart;
// `readable` is the first row's bytes of the page. Returns the lit texels.
ZARN_AVX2 uint64_t mask_block8(uint8_t* dst, size_t stride, const uint8_t* row, uint64_t readable, uint32_t rows,
                               uint32_t lo, uint32_t hi, uint32_t room, const uint32_t* words);

// mask_over8 of every row; returns the lit texels.
ZARN_AVX2 uint64_t mask_rows8(const MaskRow* rows, uint32_t count, const uint32_t* words);

// `src` the first row's words, `src_stride` words a row, n texels a row (at most 64), over
// `rows` frame rows `stride` bytes apart from dst; `room`: the pixels from dst in the tile,
// `before`: those of the tile left of dst. A blank texel's word is 0, which leaves its pixel as
// it was.
ZARN_AVX2 void sources_block8(uint8_t* dst, size_t stride, const uint32_t* src, uint32_t src_stride, uint32_t rows,
                              uint32_t n, uint32_t room, uint32_t before);

// A mask block looked up but not yet blended: a run's blocks are gathered first and then
// blended one after another, so that the blend keeps its constants at hand and the checks theirs.
struct MaskBlit {
  uint8_t* dst;     // the frame pixel of the block's first texel
  uint32_t src_at;  // its first source word, in the cache's words
  uint32_t w;       // source words a row
  uint32_t n, rows;
  uint32_t room, before;  // as sources_block8 has them
};
// The last four are written as one vector.
static_assert(offsetof(MaskBlit, before) == offsetof(MaskBlit, n) + 12);

// sources_block8 of each block in order, from `words` (the cache's words), frame rows `stride`
// bytes apart; a group of `ahead` is fetched before each.
ZARN_AVX2 void blend_mask_blits(const MaskBlit* blits, size_t count, const uint32_t* words, size_t stride,
                                FetchAhead& ahead);

// The lit texels of columns [c0, c0 + n) of `rows` rows of lit bits. Every processor with AVX2
// counts bits in one instruction. Inline, so that a caller built for the same can keep it in its loop.
__attribute__((target("avx2,popcnt"))) inline uint64_t lit_columns(const uint64_t* lit, uint32_t rows, uint32_t c0,
                                                                   uint32_t n) {
  const uint64_t cols = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  uint64_t count = 0;
  for (uint32_t i = 0; i < rows; ++i) count += uint64_t(__builtin_popcountll((lit[i] >> c0) & cols));
  return count;
}
#endif

}  // namespace zarn::cpu_boot
