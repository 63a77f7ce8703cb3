// A title's pieces laid out one at a time: each padded, at least the smallest width, upper-cased
// when asked, and the widest so far carried along.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/text/window_title.h"
#include "zarn/tests/text_fixture.h"

namespace zarn::text_window_title_test {
namespace {

// Calls window_title_layout until it returns nothing and checks the widths against ones measured
// directly with build_text_layout. The TitlePieces object carries the state between calls: a call
// lays out the next piece and updates `widest`, so `widest` is read only after the loop has used
// up the pieces. The case table varies the number of pieces, empty pieces, upper-casing and the
// scale.
TEST(TitlePieces, EveryPieceIsLaidOutPaddedAndTheWidestIsCarried) {
  TextState text = testing::inter_state();
  TextStyle style;
  style.size = 11;
  auto width_of = [&](std::string_view s, float scale) {
    TextLayoutRequest q;
    q.text = s;
    q.style = &style;
    q.scale = scale;
    return std::ceil(build_text_layout(text, q)->width / scale);
  };
  struct Case {
    std::string name, title;
    bool upper;
    float scale;
    std::vector<std::string> shown;
  };
  // The last title is two literals because a hex escape takes as many hex digits as follow:
  // "\x1fesc" would swallow the "e".
  const std::vector<Case> cases = {
      {"one_piece", "Ctrl", false, 1, {"Ctrl"}},
      {"three_pieces", "Ctrl\x1fShift\x1f.", false, 1, {"Ctrl", "Shift", "."}},
      {"empty_pieces", "\x1f", false, 1, {"", ""}},
      {"upper_case", "shift\x1f" "esc", true, 2, {"SHIFT", "ESC"}},
  };
  for (const Case& c : cases) {
    TitlePieces pieces = title_pieces(c.title, "\x1f");
    const TitleStyle look{&style, 4, 16, c.scale, c.upper};
    std::vector<float> widths;
    while (std::optional<TitlePiece> p = window_title_layout(text, pieces, look)) widths.push_back(p->width);
    ASSERT_EQ(widths.size(), c.shown.size()) << c.name;
    float widest = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
      // 8 is the padding of 4 on both sides and 16 the least width. `shown` is already
      // upper-cased, so it measures the letters really laid out.
      EXPECT_EQ(widths[i], std::fmax(8 + width_of(c.shown[i], c.scale), 16)) << c.name << " " << i;
      widest = std::fmax(widest, widths[i]);
    }
    EXPECT_EQ(pieces.widest, widest) << c.name;
    EXPECT_FALSE(window_title_layout(text, pieces, look)) << c.name << ": a piece after the last";
  }
}

}  // namespace
}  // namespace zarn::text_window_title_test
