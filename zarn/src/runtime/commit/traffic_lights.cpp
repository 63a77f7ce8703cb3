/*
 * Works out how much title-bar room the window buttons take and keeps it beside the declared mode,
 * position and flag, so that a declaration reports true only when the inset moved.
 */
#include "zarn/src/runtime/commit/traffic_lights.h"

namespace zarn {

float traffic_light_inset(uint8_t mode, float position, bool flag) {
  if (mode == 0 && !flag) return 0.0f;
  if (mode & 1) return position + 46.0f + 14.0f;
  return 67.0f;
}

bool titlebar_lights_declare(TitlebarChrome& t, std::optional<std::array<float, 2>> position, bool over_content) {
  if (t.light_mode == 2) return false;
  t.light_mode = position ? 1 : 0;
  t.light_position = position ? (*position)[0] : 0.0f;
  t.light_flag = over_content;
  // A position of 9 gives 9 + 46 + 14 = 69.
  const float inset = traffic_light_inset(t.light_mode, t.light_position, t.light_flag);
  if (inset == t.light_inset) return false;
  t.light_inset = inset;
  return true;
}

}  // namespace zarn
