/*
 * Draws small made-up pictures into an image atlas and checks where they land, which texels they
 * leave and what is evicted. The helpers build the pictures, pixels_frame_for_draw picks a level
 * or frame, copies it into a page and returns its place, and texel reads the page back at that
 * place. Order matters: image_atlas_end_frame judges entries by the draws made since the previous
 * call, so the eviction tests are sequences of whole frames. Tests share no state, since each
 * builds its own atlas.
 */
#include <gtest/gtest.h>

#include "zarn/src/image/atlas.h"
#include "zarn/src/image/mips.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::image_atlas_test {
namespace {

using namespace zarn::testing;

// Raw RGBA set directly: one level only and not premultiplied, unlike the output of decoded. The
// gray value v lets a test recognise the picture again in the page.
Pixels straight(uint32_t w, uint32_t h, uint8_t v = 9) {
  Pixels p = pixels_new();
  pixels_set_rgba(p, w, h, solid(w, h, v, v, v));
  return p;
}

// Goes through the mip chain as a decoded file does, so a draw has smaller levels to choose from
// and the result is premultiplied.
Pixels decoded(uint32_t w, uint32_t h) {
  Pixels p = pixels_new();
  Result<DecodedImage> d = mip_chain_build(w, h, solid(w, h, 200, 100, 50));
  pixels_install_decoded(p, std::make_shared<const DecodedImage>(std::move(*d)));
  return p;
}

// Three one-pixel frames (colours 10, 20, 30) ending at 0.25, 0.5 and 0.75 s.
Pixels animated(bool limited, uint32_t plays) {
  Pixels p = pixels_new();
  DecodedImage d = *mip_chain_build(1, 1, solid(1, 1, 10, 10, 10));
  ImageAnimation a;
  // Only the second and third pictures go here: the first frame is the image's own mips. That is
  // why end_times has three values for two chains.
  a.frames = {mip_chain_build(1, 1, solid(1, 1, 20, 20, 20))->mips, mip_chain_build(1, 1, solid(1, 1, 30, 30, 30))->mips};
  a.end_times = {0.25, 0.5, 0.75};
  a.loop_limited = limited;
  a.play_count = plays;
  d.animation = a;
  pixels_install_decoded(p, std::make_shared<const DecodedImage>(std::move(d)));
  return p;
}

// Red byte of the slot's top left texel. Rows are as wide as the page, not the picture, and a
// texel is 4 bytes; the test pictures read this way are gray, so one channel is enough.
uint8_t texel(const ImageAtlas& atlas, const FrameForDraw& f) {
  return atlas.pages[f.page].pixels[(size_t(f.y) * atlas.pages[f.page].width + f.x) * 4];
}

// Three ways to have nothing to draw: pixels never filled, a side of 9000, and an empty size. The
// atlas must stay without pages or entries, so a refused picture costs no memory.
TEST(ImageAtlas, NothingToDrawTouchesNothing) {
  ImageAtlas atlas;
  for (const Pixels& p : {pixels_new(), straight(9000, 10), straight(0, 0)}) {
    EXPECT_EQ(pixels_frame_for_draw(atlas, p, 10, 10, true, 0).state, DrawState::Nothing);
  }
  EXPECT_TRUE(atlas.pages.empty());
  EXPECT_TRUE(atlas.entries.empty());
}

// The chosen level is the smallest whose two sides both cover the draw size. From 100 the sides go
// 100, 50, 25, 12 and on down to 1: 24 x 26 needs 50 because 25 is below 26, and 13 x 1 needs 25
// because 12 is below 13. Above 100 the full level is used, and a zero size gets the 1 x 1 level.
TEST(ImageAtlas, LevelChoiceCoversTheDrawSize) {
  const struct {
    float dw, dh;
    uint32_t w, h;
  } cases[] = {{30, 30, 50, 50}, {300, 300, 100, 100}, {25, 25, 25, 25}, {24, 26, 50, 50}, {0, 0, 1, 1}, {13, 1, 25, 25}};
  for (const auto& c : cases) {
    ImageAtlas atlas;
    FrameForDraw f = pixels_frame_for_draw(atlas, decoded(100, 100), c.dw, c.dh, false, 0);
    EXPECT_EQ(f.width, c.w) << c.dw << "x" << c.dh;
    EXPECT_EQ(f.height, c.h) << c.dw << "x" << c.dh;
    EXPECT_TRUE(f.premultiplied);
  }
  // Straight pixels have one level whatever the size.
  ImageAtlas atlas;
  FrameForDraw f = pixels_frame_for_draw(atlas, straight(100, 100), 10, 10, false, 0);
  EXPECT_EQ(f.width, 100u);
  EXPECT_FALSE(f.premultiplied);
}

// Pictures go left to right on a shelf, then onto a new shelf below, then onto a new page. Two
// widths of 600 pass 1024, so the second lands at y 100. In the last case 1000 x 1000 leaves 24
// columns and 24 rows: neither 100 x 30 nor 30 x 30 fits there, so both go to page 1, the second
// at x 100. An oversize page takes no second picture.
TEST(ImageAtlas, ShelfPackingTable) {
  // Pictures in draw order and where each lands: (page, x, y).
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::vector<std::array<uint32_t, 3>> places;
    std::vector<std::pair<uint32_t, uint32_t>> pages;
  } cases[] = {
      {"a second shelf", {{600, 100}, {600, 50}}, {{0, 0, 0}, {0, 0, 100}}, {{1024, 1024}}},
      {"side by side", {{300, 100}, {300, 120}, {400, 10}}, {{0, 0, 0}, {0, 300, 0}, {0, 600, 0}}, {{1024, 1024}}},
      {"a full page", {{1024, 1024}, {1, 1}}, {{0, 0, 0}, {1, 0, 0}}, {{1024, 1024}, {1024, 1024}}},
      {"oversize", {{2000, 10}, {10, 10}}, {{0, 0, 0}, {1, 0, 0}}, {{2000, 10}, {1024, 1024}}},
      {"the shelf closes even when it then fails",
       {{1000, 1000}, {100, 30}, {30, 30}},
       {{0, 0, 0}, {1, 0, 0}, {1, 100, 0}},
       {{1024, 1024}, {1024, 1024}}},
  };
  for (const auto& c : cases) {
    ImageAtlas atlas;
    std::vector<Pixels> keep;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      keep.push_back(straight(c.sizes[i].first, c.sizes[i].second));
      // A draw size above any picture here asks for the full level, so the slot has the picture's
      // own size.
      FrameForDraw f = pixels_frame_for_draw(atlas, keep.back(), 1e4f, 1e4f, false, 0);
      EXPECT_EQ((std::array<uint32_t, 3>{uint32_t(f.page), f.x, f.y}), c.places[i]) << c.name << " picture " << i;
    }
    std::vector<std::pair<uint32_t, uint32_t>> pages;
    for (const ImageAtlasPage& p : atlas.pages) pages.emplace_back(p.width, p.height);
    EXPECT_EQ(pages, c.pages) << c.name;
  }
}

