/*
 * Lists the selected entry's key triggers with 'r' in front, adding it when the scene has none;
 * stories that are not live get none.
 */
#include "zarn/src/runtime/playground/triggers.h"

#include <algorithm>

namespace zarn {

std::vector<EntryTrigger> entry_triggers(const PlaygroundState& s) {
  std::vector<EntryTrigger> out;
  // Entries number the scenes first: with 3 scenes, entry 4 is stories[1].
  const bool story = s.selected >= s.scenes.size() && s.selected < playground_entry_count(s);
  if (story && s.stories[s.selected - s.scenes.size()].kind != kLiveStory) return out;
  if (!story)
    for (const SceneTrigger& t : s.triggers)
      if (t.scene == s.selected) out.push_back({t.key, t.label});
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
