// The gallery's motion and memo stories as a developer runs them headless: memoised rows come
// back unbuilt, a chip and a title fly, new words appear one by one, a worker's count reaches
// the screen without a rebuild, and a tape counts the frames it recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "app/tests/story_run.h"

namespace vantorell::app_gallery_motion_test {
namespace {

using vantorell_test::keyed;
using vantorell_test::Picture;
using vantorell_test::run_story;
using vantorell_test::StoryRun;
using vantorell_test::text_under;

std::string click(const std::string& key, double t) {
  return R"({"type": "click", "key": ")" + key + R"(", "t": )" + std::to_string(t) + "}";
}

// The accent blue of the stories' chips and buttons.
bool accent(const std::array<uint8_t, 4>& p) { return p[2] > 200 && p[0] < 60 && p[1] > 100 && p[1] < 160; }

// The mean column of accent pixels in rows [y0, y1); none when there are none.
std::optional<double> accent_column(const Picture& p, uint32_t y0, uint32_t y1) {
  double sum = 0;
  uint64_t n = 0;
  for (uint32_t y = y0; y < y1 && y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x)
      if (accent(p.at(x, y))) sum += x, ++n;
  if (n == 0) return std::nullopt;
  return sum / double(n);
}

// Pixels much brighter than the card behind them: the text drawn in the rows [y0, y1).
uint64_t ink(const Picture& p, uint32_t y0, uint32_t y1) {
  uint64_t n = 0;
  for (uint32_t y = y0; y < y1 && y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const auto c = p.at(x, y);
      if (c[0] + c[1] + c[2] > 3 * 90) ++n;
    }
  return n;
}

TEST(GalleryMemoRows, AChangedRowIsBuiltAgainAndTheOthersComeBackUnbuilt) {
  const StoryRun before = run_story("Zarn/Lists/Memo rows", "", {.whole_window = false});
  EXPECT_EQ(text_under(before.tree, "memo-total"), "Row builds: 8");
  const StoryRun r = run_story("Zarn/Lists/Memo rows",
                               click("playground-trigger-c", 0.2) + ", " + click("playground-trigger-c", 0.4),
                               {.end = 0.8});
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(text_under(r.tree, "memo-built-" + std::to_string(i)), i == 3 ? "built 3 times" : "built once") << i;
  EXPECT_EQ(text_under(r.tree, "memo-total"), "Row builds: 10");
}

// "Send" at 0.4 s: the chip travels from the left column to the right one, and the title flies
// into the new heading.
TEST(GalleryFlight, SendFliesTheChipBetweenTheColumnsAndTheTitleIntoTheHeading) {
  const std::string script = click("flight-send", 0.4);
  auto chip_at = [&](const char* at, bool landed) {
    const StoryRun r = run_story("Zarn/Motion/Flight", script, {.extra = {"--at", at}, .end = 1.4, .whole_window = false});
    EXPECT_TRUE(r.picture);
    if (!r.picture) return std::optional<double>();
    // The tree is the one of that moment: the chip is in its first column until "Send".
    const nlohmann::json* chip = keyed(r.tree, landed ? "flight-chip-sent" : "flight-chip-out");
    EXPECT_TRUE(chip) << at;
    EXPECT_FALSE(keyed(r.tree, landed ? "flight-chip-out" : "flight-chip-sent")) << at;
    EXPECT_EQ(text_under(r.tree, "flight-heading"), landed ? "Q3 report" : "") << at;
    if (!chip) return std::optional<double>();
    const float y = (*chip)["rect"][1], h = (*chip)["rect"][3];
    // Both places lie in one band of rows; the button lies well below it.
    return accent_column(*r.picture, uint32_t(y - 16), uint32_t(y + h + 16));
  };
  const std::optional<double> start = chip_at("0.38", false), mid = chip_at("0.6", true), end = chip_at("1.3", true);
  ASSERT_TRUE(start && mid && end);
  EXPECT_LT(*start + 20, *mid) << "the chip has left its first place";
  EXPECT_LT(*mid + 20, *end) << "and is on its way, not yet landed";
}

// "Bring back" at 1.4 s: the title comes home by flying from the heading's text across the gap
// between the columns, where nothing is drawn before or after.
TEST(GalleryFlight, BringBackFliesTheTitleHomeFromTheHeading) {
  const std::string script = click("flight-send", 0.4) + ", " + click("flight-send", 1.4);
  auto gap_ink = [&](const char* at) -> uint64_t {
    const StoryRun r = run_story("Zarn/Motion/Flight", script, {.extra = {"--at", at}, .end = 2.4});
    const nlohmann::json* out = keyed(r.tree, "flight-out");
    const nlohmann::json* sent = keyed(r.tree, "flight-sent");
    EXPECT_TRUE(r.picture && out && sent) << at;
    if (!r.picture || !out || !sent) return 0;
    const float x0 = float((*out)["rect"][0]) + float((*out)["rect"][2]), x1 = (*sent)["rect"][0];
    const float y0 = (*out)["rect"][1], y1 = y0 + 80.0f;  // the captions' and titles' rows
    uint64_t n = 0;
    for (uint32_t y = uint32_t(y0); y < uint32_t(y1) && y < r.picture->height; ++y)
      for (uint32_t x = uint32_t(x0); x < uint32_t(x1); ++x) {
        const auto c = r.picture->at(x, y);
        if (c[0] + c[1] + c[2] > 3 * 90) ++n;
      }
    return n;
  };
  EXPECT_EQ(gap_ink("1.38"), 0u) << "the heading stands in its column";
  EXPECT_GT(std::max(gap_ink("1.5"), gap_ink("1.56")), 20u) << "the title crosses the gap";
  const StoryRun end = run_story("Zarn/Motion/Flight", script, {.extra = {"--at", "2.3"}, .end = 2.4});
  EXPECT_EQ(text_under(end.tree, "flight-title"), "Q3 report");
  EXPECT_FALSE(keyed(end.tree, "flight-heading"));
  EXPECT_EQ(gap_ink("2.3"), 0u) << "and has landed";
}

// "Scrolled columns": the outbox is wheeled 120 points down before "Send" at 0.6 s; "Bring back"
// at 1.6 s flies the title from the heading to where the scrolled outbox shows its place, so
// the text crosses the gap between the columns on the line between the two, never below it.
TEST(GalleryFlight, InScrolledColumnsTheTitleLandsWhereTheColumnShowsIt) {
  const std::string script = R"({"type": "wheel", "key": "flight-out-list", "dy": -120, "t": 0.2}, )" +
                             click("flight-send", 0.6) + ", " + click("flight-send", 1.6);
  auto run_at = [&](const char* at) {
    return run_story("Zarn/Motion/Flight", script, {.extra = {"--at", at, "--variant", "Scrolled columns"}, .end = 2.6});
  };
  auto rect = [](const nlohmann::json& tree, const char* key) {
    const nlohmann::json* e = keyed(tree, key);
    EXPECT_TRUE(e) << key;
    return e ? std::array<float, 4>{(*e)["rect"][0], (*e)["rect"][1], (*e)["rect"][2], (*e)["rect"][3]}
             : std::array<float, 4>{};
  };
  const StoryRun before = run_at("1.58");
  const std::array<float, 4> heading = rect(before.tree, "flight-heading"), out = rect(before.tree, "flight-out"),
                             sent = rect(before.tree, "flight-sent"), button = rect(before.tree, "flight-send");
  const StoryRun end = run_at("2.5");
  ASSERT_EQ(text_under(end.tree, "flight-title"), "Q3 report");
  // The tree gives laid-out places; the outbox shows its title the wheel's 120 points higher,
  // inside the column (its laid-out place lies below the column).
  std::array<float, 4> title = rect(end.tree, "flight-title");
  EXPECT_GT(title[1] + title[3], out[1] + out[3]);
  title[1] -= 120;
  EXPECT_GT(title[1], out[1]);
  EXPECT_LT(title[1] + title[3], out[1] + out[3]);

  // The text crossing the gap: how much of it there is and its topmost row. The chip follows
  // below the title, so the topmost ink is the title's.
  auto gap_ink = [&](const char* at) {
    const StoryRun r = run_at(at);
    EXPECT_TRUE(r.picture) << at;
    std::pair<uint64_t, uint32_t> got{0, 0};
    if (!r.picture) return got;
    // Down to the button: a title heading for its laid-out place would pass below the column.
    for (uint32_t y = uint32_t(out[1]); y < uint32_t(button[1]) && y < r.picture->height; ++y)
      for (uint32_t x = uint32_t(out[0] + out[2]); x < uint32_t(sent[0]); ++x) {
        const auto c = r.picture->at(x, y);
        if (accent(c) || c[0] + c[1] + c[2] <= 3 * 90) continue;
        if (got.first++ == 0) got.second = y;
      }
    return got;
  };
  const float top = std::min(heading[1], title[1]) - 4, bottom = std::max(heading[1], title[1]) + 8;
  int crossed = 0;
  for (const char* at : {"1.66", "1.7", "1.74", "1.78", "1.82", "1.86", "1.9", "1.94"}) {
    const auto [n, y] = gap_ink(at);
    if (n < 20) continue;
    ++crossed;
    EXPECT_GE(y, top) << at;
    EXPECT_LE(y, bottom) << at << ": the title heads below where the scrolled column shows it";
  }
  EXPECT_GE(crossed, 2) << "the title crosses the gap";
  EXPECT_EQ(gap_ink("2.5").first, 0u) << "and has landed";
}

TEST(GalleryWordReveal, AnAppendedSentenceAppearsWordByWord) {
  const std::string script = click("playground-trigger-a", 0.6);
  auto text_ink = [&](const char* at) -> uint64_t {
    const StoryRun r =
        run_story("Zarn/Motion/Word reveal", script, {.extra = {"--at", at}, .end = 1.8, .whole_window = false});
    EXPECT_TRUE(r.picture);
    const nlohmann::json* card = keyed(r.tree, "reveal-card");
    EXPECT_TRUE(card);
    if (!r.picture || !card) return 0;
    const float y = (*card)["rect"][1], h = (*card)["rect"][3];
    return ink(*r.picture, uint32_t(y), uint32_t(y + h));
  };
  const uint64_t before = text_ink("0.58"), mid = text_ink("0.8"), after = text_ink("1.7");
  EXPECT_LT(before, mid) << "some words of the new sentence show";
  EXPECT_LT(mid, after) << "but not yet all of them";
}

// The worker writes ten times a second; a run that holds frames to the wall clock sees it.
TEST(GalleryLiveText, TheWorkersCountChangesWithoutARebuild) {
  const StoryRun r = run_story("Zarn/Motion/Live text", "", {.extra = {"--realtime"}, .end = 1.5});
  const std::string count = text_under(r.tree, "live-counter");
  ASSERT_TRUE(count.starts_with("Count ")) << count;
  EXPECT_GE(std::stoi(count.substr(6)), 1) << "the count moved";
  EXPECT_EQ(text_under(r.tree, "live-builds"), "View built 1 time");

  // The picture shows the new value laid out again: a two-digit count is drawn wider than the
  // box the build gave the first one.
  const nlohmann::json* counter = keyed(r.tree, "live-counter");
  ASSERT_TRUE(counter && r.picture);
  const float x = (*counter)["rect"][0], y = (*counter)["rect"][1], w = (*counter)["rect"][2], h = (*counter)["rect"][3];
  uint32_t left = r.picture->width, right = 0;
  for (uint32_t py = uint32_t(y); py < uint32_t(y + h) && py < r.picture->height; ++py)
    for (uint32_t px = uint32_t(std::max(x - 60, 0.0f)); px < uint32_t(x + w + 60) && px < r.picture->width; ++px) {
      const auto c = r.picture->at(px, py);
      if (c[0] + c[1] + c[2] > 3 * 150) left = std::min(left, px), right = std::max(right, px);
    }
  ASSERT_LT(left, right) << "the count is drawn";
  if (std::stoi(count.substr(6)) >= 10) EXPECT_GT(float(right - left), w + 5) << count;
}

TEST(GalleryRewindTape, RecordStartsATapeWhoseLineCountsFramesAndBytes) {
  const StoryRun idle = run_story("Zarn/Motion/Rewind tape", "", {.whole_window = false});
  EXPECT_EQ(text_under(idle.tree, "tape-line"), "Not recording");
  auto counts = [](const std::string& line) {
    unsigned frames = 0, bytes = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "Recording: %u frames, %u bytes", &frames, &bytes), 2) << line;
    return std::pair(frames, bytes);
  };
  const auto [short_frames, short_bytes] =
      counts(text_under(run_story("Zarn/Motion/Rewind tape", click("tape-record", 0.2), {.end = 0.6}).tree, "tape-line"));
  const auto [long_frames, long_bytes] =
      counts(text_under(run_story("Zarn/Motion/Rewind tape", click("tape-record", 0.2), {.end = 1.2}).tree, "tape-line"));
  EXPECT_GT(short_frames, 0u);
  EXPECT_GT(short_bytes, 0u);
  EXPECT_GT(long_frames, short_frames) << "a longer recording holds more frames";
  EXPECT_GT(long_bytes, short_bytes);
  const StoryRun stopped =
      run_story("Zarn/Motion/Rewind tape", click("tape-record", 0.2) + ", " + click("tape-record", 0.5), {.end = 0.8});
  EXPECT_EQ(text_under(stopped.tree, "tape-line"), "Not recording");
}

