/*
 * Checks the delay between an element being hovered and its hover counting as on, first as a bare
 * table that is stepped one event at a time, then inside a running runtime. A step takes the
 * table, a key and an event, changes at most that key's entry and returns an outcome: a time to
 * wake at, a change to on or off, or nothing. Time comes only from the events, so the table tests
 * need no clock. The later tests check that a turn ticks waiting entries by itself and that a
 * press drops the ones still waiting to turn on.
 */
#include <gtest/gtest.h>

#include "turn_fixture.h"
#include "zarn/src/runtime/input/hover_delay.h"
#include "zarn/src/runtime/interaction/turn_services.h"

namespace zarn::hover_delay_test {
namespace {

using namespace hover_delay_event;
using namespace hover_delay_outcome;

// The time is cut to four characters, so 1.5 prints as "1.500000" and becomes "1.50". That suits
// only times below 10, which have one digit before the point.
std::string outcome_text(const HoverDelayOutcome& o) {
  if (const auto* w = std::get_if<Wake>(&o)) return "wake " + std::to_string(w->time).substr(0, 4);
  if (const auto* c = std::get_if<Changed>(&o)) return c->on ? "on" : "off";
  return "-";
}

// A key that is off has no entry at all, so "none" stands for off as well as for never seen.
std::string state_text(const HoverDelayTable& t, std::string_view key) {
  for (const HoverDelayEntry& e : t)
    if (e.key == key) return e.state == HoverDelayState::On ? "on" : e.state == HoverDelayState::WaitingOn ? "waiting on" : "waiting off";
  return "none";
}

// The default delays are exact in binary, so 1.0 + 0.5 gives exactly 1.5 and a tick can land right
// on the deadline.
Update hovered(bool h, double now, float enter = 0.5f, float leave = 0.25f, bool eligible = true) {
  return Update{h, eligible, enter, leave, now};
}

TEST(HoverDelay, StepTable) {
  struct Row {
    const char* start;  // "none", "waiting on", "on", "waiting off"
    HoverDelayEvent event;
    const char* outcome;
    const char* after;
  };
  // Waiting on starts at 1.0 and is due at 1.5; waiting off starts at 2.0 and is due at 2.25. A
  // tick equal to the deadline fires, an earlier one does nothing. Cancel removes only an entry
  // waiting to turn on, while Reset empties every state and reports "off" only where the hover had
  // been on.
  const std::vector<Row> rows = {
      {"none", hovered(true, 1.0), "wake 1.50", "waiting on"},
      {"none", hovered(true, 1.0, 0.0f), "on", "on"},
      {"none", hovered(true, 1.0, 0.5f, 0.25f, false), "-", "none"},
      {"none", hovered(false, 1.0), "-", "none"},
      {"none", Tick{9.0}, "-", "none"},
      {"none", Reset{}, "-", "none"},
      {"waiting on", hovered(true, 1.2), "-", "waiting on"},
      {"waiting on", hovered(false, 1.2), "-", "none"},
      {"waiting on", hovered(true, 1.2, 0.5f, 0.25f, false), "-", "none"},
      {"waiting on", Tick{1.5}, "on", "on"},
      {"waiting on", Tick{1.4}, "-", "waiting on"},
      {"waiting on", Cancel{}, "-", "none"},
      {"waiting on", Reset{}, "-", "none"},
      {"on", hovered(true, 2.0, 0.5f, 0.25f, false), "-", "on"},
      {"on", hovered(false, 2.0), "wake 2.25", "waiting off"},
      {"on", hovered(false, 2.0, 0.5f, 0.0f), "off", "none"},
      {"on", Tick{9.0}, "-", "on"},
      {"on", Cancel{}, "-", "on"},
      {"on", Reset{}, "off", "none"},
      {"waiting off", hovered(true, 2.1), "-", "on"},
      {"waiting off", hovered(false, 2.1), "-", "waiting off"},
      {"waiting off", Tick{2.25}, "off", "none"},
      {"waiting off", Tick{2.2}, "-", "waiting off"},
      {"waiting off", Cancel{}, "-", "waiting off"},
      {"waiting off", Reset{}, "off", "none"},
  };
  for (const Row& r : rows) {
    HoverDelayTable t;
    const std::string start = r.start;
    // Each start state is reached through real steps, with a zero enter delay to get to on at
    // once.
    if (start == "waiting on") hover_delay_step(t, "k", hovered(true, 1.0));
    if (start == "on") hover_delay_step(t, "k", hovered(true, 1.0, 0.0f));
    if (start == "waiting off") {
      hover_delay_step(t, "k", hovered(true, 1.0, 0.0f));
      hover_delay_step(t, "k", hovered(false, 2.0));
    }
    ASSERT_EQ(state_text(t, "k"), start);
    const std::string got = outcome_text(hover_delay_step(t, "k", r.event));
    EXPECT_EQ(got, r.outcome) << r.start << " event " << r.event.index();
    EXPECT_EQ(state_text(t, "k"), r.after) << r.start << " event " << r.event.index();
  }
}

TEST(HoverDelay, ChangedEntriesMoveToTheEndAndComingBackKeepsTheOldDeadline) {
  HoverDelayTable t;
  hover_delay_step(t, "a", hovered(true, 0.0, 0.0f));
  hover_delay_step(t, "b", hovered(true, 0.0));
  hover_delay_step(t, "a", hovered(false, 1.0));  // a waits to turn off: moves behind b
  EXPECT_EQ(hover_delay_keys(t), (std::vector<std::string>{"b", "a"}));
  // Coming back at 1.1 beats the deadline of 1.0 + 0.25, so the entry is simply on again.
  hover_delay_step(t, "a", hovered(true, 1.1));
  EXPECT_EQ(t.back().state, HoverDelayState::On);
  EXPECT_EQ(t.back().time, 1.25) << "the leave deadline stays in the entry";
  // A tick for a key without an entry yields nothing, even when its time is not a number.
  EXPECT_TRUE(std::holds_alternative<Nothing>(hover_delay_step(t, "x", Tick{std::nan("")})));
  HoverDelayTable n;
  hover_delay_step(n, "k", Update{true, true, std::nanf(""), 0, 0});
  EXPECT_EQ(state_text(n, "k"), "on") << "a delay that is no number is no delay";
}

struct Hovers {
  std::vector<std::string> changes;
};

TEST(HoverDelay, TheTurnTicksWaitingEntriesAndQueuesTheChange) {
  test::TurnDriver<Hovers> d([](Hovers&) {
    El a = test::on(test::keyed(test::sized(10, 10), "a"), &ElHandlers::on_hover_change,
                    [](Cx& cx, const Interaction& i) {
                      const auto* h = i.get_if<interaction::HoverChange>();
                      cx_state<Hovers>(cx).changes.push_back(h->key + (h->hovered ? " on" : " off"));
                    });
    return test::keyed(test::column({std::move(a), test::keyed(test::sized(10, 10), "b")}), "root");
  });
  d.turn();
  const double now = d.rt.now;
  // Two keys sharing a deadline wake the loop once.
  schedule_element_deadlines(runtime_input_view(d.rt), "root/a", hovered(true, now, float(test::kFrame)));
  // Only "a" has a handler for hover changes, so the list checked below names it alone although
  // both entries turn on.
  schedule_element_deadlines(runtime_input_view(d.rt), "root/b", hovered(true, now, float(test::kFrame)));
  EXPECT_EQ(d.rt.deadlines.size(), 1u);
  // The tick adds a microsecond, so a deadline equal to the clock comes due in its turn.
  d.turn(0, d.rt.deadlines.front() - now);
  d.turn();
  EXPECT_EQ(d.state.changes, (std::vector<std::string>{"root/a on"}));
  EXPECT_FALSE(hover_delay_waiting(d.rt.input.hover_delays)) << "every entry is on: nothing to tick";
}

TEST(HoverDelay, APressCancelsAPendingEnterAndLeavesOneThatIsOn) {
  test::RuntimeFixture f;
  const uint32_t root = f.add(std::nullopt, "root", {0, 0, 100, 100});
  f.on_press(root);
  // Neither key belongs to an element of the fixture, so the cancel has to reach the whole table
  // and not just the pressed element.
  hover_delay_step(f.input.hover_delays, "on", hovered(true, 0, 0.0f));
  hover_delay_step(f.input.hover_delays, "pending", hovered(true, 0));
  f.press(10, 10);
  EXPECT_EQ(hover_delay_keys(f.input.hover_delays), (std::vector<std::string>{"on"}));
}

}  // namespace
}  // namespace zarn::hover_delay_test