// The dirty range is a first row and an end row, the end not included. It grows to cover each copy
// until it is taken, and taking it leaves the page clean.
TEST(ImageAtlas, CopiesOnlyWhatChangedAndWidensDirtyRows) {
  ImageAtlas atlas;
  Pixels a = straight(10, 5, 1), b = straight(10, 7, 2);
  FrameForDraw fa = pixels_frame_for_draw(atlas, a, 10, 5, false, 0);
  ImageAtlasPage& page = atlas.pages[0];
  EXPECT_EQ(*atlas_page_take_dirty(page), (std::pair<uint32_t, uint32_t>{0, 5}));
  // Unchanged: nothing copied, the page stays clean.
  pixels_frame_for_draw(atlas, a, 10, 5, false, 0);
  EXPECT_FALSE(atlas.pages[0].dirty);
  FrameForDraw fb = pixels_frame_for_draw(atlas, b, 10, 7, false, 0);
  EXPECT_EQ(fb.x, 10u);
  // New pixels of the same size keep the image's slot, which is why the place returned by the
  // first draw still finds the new value 3.
  pixels_set_rgba(a, 10, 5, solid(10, 5, 3, 3, 3));
  pixels_frame_for_draw(atlas, a, 10, 5, false, 0);
  EXPECT_EQ(texel(atlas, fa), 3);
  // Joins b's rows 0 to 7 with a's rows 0 to 5, both copied since the last take.
  EXPECT_EQ(*atlas_page_take_dirty(atlas.pages[0]), (std::pair<uint32_t, uint32_t>{0, 7}));
  EXPECT_FALSE(atlas_page_take_dirty(atlas.pages[0]));
  image_atlas_mark_all_dirty(atlas);
  // Only the rows the page holds so far are marked, not the full 1024 of its height.
  EXPECT_EQ(*atlas_page_take_dirty(atlas.pages[0]), (std::pair<uint32_t, uint32_t>{0, kImageAtlasFirstRows}));
}

