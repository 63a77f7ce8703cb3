/*
 * Applies the playground's queued actions to PlaygroundState and builds the selected entry.
 * playground_turn takes the queue and runs it through playground_apply_action; the actions that
 * show an entry end in playground_select, which leaves the old entry and prepares the new one.
 * Entry indexes run through the scenes first and the stories after them, so an index minus
 * scenes.size() is a story's place. s.clock has to be set before anything is built or fired,
 * because both take it as the time.
 */
#include "zarn/src/runtime/playground_state/turn.h"

#include <algorithm>
#include <iostream>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/elements/deadlines.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/playground_state/focus_sync.h"
#include "zarn/src/runtime/playground_state/rows.h"
#include "zarn/src/runtime/playground_state/story.h"
#include "zarn/src/runtime/records/time_context.h"

namespace zarn {
namespace {

namespace pa = playground_action;

constexpr double kCreationStep = 1.0 / 60;  // the frame step a fresh state sees

uint32_t entry_total(const PlaygroundState& s) { return uint32_t(playground_entry_count(s)); }

// Writes only what differs from the default: the expanded groups when groups start collapsed, the
// collapsed ones otherwise. playground_turn reads the list back by the same rule, so the two have
// to change together.
void store_groups(const PlaygroundState& s) {
  if (!s.groups_writer) return;
  std::vector<std::string> stored;
  if (s.groups_collapsed_by_default) {
    for (std::string_view g : playground_all_groups(s))
      if (std::find(s.collapsed_groups.begin(), s.collapsed_groups.end(), g) == s.collapsed_groups.end())
        stored.emplace_back(g);
  } else {
    stored = s.collapsed_groups;
  }
  s.groups_writer(std::move(stored));
}

// The mode is set before playground_select, which builds nothing while the mode is Closed. With
// groups collapsed by default the remembered selection is revealed even when no story was found;
// otherwise only a found story expands its groups.
void open_at(PlaygroundState& s, std::optional<uint32_t> found, HandlerState running, Cx* cx) {
  s.mode = PlaygroundMode::Open;
  if (s.groups_collapsed_by_default)
    playground_reveal(s, found.value_or(s.selected));
  else if (found)
    playground_reveal(s, *found);
  playground_select(s, found.value_or(s.selected), running, cx);
}

// With no name, or one that finds nothing, a closed playground opens at the entry last selected
// and an open one stays as it is.
void open(PlaygroundState& s, const std::optional<std::string>& name, HandlerState running, Cx* cx) {
  std::optional<uint32_t> found;
  if (name) found = story_find(s, *name, s.list_order);
  if (s.mode != PlaygroundMode::Closed) {
    if (!found) return;
    playground_reveal(s, *found);
    playground_select(s, *found, running, cx);
    return;
  }
  open_at(s, found, running, cx);
}

void sync_scene(PlaygroundState& s, HandlerState running) {
  if (s.mode == PlaygroundMode::SceneLive && s.scene_instance && s.scene_sync && running.object)
    s.scene_sync(s.scene_instance->state.handle(), running);
}

// The scene is synced and the story's leave requests are gathered first, because the steps below
// drop the instances. s.selected stays, so a plain reopening shows the same entry, built afresh
// with variant 0.
void close(PlaygroundState& s, HandlerState running, Cx* cx) {
  sync_scene(s, running);
  if (LiveStory* live = selected_live_slot(s); cx && s.mode != PlaygroundMode::Closed && live && *live)
    entry_live_story(s, s.selected)->leave_requests(*live, *cx);
  s.scene_instance.reset();
  s.mode = PlaygroundMode::Closed;
  s.focused_group.reset();
  s.focus_place.region = kRegionElsewhere;
  edit_set_text(s.filter, "");
  std::fill(s.chosen_variants.begin(), s.chosen_variants.end(), 0);
  for (LiveStory& live : s.live_stories) live.reset();
}

// A live story's instance is dropped first, because playground_select keeps an existing one; the
// empty slot makes it create another with the chosen variant. A scene needs no such step, as its
// state is rebuilt on each selection.
void replay(PlaygroundState& s, HandlerState running, Cx* cx) {
  if (s.selected >= s.scenes.size() && s.selected < entry_total(s)) {
    LiveStory* live = selected_live_slot(s);
    if (!live) return;  // a plain page has nothing to build again
    live->reset();
  }
  playground_select(s, s.selected, running, cx);
}

// An op of 0 expands, 1 collapses and any other value toggles. A group already in the wanted state
// causes no write. While a filter is active the call does nothing, since no group counts as
// collapsed then.
void set_collapsed(PlaygroundState& s, const std::string& g, uint8_t op) {
  if (filter_active(s)) return;
  auto& c = s.collapsed_groups;
  const bool present = std::find(c.begin(), c.end(), g) != c.end();
  bool changed = false;
  if (present && op != 1) {
    std::erase(c, g);
    changed = true;
  } else if (!present && op != 0) {
    c.push_back(g);
    changed = true;
  }
  if (changed) store_groups(s);
  playground_track_hidden_selection(s);
}

// The first collapsed one of the prefixes, outermost first.
std::optional<std::string> first_collapsed(const PlaygroundState& s, const std::vector<std::string_view>& prefixes) {
  // The answer is a copy, because a prefix may be a view into focused_group, which the caller then
  // overwrites.
  for (std::string_view p : prefixes)
    if (std::find(s.collapsed_groups.begin(), s.collapsed_groups.end(), p) != s.collapsed_groups.end())
      return std::string(p);
  return std::nullopt;
}

// playground_turn uses this both to clear focus and to handle the animation speed, so a new action
// that selects or rebuilds an entry belongs here.
bool changes_selection(const PlaygroundAction& a) {
  return std::holds_alternative<pa::Open>(a) || std::holds_alternative<pa::OpenAt>(a) ||
         std::holds_alternative<pa::Back>(a) || std::holds_alternative<pa::Toggle>(a) ||
         std::holds_alternative<pa::SelectEntry>(a) || std::holds_alternative<pa::Replay>(a) ||
         std::holds_alternative<pa::SetVariant>(a);
}

// Whether the element with this key path lies in the side column.
bool in_side_column(const PlaygroundView& pv, const std::string& key) {
  const auto& t = pv.in.build.elements;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].key_path != key) continue;
    // Climbs through the parents, so an element nested at any depth counts, and so does the side
    // column itself.
    for (std::optional<size_t> at = i; at;) {
      if (t[*at].key() && *t[*at].key() == "playground-side") return true;
      at = t[*at].parent ? std::optional<size_t>(*t[*at].parent) : std::nullopt;
    }
    return false;
  }
  return false;
}

}  // namespace

