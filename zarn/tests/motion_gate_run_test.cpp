// Gated headless runs of small test views with known defects: ZARN_MOTION_GATE records the run
// frame by frame and the report names what the gate's checks find; a view at rest gives an empty
// report, and the dump and the contact sheet land beside it when asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zarn/src/app/headless.h"
#include "zarn/src/app/update_queue.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/motion_intent.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/motion_gate/frame_recorder.h"
#include "zarn/src/tooling/gate_frame.h"
#include "zarn/src/tooling/tree/tree_json.h"
#include "zarn/src/tooling/virtual_desktop/displays.h"
#include "zarn/tests/build_fixture.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/image_test_util.h"
#include "zarn/tests/tooling_picture_util.h"

namespace zarn::motion_gate_run_test {
namespace {

namespace fs = std::filesystem;

// The frame the view shows: every frame's drain moves it on by one.
struct Clocked {
  // Counts the drains so far, not the frame on show: the view drawn after the drain of frame 20
  // sees 21 here and subtracts one.
  uint64_t frame = 0;
  // Compared by name in clocked_view. A name that matches no branch there, such as "rest", leaves
  // the two boxes as they are in every frame.
  std::string defect;
};

// Position and size are in points from the root's top left corner. The order of specs in a list is
// the paint order, later over earlier, and the key gives a box its identity from frame to frame.
struct BoxSpec {
  std::string key;
  float x, y, w, h;
  std::string colour;
};

// Goes through the JSON tree reader, so the styles are read the way a tree document's are. The
// keys are put on afterwards by index, which needs root.children to keep the order of `list`.
El boxes(const std::vector<BoxSpec>& list) {
  nlohmann::json children = nlohmann::json::array();
  for (const BoxSpec& b : list)
    children.push_back({{"style",
                         {{"position", "absolute"},
                          {"left", std::to_string(b.x) + "px"},
                          {"top", std::to_string(b.y) + "px"},
                          {"width", std::to_string(b.w) + "px"},
                          {"height", std::to_string(b.h) + "px"},
                          {"background-color", b.colour}}}});
  const nlohmann::json doc = {{"style", {{"width", "120px"}, {"height", "80px"}}}, {"children", children}};
  Result<TreeDocument> d = tree_document_from_json(doc, 120, 80);
  EXPECT_TRUE(d.ok()) << (d.ok() ? "" : d.error());
  // An EXPECT does not end the function, so a failed read has to leave here before `d` is
  // dereferenced; the view is then an empty element.
  if (!d.ok()) return El{};
  for (size_t i = 0; i < list.size(); ++i) d->root.children[i].key = list[i].key;
  return std::move(d->root);
}

constexpr uint64_t kDefectFrame = 20;

// Each view is at rest but for its defect at frame 20.
El clocked_view(Clocked& c, Cx&) {
  // The test for 0 keeps the unsigned count from wrapping if the view is built before the first
  // drain.
  const uint64_t f = c.frame == 0 ? 0 : c.frame - 1;  // the drain of frame k makes it k + 1
  // `at` holds for a single frame and `after` from that frame to the end. A defect tied to `at` is
  // undone at frame 21, which makes it a flash; one tied to `after` stays.
  const bool at = f == kDefectFrame, after = f >= kDefectFrame;
  BoxSpec back{"back", 20, 20, 48, 36, "#3070d0"}, front{"front", 44, 28, 48, 36, "#d08030"};
  if (c.defect == "jump" && after) back.x += 24;
  if (c.defect == "recolour" && after) back.colour = "#ffffff";
  std::vector<BoxSpec> list{back, front};
  if (c.defect == "appear" && after) list.push_back({"new", 70, 4, 40, 20, "#30a060"});
  if (c.defect == "flicker" && at) list = {front};
  // The swap moves the specs with their keys, so both elements keep their identity and place on
  // screen and differ just in which one paints over the other.
  if (c.defect == "wrong-order" && at) std::swap(list[0], list[1]);
  if (c.defect == "reorder" && after) std::swap(list[0], list[1]);
  El root = boxes(list);
  // The prefix takes in both "relabel" and "relabel-expected". The three label cases share the
  // text change from "Save" to "Open" at frame 20 and differ in what is declared around it.
  if (c.defect.starts_with("relabel") || c.defect == "retype") {
    El label = test::keyed(text_from_str(after ? "Open" : "Save"), "label");
    if (c.defect == "retype") {
      EditState field;
      field.text = after ? "Open" : "Save";
      label.props.mut().edit_state = Box<EditState>(std::move(field));
    }
    El button = test::keyed(test::column({std::move(label)}), "button");
    // The intent sits on the button while the text that changes is its child's; it reaches the
    // label because intents are passed down from ancestors.
    if (c.defect == "relabel-expected") button = el_motion_intent(std::move(button), kIntentCut);
    root = el_child(std::move(root), std::move(button));
  }
  return root;
}

// Posts an update that counts one frame and then posts its own successor, so one call keeps the
// count going for the whole run. The closure sits in the queue it posts to, so it holds a weak
// pointer: a shared one would make the queue own itself and never be freed.
void tick(const std::weak_ptr<AppUpdateQueue<Clocked>>& queue) {
  std::shared_ptr<AppUpdateQueue<Clocked>> q = queue.lock();
  if (!q) return;
  app_update_post(*q, [queue](Clocked& c) {
    ++c.frame;
    tick(queue);
    return true;
  });
}

// The initial state carries frame 0 and the name of the defect, captured by value since the lambda
// outlives this call. The first tick is posted on the built spec's queue; with an empty pointer
// tick would return silently and the frame would stay 0.
AppSpec<Clocked> clocked_spec(std::string defect) {
  AppSpec<Clocked> spec;
  spec.title = "Clocked";
  spec.window_size = {120, 80};
  spec.initial_state = [defect] { return Clocked{0, defect}; };
  spec.view = clocked_view;
  spec = app_spec_build(std::move(spec));
  tick(spec.queue);
  return spec;
}

// A command line that scans to anything else fails the expectation and gives default arguments, so
// std::get cannot throw on the wrong alternative.
ToolingArgs args(const std::vector<std::string>& a) {
  ToolingScan s = scan_tooling_argv(a);
  EXPECT_TRUE(std::holds_alternative<ParsedTooling>(s));
  return std::holds_alternative<ParsedTooling>(s) ? std::get<ParsedTooling>(s).args : ToolingArgs{};
}

// A file that cannot be opened gives an empty list, the same as an empty file. Where that
// difference matters the caller has to check that the file exists.
std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Holds the gate's variables for one scope. The dump and sheet selectors are cleared on entry too,
// so a value set outside the test does not add files; a test that wants them sets them after
// constructing this. The variables belong to the whole process and are unset at the end, not put
// back to earlier values.
struct GateEnv {
  explicit GateEnv(const std::string& report) {
    setenv("ZARN_MOTION_GATE", report.c_str(), 1);
    unsetenv("MOTION_GATE_DUMP");
    unsetenv("MOTION_GATE_SHEET");
  }
  ~GateEnv() {
    unsetenv("ZARN_MOTION_GATE");
    unsetenv("MOTION_GATE_DUMP");
    unsetenv("MOTION_GATE_SHEET");
  }
};

// Runs one defect under the gate and returns its report. The environment is set before the spec is
// built and stays until the report has been read. The existence check is separate because lines_of
// gives an empty list for a missing file as well, which would pass for a view at rest.
std::vector<std::string> gate_report(const std::string& defect, const testing::TempDir& dir, int frames = 40) {
  const fs::path report = dir.path / (defect + ".txt");
  GateEnv env(report.string());
  AppSpec<Clocked> spec = clocked_spec(defect);
  run_headless(spec, args({"--frames", std::to_string(frames), "--scale", "1", "--out", (dir.path / defect).string()}),
               false);
  EXPECT_TRUE(fs::exists(report)) << defect;
  return lines_of(report);
}

TEST(GatedRun, TestViewsWithDefectsGiveTheirFindings) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  struct Case {
    const char* defect;
    std::vector<std::string> lines;  // each a start of a report line
    int frames = 40;
  };
  // The pixel figures follow from 12-point cells. In "flicker" the boxes overlap from 44 to 68
  // across and from 28 to 56 down, which touches the cells from 36 to 72 and from 24 to 60: three
  // by three, so 9 cells, 36×36 pt at 36,24.
  const Case cases[] = {
      {"rest", {}},
      // The element moved: its own check (a jump) explains the cells it leaves and covers.
      {"jump", {}},
      // The element's leaving copy is painted over its sibling for a frame.
      {"flicker", {"flash            #0/back (pixels)                             @20   9 cells (36×36 pt at 36,24) "}},
      // The two boxes trade places in the paint order: the element check names the one whose
      // place changed most, and the cells it explains are not reported again.
      {"wrong-order", {"flash            #0/back                                      @20   z-order: paints over "
                       "#0/front in one frame, and back at frame 21"}},
      {"reorder", {"snap             #0/back                                      @20   z-order: paints over "
                   "#0/front in one frame"}},
      // The runtime fades a new box in and carries a new colour through its transition.
      {"appear", {}},
      {"recolour", {}},
      // A label replaced in one frame, unless its button declares that it swaps at once or the
      // text is what a field holds.
      {"relabel", {"text-swap        button/label                                 @20   \"Save\" → \"Open\" in one frame"}},
      {"relabel-expected", {}},
      {"retype", {}},
      // Long enough for the never-settles check to look.
      {"rest", {}, 90},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = gate_report(c.defect, dir, c.frames);
    std::string all;
    for (const std::string& l : got) all += "\n  " + l;
    EXPECT_EQ(got.size(), c.lines.size()) << c.defect << ":" << all;
    // With unequal counts the loop below could index past the expected lines, so the case ends
    // here with its whole report already printed.
    if (got.size() != c.lines.size()) continue;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.lines[i], 0), 0u) << c.defect << ":" << all;
  }
}

