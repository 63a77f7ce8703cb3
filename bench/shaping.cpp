// Shaping and itemizing a 10,000-word mixed paragraph, cold (a new layout context: empty shaper
// caches, shaped-run cache, character maps and candidate lists), warm (the context of the
// previous layout) and edited (that context, the text's last word changed), beside the analysis
// alone and HarfBuzz alone shaping the same runs with the same fonts, which is the floor of the
// shaping part. The output layout keeps its arrays' capacity from call to call, as a caller that
// lays the same text out again does.
#include <benchmark/benchmark.h>
#include <hb.h>
#include <sys/resource.h>

#include <chrono>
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

void clear_layout(ShapedLayout& out) {
  out.data.runs.clear();
  out.data.chars.clear();
  out.data.clusters.clear();
  out.data.glyphs.clear();
  out.data.fonts.clear();
  out.data.coords.clear();
  out.run_styles.clear();
  out.items.clear();
}

void shape_layout(LayoutContext& ctx, const Setup& s, ShapedLayout& out, std::string_view text) {
  AnalysisInput in;
  in.override = ascii_break_override;
  analyze_text(ctx.bidi, text, in, ctx.analysis);
  static std::vector<uint32_t> styles;
  styles.assign(ctx.analysis.chars.size(), 0);
  ItemizeInput it;
  it.text = text;
  it.analysis = &ctx.analysis;
  it.styles = styles;
  it.resolved = std::span(&s.style, 1);
  clear_layout(out);
  itemize_and_shape(s.fonts, ctx, it, out);
}

void shape_layout(LayoutContext& ctx, const Setup& s, ShapedLayout& out) { shape_layout(ctx, s, out, s.text); }

void shape_once(LayoutContext& ctx, const Setup& s, std::string_view text) {
  static ShapedLayout out;
  shape_layout(ctx, s, out, text);
  benchmark::DoNotOptimize(out.data.glyphs.data());
}

