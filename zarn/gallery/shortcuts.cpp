// Shortcuts: a chord registered with the desktop while the window runs, heard while another
// program has the focus, and the names of the modifiers held with a key press in the window.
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
#include "zarn/src/el/input_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/shortcuts/keys.h"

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

// The modifiers held with the last key pressed on the focused pad, in the names a key-cap
// display shows.
struct Held {
  std::string shown = "nothing";
};

const KeyEvent* key_event_of(const Interaction& i) {
  if (const auto* k = i.get_if<interaction::KeyboardInput>()) return k->event ? &k->event->event : nullptr;
  if (const auto* s = i.get_if<interaction::KeyStroke>()) return &s->event;
  return nullptr;
}

El held(std::shared_ptr<Held> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El pad = keyed(center(el_corner_radius(el_border(el_fill(size(column(), 240, 80), c.raised), c.border, 1), 8)), "held-pad");
  pad = el_child(std::move(pad), text("Click here, then press a chord", 13, 400, c.muted));
  pad = el_focusable(el_label(std::move(pad), "Chord pad"), true);
  pad = el_on_press(std::move(pad), Handler::make([](Cx&, const Interaction&) {}));
  pad = el_on_key(std::move(pad), Handler::make([live](Cx&, const Interaction& i) {
                    const KeyEvent* e = key_event_of(i);
                    if (!e) return kDeclined;
                    std::string shown;
                    for (const std::string& name : shortcut_modifier_names(e->modifiers)) shown += (shown.empty() ? "" : "+") + name;
                    live->shown = shown.empty() ? "no modifier" : shown;
                    return kTaken;
                  }));
  El p = el_child(page(c), std::move(pad));
  return el_child(std::move(p), caption("Held: " + live->shown, "held-modifiers", c));
}

}  // namespace
}  // namespace shortcuts

void shortcuts_stories(std::vector<PlaygroundStory>& out) {
  using namespace shortcuts;
  out.push_back(live_story(LiveStoryDef<Global>{.name = "Zarn/Shortcuts/Global shortcut", .render = global}));
  out.push_back(live_story(LiveStoryDef<Held>{.name = "Zarn/Shortcuts/Held modifiers", .render = held}));
}

}  // namespace zarn::gallery
