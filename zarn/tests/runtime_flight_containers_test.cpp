// A requested flight into a container the last paint drew scaled: the element first shows at
// the point the flight came from.
#include <gtest/gtest.h>

#include "turn_fixture.h"
#include "zarn/src/runtime/element_motion/flight_plan.h"

namespace zarn::test::runtime_flight_containers_test {
namespace {

struct Panel {
  bool arrived = false;
  float scale = 1;
};

El panel_view(Panel& s) {
  std::vector<El> kids{keyed(sized(200, 20), "head")};
  if (s.arrived) kids.push_back(keyed(sized(50, 20), "t"));
  El panel = keyed(column(std::move(kids)), "panel");
  panel.scale = s.scale;
  return keyed(column({keyed(sized(300, 100), "spacer"), std::move(panel)}), "root");
}

TEST(FlightContainers, AFlightIntoAScaledContainerStartsAtItsPoint) {
  for (float scale : {1.0f, 2.0f, 0.5f}) {
    TurnDriver<Panel> d(panel_view);
    d.state.scale = scale;
    d.turn();
    d.turn();
    flight_request(d.rt.commit.flights, "t", {250, 30});
    d.state.arrived = true;
    d.rt.rebuild_needed = true;
    d.turn(0, 0);  // no time passes: the flight is where it starts
    const ElementRecord* t = d.find("root/panel/t");
    ASSERT_TRUE(t);
    ASSERT_EQ(d.rt.commit.travel.size(), 1u) << "scale " << scale;
    const uint32_t i = d.rt.build.id_index.at(t->node_id);
    ASSERT_LT(i, d.rt.painting.painted_rects.size());
    const std::array<float, 4> drawn = d.rt.painting.painted_rects[i];
    EXPECT_NEAR(drawn[0], 250, 0.05f) << "scale " << scale;
    EXPECT_NEAR(drawn[1], 30, 0.05f) << "scale " << scale;
    EXPECT_NEAR(drawn[2], 50 * scale, 0.05f) << "drawn at the container's scale " << scale;
  }
}

}  // namespace
}  // namespace zarn::test::runtime_flight_containers_test
