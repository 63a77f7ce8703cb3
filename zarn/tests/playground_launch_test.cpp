// The playground at launch: whether a run gets one, the extras that name no scene, the saved
// panel widths, the story and variant it opens at, and the stage-size control.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "zarn/src/app/live_story.h"
#include "zarn/src/app/playground_launch.h"

namespace zarn::playground_launch_test {
namespace {

struct Demo {
  std::string scene;
};

std::vector<Scene<Demo>> scenes() {
  return {{"Intro", [](Demo& d) { d.scene = "intro"; }}, {"Settings", [](Demo& d) { d.scene = "settings"; }}};
}

// Entry numbers count the scenes first and then the stories in this order: Intro 0, Settings 1,
// Buttons/Primary 2, Primary 3, Welcome 4. The tests below rely on these numbers, so a new scene
// or story shifts them.
PlaygroundSpec<Demo> definition() {
  PlaygroundSpec<Demo> def;
  def.stories = {live_story(LiveStoryDef<int>{.name = "Buttons/Primary", .variants = {"Small", "Large"}}),
                 live_story(LiveStoryDef<int>{.name = "Primary"}), {"Welcome", 0, {}}};
  // Both variants belong to Settings although the second spells it in lower case, which makes them
  // variants 0 and 1 of entry 1.
  def.scene_variants = {{"Empty", "Settings", {}}, {"Full", "settings", {}}};
  def.stage_sizes = {{"Phone", 390, 844}, {"Tablet", 820, 1180}};
  def.group_order = {"Buttons"};  // the list starts at Buttons/Primary
  // Widths of its own: no preferences file is touched.
  def.widths_loader = [] { return std::pair(kSidebarWidthDefault, kSideWidthDefault); };
  def.widths_writer = [](float, float) {};
  return def;
}

// Holds ZARN_PLAYGROUND at one value for a scope, with null meaning unset. The destructor removes
// the variable, so a case can't pass its value on to the next.
struct Env {
  explicit Env(const char* value) {
    if (value)
      setenv("ZARN_PLAYGROUND", value, 1);
    else
      unsetenv("ZARN_PLAYGROUND");
  }
  ~Env() { unsetenv("ZARN_PLAYGROUND"); }
};

TEST(PlaygroundLaunch, WhichRunsGetAPlayground) {
  // An engaged ask stands for --playground, even when it names no story, and attached is the
  // expected result: whether the runtime ends up with a playground state.
  struct Case {
    const char* what;
    bool defined;
    bool enabled;
    std::optional<PlaygroundAsk> ask;
    const char* env;
    bool windowed;
    bool attached;
  };
  const std::vector<Case> cases = {
      {"windowed, nothing asked", true, true, std::nullopt, nullptr, true, true},
      {"ZARN_PLAYGROUND=0 turns it off", true, true, std::nullopt, "0", true, false},
      {"any other value is no story name", true, true, std::nullopt, "Intro", true, true},
      {"an empty value leaves it on", true, true, std::nullopt, "", true, true},
      {"--playground wins over ZARN_PLAYGROUND=0", true, true, PlaygroundAsk{}, "0", true, true},
      {"headless without --playground", true, true, std::nullopt, nullptr, false, false},
      {"headless ignores the variable", true, true, std::nullopt, "1", false, false},
      {"headless with --playground", true, true, PlaygroundAsk{}, nullptr, false, true},
      {"a disabled playground", true, false, PlaygroundAsk{}, nullptr, true, false},
      {"an application without one", false, true, PlaygroundAsk{"Primary"}, nullptr, true, false},
  };
  for (const Case& c : cases) {
    Env env(c.env);
    Runtime rt;
    std::optional<PlaygroundSpec<Demo>> def;
    if (c.defined) {
      def = definition();
      def->enabled = c.enabled;
    }
    ::testing::internal::CaptureStderr();
    // When the case defines no playground, def is still empty here, and even an ask that names a
    // story must then pass without a message.
    launch_playground_from_env(rt, std::move(def), scenes(), {}, "Demo", c.ask, std::nullopt, c.windowed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
    ASSERT_EQ(rt.playground_state != nullptr, c.attached) << c.what;
    // The assertion above has already settled that a missing state was expected, so the remaining
    // checks are skipped.
    if (!rt.playground_state) continue;
    const PlaygroundState& s = *rt.playground_state;
    EXPECT_EQ(s.mode, PlaygroundMode::Closed) << c.what << ": set up, not opened";
    // An ask leaves one action waiting in the queue, which is why the mode is still Closed; a
    // playground that is merely available queues nothing.
    EXPECT_EQ(s.actions.size(), c.ask ? 1u : 0u) << c.what;
    EXPECT_EQ(s.saved_time_scale, 1.0f);
  }
}

TEST(PlaygroundLaunch, HeadlessRunsKeepNoPreferencesAndWindowedOnesDo) {
  for (bool windowed : {false, true}) {
    Runtime rt;
    auto def = definition();
    // With the definition's own loader and writer removed, the launch has to choose them. The
    // no-op writer from definition() would otherwise make the headless check fail.
    def.widths_loader = {};
    def.widths_writer = {};
    // Keeps the windowed round away from the user's real preferences.
    setenv("ZARN_PREFS_DIR", ::testing::TempDir().c_str(), 1);
    launch_playground_from_env(rt, std::optional(std::move(def)), scenes(), {}, "Demo", PlaygroundAsk{}, std::nullopt,
                               windowed);
    unsetenv("ZARN_PREFS_DIR");
    ASSERT_TRUE(rt.playground_state);
    EXPECT_EQ(static_cast<bool>(rt.playground_state->widths_writer), windowed);
    EXPECT_EQ(rt.playground_state->sidebar_width, 200);
    EXPECT_EQ(rt.playground_state->side_width, 264);
  }
}

TEST(PlaygroundLaunch, ExtrasNamingNoSceneAreDroppedWithAWarning) {
  auto def = definition();
  // The second stage names no scene and is dropped, while the first and third both resolve to
  // scene 0. The kept stages stay in order, so s.stages[1] is the one of kind 3.
  def.stages = {{"Intro", 1}, {"Outro", 2}, {"intro", 3}};
  def.triggers = {{"Setings", "Reset", {}, U'r'}};
  def.side_columns = {{"Settings", 2}};
  ::testing::internal::CaptureStderr();
  PlaygroundState s = playground_state_build(std::move(def), scenes());
  // The warnings come with the trigger first and the stage second, although the stages were
  // assigned first above.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zarn: the playground has a trigger, side column or stage for Setings, which isn't one of AppSpec::scenes\n"
            "zarn: the playground has a trigger, side column or stage for Outro, which isn't one of AppSpec::scenes\n");
  ASSERT_EQ(s.stages.size(), 2u);
  EXPECT_EQ(s.stages[0].stage_kind, 1);
  EXPECT_EQ(s.stages[1].scene, 0u) << "found without regard to case";
  EXPECT_TRUE(s.triggers.empty());
  ASSERT_EQ(s.side_columns.size(), 1u);
  EXPECT_EQ(s.side_columns[0].scene, 1u);
  ASSERT_EQ(s.scene_variants.size(), 2u);
  EXPECT_EQ(entry_variant_names(s, 1), (std::vector<std::string>{"Empty", "Full"}));
}

TEST(PlaygroundLaunch, SavedWidthsAreUsedOnlyWhenPositiveAndFiniteClampedAndRounded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float sidebar, side;
    float want_sidebar, want_side;
  };
  // The cases pin the sidebar to 150..520 and the side column to 180..560, so 100 becomes 150 and
  // 600.4 becomes 560. Rounding turns 300.5 into 301 and 300.4 into 300. Zero, negative, NaN and
  // infinite widths give the defaults 200 and 264, each width on its own, but 1e-40 is positive
  // and is therefore clamped to 150.
  const std::vector<Case> cases = {
      {100, 600.4f, 150, 560},  {300.5f, 300.4f, 301, 300}, {1000, 179, 520, 180},
      {0, -5, 200, 264},        {nan, inf, 200, 264},      {1e-40f, 264, 150, 264},
  };
  for (const Case& c : cases) {
    auto def = definition();
    def.widths_loader = [c] { return std::pair(c.sidebar, c.side); };
    PlaygroundState s = playground_state_build(std::move(def), scenes());
    EXPECT_EQ(s.sidebar_width, c.want_sidebar) << c.sidebar;
    EXPECT_EQ(s.side_width, c.want_side) << c.side;
  }
}

TEST(PlaygroundLaunch, TheListGroupsEntriesAndRanksTopLevelGroups) {
  PlaygroundSpec<Demo> def;
  // With the two scenes in front, b/x is entry 2, a/y is 3 and b/z is 4.
  def.stories = {{"b/x", 0, {}}, {"a/y", 0, {}}, {"b/z", 0, {}}};
  def.scene_filter = [](const std::string& name) { return name != "Settings"; };
  // The definition is copied here, not moved, because it is built from again below with a group
  // order.
  PlaygroundState s = playground_state_build(def, scenes());
  EXPECT_EQ(s.list_order, (std::vector<uint32_t>{0, 2, 4, 3})) << "Intro, then b/x, b/z, a/y; Settings filtered";
  // Ranked groups come first in the order given and the others follow: a/y (3), then the scenes
  // group with Intro (0), then the unranked b with 2 and 4. The selection starts at the first
  // entry of that list, not at entry 0.
  def.group_order = {"a", "Scenes"};
  s = playground_state_build(def, scenes());
  EXPECT_EQ(s.list_order, (std::vector<uint32_t>{3, 0, 2, 4}));
  EXPECT_EQ(s.selected, 3u);
}

TEST(PlaygroundLaunch, TheOpenRequestFindsTheStoryAndVariant) {
  struct Case {
    std::optional<std::string> story, variant;
    uint32_t entry;
    uint64_t chosen;
  };
  // A number as variant text counts from 1 while the stored choice counts from 0, so "2" is stored
  // as 1 and "+1" as 0. "Primary" is the full name of entry 3 but also the last segment of entry
  // 2, and entry 2 is taken.
  const std::vector<Case> cases = {
      {"Primary", "2", 2, 1},            // the last segment of the earlier entry wins
      {"buttons-primary", "large", 2, 1},  // by slug; the variant by name without regard to case
      {"BUTTONS/PRIMARY", "+1", 2, 0},
      {"Settings", "2", 1, 1},
      {"Settings", "full", 1, 1},
      {std::nullopt, "2", 2, 1},           // no name: the selected entry, the list's first
  };
  for (const Case& c : cases) {
    PlaygroundState s = playground_state_build(definition(), scenes());
    Status done = playground_apply_variant(s, c.story, c.variant);
    ASSERT_TRUE(done) << c.story.value_or("-") << ": " << done.error();
    EXPECT_EQ(s.chosen_variants[c.entry], c.chosen) << c.story.value_or("-");
  }
}

TEST(PlaygroundLaunch, AnUnknownStoryOrVariantEndsTheRunWithStatusTwo) {
  struct Case {
    const char* story;
    const char* variant;
    const char* message;
  };
  // The first name has a blank where the slug has a hyphen, so it matches neither name nor slug.
  // The message names the entries in list order, which is why Buttons/Primary stands before the
  // scenes.
  const std::vector<Case> cases = {
      {"buttons primary", nullptr,
       "no story buttons primary in the playground; it has: Buttons/Primary, Intro, Settings, Primary, Welcome"},
      {"Buttons/Primary", "7", "no variant 7 of Buttons/Primary; it has: Small, Large"},
      {"Settings", "3", "no variant 3 of Settings; it has: Empty, Full"},
      {"Intro", "1", "Intro has no variants"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> variant;
    // A null pointer has to stay an empty optional, since a std::string can't be made from null.
    if (c.variant) variant = c.variant;
    // The launch ends the process, so each case runs in a child. The pattern is anchored at both
    // ends, so a further line on stderr would fail the case.
    EXPECT_EXIT(
        {
          Runtime rt;
          launch_playground_from_env(rt, std::optional(definition()), scenes(), {}, "Demo", PlaygroundAsk{c.story},
                                     variant, false);
        },
        ::testing::ExitedWithCode(2), std::string("^") + c.message + "\n$")
        << c.story;
  }
}

TEST(PlaygroundLaunch, ASuccessfulOpenRequestQueuesTheOpeningAtItsStory) {
  // Both rounds end at entry 2: "Primary" finds it by its last segment, and no name takes the
  // first entry of the list.
  for (const std::optional<std::string>& story : {std::optional<std::string>("Primary"), std::optional<std::string>()}) {
    Runtime rt;
    launch_playground_from_env(rt, std::optional(definition()), scenes(), {}, "Demo", PlaygroundAsk{story},
                               std::optional<std::string>("Large"), false);
    ASSERT_TRUE(rt.playground_state);
    const PlaygroundState& s = *rt.playground_state;
    ASSERT_EQ(s.actions.size(), 1u);
    // The action carries the request as it was given, empty when no story was named. The variant,
    // in contrast, is already stored before that action runs.
    EXPECT_EQ(std::get<playground_action::Open>(s.actions[0]).story, story);
    EXPECT_EQ(s.chosen_variants[2], 1u) << "Large, of the entry the story names or the first one";
    EXPECT_EQ(s.mode, PlaygroundMode::Closed) << "the first turn opens it";
  }
}

TEST(PlaygroundStageSize, TheControlStepsThroughTheSizesAndTheWindowsOwn) {
  PlaygroundState s;
  EXPECT_EQ(playground_stage_size_next(s), 0u) << "no sizes: the window's own";
  s.stage_sizes = {{"Phone", 390, 844}, {"Tablet", 820, 1180}, {"Desk", 1280, 800}};
  std::vector<uint64_t> asked;
  // Choice 0 is the window's own size and 1 to 3 are the listed ones, four positions in all. The
  // results agree with adding one and taking the remainder by four: 3 gives 0, and 9 gives 10 mod
  // 4 = 2.
  for (uint64_t current : {0, 1, 2, 3, 9}) {
    s.stage_size_choice = current;
    asked.push_back(playground_stage_size_next(s));
  }
  EXPECT_EQ(asked, (std::vector<uint64_t>{1, 2, 3, 0, 2})) << "a choice beyond the list comes back into range";
}

}  // namespace
}  // namespace zarn::playground_launch_test
