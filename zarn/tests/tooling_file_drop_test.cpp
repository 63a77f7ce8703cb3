// Files dragged over a tool run's window by its script: two drop zones side by side, one that
// takes text files and one that only shows its refusal; the hover moves from one to the other
// (the first hears the leave before the second the enter), follows the pointer, ends outside,
// and the drop reaches the zone under it. A dialog that waits shows in the window's tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/el/drop_target.h"
#include "zarn/src/tooling/element_tree.h"
#include "zarn/src/tooling/script.h"
#include "zarn/src/tooling/tool_input.h"
#include "zarn/tests/build_fixture.h"

namespace zarn::tooling_file_drop_test {
namespace {

using test::keyed;
using test::sized;
using Lines = std::vector<std::string>;

// Handlers append here as they run, so the order of the lines is the order in which the zones
// heard the events.
struct Desk {
  Lines log;
};

// Builds one 100 × 100 target whose handlers log under its key. Both kinds get the refusal
// handlers, because a zone that takes files can still refuse some of a drop; only a taking zone
// gets an accept test, so the other refuses whatever it is offered.
El zone(const std::string& key, bool takes) {
  DropTargetSpec spec;
  // The key is captured by value because the handlers, which each copy this lambda, run long after
  // zone() has returned.
  auto note = [key](Cx& cx, std::string what) { cx_state<Desk>(cx).log.push_back(key + " " + what); };
  if (takes) {
    spec.accept = [](const std::string& p) { return p.ends_with(".txt"); };
    spec.on_drop_files = [note](Cx& cx, const std::vector<std::string>& p) { note(cx, "files " + std::to_string(p.size())); };
    spec.on_drop_hover = [note](Cx& cx, bool in) { note(cx, in ? "in" : "out"); };
    // Only the x inside the zone is logged, cut to a whole number. Zone a starts at the window's
    // left edge, so there it equals the pointer's x.
    spec.on_drop_move = [note](Cx& cx, float lx, float, float, float) { note(cx, "move " + std::to_string(int(lx))); };
  }
  spec.on_drop_rejected = [note](Cx& cx, const std::vector<std::string>& p) { note(cx, "refused " + std::to_string(p.size())); };
  spec.on_drop_rejected_hover = [note](Cx& cx, bool in) { note(cx, in ? "refusing" : "refused-out"); };
  return el_drop_target(keyed(sized(100, 100), key), std::move(spec));
}

AppSpec<Desk> desk_spec() {
  AppSpec<Desk> spec;
  spec.title = "Desk";
  spec.window_size = {300, 200};
  spec.initial_state = [] { return Desk{}; };
  spec.view = [](Desk&, Cx&) {
    El root;
    root.key = "desk";
    return el_children(std::move(root), {zone("a", true), zone("b", false)});
  };
  return app_spec_build(std::move(spec));
}

TEST(ToolFileDrop, HoverMovesAndDropsReachTheZoneUnderThePointer) {
  AppSpec<Desk> spec = desk_spec();
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  (void)tool_frame_turn(*t, 0);
  // The runtime holds the state untyped, so the cast must name the type the spec was built with.
  // The reference is kept over all the turns below and relies on the state staying in place.
  Desk& desk = *static_cast<Desk*>(t->runtime->state.object);
  t->runtime->input.trace.sink = true;  // drop lines are for a trace sink
  // One file that zone a accepts and one that it refuses. The single match is enough for a hover
  // to count as accepted, while the drop is split into one file taken and one refused.
  const std::vector<std::string> files = {"/tmp/a.txt", "/tmp/b.png"};
  struct Step {
    ScriptEventKind kind;
    Point at;
    Lines heard;
  };
  using namespace script_kind;
  // The steps build on each other, since a hover is judged against where the last one was. Zone a
  // covers x 0 to 100 and b 100 to 200, so 150 is in b and 250 is past both. The second step stays
  // in a and so logs a move without a new "in".
  const std::vector<Step> steps = {
      {FileHover{files}, {20, 50}, {"a in", "a move 20"}},
      {FileHover{files}, {30, 50}, {"a move 30"}},
      {FileHover{files}, {150, 50}, {"a out", "b refusing"}},
      {FileHover{files}, {250, 50}, {"b refused-out"}},
      {FileHover{files}, {40, 60}, {"a in", "a move 40"}},
      {FileDrop{files}, {40, 60}, {"a out", "a files 1", "a refused 1"}},
  };
  for (const Step& s : steps) {
    // Each step is compared with its own lines alone; the two turns after the input both count
    // towards them.
    desk.log.clear();
    ASSERT_TRUE(tool_apply_input(*t, s.kind, s.at).ok());
    (void)tool_frame_turn(*t, 0);
    (void)tool_frame_turn(*t, 0);
    EXPECT_EQ(desk.log, s.heard) << s.at.x << "," << s.at.y;
  }
  const Lines& trace = t->runtime->input.trace.log;
  EXPECT_NE(std::find(trace.begin(), trace.end(), "drop-files:1:desk/a"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "drop-rejected-hover:true:desk/b"), trace.end());
  // The drop also ends the drag itself, so no hover is left over for later frames.
  EXPECT_FALSE(t->runtime->input.file_drag.drag);
}

TEST(ToolFileDrop, AWaitingDialogShowsInTheTree) {
  AppSpec<Desk> spec = desk_spec();
  std::unique_ptr<ToolRuntime> t = build_tool_runtime(spec, "main", ToolingArgs{}, true, 1);
  (void)tool_frame_turn(*t, 0);
  FileDialogRequest r;
  r.mode = FileDialogMode::Save;
  r.title = "Save the report";
  // One extension has its dot and one has not; the tree must repeat both as written.
  r.filters = {{"Text", {"txt", ".md"}}};
  // The byte 0xff is never valid UTF-8, and the JSON library's dump() throws on such text by
  // default. The tree therefore has to carry the replacement character, EF BF BD, in its place.
  r.directory = std::string("/tmp/r\xff");
  r.file_name = "report.txt";
  FileDialogs& d = t->runtime->file_dialogs;
  EXPECT_FALSE(write_tree_json(*t->runtime, 0).contains("fileDialog"));
  // The waiting state is set by hand: a request under an id, then the pending flag.
  d.stored = std::pair{uint64_t{1}, r};
  d.state = kFileDialogPending;
  const nlohmann::json tree = write_tree_json(*t->runtime, 0);
  ASSERT_TRUE(tree.contains("fileDialog"));
  // The JSON library keeps object keys sorted, so the whole text can be compared.
  EXPECT_EQ(tree["fileDialog"].dump(),
            "{\"directory\":\"/tmp/r\xEF\xBF\xBD\",\"fileName\":\"report.txt\",\"filters\":[{\"extensions\":[\"txt\",\".md\"],"
            "\"name\":\"Text\"}],\"kind\":\"save\",\"title\":\"Save the report\"}");
}

}  // namespace
}  // namespace zarn::tooling_file_drop_test
