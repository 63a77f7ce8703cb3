/*
 * Builds a column for the selected entry: its title, the story's own column if it has one, a box
 * of variant buttons, a box of trigger buttons, and a key hint held at the bottom. A part with
 * nothing to show is left out. The variant and trigger buttons don't change the state themselves;
 * a press queues one action on it. What the panel ends up holding also decides what the hint
 * mentions.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/playground/shell_parts.h"
#include "zarn/src/runtime/playground_state/story.h"
#include "zarn/src/runtime/playground_state/triggers.h"
#include "zarn/src/runtime/view_cx.h"

namespace zarn {
namespace {

using namespace playground_parts;
namespace pa = playground_action;

// A no-break space keeps a key sign beside its word when the hint wraps, so "Esc" and "back" can't
// land on different lines.
constexpr std::string_view kNbsp = "\u00a0";

std::string hint_part(std::string_view sign, std::string_view word) {
  return std::string(sign) + std::string(kNbsp) + std::string(word);
}

El key_cap(const PlaygroundPalette& p, std::string text) {
  El cap = keyed(el_corner_radius(center(pad(min_width(height(El{}, 20), 22), 6, 6, 0, 0)), 4), "cap");
  cap = el_fill(std::move(cap), p.selection_fill);
  return el_child(std::move(cap), label(std::move(text), 12, 500, p.text));
}

El box(std::string k, const PlaygroundPalette& p) {
  El b = keyed(gap(pad(width_pct(column(), 1), 4, 4, 4, 4), 2), std::move(k));
  b = el_fill(el_corner_radius(std::move(b), 12), p.field_fill);
  return el_outline(std::move(b), p.field_border, 1, 0);
}

// The whole row is the press target, with the cap and the text as children. The text is also set
// as the row's label, so the cap isn't part of that label.
El button(PlaygroundState& s, std::string k, const PlaygroundPalette& p, Color focus, std::string cap,
          const std::string& text, Color text_color, std::optional<Color> fill, PlaygroundAction action) {
  El b = keyed(gap(items_center(pad(height(width_pct(El{}, 1), 28), 4, 4, 0, 0)), 8), std::move(k));
  b = el_focusable(el_corner_radius(std::move(b), 8), true);
  b = el_role(el_focus_color(std::move(b), focus), "button");
  if (p.press.a > 0) b = el_press_fill(std::move(b), p.press);
  if (fill) b = el_fill(std::move(b), *fill);
  b = el_child(std::move(b), key_cap(p, std::move(cap)));
  b = el_child(std::move(b), label(text, 13, 400, text_color));
  b = el_label_str(std::move(b), text);
  return el_on_press(std::move(b), queue_action(s, std::move(action)));
}

std::string cap_label(char32_t c) {
  if (c == U' ') return "Space";
  std::string out;
  // Only ASCII letters are raised: 'r' shows as "R", while a character such as 'é' goes through
  // append_utf8 unchanged.
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  if (c < 0x80) out.push_back(char(c));
  else append_utf8(out, c);
  return out;
}

std::string key_hint(PlaygroundState& s, size_t variants, bool has_controls) {
  std::vector<std::string> parts;
  // The panel builds at most nine variant buttons too, so twelve variants read "1–9 variants".
  const size_t m = std::min<size_t>(variants, 9);
  switch (s.focus_place.region) {
    case kRegionElsewhere:
      parts = {hint_part("↑↓", "stories"), hint_part("←→", "groups"), hint_part("/", "filter")};
      if (has_controls) parts.push_back(hint_part("Tab", "controls"));
      parts.push_back(hint_part("Esc", "back"));
      break;
    case kRegionStage:
      parts = {"Keys go to the story", hint_part("Esc", "stories")};
      break;
    default:
      parts = {hint_part("↑↓", "controls")};
      if (m == 1) parts.push_back("1" + std::string(kNbsp) + "variant");
      else if (m > 1) parts.push_back("1–" + std::to_string(m) + std::string(kNbsp) + "variants");
      parts.push_back(hint_part("Esc", "stories"));
  }
  std::string out;
  // With a no-break space before the dot and a plain one after it, a line break between two parts
  // falls after the dot.
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(kNbsp) + "· " : "") + parts[i];
  return out;
}

// The selected entry's own side column, built with a context of its own that is folded back;
// whether its slot takes keys comes with it.
std::optional<El> side_column(PlaygroundState& s, ViewCx& cx, bool dark, bool& takes_keys) {
  // Cleared first so that the early return below leaves the caller with false, not with an old
  // value.
  takes_keys = false;
  LiveStory* live = selected_live_slot(s);
  if (s.mode == PlaygroundMode::SceneLive || !live || !*live) return std::nullopt;
  StoryObject* story = entry_live_story(s, s.selected);
  ViewCx child = cx_new(cx);
  child.dark = dark ? 1 : 0;  // the column sits on the shell's panel
  std::optional<El> column = story->side_column(*live, s.focus_place.slot_focused, child);
  // The child context is folded back right after the build, whether or not the story returned a
  // column.
  cx_finish(cx, std::move(child));
  takes_keys = story->side_column_takes_keys();
  return column;
}

}  // namespace

El playground_side_panel(PlaygroundState& s, ViewCx& cx, const PlaygroundPalette& p, bool dark, float width_pt,
                         float height_pt) {
  Color focus = kAccent[dark ? 1 : 0];
  focus.a = 0.2f;
  El panel = keyed(gap(pad(size(column(), width_pt, height_pt), 12, 12, 12, 12), 12), "playground-side");
  const bool in_range = s.selected < playground_entry_count(s);
  if (in_range) {
    const std::string& name = playground_entry_name(s, s.selected);
    // The last slash splits the name: "Forms/Inputs/Field" gives the title "Field" under the group
    // "Forms › Inputs". A name without a slash is its own title, and the group then tells scenes
    // from pages.
    const size_t last = name.rfind('/');
    std::string group;
    if (last == std::string::npos) {
      // Scenes take the first indices, so an index at or past scenes.size() is a page.
      group = s.selected < s.scenes.size() ? "Scenes" : "Pages";
    } else {
      for (char c : name.substr(0, last)) group += c == '/' ? std::string(" \u203a ") : std::string(1, c);
    }
    El title = keyed(gap(pad(column(), 4, 4, 0, 0), 2), "playground-title");
    title = el_child(std::move(title), label(group, 11.5f, 600, p.muted));
    title = el_child(std::move(title),
                     label(last == std::string::npos ? name : name.substr(last + 1), 13, 600, p.text));
    panel = el_child(std::move(panel), std::move(title));
  }
  bool takes_keys = false;
  std::optional<El> own = in_range ? side_column(s, cx, dark, takes_keys) : std::nullopt;
  if (own) {
    El slot = keyed(width_pct(El{}, 1), "playground-slot-" + std::to_string(s.selected));
    if (takes_keys) slot = el_focus_ring(el_focusable(std::move(slot), true));
    panel = el_child(std::move(panel), el_child(std::move(slot), std::move(*own)));
  }
  // An index out of range yields an empty list, which also keeps the chosen_variants lookup below
  // from running for it.
  const std::vector<std::string> variants = in_range ? entry_variant_names(s, s.selected) : std::vector<std::string>{};
  if (!variants.empty()) {
    const uint64_t chosen = s.chosen_variants.at(s.selected);
    El vbox = box("playground-variants", p);
    for (size_t i = 0; i < std::min<size_t>(variants.size(), 9); ++i) {
      const bool is_chosen = i == chosen;
      vbox = el_child(std::move(vbox),
                      button(s, "playground-variant-" + std::to_string(i), p, focus, std::to_string(i + 1), variants[i],
                             is_chosen ? p.text : p.muted,
                             is_chosen ? std::optional<Color>(dark ? p.selection_fill_strong : p.selection_fill)
                                       : std::nullopt,
                             pa::SetVariant{i}));
    }
    panel = el_child(std::move(panel), std::move(vbox));
  }
  const std::vector<EntryTrigger> triggers = entry_triggers(s);
  if (!triggers.empty()) {
    El tbox = box("playground-triggers", p);
    for (const EntryTrigger& t : triggers) {
      std::string k;
      append_utf8(k, t.key);
      // The key 'r' becomes a replay although it comes from the same trigger list; other keys are
      // fired by their character.
      PlaygroundAction a = t.key == U'r' ? PlaygroundAction(pa::Replay{}) : PlaygroundAction(pa::FireTrigger{t.key});
      tbox = el_child(std::move(tbox), button(s, "playground-trigger-" + k, p, focus, cap_label(t.key), t.label, p.text,
                                              std::nullopt, std::move(a)));
    }
    panel = el_child(std::move(panel), std::move(tbox));
  }
  // An empty growing element takes the spare height and pushes the hint to the bottom edge.
  panel = el_child(std::move(panel), grow(El{}));
  // The hint mentions controls according to what was built above, so it has to come last.
  El hint = el_wrap(
      label(key_hint(s, variants.size(), own || !variants.empty() || !triggers.empty()), 11.5f, 600, p.muted), true);
  return el_child(std::move(panel), keyed(pad(std::move(hint), 4, 4, 0, 0), "playground-hint"));
}

}  // namespace zarn
