/*
 * Lays out a back row, a filter row and a footer of fixed height around a scrolling list of group
 * and entry rows. The rows are fetched from the state on each build, and their look follows from
 * the selection, the focused group and the focus region found there. Presses don't alter that
 * state directly but queue actions on it, while typing in the filter box edits the state's filter
 * text in place. The selection and secondary colours are computed once for the list and passed
 * down.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/edit_display.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/playground/shell_parts.h"
#include "zarn/src/runtime/playground_state/story.h"
#include "zarn/src/runtime/playground_state/rows.h"
#include "zarn/src/text/framework_icons.h"

namespace zarn {
namespace {

using namespace playground_parts;
namespace pa = playground_action;

// Blends all four channels linearly, alpha too: t = 0 gives a, t = 1 gives b. With t = 0.45,
// channels 0.2 and 1.0 give 0.56.
Color mix(Color a, Color b, float t) {
  return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), a.a + t * (b.a - a.a)};
}

El icon(const IconDesc& d, float size, Color color) { return el_text_color(icon_el(&d, size), color); }

// A live story answers for itself, so an empty trigger list there means no, whatever the scene
// triggers hold. Only an entry without a live story is looked up in the state's triggers by its
// index.
bool has_triggers(PlaygroundState& s, uint32_t entry) {
  if (StoryObject* story = entry_live_story(s, entry)) return !story->triggers().empty();
  for (const SceneTrigger& t : s.triggers)
    if (t.scene == entry) return true;
  return false;
}

// The inner element carries the hover fill and the press; the outer one reserves the 38 high strip
// and takes no press of its own.
El back_row(PlaygroundState& s, const PlaygroundPalette& p, float width) {
  El back = keyed(gap(pad(height(El{}, 24), 4, 8, 0, 0), 2), "playground-back");
  back = el_hover_fill(el_corner_radius(items_center(std::move(back)), 6), p.hover);
  back = el_child(std::move(back), icon(kIconPlaygroundChevronLeft, 16, p.muted));
  back = el_child(std::move(back), label("Back", 12, 500, p.text));
  back = el_label_str(std::move(back), "Back to the app");
  back = el_on_press(std::move(back), queue_action(s, pa::Back{}));
  return el_child(items_center(pad(size(El{}, width, 38), 8, 0, 0, 0)), std::move(back));
}

// The filter box is a one-line field whose edits land in the playground's own filter buffer,
// which the list filters by.
El filter_row(PlaygroundState& s, const PlaygroundPalette& p, Color secondary, float width) {
  TextStyle style;
  style.size = 12;
  style.weight = 500;
  El field = el_text_color(text_field_single_line(text_field_el(s.filter, style)), p.text);
  layout::style_set_flex_shrink(field.style, 1);
  field = el_label_str(keyed(grow(min_width(std::move(field), 0)), "playground-filter"), "Filter stories");
  EditState& edit = *field.props.mut().edit_state;
  edit.second_text = "Filter";
  edit.colors[0] = secondary;
  edit.colors[1] = p.text;
  edit.colors[2] = p.selection_fill_strong;
  // The lookup ignores the state pointer it is handed and returns the playground's filter through
  // a captured pointer, so the playground state must outlive any call of it.
  auto owner = std::make_shared<EditOwner>();
  // The buffer lives in the playground, not in the state handlers run on.
  owner->buffer = [state = &s](void*, const std::type_info*) { return &state->filter; };
  edit.owner = std::move(owner);
  El box = el_fill(el_corner_radius(items_center(pad(height(width_pct(El{}, 1), 24), 8, 8, 0, 0)), 8), p.field_fill);
  box = el_border(std::move(box), p.field_border, 1);
  box = el_child(std::move(box), std::move(field));
  return el_child(pad(size(El{}, width, 32), 8, 8, 0, 8), std::move(box));
}

El group_row(PlaygroundState& s, const PlaygroundPalette& p, const GroupRow& g, Color selection,
             Color secondary) {
  // Nested groups can begin at the same entry, so the depth is added to keep their keys apart:
  // first entry 3 gives "3" at depth 0 and "3-1" at depth 1.
  std::string suffix = std::to_string(g.first_entry) + (g.depth ? "-" + std::to_string(g.depth) : "");
  const bool focused = s.focused_group && *s.focused_group == g.path;
  const bool collapsed = group_is_collapsed(s, g.path);
  // Each level indents by 12 after a base of 8, so depth 2 starts at 32.
  El row = keyed(pad(height(width_pct(El{}, 1), 24), float(g.depth) * 12 + 8, 8, 0, 0), "playground-group-" + suffix);
  row = el_corner_radius(items_center(std::move(row)), 8);
  if (focused) row = el_fill(std::move(row), selection);
  // A highlighted row hovers in its own highlight colour; the plain hover fill would otherwise
  // replace the highlight under the pointer.
  row = el_hover_fill(std::move(row), focused ? selection : p.hover);
  El chevron = center(size(El{}, 12, 24));
  chevron = el_child(std::move(chevron),
                     icon(collapsed ? kIconPlaygroundChevronRight : kIconPlaygroundChevronDown, 12, secondary));
  row = el_child(std::move(row), std::move(chevron));
  const std::string name(display_name(g.path));
  row = el_child(std::move(row), label(name, 11.5f, 600, focused || g.depth == 0 ? p.text : p.muted));
  row = el_child(std::move(row), keyed(margin_left(label(std::to_string(group_entry_count(s, g.path)), 12, 500, secondary), 6),
                                     "playground-count-" + suffix));
  row = el_label(std::move(row), (collapsed ? "Show " : "Hide ") + name);
  // One press queues two actions, the selection first and the collapse change second, each with
  // its own copy of the path.
  return el_on_press(std::move(row), queue_actions(s, {pa::SelectGroup{std::string(g.path)},
                                                    pa::SetGroupCollapsed{std::string(g.path), 2}}));
}

El entry_row(PlaygroundState& s, const PlaygroundPalette& p, const EntryRow& r, Color selection,
             Color secondary) {
  // A focused group takes the highlight away from the selected entry, though that entry keeps the
  // stronger text colour below.
  const bool selected = r.entry == s.selected && !s.focused_group;
  El row = keyed(pad(height(width_pct(El{}, 1), 28), float(r.depth) * 12 + 8, 8, 0, 0),
               "playground-item-" + std::to_string(r.entry));
  row = el_corner_radius(items_center(std::move(row)), 8);
  if (selected) row = el_fill(std::move(row), selection);
  row = el_hover_fill(std::move(row), selected ? selection : p.hover);
  const std::string name(display_name(playground_entry_name(s, r.entry)));
  row = el_child(std::move(row), label(name, 13, 400, r.entry == s.selected ? p.text : p.muted));
  if (has_triggers(s, r.entry)) {
    row = el_child(std::move(row), grow(El{}));
    row = el_child(std::move(row), keyed(margin_left(icon(kIconPlaygroundMotion, 12, secondary), 6),
                                       "playground-motion-" + std::to_string(r.entry)));
  }
  row = el_label(std::move(row), name);
  return el_on_press(std::move(row), queue_action(s, pa::SelectEntry{r.entry}));
}

El toggle(PlaygroundState& s, const PlaygroundPalette& p, std::string k, const IconDesc& glyph, std::string_view text, bool on, bool dark,
          PlaygroundAction action) {
  El e = keyed(el_corner_radius(center(size(El{}, 24, 24)), 6), std::move(k));
  const Color on_fill = dark ? p.selection_fill_strong : p.selection_fill;
  if (on) e = el_fill(std::move(e), on_fill);
  e = el_hover_fill(std::move(e), on ? on_fill : p.hover);
  e = el_child(std::move(e), icon(glyph, 16, on ? p.text : p.muted));
  e = el_tooltip(el_label_str(std::move(e), text), text);
  return el_on_press(std::move(e), queue_action(s, std::move(action)));
}

El footer(PlaygroundState& s, const PlaygroundPalette& p, bool dark, float width) {
  El row = keyed(gap(items_center(pad(size(El{}, width, 38), 8, 8, 0, 0)), 2), "playground-stage-controls");
  if (!s.stage_sizes.empty()) {
    const uint64_t c = s.stage_size_choice;
    // The choice counts from 1, and 0 means the window: 2 shows stage_sizes[1]. A choice past the
    // end also falls back to "Window" and never reads outside the list.
    const std::string name = c >= 1 && c <= s.stage_sizes.size() ? s.stage_sizes[c - 1].name : "Window";
    El size_control = keyed(gap(items_center(pad(height(El{}, 24), 8, 4, 0, 0)), 2), "playground-size");
    size_control = el_hover_fill(el_corner_radius(std::move(size_control), 6), p.hover);
    size_control = el_child(std::move(size_control), label(name, 12, 500, p.text));
    size_control = el_child(std::move(size_control), icon(kIconPlaygroundChevronDown, 16, p.muted));
    size_control = el_label_str(std::move(size_control), "Stage size");
    size_control = el_on_press(std::move(size_control),
                               queue_action(s, pa::SetStageSize{playground_stage_size_next(s)}));
    row = el_child(std::move(row), std::move(size_control));
  }
  row = el_child(std::move(row), grow(El{}));
  // The action holds the opposite of the value at build time, so two presses before a rebuild ask
  // for the same setting.
  row = el_child(std::move(row), toggle(s, p, "playground-reduce-motion", kIconPlaygroundMotion, "Reduce Motion",
                                        s.reduce_motion, dark, pa::SetReduceMotion{!s.reduce_motion}));
  // An override of 2 follows the appearance passed in, 1 is dark, and anything else is light.
  const bool shown_dark = s.appearance_override == 2 ? dark : s.appearance_override == 1;
  // This toggle gets false for on, so it has no lasting fill; the icon and label show the
  // appearance, and the press asks for the other one.
  return el_child(std::move(row),
                  toggle(s, p, "playground-theme", shown_dark ? kIconPlaygroundMoon : kIconPlaygroundSun,
                         shown_dark ? "Dark appearance" : "Light appearance", false, dark,
                         pa::SetDark{uint8_t(shown_dark ? 0 : 1)}));
}

}  // namespace

El playground_story_list(PlaygroundState& s, const PlaygroundPalette& p, bool dark, Color accent, float width,
                         float height_pt) {
  const Color secondary = mix(p.muted, p.surface, 0.45f);
  // The accent tint marks the list as the place the arrow keys act on; once focus is in another
  // region, the selection falls back to the palette's own fill.
  const Color selection =
      s.focus_place.region != kRegionElsewhere ? (dark ? p.selection_fill_strong : p.selection_fill)
                                               : Color{accent.r, accent.g, accent.b, 0.2f};
  El rows = keyed(width_pct(column(), 1), "playground-rows");
  const std::vector<ListRow> list = playground_list_rows(s);
  for (const ListRow& r : list) {
    if (const auto* g = std::get_if<GroupRow>(&r))
      rows = el_child(std::move(rows), group_row(s, p, *g, selection, secondary));
    else
      rows = el_child(std::move(rows), entry_row(s, p, std::get<EntryRow>(r), selection, secondary));
  }
  if (list.empty())
    rows = el_child(std::move(rows),
                    pad(label(s.list_order.empty() ? "No stories" : "No matches", 13, 400, p.muted), 8, 8, 4, 0));
  // The 108 is the other three rows together, 38 + 32 + 38, so it must change whenever one of
  // their heights does. A height of 500 leaves 392 for the list, and one below 108 leaves zero,
  // not a negative size.
  El area = keyed(pad(size(column(), width, std::max(height_pt - 108, 0.0f)), 8, 8, 0, 8), "playground-list");
  area = el_child(el_scroll(std::move(area), 0, 0, 2, 3), std::move(rows));
  El out = size(column(), width, height_pt);
  out = el_child(std::move(out), back_row(s, p, width));
  out = el_child(std::move(out), filter_row(s, p, secondary, width));
  out = el_child(std::move(out), std::move(area));
  return el_child(std::move(out), footer(s, p, dark, width));
}

}  // namespace zarn
