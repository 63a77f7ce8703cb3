// The gallery's drag-and-drop stories as a developer runs them headless: text files dragged
// over the drop zone light it and a dot follows the pointer, other files turn it red with
// "Only .txt files", a drop lists the names it took and the ones it refused, and the hint's
// link opens the format notes on a click or on Enter; the drag-out item stays put without a
// desktop to hand its drag to.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/story_run.h"

namespace vantorell::app_gallery_drag_drop_test {
namespace {

using nlohmann::json;
using vantorell_test::keyed;
using vantorell_test::StoryRun;
using vantorell_test::text_under;

constexpr const char* kDropZone = "Zarn/Drag and drop/Drop zone";
constexpr const char* kZonePath = "playground/#2/playground-stage-1/#0/#0/drop-zone";
constexpr const char* kNotes = "https://example.com/formats/text";

StoryRun run_story(const std::string& story, const std::string& script) {
  return vantorell_test::run_story(story, script, {.end = 0.8, .whole_window = false, .trace = true});
}

std::string drag(const std::string& path, double t) {
  return R"({"drag_files": true, "paths": [")" + path + R"("], "key": "drop-zone", "t": )" + std::to_string(t) + "}";
}

bool has(const std::string& trace, const std::string& line) { return trace.find("\"" + line + "\"") != std::string::npos; }

TEST(GalleryDropZone, FilesHoveringTheZoneLightItOrTurnItRed) {
  struct Case {
    std::string name, path, words, trace;
    bool dot, blue;
  };
  const std::vector<Case> cases = {
      {"a_text_file", "/home/ana/notes.txt", "Release to drop", std::string("drop-hover:true:") + kZonePath, true, true},
      {"a_picture", "/home/ana/photo.png", "Only .txt files", std::string("drop-rejected-hover:true:") + kZonePath,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StoryRun r = run_story(kDropZone, drag(c.path, 0.2));
    EXPECT_EQ(text_under(r.tree, "drop-words"), c.words);
    EXPECT_TRUE(has(r.trace, c.trace)) << r.trace.substr(0, 2000);
    EXPECT_EQ(keyed(r.tree, "drop-dot") != nullptr, c.dot) << "the dot follows accepted files only";
    EXPECT_EQ(has(r.trace, std::string("drop-move:") + kZonePath), c.dot);
    ASSERT_TRUE(r.picture);
    // Inside the zone, away from its words: the accent's tint, or red.
    const auto px = r.picture->at(30, 30);
    if (c.blue) {
      EXPECT_GT(px[2], px[0] + 20) << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
    } else {
      EXPECT_GT(px[0], px[2] + 20) << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
    }
  }
}

TEST(GalleryDropZone, TheDotSitsUnderThePointer) {
  const StoryRun r = run_story(kDropZone, R"({"drag_files": true, "paths": ["/a.txt"], "at": [300, 60], "t": 0.2})");
  const json* zone = keyed(r.tree, "drop-zone");
  const json* dot = keyed(r.tree, "drop-dot");
  ASSERT_TRUE(zone && dot);
  // The dot's centre is the pointer, in window points.
  EXPECT_NEAR((*dot)["rect"][0].get<double>() + 5, 300, 0.5);
  EXPECT_NEAR((*dot)["rect"][1].get<double>() + 5, 60, 0.5);
}

TEST(GalleryDropZone, ADropListsTheTextFilesAndNamesTheRefusedOnes) {
  const StoryRun r = run_story(
      kDropZone,
      R"({"drop_files": true, "paths": ["/home/ana/a.txt", "/home/ana/b.png", "/home/ana/c.txt"], "key": "drop-zone", "t": 0.2, "hover": 0.1})");
  EXPECT_EQ(text_under(r.tree, "dropped-1"), "a.txt");
  EXPECT_EQ(text_under(r.tree, "dropped-2"), "c.txt");
  EXPECT_FALSE(keyed(r.tree, "dropped-3"));
  EXPECT_EQ(text_under(r.tree, "drop-refused"), "Refused: b.png");
  EXPECT_EQ(text_under(r.tree, "drop-words"), "Drag .txt files here") << "the zone goes dark after the drop";
  EXPECT_TRUE(has(r.trace, std::string("drop-files:2:") + kZonePath));
  EXPECT_TRUE(has(r.trace, std::string("drop-rejected:1:") + kZonePath));
}

TEST(GalleryDropZone, TheHintsLinkOpensTheNotesOnAClickOrOnEnter) {
  const std::string tab = R"({"type": "key", "name": "Tab", "t": )";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"click", std::string(R"({"type": "click", "key": ")") + kNotes + R"(", "t": 0.2})"},
      // Shift+Tab leaves the story list; Tab reaches the filter, then the link.
      {"tab_and_enter", R"({"type": "key", "name": "Tab", "shift": true, "t": 0.1}, )" + tab + "0.2}, " + tab +
                            R"(0.3}, {"type": "key", "name": "Enter", "t": 0.5})"},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    const StoryRun r = run_story(kDropZone, script);
    EXPECT_EQ(text_under(r.tree, "drop-notes-opened"), "Opened the format notes");
    EXPECT_TRUE(has(r.trace, std::string("link playground/#2/playground-stage-1/#0/#0/drop-hint ") + kNotes));
  }
  const StoryRun idle = run_story(kDropZone, "");
  EXPECT_FALSE(keyed(idle.tree, "drop-notes-opened"));
}

TEST(GalleryDragOut, WithoutADesktopToTakeItTheItemStartsNoDrag) {
  const StoryRun r = run_story("Zarn/Drag and drop/Drag out",
                               R"({"type": "drag", "key": "drag-item", "dx": 400, "dy": 300, "t": 0.2, "dur": 0.2})");
  EXPECT_EQ(text_under(r.tree, "drag-started"), "Drags started: 0");
  EXPECT_EQ(r.trace.find("\"drag-out "), std::string::npos);
  EXPECT_TRUE(keyed(r.tree, "drag-item"));
}

}  // namespace
}  // namespace vantorell::app_gallery_drag_drop_test
