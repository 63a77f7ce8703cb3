// Input: handlers that take what they want and pass the rest on (a row's wheel, a container's
// keys, a picture's pinch), key-ups of typing, the window's own paste, text and focus, a key
// press told from a click, focus falling back into a container when a panel closes, the menu
// key on a focused link, the cursor while rows slide under a resting pointer, and a drag in a
// field that the view builds anew.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/edit_display.h"
#include "zarn/src/el/edit_text.h"
#include "zarn/src/el/input_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn::gallery {
namespace input {
namespace {

// The key a key handler hears, from either form a key arrives in.
const Key* key_of(const Interaction& i) {
  if (const auto* k = i.get_if<interaction::KeyboardInput>()) return k->event ? &k->event->event.key : nullptr;
  if (const auto* s = i.get_if<interaction::KeyStroke>()) return &s->event.key;
  if (const auto* up = i.get_if<interaction::KeyUp>()) return &up->event.key;
  return nullptr;
}

bool is_text(const Key* k, std::string_view t) {
  const auto* text = k ? std::get_if<key::Text>(k) : nullptr;
  return text && text->text.view() == t;
}

// A wheel over a list whose rows pass the wheel on: the third row counts what it hears and
// declines it, so the list still scrolls. A declined wheel changes nothing the view shows: the
// count shows with the next change, a row picked by a click.
struct WheelList {
  uint32_t heard = 0;
  std::string picked = "none";
};

El wheel_list(std::shared_ptr<WheelList> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  std::vector<El> rows;
  for (int i = 0; i < 30; ++i) {
    const std::string label = i == 2 ? "Row 3 hears the wheel and passes it on" : "Row " + std::to_string(i + 1);
    El r = keyed(items_center(pad(height(width_pct(row(), 1), 32), 10, 10, 0, 0)), "row-" + std::to_string(i + 1));
    r = el_child(el_fill(std::move(r), i % 2 ? c.surface : c.raised), text(label, 13, 400, c.text));
    r = el_on_press(std::move(r), Handler::make([live, i](Cx&, const Interaction&) { live->picked = "Row " + std::to_string(i + 1); }));
    if (i == 2)
      r = el_on_wheel(std::move(r), Handler::make([live](Cx&, const Interaction&) {
                        ++live->heard;
                        return kDeclined;
                      }));
    rows.push_back(std::move(r));
  }
  El content = keyed(width_pct(column(), 1), "wheel-rows");
  for (El& r : rows) content = el_child(std::move(content), std::move(r));
  El list = el_child(el_scroll(keyed(size(column(), 300, 200), "wheel-list"), 0, 0, 2, 3), std::move(content));
  El p = page(c);
  p = el_child(std::move(p), std::move(list));
  p = el_child(std::move(p), caption("Row 3 heard " + std::to_string(live->heard) + " wheel steps", "wheel-heard", c));
  return el_child(std::move(p), caption("Picked: " + live->picked, "wheel-picked", c));
}

// A container that takes only "+" and "-": Tab, arrows, Space and Enter still reach its buttons.
struct Counter {
  int count = 0;
  std::string pressed = "none";
};

El key_counter(std::shared_ptr<Counter> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El buttons = gap(row(), 8);
  for (const char* name : {"One", "Two", "Three"})
    buttons = el_child(std::move(buttons), accent_button(std::string("counter-") + name, name, c,
                                                  Handler::make([live, name](Cx&, const Interaction&) { live->pressed = name; })));
  El box = keyed(gap(column(), 10), "counter");
  box = el_on_key(std::move(box), Handler::make([live](Cx&, const Interaction& i) {
                    const Key* k = key_of(i);
                    if (is_text(k, "+")) ++live->count;
                    else if (is_text(k, "-")) --live->count;
                    else return kDeclined;
                    return kTaken;
                  }));
  box = el_child(std::move(box), std::move(buttons));
  box = el_child(std::move(box), caption("Count: " + std::to_string(live->count), "counter-count", c));
  box = el_child(std::move(box), caption("Pressed: " + live->pressed, "counter-pressed", c));
  return el_child(page(c), std::move(box));
}

// A picture that declines a pinch inside a frame that zooms.
struct Pinch {
  float zoom = 1;
  uint32_t passed = 0;
};

El pinch(std::shared_ptr<Pinch> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El picture = keyed(el_corner_radius(el_fill(center(size(El{}, 120, 80)), c.accent), 8), "pinch-picture");
  picture = el_child(std::move(picture), text("Picture", 13, 500, c.on_accent));
  picture = el_on_press(std::move(picture), Handler::make([](Cx&, const Interaction&) {}));
  picture = el_on_magnify(std::move(picture), Handler::make([live](Cx&, const Interaction&) {
                            ++live->passed;
                            return kDeclined;
                          }));
  El frame = keyed(center(el_border(el_fill(size(El{}, 240, 160), c.raised), c.border, 1)), "pinch-frame");
  frame = el_on_press(el_child(std::move(frame), std::move(picture)), Handler::make([](Cx&, const Interaction&) {}));
  frame = el_on_magnify(std::move(frame), Handler::make([live](Cx&, const Interaction& i) {
                          if (const auto* g = i.get_if<interaction::Gesture>()) live->zoom *= 1 + g->value;
                        }));
  El p = el_child(page(c), std::move(frame));
  const int percent = int(live->zoom * 100 + 0.5f);
  p = el_child(std::move(p), caption("Zoom: " + std::to_string(percent) + "%", "pinch-zoom", c));
  return el_child(std::move(p), caption("The picture passed on " + std::to_string(live->passed), "pinch-passed", c));
}

// Key-ups: typing into the field reaches no key-up handler of the panel; a release elsewhere
// in it does.
struct KeyUps {
  EditState name;
  std::vector<std::string> released;
};

El key_ups(std::shared_ptr<KeyUps> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El panel = keyed(gap(column(), 10), "keyup-panel");
  panel = el_on_key_up(std::move(panel), Handler::make([live](Cx&, const Interaction& i) {
                         const Key* k = key_of(i);
                         live->released.push_back(k ? key_debug_text(*k) : "?");
                       }));
  panel = el_child(std::move(panel), field(live, live->name, "keyup-field", "Type here", c));
  panel = el_child(std::move(panel), accent_button("keyup-button", "A button", c, Handler::make([](Cx&, const Interaction&) {})));
  std::string shown = "Released: ";
  if (live->released.empty()) shown += "nothing";
  for (size_t k = 0; k < live->released.size(); ++k) shown += (k ? ", " : "") + live->released[k];
  panel = el_child(std::move(panel), caption(shown, "keyup-released", c));
  return el_child(page(c), std::move(panel));
}

// The window's own input: a paste or input-method text no field takes, and the window's focus.
struct WindowInput {
  std::string pasted = "nothing";
  std::string typed = "nothing";
  std::string focus = "unknown";
};

El window_input(std::shared_ptr<WindowInput> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = keyed(page(c), "window-input");
  p = el_on_window_paste(std::move(p), Handler::make([live](Cx&, const Interaction& i) {
                           const auto* paste = i.get_if<interaction::Paste>();
                           if (!paste) return kDeclined;
                           // Files a file manager copied come by name.
                           if (const std::vector<std::string>& files = paste->content.files; !files.empty()) {
                             live->pasted = files.size() == 1 ? "1 file:" : std::to_string(files.size()) + " files:";
                             for (const std::string& f : files) live->pasted += " " + f.substr(f.find_last_of('/') + 1);
                             return kTaken;
                           }
                           if (paste->content.text.empty()) return kDeclined;
                           live->pasted = paste->content.text;
                           return kTaken;
                         }));
  p = el_on_window_text_input(std::move(p), Handler::make([live](Cx&, const Interaction& i) {
                                const auto* edit = i.get_if<interaction::KeyEdit>();
                                const auto* commit = edit ? std::get_if<ime::Commit>(&edit->input) : nullptr;
                                if (!commit) return kDeclined;
                                live->typed = std::string(commit->text.view());
                                return kTaken;
                              }));
  p = el_on_window_focus(std::move(p), Handler::make([live](Cx&, const Interaction& i) {
                           if (const auto* f = i.get_if<interaction::WindowFocus>()) live->focus = f->focused ? "yes" : "no";
                         }));
  p = el_child(std::move(p), text("With nothing focused, paste with Control+V", 13, 400, c.text));
  p = el_child(std::move(p), text("or type with an input method.", 13, 400, c.text));
  p = el_child(std::move(p), caption("Pasted: " + live->pasted, "window-pasted", c));
  p = el_child(std::move(p), caption("Typed: " + live->typed, "window-typed", c));
  return el_child(std::move(p), caption("Window focused: " + live->focus, "window-focused", c));
}

// A press told by its key: the handler's context names the key's target and physical code.
struct KeyOrClick {
  std::string last = "nothing yet";
};

El key_or_click(std::shared_ptr<KeyOrClick> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El b = accent_button("press-button", "Press me", c, Handler::make([live](Cx& cx, const Interaction&) {
                  live->last = cx.keyboard_seen ? "a key on " + cx.key_target.value_or("?") : "a click";
                }));
  b = el_on_key(std::move(b), Handler::make([live](Cx& cx, const Interaction&) {
                  live->last = "key code " + std::to_string(cx.physical_code) + " on " + cx.key_target.value_or("?");
                  return kDeclined;  // the press still comes
                }));
  El p = el_child(page(c), std::move(b));
  return el_child(std::move(p), caption("Pressed by " + live->last, "press-by", c));
}

// A text with links that takes the focus: Tab moves through its links, Enter opens the focused
// one and the context-menu key opens its menu at the link.
struct LinkMenu {
  std::string last = "nothing yet";
};

El link_menu(std::shared_ptr<LinkMenu> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  static constexpr std::string_view kText = "Read the guide or the release notes.";
  El t = keyed(text(std::string(kText), 14, 400, c.text), "link-text");
  LinkLooks looks;
  looks.hover.text = c.accent;
  looks.focus = LinkLook{c.accent, std::nullopt, c.accent, 2};
  t = el_text_link(std::move(t), 9, 14, "guide", looks);
  t = el_text_link(std::move(t), 22, 35, "release-notes", looks);
  t = el_label(el_focusable(std::move(t), true), "Links");
  t = el_on_link(std::move(t), Handler::make([live](Cx&, const Interaction& i) {
                   if (const auto* l = i.get_if<interaction::Link>()) live->last = "opened link " + std::to_string(l->index + 1);
                 }));
  t = el_on_link_secondary(std::move(t), Handler::make([live](Cx&, const Interaction& i) {
                             const auto* l = i.get_if<interaction::LinkSecondary>();
                             if (!l) return;
                             live->last = "menu of link " + std::to_string(l->index + 1) + " at " +
                                          std::to_string(int(l->local.x)) + "," + std::to_string(int(l->local.y));
                           }));
  El p = el_child(page(c), std::move(t));
  p = el_child(std::move(p), text("Tab to a link, then press the menu key.", 13, 400, c.muted));
  return el_child(std::move(p), caption("Last: " + live->last, "link-last", c));
}

// Closing the panel that holds the focus moves it into the container the panel names.
struct Fallback {
  bool open = true;
};

El fallback(std::shared_ptr<Fallback> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El main = keyed(gap(row(), 8), "fallback-main");
  main = el_child(std::move(main), accent_button("fallback-first", "First", c, Handler::make([](Cx&, const Interaction&) {})));
  main = el_child(std::move(main), el_initial_focus(accent_button("fallback-default", "Default", c,
                                                           Handler::make([live](Cx&, const Interaction&) { live->open = true; })),
                                                    true));
  El p = el_child(page(c), std::move(main));
  if (live->open) {
    El panel = keyed(gap(el_border(pad_all(column(), 10), c.border, 1), 8), "fallback-panel");
    panel = el_focus_fallback(std::move(panel), "fallback-main");
    panel = el_child(std::move(panel), text("A panel", 13, 500, c.text));
    panel = el_child(std::move(panel), accent_button("fallback-close", "Close", c,
                                              Handler::make([live](Cx&, const Interaction&) { live->open = false; })));
    p = el_child(std::move(p), std::move(panel));
  }
  return p;
}

// Rows that slide under a resting pointer: the button moves the rows up or down by two rows.
// While they move the cursor stays the one of the row the pointer rested on, whatever passes
// beneath; once they rest it is the one of the row that came to lie under the pointer.
struct SlidingRows {
  bool down = false;
};

El sliding_row(std::string key, std::string label, Cursor cursor, const StoryColors& c) {
  El r = keyed(items_center(pad(height(width_pct(row(), 1), 50), 12, 12, 0, 0)), std::move(key));
  r = el_hover_fill(el_border(el_fill(std::move(r), c.raised), c.border, 1), c.hover);
  r = el_child(std::move(r), text(std::move(label), 13, 400, c.text));
  r = el_on_press(std::move(r), Handler::make([](Cx&, const Interaction&) {}));
  return el_cursor(std::move(r), cursor);
}

El sliding_rows(std::shared_ptr<SlidingRows> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = el_child(page(c), accent_button("slide-toggle", live->down ? "Slide up" : "Slide down", c,
                                         Handler::make([live](Cx&, const Interaction&) { live->down = !live->down; })));
  El rows = keyed(width_pct(column(), 1), "slide-rows");
  rows = el_child(std::move(rows), keyed(height(column(), live->down ? 100 : 0), "slide-space"));
  rows = el_child(std::move(rows), sliding_row("slide-hand", "Pointing hand", Cursor{CursorKind::Pointer}, c));
  rows = el_child(std::move(rows), sliding_row("slide-cross", "Crosshair", Cursor{CursorKind::Crosshair}, c));
  rows = el_child(std::move(rows), sliding_row("slide-text", "Text", Cursor{CursorKind::Text}, c));
  return el_child(std::move(p), std::move(rows));
}

// A drag selecting in a field goes on while the view builds the field anew, even in another
// place of the tree. Turning the wheel during the drag moves the field into the other slot
// (down) or takes it away (up), which ends the drag where it was; a button brings it back.
struct DragField {
  EditState note = [] {
    EditState e;
    e.text = "Drag across these words";
    return e;
  }();
  bool second_slot = false;
  bool removed = false;
  uint32_t moves = 0;
};

El drag_field(std::shared_ptr<DragField> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El p = keyed(page(c), "drag-page");
  p = el_on_wheel(std::move(p), Handler::make([live](Cx&, const Interaction& i) {
                    const auto* w = i.get_if<interaction::Wheel>();
                    if (!w || w->dy == 0) return kDeclined;
                    if (w->dy < 0) {
                      live->second_slot = !live->second_slot;
                      ++live->moves;
                    } else {
                      live->removed = true;
                    }
                    return kTaken;
                  }));
  // Both slots lie at the same place: only the field's path changes.
  El slot = keyed(row(), live->second_slot ? "drag-slot-b" : "drag-slot-a");
  if (!live->removed)
    slot = el_child(std::move(slot), field(live, live->note, "drag-field", "", c));
  else
    slot = el_child(std::move(slot), accent_button("drag-restore", "Bring the field back", c,
                                                   Handler::make([live](Cx&, const Interaction&) { live->removed = false; })));
  p = el_child(std::move(p), std::move(slot));
  const std::string_view t = live->note.text.view();
  const uint64_t a = std::min<uint64_t>(std::min(live->note.anchor, live->note.caret), t.size());
  const uint64_t b = std::min<uint64_t>(std::max(live->note.anchor, live->note.caret), t.size());
  p = el_child(std::move(p), caption("Selected: " + std::string(t.substr(a, b - a)), "drag-selected", c));
  p = el_child(std::move(p), caption(std::string(live->removed ? "The field is away" : "The field is shown") + ", moved " +
                                         std::to_string(live->moves) + " times",
                                     "drag-state", c));
  return p;
}

// A terminal that takes its keys itself beside a field: the input method's candidate window
// sits on the terminal while the field has no caret, and on the caret once it has.
struct ImeTerminal {
  std::string typed;
  EditState note;
};

El ime_terminal(std::shared_ptr<ImeTerminal> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El term = keyed(pad_all(el_fill(text("$ " + live->typed, 14, 400, c.text), c.raised), 8), "ime-terminal");
  term = el_ime_anchor(el_focusable(std::move(term), true), true);
  term = el_on_key(std::move(term), Handler::make([live](Cx&, const Interaction& i) {
                     const Key* k = key_of(i);
                     const auto* t = k ? std::get_if<key::Text>(k) : nullptr;
                     if (!t) return kDeclined;
                     live->typed += std::string(t->text.view());
                     return kTaken;
                   }));
  El p = gap(page(c), 12);
  p = el_child(std::move(p), caption("Type in the terminal or in the field", "ime-hint", c));
  p = el_child(std::move(p), std::move(term));
  return el_child(std::move(p), field(live, live->note, "ime-field", "A note", c));
}

}  // namespace
}  // namespace input

