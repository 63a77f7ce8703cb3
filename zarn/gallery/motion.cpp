// Motion: a spinner that turns for as long as it is shown.
#include <memory>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/look_builders.h"

namespace zarn::gallery {
namespace motion_gallery {
namespace {

struct Loop {};

El spinner(std::shared_ptr<Loop>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // A bar turning about its centre: one turn a second.
  El bar = keyed(el_corner_radius(el_fill(size(El{}, 64, 10), c.accent), 5), "loop-spinner");
  bar = el_loop(std::move(bar), motion::LoopSpec{motion::LoopSpin{}, 1.0, 0.0});
  El page = gap(center(el_fill(column(), c.surface)), 24);
  page = el_child(std::move(page), std::move(bar));
  return el_child(std::move(page), keyed(text("Turning while shown", 13, 400, c.muted), "loop-caption"));
}

}  // namespace
}  // namespace motion_gallery

void motion_stories(std::vector<PlaygroundStory>& out) {
  using namespace motion_gallery;
  out.push_back(live_story(LiveStoryDef<Loop>{
      .name = "Zarn/Motion/Loop",
      .render = spinner,
      .active = [](const Loop&) { return true; },
  }));
}

}  // namespace zarn::gallery
