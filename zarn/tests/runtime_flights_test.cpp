// Flights: the flight plan's bookkeeping, and flights started at commit (an element rebuilt
// under a new identity with a matched id, and a requested flight to a keyed element).
#include <gtest/gtest.h>

#include "commit_fixture.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn/src/runtime/element_motion/flight_plan.h"
#include "zarn/src/runtime/paint/paint_state.h"

namespace zarn::runtime_flights_test {
namespace {

using motion::PropId;
using test::CommitHarness;
using test::keyed;
using test::sized;

// Writes the plan as one string per entry, in plan order, so a comparison checks the order as well
// as the content. Markers are written without their number.
std::vector<std::string> shape(const FlightPlan& plan) {
  std::vector<std::string> out;
  for (const FlightEntry& e : plan.entries) {
    switch (e.kind) {
      case FlightKind::Pending: out.push_back("request " + e.request.key + " #" + std::to_string(e.seq)); break;
      case FlightKind::Resolved: out.push_back("flight " + std::to_string(e.flight.node) + " #" + std::to_string(e.seq)); break;
      case FlightKind::Marker: out.push_back("marker " + std::to_string(e.flight.node)); break;
    }
  }
  return out;
}

// Only the node is set; the plan's bookkeeping is tested here without real flight geometry.
ResolvedFlight flight_of(uint64_t node) {
  ResolvedFlight f;
  f.node = node;
  return f;
}

// Runs one plan through its whole life, so each step starts from the entries the step before left
// behind; inserting a step changes what the later ones expect.
TEST(FlightPlan, AResolvedRequestGoesLastAndReplacesTheNodesOtherEntries) {
  FlightPlan plan;
  const uint32_t a = flight_request(plan, "a", {1, 2});
  const uint32_t b = flight_request(plan, "b", {3, 4});
  flight_mark_matched(plan, 7, true);
  EXPECT_EQ(shape(plan), (std::vector<std::string>{"request a #1", "request b #2", "marker 7"}));

  // Answers request a for node 7: its entry leaves the front, the flight is appended after b, and
  // the marker for 7 goes.
  flight_record_insert(plan, flight_of(7), a);
  EXPECT_EQ(shape(plan), (std::vector<std::string>{"request b #2", "flight 7 #1"}))
      << "the marker of the same node goes; the flight keeps its request's number";
  EXPECT_EQ(plan.counter, 3u) << "resolving takes no new number";

  // Request a was already answered above and 99 was never handed out, so neither call finds a
  // pending entry, and node 9 gets no flight.
  flight_record_insert(plan, flight_of(9), a);
  flight_request_drop(plan, 99);
  EXPECT_EQ(shape(plan), (std::vector<std::string>{"request b #2", "flight 7 #1"})) << "answers to no request do nothing";

  flight_mark_matched(plan, 7, true);
  EXPECT_EQ(shape(plan).size(), 2u) << "no marker beside a flight of the node";
  // Node 8 has no flight and so gets a marker, while switching off node 7 must leave its flight
  // alone.
  flight_mark_matched(plan, 8, true);
  flight_mark_matched(plan, 7, false);
  EXPECT_EQ(shape(plan), (std::vector<std::string>{"request b #2", "flight 7 #1", "marker 8"}))
      << "switching a mark off removes markers only";

  // Copies only what is still pending: b with its point and number, not the flight or the marker.
  const std::vector<PendingCopy> waiting = flight_requests_copy(plan);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].key, "b");
  EXPECT_EQ(waiting[0].source, (std::array<float, 2>{3, 4}));
  EXPECT_EQ(waiting[0].seq, b);

  // Only node 8 is still travelling, so the flight of 7 is removed and the marker of 8 stays. The
  // empty list that follows removes that marker too.
  const std::vector<TravelListEntry> travel{{8, {}}};
  flights_plan_commit(plan, travel);
  EXPECT_EQ(shape(plan), (std::vector<std::string>{"request b #2", "marker 8"}));
  flights_plan_commit(plan, {});
  EXPECT_EQ(shape(plan), (std::vector<std::string>{"request b #2"})) << "requests outlive an empty travel list";
}

El box(std::string key) { return keyed(sized(100, 20), std::move(key)); }

// Sets only the id and leaves the other fields zero; the flight test below expects the default
// spring from this.
El matched(El e, uint64_t id) {
  e.props.mut().matched_id = MatchedId{0, id, 0, 0};
  return e;
}

