// Focus: a menu whose rows take focus as the pointer passes over them, so that the arrows and
// Enter start from the row under the pointer.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace zarn::gallery {
namespace focus {
namespace {

constexpr const char* kRows[] = {"Open", "Rename", "Duplicate", "Move to trash"};

struct Menu {
  std::string picked;
};

El menu_stage(std::shared_ptr<Menu> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El menu = keyed(gap(pad_all(width(el_role(column(), "menu"), 220), 6), 2), "hover-menu");
  menu = el_border(el_corner_radius(el_fill(std::move(menu), c.raised), 8), c.border, 1);
  for (const char* label : kRows) {
    El item = keyed(items_center(pad(height(width_pct(row(), 1), 30), 10, 10, 0, 0)), std::string("hover-") + label);
    item = el_label(el_role(el_focusable(std::move(item), true), "menuitem"), label);
    // The pointer moves focus: the row under it is the one the arrows and Enter start from.
    item = el_focus_color(el_focus_hint(el_corner_radius(std::move(item), 6)), c.hover);
    item = el_child(std::move(item), text(label, 13, 400, c.text));
    item = el_on_press(std::move(item), Handler::make([live, label](Cx&, const Interaction&) { live->picked = label; }));
    menu = el_child(std::move(menu), std::move(item));
  }
  El page = gap(center(el_fill(column(), c.surface)), 12);
  page = el_child(std::move(page), std::move(menu));
  const std::string note = live->picked.empty() ? "Nothing picked" : "Picked " + live->picked;
  return el_child(std::move(page), keyed(text(note, 13, 400, c.muted), "hover-picked"));
}

}  // namespace
}  // namespace focus

void focus_stories(std::vector<PlaygroundStory>& out) {
  using namespace focus;
  out.push_back(live_story(LiveStoryDef<Menu>{
      .name = "Zarn/Focus/Focus on hover",
      .render = menu_stage,
  }));
}

}  // namespace zarn::gallery
