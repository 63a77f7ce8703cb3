#pragma once
// What a window's turn uses of an attached playground stage: the story's state, its timed steps
// and per-turn controller, the selected stage item's turn, and the records playground controls
// hand over. The playground itself fills and reads them.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zarn/src/runtime/cx.h"
#include "zarn/src/runtime/input/turn_effects.h"

namespace zarn {

// A story step due at `time` (runtime seconds); it runs with the story's state in the context.
struct StoryTimer {
  double time = 0;
  std::function<void(Cx&, double time)> run;
};

inline constexpr uint8_t kStageNone = 0;
inline constexpr uint8_t kStageItem = 1;
inline constexpr uint8_t kStageStory = 2;

// At most this many timed steps run in one turn; the rest bring the next turn at once.
inline constexpr size_t kStoryTimersPerTurn = 64;

struct PlaygroundStage {
  uint8_t state = kStageNone;
  double time = 0;  // runtime seconds, set by every turn that gives the stage work
  HandlerState story_state;
  std::vector<StoryTimer> timers;
  std::function<bool(Cx&, double now)> story_controller;  // true: it changed the story
  std::function<bool(Cx&, double now)> item_turn;         // the selected stage item's turn
  std::vector<std::shared_ptr<StageEvent>> records;       // handed over by playground controls
};

// A story is selected with a controller or timers, or a stage item is selected with a turn.
bool playground_has_work(const PlaygroundStage& stage);

}  // namespace zarn