// Two columns side by side; the matched box sits in the left one or the right one.
struct MovingBox {
  // Flipping this changes the box's key path from root/left/x to root/right/x, so it is a new
  // element to the commit and only the matched id links the two.
  bool right = false;
  Color fill{1, 0, 0, 1};
  El view() {
    El x = matched(box("x"), 42);
    x.visual.background = fill;
    // The box comes second in the left column but third in the right one, so a move changes its
    // top as well as its left edge.
    std::vector<El> left{box("l0")}, rightk{box("r0"), box("r1")};
    (right ? rightk : left).push_back(std::move(x));
    El l = keyed(test::column(std::move(left)), "left");
    El r = keyed(test::column(std::move(rightk)), "right");
    El row = test::column({std::move(l), std::move(r)});
    row.style.set_flex_direction(layout::FlexDirection::kRow);
    return keyed(std::move(row), "root");
  }
};

TEST(Flights, AMatchedElementFliesFromWhereTheOldOneWasDrawn) {
  MovingBox v;
  CommitHarness h([&] { return v.view(); });
  h.commit();
  h.commit();
  // Copied by value before the move, because the next commit no longer has an element at this path
  // and the old rectangle is needed for the comparisons below.
  const ElementRecord old = *h.find("root/left/x");
  const motion::NodeId old_node = h.node("root/left/x");
  v.right = true;
  v.fill = {0, 0, 1, 1};
  h.commit();

  EXPECT_FALSE(motion::scene_node_index(h.cs.scene, old_node)) << "the old node goes at once, without an exit";
  auto i = h.scene_index("root/right/x");
  ASSERT_TRUE(i);
  const motion::SceneNode& n = h.cs.scene.nodes[*i];
  EXPECT_EQ(n.presence.state, motion::kPresent) << "no enter transition";
  ASSERT_TRUE(n.travel_active);
  EXPECT_FLOAT_EQ(n.travel.from_origin[0], old.abs_rect[0]);
  EXPECT_FLOAT_EQ(n.travel.from_origin[1], old.abs_rect[1]);
  EXPECT_FLOAT_EQ(n.travel.from_size[0], old.abs_rect[2] - old.abs_rect[0]);

  const motion::MotionStore& s = h.cs.scene.store;
  // A track's values lie in lanes; the first lane of the travel track is enough to read which
  // transition started it.
  const uint32_t lane = s.first_lane[*h.track("root/right/x", PropId::Travel)];
  EXPECT_EQ(s.last_transitions[lane].kind, motion::TransitionKind::Spring);
  EXPECT_FLOAT_EQ(s.last_transitions[lane].param, 0.4f) << "the default flight";
  EXPECT_FLOAT_EQ(s.last_transitions[lane].extra, 0.0f);
  EXPECT_TRUE(h.live("root/right/x", PropId::FillColor)) << "the fill animates from the old colour";

  ASSERT_EQ(h.cs.travel.size(), 1u);
  EXPECT_EQ(h.cs.travel[0].node, h.id("root/right/x"));
  ASSERT_EQ(h.cs.matched_ids.size(), 1u);
  EXPECT_EQ(h.cs.matched_ids[0].node, h.id("root/right/x"));

  // The drawn place moves from the old rectangle to the new one over the flight.
  const ElementRecord now = *h.find("root/right/x");
  // Read before any frame has run, so the box must still be drawn at its old left edge although
  // its layout is already the new one.
  const motion::Edges first = motion::scene_visual_edges(h.cs.scene, *i);
  EXPECT_NEAR(first.left, old.abs_rect[0], 0.01f);
  // Forty frames are enough for the spring to come within 0.05 of its resting place.
  for (int k = 0; k < 40; ++k) h.frame();
  const motion::Edges last = motion::scene_visual_edges(h.cs.scene, *h.scene_index("root/right/x"));
  EXPECT_NEAR(last.left, now.abs_rect[0], 0.05f);
  EXPECT_NEAR(last.top, now.abs_rect[1], 0.05f);
}

