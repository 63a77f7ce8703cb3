/*
 * Builds the type-erased playground state of an app from its spec and scenes, and installs it in
 * the runtime when the run calls for it. Handlers wrapped here carry the state's type_info and are
 * checked against it at each call, so a mismatch ends in fatal instead of a wrong cast.
 * playground_request_check builds a throwaway state to validate a request;
 * launch_playground_from_env builds the one that is kept, through the same build and variant
 * steps.
 */
#include "zarn/src/tooling/playground_launch.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/playground/prefs.h"
#include "zarn/src/playground/shortcut_label.h"
#include "zarn/src/runtime/playground_state/rows.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {

// An empty handler stays empty, so its absence can still be tested. The type_info objects are
// compared by value, since one type may have several of them at different addresses.
std::function<void(HandlerState)> playground_state_action(std::function<void(void*)> f, const std::type_info* type) {
  if (!f) return {};
  return [f = std::move(f), type](HandlerState s) {
    if (!s.object || !s.type || !type || *s.type != *type) fatal("handler registered for a different state type than the app's");
    f(s.object);
  };
}

// Order matters: scenes and stories go in first because the lookups and counts further down take
// the half-built state. The build moves parts out of def along the way.
PlaygroundState playground_state_build(AnyPlaygroundSpec def, const std::vector<AnyScene>& scenes,
                                       const std::type_info* type, std::function<std::shared_ptr<void>()> new_state) {
  PlaygroundState s;
  for (const AnyScene& scene : scenes) {
    s.scenes.push_back(scene.name);
    s.scene_setups.push_back(playground_state_action(scene.apply, type));
  }
  s.state_init = [init = std::move(new_state), type] { return OwnedState{init(), type}; };
  s.closed_bar = def.closed_bar;
  if (def.open_shortcut) {
    const Shortcut chord = *def.open_shortcut;
    s.open_shortcut_matches = [chord](const KeyEvent& e) { return shortcut_matches_key(chord, e); };
    s.open_shortcut_label = shortcut_label(chord);
  }
  s.open_shortcut_off = def.open_shortcut_off;
  s.groups_collapsed_by_default = def.groups_collapsed_by_default;
  s.stories = std::move(def.stories);
  s.live_stories.resize(s.stories.size());
  // The hooks check the state they are given, as typed handlers do.
  auto typed = [type](HandlerState h) {
    if (!h.object || !h.type || !type || *h.type != *type) fatal("handler registered for a different state type than the app's");
    return h.object;
  };
  // A hook the spec leaves out stays empty here as well, rather than becoming a wrapper that would
  // throw std::bad_function_call when called.
  if (auto f = std::move(def.state_init_with_context))
    s.state_init_with_context = [f = std::move(f), typed, type](HandlerState running) {
      return OwnedState{f(typed(running)), type};
    };
  if (auto f = std::move(def.scene_sync))
    s.scene_sync = [f = std::move(f), typed](HandlerState scene, HandlerState running) { f(typed(scene), typed(running)); };
  if (auto f = std::move(def.state_is_dark))
    s.state_is_dark = [f = std::move(f), typed](HandlerState running) { return f(typed(running)); };
  if (auto f = std::move(def.scene_tick))
    s.scene_tick = [f = std::move(f), typed](HandlerState scene) { return f(typed(scene)); };
  if (auto f = std::move(def.keys_first))
    s.keys_first = [f = std::move(f), typed](HandlerState running) { return f(typed(running)); };
  // A trigger is kept only if its scene yields an index, which is stored in place of t.scene; side
  // columns, stages and variants follow the same rule.
  for (auto& t : def.triggers)
    if (auto i = playground_check_scenes(s, t.scene))
      s.triggers.push_back({*i, std::move(t.label), playground_state_action(std::move(t.action), type), t.key});
  for (const auto& c : def.side_columns)
    if (auto i = playground_check_scenes(s, c.scene)) s.side_columns.push_back({*i, c.focus_mode});
  for (const auto& st : def.stages)
    if (auto i = playground_check_scenes(s, st.scene)) s.stages.push_back({*i, st.stage_kind});
  for (auto& v : def.scene_variants)
    if (auto i = playground_check_scenes(s, v.scene))
      s.scene_variants.push_back({std::move(v.name), *i, playground_state_action(std::move(v.apply), type)});
  s.stage_sizes = std::move(def.stage_sizes);
  s.chosen_variants.assign(playground_entry_count(s), 0);
  std::vector<uint32_t> entries;
  // The filter limits which scenes are listed, not their numbers: with 3 scenes and the second
  // filtered out, the entries are 0 and 2.
  for (uint32_t i = 0; i < s.scenes.size(); ++i)
    if (!def.scene_filter || def.scene_filter(s.scenes[i])) entries.push_back(i);
  // Stories are numbered after all scenes, listed or not: with 3 scenes, the first story is entry
  // 3.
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

// Only the exact value 0 counts as off; an unset variable does not.
bool playground_env_off() {
  const char* v = std::getenv("ZARN_PLAYGROUND");
  return v && std::strcmp(v, "0") == 0;
}

void playground_request_check(const AnyAppSpec& spec, const std::optional<PlaygroundAsk>& ask,
                              const std::optional<std::string>& variant) {
  if (!ask || !spec.playground || !spec.playground->enabled) return;
  AnyPlaygroundSpec def = *spec.playground;
  // The build calls widths_loader at once; clearing it keeps a mere check from loading widths.
  def.widths_loader = {};
  PlaygroundState s = playground_state_build(std::move(def), spec.scenes, spec.state_type, spec.new_state);
  std::optional<std::string> story = ask->story;
  if (story && story->empty()) story.reset();
  if (Status applied = playground_apply_variant(s, story, variant); !applied) usage_error_exit(applied.error());
}

void launch_playground_from_env(Runtime& rt, std::optional<AnyPlaygroundSpec> def, const std::vector<AnyScene>& scenes,
                                const std::type_info* type, std::function<std::shared_ptr<void>()> new_state,
                                const std::string& title, const std::optional<PlaygroundAsk>& ask,
                                const std::optional<std::string>& variant, bool windowed) {
  if (!def || !def->enabled) return;
  // An explicit request also works without a window and wins over the environment variable;
  // without one, only windowed runs get a playground.
  if (!ask && (!windowed || playground_env_off())) return;
  // If the app supplies either hook, neither is replaced, so its own loader or writer is not
  // paired with one from the prefs.
  if (windowed && !def->widths_loader && !def->widths_writer) {
    auto [loader, writer] = playground_prefs_hooks(title);
    def->widths_loader = std::move(loader);
    def->widths_writer = std::move(writer);
  }
  auto s = std::make_unique<PlaygroundState>(
      playground_state_build(std::move(*def), scenes, type, std::move(new_state)));
  if (ask) {
    std::optional<std::string> story = ask->story;
    if (story && story->empty()) story.reset();
    if (Status applied = playground_apply_variant(*s, story, variant); !applied) usage_error_exit(applied.error());
    // Comes after the variant step because it moves story, which that step still reads.
    s->actions.emplace_back(playground_action::Open{std::move(story)});
  }
  rt.playground_state = std::move(s);
}

}  // namespace zarn