// A standard page holds only the rows its shelves reached, doubling; what it held before is
// kept, and an oversize page holds its one picture exactly.
TEST(ImageAtlas, PagesHoldTheRowsTheirShelvesReach) {
  // In the second case two widths of 1000 cannot share a shelf, so the second picture ends at row
  // 100 and doubling stops at 128. A height of 600 passes 512 and so takes all 1024 rows.
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    uint32_t rows;
  } cases[] = {
      {"one small picture", {{10, 5}}, kImageAtlasFirstRows},
      {"second shelf past the first rows", {{1000, 50}, {1000, 50}}, 128},
      {"a tall picture", {{10, 600}}, 1024},
      {"oversize", {{2000, 30}}, 30},
  };
  for (const auto& c : cases) {
    ImageAtlas atlas;
    std::vector<Pixels> keep;
    std::vector<FrameForDraw> placed;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      keep.push_back(straight(c.sizes[i].first, c.sizes[i].second, uint8_t(40 + i)));
      placed.push_back(pixels_frame_for_draw(atlas, keep.back(), 1e4f, 1e4f, false, 0));
    }
    ASSERT_EQ(atlas.pages.size(), 1u) << c.name;
    EXPECT_EQ(atlas_page_rows(atlas.pages[0]), c.rows) << c.name;
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(texel(atlas, placed[i]), 40 + i) << c.name << " picture " << i;
      const FrameForDraw& f = placed[i];
      const ImageAtlasPage& p = atlas.pages[f.page];
      // Reads the picture's last row too, so a page that lost part of an earlier picture while
      // growing would fail here.
      EXPECT_EQ(p.pixels[((size_t(f.y) + f.height - 1) * p.width + f.x) * 4], 40 + i) << c.name << " last row " << i;
    }
    image_atlas_mark_all_dirty(atlas);
    EXPECT_EQ(atlas_page_take_dirty(atlas.pages[0])->second, c.rows) << c.name;
  }
}

