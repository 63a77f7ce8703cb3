/*
 * Decides from the stage's state alone which callbacks or timers count as work; kStageNone never
 * has any.
 */
#include "zarn/src/runtime/playground/stage.h"

namespace zarn {

bool playground_has_work(const PlaygroundStage& stage) {
  if (stage.state == kStageStory) return static_cast<bool>(stage.story_controller) || !stage.timers.empty();
  return stage.state == kStageItem && static_cast<bool>(stage.item_turn);
}

}  // namespace zarn
