// Motion: a spinner that turns for as long as it is shown, and keeps still when motion is reduced.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/time_context.h"

namespace zarn::gallery {
namespace motion_gallery {
namespace {

// Three quarters of a ring: a spin shows as it turns.
const IconDesc kSpinnerIcon{
    "gallery-spinner",
    "<path fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.75\" stroke-linecap=\"round\" "
    "d=\"M8 2.25A5.75 5.75 0 1 1 2.25 8\"/>",
    16};

struct Loop {
  double built_at = 0;  // the playground's time when the story was built, in seconds
};

Loop loop_new(uint64_t) {
  Loop l;
  if (const std::optional<TimeContext> t = time_context()) l.built_at = t->now;
  return l;
}

std::string seconds_text(double s) {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f s", s);
  return out;
}

El spinner(std::shared_ptr<Loop> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // A ring turning about its centre: one turn a second.
  El bar = keyed(el_text_color(icon_el(&kSpinnerIcon, 48), c.accent), "loop-spinner");
  // With motion reduced the bar keeps still.
  const bool still = cx.reduce_motion != 0;
  if (!still) bar = el_loop(std::move(bar), motion::LoopSpec{motion::LoopSpin{}, 1.0, 0.0});
  El page = gap(center(el_fill(column(), c.surface)), 24);
  page = el_child(std::move(page), std::move(bar));
  const char* caption = still ? "Still while motion is reduced" : "Turning while shown";
  page = el_child(std::move(page), keyed(text(caption, 13, 400, c.muted), "loop-caption"));
  return el_child(std::move(page), keyed(text("Built at " + seconds_text(live->built_at), 12, 400, c.muted), "loop-built"));
}

}  // namespace
}  // namespace motion_gallery

void motion_stories(std::vector<PlaygroundStory>& out) {
  using namespace motion_gallery;
  out.push_back(live_story(LiveStoryDef<Loop>{
      .name = "Zarn/Motion/Loop",
      .create = loop_new,
      .render = spinner,
      .active = [](const Loop&) { return true; },
  }));
}

}  // namespace zarn::gallery