// A scene's trigger doesn't run here: a copy of its action is queued on the scene instance with
// the clock time, and only the first trigger with the key counts. A live story is handed the key
// at once.
void playground_fire_trigger(PlaygroundState& s, char32_t key, Cx* cx) {
  if (s.mode == PlaygroundMode::Closed) return;
  if (s.mode == PlaygroundMode::SceneLive && s.scene_instance) {
    for (const SceneTrigger& t : s.triggers)
      if (t.scene == s.selected && t.key == key) {
        s.scene_instance->pending.emplace_back(s.clock, std::make_shared<const std::function<void(HandlerState)>>(t.action));
        return;
      }
    return;
  }
  if (LiveStory* live = selected_live_slot(s); live && *live)
    entry_live_story(s, s.selected)->fire_trigger(*live, key, s.clock, cx);
}

void playground_fire_queued_triggers(PlaygroundState& s, double now, HandlerState running, TurnEffects& effects) {
  if (s.mode == PlaygroundMode::Closed || s.actions.empty()) return;
  // Mixed with other actions the triggers keep their place in the queue, and their order.
  if (!std::all_of(s.actions.begin(), s.actions.end(),
                   [](const PlaygroundAction& a) { return std::holds_alternative<pa::FireTrigger>(a); }))
    return;
  s.clock = now;
  // The queue is emptied before the loop, so these triggers don't fire again in playground_turn,
  // and an action queued by one of them waits for that turn.
  for (PlaygroundAction& a : std::exchange(s.actions, {})) {
    Cx cx;
    cx.state = running;
    cx.clock_time = now;
    playground_fire_trigger(s, std::get<pa::FireTrigger>(a).key, &cx);
    turn_effects_merge(effects, std::move(cx.effects));
  }
}

