// Shortcuts: a chord registered with the desktop while the window runs, heard while another
// program has the focus.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/shortcut_register.h"
#include "zarn/src/app/story_windows.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn::gallery {
namespace shortcuts {
namespace {

Shortcut ctrl_alt_k() {
  uint8_t k = 0;
  for (const ShortcutKeyRow& row : shortcut_key_table())
    if (row.name == "k") k = row.code;
  return Shortcut{k, shortcut_modifier::kCtrl | shortcut_modifier::kAlt};
}

struct Global {
  std::string status = "Not registered";
  bool asked = false;  // registered, or waiting for the desktop's answer
  uint32_t presses = 0;
};

El global(std::shared_ptr<Global> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  std::weak_ptr<Global> weak = live;
  El reg = accent_button("shortcut-register", "Register Ctrl+Alt+K", c, Handler::make([weak](Cx&, const Interaction&) {
                    auto l = weak.lock();
                    if (!l || l->asked) return;
                    l->asked = true;
                    // The desktop may ask the user first; the window goes on meanwhile.
                    l->status = "Waiting for the desktop";
                    // The press comes on the UI thread while the story may have been left: the
                    // handlers hold the story's state weakly.
                    shortcut_register(
                        ctrl_alt_k(),
                        [weak](ShortcutUpdateCx& sc) {
                          auto s = weak.lock();
                          if (!s) return false;
                          ++s->presses;
                          // Pressed while another program has the focus: our window comes forward.
                          if (auto main = story_window_main()) request_window_activate(*main, std::move(sc.activation_token));
                          return true;
                        },
                        [weak](const ShortcutStatus& failed) {
                          auto s = weak.lock();
                          if (!s) return false;
                          s->asked = !failed;
                          s->status = failed ? shortcut_error_text(*failed) : "Registered";
                          return true;
                        });
                  }));
  El p = el_child(page(c), std::move(reg));
  // The desktop's error texts are long: they wrap in the page.
  p = el_child(std::move(p), el_wrap(caption(live->status, "shortcut-status", c), true));
  p = el_child(std::move(p), text("Then press it in another program.", 13, 400, c.muted));
  const std::string times = live->presses == 1 ? "1 time" : std::to_string(live->presses) + " times";
  return el_child(std::move(p), caption("Pressed " + times, "shortcut-presses", c));
}

}  // namespace
}  // namespace shortcuts

void shortcuts_stories(std::vector<PlaygroundStory>& out) {
  using namespace shortcuts;
  out.push_back(live_story(LiveStoryDef<Global>{.name = "Zarn/Shortcuts/Global shortcut", .render = global}));
}

}  // namespace zarn::gallery
