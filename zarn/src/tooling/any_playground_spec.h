#pragma once
// The playground an application declares, with its actions taking the application's state as
// an untyped pointer: what the runs build the playground from, whatever the state's type.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/runtime/playground_state/playground_state.h"
#include "zarn/src/shortcuts/keys.h"

namespace zarn {

struct AnyPlaygroundTrigger {
  std::string scene;
  std::string label;
  std::function<void(void* state)> action;
  char32_t key = 0;
};

struct AnyPlaygroundVariant {
  std::string name;
  std::string scene;
  std::function<void(void* state)> apply;
};

struct PlaygroundSideColumn {
  std::string scene;
  uint8_t focus_mode = 0;
};

struct PlaygroundStageDecl {
  std::string scene;
  uint8_t stage_kind = 0;
};

struct AnyPlaygroundSpec {
  bool enabled = true;
  std::vector<PlaygroundStory> stories;
  std::vector<AnyPlaygroundTrigger> triggers;
  std::vector<PlaygroundSideColumn> side_columns;
  std::vector<PlaygroundStageDecl> stages;
  std::vector<StageSize> stage_sizes;
  std::vector<AnyPlaygroundVariant> scene_variants;
  std::vector<std::string> group_order;        // top-level groups in the order the list shows them
  std::function<bool(const std::string&)> scene_filter;  // false: the scene is not listed
  // The saved panel widths; without either, windowed runs keep them in the application's
  // preferences.
  std::function<std::pair<float, float>()> widths_loader;
  std::function<void(float, float)> widths_writer;
  bool groups_collapsed_by_default = false;
  bool closed_bar = false;  // the closed playground shows a bar that opens it
  // The chord that opens and closes the playground from any mode; `open_shortcut_off` keeps it
  // on the closed bar only.
  std::optional<Shortcut> open_shortcut;
  bool open_shortcut_off = false;
  std::function<std::shared_ptr<void>(const void* running)> state_init_with_context;
  std::function<void(void* scene, void* running)> scene_sync;
  std::function<bool(const void* running)> state_is_dark;
  std::function<bool(void* scene)> scene_tick;
  std::function<bool(const void* running)> keys_first;
};

}  // namespace zarn