TEST(GatedRun, TheDumpAndTheSheetLandBesideTheReport) {
  ZARN_NEED_GPU(ctx);
  testing::TempDir dir;
  const fs::path report = dir.path / "gate.txt";
  GateEnv env(report.string());
  // These two come after GateEnv, whose constructor clears both variables.
  setenv("MOTION_GATE_DUMP", "|back|18|23", 1);
  setenv("MOTION_GATE_SHEET", "|20|back", 1);
  AppSpec<Clocked> spec = clocked_spec("wrong-order");
  run_headless(spec, args({"--frames", "40", "--scale", "1"}), false);
  const std::vector<std::string> dump = lines_of(report.string() + ".dump");
  // One line for the key and five for frames 18 to 22: the end of the range, 23, is not included.
  ASSERT_EQ(dump.size(), 6u);
  EXPECT_EQ(dump[0].substr(dump[0].rfind('/') + 1), "back");
  // Compared as a prefix, so whatever follows the fill is left open. The fill is printed with its
  // alpha, hence #3070d0ff for the view's #3070d0.
  EXPECT_EQ(dump[1].rfind("    18 [   20.0    20.0   48.0   36.0] vis [  20.0   20.0   48.0   36.0] op 1.000 sc 1.000 "
                          "10000000 fill=#3070d0ff",
                          0),
            0u)
      << dump[1];
  std::optional<RgbaPicture> sheet = testing::read_png(report.string() + ".sheet.png");
  ASSERT_TRUE(sheet);
  // Frame 20 is shown with four frames on either side, 16 to 24, which makes nine tiles. A tile is
  // a quarter of the 120-point window, 30 pixels, plus a gap of 6.
  EXPECT_EQ(sheet->width, (30u + 6) * 9);
  EXPECT_EQ(sheet->height, 20u + 4 + 12);  // one swatch row: the fill
  EXPECT_EQ(lines_of(report).size(), 1u);
}