void shape_once(LayoutContext& ctx, const Setup& s) {
  static ShapedLayout out;
  shape_layout(ctx, s, out);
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
BENCHMARK(BM_AnalyzeItemizeShapeWarm)->Unit(benchmark::kMicrosecond);

// The warm context given the text with its last word changed, two edits in turn: what typing
// into a long text costs against a cold shape.
void BM_ShapeEditedWord(benchmark::State& state) {
  const Setup& s = setup();
  const std::string edits[] = {s.text + " office", s.text + " fine"};
  LayoutContext ctx;
  shape_once(ctx, s, edits[0]);
  shape_once(ctx, s, edits[1]);
  int edit = 0;
  for (auto _ : state) shape_once(ctx, s, edits[edit ^= 1]);
}
BENCHMARK(BM_ShapeEditedWord)->Unit(benchmark::kMillisecond);

// Itemizing and shaping alone, over an analysis made once: the part HarfBuzz alone compares to.
void itemize_shape(LayoutContext& ctx, const Setup& s, const TextAnalysis& analysis) {
  static ShapedLayout out;
  static std::vector<uint32_t> styles;
  styles.assign(analysis.chars.size(), 0);
  ItemizeInput it;
  it.text = s.text;
  it.analysis = &analysis;
  it.styles = styles;
  it.resolved = std::span(&s.style, 1);
  clear_layout(out);
  itemize_and_shape(s.fonts, ctx, it, out);
  benchmark::DoNotOptimize(out.data.glyphs.data());
}

TextAnalysis analysed(const Setup& s) {
  BidiScratch bidi;
  TextAnalysis analysis;
  AnalysisInput in;
  in.override = ascii_break_override;
  analyze_text(bidi, s.text, in, analysis);
  return analysis;
}

void BM_ItemizeShapeCold(benchmark::State& state) {
  const Setup& s = setup();
  const TextAnalysis analysis = analysed(s);
  for (auto _ : state) {
    LayoutContext ctx;
    itemize_shape(ctx, s, analysis);
  }
}
BENCHMARK(BM_ItemizeShapeCold)->Unit(benchmark::kMillisecond);

void BM_ItemizeShapeWarm(benchmark::State& state) {
  const Setup& s = setup();
  const TextAnalysis analysis = analysed(s);
  LayoutContext ctx;
  itemize_shape(ctx, s, analysis);
  for (auto _ : state) itemize_shape(ctx, s, analysis);
}
BENCHMARK(BM_ItemizeShapeWarm)->Unit(benchmark::kMicrosecond);

// Two texts in turn that differ from their first character: an analysis of the text it already
// holds is kept, and one of a text sharing its start is made again only from near the change.
void BM_AnalyzeOnly(benchmark::State& state) {
  const Setup& s = setup();
  const std::string texts[] = {s.text, "a" + s.text};
  LayoutContext ctx;
  AnalysisInput in;
  in.override = ascii_break_override;
  int flip = 0;
  for (auto _ : state) {
    analyze_text(ctx.bidi, texts[flip ^= 1], in, ctx.analysis);
    benchmark::DoNotOptimize(ctx.analysis.props.data());
  }
}
BENCHMARK(BM_AnalyzeOnly)->Unit(benchmark::kMillisecond);

// The runs of one layout, each shaped by HarfBuzz with its font, direction and the whole text as
// context: what HarfBuzz itself spends on the same items.
struct HarfBuzzRuns {
  struct Font {
    hb_blob_t* blob;
    hb_face_t* face;
    hb_font_t* font;
  };
  ShapedLayout layout;
  std::vector<uint32_t> chars;
  std::vector<Font> fonts;
  hb_buffer_t* buf = hb_buffer_create();

  explicit HarfBuzzRuns(const Setup& s) {
    LayoutContext ctx;
    shape_layout(ctx, s, layout);
    chars = ctx.analysis.chars;
    for (const LayoutFont& f : layout.data.fonts) {
      hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.blob->bytes.data()),
                                       unsigned(f.blob->bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
      hb_face_t* face = hb_face_create(blob, f.index);
      fonts.push_back({blob, face, hb_font_create(face)});
    }
  }
  ~HarfBuzzRuns() {
    hb_buffer_destroy(buf);
    for (Font& f : fonts) {
      hb_font_destroy(f.font);
      hb_face_destroy(f.face);
      hb_blob_destroy(f.blob);
    }
  }
  void shape() {
    for (const RunRecord& run : layout.data.runs) {
      hb_buffer_clear_contents(buf);
      hb_buffer_add_codepoints(buf, chars.data(), int(chars.size()), unsigned(run.char_start),
                               int(run.char_end - run.char_start));
      hb_buffer_set_direction(buf, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buf);
      hb_shape(fonts[run.font].font, buf, nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_length(buf));
    }
  }
};

void BM_HarfBuzzAlone(benchmark::State& state) {
  HarfBuzzRuns hb(setup());
  for (auto _ : state) hb.shape();
  state.counters["runs"] = double(hb.layout.data.runs.size());
}
BENCHMARK(BM_HarfBuzzAlone)->Unit(benchmark::kMillisecond);

// On a loaded machine separate runs drift apart: a cold layout, a warm one and HarfBuzz alone
// on the same runs take turns, and the fastest turn of each is kept. The warm layout repeats the
// last input, so its whole result is reused; the edited one alternates two texts that differ in
// their last word, so its items come from the shaped-run cache one by one.
void BM_ShapeBesideHarfBuzz(benchmark::State& state) {
  const Setup& s = setup();
  HarfBuzzRuns hb(s);
  LayoutContext warm, edited;
  shape_once(warm, s);
  const std::string edits[] = {s.text + " office", s.text + " fine"};
  shape_once(edited, s, edits[0]);
  shape_once(edited, s, edits[1]);
  int edit = 0;
  double edited_ms = 1e9;
  double cold_ms = 1e9, warm_ms = 1e9, hb_ms = 1e9;
  auto faults = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_minflt);
  };
  double cold_faults = 0;
  using clock = std::chrono::steady_clock;
  auto ms = [](clock::time_point a, clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  for (auto _ : state) {
    const double f0 = faults();
    const auto t0 = clock::now();
    {
      LayoutContext ctx;
      shape_once(ctx, s);
    }
    const auto t1 = clock::now();
    cold_faults += faults() - f0;
    hb.shape();
    const auto t2 = clock::now();
    shape_once(warm, s);
    const auto t3 = clock::now();
    shape_once(edited, s, edits[edit ^= 1]);
    edited_ms = std::min(edited_ms, ms(t3, clock::now()));
    cold_ms = std::min(cold_ms, ms(t0, t1));
    hb_ms = std::min(hb_ms, ms(t1, t2));
    warm_ms = std::min(warm_ms, ms(t2, t3));
  }
  state.counters["cold_ms"] = cold_ms;
  state.counters["cold_faults"] = cold_faults / double(state.iterations());
  state.counters["warm_ms"] = warm_ms;
  state.counters["harfbuzz_ms"] = hb_ms;
  state.counters["cold_vs_harfbuzz"] = cold_ms / hb_ms;
  state.counters["warm_vs_cold"] = warm_ms / cold_ms;
  state.counters["edited_vs_cold"] = edited_ms / cold_ms;
}
BENCHMARK(BM_ShapeBesideHarfBuzz)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
