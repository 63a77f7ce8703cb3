#pragma once
// The list the commit and paint benchmarks build: its rows in a column keyed "list", inside a
// scroll viewport 600 points high when `scrolled`.
#include <utility>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"

namespace zarn::bench {

inline El list_view(std::vector<El> rows, bool scrolled) {
  El list;
  list.key = "list";
  list.style.set_flex_direction(layout::FlexDirection::kColumn);
  list = el_children(std::move(list), std::move(rows));
  if (!scrolled) return list;
  El scroll;
  layout::style_set_height(scroll.style, layout::Dimension::length(600));
  scroll = el_scroll(std::move(scroll), 0, 0, 2, 3);
  scroll.key = "scroll";
  return el_child(std::move(scroll), std::move(list));
}

}  // namespace zarn::bench
