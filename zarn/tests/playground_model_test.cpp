/*
 * Exercises the playground's state without a window: tests build a PlaygroundState, by hand or
 * through playground_state_build, and read its fields after each step. List rows follow from the
 * entry names, the collapsed groups and the filter text. Actions go through
 * playground_apply_action, which changes the selection, the stage and the live story instances,
 * while playground_keys answers with an outcome that the tests inspect without applying it.
 * Entries are numbered with the scenes first and the stories after them, and the per-entry lists
 * must match that count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/app/live_story.h"
#include "zarn/src/app/playground_launch.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/runtime/playground_state/focus_sync.h"
#include "zarn/src/runtime/playground_state/keys.h"
#include "zarn/src/runtime/playground_state/live.h"
#include "zarn/src/runtime/playground_state/rows.h"
#include "zarn/src/runtime/playground_state/triggers.h"
#include "zarn/src/runtime/playground_state/turn.h"
#include "zarn/src/runtime/records/time_context.h"

namespace zarn::playground_model_test {
namespace {

namespace pa = playground_action;

// A playground over stories of these names (no scenes).
PlaygroundState stories(std::vector<std::string> names, std::vector<std::string> scenes = {}) {
  PlaygroundState s;
  s.scenes = std::move(scenes);
  for (auto& n : names) s.stories.push_back({std::move(n), 0, {}});
  // One choice per entry is needed, so the entries are counted after both the scenes and the
  // stories are in place.
  s.chosen_variants.assign(playground_entry_count(s), 0);
  // The list keeps the order of the names and does not gather groups, which lets a test show the
  // same group header twice.
  for (uint32_t i = 0; i < playground_entry_count(s); ++i) s.list_order.push_back(i);
  return s;
}

// Rows as text: "g:PATH@DEPTH" for a group, "e:NAME@DEPTH" for an entry.
std::vector<std::string> row_texts(const PlaygroundState& s) {
  std::vector<std::string> out;
  // A group prints its whole path but an entry just its last segment, so a/b/y appears as
  // "g:a/b@1" followed by "e:y@2".
  for (const ListRow& r : playground_list_rows(s)) {
    if (const auto* g = std::get_if<GroupRow>(&r))
      out.push_back("g:" + std::string(g->path) + "@" + std::to_string(g->depth));
    else
      out.push_back("e:" + std::string(display_name(playground_entry_name(s, std::get<EntryRow>(r).entry))) + "@" +
                    std::to_string(std::get<EntryRow>(r).depth));
  }
  return out;
}

TEST(PlaygroundRows, GroupsEntriesUnderTheirHeadersWithCollapseAndFilter) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> collapsed;
    std::string filter;
    std::vector<std::string> rows;
  };
  // Depth counts the groups around a row. After a/b/y the entry a/z returns to depth 1 without a
  // second header for a, because a never closed; in a/x, b/y, a/z it did close and its header
  // comes again. A name that starts with a slash sits in a group with an empty path.
  const std::vector<Case> cases = {
      {{"a/x", "a/b/y", "a/z"}, {}, "", {"g:a@0", "e:x@1", "g:a/b@1", "e:y@2", "e:z@1"}},
      {{"a/x", "a/b/y", "a/z"}, {"a/b"}, "", {"g:a@0", "e:x@1", "g:a/b@1", "e:z@1"}},
      {{"a/x", "a/b/y", "a/z"}, {"a"}, "", {"g:a@0"}},
      // Filtering ignores collapse; headers show only above a match.
      {{"a/x", "a/b/y", "a/z"}, {"a"}, " Y ", {"g:a@0", "g:a/b@1", "e:y@2"}},
      {{"a/x", "b/y", "a/z"}, {}, "", {"g:a@0", "e:x@1", "g:b@0", "e:y@1", "g:a@0", "e:z@1"}},
      {{"Zadevid/Card/Paired", "Welcome"}, {}, "paired connect", {}},
      {{"Zadevid/Card/Paired", "Welcome"}, {}, "card/paired", {"g:Zadevid@0", "g:Zadevid/Card@1", "e:Paired@2"}},
      {{"Zadevid/Card/Paired", "Welcome"}, {}, "car ard", {"g:Zadevid@0", "g:Zadevid/Card@1", "e:Paired@2"}},
      {{"Welcome"}, {}, "pages", {}},
      {{"/x"}, {}, "", {"g:@0", "e:x@1"}},
  };
  for (const Case& c : cases) {
    PlaygroundState s = stories(c.names);
    s.collapsed_groups = c.collapsed;
    // Filter text is trimmed, ignores case and is split at blanks, and each word has to occur
    // somewhere in the entry's name. "car ard" therefore finds Card, while "paired connect" finds
    // nothing because "connect" is missing.
    edit_set_text(s.filter, c.filter);
    EXPECT_EQ(row_texts(s), c.rows) << c.names.front() << " / " << c.filter;
  }
}

TEST(PlaygroundRows, ScenesAndPagesSitInTheirRootGroupsAndCountsFollowTheFilter) {
  // The name home is used by scene 0 and by story entry 2, so the rows show that the two stay
  // apart in their own root groups.
  PlaygroundState s = stories({"home", "a/x", "a/b/y", "a/z"}, {"home", "card-list"});
  EXPECT_EQ(row_texts(s), (std::vector<std::string>{"g:Scenes@0", "e:home@1", "e:card-list@1", "g:Pages@0", "e:home@1",
                                                    "g:a@0", "e:x@1", "g:a/b@1", "e:y@2", "e:z@1"}));
  // The count takes in nested groups: x, z and b/y make 3, and the filter "y" leaves 1.
  EXPECT_EQ(group_entry_count(s, "a"), 3u);
  edit_set_text(s.filter, "y");
  EXPECT_EQ(group_entry_count(s, "a"), 1u);
  edit_set_text(s.filter, "  CARD ");
  // Entry 1 is the scene card-list, which "  CARD " matches once trimmed and compared without
  // case.
  EXPECT_TRUE(story_matches_filter(s, 1));
  EXPECT_FALSE(story_matches_filter(s, 0));
  // The parent is the path up to the last slash, and a top-level group has none.
  EXPECT_EQ(group_parent("a/b/c"), std::optional<std::string_view>("a/b"));
  EXPECT_EQ(group_parent("a"), std::nullopt);
}

// Scene builders write one field and variant builders the other, so a test can tell which of them
// ran on the state it looks at.
struct Demo {
  std::string scene;
  std::string variant;
};

PlaygroundState scene_playground() {
  PlaygroundSpec<Demo> def;
  def.scene_variants = {{"Empty", "Settings", [](Demo& d) { d.variant = "empty"; }},
                        {"Full", "Settings", [](Demo& d) { d.variant = "full"; }}};
  std::vector<Scene<Demo>> scenes = {{"Intro", [](Demo& d) { d.scene = "intro"; }},
                                     {"Settings", [](Demo& d) { d.scene = "settings"; }}};
  // The last argument makes the state a scene is built on. Its "fresh" is overwritten by the
  // scene's builder.
  return playground_state_build(std::move(def), scenes, std::function<Demo()>([] { return Demo{"fresh", ""}; }));
}

// Valid only while a scene is on the stage and its state is a Demo; scene_instance is empty after
// closing. Call it again after an action instead of keeping the reference, since the action may
// replace the instance.
const Demo& on_stage(const PlaygroundState& s) {
  return *static_cast<const Demo*>(s.scene_instance->state.object.get());
}

TEST(PlaygroundActions, SelectingAScenePutsItOnTheStageOnItsOwnStateWithItsVariant) {
  PlaygroundState s = scene_playground();
  Demo running{"running", ""};
  const HandlerState r = HandlerState::of(running);
  // Opening by name ignores case, selects entry 1 and applies its first variant without being
  // asked for one.
  playground_apply_action(s, pa::Open{"settings"}, r);
  ASSERT_EQ(s.mode, PlaygroundMode::SceneLive);
  EXPECT_EQ(s.selected, 1u);
  EXPECT_EQ(on_stage(s).scene, "settings");
  EXPECT_EQ(on_stage(s).variant, "empty");
  // The generation rises by one when the variant changes, so an unchanged number shows that the
  // stage was left alone.
  const uint32_t generation = s.stage_generation;
  playground_apply_action(s, pa::SetVariant{1}, r);
  EXPECT_EQ(on_stage(s).variant, "full");
  EXPECT_EQ(s.stage_generation, generation + 1);
  playground_apply_action(s, pa::SetVariant{5}, r);  // no such variant: nothing
  EXPECT_EQ(s.stage_generation, generation + 1);
  playground_apply_action(s, pa::SelectEntry{0}, r);
  EXPECT_EQ(on_stage(s).scene, "intro");
  EXPECT_EQ(running.scene, "running");  // the running application is never touched
  // Closing resets the variants; opening again rebuilds the same entry.
  playground_apply_action(s, pa::Toggle{}, r);
  EXPECT_EQ(s.mode, PlaygroundMode::Closed);
  EXPECT_FALSE(s.scene_instance);
  // Settings stood at variant 1 before the playground closed.
  EXPECT_EQ(s.chosen_variants, (std::vector<uint64_t>{0, 0}));
  playground_apply_action(s, pa::Toggle{}, r);
  EXPECT_EQ(on_stage(s).scene, "intro");
}

// What the playground did to a live story's instances, in order.
struct Journal {
  // Shared between the test and the story's callbacks through a shared_ptr, so that the calls of
  // all instances end up in one ordered list.
  std::vector<std::string> lines;
};
// Keeps the variant index it was created with, and animating is what the story's active callback
// reports.
struct Counter {
  uint64_t variant = 0;
  int presses = 0;
  bool animating = false;
};

// The callbacks hold copies of the pointer, so the journal lives as long as the story does. The x
// trigger is declared before r, which lets a test see the playground reorder them.
PlaygroundStory counter_story(std::shared_ptr<Journal> j) {
  return live_story(LiveStoryDef<Counter>{
      .name = "Widgets/Counter",
      .variants = {"Small", "Large"},
      .triggers = {{U'x', "Animate"}, {U'r', "Restart"}},
      .create = [j](uint64_t v) { j->lines.push_back("create " + std::to_string(v)); return Counter{v, 0, false}; },
      .render = [](std::shared_ptr<Counter>, ViewCx&) { return El{}; },
      .active = [](const Counter& c) { return c.animating; },
      .fire_trigger = [j](Counter& c, char32_t k, double) {
        j->lines.push_back(std::string("fire ") + char(k));
        if (k == U'x') c.animating = true;
      },
      .leave = [j](Counter&) { j->lines.push_back("leave"); },
  });
}

// A live story's instance lives across selections (it only hears that it was left), is made
// again for a replay or a new variant, fires its triggers and says when the stage is live.
TEST(PlaygroundActions, ALiveStoryKeepsItsInstanceAcrossSelectionsAndIsMadeAgainForANewVariant) {
  auto j = std::make_shared<Journal>();
  PlaygroundState s = stories({"Pages/Home", "Widgets/Counter"});
  s.stories[1] = counter_story(j);
  // Live instances are kept in one slot per story, and stories() doesn't size that list. Without
  // scenes, story and entry numbers are the same here.
  s.live_stories.resize(2);
  Demo running;
  const HandlerState r = HandlerState::of(running);
  playground_apply_action(s, pa::Open{"Counter"}, r);
  // Opening makes the instance for variant 0 and then fires its r trigger, so the story starts as
  // if replayed.
  EXPECT_EQ(j->lines, (std::vector<std::string>{"create 0", "fire r"}));
  ASSERT_TRUE(s.live_stories[1]);
  // This second reference keeps the first instance alive. A later one can't get the same address,
  // so the inequality below really means a new instance.
  const LiveStory first = s.live_stories[1];
  EXPECT_EQ(entry_variant_names(s, 1), (std::vector<std::string>{"Small", "Large"}));
  std::vector<std::string> keys;
  for (const EntryTrigger& t : entry_triggers(s)) keys.push_back(t.label);
  EXPECT_EQ(keys, (std::vector<std::string>{"Restart", "Animate"})) << "the r trigger first, with its own label";
  EXPECT_FALSE(playground_live_active(s));
  playground_apply_action(s, pa::FireTrigger{U'x'}, r);
  EXPECT_TRUE(playground_live_active(s)) << "the story animates: the stage wants frames";
  // Selecting the page logs one "leave"; coming back logs nothing, neither a creation nor an r
  // trigger.
  playground_apply_action(s, pa::SelectEntry{0}, r);
  playground_apply_action(s, pa::SelectEntry{1}, r);
  EXPECT_EQ(s.live_stories[1], first) << "the same instance comes back";
  playground_apply_action(s, pa::SetVariant{1}, r);
  EXPECT_NE(s.live_stories[1], first);
  EXPECT_EQ(std::static_pointer_cast<Counter>(s.live_stories[1])->variant, 1u);
  // The one "leave" comes from the change of selection. Replacing the instance for variant 1 adds
  // none, just its creation and the r trigger.
  EXPECT_EQ(j->lines, (std::vector<std::string>{"create 0", "fire r", "fire x", "leave", "create 1", "fire r"}));
  playground_apply_action(s, pa::Back{}, r);
  EXPECT_FALSE(s.live_stories[1]) << "closing drops every live story";
  EXPECT_FALSE(playground_live_active(s));
}

TEST(PlaygroundActions, AnEmptyPlaygroundOpensTogglesAndReplaysWithoutAnEntry) {
  PlaygroundState s;
  Demo running;
  const HandlerState r = HandlerState::of(running);
  // The state has no entries, yet selected is 0, so an action has to check the count before it
  // uses the selection as an index. Entry 3 and group "a" don't exist either.
  for (PlaygroundAction a : std::vector<PlaygroundAction>{
           pa::Open{}, pa::Replay{}, pa::SetVariant{0}, pa::SelectEntry{3}, pa::FireTrigger{U'r'}, pa::Toggle{},
           pa::Toggle{}, pa::SetGroupCollapsed{"a", 2}, pa::OpenAt{"x", std::string("1")}, pa::Back{}})
    playground_apply_action(s, std::move(a), r);
  EXPECT_EQ(s.selected, 0u);
  EXPECT_TRUE(playground_list_rows(s).empty());
  // Choosing a variant reports failure here, as there is no entry to choose it for.
  EXPECT_FALSE(playground_apply_variant(s, std::nullopt, std::string("1")));
}

TEST(PlaygroundActions, CollapsingStoresTheListAndTheSelectionClimbsOutOfIt) {
  PlaygroundState s = stories({"a/b/x", "a/y", "c/z"});
  std::vector<std::vector<std::string>> stored;
  // Receives the full list of collapsed groups after a change, not just the group that changed.
  s.groups_writer = [&](std::vector<std::string> g) { stored.push_back(std::move(g)); };
  Demo running;
  const HandlerState r = HandlerState::of(running);
  playground_apply_action(s, pa::Open{}, r);
  // The selected entry a/b/x lies inside a, so its row disappears and the focus moves to the
  // header of a.
  playground_apply_action(s, pa::SetGroupCollapsed{"a", 1}, r);
  EXPECT_EQ(s.focused_group, std::optional<std::string>("a"));
  playground_apply_action(s, pa::SetGroupCollapsed{"c", 2}, r);
  playground_apply_action(s, pa::SelectEntry{2}, r);  // reveals c again
  // Three writes for three changes: a collapsed, c collapsed, and c opened again because its entry
  // was selected. Opening the playground wrote nothing.
  EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{{"a"}, {"a", "c"}, {"a"}}));
  EXPECT_EQ(s.focused_group, std::nullopt);
  edit_set_text(s.filter, "card");
  // While a filter is set, the rows don't follow the collapsed groups, and the stored list must
  // stay as it was.
  playground_apply_action(s, pa::SetGroupCollapsed{"c", 1}, r);  // ignored while filtering
  EXPECT_EQ(s.collapsed_groups, (std::vector<std::string>{"a"}));
}

KeyEvent pressed(Key k, bool control = false, bool shift = false) {
  KeyEvent e{std::move(k), {}};
  e.modifiers.control = control;
  e.modifiers.shift = shift;
  return e;
}

KeyEvent typed(const char* text) { return pressed(key::Text{WipingString(text)}); }

TEST(PlaygroundKeys, TheListRegionWalksRowsFoldsGroupsAndPassesWhatIsNotItsOwn) {
  PlaygroundState s = stories({"a/x", "a/y", "b/z"});
  s.mode = PlaygroundMode::Open;
  s.selected = 0;
  // Refers to s, so the selection, focused group or whole state that the test assigns later is
  // what the next key sees. The region defaults to neither stage nor side, which leaves the keys
  // to the list.
  auto act = [&](const KeyEvent& e, uint8_t region = kRegionElsewhere) {
    return playground_keys(s, e, region);
  };
  // Gives nothing for an outcome other than selecting an entry, so a wrong outcome fails the
  // comparison instead of throwing.
  auto selects = [](const PlaygroundKeyOutcome& o) -> std::optional<uint64_t> {
    const auto* a = std::get_if<key_outcome::Act>(&o);
    const auto* e = a ? std::get_if<pa::SelectEntry>(&a->action) : nullptr;
    return e ? std::optional<uint64_t>(e->entry) : std::nullopt;
  };
  // Rows: group a, x, y, group b, z.
  EXPECT_EQ(selects(act(pressed(key::Down{}))), 1u);
  // The keys above and below start from entry 0 as well, because an outcome doesn't move
  // s.selected by itself.
  EXPECT_EQ(selects(act(pressed(key::Down{}, true))), 2u) << "control+Down: the last entry";
  EXPECT_EQ(selects(act(typed("j"))), 1u);
  s.selected = 1;
  EXPECT_EQ(selects(act(typed("j"))), 2u) << "j skips the group row";
  EXPECT_EQ(selects(act(typed("k"))), 0u);
  EXPECT_TRUE(std::holds_alternative<key_outcome::Pass>(act(typed("r")))) << "a plain page has no Replay";
  EXPECT_TRUE(std::holds_alternative<key_outcome::Pass>(act(typed("2"))));
  EXPECT_TRUE(std::holds_alternative<key_outcome::Pass>(act(pressed(key::Home{}))));
  EXPECT_TRUE(std::holds_alternative<key_outcome::FocusFilter>(act(typed("/"))));
  EXPECT_TRUE(std::holds_alternative<key_outcome::EnterSide>(act(pressed(key::Tab{}))));
  EXPECT_TRUE(std::holds_alternative<key_outcome::ToStage>(act(pressed(key::Tab{}, false, true))));
  EXPECT_TRUE(std::holds_alternative<key_outcome::Pass>(act(pressed(key::Down{}), kRegionStage)));
  EXPECT_TRUE(std::holds_alternative<key_outcome::LeaveSide>(act(pressed(key::Escape{}), kRegionSide)));
  // With a header focused, Left acts on that group instead of on the selected entry.
  s.focused_group = "a";
  const auto folds = act(pressed(key::Left{}));
  const auto* a = std::get_if<key_outcome::Act>(&folds);
  ASSERT_TRUE(a);
  EXPECT_TRUE(std::holds_alternative<pa::SetGroupCollapsed>(a->action));
  EXPECT_TRUE(std::holds_alternative<key_outcome::Consume>(act(pressed(key::Right{}, false, true))))
      << "arrows never leave the list without control";
  s = stories({});
  s.mode = PlaygroundMode::Open;
  EXPECT_TRUE(std::holds_alternative<key_outcome::Consume>(act(pressed(key::Down{})))) << "an empty list uses arrows up";
}

// A live story is made with the playground's clock as the thread's time, and the time before
// comes back after it.
TEST(PlaygroundActions, ALiveStoryIsMadeAtThePlaygroundsTime) {
  PlaygroundState s = stories({"Widgets/Clock"});
  std::optional<TimeContext> seen;
  s.stories[0] = live_story(LiveStoryDef<Counter>{
      .name = "Widgets/Clock",
      .create = [&seen](uint64_t) { seen = time_context(); return Counter{}; },
      .render = [](std::shared_ptr<Counter>, ViewCx&) { return El{}; },
  });
  s.live_stories.resize(1);
  s.clock = 12.5;
  Demo running;
  // An outer time that differs from the playground's in both values shows that creation doesn't
  // use it, and that it is restored rather than cleared.
  const TimeContextScope outer(TimeContext{3, 0.5});
  playground_apply_action(s, pa::Open{"Clock"}, HandlerState::of(running));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->now, 12.5);
  // The step is a sixtieth of a second, not the 0.5 of the outer time.
  EXPECT_DOUBLE_EQ(seen->frame_step, 1.0 / 60);
  ASSERT_TRUE(time_context());
  EXPECT_EQ(time_context()->now, 3) << "the time before the creation is back";
}

// A routed key takes focus out and puts it back unless something was focused meanwhile.
TEST(PlaygroundFocus, TakenFocusComesBackOnlyToAnEmptyPlace) {
  FocusState f;
  EXPECT_FALSE(focus_take(f)) << "nothing focused: nothing taken";
  f.current = Focused{"side/slot", std::nullopt, 0};
  std::optional<Focused> taken = focus_take(f);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->key_path, "side/slot");
  ASSERT_TRUE(std::holds_alternative<Unfocused>(f.current));
  // Taking the focus leaves its key path behind as the last focused one.
  EXPECT_EQ(std::get<Unfocused>(f.current).last_focused, "side/slot");
  playground_slot_assign(f, taken);
  // The result is tested before it is dereferenced, so missing focus shows as an empty text.
  EXPECT_EQ(focused_key(f) ? *focused_key(f) : "", "side/slot");

  taken = focus_take(f);
  // Stands for a story that focuses its own button while the key is handled; the focus taken
  // before must then be dropped.
  f.current = Focused{"stage/button", std::nullopt, 0};
  playground_slot_assign(f, taken);
  EXPECT_EQ(*focused_key(f), "stage/button") << "what the story focused keeps focus";
}

}  // namespace
}  // namespace zarn::playground_model_test
