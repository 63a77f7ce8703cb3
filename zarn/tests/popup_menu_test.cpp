// The window's pop-up menus: one open at a time, answers through the callbacks, and the drain
// when the window goes away, which cuts off callbacks that keep asking for menus.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn::popup_menu_test {
namespace {

// Drives the pop-up menu queue of a bare Runtime without a window. Tests queue requests with
// popup_menus_keep, open the next one with popup_menu_open and answer it with field_menu_result,
// or cancel everything with popup_callbacks_drain. The callbacks note each answer here through the
// handler state, so the order of the texts shows the order in which menus were answered.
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
    // The disabled third item lets a test try an answer that must be refused.
    m->items = {popup_action("one", "One"), popup_action("two", "Two"), popup_action("off", "Off", false)};
    m->on_result = [this, name, again](Cx& cx, const std::optional<std::string>& chosen) {
      cx_state<Answers>(cx).got.push_back(name + (chosen ? " " + *chosen : " none"));
      // Follow-ups go through the effects, as a handler's requests do, and are not opened here.
      // `again` is asked once per answer, so a counter inside it limits the chain.
      if (again()) cx.effects.popup_menu_requests.push_back(menu(name, again));
    };
    return m;
  }
};

TEST_F(MenuFixture, MenusOpenOneAtATimeInAskingOrderAndAnswerThroughTheirCallbacks) {
  auto r = field_menu_result(runtime_popup_view(rt), "one");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no pop-up menu is open");
  // This only queues the two menus; the popup_menu_open call below opens the first.
  popup_menus_keep(runtime_popup_view(rt), {menu("a"), menu("b")});
  EXPECT_EQ(popup_menu_open(runtime_popup_view(rt))->items.size(), 3u);
  // A refused answer leaves the menu open and runs no callback: "two" is still accepted
  // afterwards, and the answers hold no trace of the refusals.
  EXPECT_EQ(field_menu_result(runtime_popup_view(rt), "seven").error(), "the pop-up menu has no item seven");
  EXPECT_EQ(field_menu_result(runtime_popup_view(rt), "off").error(), "pop-up menu item off is disabled");
  ASSERT_TRUE(field_menu_result(runtime_popup_view(rt), "two").ok());
  EXPECT_FALSE(rt.popup_menus.open) << "the next menu waits until the window opens it";
  ASSERT_TRUE(popup_menu_open(runtime_popup_view(rt)));
  ASSERT_TRUE(field_menu_result(runtime_popup_view(rt), std::nullopt).ok());
  EXPECT_EQ(answers.got, (std::vector<std::string>{"a two", "b none"}));
  EXPECT_FALSE(popup_menu_open(runtime_popup_view(rt)));
  EXPECT_TRUE(rt.rebuild_needed) << "an answer is a handler run: the view is built again";
}

TEST_F(MenuFixture, AMenuThatCannotOpenIsLoggedAndCancelled) {
  struct Case {
    std::vector<PopupItem> items;
    PopupAnchor anchor;
    std::string logged;
  };
  // The second case repeats an id inside a submenu, so ids must be unique across the whole tree
  // and not just within one level. The third names an anchor key in a runtime that has no
  // elements.
  const Case cases[] = {
      {{popup_action("", "Blank")}, Point{1, 1}, "zarn: pop-up menu: an item has an empty id\n"},
      {{popup_action("a", "A"), popup_submenu("More", {popup_action("a", "Again")})}, Point{1, 1},
       "zarn: pop-up menu: duplicate item id a\n"},
      {{popup_action("a", "A")}, std::string("gone"), "zarn: pop-up menu: no element keyed gone to anchor to\n"},
  };
  for (const Case& c : cases) {
    answers.got.clear();
    auto m = menu("bad");
    // Only the items and the anchor are replaced; the callback from menu() stays, so the cancel is
    // noted as "bad none".
    m->items = c.items;
    m->anchor = c.anchor;
    popup_menus_keep(runtime_popup_view(rt), {m, menu("next")});
    ::testing::internal::CaptureStderr();
    // One call both cancels the bad menu and goes on to open the next in the queue.
    std::shared_ptr<PopupMenuRequest> open = popup_menu_open(runtime_popup_view(rt));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.logged);
    EXPECT_EQ(answers.got, std::vector<std::string>{"bad none"});
    ASSERT_TRUE(open);
    EXPECT_EQ(open->items.size(), 3u) << "the next menu opens";
    // Closes the menu so that the next case starts with none open; the answer it adds is cleared
    // at the top of the loop.
    ASSERT_TRUE(field_menu_result(runtime_popup_view(rt), std::nullopt).ok());
  }
}

TEST_F(MenuFixture, TheDrainCancelsEveryMenuAndItsFollowUps) {
  int follow_ups = 3;
  // The counter is captured by reference and so shared by the whole chain. The first "a" sees 3
  // and asks again, the next two see 2 and 1, and the fourth sees 0 and stops. Follow-ups join the
  // back of the queue, which is why "b" is answered second.
  popup_menus_keep(runtime_popup_view(rt), {menu("a", [&] { return follow_ups-- > 0; }), menu("b")});
  ::testing::internal::CaptureStderr();
  popup_callbacks_drain(runtime_popup_view(rt));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(answers.got, (std::vector<std::string>{"a none", "b none", "a none", "a none", "a none"}));
  EXPECT_FALSE(popup_menu_open(runtime_popup_view(rt)));
}

TEST_F(MenuFixture, ACallbackThatKeepsAskingIsCancelledSixtyFourTimesThenDropped) {
  // Each cancel asks for two more: the queue grows while the drain runs.
  auto endless = std::make_shared<PopupMenuRequest>();
  int cancels = 0;
  // The function captures itself by reference so it can hand copies of itself to new requests. It
  // must therefore outlive every request that may still be answered.
  std::function<void(Cx&, const std::optional<std::string>&)> again = [&](Cx& cx, const std::optional<std::string>&) {
    ++cancels;
    for (int i = 0; i < 2; ++i) {
      auto m = std::make_shared<PopupMenuRequest>();
      m->on_result = again;
      cx.effects.popup_menu_requests.push_back(m);
    }
  };
  endless->on_result = again;
  popup_menus_keep(runtime_popup_view(rt), {endless});
  ::testing::internal::CaptureStderr();
  popup_callbacks_drain(runtime_popup_view(rt));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(cancels, kPopupDrainLimit);
  // 1 + 2 × 64 asked, 64 answered.
  EXPECT_EQ(err,
            "zarn: pop-up menu callbacks kept asking for menus while their window went away; dropping 65\n");
  // The dropped menus must be gone from all three places: the open slot, the waiting queue and the
  // effects not yet collected.
  EXPECT_FALSE(popup_menu_open(runtime_popup_view(rt)));
  EXPECT_TRUE(rt.popup_menus.waiting.empty());
  EXPECT_TRUE(rt.effects.popup_menu_requests.empty());
  popup_callbacks_drain(runtime_popup_view(rt));
  EXPECT_EQ(cancels, kPopupDrainLimit) << "nothing left runs later";
}

}  // namespace
}  // namespace zarn::popup_menu_test
