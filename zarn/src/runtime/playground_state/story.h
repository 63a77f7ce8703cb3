#pragma once
// A live story: a piece of view the playground runs on a state of its own. The playground
// creates an instance when the story is built (with its chosen variant), draws it on the stage,
// shows its side column, fires its triggers and hands it keys; it only keeps the instance, never
// looks inside. `live_story` (app/live_story.h) makes one from a few typed callbacks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/el/el.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/playground_state/playground_state.h"

namespace zarn {

struct StoryTrigger {
  char32_t key = 0;
  std::string label;
};

class StoryObject {
 public:
  virtual ~StoryObject() = default;
  // A fresh instance; `running` is the running application's state.
  virtual LiveStory create(HandlerState running, uint64_t variant) = 0;
  virtual El render(LiveStory& live, ViewCx& cx) = 0;
  // The story's own controls beside the stage; none leaves the side panel without a slot.
  virtual std::optional<El> side_column(LiveStory& live, bool slot_focused, ViewCx& cx) = 0;
  // The slot around the side column can hold focus and hands its keys to `key`.
  virtual bool side_column_takes_keys() const = 0;
  // The instance needs further frames (it animates or waits for a time).
  virtual bool active(const LiveStory& live) const = 0;
  // `time` is the playground's clock in seconds. A trigger fired from a key or a button of the
  // turn gets `cx` for what it asks of the runtime besides the change (an element kept in place
  // through the commit that makes it); one fired by the playground itself (a replay) gets none.
  virtual void fire_trigger(LiveStory& live, char32_t key, double time, Cx* cx) = 0;
  // Another entry is selected; the instance stays and may be shown again.
  virtual void leave(LiveStory& live) = 0;
  // What the story asks of the runtime as it is shown (opened, selected, built again for a
  // variant) and as it goes (another entry selected, the playground closed).
  virtual void show_requests(LiveStory&, Cx&) {}
  virtual void leave_requests(LiveStory&, Cx&) {}
  virtual std::vector<StoryTrigger> triggers() const = 0;
  virtual std::vector<std::string> variant_names() const = 0;
  // The stage's preferred size, which wins over the chosen stage size.
  virtual std::optional<StageBox> stage_size() const = 0;
  virtual uint8_t stage_kind() const = 0;
  // A key pressed while the story's side column slot holds focus; true when it took the key.
  virtual bool key(LiveStory& live, const KeyEvent& event, Cx& cx) = 0;
};

}  // namespace zarn
