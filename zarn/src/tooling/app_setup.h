#pragma once
// The window runtime every run of an application starts with: the text context for the
// application's fonts, the runtime's viewport, appearance and accent colours, then the
// application's start callback.
#include <functional>
#include <memory>
#include <string>

#include "zarn/src/runtime/forward.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

struct RuntimeSetup {
  std::string font_family;         // empty: Inter
  std::string second_font_family;  // empty: the first
  float width = 0, height = 0;     // logical px
  float scale = 1;
  bool dark = false;
  // Run last with the runtime's state and the run's waker, which the application's threads
  // call from anywhere to ask for a turn.
  std::function<void(void* state, std::shared_ptr<const std::function<void()>>)> start;
  std::function<void()> waker;
};

// The text context for the families, with the built-in faces; marks "text.begin" and
// "text.fonts" around it.
std::unique_ptr<TextState> app_text_context(const RuntimeSetup& setup);

// The runtime's starting values: its text context, viewport (the motion's pixel scale at least
// 1), appearance, accent colours and its number in the process; then the start callback with
// the state already in `rt.state` (marks "app.setup" and "app.setup.done" around it).
void app_runtime_setup(Runtime& rt, TextState& text, const RuntimeSetup& setup);

}  // namespace zarn
