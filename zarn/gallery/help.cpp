// Help: the page's tooltips all at once. Switched on, the window shows no bubble under the
// pointer; it keeps a list of where each help text shows and what it says, the parts that
// something painted above covers left out.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/cx_requests.h"

namespace zarn::gallery {
namespace all_help {
namespace {

struct Listing {
  bool on = false;
};

El tool(std::string key, std::string label, std::string help, const StoryColors& c) {
  El e = keyed(center(pad(height(row(), 32), 12, 12, 0, 0)), std::move(key));
  e = el_corner_radius(el_fill(std::move(e), c.raised), 6);
  e = el_child(std::move(e), text(std::move(label), 13, 500, c.text));
  return el_tooltip_string(std::move(e), std::move(help));
}

El listing(std::shared_ptr<Listing> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = gap(page(c), 14);
  El tools = gap(row(), 8);
  tools = el_child(std::move(tools), tool("help-save", "Save", "Save the draft\x1f" "Ctrl\x1f" "S", c));
  tools = el_child(std::move(tools), tool("help-share", "Share", "Copy a link to the draft", c));
  tools = el_child(std::move(tools), tool("help-delete", "Delete", "Move the draft to the bin", c));
  p = el_child(std::move(p), std::move(tools));
  // The card's help shows around the badge laid over its middle: the badge answers presses of
  // its own, so the help is not what shows there.
  El card = keyed(size(el_corner_radius(el_fill(column(), c.raised), 8), 240, 60), "help-card");
  card = el_tooltip_string(std::move(card), "Storage used by your drafts");
  El area = size(column(), 240, 60);
  area = el_child(std::move(area), std::move(card));
  El badge = keyed(size(el_corner_radius(el_fill(row(), c.accent), 4), 40, 20), "help-badge");
  badge = el_on_press(std::move(badge), Handler::make([](Cx&, const Interaction&) {}));
  area = el_child(std::move(area), place_at(std::move(badge), 100, 20));
  p = el_child(std::move(p), std::move(area));
  const bool on = live->on;
  p = el_child(std::move(p), action_button("help-list-toggle", on ? "Hide all help" : "Show all help", c,
                                           [live](Cx& cx) {
                                             live->on = !live->on;
                                             request_help_list(cx, live->on);
                                           }));
  return el_child(std::move(p), caption(on ? "Every help text is listed" : "Help shows under the pointer",
                                        "help-list-state", c));
}

}  // namespace
}  // namespace all_help

void help_stories(std::vector<PlaygroundStory>& out) {
  out.push_back(live_story(LiveStoryDef<all_help::Listing>{
      .name = "Zarn/Help/All help at once",
      .render = all_help::listing,
  }));
}

}  // namespace zarn::gallery