// Every case keeps the matched id. The first leaves the box in its column, so its identity stays
// the same; the other two move it, but with layout level 2 or reduced motion set.
TEST(Flights, NoFlightWithoutANewIdentityOrUnderAGate) {
  struct Case {
    const char* name;
    uint8_t layout_level;
    uint8_t reduced;
    bool move;
  };
  for (const Case c : {Case{"same place", 0, 0, false}, Case{"full layout", 2, 0, true},
                       Case{"reduced motion", 0, 1, true}}) {
    MovingBox v;
    CommitHarness h([&] { return v.view(); });
    h.commit();
    h.commit();
    // The gates are set only for the third commit, so all cases start from the same two plain
    // commits.
    v.right = c.move;
    h.in.layout_level = c.layout_level;
    h.in.reduced_motion = c.reduced;
    h.commit();
    const std::string path = c.move ? "root/right/x" : "root/left/x";
    auto i = h.scene_index(path);
    ASSERT_TRUE(i) << c.name;
    EXPECT_FALSE(h.cs.scene.nodes[*i].travel_active) << c.name;
    EXPECT_TRUE(h.cs.travel.empty()) << c.name;
  }
}

// Box a holds id 5 alone at first, then b joins it later in tree order. The id must pass to b
// although a had it before.
TEST(Flights, DuplicateMatchedIdsFlyTheLastAndSayWhy) {
  bool second = false;
  CommitHarness h([&] {
    std::vector<El> kids{matched(box("a"), 5)};
    if (second) kids.push_back(matched(box("b"), 5));
    return keyed(test::column(std::move(kids)), "root");
  });
  // Diagnostics are optional and must be switched on before the commits for the message to be
  // collected. The count of one below covers both commits, so the first, with a single holder,
  // must add none.
  h.rt.diagnostics.emplace();
  h.commit();
  second = true;
  h.commit();
  ASSERT_EQ(h.cs.matched_ids.size(), 1u);
  EXPECT_EQ(h.cs.matched_ids[0].node, h.id("root/b"));
  ASSERT_EQ(h.rt.diagnostics->size(), 1u);
  EXPECT_EQ(h.rt.diagnostics->front(),
            "duplicate matched id 5: the last element in tree order is matched; give each element its own id");
}

// Four requests, of which only the one for root/t may become a flight; the others fail for want of
// an element, of a new arrival, or of a start point.
TEST(Flights, ARequestedFlightStartsAtItsPointOrIsDropped) {
  bool with_t = false, with_u = false;
  CommitHarness h([&] {
    std::vector<El> kids{box("a")};
    if (with_t) kids.push_back(box("t"));
    if (with_u) kids.push_back(box("u"));
    return keyed(test::column(std::move(kids)), "root");
  });
  h.commit();
  h.commit();
  flight_request(h.cs.flights, "missing", {0, 0});
  flight_request(h.cs.flights, "a", {0, 0});  // present before and not leaving
  // Its number is kept to prove that the surviving entry is this request and not one of the two
  // before it.
  const uint32_t seq = flight_request(h.cs.flights, "root/t", {30, 300});
  with_t = true;
  h.commit();

  ASSERT_EQ(h.cs.flights.entries.size(), 1u);
  const FlightEntry& e = h.cs.flights.entries[0];
  EXPECT_EQ(e.kind, FlightKind::Resolved);
  EXPECT_EQ(e.seq, seq);
  EXPECT_EQ(e.flight.node, h.id("root/t"));
  auto i = h.scene_index("root/t");
  ASSERT_TRUE(i);
  const motion::SceneNode& n = h.cs.scene.nodes[*i];
  ASSERT_TRUE(n.travel_active);
  // The start is the requested point itself, since the root is not drawn scaled here.
  EXPECT_FLOAT_EQ(n.travel.from_origin[0], 30);
  EXPECT_FLOAT_EQ(n.travel.from_origin[1], 300);
  EXPECT_EQ(n.presence.state, motion::kPresent);
  ASSERT_EQ(h.cs.travel.size(), 1u);

  // Inside a container drawn at scale 0 there is no start point: the request is dropped.
  std::vector<PaintNodeState> states(h.rt.elements.size());
  states[0].scale = 0;
  h.in.paint.container_states = states;
  // The element does arrive in this commit, so the zero scale of its container, the root at index
  // 0, is what stops the flight.
  flight_request(h.cs.flights, "u", {1, 1});
  with_u = true;
  h.commit();
  // The one entry left is the flight to t from before; the request for u has neither become a
  // flight nor stayed pending.
  EXPECT_EQ(h.cs.flights.entries.size(), 1u);
  EXPECT_FALSE(h.cs.scene.nodes[*h.scene_index("root/u")].travel_active);
}

}  // namespace
}  // namespace zarn::runtime_flights_test
