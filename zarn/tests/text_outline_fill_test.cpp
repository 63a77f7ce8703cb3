// The outline coverage filler against the per-texel definition the shader follows: the row
// preparation with its suffix sums and shortcuts must store exactly the bytes of a band walk
// per texel, for glyphs at several sizes, phases, dilations, hints, atlas places and modes.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "zarn/src/render/cpu_boot/fill.h"
#include "zarn/src/render/cpu_boot/pool.h"
#include "zarn/src/text/atlas.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/outline/coverage.h"
#include "zarn/src/text/outline/fill.h"
#include "zarn/src/text/outline/hint.h"
#include "zarn/tests/text_font_files.h"

namespace zarn::text_outline_fill_test {
namespace {

using namespace zarn::testing;

struct Outline {
  OutlineEntry entry;
  // Index into the hint records. Zero means unhinted, and fill_for then adds no reach.
  uint32_t hint = 0;
};

// A DejaVu Sans glyph's record in font units, and a hint record at its size when asked for.
Outline outline_of(GlyphState& g, const text_engine::FontBlob& font, char32_t ch, float size, bool hinted) {
  // The lookup depends on the mode, so it is set first. It stays set on the caller's state.
  g.mode = 4;
  const GlyphRunFont run = run_font(font, size);
  const uint32_t glyph = scaler_glyph_for_char(*g.scaler, ScalerFace{font, 0, {}}, ch);
  // The lookup puts the record into the state's outline store, so callers take their snapshot only
  // after this function has returned.
  const OutlineLookup look = glyph_outline_lookup(g, run, {}, glyph, size);
  // A fatal ASSERT needs a function returning void, so a failed lookup is only recorded here and
  // the run goes on with whatever entry came back.
  EXPECT_EQ(look.status, OutlineLookupStatus::Found) << uint32_t(ch);
  Outline o{look.entry, 0};
  if (hinted) o.hint = hint_record_index(g, run, {}, size, 0.25);
  return o;
}

// A fill of the glyph at atlas place (x, y): a box with room around the outline, the pen at
// fraction (fx, fy) of a pixel.
struct Fill {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  OutlineFillParams params;
};

Fill fill_for(const Outline& o, float size, float fx, float fy, float radius, uint32_t mode, uint32_t x, uint32_t y) {
  const float s = size / o.entry.units_per_em;
  const float reach = o.hint ? kOutlineHintReach : 0.0f;
  // Left edge of the box relative to the pen's whole pixel. With xmin * s = 1.2, no radius and fx
  // = 0.25, floor(-0.55) gives -1, so pen_x becomes 1.25 and the outline starts at 2.45, keeping
  // the two pixels of room.
  const float bx = std::floor(o.entry.xmin * s - radius - 2 + fx);
  const float by = std::floor(-(o.entry.ymax * s + 2 * radius + reach + 2));
  Fill f;
  f.x = x;
  f.y = y;
  f.w = uint32_t(std::ceil(o.entry.xmax * s + radius + 2 + fx) - bx);
  // The box top ignores fy, which moves the glyph down by less than a pixel. The extra row makes
  // up for that at the bottom.
  f.h = uint32_t(std::ceil(-(o.entry.ymin * s - reach - 2)) + 1 - by);
  f.params = OutlineFillParams{fx - bx, fy - by, o.entry.record, o.hint, s, radius, mode};
  // Mode 3 stores three texels per pixel across. Width and pen are tripled, but the scale stays in
  // whole pixels, so whoever samples the mask must divide the horizontal distance by three.
  if (mode == 3) {
    f.w *= 3;
    f.params.pen_x *= 3;
  }
  return f;
}

std::vector<uint8_t> filled(const OutlineSnapshot& t, const Fill& f) {
  FillScratch& scratch = thread_fill_scratch();
  std::vector<uint8_t> out;
  // The preparation must come first. The integration is given no record, hint, scale or radius, so
  // everything that depends on them has to be in the scratch already. The scratch belongs to the
  // thread and is shared by successive calls.
  prepare_outline_rows(scratch, t, f.params, f.y, f.h);
  integrate_outline_rows(scratch, f.params.coverage, f.x, f.w, f.h, out, f.params.pen_x);
  return out;
}

// The reference result: each texel is computed alone through outline_coverage, with no state kept
// between rows. Texels are in row-major order like those of filled(), so the two vectors can be
// compared index by index.
std::vector<uint8_t> defined(const OutlineSnapshot& t, const Fill& f) {
  const float across = f.params.coverage == 3 ? 3.0f : 1.0f;
  const float px = float(f.x) + f.params.pen_x, py = float(f.y) + f.params.pen_y;
  std::vector<uint8_t> out;
  for (uint32_t k = 0; k < f.h; ++k) {
    for (uint32_t j = 0; j < f.w; ++j) {
      // Distance from the pen to the texel's centre. With x = 1, pen_x = 3 and j = 3 it is 4.5 - 4
      // = 0.5. The vertical distance below is subtracted the other way round, because atlas rows
      // go down while outline coordinates go up.
      float lx = float(f.x + j) + 0.5f - px;
      if (across != 1.0f) lx = lx / across;
      const float ly = py - (float(f.y + k) + 0.5f);
      out.push_back(fill_texel(
          outline_coverage(t, f.params.record, f.params.hint, lx, ly, f.params.scale, f.params.radius, 0.5f, 0.5f)));
    }
  }
  return out;
}

TEST(OutlineFill, EqualsThePerTexelDefinition) {
  GlyphState g;
  auto font = font_file(kDejaVuSans);
  struct Case {
    char32_t ch;
    float size;
    float fx, fy, radius;
    bool hinted;
    uint32_t mode;
    uint32_t x, y;
  } cases[] = {
      {U'g', 13, 0.0f, 0.0f, 0.0f, false, 0, 1, 1},      {U'g', 13, 0.25f, 0.0f, 0.0f, false, 0, 37, 91},
      {U'O', 9, 0.5f, 0.25f, 0.0f, false, 0, 2000, 7},   {U'&', 24, 0.75f, 0.5f, 0.4f, false, 0, 300, 1500},
      {U'W', 61, 0.25f, 0.75f, 0.0f, false, 0, 5, 5},    {U'@', 140, 0.0f, 0.0f, 1.2f, false, 0, 600, 3},
      {U'e', 12, 0.5f, 0.0f, 0.3f, true, 0, 12, 30},     {U'x', 17, 0.25f, 0.25f, 0.0f, true, 0, 99, 1023},
      {U'a', 13, 0.5f, 0.0f, 0.0f, false, 3, 40, 40},    {U'M', 30, 0.75f, 0.0f, 0.5f, false, 3, 1, 2040},
      {U'%', 16, 0.0f, 0.5f, 0.2f, true, 3, 700, 700},
  };
  for (const Case& c : cases) {
    const Outline o = outline_of(g, font, c.ch, c.size, c.hinted);
    if (c.hinted) {
      // Without this check a missing hint record would turn the case into a second unhinted one,
      // and it would still pass.
      ASSERT_NE(o.hint, 0u) << c.size;
    }
    // Taken inside the loop, since outline_of may have just added this case's records to the
    // store.
    const OutlineSnapshot t = outline_store_snapshot(g.atlas.outlines);
    const Fill f = fill_for(o, c.size, c.fx, c.fy, c.radius, c.mode, c.x, c.y);
    const std::vector<uint8_t> got = filled(t, f), want = defined(t, f);
    ASSERT_EQ(got.size(), size_t(f.w) * f.h);
    size_t differ = 0, inked = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      differ += got[i] != want[i];
      inked += want[i] != 0;
    }
    EXPECT_EQ(differ, 0u) << "U+" << std::hex << uint32_t(c.ch) << std::dec << " at " << c.size << " px, mode "
                          << c.mode;
    EXPECT_GT(inked, got.size() / 10) << "a glyph that draws nothing proves nothing";
  }
}

TEST(OutlineFill, CoverageToBytes) {
  // The byte is the coverage times 255, with ties going to even and negative input giving 0.
  EXPECT_EQ(fill_texel(1.0f), 255);
  EXPECT_EQ(fill_texel(0.0f), 0);
  EXPECT_EQ(fill_texel(0.5f), 128) << "127.5 rounds to the even 128";
  EXPECT_EQ(fill_texel(1.5f / 255.0f), 2);
  EXPECT_EQ(fill_texel(-0.25f), 0);
  // Fixed-point coverage has 20 fraction bits, so one is 1048576 and a half is 524288. Negative
  // sums arrive wrapped in an unsigned value and lose their sign. A sum of three whole windings is
  // capped at 1.
  EXPECT_EQ(coverage_fixed(0.5f), 524288);
  EXPECT_EQ(coverage_from_fixed(uint32_t(-524288), 0.5f, 0.5f), 0.5f) << "the winding's sign does not matter";
  EXPECT_EQ(coverage_from_fixed(3u << 20, 0.5f, 0.5f), 1.0f);
}

TEST(OutlineFill, InsideOutsideAndEmptyRows) {
  GlyphState g;
  auto font = font_file(kDejaVuSans);
  const float size = 80;
  const Outline o = outline_of(g, font, U'I', size, false);
  const OutlineSnapshot t = outline_store_snapshot(g.atlas.outlines);
  Fill f = fill_for(o, size, 0, 0, 0, 0, 10, 10);
  const std::vector<uint8_t> mask = filled(t, f);
  // The stem's middle texel is wholly inside; the corner texels lie outside.
  const float s = size / o.entry.units_per_em;
  // The middle of the outline's bounds, scaled and moved to the pen, in box coordinates.
  // Truncation picks the texel that contains the point. The row subtracts the scaled y because
  // font units go up.
  const uint32_t cx = uint32_t(f.params.pen_x + (o.entry.xmin + o.entry.xmax) / 2 * s);
  const uint32_t cy = uint32_t(f.params.pen_y - (o.entry.ymin + o.entry.ymax) / 2 * s);
  EXPECT_EQ(mask[size_t(cy) * f.w + cx], 255);
  EXPECT_EQ(mask[0], 0);
  EXPECT_EQ(mask.back(), 0);
  // A mask whose rows all lie above the glyph.
  Fill above = f;
  // The pen now sits 50 rows above the mask's top, so the 20 row centres lie 50.5 to 69.5 pixels
  // below the baseline, where the letter has no curves. Every texel must still be written, as 0.
  above.params.pen_y = -50;
  above.h = 20;
  const std::vector<uint8_t> none = filled(t, above);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0), ptrdiff_t(none.size()));
}

