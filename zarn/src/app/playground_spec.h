#pragma once
// The playground an application declares: its stories, the extras it hangs on its scenes
// (triggers, side columns, stages, variants), the stage sizes, the list's group order and
// filter, and where the panel widths are kept.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/tooling/any_playground_spec.h"

namespace zarn {

template <class State>
struct PlaygroundTrigger {
  std::string scene;
  std::string label;
  std::function<void(State&)> action;
  char32_t key = 0;
};

template <class State>
struct PlaygroundVariant {
  std::string name;
  std::string scene;
  std::function<void(State&)> apply;
};

template <class State>
struct PlaygroundSpec {
  bool enabled = true;
  std::vector<PlaygroundStory> stories;
  std::vector<PlaygroundTrigger<State>> triggers;
  std::vector<PlaygroundSideColumn> side_columns;
  std::vector<PlaygroundStageDecl> stages;
  std::vector<StageSize> stage_sizes;
  std::vector<PlaygroundVariant<State>> scene_variants;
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
  // A scene's fresh state made from the running one (else the initial state).
  std::function<State(const State& running)> state_init_with_context;
  // Carries a scene's state back into the running one when the scene is left or synced.
  std::function<void(State& scene, State& running)> scene_sync;
  // Whether the application's own look is dark: the playground's shell follows it.
  std::function<bool(const State& running)> state_is_dark;
  // Runs every turn on a shown scene's state; true when it changed it.
  std::function<bool(State& scene)> scene_tick;
  // True: the window's key filter sees keys before the playground's own keys.
  std::function<bool(const State& running)> keys_first;
};

// The declaration with its actions taking the state untyped.
template <class State>
AnyPlaygroundSpec playground_spec_erase(PlaygroundSpec<State> def) {
  AnyPlaygroundSpec any;
  any.enabled = def.enabled;
  any.stories = std::move(def.stories);
  for (auto& t : def.triggers) {
    std::function<void(void*)> action;
    if (t.action) action = [f = std::move(t.action)](void* s) { f(*static_cast<State*>(s)); };
    any.triggers.push_back({std::move(t.scene), std::move(t.label), std::move(action), t.key});
  }
  any.side_columns = std::move(def.side_columns);
  any.stages = std::move(def.stages);
  any.stage_sizes = std::move(def.stage_sizes);
  for (auto& v : def.scene_variants) {
    std::function<void(void*)> apply;
    if (v.apply) apply = [f = std::move(v.apply)](void* s) { f(*static_cast<State*>(s)); };
    any.scene_variants.push_back({std::move(v.name), std::move(v.scene), std::move(apply)});
  }
  any.group_order = std::move(def.group_order);
  any.scene_filter = std::move(def.scene_filter);
  any.widths_loader = std::move(def.widths_loader);
  any.widths_writer = std::move(def.widths_writer);
  any.groups_collapsed_by_default = def.groups_collapsed_by_default;
  any.closed_bar = def.closed_bar;
  any.open_shortcut = def.open_shortcut;
  any.open_shortcut_off = def.open_shortcut_off;
  if (auto f = std::move(def.state_init_with_context))
    any.state_init_with_context = [f = std::move(f)](const void* running) -> std::shared_ptr<void> {
      return std::make_shared<State>(f(*static_cast<const State*>(running)));
    };
  if (auto f = std::move(def.scene_sync))
    any.scene_sync = [f = std::move(f)](void* scene, void* running) {
      f(*static_cast<State*>(scene), *static_cast<State*>(running));
    };
  if (auto f = std::move(def.state_is_dark))
    any.state_is_dark = [f = std::move(f)](const void* running) { return f(*static_cast<const State*>(running)); };
  if (auto f = std::move(def.scene_tick))
    any.scene_tick = [f = std::move(f)](void* scene) { return f(*static_cast<State*>(scene)); };
  if (auto f = std::move(def.keys_first))
    any.keys_first = [f = std::move(f)](const void* running) { return f(*static_cast<const State*>(running)); };
  return any;
}

}  // namespace zarn
