#include "zarn/src/runtime/window_chrome.h"

#include "zarn/src/runtime/commit/traffic_lights.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

void runtime_traffic_lights_set(Runtime& rt, std::optional<std::array<float, 2>> position, bool over_content,
                                bool undecorated) {
  // Declaring none leaves the title-bar state at no buttons, so each commit's finish keeps 0.
  if (undecorated) position.reset(), over_content = false;
  (void)titlebar_lights_declare(rt.commit.titlebar, position, over_content);
  runtime_titlebar_inset_follow(rt);
}

void runtime_titlebar_inset_follow(Runtime& rt) {
  const float inset = rt.commit.titlebar.light_inset;
  if (rt.request.chrome[0] == inset) return;
  rt.request.chrome[0] = inset;
  rt.rebuild_needed = true;
}

}  // namespace zarn
