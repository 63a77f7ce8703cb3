/*
 * Builds the list of triggers for the selected entry, from the scene triggers or from the live
 * story's own, with the one on "r" moved or added at the front.
 */
#include "zarn/src/runtime/playground_state/triggers.h"

#include <algorithm>

#include "zarn/src/runtime/playground_state/story.h"

namespace zarn {

std::vector<EntryTrigger> entry_triggers(const PlaygroundState& s) {
  std::vector<EntryTrigger> out;
  const bool story = s.selected >= s.scenes.size() && s.selected < playground_entry_count(s);
  // A plain page returns here with an empty list, before Replay is added below.
  if (story && s.stories[s.selected - s.scenes.size()].kind != kLiveStory) return out;
  if (!story) {
    for (const SceneTrigger& t : s.triggers)
      if (t.scene == s.selected) out.push_back({t.key, t.label});
  } else if (const size_t at = s.selected - s.scenes.size(); at < s.live_stories.size() && s.live_stories[at]) {
    for (StoryTrigger& t : entry_live_story(s, s.selected)->triggers()) out.push_back({t.key, std::move(t.label)});
  }
  // The others keep their order: triggers on x, r, y come out as r, x, y.
  auto r = std::find_if(out.begin(), out.end(), [](const EntryTrigger& t) { return t.key == U'r'; });
  if (r != out.end()) {
    EntryTrigger first = *r;
    out.erase(r);
    out.insert(out.begin(), first);
  } else {
    out.insert(out.begin(), EntryTrigger{U'r', "Replay"});
  }
  return out;
}

}  // namespace zarn