// "Dim" fades the card and its chips as one group; pressed again, the group eases back and ends
// drawn exactly as it was before.
TEST(GalleryGroupRest, DimFadesTheCardAsOneGroupAndItComesBackWhole) {
  const std::string dim = click("playground-trigger-d", 0.2);
  auto run = [&](const std::string& script, const char* at) {
    return run_story("Zarn/Motion/Group rest", script, {.extra = {"--at", at}, .end = 2.4, .whole_window = false});
  };
  const StoryRun rest = run("", "2.0");
  ASSERT_TRUE(rest.picture);
  const nlohmann::json* card = keyed(rest.tree, "group-card");
  ASSERT_TRUE(card);
  const uint32_t y0 = uint32_t((*card)["rect"][1].get<float>()), y1 = y0 + uint32_t((*card)["rect"][3].get<float>());
  auto chips = [&](const StoryRun& r) -> uint64_t {
    EXPECT_TRUE(r.picture);
    if (!r.picture) return 0;
    uint64_t n = 0;
    for (uint32_t y = y0; y < y1 && y < r.picture->height; ++y)
      for (uint32_t x = 0; x < r.picture->width; ++x) n += accent(r.picture->at(x, y));
    return n;
  };
  const uint64_t shown = chips(rest);
  EXPECT_GT(shown, 500u) << "the chips are drawn in the accent";
  const StoryRun dimmed = run(dim, "0.9");
  EXPECT_EQ(text_under(dimmed.tree, "group-line"), "Dimmed");
  EXPECT_EQ(chips(dimmed), 0u) << "the chips fade with their card";
  const std::string back = dim + ", " + click("playground-trigger-d", 1.0);
  const StoryRun returning = run(back, "1.15");
  EXPECT_EQ(text_under(returning.tree, "group-line"), "At rest");
  EXPECT_LT(chips(returning), shown) << "the group eases back";
  const StoryRun returned = run(back, "2.3");
  ASSERT_TRUE(returned.picture);
  EXPECT_EQ(chips(returned), shown);
  EXPECT_TRUE(returned.picture->rgba == rest.picture->rgba) << "drawn as before it was dimmed";
}

}  // namespace
}  // namespace vantorell::app_gallery_motion_test
