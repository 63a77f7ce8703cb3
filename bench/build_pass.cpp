// The build pass: a 5,000-element tree built, flattened and laid out from scratch against the
// same tree whose items are memoised (taken over from the previous table), and a 100,000-row
// virtual list scrolled by one row (remounted, against a full build).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/virtual_rows.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/commit/install_build.h"

namespace {

using namespace zarn;

El box(float h) {
  El e;
  layout::style_set_height(e.style, layout::Dimension::length(h));
  return e;
}

// Five elements: a row with an icon box, two lines and a badge.
El item(int i) {
  El r;
  r.key = "item-" + std::to_string(i);
  r.style.set_flex_direction(layout::FlexDirection::kRow);
  El lines;
  lines.style.set_flex_direction(layout::FlexDirection::kColumn);
  lines = el_children(std::move(lines), {box(12), box(10)});
  return el_children(std::move(r), {box(16), std::move(lines)});
}

// Puts the items under one keyed list: 1,000 items of five elements plus the list make 5,001. With
// memo set, each item is identified by its index and the second argument stays 0, so nothing about
// an item changes between builds.
El tree(int items, bool memo) {
  std::vector<El> kids;
  kids.reserve(items);
  for (int i = 0; i < items; ++i) kids.push_back(memo ? memo_view(uint64_t(i), 0, [i] { return item(i); }) : item(i));
  El list;
  list.key = "list";
  list.style.set_flex_direction(layout::FlexDirection::kColumn);
  return el_children(std::move(list), std::move(kids));
}

// Keeps the build state from one commit to the next. Reuse depends on this: a new Runtime per
// iteration would have no previous table to take elements from.
struct Runtime {
  RuntimeBuildState rt;
  BuildRequest req;
  explicit Runtime(RootView view) {
    req.viewport_w = 800;
    req.viewport_h = 600;
    req.caption.caption_mode = 2;
    req.root_view = std::move(view);
  }
  size_t commit() {
    BuildOutput out = commit_build_and_layout(rt, req);
    // Read before out is moved into the runtime.
    const size_t n = out.elements.size();
    runtime_install_build(rt, std::move(out));
    return n;
  }
};

void build_tree(benchmark::State& state, bool memo) {
  Runtime r([memo](void*, ViewCx&) { return tree(1000, memo); });
  // The first commit has no earlier build to reuse, so two untimed commits run before the loop
  // measures repeated ones.
  r.commit();
  r.commit();
  size_t n = 0;
  for (auto _ : state) n = r.commit();
  state.counters["elements"] = double(n);
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void BM_Build5000Full(benchmark::State& state) { build_tree(state, false); }
BENCHMARK(BM_Build5000Full)->Unit(benchmark::kMicrosecond);

void BM_Build5000MemoReuse(benchmark::State& state) { build_tree(state, true); }
BENCHMARK(BM_Build5000MemoReuse)->Unit(benchmark::kMicrosecond);

El rows_view() {
  El list;
  list.key = "list";
  list.style.set_flex_direction(layout::FlexDirection::kColumn);
  list.flags |= kElNeedsMeasure;
  ElProps& p = list.props.mut();
  p.virtualize = 20.0f;
  p.growth = Box<GrowthSpec>(GrowthSpec{});
  auto rows = std::make_shared<VirtualRows>();
  rows->count = 100000;
  rows->key = [](const RowContext&, uint64_t i) { return "r" + std::to_string(i); };
  // Rows differ by key but all build item(0), so the cost of building a row doesn't depend on its
  // position.
  rows->build = [](const RowContext&, uint64_t) { return item(0); };
  p.rows_version = 1;
  p.virtual_rows = std::move(rows);
  El viewport;
  viewport.key = "scroll";
  viewport.style.set_flex_direction(layout::FlexDirection::kColumn);
  layout::style_set_height(viewport.style, layout::Dimension::length(400));
  viewport = el_scroll(std::move(viewport), 0, 0, 2, 3);
  viewport = el_child(std::move(viewport), std::move(list));
  El root;
  root.style.set_flex_direction(layout::FlexDirection::kColumn);
  return el_child(std::move(root), std::move(viewport));
}

void scroll_list(benchmark::State& state, bool remount) {
  Runtime r([](void*, ViewCx&) { return rows_view(); });
  r.commit();
  // The path joins the unkeyed root, #0, with the viewport's key, and is there only after the
  // first commit. Changing the nesting or the key in rows_view breaks this lookup.
  const uint64_t viewport = r.rt.ids.by_path.at("#0/scroll");
  // At 20 per row this is row 25,000 of 100,000, far from both ends of the list.
  r.rt.scroll.states[viewport].offset = 500000;
  r.commit();
  double offset = 500000;
  bool down = true;
  for (auto _ : state) {
    // Alternates between 500020 and 500000, so each commit sees a changed offset but the position
    // doesn't drift, however many iterations run.
    offset += down ? 20 : -20;
    down = !down;
    r.rt.scroll.states[viewport].offset = offset;
    // Written on each pass, before the commit it applies to, rather than once ahead of the loop.
    r.rt.reuse_once = remount ? 1 : 0;
    r.commit();
  }
}

void BM_List100kScrollOneRowRemount(benchmark::State& state) { scroll_list(state, true); }
BENCHMARK(BM_List100kScrollOneRowRemount)->Unit(benchmark::kMicrosecond);

void BM_List100kScrollOneRowFull(benchmark::State& state) { scroll_list(state, false); }
BENCHMARK(BM_List100kScrollOneRowFull)->Unit(benchmark::kMicrosecond);

}  // namespace
