// The motion gate's parts on recordings made by hand: display names, paint channels and the
// channel mask, the painted-value scan, the raster pass, the frame recorder, candidates and the
// final order, the region checks, the report, the dump, the selectors and the contact sheet.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zarn/src/motion_gate/channel_mask.h"
#include "zarn/src/motion_gate/check/check.h"
#include "zarn/src/motion_gate/check/evidence.h"
#include "zarn/src/motion_gate/check/intent.h"
#include "zarn/src/motion_gate/check/kicks.h"
#include "zarn/src/motion_gate/check/kinds.h"
#include "zarn/src/motion_gate/check/raster.h"
#include "zarn/src/motion_gate/check/regions.h"
#include "zarn/src/motion_gate/check/series.h"
#include "zarn/src/motion_gate/frame_recorder.h"
#include "zarn/src/motion_gate/gate.h"
#include "zarn/src/motion_gate/sheet.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::motion_gate_test {
namespace {

namespace fs = std::filesystem;

constexpr Color kBlack{0, 0, 0, 1}, kWhite{1, 1, 1, 1}, kGrey{0.2f, 0.2f, 0.2f, 1};

// `parent` is an index into the recording's track list, so a track with a parent has to be added
// where that index already means the right track.
Track track_named(std::string key, std::optional<size_t> parent = std::nullopt) {
  Track t;
  t.key = std::move(key);
  t.parent = parent;
  return t;
}

// The flags stay unset, so the sample is not marked as shown, and a rect left out is empty.
Sample sample_of(uint64_t frame, GateRect rect = {}, GateRect visible = {}) {
  Sample s;
  s.frame = frame;
  s.rect = rect;
  s.visible = visible;
  return s;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Segments that start with # do not count towards the two that are kept. "app/list/row-3/#dup" has
// the plain segments app, list and row-3: the name starts at list and keeps the #dup behind it. A
// key with fewer than three plain segments stays whole.
TEST(GateShortKey, KeepsTheLastTwoPlainSegmentsAndWhatFollows) {
  const std::pair<const char*, const char*> cases[] = {
      {"app/list/row-3/#dup", "list/row-3/#dup"}, {"row", "row"}, {"a/#x", "a/#x"},
      {"#a/#b", "#a/#b"},                         {"a/b", "a/b"}, {"app/list/row", "list/row"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(short_key(key), name) << key;
}

TEST(GatePaintChannels, ColourPointsDistancesAndWeights) {
  // The table is indexed by position here and for the border at 1 below, so the order of its first
  // entries matters to this test; the other channels are looked up by name.
  const PaintChannel& fill = PAINT_CHANNELS[0];
  PaintSample a, b;
  a.tag = b.tag = 0;
  a.fill = kBlack;
  b.fill = kWhite;
  EXPECT_NEAR(channel_distance(channel_value(fill, a), channel_value(fill, b)), 12.5f, 0.01f);
  // Every transparent colour is the same point.
  a.fill = {1, 0, 0, 0};
  b.fill = {0, 0, 1, 0};
  EXPECT_EQ(channel_distance(channel_value(fill, a), channel_value(fill, b)), 0.0f);
  // The fourth coordinate of a transparent colour is not zero but 8.838835, which is 12.5 divided
  // by the square root of 2.
  EXPECT_NEAR(colour_point(a.fill)[3], 8.838835f, 1e-4f);

  a.radius = 0;
  b.radius = 12;
  const PaintChannel& radius = PAINT_CHANNELS[*paint_channel_index("radius")];
  // Distances are scaled by channel to be comparable: a radius change of 12 counts as 4, and a
  // blur of 2 as 1, against 12.5 for black to white.
  EXPECT_FLOAT_EQ(channel_distance(channel_value(radius, a), channel_value(radius, b)), 4.0f);
  b.blur = 2;
  const PaintChannel& blur = PAINT_CHANNELS[*paint_channel_index("blur")];
  EXPECT_FLOAT_EQ(channel_distance(channel_value(blur, a), channel_value(blur, b)), 1.0f);

  // The weight follows the logarithm of the area: from 40×40 to 160×160 the area grows sixteenfold
  // and the weight by 1. An area of 15 weighs nothing, so a change on it cannot be found, while 16
  // already weighs a half.
  const std::pair<float, float> areas[] = {{3 * 5, 0.0f}, {4 * 4, 0.5f}, {40 * 40, 1.0f}, {160 * 160, 2.0f}, {400 * 400, 2.5f}};
  for (const auto& [area, weight] : areas) EXPECT_NEAR(area_weight(area), weight, 1e-5f) << area;
  PaintSample bordered;
  bordered.border_width = 1;
  EXPECT_NEAR(channel_weight(PAINT_CHANNELS[1], bordered, 100, 100), 1.107f, 0.001f);

  PaintSample pic = a, pic2 = a;
  pic.tag = pic2.tag = 1;
  pic.image_id = pic2.image_id = 7;
  const PaintChannel& image = PAINT_CHANNELS[*paint_channel_index("image")];
  EXPECT_EQ(channel_distance(channel_value(image, pic), channel_value(image, pic2)), 0.0f);
  // The same picture id with a new revision counts as a change, so pixels replaced under one id
  // are noticed. A sample with tag 0 has no picture and gives the empty value below.
  pic2.image_revision = 1;
  EXPECT_GT(channel_distance(channel_value(image, pic), channel_value(image, pic2)), 0.1f);
  EXPECT_EQ(channel_value(image, a), ChannelValue{});
}

// 0x0100 is the blur bit. Without a transition of its own, blur follows the paint setting, so
// 0x057b contains the bit; an explicit false takes just that bit away and leaves 0x047b, and an
// explicit true sets it even with the paint setting off.
TEST(GateChannelMask, BlurFollowsItsOwnTransitionElseThePaintSetting) {
  EXPECT_EQ(gate_channel_mask(false, std::nullopt), 0x0000);
  EXPECT_EQ(gate_channel_mask(true, std::nullopt), 0x057b);
  EXPECT_EQ(gate_channel_mask(false, true), 0x0100);
  EXPECT_EQ(gate_channel_mask(true, false), 0x047b);
}

TEST(GateIntent, MasksExcuseTheirKindsAtTheFrameAndTheOneBefore) {
  Track t;
  for (uint64_t f = 0; f < 3; ++f) t.samples.push_back(sample_of(f));
  // `paint` runs parallel to `samples`, one entry for each frame. The new entries are not present
  // until a tag is set, so frame 1 alone declares an intent.
  t.paint.resize(3);
  t.paint[1].tag = 0;
  t.paint[1].intent = 0x10;
  EXPECT_TRUE(kind_opted_out(t, 1, gate_kind::kSnap));
  EXPECT_TRUE(kind_opted_out(t, 2, gate_kind::kSnap)) << "declared at the frame before";
  EXPECT_FALSE(kind_opted_out(t, 0, gate_kind::kSnap)) << "declared only after";
  EXPECT_FALSE(kind_opted_out(t, 1, gate_kind::kFlash));
  EXPECT_FALSE(kind_opted_out(t, 1, gate_kind::kRemount));
  // A kind may be excused by more than one bit, as a reversal is by the two in 0x06. An unknown
  // kind has mask 0, so no declared intent can excuse it.
  EXPECT_EQ(intent_mask(gate_kind::kReversal), 0x06);
  EXPECT_EQ(intent_mask("anything"), 0);
}

// Gives one scan point for each frame, so an index in the list is the frame number the scan
// reports.
std::vector<ScanPoint> colours(std::initializer_list<Color> cs) {
  std::vector<ScanPoint> out;
  for (const Color& c : cs) out.push_back(colour_point(c));
  return out;
}

ScanSettings element_settings() {
  ScanSettings s;
  s.max_rest = 15;
  s.window = 24;
  return s;
}

TEST(GateScan, SnapsFlashesAndDoubleChanges) {
  // The weight is asked for by index. At 1 the magnitude is the bare distance, which is why the
  // snap below reports black to white as 12.5.
  const ScanWeight one = [](size_t) { return 1.0f; };
  const ScanSettings s = element_settings();
  {
    const std::vector<ScanPoint> p = colours({kBlack, kBlack, kBlack, kWhite, kWhite, kWhite});
    const std::vector<ScanChange> r = painted_value_scan(p, s, one);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, gate_kind::kSnap);
    // The change is dated at the first frame that shows the new value: frames 0 to 2 are black and
    // 3 is white.
    EXPECT_EQ(r[0].frame, 3u);
    EXPECT_NEAR(r[0].magnitude, 12.5f, 0.01f);
  }
  {
    std::vector<ScanPoint> p(16, colour_point(kBlack));
    // White at frame 10 alone makes two steps, up at 10 and down at 11. They are reported as one
    // flash that runs from 9, the last frame before it, to 12, one past the return.
    p[10] = colour_point(kWhite);
    const std::vector<ScanChange> r = painted_value_scan(p, s, one);
    ASSERT_EQ(r.size(), 1u) << "the step back is claimed";
    EXPECT_EQ(r[0].kind, gate_kind::kFlash);
    EXPECT_EQ(r[0].frame, 10u);
    EXPECT_EQ(r[0].from, 9u);
    EXPECT_EQ(r[0].to, 12u);
  }
  {
    // Black to grey over three frames, three at rest, grey to white over three.
    auto mix = [](float t) { return Color{t, t, t, 1}; };
    // By index: still until 1, rising from 2 to 4, at rest until 7, rising again from 8 to 10. So
    // the finding starts at 1, is dated 8, where the second change begins, and ends at 10.
    std::vector<ScanPoint> p = colours({mix(0), mix(0), mix(0.04f), mix(0.08f), mix(0.12f), mix(0.12f), mix(0.12f),
                                        mix(0.12f), mix(0.3f), mix(0.6f), mix(1), mix(1), mix(1)});
    const std::vector<ScanChange> r = painted_value_scan(p, s, one);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, gate_kind::kChangesTwice);
    EXPECT_EQ(r[0].frame, 8u);
    EXPECT_EQ(r[0].from, 1u);
    EXPECT_EQ(r[0].to, 10u);
  }
  // One frame has no step to compare, so the scan gives nothing.
  EXPECT_TRUE(painted_value_scan(colours({kBlack}), s, one).empty());
  // A weight of 0 hides every step.
  EXPECT_TRUE(painted_value_scan(colours({kBlack, kWhite, kWhite}), s, [](size_t) { return 0.0f; }).empty());
}

// An instance whose params.y is 0 is drawn as a filled box. The clip is unbounded, so the rect
// alone decides which cells it covers.
Instance box(float x, float y, float w, float h, Vec4 fill) {
  Instance i;
  i.rect = {x, y, w, h};
  i.fill = fill;
  i.params.y = 0;
  i.clip = kUnboundedClip;
  return i;
}

TEST(GateRaster, CellsAverageWhatThePaintStreamCovers) {
  const RasterGlyphs glyphs;
  // Cells are 12 points wide, and a part of a cell counts as a whole one: 10×10 makes one cell,
  // and 12.5×24 makes two columns by two rows.
  const Raster one = gate_check_raster({}, glyphs, 10, 10, 1);
  EXPECT_EQ(one.cols, 1u);
  EXPECT_EQ(one.rows, 1u);
  EXPECT_EQ(one.cells[0], RasterCell{});
  const Raster four = gate_check_raster({}, glyphs, 12.5f, 24, 1);
  EXPECT_EQ(four.cols * four.rows, 4u);

  const Vec4 white{1, 1, 1, 1};
  // Lightness is stored as an integer with 8192 for white. The cover is averaged in linear light
  // before the cube root is taken, so a cell half white and half empty gives 0.7937 × 8192, about
  // 6502, and not 4096.
  const int16_t half_white_l = int16_t(std::lround(std::cbrt(0.5) * 8192));
  const Raster half = gate_check_raster(std::vector<Instance>{box(0, 0, 6, 12, white)}, glyphs, 12, 12, 1);
  EXPECT_NEAR(half.cells[0].l, half_white_l, 2);

  // A layer at half opacity holding an opaque white box; a scope end without a start is ignored.
  Instance begin = box(0, 0, 12, 12, {0, 0, 0, 0.5f});
  // params.y 8 opens a layer and 9 closes it, with the opacity in the alpha of the opening
  // instance's fill. The stream below starts with a stray end, which must not upset the layer that
  // follows.
  begin.params.y = 8;
  Instance end = begin;
  end.params.y = 9;
  const Raster layered =
      gate_check_raster(std::vector<Instance>{end, begin, box(0, 0, 12, 12, white), end}, glyphs, 12, 12, 1);
  EXPECT_NEAR(layered.cells[0].l, half_white_l, 2);

  // A ring as wide as half the box covers it whole in the border colour.
  Instance ring = box(0, 0, 12, 12, {0, 0, 0, 1});
  // params.x is the border width. With 6 on both sides of a 12-point box the two sides meet, so
  // none of the black fill is left to see.
  ring.params.x = 6;
  ring.border = white;
  EXPECT_NEAR(gate_check_raster(std::vector<Instance>{ring}, glyphs, 12, 12, 1).cells[0].l, 8192, 1);

  Instance glyph = box(0, 0, 12, 12, white);
  // params.y 2 marks a glyph. One that the glyph table knows nothing about counts as covering 0.35
  // of its box, so a white one gives about 5773.
  glyph.params.y = 2;
  const int16_t glyph_l = int16_t(std::lround(std::cbrt(0.35) * 8192));
  EXPECT_NEAR(gate_check_raster(std::vector<Instance>{glyph}, glyphs, 12, 12, 1).cells[0].l, glyph_l, 2);

  // Device pixels: at scale 2 a 24-pixel box fills one 12-point cell.
  const Raster scaled = gate_check_raster(std::vector<Instance>{box(0, 0, 24, 24, white)}, glyphs, 24, 12, 2);
  EXPECT_NEAR(scaled.cells[0].l, 8192, 1);
  // Had the scale been ignored, the box would have filled the second cell too.
  EXPECT_EQ(scaled.cells[1].l, 0);
}

// `parent` is an index into the same frame's snapshot list, not into the recording's tracks; the
// recorder translates one into the other. The visible rect equals the rect, so nothing is clipped.
GateSnapshot snap(std::string key, std::optional<size_t> parent, GateRect rect, float fill_alpha = 1) {
  GateSnapshot s;
  s.key = std::move(key);
  s.parent = parent;
  s.rect = s.visible = rect;
  s.fill_alpha = fill_alpha;
  return s;
}

TEST(GateFrameRecorder, TracksIdentitiesTextsAndPaint) {
  GateRecording rec = gate_recording_new(100, 100, 60);
  // The dot's parent is index 2, the second of two rows that share a key. The rows fall into one
  // track, so index 2 here has to come out as track 1 for the dot.
  std::vector<GateSnapshot> f0 = {snap("app", std::nullopt, {0, 0, 100, 100}, 0), snap("app/row", 0, {0, 0, 10, 10}),
                                  snap("app/row", 0, {0, 20, 10, 10}), snap("app/row/dot", 2, {0, 20, 2, 2}, 0)};
  f0[3].opacity = 0.02f;  // not above 0.02: shows nothing
  f0[1].text = "Save";
  f0[1].second_text = true;
  PaintTable paint;
  // The paint table has an entry for the row alone, so the samples of the other elements get paint
  // that is not present.
  paint[{"app/row", false}].tag = 0;
  paint[{"app/row", false}].z = 4;
  gate_record_frame(rec, f0, &paint);
  ASSERT_EQ(rec.tracks.size(), 3u) << "two live rows under one key share a track";
  EXPECT_EQ(rec.tracks[1].samples.size(), 1u);
  EXPECT_EQ(rec.tracks[2].parent, 1u) << "the second row's child links to the first row's track";
  EXPECT_FALSE(rec.tracks[2].samples[0].has(sample_flag::kShown));
  EXPECT_TRUE(rec.tracks[0].samples[0].has(sample_flag::kShown)) << "shown through its row";
  EXPECT_EQ(rec.tracks[1].paint[0].z, 4u);
  EXPECT_FALSE(rec.tracks[0].paint[0].present());
  EXPECT_EQ(rec.tracks[1].id_text, "Save");

  // The row leaves while a new row takes its key; its text empties.
  std::vector<GateSnapshot> f1 = {snap("app", std::nullopt, {0, 0, 100, 100}, 0), snap("app/row", 0, {0, 0, 10, 10}),
                                  snap("app/row", 0, {0, 40, 10, 10}), snap("app/gone", 9, {0, 0, 10, 10})};
  // The leaving row comes first in the list and has the same key as the live one. Without a name
  // of its own it would take the live row's place in the track.
  f1[1].leaving = true;
  f1[1].second_text = true;
  f1[2].text = "Saved";
  // A frame may be recorded without a paint table. The tracks still get an entry for it, which
  // keeps `paint` as long as `samples`, as the last check requires.
  gate_record_frame(rec, f1, nullptr);
  ASSERT_EQ(rec.tracks.size(), 5u);
  EXPECT_EQ(rec.tracks[3].key, "app/row (leaving)");
  EXPECT_EQ(rec.tracks[1].samples.back().rect.y, 40.0f) << "the live row keeps the plain name";
  EXPECT_FALSE(rec.tracks[4].parent) << "a parent index past the list is no parent";
  // The entry in texts_b dates from frame 0, where the row's text had second_text set. "Saved"
  // arrives without that flag and goes to `texts`. The leaving row has the flag but an empty text,
  // so nothing is stored for it.
  ASSERT_EQ(rec.tracks[1].texts_b.size(), 1u);
  EXPECT_EQ(rec.tracks[1].texts.back().text, "Saved");
  EXPECT_EQ(rec.tracks[3].texts_b.size(), 0u);
  EXPECT_EQ(rec.frame_count, 2u);
  EXPECT_EQ(rec.tracks[1].paint.size(), rec.tracks[1].samples.size());
}

TEST(GateCandidates, AncestorsOverruleTheirDescendantsAndTheListIsSorted) {
  GateRecording rec = gate_recording_new(100, 100, 60);
  for (const char* k : {"a", "a/b", "a/b/c"}) rec.tracks.push_back(track_named(k));
  // The parents are linked by index once the tracks are in place. The jerk rule climbs this chain,
  // so a finding on the grandparent two links up also counts.
  rec.tracks[1].parent = 0;
  rec.tracks[2].parent = 1;
  std::vector<GateFinding> found;
  // Two frames apart, the child's jerk at 10 gives way to the grandparent's at 12; three frames
  // apart, the one at 15 stays. Both jumps at 15 stay although one element is the other's parent.
  emit_series_candidates(rec,
                         {{2, "a/b/c", "child", gate_kind::kJerk, 10},
                          {0, "a", "grandparent", gate_kind::kJerk, 12},
                          {2, "a/b/c", "later", gate_kind::kJerk, 15},
                          {1, "a/b", "jump", gate_kind::kJump, 15},
                          {2, "a/b/c", "jump", gate_kind::kJump, 15}},
                         found);
  ASSERT_EQ(found.size(), 4u) << "the child's jerk at 10 falls to the grandparent's at 12; jumps never do";

  std::vector<GateFinding> stops;
  // The new track gets index 3 and shares parent 0 with a/b. The candidates below come with the
  // later frame first, yet the one that remains is the earlier, at frame 20.
  rec.tracks.push_back(track_named("a/d", 0));
  emit_stop_candidates(rec, {{3, "a/d", "", gate_kind::kStopStart, 40}, {1, "a/b", "", gate_kind::kStopStart, 20}}, stops);
  ASSERT_EQ(stops.size(), 1u) << "siblings within two seconds";
  EXPECT_EQ(stops[0].element, "a/b");

  // Findings are ordered by frame first, which puts the jump at frame 3 in front. The four at
  // frame 7 on the same element are then ordered by kind, so the report does not depend on the
  // order in which the checks ran.
  std::vector<GateFinding> sorted = finish_findings(
      rec, {}, {{gate_kind::kJerk, "x", 7, ""}, {gate_kind::kPopOut, "x", 7, ""}, {gate_kind::kFlash, "x", 7, ""},
                {gate_kind::kPopIn, "x", 7, ""}, {gate_kind::kJump, "x", 3, ""}});
  std::vector<std::string_view> kinds;
  for (const GateFinding& f : sorted) kinds.push_back(f.kind);
  EXPECT_EQ(kinds, (std::vector<std::string_view>{"jump", "flash", "jerk", "pop-in", "pop-out"}));
}

// A recording with one raster per frame: every cell of `base`, with some cells painted white in
// some frames.
GateRecording raster_run(uint64_t frames, const std::vector<std::pair<uint64_t, std::vector<size_t>>>& white) {
  // A window of 48×24 points is four columns by two rows of cells, numbered row by row: 0 and 1
  // are neighbours in the top row, and 5 is the second cell of the lower row.
  GateRecording rec = gate_recording_new(48, 24, 60);
  const RasterCell grey{int16_t(0.3 * 8192), 0, 0};
  for (uint64_t f = 0; f < frames; ++f) {
    auto r = std::make_shared<Raster>();
    r->cols = 4;
    r->rows = 2;
    r->cells.assign(8, grey);
    for (const auto& [frame, cells] : white)
      if (frame == f)
        for (size_t c : cells) r->cells[c] = RasterCell{8192, 0, 0};
    // `rasters` and `instant` are both indexed by frame, so an entry goes into each for every
    // frame, even when nothing is marked instant.
    rec.rasters.push_back(std::move(r));
    rec.instant.push_back(0);
  }
  rec.frame_count = frames;
  return rec;
}

TEST(GateRegions, UnexplainedCellsJoinIntoRegionsNamedByTheirPainter) {
  {
    const GateRecording rec = raster_run(20, {{10, {0, 1}}});
    const std::vector<GateFinding> r = check_regions(rec, {}, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, gate_kind::kFlash);
    // There are no tracks in this recording, so no element can have painted the cells, and the
    // window itself is named.
    EXPECT_EQ(r[0].element, "window (pixels)");
    EXPECT_EQ(r[0].frame, 10u);
    const std::string grey = raster_cell_text(rec.rasters[0]->cells[0]);
    EXPECT_EQ(r[0].message, "2 cells (24×12 pt at 0,0) " + grey + " → #ffffffff → " + grey + " over frames 9–12");
  }
  // Cells join along their sides, not at corners. Cells 0 and 5 touch at a corner and stay apart,
  // and a region of one cell is too small to report.
  EXPECT_TRUE(check_regions(raster_run(20, {{10, {0, 5}}}), {}, {}).empty()) << "diagonal cells are two regions of one";
  {
    GateRecording rec = raster_run(20, {{10, {0, 1}}});
    // Frame 12 is the last one in the flash's range of 9 to 12. With its raster missing the
    // comparison cannot be completed, and nothing is reported instead of a guess.
    rec.rasters[12] = nullptr;
    EXPECT_TRUE(check_regions(rec, {}, {}).empty()) << "a frame without a raster";
  }
  {
    // White from frame 10 on: a snap, unless the commit was instant or an element moved there.
    std::vector<std::pair<uint64_t, std::vector<size_t>>> stays;
    for (uint64_t f = 10; f < 20; ++f) stays.push_back({f, {0, 1}});
    GateRecording rec = raster_run(20, stays);
    std::vector<GateFinding> r = check_regions(rec, {}, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, gate_kind::kSnap);
    EXPECT_EQ(r[0].message, "2 cells (24×12 pt at 0,0) " + raster_cell_text(rec.rasters[0]->cells[0]) +
                                " → #ffffffff over frames 9–10");
    // The instant mark counts on the frame where the change lands, here 10. It is cleared again so
    // that the checks after it do not pass on its account.
    rec.instant[10] = 1;
    EXPECT_TRUE(check_regions(rec, {}, {}).empty());
    rec.instant[10] = 0;

    Track card = track_named("app/card");
    for (uint64_t f = 0; f < 20; ++f) {
      // The card goes from x 30 to x 0 at frame 10, the frame in which the cells turn white. Its
      // paint stays the same throughout, so the movement alone has to explain the region.
      card.samples.push_back(sample_of(f, {f < 10 ? 30.0f : 0.0f, 0, 20, 10}));
      card.samples.back().visible = card.samples.back().rect;
      PaintSample p;
      p.tag = 0;
      p.fill = kWhite;
      card.paint.push_back(p);
    }
    rec.tracks.push_back(card);
    EXPECT_TRUE(check_regions(rec, {}, {}).empty()) << "the card moved over the cells";
    // Resting over the cells, the card paints there and is named; a jump reported on it a frame
    // later covers the region already.
    for (Sample& s : rec.tracks[0].samples) s.rect = s.visible = {0, 0, 20, 10};
    // The third argument holds what the element checks have already found. The second call passes
    // a jump on the card at frame 11, one frame after the region's 10, and the region is left out
    // as already told.
    r = check_regions(rec, {}, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].element, "app/card (pixels)");
    EXPECT_TRUE(check_regions(rec, {}, {{gate_kind::kJump, "app/card", 11, ""}}).empty());
  }
  {
    GateRecording rec = raster_run(20, {{10, {0, 1}}});
    rec.marks.push_back({9, "script"});
    EXPECT_TRUE(check_regions(rec, {}, {}).empty()) << "a script event the frame before";
    // The mark now lies two frames before the flash instead of one, so the next expectation turns
    // on the title's rect.
    rec.marks[0].frame = 8;
    rec.title_rects.resize(20);
    // The region covers 0 to 24 across and 0 to 12 down. The title starts at 14 down, a gap of 2
    // points, and is recorded at the frame before the flash.
    rec.title_rects[9] = GateRect{20, 14, 4, 4};
    EXPECT_TRUE(check_regions(rec, {}, {}).empty()) << "within 12 pt of the window title";
  }
}

TEST(GateRegions, TheElementIsTheTopPainterThatChanged) {
  // Two overlapping opaque cards trade places for one frame.
  GateRecording rec = raster_run(20, {{10, {0, 1}}});
  // The cards have the same rect and steady colours, so nothing but z tells them apart.
  for (int k = 0; k < 2; ++k) {
    Track t = track_named(k == 0 ? "app/back" : "app/front");
    for (uint64_t f = 0; f < 20; ++f) {
      t.samples.push_back(sample_of(f, {0, 0, 24, 12}, {0, 0, 24, 12}));
      PaintSample p;
      p.tag = 0;
      p.fill = k == 0 ? kWhite : kGrey;
      // The front card keeps z 2 and covers the back one at z 1, until the back one rises to 5 at
      // frame 10 and turns the cells white. The finding names the front card, which is on top
      // before and after that frame.
      p.z = uint32_t(k == 0 ? (f == 10 ? 5 : 1) : 2);
      t.paint.push_back(p);
    }
    rec.tracks.push_back(t);
  }
  const std::vector<GateFinding> r = check_regions(rec, {}, {});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].element, "app/front (pixels)");
}

