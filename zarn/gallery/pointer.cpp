// Pointer: a card that lights only after the pointer rests on it, and stays lit a moment after
// it leaves; a quick pass lights nothing.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/event_builders.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/look_builders.h"

namespace zarn::gallery {
namespace pointer {
namespace {

constexpr float kRestIn = 0.4f;   // s the pointer rests before the card lights
constexpr float kStayLit = 0.2f;  // s the card stays lit after the pointer left

struct HoverDelay {
  bool lit = false;
  uint32_t lightings = 0;
};

El hover_card(std::shared_ptr<HoverDelay> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El card = keyed(center(pad(size(column(), 240, 140), 16, 16, 16, 16)), "hover-card");
  // The light follows the delayed hover notice, not the pointer itself.
  card = el_border(el_corner_radius(el_fill(std::move(card), live->lit ? c.accent : c.raised), 12), c.border, 1);
  card = el_hover_delay(std::move(card), kRestIn, kStayLit);
  card = el_on_hover_change(std::move(card), [live](Cx&, bool hovered) {
    live->lit = hovered;
    if (hovered) ++live->lightings;
  });
  card = el_child(std::move(card), text("Rest the pointer here", 14, 500, live->lit ? c.on_accent : c.text));
  El page = gap(center(el_fill(column(), c.surface)), 16);
  page = el_child(std::move(page), std::move(card));
  const std::string line = std::string(live->lit ? "Lit" : "Not lit") + " · lit " + std::to_string(live->lightings) +
                           (live->lightings == 1 ? " time" : " times");
  return el_child(std::move(page), keyed(text(line, 13, 400, c.muted), "hover-state"));
}

}  // namespace
}  // namespace pointer

void pointer_stories(std::vector<PlaygroundStory>& out) {
  using namespace pointer;
  out.push_back(live_story(LiveStoryDef<HoverDelay>{
      .name = "Zarn/Pointer/Hover delay",
      .render = hover_card,
  }));
}

}  // namespace zarn::gallery
