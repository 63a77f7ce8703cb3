// Focus: a menu whose rows take focus as the pointer passes over them, so that the arrows and
// Enter start from the row under the pointer; and rings of the views' own: a chip whose dot
// shows its focus in place of the standard ring, and a card ringed while focus is inside it; a
// tab strip whose focus always lands on the chosen tab.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/focus_group.h"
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

// A chip's focus shows as a ring round its dot, not round the chip.
El ring_chip(const std::string& label, const StoryColors& c) {
  El chip = keyed(gap(items_center(pad(height(row(), 32), 12, 12, 0, 0)), 8), "ring-" + label);
  chip = el_label(el_role(el_focusable(std::move(chip), true), "button"), label);
  chip = el_border(el_corner_radius(el_fill(std::move(chip), c.raised), 16), c.border, 1);
  El dot = keyed(size(row(), 10, 10), "ring-" + label + "-dot");
  dot = el_focus_style_ring(el_corner_radius(el_fill(std::move(dot), c.accent), 5), Outline{c.accent, 2, 3});
  chip = el_child(std::move(chip), std::move(dot));
  return el_child(std::move(chip), text(label, 13, 500, c.text));
}

El ring_button(const std::string& label, const StoryColors& c) {
  El b = keyed(center(pad(height(row(), 30), 12, 12, 0, 0)), "ring-" + label);
  b = el_label(el_role(el_focusable(std::move(b), true), "button"), label);
  b = el_border(el_corner_radius(el_fill(std::move(b), c.surface), 6), c.border, 1);
  return el_child(std::move(b), text(label, 13, 400, c.text));
}

El rings_stage(std::shared_ptr<Menu>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El chips = gap(row(), 10);
  for (const char* label : {"Draft", "Shared"}) chips = el_child(std::move(chips), ring_chip(label, c));
  El card = keyed(gap(pad_all(width(column(), 240), 14), 10), "ring-card");
  card = el_focus_ring_within(el_border(el_corner_radius(el_fill(std::move(card), c.raised), 10), c.border, 1),
                              Outline{c.accent, 2, 4});
  card = el_child(std::move(card), text("Quarterly report", 14, 600, c.text));
  El actions = gap(row(), 8);
  for (const char* label : {"Edit", "Share"}) actions = el_child(std::move(actions), ring_button(label, c));
  card = el_child(std::move(card), std::move(actions));
  El page = gap(center(el_fill(column(), c.surface)), 24);
  page = el_child(std::move(page), std::move(chips));
  return el_child(std::move(page), std::move(card));
}

// A tab strip: Tab into it lands on the chosen tab, whichever tab comes first; a click chooses.
constexpr const char* kTabs[] = {"Day", "Week", "Month"};

struct Tabs {
  std::string chosen = "Month";
};

El tabs_stage(std::shared_ptr<Tabs> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El strip = keyed(gap(el_role(row(), "tablist"), 4), "tabs-strip");
  strip = el_focus_group_prefers(std::move(strip));
  for (const char* label : kTabs) {
    const bool chosen = live->chosen == label;
    El tab = keyed(center(pad(height(row(), 30), 14, 14, 0, 0)), std::string("tab-") + label);
    tab = el_label(el_role(el_focusable(std::move(tab), true), "tab"), label);
    tab = el_corner_radius(el_fill(std::move(tab), chosen ? c.accent : c.raised), 6);
    tab = el_focus_ring(el_preferred_item(std::move(tab), chosen));
    tab = el_child(std::move(tab), text(label, 13, chosen ? 600 : 400, chosen ? c.on_accent : c.text));
    tab = el_on_press(std::move(tab), Handler::make([live, label](Cx&, const Interaction&) { live->chosen = label; }));
    strip = el_child(std::move(strip), std::move(tab));
  }
  El before = keyed(center(pad(height(row(), 30), 12, 12, 0, 0)), "tabs-before");
  before = el_label(el_role(el_focusable(std::move(before), true), "button"), "Before");
  before = el_border(el_corner_radius(el_fill(std::move(before), c.surface), 6), c.border, 1);
  before = el_child(std::move(before), text("Before", 13, 400, c.text));
  El page = gap(center(el_fill(column(), c.surface)), 16);
  page = el_children(std::move(page), {std::move(before), std::move(strip)});
  return el_child(std::move(page), keyed(text("Showing " + live->chosen, 13, 400, c.muted), "tabs-showing"));
}

}  // namespace
}  // namespace focus

void focus_stories(std::vector<PlaygroundStory>& out) {
  using namespace focus;
  out.push_back(live_story(LiveStoryDef<Menu>{
      .name = "Zarn/Focus/Focus on hover",
      .render = menu_stage,
  }));
  out.push_back(live_story(LiveStoryDef<Menu>{
      .name = "Zarn/Focus/Focus rings of their own",
      .render = rings_stage,
  }));
  out.push_back(live_story(LiveStoryDef<Tabs>{
      .name = "Zarn/Focus/Chosen tab",
      .render = tabs_stage,
  }));
}

}  // namespace zarn::gallery