// One loop lasts 0.75 s and starts at 10.0. At 10.875 the clock is 0.125 s into the second loop:
// the first frame shows until 10 + 0.75 + 0.25 = 11.0. A time equal to an end time belongs to the
// next frame, and a time before the start counts as the start. Once the allowed plays are over, as
// at 11.6 with two plays (1.6 against 1.5 s), the last frame stays as a still.
TEST(ImageAtlas, FrameChoiceFollowsTheClock) {
  const struct {
    bool limited;
    uint32_t plays;
    double now;
    uint8_t colour;
    DrawState state;
    double next;
  } cases[] = {
      {false, 0, 10.125, 10, DrawState::Animating, 10.25},
      {false, 0, 10.25, 20, DrawState::Animating, 10.5},
      {false, 0, 10.875, 10, DrawState::Animating, 11.0},
      {false, 0, 9.0, 10, DrawState::Animating, 10.25},
      {true, 1, 10.875, 30, DrawState::Still, 0},
      {true, 2, 10.875, 10, DrawState::Animating, 11.0},
      {true, 2, 11.6, 30, DrawState::Still, 0},
  };
  for (const auto& c : cases) {
    ImageAtlas atlas;
    Pixels p = animated(c.limited, c.plays);
    // The first draw at 10.0 starts the animation's clock.
    EXPECT_EQ(texel(atlas, pixels_frame_for_draw(atlas, p, 1, 1, true, 10.0)), 10);
    FrameForDraw f = pixels_frame_for_draw(atlas, p, 1, 1, true, c.now);
    EXPECT_EQ(texel(atlas, f), c.colour) << c.now;
    EXPECT_EQ(f.state, c.state) << c.now;
    if (c.state == DrawState::Animating) {
      EXPECT_DOUBLE_EQ(f.next_change, c.next) << c.now;
    }
  }
  // Callers that do not animate always get the first frame.
  ImageAtlas atlas;
  Pixels p = animated(false, 0);
  pixels_frame_for_draw(atlas, p, 1, 1, true, 10.0);
  // At 0.3 s an animating caller would get the second frame, so colour 10 shows that the clock was
  // ignored.
  FrameForDraw still = pixels_frame_for_draw(atlas, p, 1, 1, false, 10.3);
  EXPECT_EQ(still.state, DrawState::Still);
  EXPECT_EQ(texel(atlas, still), 10);
}

