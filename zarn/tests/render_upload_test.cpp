// What a frame's preparation would write and how it batches the stream, without a device: the
// instance diff against the buffer's CPU copy, and the draw batches and effect slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zarn/src/render/batches.h"
#include "zarn/src/render/instance_diff.h"

namespace zarn::render::render_upload_test {
namespace {

// A record told apart from its neighbours by rect.x alone. Its kind, held in params.y, is 0, and
// rect.y is 0, so a test can change either field and be sure that the record differs.
Instance numbered(uint32_t i) {
  Instance r;
  r.rect = {float(i), 0, 4, 4};
  r.fill = {1, 1, 1, 1};
  r.params = {0, 0, 0, 1};
  r.clip = kUnboundedClip;
  return r;
}

// Streams of different lengths agree on their common prefix, so growing or shrinking one changes
// no record that both hold.
std::vector<Instance> stream(uint32_t n) {
  std::vector<Instance> s;
  for (uint32_t i = 0; i < n; ++i) s.push_back(numbered(i));
  return s;
}

// Ends are exclusive: one changed record at 10 prints as "[10,11)". No runs give an empty string.
std::string runs_text(const std::vector<InstanceRun>& runs) {
  std::string t;
  for (const InstanceRun& r : runs) t += "[" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
  return t;
}

// Runs are cut to the changed records and merge across a gap of at most 64 clean ones: changes at
// 10 and 75 leave 11 to 74 clean, which is 64, and give one run; 10 and 76 leave 65 and give two.
// Appended records count as changed, so growth from 100 to 150 with a change at 90 is the single
// run [90,150). A moved rect leaves layout_changed false; a new kind or a new record count sets
// it, even when shrinking leaves nothing to write.
TEST(InstanceDiff, RunsOfChangedRecords) {
  struct Case {
    const char* what;
    uint32_t before, after;           // record counts
    // Indices in both lists must be below the after count, since they index the new stream
    // unchecked.
    std::vector<uint32_t> moved;      // records whose rect changes
    std::vector<uint32_t> rekinded;   // records whose params change
    const char* runs;
    bool layout_changed;
  } cases[] = {
      {"an identical frame", 300, 300, {}, {}, "", false},
      {"two changes in one block", 300, 300, {10, 60}, {}, "[10,61)", false},
      {"two changes far apart", 300, 300, {10, 200}, {}, "[10,11)[200,201)", false},
      {"64 clean records between two changes merge", 300, 300, {10, 75}, {}, "[10,76)", false},
      {"65 clean records between them do not", 300, 300, {10, 76}, {}, "[10,11)[76,77)", false},
      {"changes in three blocks in a row", 300, 300, {0, 63, 127}, {}, "[0,128)", false},
      {"the last record of a partial block", 100, 100, {99}, {}, "[99,100)", false},
      {"growth with a change near the end", 100, 150, {90}, {}, "[90,150)", true},
      {"growth alone", 100, 150, {}, {}, "[100,150)", true},
      {"growth with a change far before the end", 100, 300, {10}, {}, "[10,11)[100,300)", true},
      {"shrinking writes nothing", 100, 50, {}, {}, "", true},
      {"shrinking with a change", 100, 50, {20}, {}, "[20,21)", true},
      {"a kind change", 300, 300, {}, {30}, "[30,31)", true},
      {"growth from nothing", 0, 70, {}, {}, "[0,70)", true},
      {"nothing to nothing", 0, 0, {}, {}, "", false},
  };
  for (const Case& c : cases) {
    std::vector<Instance> shadow = stream(c.before);
    std::vector<Instance> now = stream(c.after);
    for (uint32_t i : c.moved) now[i].rect.y += 1;
    for (uint32_t i : c.rekinded) now[i].params.y = 5;
    const InstanceDiff d = diff_instances(shadow, now);
    EXPECT_EQ(runs_text(d.runs), c.runs) << c.what;
    EXPECT_EQ(d.layout_changed, c.layout_changed) << c.what;
    // The diff also brings the copy up to the new frame, its length included, so the next frame is
    // compared with this one.
    EXPECT_EQ(shadow, now) << c.what;
  }
}

// After a new (empty) buffer every record is written, and a frame of zeros over an empty copy
// is written too: the copy's appended records are placeholders, never taken as uploaded.
TEST(InstanceDiff, AnEmptyCopyWritesEverything) {
  std::vector<Instance> shadow;
  std::vector<Instance> zeros(5);
  InstanceDiff d = diff_instances(shadow, zeros);
  EXPECT_EQ(runs_text(d.runs), "[0,5)");
  // The first call filled the copy, so the same frame now has nothing to write.
  d = diff_instances(shadow, zeros);
  EXPECT_EQ(runs_text(d.runs), "");
}

// The kind travels as a float in params.y. For an image x is its layer, for a glyph z is its page;
// the batching cases set them through these arguments.
Instance of_kind(InstanceKind k, float x = 0, float z = 0) {
  Instance r;
  r.params = {x, float(uint8_t(k)), z, 1};
  return r;
}

std::string batches_text(const std::vector<DrawBatch>& batches) {
  std::string t;
  for (const DrawBatch& b : batches)
    t += (b.selector == BatchSelector::ImageLayer ? "L" : "P") + std::to_string(b.index) + "[" +
         std::to_string(b.start) + "," + std::to_string(b.end) + ")";
  return t;
}

// Boxes and page-0 glyphs stay in whatever image-layer batch is open, while a glyph of a later
// page needs its own. In the long case the page-2 glyph at 5 closes layer 3, and the page-0 glyph
// at 6 then opens layer 0, not layer 3 again. Layer numbers are cut to whole ones: 2.7 gives 2,
// NaN and -4 give 0, and 1e30 stops at the largest 64-bit value.
TEST(DrawBatches, ImageLayersAndGlyphPages) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using K = InstanceKind;
  struct Case {
    const char* what;
    std::vector<Instance> records;
    const char* batches;  // L = image layer, P = extra glyph page - 1
  } cases[] = {
      {"nothing", {}, ""},
      {"boxes only", {of_kind(K::Box), of_kind(K::Shadow)}, "L0[0,2)"},
      {"page-0 glyphs ride along with layer-3 images",
       {of_kind(K::Box), of_kind(K::Glyph), of_kind(K::Image, 3), of_kind(K::Glyph), of_kind(K::Image, 3),
        of_kind(K::Glyph, 0, 2), of_kind(K::Glyph), of_kind(K::Image, 3), of_kind(K::Box)},
       "L0[0,2)L3[2,5)P1[5,6)L0[6,7)L3[7,9)"},
      {"an image of layer 0 first opens no batch", {of_kind(K::Image, 0), of_kind(K::Image, 1)}, "L0[0,1)L1[1,2)"},
      {"layers that are not whole numbers, NaN, negative or huge",
       {of_kind(K::Image, 2.7f), of_kind(K::Image, nan), of_kind(K::Image, -4), of_kind(K::Image, 1e30f)},
       "L2[0,1)L0[1,3)L18446744073709551615[3,4)"},
      {"two glyph pages", {of_kind(K::Glyph, 0, 1), of_kind(K::Glyph, 0, 1), of_kind(K::Glyph, 0, 3)},
       "P0[0,2)P2[2,3)"},
      {"a kind that names nothing", {of_kind(K::Image, 5), of_kind(InstanceKind(200), 7)}, "L5[0,2)"},
  };
  for (const Case& c : cases) {
    const BatchPlan plan = plan_draw_batches(c.records);
    EXPECT_EQ(batches_text(plan.batches), c.batches) << c.what;
    // No row holds a layer scope or an effect record, so composites and slots must stay empty.
    EXPECT_FALSE(plan.has_composites) << c.what;
    EXPECT_TRUE(plan.slots.empty()) << c.what;
  }
}

TEST(DrawBatches, EffectSlotsAndComposites) {
  std::vector<Instance> s = {of_kind(InstanceKind::Box), of_kind(InstanceKind::EffectSlot, 1),
                             of_kind(InstanceKind::LayerBegin), of_kind(InstanceKind::Box),
                             of_kind(InstanceKind::LayerEnd), of_kind(InstanceKind::BackdropBlurRegion, 12)};
  BatchPlan plan = plan_draw_batches(s);
  EXPECT_TRUE(plan.has_composites);
  // Both the effect slot and the backdrop blur region get a slot, in stream order; the layer's
  // begin and end get none.
  ASSERT_EQ(plan.slots.size(), 2u);
  EXPECT_EQ(plan.slots[0].index, 1u);
  EXPECT_EQ(plan.slots[1].index, 5u);
  // A slot keeps a copy of its record beside the index, and that copy goes stale when the stream
  // changes.
  EXPECT_EQ(plan.slots[1].record, s[5]);
  // A change that leaves the batches as they are reaches the slots' copies.
  s[5].rect = {1, 2, 3, 4};
  refresh_effect_slots(plan.slots, s);
  EXPECT_EQ(plan.slots[1].record.rect, (Vec4{1, 2, 3, 4}));
  // Three records still cover the slot at index 1 but not the one at 5, so the refresh must abort
  // instead of reading past the end.
  EXPECT_DEATH(refresh_effect_slots(plan.slots, std::span<const Instance>(s).first(3)), "outlived its record");
}

// Runs of one kind cover the stream in order; records that draw nothing join the run they
// stand in, or start one that the next drawn kind takes.
TEST(DrawBatches, KindRuns) {
  using K = InstanceKind;
  // Hides the namespace's function of the same name; this one prints the kind's number before each
  // range.
  auto runs_text = [](const std::vector<KindRun>& runs) {
    std::string out;
    for (const KindRun& r : runs)
      out += std::to_string(r.kind) + "[" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
    return out;
  };
  struct Case {
    const char* what;
    std::vector<K> kinds;
    const char* runs;
  };
  // A slot between a box and a shadow joins the box's run, giving 0[0,2) and 1[2,3). With two such
  // records ahead of an image, the run starts at 0 and takes the image's kind, 7. A stream that
  // draws nothing still gets one run, so no record is left uncovered.
  const std::vector<Case> cases = {
      {"nothing", {}, ""},
      {"one kind", {K::Box, K::Box}, "0[0,2)"},
      {"kinds in turn", {K::Box, K::Glyph, K::Glyph, K::Box}, "0[0,1)2[1,3)0[3,4)"},
      {"a scope end and a slot inside a run", {K::Box, K::LayerEnd, K::EffectSlot, K::Box}, "0[0,4)"},
      {"a slot between two kinds", {K::Box, K::EffectSlot, K::Shadow}, "0[0,2)1[2,3)"},
      {"records that draw nothing first", {K::BackdropBlurRegion, InstanceKind(200), K::Image}, "7[0,3)"},
      {"only records that draw nothing", {K::LayerEnd, K::EffectSlot}, "9[0,2)"},
  };
  for (const Case& c : cases) {
    std::vector<Instance> records;
    for (K k : c.kinds) records.push_back(of_kind(k));
    EXPECT_EQ(runs_text(plan_draw_batches(records).kind_runs), c.runs) << c.what;
  }
}

}  // namespace
}  // namespace zarn::render::render_upload_test
