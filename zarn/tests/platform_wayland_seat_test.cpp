// Which video drivers SDL may still try once Wayland is ruled out.
#include <gtest/gtest.h>

#include "zarn/src/platform/wayland_seat.h"

namespace zarn::platform_wayland_seat_test {
namespace {

TEST(VideoDriversWithoutWayland, WaylandLeavesTheListAndAListOfWaylandAloneLeavesNone) {
  struct Case {
    const char* asked;
    std::optional<std::string> left;
    bool may_use_wayland;
  };
  const Case cases[] = {
      {nullptr, "x11", true},  // SDL's own order starts with X11
      {"", "x11", true},
      {"wayland", std::nullopt, true},
      {"WAYLAND", std::nullopt, true},
      {"wayland,x11", "x11", true},
      {"x11,wayland,kmsdrm", "x11,kmsdrm", true},
      {"x11", "x11", false},
      {"x11,,offscreen", "x11,offscreen", false},
      // SDL matches whole entries, so these are other names.
      {"waylandx", "waylandx", false},
      {" wayland", " wayland", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked ? c.asked : "(unset)");
    EXPECT_EQ(video_drivers_without_wayland(c.asked), c.left);
    EXPECT_EQ(video_drivers_may_use_wayland(c.asked), c.may_use_wayland);
  }
}

}  // namespace
}  // namespace zarn::platform_wayland_seat_test