struct Secret {};

// Drives the runtime by hand instead of through run_headless, since the recording itself is
// examined: drain, one frame turn, then the snapshots and the paint table from the same state. The
// unmasked sibling shows that texts are recorded at all.
TEST(GatedRun, SecureTextsAreMaskedInTheRecording) {
  AppSpec<Secret> spec;
  spec.title = "Secret";
  spec.window_size = {120, 80};
  spec.initial_state = [] { return Secret{}; };
  spec.view = [](Secret&, Cx&) -> El {
    El secret = test::keyed(text_from_str("hunter2"), "secret");
    secret.text.mut().secure = 1;
    return test::keyed(test::column({test::keyed(text_from_str("open"), "plain"), std::move(secret)}), "form");
  };
  spec = app_spec_build(std::move(spec));
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  headless_drain(*t, parse_desktop_script(ToolingArgs{}, std::nullopt), 0);
  tool_frame_turn(*t, 0);
  GateRecording rec = gate_recording_new(120, 80, 60);
  const std::vector<GateSnapshot> snapshots = gate_snapshots(*t->runtime);
  const PaintTable paint = gate_paint_table(*t->runtime);
  gate_record_frame(rec, snapshots, &paint);
  // The searches for "hunter2" would also pass on a recording with no tracks or texts; these two
  // flags make the test fail then.
  bool secret_seen = false, plain_seen = false;
  for (const Track& track : rec.tracks) {
    for (const TextEntry& e : track.texts) EXPECT_EQ(e.text.find("hunter2"), std::string::npos) << track.key;
    if (track.id_text) {
      EXPECT_EQ(track.id_text->find("hunter2"), std::string::npos) << track.key;
    }
    if (track.key.ends_with("/secret")) secret_seen = track.id_text && !track.id_text->empty();
    if (track.key.ends_with("/plain")) plain_seen = track.id_text == "open";
  }
  EXPECT_TRUE(secret_seen) << "the masked text stands in for the secret";
  EXPECT_TRUE(plain_seen);
}

