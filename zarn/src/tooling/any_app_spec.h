#pragma once
// The application as the runs take it, its state behind an untyped pointer: one windowed host,
// tool window and headless run serve every state type. app/app_spec.h erases an AppSpec into it.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "zarn/src/app_queue/update_queue.h"
#include "zarn/src/el/el.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/platform/window_options.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/frame_observer.h"
#include "zarn/src/runtime/records/frame_times.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/tooling/any_playground_spec.h"
#include "zarn/src/window/app_host.h"
#include "zarn/src/window/handle.h"

namespace zarn {

struct FrameHook;

struct AnyScene {
  std::string name;
  std::function<void(void* state)> apply;  // puts the given state into the scene
};

// A picture the application ships, by the name the desktop knows it under (not the atlas's
// IconEntry: one name for two records breaks the one-definition rule).
struct AppIcon {
  std::string name;
  std::string_view svg;
};

// The members mean what AppSpec's do; `state` is the state `new_state` made.
struct AnyAppSpec {
  std::string title;
  const std::type_info* state_type = nullptr;
  // The initial state (the application's, else a default one), owned with its own deleter.
  std::function<std::shared_ptr<void>()> new_state;
  bool has_initial_state = false;  // the application gives its initial state
  std::function<El(void* state, Cx&)> view;
  std::vector<AnyScene> scenes;
  std::string font_family;
  std::string second_font_family;
  LogicalSize window_size;
  std::optional<LogicalSize> second_size;
  bool fit_height_to_content = false;
  std::vector<AppIcon> icons;

  std::function<void(void* state, std::shared_ptr<const Waker>)> start;
  std::function<bool(void* state, TurnEffects&)> per_turn;
  std::function<bool(void* state, const Key&, TurnEffects&)> key_filter;
  std::function<void(void* state, const Modifiers&, TurnEffects&)> modifiers_hook;

  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  WindowFlags window_flags;
  MonitorTarget overlay_monitor;
  std::optional<OverlayPlacement> overlay_placement;
  bool open_at_start = true;
  bool hide_on_close = false;
  std::function<void(void* state, bool focused, TurnEffects&)> focus_hook;
  std::function<void(void* state, Cx&)> exit_hook;
  std::function<void(void* state, Cx&)> quit_hook;
  std::function<bool(void* state, bool visible_exists)> reopen_hook;
  std::function<bool(void* state, bool flag, Cx&, double clock)> pass_hook;
  bool reopen_excluded = false;

  std::function<void(void* state, const std::string& window_key)> on_ready;
  std::function<void(void* state, const FrameTimes&)> frame_callback;
  std::shared_ptr<FrameHook> frame_hook;
  bool linear_target = true;
  std::optional<std::array<float, 2>> traffic_light_position;
  bool traffic_lights_over_content = false;

  std::optional<AnyPlaygroundSpec> playground;
  std::function<void(Runtime&)> before_host_operation;
  std::function<void(Runtime&)> after_host_operation;
  FrameObserverFn frame_observer;
  std::vector<ExtraHost> extra_hosts;
  std::function<void(WindowHandle)> window_created;
  std::function<void(WindowHandle)> window_attached;

  std::shared_ptr<UpdateQueue> queue;
};

// The handler state of an application state, typed by its state_type.
inline HandlerState any_state_handle(const AnyAppSpec& spec, void* state) { return {state, spec.state_type}; }

struct StoryWindow;
struct ToolingArgs;
// What the story a run opens (--playground NAME) declares of its window, if anything.
const StoryWindow* opened_story_window(const AnyAppSpec& spec, const ToolingArgs& options);

}  // namespace zarn
