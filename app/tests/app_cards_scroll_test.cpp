// The access section's column of cards, run headless in a window too short for both cards: it
// follows its end, draws only inside its own box, and a scroll over it moves the cards in that box
// and nothing around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/tests/daemon_test_support.h"
#include "app/tests/png_read.h"
#include "app/tests/program_run.h"

namespace vantorell::app_cards_scroll_test {
namespace {

using nlohmann::json;
using vantorell_test::Picture;
using vantorell_test::read_png;
using vantorell_test::run_program;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

struct Box {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(uint32_t x, uint32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

std::optional<Box> box_of(const fs::path& tree, const std::string& key) {
  std::ifstream in(tree);
  const json t = json::parse(in);
  for (const json& e : t["elements"]) {
    if (e.value("key", "") != key) continue;
    const json& r = e["rect"];
    const double x = r[0], y = r[1], w = r[2], h = r[3];
    return Box{uint32_t(x), uint32_t(y), uint32_t(x + w), uint32_t(y + h)};
  }
  return std::nullopt;
}

TEST(CardsColumn, AScrollOverTheCardsMovesThemInsideTheirBoxAndNothingAroundIt) {
  TempDir dir;
  const fs::path strip = dir.path / "strip.png", tree = dir.path / "tree.json", script = dir.path / "s.json";
  std::ofstream(script) << R"([{"type": "scroll", "x": 150, "y": 260, "dy": 60, "t": 0.1},
                               {"type": "mark", "name": "end", "t": 0.6}])";
  // 100 px shorter than the window: the failed browser card and the terminal card need 194 px of
  // the 100 left to the column.
  const std::vector<std::string> common = {"--demo", "--scene", "browser-failed", "--size", "760x420", "--scale", "1"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--tree", tree.string()});
  auto laid = run_program(args);
  ASSERT_EQ(laid.status, 0) << laid.output;
  const std::optional<Box> cards = box_of(tree, "switch-cards");
  ASSERT_TRUE(cards);
  ASSERT_LT(cards->y1 - cards->y0, 194u) << "the cards fit: the column has nothing to scroll";

  args = common;
  args.insert(args.end(), {"--script", script.string(), "--strip", strip.string(), "--crop", "0,0,760,420", "--cols",
                           "2", "--start", "0", "--frames", "31", "--every", "30"});
  auto ran = run_program(args);
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::optional<Picture> sheet = read_png(strip);
  ASSERT_TRUE(sheet);
  ASSERT_GT(sheet->width, 2u * 760u);
  const uint32_t second = sheet->width - 760;  // where the frame after the scroll begins

  // The left column only: the sessions panel beside it has nothing to do with the cards.
  size_t inside = 0, outside = 0;
  for (uint32_t y = 0; y < 420; ++y)
    for (uint32_t x = 0; x < 296; ++x) {
      const bool moved = sheet->at(x, y) != sheet->at(second + x, y);
      (cards->contains(x, y) ? inside : outside) += moved;
    }
  EXPECT_GT(inside, 2000u) << "the scroll did not move the cards where they are drawn";
  EXPECT_EQ(outside, 0u) << "cards were drawn past the column's box, over the status or the access row";
}

}  // namespace
}  // namespace vantorell::app_cards_scroll_test