// The state owns the live value through a shared pointer, and the view hands the same pointer to
// the mover's binding on every build.
struct Flagged {
  std::shared_ptr<LiveValue> live = std::make_shared<LiveValue>();
};

// What the recorder reads of each element beyond its geometry comes from the element's own
// declarations and from the runtime's state: the intent ORed down from the ancestors, a live
// place, a live height, a field's text and a landing hold.
TEST(GatedRun, SnapshotFlagsAndIntentComeFromTheElementsAndTheRuntime) {
  AppSpec<Flagged> spec;
  spec.title = "Flagged";
  spec.window_size = {120, 80};
  spec.initial_state = [] { return Flagged{}; };
  spec.view = [](Flagged& f, Cx&) -> El {
    LiveBinding place;
    place.live = f.live;
    place.target = LiveTarget::Offset;
    El mover = el_live(test::keyed(test::sized(10, 10), "mover"), place);
    El grower = test::keyed(test::sized(10, 10), "grower");
    grower.flags |= kElLiveGrowth;
    El field = test::keyed(text_from_str("typed"), "field");
    field.props.mut().edit_state = Box<EditState>(EditState{});
    El inner = el_motion_intent(test::keyed(test::sized(10, 10), "inner"), kIntentLeap);
    El card = el_motion_intent(test::keyed(test::column({std::move(inner)}), "card"), kIntentBlink);
    return test::keyed(test::column({std::move(mover), std::move(grower), std::move(field), std::move(card)}), "form");
  };
  spec = app_spec_build(std::move(spec));
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  headless_drain(*t, parse_desktop_script(ToolingArgs{}, std::nullopt), 0);
  tool_frame_turn(*t, 0);
  Runtime& rt = *t->runtime;
  // The hold is written into the runtime directly. It needs the node id, which exists once the
  // frame has been built, and it must be in place before gate_snapshots reads the state.
  for (const ElementRecord& r : rt.build.elements)
    if (r.key_path.ends_with("/field")) rt.commit.held_nodes.insert(r.node_id);
  const std::vector<GateSnapshot> snapshots = gate_snapshots(rt);
  const PaintTable paint = gate_paint_table(rt);
  struct Want {
    const char* name;
    bool no_jerk, no_pop, held, second_text;
    uint16_t intent;
  };
  // One element for each source of a flag, with the other flags expected off, so a flag that leaks
  // to a neighbour fails too. "/inner" declares a leap inside a card that declares a blink and
  // must carry both bits, while the card does not take the leap from its child.
  const Want wants[] = {
      {"/mover", true, false, false, false, 0},
      {"/grower", false, true, false, false, 0},
      {"/field", false, false, true, true, 0},
      {"/card", false, false, false, false, kIntentBlink},
      {"/inner", false, false, false, false, kIntentBlink | kIntentLeap},
  };
  for (const Want& w : wants) {
    const auto s = std::find_if(snapshots.begin(), snapshots.end(), [&](const GateSnapshot& x) { return x.key.ends_with(w.name); });
    ASSERT_NE(s, snapshots.end()) << w.name;
    EXPECT_EQ(s->no_jerk, w.no_jerk) << w.name;
    EXPECT_EQ(s->no_pop, w.no_pop) << w.name;
    EXPECT_EQ(s->held, w.held) << w.name;
    EXPECT_EQ(s->second_text, w.second_text) << w.name;
    // Checked first because `at` throws on a missing key, which would end the test without naming
    // the element.
    ASSERT_TRUE(paint.count({s->key, false})) << w.name;
    EXPECT_EQ(paint.at({s->key, false}).intent, w.intent) << w.name;
  }
}