TEST(OutlineFill, HintedFillsReachFurther) {
  GlyphState g;
  auto font = font_file(kDejaVuSans);
  const Outline plain = outline_of(g, font, U'n', 12, false);
  const Outline hinted = outline_of(g, font, U'n', 12, true);
  ASSERT_NE(hinted.hint, 0u);
  const OutlineSnapshot t = outline_store_snapshot(g.atlas.outlines);
  const OutlineHead head = outline_head(t, plain.entry.record);
  const float s = 12.0f / plain.entry.units_per_em;
  // The bands a row reads: the reach widens them by 1.5 px each way.
  const float ly = 3.0f;
  // Equality is allowed in both checks, because a widened row may still fall into the same bands.
  EXPECT_LE(outline_band_low(head, ly, 0.5f, 0, kOutlineHintReach, s), outline_band_low(head, ly, 0.5f, 0, 0, s));
  EXPECT_GE(outline_band_high(head, ly, 0.5f, kOutlineHintReach, s), outline_band_high(head, ly, 0.5f, 0, s));
}

// Jobs for the painting threads: items of one outline at one y reuse the preparation and give
// what separate fills give, whichever thread takes which job.
TEST(OutlineFill, JobsOnThePaintingThreads) {
  GlyphState g;
  auto font = font_file(kDejaVuSans);
  std::vector<std::vector<FillItem>> jobs;
  std::vector<std::vector<std::vector<uint8_t>>> want;
  const char32_t chars[] = {U'a', U'b', U'Q', U'y', U'&', U'8', U'k', U'R'};
  for (size_t i = 0; i < std::size(chars); ++i) {
    const float size = 11.0f + 3.0f * float(i);
    const Outline o = outline_of(g, font, chars[i], size, false);
    std::vector<FillItem> items;
    for (float fx : {0.0f, 0.25f, 0.5f, 0.75f}) {
      // For the first letter the four phases land at x = 100, 117, 135 and 152, as fractions are
      // cut off. Boxes may overlap here, because every item gets a mask of its own and nothing is
      // written to a page.
      Fill f = fill_for(o, size, fx, 0.25f, 0.0f, 0, uint32_t(100 + 40 * i + 70 * fx), 200);
      const OutlineFillParams& p = f.params;
      // Same rows, different x: every item after the first reuses the preparation.
      items.push_back(FillItem{f.x, f.y, f.w, f.h, p.pen_x, p.pen_y, p.record, p.hint, p.scale, p.radius, 0});
    }
    jobs.push_back(items);
  }
  // One snapshot serves all jobs, so it is taken once every letter's record is in the store.
  const OutlineSnapshot texels = outline_store_snapshot(g.atlas.outlines);
  for (const auto& items : jobs) {
    want.emplace_back();
    for (const FillItem& it : items) {
      Fill f{it.x, it.y, it.w, it.h, OutlineFillParams{it.pen_x, it.pen_y, it.record, it.hint, it.scale, it.radius, 0}};
      want.back().push_back(defined(texels, f));
    }
  }
  OutlineFillJobs shared(texels, jobs);
  cpu_boot::PaintThreads threads(3);
  // The callback gets no job number, so the threads must share out the jobs through the shared
  // object. Outputs are indexed by job and item, which makes the comparison independent of who did
  // the work.
  threads.run(2, [&] { fill_outline_jobs(shared); });
  for (size_t j = 0; j < jobs.size(); ++j) {
    ASSERT_EQ(shared.outputs[j].masks.size(), jobs[j].size());
    for (size_t i = 0; i < jobs[j].size(); ++i) EXPECT_EQ(shared.outputs[j].masks[i], want[j][i]) << j << "/" << i;
  }
}

