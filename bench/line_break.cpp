// Breaking a shaped 2,000-word paragraph into lines at a width, the caret and hit-test
// queries over the result, and word moves along it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "text_engine/src/line/cursor.h"
#include "text_engine/src/line/line_break.h"
#include "text_engine/src/line/style_builder.h"

namespace {

using namespace text_engine;

struct Setup {
  FontCollection fonts;
  LayoutContext ctx;
  TextLayout shaped;
  Setup() {
    const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "office", "naïve",
                           "café", "1234", "x-ray", "(test)"};
    std::mt19937 rng(7);
    StyleBuilder b;
    for (int i = 0; i < 2000; ++i) {
      if (i) b.text += ' ';
      b.text += words[rng() % std::size(words)];
    }
    auto blob = blob_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (blob) b.push_families({fonts.register_blob(*blob).at(0)});
    b.push_font_size(14);
    shaped = shape_layout(fonts, ctx, b);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_BreakAllLines(benchmark::State& state) {
  const TextLayout& shaped = setup().shaped;
  for (auto _ : state) {
    TextLayout l = shaped;
    break_all_lines(l, 400.0f);
    align_lines(l, 5);
    benchmark::DoNotOptimize(l.lines.data());
  }
}
BENCHMARK(BM_BreakAllLines)->Unit(benchmark::kMicrosecond);

void BM_CaretAndHitTest(benchmark::State& state) {
  TextLayout l = setup().shaped;
  break_all_lines(l, 400.0f);
  uint64_t i = 0;
  for (auto _ : state) {
    const TextCursor c = cursor_from_point(l, 200, double(i % 1000));
    benchmark::DoNotOptimize(cursor_geometry(l, c, 1.0));
    i += 37;
  }
}
BENCHMARK(BM_CaretAndHitTest)->Unit(benchmark::kMicrosecond);

// Word moves along the whole paragraph kept on one line: each move indexes the line's kept
// atoms, so the walk grows with the words passed, not with their square.
void BM_WordMovesAlongOneLine(benchmark::State& state) {
  TextLayout l = setup().shaped;
  break_all_lines(l, std::nullopt);
  for (auto _ : state) {
    TextCursor c{0, false};
    for (int i = 0; i < 2000; ++i) c = caret_move(l, c, CaretMotion::WordRight, 1);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_WordMovesAlongOneLine)->Unit(benchmark::kMillisecond);

}  // namespace
