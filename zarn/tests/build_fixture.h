#pragma once
// A runtime's build state driven by a root view, built and installed turn by turn.
#include <functional>
#include <string>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/virtual_rows.h"
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/commit/install_build.h"

namespace zarn::test {

inline El sized(float w, float h) {
  El e;
  if (w >= 0) layout::style_set_width(e.style, layout::Dimension::length(w));
  if (h >= 0) layout::style_set_height(e.style, layout::Dimension::length(h));
  return e;
}

inline El keyed(El e, std::string key) {
  e.key = std::move(key);
  return e;
}

inline El column(std::vector<El> kids) {
  El e;
  e.style.set_flex_direction(layout::FlexDirection::kColumn);
  return el_children(std::move(e), std::move(kids));
}

// A vertical scroll viewport of the given height holding one child.
inline El viewport(std::string key, float h, El content) {
  El v = sized(-1, h);
  v.key = std::move(key);
  v.style.set_flex_direction(layout::FlexDirection::kColumn);
  v = el_scroll(std::move(v), 0, 0, 2, 3);
  return el_child(std::move(v), std::move(content));
}

// An index-built virtual stack of `rows` rows keyed "r<i>", built by `build`.
inline El virtual_stack(std::string key, uint64_t rows, float estimate,
                        std::function<El(uint64_t)> build,
                        std::function<std::string(uint64_t)> row_key = nullptr) {
  El list;
  list.key = std::move(key);
  list.style.set_flex_direction(layout::FlexDirection::kColumn);
  list.flags |= kElNeedsMeasure;
  ElProps& p = list.props.mut();
  p.virtualize = estimate;
  p.growth = Box<GrowthSpec>(GrowthSpec{});
  auto v = std::make_shared<VirtualRows>();
  v->count = rows;
  if (!row_key) row_key = [](uint64_t i) { return "r" + std::to_string(i); };
  v->key = [row_key](const RowContext&, uint64_t i) { return row_key(i); };
  v->build = [build](const RowContext&, uint64_t i) { return build(i); };
  p.virtual_rows = std::move(v);
  return list;
}

// Out of line: g++ 12 sees the optional list as maybe uninitialised when this is inlined.
[[gnu::noinline]] inline void collect_diagnostics(RuntimeBuildState& rt) { rt.diagnostics.emplace(); }

struct Harness {
  RuntimeBuildState rt;
  BuildRequest req;
  std::function<El()> view;
  std::vector<ElementRecord>& table = rt.elements;

  explicit Harness(std::function<El()> v, float w = 400, float h = 600) : view(std::move(v)) {
    req.viewport_w = w;
    req.viewport_h = h;
    req.caption.caption_mode = 2;  // no window frame around the view
    req.root_view = [this](void*, ViewCx&) { return view(); };
  }

  BuildOutput build() { return commit_build_and_layout(rt, req); }

  BuildRoute commit() {
    BuildOutput out = build();
    const BuildRoute route = out.route;
    passes = out.passes;
    runtime_install_build(rt, std::move(out));
    return route;
  }

  const ElementRecord* find(const std::string& path) const {
    for (const ElementRecord& r : rt.elements)
      if (r.key_path == path) return &r;
    return nullptr;
  }

  uint64_t id(const std::string& path) const {
    auto it = rt.ids.by_path.find(path);
    return it == rt.ids.by_path.end() ? 0 : it->second;
  }

  ScrollState& scroll(const std::string& viewport_path) { return rt.scroll.states[id(viewport_path)]; }

  uint32_t passes = 0;
};

}  // namespace zarn::test