TEST(OutlineFill, PreparationIsReusedOnlyForTheSameRows) {
  GlyphState g;
  auto font = font_file(kDejaVuSans);
  const Outline o = outline_of(g, font, U'g', 14, false);
  const OutlineSnapshot t = outline_store_snapshot(g.atlas.outlines);
  const Fill f = fill_for(o, 14, 0.5f, 0.25f, 0, 0, 30, 60);
  FillScratch& s = thread_fill_scratch();
  prepare_outline_rows(s, t, f.params, f.y, f.h);
  // The check is given the row range but no atlas x, which is what lets fills at other columns
  // share one preparation.
  EXPECT_TRUE(outline_rows_prepared(s, f.params, f.y, f.h));
  EXPECT_TRUE(outline_rows_prepared(s, f.params, f.y, f.h - 3)) << "fewer rows, same centres";
  // One row more than was prepared has no data in the scratch, so the rows must be prepared again.
  EXPECT_FALSE(outline_rows_prepared(s, f.params, f.y, f.h + 1));
  OutlineFillParams lower = f.params;
  lower.pen_y += 0.25f;
  EXPECT_FALSE(outline_rows_prepared(s, lower, f.y, f.h)) << "another pen y moves the row centres";
  OutlineFillParams other = f.params;
  other.radius = 0.25f;
  EXPECT_FALSE(outline_rows_prepared(s, other, f.y, f.h));
}


