// The quit state machine: what each request still has to do, and when a restart happens.
#include <gtest/gtest.h>

#include "zarn/src/platform/quit_state.h"

namespace zarn::platform_quit_state_test {
namespace {

using A = QuitAction;
using quit_event::Closed;
using quit_event::HooksDone;
using quit_event::LoopExiting;
using quit_event::Request;

TEST(QuitStep, AQuitThatClosesRunsTheHooksOnceAndNeverRelaunches) {
  QuitState s;
  EXPECT_EQ(quit_step(s, Request{true, false}), (std::vector<A>{A::RunHooks, A::CloseAndExit}));
  EXPECT_EQ(quit_step(s, HooksDone{}), std::vector<A>{});
  EXPECT_EQ(quit_step(s, Closed{}), std::vector<A>{});
  EXPECT_EQ(s.stage, QuitStage::Closing);
  // The exit step asks again: nothing is left to do.
  EXPECT_EQ(quit_step(s, Request{false, false}), std::vector<A>{});
  EXPECT_EQ(quit_step(s, LoopExiting{}), std::vector<A>{});
  EXPECT_EQ(s.stage, QuitStage::Exited);
  EXPECT_EQ(quit_step(s, Request{true, true}), std::vector<A>{});
}

TEST(QuitStep, ARestartHappensWhenTheLoopExitsBeforeTheHostsWereClosed) {
  QuitState s;
  EXPECT_EQ(quit_step(s, Request{false, true}), std::vector<A>{A::RunHooks});
  EXPECT_EQ(s.stage, QuitStage::HooksPending);
  // Asked again while pending: the hooks are still to run; in HooksDone they are not.
  EXPECT_EQ(quit_step(s, Request{false, false}), std::vector<A>{A::RunHooks});
  EXPECT_TRUE(s.relaunch) << "a later plain quit keeps the restart";
  quit_step(s, HooksDone{});
  EXPECT_EQ(quit_step(s, Request{false, false}), std::vector<A>{});
  EXPECT_EQ(quit_step(s, Request{true, false}), std::vector<A>{A::CloseAndExit});
  EXPECT_EQ(quit_step(s, LoopExiting{}), std::vector<A>{A::Relaunch});
  EXPECT_EQ(quit_step(s, LoopExiting{}), std::vector<A>{});
}

TEST(QuitStep, EventsBeforeAnyRequest) {
  QuitState s;
  EXPECT_EQ(quit_step(s, HooksDone{}), std::vector<A>{});
  EXPECT_EQ(quit_step(s, Closed{}), std::vector<A>{});
  EXPECT_EQ(s.stage, QuitStage::Idle);
  EXPECT_EQ(quit_step(s, LoopExiting{}), std::vector<A>{});
  EXPECT_EQ(s.stage, QuitStage::Exited);

  QuitState closing;
  quit_step(closing, Request{false, true});
  quit_step(closing, Closed{});
  EXPECT_EQ(quit_step(closing, LoopExiting{}), std::vector<A>{}) << "closed hosts: no restart";
}

}  // namespace
}  // namespace zarn::platform_quit_state_test
