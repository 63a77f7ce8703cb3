// The windowed host's step before the loop waits, on a host without a native window: input a
// window that does not draw must hear now runs a turn at once, and a file dialog asked for while
// the window is hidden is answered with an error instead of waiting for the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn/src/app/windowed_host.h"
#include "zarn/tests/host_state.h"
#include "zarn/tests/build_fixture.h"

namespace zarn::host_step_test {
namespace {

struct Book {
  std::vector<std::string> seen;
};

struct Built {
  LoopProxy proxy = loop_proxy_new([] {});
  AppHost host;
  WindowedHost* h = nullptr;
  ActiveLoop loop;
};

std::unique_ptr<Built> build() {
  auto b = std::make_unique<Built>();
  AppSpec<Book> spec;
  spec.title = "Book";
  spec.window_size = {320, 200};
  spec.initial_state = [] { return Book{}; };
  spec.open_at_start = false;
  spec.view = [](Book&, Cx&) {
    return test::column({el_focusable(test::keyed(test::sized(80, 24), "first"), true),
                         el_focusable(test::keyed(test::sized(80, 24), "second"), true)});
  };
  spec = app_spec_build(std::move(spec));
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{b->proxy, nullptr, 0, false, true});
  if (!host) return nullptr;
  b->host = std::move(*host);
  b->h = static_cast<WindowedHost*>(b->host.owner.get());
  b->host.open(b->loop);
  return b;
}

void tab(Built& b) { push_interaction(b.h->rt->input.interactions, interaction::KeyStroke{KeyEvent{key::Tab{}, Modifiers{}}}); }

TEST(HostStepBeforeWaiting, AWindowThatDoesNotDrawHearsItsKeysInTheStep) {
  auto b = build();
  ASSERT_TRUE(b);
  ASSERT_FALSE(b->h->window) << "the host has no native window here";
  tab(*b);
  const double before = b->h->rt->now;
  b->host.about_to_wait(b->loop);
  EXPECT_TRUE(b->h->rt->input.interactions.empty()) << "the key was delivered without a redraw";
  const std::string* focused = focused_key(b->h->rt->input.focus);
  ASSERT_NE(focused, nullptr);
  EXPECT_NE(focused->find("first"), std::string::npos) << *focused;
  EXPECT_GT(b->h->rt->now, before) << "the turn ran at the present moment";
}

TEST(HostStepBeforeWaiting, AFileDialogAskedForWhileTheWindowIsHiddenIsAnsweredWithAnError) {
  auto b = build();
  ASSERT_TRUE(b);
  auto call = std::make_shared<FileDialogCall>();
  call->callback = [](Cx& cx, const FileDialogAnswer& a) {
    const auto* e = std::get_if<file_dialog_answer::Error>(&a);
    cx_state<Book>(cx).seen.push_back(e ? e->text : "other");
  };
  b->h->rt->effects.file_dialog_requests.push_back(call);
  // A key makes the turn that takes the request; the next step turns it down.
  tab(*b);
  b->host.about_to_wait(b->loop);
  EXPECT_TRUE(host_state<Book>(*b->h).seen.empty());
  b->host.about_to_wait(b->loop);
  EXPECT_EQ(host_state<Book>(*b->h).seen, (std::vector<std::string>{"cannot open a file dialog while the window is hidden"}));
  EXPECT_EQ(b->h->rt->file_dialogs.state, kFileDialogNone);
  b->host.about_to_wait(b->loop);
  EXPECT_EQ(host_state<Book>(*b->h).seen.size(), 1u) << "answered once";
}

}  // namespace
}  // namespace zarn::host_step_test