// The kind is padded to 16 characters, the name to 44 and the frame to 4 digits, each followed by
// a space. A longer value is not cut but pushes the rest of the line to the right. Padding counts
// characters and not bytes: "réglage" has 7 characters in 8 bytes and gets 37 spaces.
TEST(GateReport, LinesPadToCharactersAndLongNamesPushTheRest) {
  const std::string name50(50, 'n');
  const std::string text = gate_report_text(
      {{gate_kind::kPopIn, "list/row-3", 12, "mounted at opacity 1.00, 100×20 at (0,0) with no transition"},
       {gate_kind::kFlash, name50, 3, "m"},
       {gate_kind::kSnap, "réglage", 12345, "x"}});
  std::istringstream lines(text);
  std::string l;
  std::getline(lines, l);
  EXPECT_EQ(l, "pop-in           list/row-3                                   @12   mounted at opacity 1.00, 100×20 at "
               "(0,0) with no transition");
  std::getline(lines, l);
  EXPECT_EQ(l, "flash            " + name50 + " @3    m");
  std::getline(lines, l);
  EXPECT_EQ(l, "snap             réglage" + std::string(37, ' ') + " @12345 x");
}

// A small recording with a reason for each odd spot: a visible rect shorter than the rect, a
// sample at frame 11 whose tag is not a box, an instant commit at frame 12 and a second track
// without samples.
GateRecording dump_run() {
  GateRecording rec = gate_recording_new(200, 100, 60);
  Track t = track_named("app/list/row-1");
  for (uint64_t f = 0; f < 14; ++f) {
    Sample s{.frame = f, .rect = {10, 20.5f, 100, 40}, .visible = {10, 20.5f, 100, 32}};
    s.flags = sample_flag::kShown;
    t.samples.push_back(s);
    PaintSample p;
    p.tag = 0;
    p.fill = kWhite;
    p.z = 3;
    t.paint.push_back(p);
  }
  // The dump line of this frame ends after the flags, without a fill or a z, although both are
  // still set in the sample.
  t.paint[11].tag = 2;
  rec.tracks.push_back(t);
  rec.tracks.push_back(track_named("app/other"));
  rec.instant.assign(14, 0);
  rec.instant[12] = 1;
  rec.frame_count = 14;
  return rec;
}

