// The gallery's clipboard stories as a developer runs them headless, on the run's own
// clipboard: a copied token is there until its time is up or it is taken off, then gone with the
// status Cleared, or Done when something else was copied first; a pasted picture shows with its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/daemon_test_support.h"
#include "app/tests/program_run.h"
#include "app/tests/story_run.h"
#include "zarn/src/image/png_encode.h"

namespace vantorell::app_gallery_clipboard_test {
namespace {

using nlohmann::json;
using vantorell_test::keyed;
using vantorell_test::StoryRun;

constexpr const char* kSensitive = "Zarn/Clipboard/Sensitive copy";
constexpr const char* kPicture = "Zarn/Clipboard/Picture";
// Serves twice: as the text a paste must bring back while the copy lasts, and as the string no run
// may print.
constexpr const char* kToken = "vz-demo-7Q4F-93XB-K2M8";

// Builds one script event by joining strings. The key goes in unescaped, so it must hold no quote
// or backslash, and the caller adds the ", " between events.
std::string click(const std::string& key, double t) {
  return R"({"type": "click", "key": ")" + key + R"(", "t": )" + std::to_string(t) + "}";
}
// The event names no target, so the script has to click a field first for the paste to land there.
std::string paste_key(double t) { return R"({"type": "key", "name": "v", "cmd": true, "t": )" + std::to_string(t) + "}"; }

// Gives "" both when no element has the key and when the element has no text, so an expected ""
// doesn't tell the two apart.
std::string text_of(const StoryRun& r, const std::string& key) {
  const json* e = keyed(r.tree, key);
  return e && e->contains("text") ? (*e)["text"].get<std::string>() : "";
}

// Copy the token, maybe copy something else, and paste into the story's field.
TEST(GalleryClipboard, ACopiedTokenStaysUntilItsTimeIsUpUnlessSomethingElseReplacedIt) {
  struct Case {
    // `between` is either empty or whole events ending in ", ", since it is spliced in right
    // before the next click.
    std::string name, variant, between;
    double paste_at;
    std::string status, pasted;
  };
  // The copy happens at 0.1, so with variant 1 the token is still there 0.9 s later and gone after
  // 3.3 s, while variant 2 still holds it after 3.3 s.
  const std::vector<Case> cases = {
      {"before_its_time", "1", "", 1.0, "Status: Armed", kToken},
      {"its_time_is_up", "1", "", 3.4, "Status: Cleared", ""},
      {"a_longer_time", "2", "", 3.4, "Status: Armed", kToken},
      {"something_else_first", "1", click("copy-other", 0.4) + ", ", 3.4, "Status: Done", "Something else 1"},
      {"the_trigger_first", "1", click("playground-trigger-o", 0.4) + ", ", 3.4, "Status: Done", "Something else 1"},
      {"taken_off_before_its_time", "2", click("copy-end", 0.4) + ", ", 1.0, "Status: Cleared", ""},
      {"taken_off_by_the_trigger", "2", click("playground-trigger-e", 0.4) + ", ", 1.0, "Status: Cleared", ""},
      {"taken_off_after_something_else", "2", click("copy-other", 0.3) + ", " + click("copy-end", 0.5) + ", ", 1.0,
       "Status: Done", "Something else 1"},
  };
  for (const Case& c : cases) {
    // The field is clicked 0.2 s ahead of the paste. With paste_at 1.0 that is 0.8, still after
    // the latest event in between, at 0.5; a paste_at below 0.7 would put the click before it.
    const std::string script = click("copy-token", 0.1) + ", " + c.between + click("copy-paste-field", c.paste_at - 0.2) +
                               ", " + paste_key(c.paste_at);
    const StoryRun r =
        vantorell_test::run_story(kSensitive, script, {.extra = {"--variant", c.variant}, .end = c.paste_at + 0.3});
    ASSERT_TRUE(r.tree.is_object()) << c.name;
    EXPECT_EQ(text_of(r, "copy-status"), c.status) << c.name;
    EXPECT_EQ(text_of(r, "copy-paste-field"), c.pasted) << c.name;
    EXPECT_EQ(r.output.find(kToken), std::string::npos) << c.name << ": the token was written out: " << r.output;
  }
  // Before anything was copied.
  const StoryRun idle = vantorell_test::run_story(kSensitive, R"({"type": "mark", "name": "start", "t": 0.1})");
  EXPECT_EQ(text_of(idle, "copy-status"), "Nothing copied yet");
}

TEST(GalleryClipboard, APastedPictureShowsWithItsSizeAndCopyingOnePastesItBack) {
  vantorell_test::TempDir dir;
  const std::filesystem::path png = dir.path / "pasted.png";
  // Four bytes a pixel: 3 × 2 × 4 = 24 bytes, each 200.
  ASSERT_TRUE(zarn::png_write_file(png, zarn::RgbaPicture{3, 2, std::vector<uint8_t>(3 * 2 * 4, 200)}));
  struct Case {
    std::string name, script, note;
  };
  // The first size comes from the file written above, the second from the picture the story itself
  // copies.
  const std::vector<Case> cases = {
      {"a_scripts_paste_png", R"({"paste": {"png": ")" + png.string() + R"("}, "t": 0.2})", "Pasted a picture of 3 × 2"},
      {"copy_then_control_v", click("copy-picture", 0.1) + ", " + click("picture-copied", 0.3) + ", " + paste_key(0.4),
       "Pasted a picture of 96 × 64"},
      {"a_text_paste", R"({"paste": "words", "t": 0.2})", "The clipboard holds no picture"},
  };
  for (const Case& c : cases) {
    // One end suits all cases, as their last event is at 0.4.
    const StoryRun r = vantorell_test::run_story(kPicture, c.script, {.end = 0.8});
    ASSERT_TRUE(r.tree.is_object()) << c.name;
    EXPECT_EQ(text_of(r, "pasted-picture-size"), c.note) << c.name << ": " << r.output;
    // The text paste expects only the note, so the picture element is looked up just for the cases
    // that paste one.
    if (c.note.starts_with("Pasted")) {
      const json* shown = keyed(r.tree, "pasted-picture");
      ASSERT_TRUE(shown) << c.name;
      EXPECT_GT((*shown)["rect"][2].get<double>(), 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantorell::app_gallery_clipboard_test