// The entry being left is found through s.selected, so it is synced and told to leave before the
// index changes. With 5 entries a request for 9 selects 4; with none the index becomes 0. While
// the playground is closed only the index is updated.
void playground_select(PlaygroundState& s, uint32_t entry, HandlerState running, Cx* cx) {
  sync_scene(s, running);
  if (LiveStory* live = selected_live_slot(s); live && *live) {
    entry_live_story(s, s.selected)->leave(*live);
    if (cx) entry_live_story(s, s.selected)->leave_requests(*live, *cx);
  }
  const uint32_t total = entry_total(s);
  s.selected = total == 0 ? 0 : std::min(entry, total - 1);
  if (s.mode == PlaygroundMode::Closed) return;
  // The scene is dropped and the mode falls back to Open here, so that the early returns below
  // can't leave SceneLive set without a scene instance.
  s.scene_instance.reset();
  s.mode = PlaygroundMode::Open;
  ++s.stage_generation;
  if (total == 0) return;
  const uint64_t chosen = s.selected < s.chosen_variants.size() ? s.chosen_variants[s.selected] : 0;
  if (s.selected >= s.scenes.size()) {
    // A live story keeps its instance across selections; only a drop makes a new one.
    LiveStory* live = selected_live_slot(s);
    if (!live) return;
    const bool fresh = !*live;
    if (fresh) {
      const TimeContextScope time(TimeContext{s.clock, kCreationStep});
      *live = entry_live_story(s, s.selected)->create(running, chosen);
    }
    if (cx) entry_live_story(s, s.selected)->show_requests(*live, *cx);
    // Only a new instance gets the "r" trigger; one that is shown again keeps the state it was
    // left in.
    if (fresh) playground_fire_trigger(s, U'r');
    return;
  }
  // The maker that takes the running state is preferred but needs a running object; without one
  // the plain maker is used, if it is set.
  const bool with_context = s.state_init_with_context && running.object;
  if (!with_context && !s.state_init) return;
  const SceneVariant* variant = nullptr;
  uint64_t seen = 0;
  // The chosen number counts only this scene's variants. With variants of scenes 0, 2, 2, scene 2
  // selected and 1 chosen, the first is skipped uncounted, the second is number 0 and the third is
  // taken. A number too high leaves no variant.
  for (const SceneVariant& v : s.scene_variants)
    if (v.scene == s.selected && seen++ == chosen) {
      variant = &v;
      break;
    }
  // Built in a local, so s.scene_instance stays empty until setup and variant have run.
  std::optional<SceneInstance> instance;
  {
    // The fresh state, its setup and its variant see the playground's clock as the time.
    const TimeContextScope time(TimeContext{s.clock, kCreationStep});
    instance.emplace(SceneInstance{with_context ? s.state_init_with_context(running) : s.state_init(), {}});
    if (s.selected < s.scene_setups.size() && s.scene_setups[s.selected])
      s.scene_setups[s.selected](instance->state.handle());
    if (variant && variant->apply) variant->apply(instance->state.handle());
  }
  s.scene_instance = std::move(*instance);
  s.mode = PlaygroundMode::SceneLive;
  // The mode has to be SceneLive by now, or playground_fire_trigger would look for a live story
  // instead of queuing the scene's own trigger.
  playground_fire_trigger(s, U'r');
}

// The focused group is dropped even when the entry is out of range. All groups on the entry's path
// are expanded, since one collapsed ancestor is enough to hide it, and they are stored only if one
// was collapsed.
void playground_reveal(PlaygroundState& s, uint32_t entry) {
  s.focused_group.reset();
  if (entry >= entry_total(s)) return;
  const size_t before = s.collapsed_groups.size();
  for (std::string_view g : playground_group_path(s, entry)) std::erase(s.collapsed_groups, g);
  if (s.collapsed_groups.size() != before) store_groups(s);
}

// Without a focused group this checks the groups around the selected entry. With one it checks
// only that group's ancestors, because a collapsed group still shows its own header.
void playground_track_hidden_selection(PlaygroundState& s) {
  if (s.mode == PlaygroundMode::Closed || filter_active(s)) return;
  if (!s.focused_group) {
    if (s.selected >= entry_total(s)) return;
    if (auto g = first_collapsed(s, playground_group_path(s, s.selected))) s.focused_group = std::move(g);
    return;
  }
  const auto parent = group_parent(*s.focused_group);
  if (!parent) return;
  std::vector<std::string_view> prefixes;
  // A parent of a/b/c gives a, then a/b, and the parent itself is added last, which keeps the
  // outermost-first order first_collapsed relies on.
  for (size_t i = 0; i < parent->size(); ++i)
    if ((*parent)[i] == '/') prefixes.push_back(parent->substr(0, i));
  prefixes.push_back(*parent);
  if (auto g = first_collapsed(s, prefixes)) s.focused_group = std::move(g);
}