TEST(GateDump, SampleLinesCarryGeometryFlagsAndPaint) {
  const GateRecording rec = dump_run();
  // The name matches as a part of the key, so "row" finds app/list/row-1 and passes over
  // app/other. The range 11 to 13 gives frames 11 and 12, since the end is not included.
  const std::string text = gate_dump_text(rec, "row", 11, 13);
  EXPECT_EQ(text,
            "app/list/row-1\n"
            "    11 [   10.0    20.5  100.0   40.0] vis [  10.0   20.5  100.0   32.0] op 1.000 sc 1.000 10000000\n"
            "    12 [   10.0    20.5  100.0   40.0] vis [  10.0   20.5  100.0   32.0] op 1.000 sc 1.000 10000000 "
            "INSTANT fill=#ffffffff z=3\n");
  EXPECT_EQ(gate_dump_text(rec, "other", 0, std::nullopt), "app/other\n") << "a track without samples keeps its line";
  EXPECT_EQ(gate_dump_text(rec, "nothing", 0, std::nullopt), "");
}

TEST(GateRun, SelectorsChooseTheDumpAndTheSheetBesideTheReport) {
  testing::TempDir dir;
  const std::string report = (dir.path / "gate.txt").string();
  const GateRecording rec = dump_run();
  ASSERT_TRUE(motion_gate_run(rec, report, {}).ok());
  EXPECT_TRUE(fs::exists(report));
  // A run without findings still writes its report, as an empty file, so a reader can tell it from
  // a gate that never ran.
  EXPECT_EQ(fs::file_size(report), 0u);
  EXPECT_FALSE(fs::exists(report + ".dump"));
  EXPECT_FALSE(fs::exists(report + ".sheet.png"));

  struct Case {
    const char* selector;
    bool written;
    std::vector<uint64_t> frames;  // of the row
  };
  // The fields are separated by bars, and the first must be empty here for anything to be written.
  // The key comes next, then the start and the end of the range. A start that is no frame number,
  // such as "x" or "-1", falls back to 0, while "+7" is read as 7.
  const Case cases[] = {
      {"|row", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"row", false, {}},
      {"main|row", false, {}},
      {"|row|x|5", true, {0, 1, 2, 3, 4}},
      {"|row|3|+7", true, {3, 4, 5, 6}},
      {"|row|-1|2", true, {0, 1}},
  };
  for (const Case& c : cases) {
    // A dump left by the case before would pass for one written by this case.
    fs::remove(report + ".dump");
    ASSERT_TRUE(motion_gate_run(rec, report, {c.selector, std::nullopt}).ok());
    ASSERT_EQ(fs::exists(report + ".dump"), c.written) << c.selector;
    if (!c.written) continue;
    const std::string text = read_file(report + ".dump");
    std::vector<uint64_t> frames;
    std::istringstream lines(text);
    // Sample lines are indented and the key's line is not, so the indent picks them out.
    // std::stoull skips the leading spaces and stops after the frame number.
    for (std::string l; std::getline(lines, l);)
      if (l.rfind("  ", 0) == 0) frames.push_back(std::stoull(l));
    EXPECT_EQ(frames, c.frames) << c.selector;
  }

  // The sheet's selector has the frame before the key, and a frame it cannot read is not replaced
  // by 0 as the start of a dump is.
  ASSERT_TRUE(motion_gate_run(rec, report, {std::nullopt, "|x|row"}).ok());
  EXPECT_FALSE(fs::exists(report + ".sheet.png")) << "the frame is no number";
  ASSERT_TRUE(motion_gate_run(rec, report, {std::nullopt, "|12|row"}).ok());
  EXPECT_TRUE(fs::exists(report + ".sheet.png"));
  fs::remove(report + ".sheet.png");
  // Past the run's frames the sheet would have no width: nothing is written, the report is.
  fs::remove(report);
  // Around frame 40 the sheet would show 36 to 44, all beyond the 14 frames recorded. That is not
  // an error: the status is still ok.
  ASSERT_TRUE(motion_gate_run(rec, report, {std::nullopt, "|40"}).ok());
  EXPECT_FALSE(fs::exists(report + ".sheet.png"));
  EXPECT_TRUE(fs::exists(report));

  // The folder "no" does not exist, so the report cannot be opened. The failure comes back as a
  // status whose message starts with the path.
  const Status unwritable = motion_gate_run(rec, (dir.path / "no" / "gate.txt").string(), {});
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().rfind((dir.path / "no" / "gate.txt").string() + ": ", 0), 0u) << unwritable.error();
}

