// Shaping and itemizing a 10,000-word mixed paragraph, cold (empty shaper caches) and warm,
// against the same text shaped by HarfBuzz alone in one buffer.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <random>
#include <string>

#include "text_engine/src/analysis.h"
#include "text_engine/src/break_overrides.h"
#include "text_engine/src/itemize.h"

namespace {

using namespace text_engine;

std::string mixed_paragraph() {
  const char* words[] = {"the",    "quick",   "brown", "fox",      "jumps", "over", "lazy",   "dog",  "office",
                         "שלום",   "עולם",    "مرحبا", "بالعالم", "naïve", "café", "1234",   "x-ray", "(test)",
                         "emoji😀", "flag🇯🇵", "ﬁne",   "e\u0301t\u00e9"};
  std::mt19937 rng(7);
  std::string s;
  for (int i = 0; i < 10000; ++i) {
    if (i) s += ' ';
    s += words[rng() % std::size(words)];
  }
  return s;
}

struct Setup {
  std::string text = mixed_paragraph();
  FontCollection fonts;
  ResolvedStyle style;
  Setup() {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                             "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}) {
      auto blob = blob_from_file(path);
      if (!blob) continue;
      auto ids = fonts.register_blob(*blob);
      if (!ids.empty() && style.families.size() < 2) style.families.push_back(ids[0]);
      if (!ids.empty() && fonts.family_name(ids[0]) == "Noto Color Emoji") fonts.set_generic(GenericFamily::Emoji, {ids[0]});
    }
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void shape_once(LayoutContext& ctx, const Setup& s) {
  AnalysisInput in;
  in.override = ascii_break_override;
  analyze_text(ctx.bidi, s.text, in, ctx.analysis);
  std::vector<uint32_t> styles(ctx.analysis.chars.size(), 0);
  ItemizeInput it;
  it.text = s.text;
  it.analysis = &ctx.analysis;
  it.styles = styles;
  it.resolved = std::span(&s.style, 1);
  ShapedLayout out;
  itemize_and_shape(s.fonts, ctx, it, out);
  benchmark::DoNotOptimize(out.data.glyphs.data());
}

void BM_AnalyzeItemizeShapeCold(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state) {
    LayoutContext ctx;
    shape_once(ctx, s);
  }
}
BENCHMARK(BM_AnalyzeItemizeShapeCold)->Unit(benchmark::kMillisecond);

void BM_AnalyzeItemizeShapeWarm(benchmark::State& state) {
  const Setup& s = setup();
  LayoutContext ctx;
  shape_once(ctx, s);
  for (auto _ : state) shape_once(ctx, s);
}
BENCHMARK(BM_AnalyzeItemizeShapeWarm)->Unit(benchmark::kMillisecond);

void BM_AnalyzeOnly(benchmark::State& state) {
  const Setup& s = setup();
  LayoutContext ctx;
  AnalysisInput in;
  in.override = ascii_break_override;
  for (auto _ : state) {
    analyze_text(ctx.bidi, s.text, in, ctx.analysis);
    benchmark::DoNotOptimize(ctx.analysis.props.data());
  }
}
BENCHMARK(BM_AnalyzeOnly)->Unit(benchmark::kMillisecond);

void BM_HarfBuzzAlone(benchmark::State& state) {
  const Setup& s = setup();
  hb_blob_t* blob = hb_blob_create_from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buf = hb_buffer_create();
  for (auto _ : state) {
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, s.text.data(), int(s.text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    benchmark::DoNotOptimize(hb_buffer_get_length(buf));
  }
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
BENCHMARK(BM_HarfBuzzAlone)->Unit(benchmark::kMillisecond);

}  // namespace
