// Layout: a scroll view whose observer reads where the list stands, shown in a line below it.
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/event_builders.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/builders.h"

namespace zarn::gallery {
namespace layout {
namespace {

struct ScrollObserved {
  float offset = 0;
  float max_offset = 0;
};

El observed_list(std::shared_ptr<ScrollObserved> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El content = keyed(width_pct(column(), 1), "observed-rows");
  for (int i = 0; i < 40; ++i) {
    El r = keyed(items_center(pad(height(width_pct(row(), 1), 32), 10, 10, 0, 0)), "row-" + std::to_string(i + 1));
    r = el_child(el_fill(std::move(r), i % 2 ? c.surface : c.raised), text("Row " + std::to_string(i + 1), 13, 400, c.text));
    content = el_child(std::move(content), std::move(r));
  }
  El list = el_scroll(keyed(size(column(), 300, 240), "observed-list"), 0, 0, 2, 3);
  list = el_on_scroll(std::move(list), [live](Cx&, const ScrollObserverEvent& e) {
    live->offset = e.offset_y;
    live->max_offset = e.max_offset_y;
  });
  list = el_child(std::move(list), std::move(content));
  El p = gap(pad_all(el_fill(column(), c.surface), 16), 10);
  p = el_child(std::move(p), std::move(list));
  const std::string line = "Offset " + std::to_string(long(std::lround(live->offset))) + " pt of " +
                           std::to_string(long(std::lround(live->max_offset)));
  return el_child(std::move(p), keyed(text(line, 13, 400, c.muted), "observed-offset"));
}

}  // namespace
}  // namespace layout

void layout_stories(std::vector<PlaygroundStory>& out) {
  using namespace layout;
  out.push_back(live_story(LiveStoryDef<ScrollObserved>{
      .name = "Zarn/Layout/Scroll observer",
      .render = observed_list,
  }));
}

}  // namespace zarn::gallery
