/*
 * Decides whether the stage needs turns without input and runs such a turn for a shown scene.
 * Queued actions count as activity even before they are due, so turns keep coming until their time
 * arrives.
 */
#include "zarn/src/runtime/playground_state/live.h"

#include <algorithm>

#include "zarn/src/runtime/playground_state/story.h"

namespace zarn {
namespace {

constexpr double kDueSlack = 1e-6;  // an action due within a microsecond runs in this turn

}  // namespace

bool playground_live_active(const PlaygroundState& s) {
  switch (s.mode) {
    case PlaygroundMode::Closed:
      return false;
    case PlaygroundMode::SceneLive:
      return s.scene_tick || (s.scene_instance && !s.scene_instance->pending.empty());
    case PlaygroundMode::Open:
      break;
  }
  const StoryObject* story = entry_live_story(s, s.selected);
  if (!story) return false;
  // entry_live_story answered, so `selected` is at least the scene count and this can't wrap.
  const size_t at = s.selected - s.scenes.size();
  return at < s.live_stories.size() && s.live_stories[at] && story->active(s.live_stories[at]);
}

bool playground_stage_tick(PlaygroundState& s, double now) {
  if (s.mode != PlaygroundMode::SceneLive || !s.scene_instance) return false;
  bool changed = false;
  auto& pending = s.scene_instance->pending;
  // Stable, so actions with equal times keep their queue order.
  std::stable_sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // With `now` at 2.0, an action at 2.0000005 runs and one at 2.1 stays queued.
  size_t due = 0;
  while (due < pending.size() && pending[due].first <= now + kDueSlack) ++due;
  // An action may fire another trigger: it joins the queue for the next turn.
  std::vector<std::pair<double, std::shared_ptr<const std::function<void(HandlerState)>>>> run(
      pending.begin(), pending.begin() + ptrdiff_t(due));
  pending.erase(pending.begin(), pending.begin() + ptrdiff_t(due));
  const HandlerState scene = s.scene_instance->state.handle();
  for (auto& [time, action] : run)
    if (action && *action) {
      (*action)(scene);
      changed = true;
    }
  // The hook stands left of `||` so that it still runs when an action has already set `changed`.
  if (s.scene_tick && s.scene_instance) changed = s.scene_tick(s.scene_instance->state.handle()) || changed;
  return changed;
}

}  // namespace zarn
