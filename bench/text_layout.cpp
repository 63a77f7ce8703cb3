// Laying out a 200-paragraph text in Inter: cold (a new text: every paragraph shaped), warm
// (the same text again: a cache hit) and after a width change (lines broken again, nothing
// shaped). Once as one element text through the paragraph layout, once as 200 texts through
// the layout build's own cache.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "zarn/src/text/paragraphs.h"
#include "zarn/src/text/run.h"
#include "zarn/src/text/text_state.h"

namespace {

using namespace zarn;

constexpr int kParagraphs = 200;

// The generator is seeded only from `seed`, so a seed reproduces its texts exactly, which the warm
// and width benchmarks rely on. Every paragraph starts with the seed ("7:", "1000:"), so texts of
// different seeds never share a paragraph.
std::vector<std::string> paragraph_texts(uint32_t seed) {
  const char* words[] = {"the",   "connection", "agent", "session", "paired", "terminal", "browser", "provider",
                         "quick", "settings",   "naïve", "café",    "update", "(daemon)", "x-ray",   "1,234"};
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (int p = 0; p < kParagraphs; ++p) {
    std::string t = std::to_string(seed) + ":";
    // The remainder is 0 to 11, so a paragraph has 8 to 19 words.
    const int n = 8 + int(rng() % 12);
    for (int w = 0; w < n; ++w) {
      t += ' ';
      t += words[rng() % std::size(words)];
    }
    out.push_back(std::move(t));
  }
  return out;
}

// A newline goes in only once something has been written, so 200 non-empty paragraphs get 199
// separators and no trailing empty paragraph.
std::string joined(const std::vector<std::string>& paragraphs) {
  std::string t;
  for (const std::string& p : paragraphs) {
    if (!t.empty()) t += '\n';
    t += p;
  }
  return t;
}

ElementText element(const std::string& text) {
  ElementText t;
  t.text = text;
  t.direction_mode = 2;
  t.wrap = true;
  return t;
}

// Fonts are registered on the first call, and every benchmark here then shares this one state. Its
// caches outlive a benchmark, so each one clears them before measuring.
TextState& state() {
  static TextState s = register_text_fonts({}, FamilyPair{"Inter", "Inter"});
  return s;
}

// Clearing and text generation are untimed. The seed moves on each iteration and no previous
// layout is passed, so nothing is left to reuse.
void BM_ParagraphsCold(benchmark::State& st) {
  TextState& s = state();
  uint32_t seed = 1;
  for (auto _ : st) {
    st.PauseTiming();
    clear_text_caches(s);
    const std::string text = joined(paragraph_texts(seed++));
    st.ResumeTiming();
    benchmark::DoNotOptimize(paragraphs_layout(s, element(text), true, 600.0f, {}, nullptr, 2.0f));
  }
}
BENCHMARK(BM_ParagraphsCold)->Unit(benchmark::kMillisecond);

void BM_ParagraphsWarm(benchmark::State& st) {
  TextState& s = state();
  clear_text_caches(s);
  const std::string text = joined(paragraph_texts(7));
  // This untimed layout fills the caches and gives the first timed call a previous layout to start
  // from.
  ElementTextLayout last = paragraphs_layout(s, element(text), true, 600.0f, {}, nullptr, 2.0f);
  for (auto _ : st) {
    last = paragraphs_layout(s, element(text), true, 600.0f, {}, &last, 2.0f);
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_ParagraphsWarm)->Unit(benchmark::kMicrosecond);

void BM_ParagraphsWidthChange(benchmark::State& st) {
  TextState& s = state();
  clear_text_caches(s);
  const std::string text = joined(paragraph_texts(7));
  ElementTextLayout last = paragraphs_layout(s, element(text), true, 600.0f, {}, nullptr, 2.0f);
  int i = 0;
  for (auto _ : st) {
    st.PauseTiming();
    // Widths alternate between two values, so without this the third iteration would find its 400
    // px layout from the first.
    s.paragraph_cache.clear();  // every width is new
    ++s.generation;
    st.ResumeTiming();
    // The first pass uses 400, the next 600. Setup ended at 600, so even the first timed call
    // changes the width.
    last = paragraphs_layout(s, element(text), true, 400.0f + float(i++ % 2) * 200.0f, {}, &last, 2.0f);
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_ParagraphsWidthChange)->Unit(benchmark::kMillisecond);

// Each text is its own request, so reuse between calls comes only through the caches in `s`; the
// returned layouts are not handed back in.
std::vector<TextLayout> build_all(TextState& s, const std::vector<std::string>& texts, float width) {
  std::vector<TextLayout> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) {
    out.push_back(build_text_layout(s, TextLayoutRequest{.text = t, .max_width = width, .scale = 2.0f}));
  }
  return out;
}

void BM_LayoutsCold(benchmark::State& st) {
  TextState& s = state();
  uint32_t seed = 1000;
  for (auto _ : st) {
    st.PauseTiming();
    clear_text_caches(s);
    const std::vector<std::string> texts = paragraph_texts(seed++);
    st.ResumeTiming();
    benchmark::DoNotOptimize(build_all(s, texts, 600.0f));
  }
}
BENCHMARK(BM_LayoutsCold)->Unit(benchmark::kMillisecond);

void BM_LayoutsWarm(benchmark::State& st) {
  TextState& s = state();
  clear_text_caches(s);
  const std::vector<std::string> texts = paragraph_texts(7);
  // The result is dropped on purpose: the call is made for the cache entries it leaves.
  build_all(s, texts, 600.0f);
  for (auto _ : st) benchmark::DoNotOptimize(build_all(s, texts, 600.0f));
}
BENCHMARK(BM_LayoutsWarm)->Unit(benchmark::kMicrosecond);

void BM_LayoutsWidthChange(benchmark::State& st) {
  TextState& s = state();
  clear_text_caches(s);
  const std::vector<std::string> texts = paragraph_texts(7);
  build_all(s, texts, 600.0f);
  int i = 0;
  for (auto _ : st) {
    // Pruning stays outside the timing. Without it, the second iteration, back at 600, could be
    // answered by the layouts setup built at 600.
    st.PauseTiming();
    // Keep only the width laid out last, idle since: the next width moves it in place.
    erase_if(s.layout_cache, [&](const auto& e) { return s.content_index[e.second.content_key] != e.first; });
    // Stepped after the pruning, so the timed builds run in a later generation than the one that
    // last used the kept layouts.
    ++s.generation;
    st.ResumeTiming();
    benchmark::DoNotOptimize(build_all(s, texts, 400.0f + float(i++ % 2) * 200.0f));
  }
}
BENCHMARK(BM_LayoutsWidthChange)->Unit(benchmark::kMillisecond);

}  // namespace
