// Layout: a scroll view whose observer reads where the list stands, shown in a line below it;
// a marker the view places from where the last commit laid out its target, which follows the
// target as the window changes size, and a line with where the target sits on the screen; a
// log that opens at its top and keeps to its end once scrolled there.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/event_builders.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/view_extras.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/layout_callbacks.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/scroll_end.h"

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

// Read back: the target takes half the area's width, so a resize moves its right edge; the
// marker is placed under that edge from the rectangles the view read of both.
struct ReadBack {
  ScrollObserved scroll;
  std::optional<std::array<float, 4>> on_screen;  // the target on the screen, as last told
  uint32_t builds = 0;  // how often the view was built: a read that settles stops rebuilding
};

std::string rounded(float v) { return std::to_string(long(std::lround(v))); }

El read_back(std::shared_ptr<ReadBack> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  const uint32_t builds = ++live->builds;
  const std::optional<ReadRect> area_rect = view_layout_read(cx, "readback-area");
  const std::optional<ReadRect> target_rect = view_layout_read(cx, "readback-target");
  El target = keyed(height(width_pct(el_fill(row(), c.accent), 0.5f), 40), "readback-target");
  target = el_corner_radius(std::move(target), 8);
  target = el_on_window_layout_tx(std::move(target), Handler::make([live](Cx&, const Interaction& i) {
    if (const auto* s = i.get_if<interaction::LayoutSnapshot>()) live->on_screen = s->values;
  }));
  El area = keyed(height(width_pct(el_fill(column(), c.raised), 1), 90), "readback-area");
  area = el_child(items_center(std::move(area)), std::move(target));
  std::string line = "Target not laid out yet";
  if (area_rect && target_rect) {
    // Under the target's right edge, in the area's own coordinates.
    const float x = target_rect->x - area_rect->x + target_rect->width - 6;
    const float y = target_rect->y - area_rect->y + target_rect->height + 6;
    El marker = el_corner_radius(keyed(size(el_fill(row(), c.text), 12, 12), "readback-marker"), 6);
    area = el_child(std::move(area), place_at(std::move(marker), x, y));
    line = "Right edge at " + rounded(target_rect->x + target_rect->width) + " pt";
  }

  // A short list below, whose observer reads how far it scrolled.
  El rows = keyed(width_pct(column(), 1), "readback-rows");
  for (int i = 0; i < 20; ++i) {
    El r = keyed(items_center(pad(height(width_pct(row(), 1), 24), 10, 10, 0, 0)), "readback-row-" + std::to_string(i + 1));
    rows = el_child(std::move(rows), el_child(el_fill(std::move(r), i % 2 ? c.surface : c.raised),
                                              text("Row " + std::to_string(i + 1), 12, 400, c.text)));
  }
  El list = el_scroll(keyed(height(width_pct(column(), 1), 120), "readback-list"), 0, 0, 2, 3);
  list = el_on_scroll(std::move(list), [live](Cx&, const ScrollObserverEvent& e) { live->scroll.offset = e.offset_y; });
  list = el_child(std::move(list), std::move(rows));

  El p = gap(pad_all(el_fill(column(), c.surface), 16), 10);
  std::string screen = "Not on the screen yet";
  if (live->on_screen) {
    const std::array<float, 4>& s = *live->on_screen;
    screen = "On the screen at " + rounded(s[0]) + ", " + rounded(s[1]) + " px, " + rounded(s[2]) + " by " +
             rounded(s[3]);
  }
  p = el_children(std::move(p), {std::move(area), keyed(text(line, 13, 400, c.muted), "readback-line"),
                                 keyed(text(screen, 13, 400, c.muted), "readback-screen"), std::move(list)});
  p = el_child(std::move(p), keyed(text("Scrolled " + rounded(live->scroll.offset) + " pt", 13, 400, c.muted), "readback-scrolled"));
  return el_child(std::move(p), keyed(text("Built " + std::to_string(builds) + (builds == 1 ? " time" : " times"), 12, 400, c.muted),
                                      "readback-builds"));
}

// A log opened at its top: added lines wait below until the log is scrolled to its end, which
// it then keeps to as lines come.
struct Log {
  int lines = 20;
  ScrollObserved scroll;
};

El log_view(std::shared_ptr<Log> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El rows = keyed(width_pct(column(), 1), "log-rows");
  for (int i = 0; i < live->lines; ++i) {
    El r = keyed(items_center(pad(height(width_pct(row(), 1), 28), 10, 10, 0, 0)), "log-line-" + std::to_string(i + 1));
    rows = el_child(std::move(rows), el_child(el_fill(std::move(r), i % 2 ? c.surface : c.raised),
                                              text("Line " + std::to_string(i + 1), 12, 400, c.text)));
  }
  El log = el_scroll(keyed(height(width_pct(column(), 1), 200), "log-list"), 0, 0, 2, 3);
  log = el_stick_to_end(std::move(log), false);
  log = el_on_scroll(std::move(log), [live](Cx&, const ScrollObserverEvent& e) {
    live->scroll.offset = e.offset_y;
    live->scroll.max_offset = e.max_offset_y;
  });
  log = el_child(std::move(log), std::move(rows));
  El add = accent_button("log-add", "Add line", c, Handler::make([live](Cx&, const Interaction&) { ++live->lines; }));
  El p = gap(pad_all(el_fill(column(), c.surface), 16), 10);
  p = el_children(std::move(p), {std::move(log), std::move(add)});
  const std::string line = "Offset " + rounded(live->scroll.offset) + " pt of " + rounded(live->scroll.max_offset);
  return el_child(std::move(p), keyed(text(line, 13, 400, c.muted), "log-offset"));
}

}  // namespace
}  // namespace layout

void layout_stories(std::vector<PlaygroundStory>& out) {
  using namespace layout;
  out.push_back(live_story(LiveStoryDef<ScrollObserved>{
      .name = "Zarn/Layout/Scroll observer",
      .render = observed_list,
  }));
  out.push_back(live_story(LiveStoryDef<ReadBack>{
      .name = "Zarn/Layout/Read back",
      .stage_kind = kStageFill,
      .render = read_back,
  }));
  out.push_back(live_story(LiveStoryDef<Log>{
      .name = "Zarn/Layout/Log from its top",
      .render = log_view,
  }));
}

}  // namespace zarn::gallery
