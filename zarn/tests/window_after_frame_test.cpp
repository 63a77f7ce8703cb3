// What the window host does around each frame: a pointer resting over the window since it was
// made is heard from the X server's answer, the title bar's height is read again after the
// window's frame changed, and a file dialog's answer becomes an interaction.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "turn_fixture.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/window/async_result.h"
#include "zarn/src/window/pointer_refresh.h"
#include "zarn/tests/bus_fixture.h"

namespace zarn::test::window_after_frame_test {
namespace {

using namespace std::chrono_literals;

struct Nothing {};

El two_boxes(Nothing&) { return keyed(column({keyed(sized(100, 30), "a"), keyed(sized(100, 30), "b")}), "root"); }

struct Window {
  TurnDriver<Nothing> d{two_boxes};
  WindowInputHost host;
  ClipboardPort port;
  int asked = 0;

  Window() {
    host.scale = 2;
    host.shown = true;
    d.turn();
  }
  bool refresh(std::optional<std::array<float, 2>> answer) {
    return pointer_position_refresh(d.rt, host, port, [&, answer] {
      ++asked;
      return answer;
    });
  }
};

TEST(PointerPositionRefresh, OnlyAnUnknownPointerIsAskedForAndAnAnswerMovesIt) {
  struct Case {
    const char* name;
    std::optional<Point> known;
    std::optional<std::array<float, 2>> answer;  // physical pixels
    bool moved;
    int asked;
    std::optional<Point> then;
  };
  const Case cases[] = {
      {"unknown, answered: the place in points", std::nullopt, std::array<float, 2>{60, 80}, true, 1, Point{30, 40}},
      {"unknown, no answer (off the window or screen)", std::nullopt, std::nullopt, false, 1, std::nullopt},
      {"known: the server is not asked", Point{5, 5}, std::array<float, 2>{60, 80}, false, 0, Point{5, 5}},
  };
  for (const Case& c : cases) {
    Window w;
    w.d.rt.input.pointer.pointer_position = c.known;
    EXPECT_EQ(w.refresh(c.answer), c.moved) << c.name;
    EXPECT_EQ(w.asked, c.asked) << c.name;
    const std::optional<Point>& at = w.d.rt.input.pointer.pointer_position;
    ASSERT_EQ(at.has_value(), c.then.has_value()) << c.name;
    if (at) {
      EXPECT_FLOAT_EQ(at->x, c.then->x) << c.name;
      EXPECT_FLOAT_EQ(at->y, c.then->y) << c.name;
    }
  }
}

TEST(WindowFrameInsetsClear, AStaleTitleBarHeightIsDroppedAndTheNextCommitReadsItAgain) {
  Window w;
  w.d.rt.titlebar_height = 32;
  w.d.rt.rebuild_needed = false;
  EXPECT_TRUE(window_frame_insets_clear(w.d.rt));
  EXPECT_EQ(w.d.rt.titlebar_height, 0);
  EXPECT_TRUE(w.d.rt.rebuild_needed);
  w.d.rt.rebuild_needed = false;
  EXPECT_FALSE(window_frame_insets_clear(w.d.rt)) << "nothing left to clear";
  EXPECT_FALSE(w.d.rt.rebuild_needed);
}

// A dialog that can't be shown (no portal on this bus) answers an error: it reaches the handler
// as the answer of the request that asked, and the runtime stops waiting for it.
TEST(AsyncResultDeliver, AnAnswerIsQueuedOnceWithItsRequestsIdAndTheWaitEnds) {
  zarn::testing::PrivateBus bus;
  Window w;
  std::unique_ptr<FileDialogJob> none;
  EXPECT_FALSE(async_result_deliver(none, 7, w.d.rt)) << "no future";
  w.d.rt.file_dialogs.stored = std::pair<uint64_t, FileDialogRequest>{7, FileDialogRequest{}};
  w.d.rt.file_dialogs.state = kFileDialogOpen;
  std::unique_ptr<FileDialogJob> job = FileDialogJob::start(FileDialogRequest{}, "", [] {});
  const size_t before = w.d.rt.input.interactions.size();
  bool delivered = false;
  for (auto until = std::chrono::steady_clock::now() + 20s; !delivered && std::chrono::steady_clock::now() < until;) {
    delivered = async_result_deliver(job, 7, w.d.rt);
    if (!delivered) {
      EXPECT_EQ(w.d.rt.input.interactions.size(), before) << "nothing until the answer is there";
      std::this_thread::sleep_for(5ms);
    }
  }
  ASSERT_TRUE(delivered) << "no answer within the limit";
  EXPECT_EQ(job, nullptr) << "the future goes with its answer";
  EXPECT_FALSE(w.d.rt.file_dialogs.stored.has_value());
  EXPECT_EQ(w.d.rt.file_dialogs.state, kFileDialogNone);
  ASSERT_EQ(w.d.rt.input.interactions.size(), before + 1);
  const auto* r = w.d.rt.input.interactions.back().interaction.get_if<interaction::FileDialogResult>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->request_id, 7u);
  EXPECT_TRUE(std::holds_alternative<file_dialog_answer::Error>(r->answer));
  EXPECT_FALSE(async_result_deliver(job, 7, w.d.rt)) << "answered once";
}

}  // namespace
}  // namespace zarn::test::window_after_frame_test