void playground_apply_action(PlaygroundState& s, PlaygroundAction action, HandlerState running, Cx* cx) {
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, pa::Open>) {
          open(s, a.story, running, cx);
        } else if constexpr (std::is_same_v<A, pa::OpenAt>) {
          // The variant is applied before opening, because playground_select reads the chosen one
          // as it builds. A failure is only reported, and the opening goes on.
          if (Status applied = playground_apply_variant(s, a.story, a.variant); !applied)
            std::cerr << "zarn: Tx::open_playground_at: " << applied.error() << "\n";
          open(s, story_find(s, a.story, s.list_order) ? std::optional<std::string>(a.story) : std::nullopt, running,
               cx);
        } else if constexpr (std::is_same_v<A, pa::Back>) {
          close(s, running, cx);
        } else if constexpr (std::is_same_v<A, pa::Toggle>) {
          if (s.mode != PlaygroundMode::Closed) {
            close(s, running, cx);
          } else {
            s.mode = PlaygroundMode::Open;
            if (s.groups_collapsed_by_default) playground_reveal(s, s.selected);
            playground_select(s, s.selected, running, cx);
          }
        } else if constexpr (std::is_same_v<A, pa::SelectEntry>) {
          // The entry arrives wider than 32 bits, and a bare cast would wrap: 4294967296 would
          // select entry 0. Capped, it is clamped to the last entry by playground_select.
          playground_reveal(s, uint32_t(std::min<uint64_t>(a.entry, UINT32_MAX)));
          playground_select(s, uint32_t(std::min<uint64_t>(a.entry, UINT32_MAX)), running, cx);
        } else if constexpr (std::is_same_v<A, pa::Replay>) {
          replay(s, running, cx);
        } else if constexpr (std::is_same_v<A, pa::SyncScene>) {
          sync_scene(s, running);
        } else if constexpr (std::is_same_v<A, pa::SetVariant>) {
          // Variants count from 0, so with 3 names 2 is the highest accepted; a higher number
          // changes nothing and rebuilds nothing.
          if (entry_total(s) == 0 || a.variant >= entry_variant_names(s, s.selected).size()) return;
          s.chosen_variants.at(s.selected) = a.variant;
          replay(s, running, cx);
        } else if constexpr (std::is_same_v<A, pa::FireTrigger>) {
          playground_fire_trigger(s, a.key, cx);
        } else if constexpr (std::is_same_v<A, pa::SetDark>) {
          s.appearance_override = a.appearance;
        } else if constexpr (std::is_same_v<A, pa::SetStageSize>) {
          s.stage_size_choice = a.choice;
        } else if constexpr (std::is_same_v<A, pa::SetReduceMotion>) {
          s.reduce_motion = a.on;
        } else if constexpr (std::is_same_v<A, pa::SelectGroup>) {
          s.focused_group = a.group;
        } else if constexpr (std::is_same_v<A, pa::SetGroupCollapsed>) {
          set_collapsed(s, a.group, a.op);
        }
      },
      action);
}

void playground_turn(const PlaygroundView& pv) {
  if (!pv.playground_state) return;
  PlaygroundState& s = *pv.playground_state;
  // Runs on each turn, even when no action is queued.
  playground_sync_focus(pv);
  if (s.actions.empty()) return;
  const bool selection_change = std::any_of(s.actions.begin(), s.actions.end(), changes_selection);
  const bool entry_change = std::any_of(s.actions.begin(), s.actions.end(), [](const PlaygroundAction& a) {
    // The test rests on the order of the alternatives in PlaygroundAction: these five have to stay
    // the first ones.
    return a.index() <= 4;  // Open, OpenAt, Back, Toggle, SelectEntry
  });
  if (const std::string* focused = focused_key(pv.in.input.focus)) {
    // Replay and SetVariant rebuild the stage but leave the side column in place, so focus inside
    // it survives them. Changing the entry clears focus wherever it is.
    if (entry_change || (selection_change && !in_side_column(pv, *focused))) move_focus(pv.in, std::nullopt, false);
  }
  const bool was_closed = s.mode == PlaygroundMode::Closed;
  s.clock = pv.in.now;
  if (s.groups_loader) {
    // The loader is swapped for an empty one as it is called, so it runs once, and before the
    // actions, which read and change the collapsed groups.
    const std::vector<std::string> stored = std::exchange(s.groups_loader, {})();
    std::vector<std::string> collapsed;
    for (std::string_view g : playground_all_groups(s)) {
      const bool listed = std::find(stored.begin(), stored.end(), g) != stored.end();
      // With groups a and b and a stored, collapsed by default means a is expanded and b
      // collapsed; otherwise a is collapsed and b expanded. Stored names that match no listed
      // group drop out.
      if (listed != s.groups_collapsed_by_default) collapsed.emplace_back(g);
    }
    s.collapsed_groups = std::move(collapsed);
  }
  // Taken out of s first, so an action queued while these run waits for the next turn and can't
  // disturb the loop.
  std::vector<PlaygroundAction> actions = std::exchange(s.actions, {});
  Cx cx;  // what triggers ask of the window joins the turn's requests
  for (PlaygroundAction& a : actions) playground_apply_action(s, std::move(a), pv.in.state, &cx);
  turn_effects_merge(pv.in.effects, std::move(cx.effects));
  playground_track_hidden_selection(s);
  // A turn that starts closed saves the current speed, and one that starts open puts the saved
  // speed back, so a speed changed in between lasts until the next selection change or the
  // closing.
  if (selection_change) {
    // The application's animation speed is put aside while the playground shows its entries.
    if (was_closed)
      s.saved_time_scale = pv.motion_speed;
    else
      pv.motion_speed = s.saved_time_scale;
  }
  pv.in.rebuild_needed = true;
}

}  // namespace zarn
