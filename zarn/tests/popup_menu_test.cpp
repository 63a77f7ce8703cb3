// The window's pop-up menus: one open at a time, answers through the callbacks, and the drain
// when the window goes away, which cuts off callbacks that keep asking for menus.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

struct Answers {
  std::vector<std::string> got;
};

struct MenuFixture : ::testing::Test {
  Answers answers;
  Runtime rt;
  void SetUp() override { rt.state = HandlerState::of(answers); }

  // A menu whose callback notes its answer under `name` and, while `again` says so, asks for
  // another menu like itself.
  std::shared_ptr<PopupMenuRequest> menu(std::string name, std::function<bool()> again = [] { return false; }) {
    auto m = std::make_shared<PopupMenuRequest>();
    m->items = {"one", "two"};
    m->on_result = [this, name, again](Cx& cx, std::optional<size_t> chosen) {
      cx_state<Answers>(cx).got.push_back(name + (chosen ? " " + std::to_string(*chosen) : " none"));
      if (again()) cx.effects.popup_menu_requests.push_back(menu(name, again));
    };
    return m;
  }
};

TEST_F(MenuFixture, MenusOpenOneAtATimeInAskingOrderAndAnswerThroughTheirCallbacks) {
  auto r = field_menu_result(rt, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no pop-up menu is open");
  popup_menus_keep(rt, {menu("a"), menu("b")});
  EXPECT_EQ(popup_menu_open(rt)->items.size(), 2u);
  ASSERT_TRUE(field_menu_result(rt, 1).ok());
  ASSERT_TRUE(field_menu_result(rt, 7).ok()) << "an item the menu doesn't have counts as no choice";
  EXPECT_EQ(answers.got, (std::vector<std::string>{"a 1", "b none"}));
  EXPECT_FALSE(popup_menu_open(rt));
  EXPECT_TRUE(rt.rebuild_needed) << "an answer is a handler run: the view is built again";
}

TEST_F(MenuFixture, TheDrainCancelsEveryMenuAndItsFollowUps) {
  int follow_ups = 3;
  popup_menus_keep(rt, {menu("a", [&] { return follow_ups-- > 0; }), menu("b")});
  testing::internal::CaptureStderr();
  popup_callbacks_drain(rt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(answers.got, (std::vector<std::string>{"a none", "b none", "a none", "a none", "a none"}));
  EXPECT_FALSE(popup_menu_open(rt));
}

TEST_F(MenuFixture, ACallbackThatKeepsAskingIsCancelledSixtyFourTimesThenDropped) {
  // Each cancel asks for two more: the queue grows while the drain runs.
  auto endless = std::make_shared<PopupMenuRequest>();
  int cancels = 0;
  std::function<void(Cx&, std::optional<size_t>)> again = [&](Cx& cx, std::optional<size_t>) {
    ++cancels;
    for (int i = 0; i < 2; ++i) {
      auto m = std::make_shared<PopupMenuRequest>();
      m->on_result = again;
      cx.effects.popup_menu_requests.push_back(m);
    }
  };
  endless->on_result = again;
  popup_menus_keep(rt, {endless});
  testing::internal::CaptureStderr();
  popup_callbacks_drain(rt);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(cancels, kPopupDrainLimit);
  // 1 + 2 × 64 asked, 64 answered.
  EXPECT_EQ(err,
            "zarn: pop-up menu callbacks kept asking for menus while their window went away; dropping 65\n");
  EXPECT_FALSE(popup_menu_open(rt));
  EXPECT_TRUE(rt.popup_menus.waiting.empty());
  EXPECT_TRUE(rt.effects.popup_menu_requests.empty());
  popup_callbacks_drain(rt);
  EXPECT_EQ(cancels, kPopupDrainLimit) << "nothing left runs later";
}

}  // namespace
}  // namespace zarn
