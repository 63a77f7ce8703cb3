#pragma once
// The playground's set-up at launch: whether this run has one
// (windowed runs do unless ZARN_PLAYGROUND is "0" and no --playground was given; headless runs
// only with --playground), the extras checked against the application's scenes, the saved
// panel widths, and the story and variant --playground and --variant open it at.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/app/app_spec.h"
#include "zarn/src/app/playground_spec.h"
#include "zarn/src/playground/shortcut_label.h"
#include "zarn/src/playground/prefs.h"
#include "zarn/src/runtime/playground/playground_state.h"
#include "zarn/src/runtime/playground/rows.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {

template <class State>
std::function<void(HandlerState)> playground_state_action(std::function<void(State&)> f) {
  if (!f) return {};
  return [f = std::move(f)](HandlerState s) {
    if (!s.object || !s.type || *s.type != typeid(State)) fatal("handler registered for a different state type than the app's");
    f(*static_cast<State*>(s.object));
  };
}

// The state built from the declaration; extras naming no scene are dropped with a warning.
template <class State>
PlaygroundState playground_state_build(PlaygroundSpec<State> def, const std::vector<Scene<State>>& scenes,
                                       std::function<State()> initial_state = {}) {
  PlaygroundState s;
  for (const Scene<State>& scene : scenes) {
    s.scenes.push_back(scene.name);
    s.scene_setups.push_back(playground_state_action<State>(scene.apply));
  }
  s.state_init = [init = std::move(initial_state)] {
    return OwnedState{std::make_shared<State>(init ? init() : State{}), &typeid(State)};
  };
  s.closed_bar = def.closed_bar;
  if (def.open_shortcut) {
    const Shortcut chord = *def.open_shortcut;
    s.open_shortcut_matches = [chord](const KeyEvent& e) { return shortcut_matches_key(chord, e); };
    s.open_shortcut_label = shortcut_label(chord);
  }
  s.open_shortcut_off = def.open_shortcut_off;
  s.groups_collapsed_by_default = def.groups_collapsed_by_default;
  s.stories = std::move(def.stories);
  for (auto& t : def.triggers)
    if (auto i = playground_check_scenes(s, t.scene))
      s.triggers.push_back({*i, std::move(t.label), playground_state_action<State>(std::move(t.action)), t.key});
  for (const auto& c : def.side_columns)
    if (auto i = playground_check_scenes(s, c.scene)) s.side_columns.push_back({*i, c.focus_mode});
  for (const auto& st : def.stages)
    if (auto i = playground_check_scenes(s, st.scene)) s.stages.push_back({*i, st.stage_kind});
  for (auto& v : def.scene_variants)
    if (auto i = playground_check_scenes(s, v.scene))
      s.scene_variants.push_back({std::move(v.name), *i, playground_state_action<State>(std::move(v.apply))});
  s.stage_sizes = std::move(def.stage_sizes);
  s.chosen_variants.assign(playground_entry_count(s), 0);
  std::vector<uint32_t> entries;
  for (uint32_t i = 0; i < s.scenes.size(); ++i)
    if (!def.scene_filter || def.scene_filter(s.scenes[i])) entries.push_back(i);
  for (size_t i = 0; i < s.stories.size(); ++i) entries.push_back(uint32_t(s.scenes.size() + i));
  s.list_order = playground_entry_order(s, entries, def.group_order);
  s.selected = s.list_order.empty() ? 0 : s.list_order.front();
  if (s.groups_collapsed_by_default)
    for (std::string_view g : playground_all_groups(s)) s.collapsed_groups.emplace_back(g);
  if (def.widths_loader) {
    const auto [sidebar, side] = def.widths_loader();
    playground_widths_restore(s, sidebar, side);
  }
  s.widths_writer = std::move(def.widths_writer);
  return s;
}

// Whether ZARN_PLAYGROUND turns the playground off: only the exact value "0" does.
inline bool playground_env_off() {
  const char* v = std::getenv("ZARN_PLAYGROUND");
  return v && std::strcmp(v, "0") == 0;
}

// The story and variant --playground and --variant name, checked before any window opens, so
// that a run without a display refuses them the same way.
template <class State>
void playground_request_check(const AppSpec<State>& spec, const std::optional<PlaygroundAsk>& ask,
                              const std::optional<std::string>& variant) {
  if (!ask || !spec.playground || !spec.playground->enabled) return;
  PlaygroundSpec<State> def = *spec.playground;
  def.widths_loader = {};
  PlaygroundState s = playground_state_build(std::move(def), spec.scenes);
  std::optional<std::string> story = ask->story;
  if (story && story->empty()) story.reset();
  if (Status applied = playground_apply_variant(s, story, variant); !applied) usage_error_exit(applied.error());
}

// Attaches the run's playground to the runtime, or nothing; an unknown story or variant ends
// the process with a usage error.
template <class State>
void launch_playground_from_env(Runtime& rt, std::optional<PlaygroundSpec<State>> def,
                                const std::vector<Scene<State>>& scenes, std::function<State()> initial_state,
                                const std::string& title,
                                const std::optional<PlaygroundAsk>& ask, const std::optional<std::string>& variant,
                                bool windowed) {
  if (!def || !def->enabled) return;
  if (!ask && (!windowed || playground_env_off())) return;
  if (windowed && !def->widths_loader && !def->widths_writer) {
    auto [loader, writer] = playground_prefs_hooks(title);
    def->widths_loader = std::move(loader);
    def->widths_writer = std::move(writer);
  }
  auto s = std::make_unique<PlaygroundState>(playground_state_build(std::move(*def), scenes, std::move(initial_state)));
  if (ask) {
    std::optional<std::string> story = ask->story;
    if (story && story->empty()) story.reset();
    if (Status applied = playground_apply_variant(*s, story, variant); !applied) usage_error_exit(applied.error());
    s->actions.emplace_back(playground_action::Open{std::move(story)});
  }
  rt.playground_state = std::move(s);
}

}  // namespace zarn