// The atlas's pending fills made on the CPU: the bytes the filler makes land in the page boxes,
// the glyphs become CPU masks, the page's dirty rows grow, and the helpers asked for follow
// the texel count.
TEST(CpuAtlasFill, PendingGlyphsLandInTheirBoxes) {
  GlyphState g;
  auto font = font_file(kDejaVuSans);
  cpu_boot::PaintThreads pool(7);
  const cpu_boot::AtlasFillStats idle = cpu_boot::cpu_atlas_fill(pool, g.atlas);
  // With nothing queued the calling thread still counts as one.
  EXPECT_EQ(idle.threads, 1u);
  EXPECT_EQ(idle.masks, 0u);
  EXPECT_EQ(idle.texels, 0u);

  const Outline small = outline_of(g, font, U'a', 14, false), large = outline_of(g, font, U'a', 40, false);
  // All three boxes start at row 5 but at separate columns, so no fill overwrites another's texels
  // before they are compared.
  std::vector<Fill> fills = {fill_for(small, 14, 0, 0.25f, 0, 0, 10, 5), fill_for(small, 14, 0.5f, 0.25f, 0, 0, 40, 5),
                             fill_for(large, 40, 0, 0.25f, 0, 0, 80, 5)};
  uint64_t texels = 0;
  for (size_t i = 0; i < fills.size(); ++i) {
    const Fill& f = fills[i];
    GlyphKey key;
    // Made-up ids that only keep the three keys distinct. What is drawn comes from the fill
    // parameters, not from the key.
    key.glyph_id = uint32_t(i + 1);
    GlyphMapValue v;
    v.kind = GlyphMapKind::FillPending;
    v.fill = f.params;
    v.placement = AtlasPlacement{f.x, f.y, f.w, f.h, 0, 0, 0};
    glyph_map_insert(g.atlas.glyph_map, key, v);
    // Only the key is queued, so the map value inserted before it has to carry the parameters and
    // the placement.
    atlas_queue_fill(g.atlas, 0, key);
    texels += uint64_t{f.w} * f.h;
  }
  // Cleared so that the range checked below comes from this fill alone.
  g.atlas.page0.dirty_rows.reset();
  const cpu_boot::AtlasFillStats st = cpu_boot::cpu_atlas_fill(pool, g.atlas);
  EXPECT_EQ(st.masks, 3u);
  EXPECT_EQ(st.texels, texels);
  // One thread per started 1500 texels, with at most six helpers beside the caller. For 4000
  // texels wanted is 5499 / 1500 = 3, so two helpers and the caller make 3. The subtraction needs
  // at least one texel, or it would wrap around.
  const uint64_t wanted = (texels + 1499) / 1500;
  EXPECT_EQ(st.threads, std::min<uint64_t>(6, wanted - 1) + 1);

  const OutlineSnapshot t = outline_store_snapshot(g.atlas.outlines);
  uint32_t bottom = 0;
  for (const Fill& f : fills) {
    const std::vector<uint8_t> want = filled(t, f);
    for (uint32_t r = 0; r < f.h; ++r) {
      // The page holds one byte per texel, and its rows are kAtlasPageSide apart, not the width of
      // the box.
      const uint8_t* row = g.atlas.page0.pixels.data() + size_t(f.y + r) * kAtlasPageSide + f.x;
      ASSERT_EQ(std::vector<uint8_t>(row, row + f.w), std::vector<uint8_t>(want.begin() + r * f.w, want.begin() + (r + 1) * f.w));
    }
    bottom = std::max(bottom, f.y + f.h + 1);
  }
  ASSERT_TRUE(g.atlas.page0.dirty_rows);
  // The dirty range has a margin of one row: 5 - 1 = 4 above, and one row beyond the end of the
  // tallest box below.
  EXPECT_EQ(g.atlas.page0.dirty_rows->from, 4u);
  EXPECT_EQ(g.atlas.page0.dirty_rows->to, bottom);
  for (const auto& [key, v] : g.atlas.glyph_map) EXPECT_EQ(v.kind, GlyphMapKind::CpuMask);
  EXPECT_EQ(cpu_boot::cpu_atlas_fill(pool, g.atlas).masks, 0u) << "nothing is left pending";
}

}  // namespace
}  // namespace zarn::text_outline_fill_test