void input_stories(std::vector<PlaygroundStory>& out) {
  using namespace input;
  out.push_back(live_story(LiveStoryDef<WheelList>{.name = "Zarn/Input/Wheel passed on", .render = wheel_list}));
  out.push_back(live_story(LiveStoryDef<Counter>{.name = "Zarn/Input/Keys passed on", .render = key_counter}));
  out.push_back(live_story(LiveStoryDef<Pinch>{.name = "Zarn/Input/Pinch passed on", .render = pinch}));
  out.push_back(live_story(LiveStoryDef<KeyUps>{.name = "Zarn/Input/Key-ups", .render = key_ups}));
  out.push_back(live_story(LiveStoryDef<WindowInput>{.name = "Zarn/Input/Window input", .render = window_input}));
  out.push_back(live_story(LiveStoryDef<KeyOrClick>{.name = "Zarn/Input/Key or click", .render = key_or_click}));
  out.push_back(live_story(LiveStoryDef<Fallback>{.name = "Zarn/Input/Focus fallback", .render = fallback}));
  out.push_back(live_story(LiveStoryDef<LinkMenu>{.name = "Zarn/Input/Link menu", .render = link_menu}));
  out.push_back(live_story(LiveStoryDef<SlidingRows>{.name = "Zarn/Input/Sliding rows", .render = sliding_rows}));
  out.push_back(live_story(LiveStoryDef<DragField>{.name = "Zarn/Input/Drag in a rebuilt field", .render = drag_field}));
  out.push_back(live_story(LiveStoryDef<ImeTerminal>{.name = "Zarn/Input/Input method anchor", .render = ime_terminal}));
}

}  // namespace zarn::gallery