// Three glyphs go in and one offset comes out: the outline glyph at phase 2 gives 0.5, the outline
// at phase 0 has nothing to shift, and the mask glyph gets no entry in spite of its phase 3. The
// placements differ in x, so the entries cannot fall together under one atlas key.
TEST(GatedRun, GlyphsDrawnFromOutlinesAtAPhaseGiveTheRasterTheirOffset) {
  GlyphMap map;
  GlyphMapValue placed;
  placed.kind = GlyphMapKind::CpuMask;
  placed.placement = {.x = 12, .y = 40, .w = 8, .h = 10, .left = 0, .top = 0, .page = 1};
  GlyphKey outline_phase{.glyph_id = 1, .y_phase = 2, .render_mode_code = 64};
  GlyphKey outline_flat{.glyph_id = 2, .y_phase = 0, .render_mode_code = 65};
  GlyphKey mask_phase{.glyph_id = 3, .y_phase = 3, .render_mode_code = 1};
  map[outline_phase] = placed;
  placed.placement.x = 30;
  map[outline_flat] = placed;
  placed.placement.x = 50;
  map[mask_phase] = placed;
  const RasterGlyphs g = gate_raster_glyphs(map);
  ASSERT_EQ(g.offsets.size(), 1u);
  Instance glyph{};
  // The lookup key is built from a drawn instance, not from the map: uv repeats the first
  // placement's x, y, width and height, so the raster pass can find the offset from the paint
  // stream alone.
  glyph.uv = {12, 40, 8, 10};
  glyph.params = {0, 2, 1, 0};
  ASSERT_TRUE(g.offsets.count(glyph_atlas_key(glyph)));
  EXPECT_EQ(g.offsets.at(glyph_atlas_key(glyph)), 0.5f);
  EXPECT_TRUE(g.inset_keys.empty());
}

}  // namespace
}  // namespace zarn::motion_gate_run_test
