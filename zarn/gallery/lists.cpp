// Lists: a long list of 10,000 rows in groups of 100 that realises only the rows near its
// viewport, with group headers stuck to the top and rows that grow, shrink and move smoothly;
// memoised rows that come back unbuilt when only another row changed; a selection across a
// virtual list that survives scrolling, with a listener and triggers that ask for selections,
// and a toolbar whose focus keeps or drops it; buttons that bring a row into the middle of its
// viewport; a list box whose marked row stays shown as the marked row moves.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/event_builders.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/view_extras.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/layout_callbacks.h"
#include "zarn/src/el/list_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx_requests.h"

namespace zarn::gallery {
namespace lists {
namespace {

constexpr uint32_t kGroups = 100;
constexpr uint32_t kGroupRows = 100;
constexpr float kRowHeight = 28;
constexpr float kGrownHeight = 72;
constexpr float kHeaderHeight = 32;

// The rows of a group the triggers changed, in shown order: row numbers past 10,000 were
// inserted; a tall row is grown.
struct GroupRows {
  std::vector<uint32_t> rows;
  std::vector<uint32_t> tall;
};

struct LongList {
  std::map<uint32_t, GroupRows> edited;  // groups a trigger changed
  uint32_t inserted = 0;
  bool growing = false;  // variant "Growing rows": groups and rows grow in as they come
  uint64_t version = 0;  // bumped whenever a trigger changes a group
  uint64_t first_shown = 0;  // the first group the viewport shows, as the list last reported it
  uint32_t kept = 0;  // the group the last trigger changed, kept where it is drawn
};

LongList long_list_new(uint64_t variant) {
  LongList l;
  l.growing = variant == 1;
  return l;
}

GroupRows group_rows(const LongList& l, uint32_t group) {
  if (auto it = l.edited.find(group); it != l.edited.end()) return it->second;
  GroupRows g;
  for (uint32_t i = 0; i < kGroupRows; ++i) g.rows.push_back(group * kGroupRows + i);
  return g;
}

El list_row(uint32_t n, bool tall, bool growing, const StoryColors& c) {
  El e = keyed(items_center(pad(height(width_pct(row(), 1), tall ? kGrownHeight : kRowHeight), 16, 16, 0, 0)),
               "row-" + std::to_string(n));
  if (n % 2) e = el_fill(std::move(e), c.raised);
  if (growing) e = el_growth(std::move(e), GrowthSpec{0, 0, 0.35f, 0});
  return el_child(std::move(e), text("Row " + std::to_string(n), 13, 400, c.text));
}

// A group is a stack of its header and rows: a row that grows, shrinks, moves or comes in eases
// there while the rows after it slide as one.
El group_view(const LongList& l, uint32_t group, const StoryColors& c) {
  El header = keyed(items_center(pad(height(width_pct(row(), 1), kHeaderHeight), 16, 16, 0, 0)),
                    "header-" + std::to_string(group));
  header = el_fill(std::move(header), c.surface);
  header = el_border_sides(std::move(header), c.border, 0, 0, 1, 0);
  header = el_child(std::move(header), text("Group " + std::to_string(group + 1), 13, 600, c.muted));
  header = el_sticky(std::move(header), StickySetting{0, kStickyTop, false, true, 0, 24});
  El g = el_virtual_stack(keyed(width_pct(column(), 1), "group-" + std::to_string(group)));
  g = el_child(std::move(g), std::move(header));
  const GroupRows rows = group_rows(l, group);
  for (uint32_t n : rows.rows) {
    const bool tall = std::find(rows.tall.begin(), rows.tall.end(), n) != rows.tall.end();
    g = el_child(std::move(g), list_row(n, tall, l.growing, c));
  }
  if (l.growing) g = el_growth(std::move(g), GrowthSpec{0, 0, 0.35f, 0});
  return g;
}

El long_list(std::shared_ptr<LongList> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  const LongList& l = *live;
  El list = keyed(width_pct(column(), 1), "long-list");
  list = el_virtualize(std::move(list), kHeaderHeight + kGroupRows * kRowHeight, GrowthSpec{0, 0, 0.35f, 0});
  list = el_virtual_stack(std::move(list));
  const StoryColors colors = c;
  list = el_virtual_rows(
      std::move(list), kGroups, [](uint64_t i) { return "group-" + std::to_string(i); },
      [live, colors](uint64_t i) { return group_view(*live, uint32_t(i), colors); });
  // The rows change only through triggers, each of which bumps the version.
  list = el_rows_version(std::move(list), l.version);
  list = el_on_virtual_window(std::move(list), Handler::make([live](Cx&, const Interaction& i) {
                                if (const auto* w = i.get_if<interaction::VirtualRange>()) live->first_shown = w->first;
                                return kDeclined;  // nothing shown depends on it
                              }));
  El view = keyed(grow(el_fill(column(), c.surface)), "long-list-viewport");
  view = el_scroll(std::move(view), 0, 0, 2, 3);
  // Content beyond the top fades out over 24 px; rows passing under a stuck header fade at its
  // bottom instead.
  view = el_scroll_fade(std::move(view), ScrollFadeSetting{{EdgeFadeSpec{}, 24, 1}, std::nullopt, true});
  return el_child(std::move(view), std::move(list));
}

// Each trigger changes the first group shown: its third row grows or shrinks back, its sixth
// row moves to its top, or a new row comes in above its first.
void long_list_trigger(LongList& l, char32_t key, double) {
  const uint32_t group = uint32_t(std::min<uint64_t>(l.first_shown, kGroups - 1));
  GroupRows g = group_rows(l, group);
  if (key == U'g' && g.rows.size() > 2) g.tall = {g.rows[2]};
  if (key == U's') g.tall.clear();
  if (key == U'm' && g.rows.size() > 5) std::rotate(g.rows.begin(), g.rows.begin() + 5, g.rows.begin() + 6);
  if (key == U'i') g.rows.insert(g.rows.begin(), 10000 + l.inserted++);
  l.edited[group] = std::move(g);
  l.kept = group;
  ++l.version;
}

// Memo rows: each row is a memoised view depending on its own version; a row's line says how
// often its view was built, and the total counts every build of a row.
constexpr uint32_t kMemoRows = 8;

struct MemoRows {
  std::vector<uint64_t> versions = std::vector<uint64_t>(kMemoRows, 0);
  std::vector<uint32_t> builds = std::vector<uint32_t>(kMemoRows, 0);
};

std::string times(uint32_t n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

El memo_rows(std::shared_ptr<MemoRows> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El list = keyed(width(column(), 260), "memo-list");
  list = el_border(el_corner_radius(el_fill(std::move(list), c.raised), 10), c.border, 1);
  for (uint32_t i = 0; i < kMemoRows; ++i) {
    // A replay's fresh instance builds its rows afresh.
    const uint64_t deps = uint64_t(reinterpret_cast<uintptr_t>(live.get())) * 1000003u + live->versions[i];
    El r = memo_view(i + 1, deps, [&] {
      const uint32_t n = ++live->builds[i];
      El e = keyed(space_between(items_center(pad(height(width_pct(row(), 1), 36), 14, 14, 0, 0))),
                   "memo-row-" + std::to_string(i + 1));
      e = el_child(std::move(e), text("Row " + std::to_string(i + 1) + " · v" + std::to_string(live->versions[i]), 13, 500, c.text));
      return el_child(std::move(e), keyed(text("built " + times(n), 12, 400, c.muted), "memo-built-" + std::to_string(i + 1)));
    });
    list = el_child(std::move(list), std::move(r));
  }
  uint32_t total = 0;
  for (uint32_t n : live->builds) total += n;
  El page = gap(center(el_fill(column(), c.surface)), 12);
  page = el_child(std::move(page), std::move(list));
  return el_child(std::move(page), keyed(text("Row builds: " + std::to_string(total), 12, 400, c.muted), "memo-total"));
}

// Selection: 1,000 selectable rows in groups of 50, of which only those near the viewport are
// built. A listener above the list counts the rows selected; triggers ask for a selection.
constexpr uint32_t kSelGroups = 20;
constexpr uint32_t kSelGroupRows = 50;
constexpr float kSelRowHeight = 14;

struct Selection {
  size_t rows = 0;  // texts the selection holds, as its listener last heard
  bool toolbar = false;  // variant "With a toolbar": a row that takes focus above the list
  EditState note;
};

std::string selected_line(size_t rows) {
  if (rows == 0) return "No rows selected";
  return std::to_string(rows) + (rows == 1 ? " row selected" : " rows selected");
}

El selection_group(uint32_t g, const StoryColors& c) {
  El group = keyed(width_pct(column(), 1), "sel-group-" + std::to_string(g + 1));
  for (uint32_t i = 0; i < kSelGroupRows; ++i) {
    const uint32_t n = g * kSelGroupRows + i + 1;
    El t = el_selectable(text("Row " + std::to_string(n), 11, 400, c.text), true);
    El r = keyed(items_center(pad(height(width_pct(row(), 1), kSelRowHeight), 12, 12, 0, 0)), "sel-line-" + std::to_string(n));
    group = el_child(std::move(group), el_child(std::move(r), keyed(std::move(t), "sel-row-" + std::to_string(n))));
  }
  return group;
}

El selection_view(std::shared_ptr<Selection> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El list = el_selection_scope(keyed(width_pct(column(), 1), "sel-list"), true);
  list = el_virtualize(std::move(list), kSelGroupRows * kSelRowHeight, GrowthSpec{});
  list = el_virtual_rows(
      std::move(list), kSelGroups, [](uint64_t g) { return "sel-group-" + std::to_string(g + 1); },
      [c](uint64_t g) { return selection_group(uint32_t(g), c); });
  El view = keyed(grow(el_fill(column(), c.raised)), "sel-viewport");
  view = el_scroll(std::move(view), 0, 0, 2, 3);
  view = el_on_selection_change(std::move(view), [live](Cx&, const SelectionSnapshot& now) {
    live->rows = now.content ? now.content->blocks.size() : 0;
  });
  view = el_child(std::move(view), std::move(list));

  El line = keyed(text(selected_line(live->rows), 13, 500, c.text), "sel-count");
  El page = gap(pad_all(el_fill(column(), c.surface), 12), 8);
  if (!live->toolbar) return el_children(std::move(page), {std::move(line), std::move(view)});
  // Focus moved by keys drops the selection, as does focus entering a field; focus the pointer
  // puts on an item that shows it under the pointer leaves the selection where it is.
  El hint = keyed(items_center(pad(height(row(), 30), 10, 10, 0, 0)), "sel-hint");
  hint = el_label(el_role(el_focusable(std::move(hint), true), "button"), "Pointed at");
  hint = el_focus_color(el_focus_hint(el_corner_radius(std::move(hint), 6)), c.hover);
  hint = el_child(std::move(hint), text("Pointed at", 13, 400, c.text));
  El bar = gap(items_center(row()), 8);
  bar = el_children(std::move(bar), {std::move(hint),
                                     action_button("sel-button", "Select group 3", c, [](Cx& cx) {
                                       request_selection(cx, {selection_request::All{"sel-group-3"}});
                                     }),
                                     width(field(live, live->note, "sel-note", "Note", c), 110)});
  return el_children(std::move(page), {std::move(line), std::move(bar), std::move(view)});
}

constexpr uint32_t kRevealRows = 60;

struct Centred {
  uint32_t asked = 0;  // the row the last press asked for; 0: none yet
};

El centred_reveal(std::shared_ptr<Centred> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El rows = keyed(width_pct(column(), 1), "reveal-rows");
  for (uint32_t i = 1; i <= kRevealRows; ++i) {
    El t = text("Row " + std::to_string(i), 13, i == live->asked ? 600 : 400, i == live->asked ? c.text : c.muted);
    rows = el_child(std::move(rows),
                    el_child(keyed(items_center(pad(height(width_pct(row(), 1), kRowHeight), 12, 12, 0, 0)),
                                   "reveal-row-" + std::to_string(i)),
                             std::move(t)));
  }
  El view = keyed(height(el_fill(column(), c.raised), 240), "reveal-viewport");
  view = el_child(el_scroll(std::move(view), 0, 0, 2, 3), std::move(rows));
  El buttons = el_child(items_center(gap(row(), 8)), text("Centre", 13, 500, c.text));
  for (uint32_t n : {40u, 3u, 58u}) {
    buttons = el_child(std::move(buttons),
                       accent_button("reveal-" + std::to_string(n), "Row " + std::to_string(n), c,
                                     Handler::make([live, n](Cx& cx, const Interaction&) {
                                       live->asked = n;
                                       request_reveal_centered(cx, "reveal-row-" + std::to_string(n));
                                     })));
  }
  El page = gap(pad_all(el_fill(column(), c.surface), 12), 8);
  return el_children(std::move(page), {std::move(buttons), std::move(view)});
}

constexpr uint32_t kMarkRows = 300;

// A list box's current row: the list follows which row is marked and brings it into view.
struct MarkedRows {
  uint32_t marked = 1;
};

El marked_rows(std::shared_ptr<MarkedRows> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El list = el_tracks_marked_row(el_virtualize(keyed(width_pct(column(), 1), "mark-rows"), kRowHeight, GrowthSpec{}));
  for (uint32_t i = 1; i <= kMarkRows; ++i) {
    const bool marked = i == live->marked;
    El r = keyed(items_center(pad(height(width_pct(row(), 1), kRowHeight), 12, 12, 0, 0)), "mark-row-" + std::to_string(i));
    r = el_child(el_fill(std::move(r), marked ? c.accent : (i % 2 ? c.surface : c.raised)),
                 text("Row " + std::to_string(i), 13, marked ? 600 : 400, marked ? c.on_accent : c.text));
    list = el_child(std::move(list), el_marked_row(std::move(r), marked));
  }
  El view = keyed(height(el_fill(column(), c.raised), 240), "mark-viewport");
  view = el_child(el_scroll(std::move(view), 0, 0, 2, 3), std::move(list));
  El line = keyed(text("Row " + std::to_string(live->marked) + " marked", 13, 500, c.text), "mark-line");
  El page = gap(pad_all(el_fill(column(), c.surface), 12), 8);
  return el_children(std::move(page), {std::move(line), std::move(view)});
}

}  // namespace
}  // namespace lists

void lists_stories(std::vector<PlaygroundStory>& out) {
  using namespace lists;
  out.push_back(live_story(LiveStoryDef<LongList>{
      .name = "Zarn/Lists/Long list",
      .variants = {"Plain rows", "Growing rows"},
      .triggers = {{U'g', "Grow row"}, {U's', "Shrink row"}, {U'm', "Move to top"}, {U'i', "Insert above"}},
      .stage_kind = kStageFill,
      .create = long_list_new,
      .render = long_list,
      .fire_trigger = long_list_trigger,
      // What the viewport shows stays where it is drawn while the rows around it change, and
      // the rows ease to their new heights and places.
      .trigger_requests = [](const LongList& l, char32_t key, Cx& cx) {
        // A row put above the first one keeps that one where it is drawn, as the new row grows
        // in above it.
        std::string keep = "group-" + std::to_string(l.kept);
        auto it = l.edited.find(l.kept);
        if (key == U'i' && it != l.edited.end() && it->second.rows.size() > 1)
          keep = "row-" + std::to_string(it->second.rows[1]);
        request_keep_in_place(cx, std::move(keep));
      },
  }));
  out.push_back(live_story(LiveStoryDef<Selection>{
      .name = "Zarn/Lists/Selection",
      .variants = {"Rows only", "With a toolbar"},
      .triggers = {{U'o', "Select row 40"}, {U'g', "Select group 3"}, {U'c', "Clear"}},
      .stage_kind = kStageFill,
      .create = [](uint64_t variant) { return Selection{.toolbar = variant == 1}; },
      .render = selection_view,
      // The triggers select as a handler does: group 3 may lie outside the rows built.
      .trigger_requests = [](const Selection&, char32_t key, Cx& cx) {
        if (key == U'o') request_selection(cx, {selection_request::All{"sel-row-40"}});
        if (key == U'g') request_selection(cx, {selection_request::All{"sel-group-3"}});
        if (key == U'c') request_selection(cx, {selection_request::Clear{}});
      },
  }));
  out.push_back(live_story(LiveStoryDef<MemoRows>{
      .name = "Zarn/Lists/Memo rows",
      .triggers = {{U'c', "Change row 3"}},
      .render = memo_rows,
      .fire_trigger = [](MemoRows& m, char32_t key, double) {
        if (key == U'c') ++m.versions[2];
      },
  }));
  out.push_back(live_story(LiveStoryDef<Centred>{
      .name = "Zarn/Lists/Centred reveal",
      .render = centred_reveal,
  }));
  out.push_back(live_story(LiveStoryDef<MarkedRows>{
      .name = "Zarn/Lists/Marked row",
      .triggers = {{U'n', "Next row"}, {U'j', "Row 250"}, {U'f', "First row"}},
      .render = marked_rows,
      .fire_trigger = [](MarkedRows& m, char32_t key, double) {
        if (key == U'n') m.marked = std::min(m.marked + 1, kMarkRows);
        if (key == U'j') m.marked = 250;
        if (key == U'f') m.marked = 1;
      },
  }));
}

}  // namespace zarn::gallery
