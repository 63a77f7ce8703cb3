#pragma once
// The playground a runtime carries: the application's scenes and stories as one list of
// entries (scenes first, then stories), the scene extras resolved to scene indices, each
// entry's chosen variant, the panel widths and the queue of actions its controls and the launch
// hand it. The playground's turn applies the actions; building the state happens at launch.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <string>
#include <variant>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/edit/edit_state.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/playground_state/action.h"
#include "zarn/src/runtime/playground_state/story_window.h"

namespace zarn {

enum class PlaygroundMode : uint8_t { Closed = 0, Open = 1, SceneLive = 2 };

inline constexpr int32_t kLiveStory = 1;

class StoryObject;  // runtime/playground_state/story.h

// A live story's running instance: the playground keeps it and hands it back to its story.
using LiveStory = std::shared_ptr<void>;

// What a stage kind asks of the stage: a box of a size, a page that scrolls inside its box with
// a margin, or the whole stage area; any other value sizes the stage.
inline constexpr uint8_t kStageSized = 0, kStagePage = 1, kStageFill = 2;

struct StageBox {
  float width = 0;
  float height = 0;
};

struct PlaygroundStory {
  std::string name;              // "/" separates groups
  int32_t kind = 0;              // kLiveStory, or a plain entry the playground only lists
  std::shared_ptr<StoryObject> object;  // a live story's operations
  std::shared_ptr<const StoryWindow> window;  // what it declares of its window, if anything
};

// The scene extras, each naming its scene by index.
struct SceneTrigger {
  uint32_t scene = 0;
  std::string label;
  std::function<void(HandlerState)> action;  // on the scene's application state
  char32_t key = 0;
};
struct SideColumn {
  uint32_t scene = 0;
  uint8_t focus_mode = 0;  // 2: the side column takes keys
};
struct SceneStage {
  uint32_t scene = 0;
  uint8_t stage_kind = 0;
};
struct SceneVariant {
  std::string name;
  uint32_t scene = 0;
  std::function<void(HandlerState)> apply;
};

struct StageSize {
  std::string name;
  float width = 0;
  float height = 0;
};

// Panel widths: the story list's and the side panel's, in points.
inline constexpr float kSidebarWidthDefault = 200;
inline constexpr float kSideWidthDefault = 264;
inline constexpr float kSidebarWidthMin = 150, kSidebarWidthMax = 520;
inline constexpr float kSideWidthMin = 180, kSideWidthMax = 560;

// An application state the playground owns (a scene's own, apart from the running one).
struct OwnedState {
  std::shared_ptr<void> object;
  const std::type_info* type = nullptr;
  HandlerState handle() const { return {object.get(), type}; }
};

// The selected scene's own state while it is on the stage, and its trigger actions not yet due.
struct SceneInstance {
  OwnedState state;
  std::vector<std::pair<double, std::shared_ptr<const std::function<void(HandlerState)>>>> pending;
};

// Where keyboard focus sits: 0 elsewhere, 1 on the stage, 2 in the side column, 255 unknown.
inline constexpr uint8_t kRegionElsewhere = 0, kRegionStage = 1, kRegionSide = 2, kRegionUnknown = 255;
struct FocusPlace {
  std::optional<std::string> key;
  bool slot_focused = false;
  uint8_t region = kRegionElsewhere;
};

struct PlaygroundState {
  PlaygroundMode mode = PlaygroundMode::Closed;
  std::optional<SceneInstance> scene_instance;  // exactly while the mode is SceneLive
  EditState filter;  // the list's filter text, edited in the filter field
  std::vector<std::string> scenes;  // the application's scene names: entries 0 .. S-1
  std::vector<std::function<void(HandlerState)>> scene_setups;  // one per scene
  std::function<OwnedState()> state_init;  // a fresh application state
  // A scene's fresh state made from the running one, in place of `state_init`.
  std::function<OwnedState(HandlerState running)> state_init_with_context;
  // Carries a scene's state back into the running one when the scene is left or synced.
  std::function<void(HandlerState scene, HandlerState running)> scene_sync;
  // Whether the application's own look is dark; the shell follows it.
  std::function<bool(HandlerState running)> state_is_dark;
  // Runs on a shown scene's state every turn; true when it changed it. A scene on the stage
  // then always wants frames.
  std::function<bool(HandlerState scene)> scene_tick;
  // True: the application's window key filter sees keys before the playground's own keys.
  std::function<bool(HandlerState running)> keys_first;
  std::vector<PlaygroundStory> stories;  // entries S .. S+T-1
  std::vector<SceneTrigger> triggers;
  std::vector<SideColumn> side_columns;
  std::vector<SceneStage> stages;
  std::vector<SceneVariant> scene_variants;
  std::vector<StageSize> stage_sizes;
  std::vector<uint64_t> chosen_variants;  // one per entry, 0-based
  std::vector<LiveStory> live_stories;    // one per story; empty until the story is built
  std::vector<uint32_t> list_order;       // the entries as the list shows them
  uint32_t selected = 0;
  float sidebar_width = kSidebarWidthDefault;
  float side_width = kSideWidthDefault;
  std::function<void(float sidebar, float side)> widths_writer;
  std::vector<PlaygroundAction> actions;
  uint64_t stage_size_choice = 0;
  double clock = 0;
  float saved_time_scale = 1;
  std::vector<std::string> collapsed_groups;
  std::optional<std::string> focused_group;  // the list selection rests on this group instead
  std::function<std::vector<std::string>()> groups_loader;  // taken on the first turn with actions
  std::function<void(std::vector<std::string>)> groups_writer;
  bool groups_collapsed_by_default = false;
  FocusPlace focus_place;
  uint32_t stage_generation = 0;  // raised by every build of an entry; names the stage
  bool reduce_motion = false;
  bool key_routing = false;  // a forwarded key is on its way to the story
  uint8_t appearance_override = 2;  // 0 light, 1 dark, 2 the application's
  bool closed_bar = false;          // the closed playground shows a bar that opens it
  // The chord that opens and closes the playground: whether a key press is it, and how the
  // closed bar names it; absent when the application declares none.
  std::function<bool(const KeyEvent&)> open_shortcut_matches;
  std::string open_shortcut_label;
  bool open_shortcut_off = false;
  float drag_start_width = 0;       // the dragged panel's width when its drag began
};

size_t playground_entry_count(const PlaygroundState& s);
const std::string& playground_entry_name(const PlaygroundState& s, uint32_t entry);

// The entry's group prefixes, outermost first: "a/b/c" gives "a", "a/b"; a name without "/"
// sits in "Scenes" (a scene) or "Pages" (a story).
std::vector<std::string_view> playground_group_path(const PlaygroundState& s, uint32_t entry);

// `entries` regrouped: entries of one group together, in the order their group was first met;
// top-level groups ranked by `group_order` first.
std::vector<uint32_t> playground_entry_order(const PlaygroundState& s, const std::vector<uint32_t>& entries,
                                             const std::vector<std::string>& group_order);

// The first of `entries` the name designates: whole name or last segment, then the same
// without regard to ASCII case, then the name's slug.
std::optional<uint32_t> story_find(const PlaygroundState& s, std::string_view name,
                                   const std::vector<uint32_t>& entries);

std::vector<std::string> entry_variant_names(const PlaygroundState& s, uint32_t entry);

// Resolves a story (by name, else the selected entry) and a variant (a number from 1, else a
// name, exact then without regard to ASCII case) and records the choice; the error is the
// message a person reads.
Status playground_apply_variant(PlaygroundState& s, const std::optional<std::string>& story,
                                const std::optional<std::string>& variant);

// The story of an entry, when the entry is a live story.
StoryObject* entry_live_story(const PlaygroundState& s, uint32_t entry);
// The selected live story's instance slot, when the selected entry is a live story.
LiveStory* selected_live_slot(PlaygroundState& s);

// A saved width replaces the default only when it is a positive finite number; it is clamped
// to its panel's limits and rounded to whole points.
void playground_widths_restore(PlaygroundState& s, float sidebar, float side);

// The scene a playground extra names, found like a story among all scenes; none with the
// warning line when no scene answers to it.
std::optional<uint32_t> playground_check_scenes(const PlaygroundState& s, std::string_view scene);

// The stage size after the current choice: 1..n name the sizes, 0 the window's own size, so
// Phone, Tablet and the window take turns; a choice beyond the list comes back into range.
uint64_t playground_stage_size_next(const PlaygroundState& s);

}  // namespace zarn