// Page 0 is filled by on0, page 1 holds on1 and the animation, and page 2 is the oversize
// picture's own.
TEST(ImageAtlas, EndOfFrameEvictsWhatWasNotDrawn) {
  ImageAtlas atlas;
  Pixels on0 = straight(1024, 1024), on1 = straight(100, 100), big = straight(2000, 10);
  Pixels anim = animated(false, 0);
  pixels_frame_for_draw(atlas, on0, 1e4f, 1e4f, false, 0);
  pixels_frame_for_draw(atlas, on1, 1e4f, 1e4f, false, 0);
  pixels_frame_for_draw(atlas, big, 1e4f, 1e4f, false, 0);
  EXPECT_EQ(pixels_frame_for_draw(atlas, anim, 1, 1, true, 5.0).page, 1u);
  ASSERT_EQ(atlas.pages.size(), 3u);
  image_atlas_end_frame(atlas);
  EXPECT_EQ(atlas.entries.size(), 4u);
  EXPECT_TRUE(atlas.start_times.count(anim.image_id));
  // A frame that draws only the oversize picture: the standard page 0 keeps its entry, page
  // 1 loses its pictures, and the animation's start time goes with its entry.
  pixels_frame_for_draw(atlas, big, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  EXPECT_EQ(atlas.entries.size(), 2u);
  EXPECT_TRUE(atlas.entries.count({on0.image_id, 0}));
  EXPECT_FALSE(atlas.entries.count({on1.image_id, 0}));
  EXPECT_FALSE(atlas.start_times.count(anim.image_id));
  // The three values are unsigned, so a sum of zero means the emptied page packs from its top left
  // corner again. The page itself stays in the list, because page 2 behind it is still in use.
  EXPECT_EQ(atlas.pages[1].shelf_top + atlas.pages[1].shelf_height + atlas.pages[1].cursor_x, 0u);
  EXPECT_FALSE(atlas.pages[1].dirty);
  // Drawn again, the animation starts from its first frame.
  FrameForDraw again = pixels_frame_for_draw(atlas, anim, 1, 1, true, 100.3);
  EXPECT_EQ(texel(atlas, again), 10);
  // Tells a new clock from the old one. Started at 5.0, the loop running at 100.3 would have begun
  // at 100.25 and changed at 100.5; started at 100.3, it changes at 100.55.
  EXPECT_DOUBLE_EQ(again.next_change, 100.55);
  // Nothing drawn from the last pages: they go; a standard page 0 stays.
  image_atlas_end_frame(atlas);
  // The call before closed the frame that drew the animation, so only the oversize entry went.
  // This one closes a frame without draws and takes the animation's entry too.
  image_atlas_end_frame(atlas);
  EXPECT_EQ(atlas.pages.size(), 1u);
  EXPECT_EQ(atlas.entries.size(), 1u);
  // With no entry at all every page goes.
  atlas = {};
  // Here page 0 is oversize, so it lacks the protection a standard page 0 has and goes once a
  // frame passes without it.
  pixels_frame_for_draw(atlas, big, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  image_atlas_end_frame(atlas);
  EXPECT_TRUE(atlas.pages.empty());
}

TEST(ImageAtlas, OversizePagesFreeAndComeBack) {
  ImageAtlas atlas;
  Pixels small = straight(10, 10), big = straight(2000, 10), other = straight(1500, 20);
  pixels_frame_for_draw(atlas, small, 1e4f, 1e4f, false, 0);
  pixels_frame_for_draw(atlas, big, 1e4f, 1e4f, false, 0);
  pixels_frame_for_draw(atlas, small, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  // Page 1 (oversize) still has its entry this time; next frame it loses it.
  pixels_frame_for_draw(atlas, small, 1e4f, 1e4f, false, 0);
  pixels_frame_for_draw(atlas, other, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  ASSERT_EQ(atlas.pages.size(), 3u);
  // The page gives up its pixels but keeps its place in the list, so page 2 keeps its index.
  EXPECT_TRUE(atlas.pages[1].pixels.empty());
  // A freed page is remade at the size the next picture needs.
  Pixels third = straight(1200, 30);
  FrameForDraw f = pixels_frame_for_draw(atlas, third, 1e4f, 1e4f, false, 0);
  EXPECT_EQ(f.page, 1u);
  EXPECT_EQ(atlas.pages[1].width, 1200u);
  EXPECT_EQ(atlas.pages[1].height, 30u);
}

// Each picture fills a whole page, so a draw of another one must find an idle page or add one.
TEST(ImageAtlas, FullPagesAreReclaimedWhenIdle) {
  ImageAtlas atlas;
  Pixels a = straight(1024, 1024, 1), b = straight(1024, 1024, 2), c = straight(1024, 1024, 3);
  pixels_frame_for_draw(atlas, a, 1e4f, 1e4f, false, 0);
  pixels_frame_for_draw(atlas, b, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  // Page 1 was used last frame: not reclaimed yet, a new page comes.
  pixels_frame_for_draw(atlas, a, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  EXPECT_EQ(atlas.pages.size(), 1u);
  // Three frames set up the takeover: a is drawn in the first only, b in all three. Page 0 thus
  // goes idle while page 1 stays in use and cannot be given to c.
  pixels_frame_for_draw(atlas, a, 1e4f, 1e4f, false, 0);
  pixels_frame_for_draw(atlas, b, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  pixels_frame_for_draw(atlas, b, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  pixels_frame_for_draw(atlas, b, 1e4f, 1e4f, false, 0);
  image_atlas_end_frame(atlas);
  // Page 0 (a's, kept as the protected page) has been idle two frames: c takes it over.
  FrameForDraw f = pixels_frame_for_draw(atlas, c, 1e4f, 1e4f, false, 0);
  EXPECT_EQ(f.page, 0u);
  EXPECT_FALSE(atlas.entries.count({a.image_id, 0}));
  EXPECT_EQ(texel(atlas, f), 3);
}

// A slot cannot change its size: the 20 x 10 picture is placed beside the old one at x 10. The
// entry is keyed by the image, so it is replaced and the count stays at one.
TEST(ImageAtlas, ANewSizeGetsANewSlot) {
  ImageAtlas atlas;
  Pixels p = straight(10, 10, 1);
  FrameForDraw f1 = pixels_frame_for_draw(atlas, p, 1e4f, 1e4f, false, 0);
  pixels_set_rgba(p, 20, 10, solid(20, 10, 2, 2, 2));
  FrameForDraw f2 = pixels_frame_for_draw(atlas, p, 1e4f, 1e4f, false, 0);
  EXPECT_EQ(f1.x, 0u);
  EXPECT_EQ(f2.x, 10u);
  EXPECT_EQ(f2.width, 20u);
  EXPECT_EQ(atlas.entries.size(), 1u);
}

}  // namespace
}  // namespace zarn::image_atlas_test
