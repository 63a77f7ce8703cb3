// Pointer: a card that lights only after the pointer rests on it, and stays lit a moment after
// it leaves; a quick pass lights nothing. Hover looks that a button keeps from its card, that a
// pair shares, that follow the focus ring, and that come on slowly or along a curve of points.
#include <array>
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

struct HoverLooks {};

El chip(std::string key, std::string label, const StoryColors& c) {
  El e = keyed(items_center(pad(height(row(), 36), 14, 14, 0, 0)), std::move(key));
  e = el_hover_fill(el_corner_radius(el_fill(std::move(e), c.raised), 8), c.accent);
  return el_child(std::move(e), text(std::move(label), 13, 500, c.text));
}

El hover_looks(std::shared_ptr<HoverLooks>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // A card that lights under the pointer, and a button in it that takes the light for itself.
  El button = el_hover_isolation(chip("looks-button", "Only me", c));
  El card = keyed(space_between(items_center(pad(size(row(), 264, 72), 16, 16, 0, 0))), "looks-card");
  card = el_hover_fill(el_corner_radius(el_fill(std::move(card), c.raised), 12), c.hover);
  card = el_children(std::move(card), {text("The card lights", 13, 400, c.text), std::move(button)});
  // Two chips that light together.
  El pair = gap(row(), 12);
  pair = el_children(std::move(pair), {el_hover_group(chip("looks-pair-a", "Left", c), "pair"),
                                       el_hover_group(chip("looks-pair-b", "Right", c), "pair")});
  // A row that lights while the focus ring is on its action.
  El action = el_focus_ring(el_focusable(chip("looks-row-action", "Act", c), true));
  El focus_row = keyed(space_between(items_center(pad(size(row(), 264, 56), 16, 12, 0, 0))), "looks-row");
  focus_row = el_hover_follows_focus_ring(el_hover_fill(el_corner_radius(el_fill(std::move(focus_row), c.raised), 12), c.hover));
  focus_row = el_children(std::move(focus_row), {text("Lit while Act has the ring", 13, 400, c.text), std::move(action)});
  // A chip whose light comes on over 0.6 s and goes off at once.
  El slow = el_hover_transitions(chip("looks-slow", "Slowly", c),
                                 motion::Transition::eased(0.6f, motion::Easing::linear()), motion::Transition::instant());
  // Beside it, one whose light follows a curve of points: nine tenths on in the first half.
  static constexpr std::array<motion::EasingPoint, 3> kQuickThenSettle = {
      {{0, 0}, {0.5f, 0.9f}, {1, 1}}};
  const motion::Easing quick_then_settle = motion::Easing::from_points(kQuickThenSettle);
  El quick = el_hover_transitions(chip("looks-quick", "Quick, then settles", c),
                                  motion::Transition::eased(0.6f, quick_then_settle),
                                  motion::Transition::instant());
  El timed = gap(row(), 12);
  timed = el_children(std::move(timed), {std::move(slow), std::move(quick)});
  El page = gap(center(el_fill(column(), c.surface)), 20);
  return el_children(std::move(page),
                     {std::move(card), std::move(pair), std::move(focus_row), std::move(timed)});
}

}  // namespace
}  // namespace pointer

void pointer_stories(std::vector<PlaygroundStory>& out) {
  using namespace pointer;
  out.push_back(live_story(LiveStoryDef<HoverDelay>{
      .name = "Zarn/Pointer/Hover delay",
      .render = hover_card,
  }));
  out.push_back(live_story(LiveStoryDef<HoverLooks>{
      .name = "Zarn/Pointer/Hover looks",
      .render = hover_looks,
  }));
}

}  // namespace zarn::gallery