TEST(GateSheet, TilesOutlinesAndSwatches) {
  GateRecording rec = gate_recording_new(760, 520, 60);
  rec.frame_count = 100;
  // The sheet takes four frames on either side of the requested one and drops those outside the
  // run: around 2 it keeps 0 to 6, around 98 it keeps 94 to 99, and around 104 it would begin at
  // 100, past the last frame.
  EXPECT_EQ(contact_sheet_frames(rec, 2), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(contact_sheet_frames(rec, 98).size(), 6u);
  EXPECT_TRUE(contact_sheet_frames(rec, 104).empty());

  Track row = track_named("app/row");
  for (uint64_t f = 0; f < 100; ++f) {
    row.samples.push_back(sample_of(f, {40, 40, 200, 80}, {40, 40, 200, 80}));
    PaintSample p;
    p.tag = 0;
    p.fill = kWhite;
    p.border = {1, 0, 0, 0.5f};
    row.paint.push_back(p);
  }
  rec.tracks.push_back(row);
  const RgbImage sheet = render_contact_sheet(rec, 50, "row");
  // Nine tiles of 760 / 4 = 190 pixels with a gap of 6 make 1764. The height is 520 / 4 = 130 plus
  // a gap of 4 and two swatch rows of 12, one for the fill and one for the border.
  EXPECT_EQ(sheet.width, 1764u);
  EXPECT_EQ(sheet.height, 158u);
  // The pixels are stored row by row, three bytes to a pixel.
  auto at = [&](uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * sheet.width + x) * 3;
    return std::array<uint8_t, 3>{sheet.rgb[i], sheet.rgb[i + 1], sheet.rgb[i + 2]};
  };
  EXPECT_EQ(at(0, 10), (std::array<uint8_t, 3>{16, 18, 22})) << "no raster: the background";
  // The tile at index 4 is the requested frame 50 and starts at x 784. At a quarter of its size
  // the row's rect has its top edge at y 10 and runs from x 10 to 60, so the point at 20,10 is on
  // the outline.
  EXPECT_EQ(at(4 * 196 + 20, 10), (std::array<uint8_t, 3>{255, 70, 70})) << "the highlighted outline";
  EXPECT_EQ(at(4 * 196 + 3, 0), (std::array<uint8_t, 3>{255, 210, 80})) << "the requested frame's line";
  // The swatch rows start below the tiles and their gap, at y 134, with the fill first.
  EXPECT_EQ(at(2, 134 + 2), (std::array<uint8_t, 3>{255, 255, 255})) << "an opaque white swatch";

  const RgbImage plain = render_contact_sheet(rec, 50, "");
  EXPECT_EQ(plain.height, 134u) << "no key: no swatch rows";
}

}  // namespace
}  // namespace zarn::motion_gate_test
