// Where input goes when a handler passes it on, and where the window's own input lands: key
// releases of typing, window focus, pastes and input-method text no field takes, what a key
// handler learns of its key, activation of a focus-hint item, a gesture a picture declines,
// focus moving to a fallback container, and the cursor while content slides under the pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_window_fixture.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/el/input_builders.h"
#include "zarn/src/runtime/input/cursor_choice.h"
#include "zarn/src/runtime/input/hover_state.h"

namespace zarn::test::input_routing_test {
namespace {

// App state of every window here. Handlers append to heard in the order they run, so comparing the
// whole vector checks order and count at once; the view functions read the other two fields on
// each build.
struct Seen {
  EditState name;
  std::vector<std::string> heard;
  bool panel_open = true;
};

// The result tells the dispatch whether the input was taken; false passes it on. The note is
// written before returning, so a handler that declines still shows up in heard.
Handler note(std::string what, bool take = true) {
  return Handler::make([what = std::move(what), take](Cx& cx, const Interaction&) {
    cx_state<Seen>(cx).heard.push_back(what);
    return take;
  });
}

// Records the bare key, not the path: a button under "root" reports "press item", while focus
// calls name it "root/item".
El button(std::string key) {
  return el_on_press(el_focusable(keyed(sized(80, 24), key), true), note("press " + key));
}

// The element gets a clone of the edit state, while the owner leads edits back to Seen::name. That
// is why tests read typed text from w.state().name and not from the element.
El name_field(Seen& s, bool secure = false) {
  El field = el_focusable(keyed(sized(200, 30), "name"), true);
  EditState e = edit_state_clone(s.name);
  // One owner serves every build and every window, which works because its function captures
  // nothing and finds the field through the state it is given.
  static const std::shared_ptr<EditOwner> owner = edit_owner<Seen>([](Seen& f) { return &f.name; });
  e.owner = owner;
  e.single_line = 1;
  e.secure = secure;
  field.props.mut().edit_state = Box<EditState>(std::move(e));
  return field;
}

struct Win : AppWindow<Seen> {
  using AppWindow<Seen>::AppWindow;
  // A key by its place on the keyboard, pressed and released before the turn.
  void tap(LogicalKey k, uint8_t physical, uint32_t mods = 0) {
    host.modifiers = mods;
    KeyboardInput e{physical, std::move(k), std::nullopt, true};
    route(e);
    e.pressed = false;
    route(e);
    // Cleared before the turn runs, so a chord has to be recognised from what was routed while the
    // modifiers were set.
    host.modifiers = 0;
    settle();
  }
  void letter(const char* c, uint8_t physical) { tap(logical_key::Character{WipingString(c)}, physical); }
  void named(NamedKey k, uint8_t physical = key_code::kNone) { tap(logical_key::Named{k, 0}, physical); }
  // No focus reads as an empty string, so tests can compare without checking for null.
  std::string focused() const {
    const std::string* f = focused_key(d.rt.input.focus);
    return f ? *f : "";
  }
};

TEST(KeyUpRouting, KeysTypedIntoAFieldReachNoKeyUpHandlerAndAReleaseOutsideOneDoes) {
  Win w([](Seen& s) {
    // Field and button share one key-up listener above them, so where focus sits is the only
    // difference between the silent releases and the one that is heard.
    El panel = keyed(column({name_field(s), button("ok")}), "panel");
    return keyed(column({el_on_key_up(std::move(panel), note("up"))}), "root");
  });
  w.d.focus("root/panel/name");
  w.letter("h", 35);
  w.letter("i", 34);
  EXPECT_EQ(std::string(w.state().name.text.view()), "hi");
  EXPECT_EQ(w.state().heard, std::vector<std::string>{}) << "typing stays the field's";
  w.d.focus("root/panel/ok");
  w.letter("x", 45);
  EXPECT_EQ(w.state().heard, std::vector<std::string>{"up"});
}

TEST(KeyUpRouting, ADecliningKeyUpHandlerPassesTheReleaseToTheNextListener) {
  Win w([](Seen&) {
    // The inner listener returns false. Had it returned true, "root" would not be in the result;
    // the order shows that the release travels from the inside out.
    El inner = el_on_key_up(keyed(column({button("b")}), "inner"), note("inner", false));
    return el_on_key_up(keyed(column({std::move(inner)}), "root"), note("root"));
  });
  w.d.focus("root/inner/b");
  w.letter("x", 45);
  EXPECT_EQ(w.state().heard, (std::vector<std::string>{"inner", "root"}));
}

TEST(WindowRoot, WindowFocusReachesTheRootBelowTheFramesOwnFrame) {
  Win w([](Seen&) {
    El app = el_on_window_focus(keyed(column({button("b")}), "app"), note("app focus"));
    // The outer listener proves a negative: it would add "frame focus" if the event stopped at the
    // outermost box or visited both.
    return el_on_window_focus(keyed(column({std::move(app)}), "zarn-frame"), note("frame focus"));
  });
  w.d.queue(Interaction{interaction::WindowFocus{true}});
  w.settle();
  EXPECT_EQ(w.state().heard, std::vector<std::string>{"app focus"});
}

TEST(WindowRoot, APasteAndInputMethodTextNoFieldTakesReachTheWindowsHandlers) {
  Win w([](Seen& s) {
    El root = keyed(column({name_field(s), button("ok")}), "root");
    root = el_on_window_paste(std::move(root), Handler::make([](Cx& cx, const Interaction& i) {
      cx_state<Seen>(cx).heard.push_back("Pasted: " + std::get<interaction::Paste>(i.value).content.text);
    }));
    return el_on_window_text_input(std::move(root), Handler::make([](Cx& cx, const Interaction& i) {
      const ImeInput& in = std::get<interaction::KeyEdit>(i.value).input;
      // Stays "ime" for input that is neither a commit nor a preedit, so an unexpected kind shows
      // up in the comparison instead of vanishing.
      std::string line = "ime";
      if (const auto* c = std::get_if<ime::Commit>(&in)) line = "commit " + std::string(c->text.view());
      if (const auto* p = std::get_if<ime::Preedit>(&in)) line = "preedit " + std::string(p->text.view());
      cx_state<Seen>(cx).heard.push_back(line);
    }));
  });
  // Switched on before the first paste, because the "paste window" entry is looked up in the log
  // further down.
  w.rt().input.trace.sink = true;
  auto paste = [&](std::string text) {
    ClipboardContent c;
    c.text = std::move(text);
    w.d.queue(Interaction{interaction::Paste{std::move(c), PasteCheck::None, {}}});
    w.settle();
  };
  paste("one");
  // The test has not focused the field yet, so the composition belongs to the window and its
  // handler hears the preedit.
  w.route(ImePreedit{WipingString("ka"), std::nullopt});
  w.settle();
  // Losing the window commits the window's own composition as it stands.
  w.route(window_event::Focused{false});
  w.settle();
  // No commit event was routed: "commit ka" comes from the loss of window focus alone.
  EXPECT_EQ(w.state().heard, (std::vector<std::string>{"Pasted: one", "preedit ka", "commit ka"}));
  const std::vector<std::string>& log = w.rt().input.trace.log;
  EXPECT_NE(std::find(log.begin(), log.end(), "paste window"), log.end());
  // With the field focused the paste is the field's.
  w.state().heard.clear();
  w.d.focus("root/name");
  paste("two");
  EXPECT_EQ(w.state().heard, std::vector<std::string>{});
  // Exactly "two" also shows that neither the earlier paste nor the committed "ka" slipped into
  // the field.
  EXPECT_EQ(std::string(w.state().name.text.view()), "two");
}

TEST(WindowRoot, AFieldACommitTakesFocusFromCommitsItsComposition) {
  Win w([](Seen& s) {
    // Closed, the field gives way to a plain box under its path.
    El field = s.panel_open ? name_field(s) : keyed(sized(200, 30), "name");
    return keyed(column({std::move(field), button("ok")}), "root");
  });
  w.d.focus("root/name");
  w.route(ImePreedit{WipingString("ka"), std::nullopt});
  w.settle();
  // Without a live composition at this point, the later check that none is left would pass for
  // nothing.
  ASSERT_TRUE(w.state().name.composition.has_value());
  w.state().panel_open = false;
  // The state was changed from outside a handler, so the rebuild has to be asked for by hand;
  // otherwise the view would still show the field.
  w.rt().rebuild_needed = true;
  w.settle();
  EXPECT_NE(w.focused(), "root/name") << "the box takes no focus";
  EXPECT_FALSE(w.state().name.composition.has_value()) << "what was composed stays as typed";
  EXPECT_EQ(std::string(w.state().name.text.view()), "ka");
}

TEST(KeyInfo, AHandlerTellsAKeyPressFromAClickByItsKeyTargetAndPhysicalCode) {
  struct Info {
    bool seen = false;
    std::optional<std::string> target;
    uint8_t code = 0;
  };
  static std::vector<Info> infos;
  // The vector is static, so the nested lambdas reach it without a capture, but it also outlives
  // the test body: a repeated run in the same process would start with old entries.
  infos.clear();
  auto record = [](bool take) {
    return Handler::make([take](Cx& cx, const Interaction&) {
      infos.push_back(Info{cx.keyboard_seen, cx.key_target, cx.physical_code});
      return take;
    });
  };
  Win w([&](Seen&) {
    El b = el_on_press(el_focusable(keyed(sized(80, 24), "b"), true), record(true));
    // The key handler records and declines, which lets the same Space go on to press the button.
    // That is how one tap yields the first two entries.
    b.handlers.mut().on_key = record(false);
    return keyed(column({std::move(b)}), "root");
  });
  w.d.focus("root/b");
  w.named(NamedKey::Space, key_code::kSpace);
  w.click(10, 10);
  ASSERT_EQ(infos.size(), 3u) << "the key handler, the press by Space, the click";
  EXPECT_TRUE(infos[0].seen);
  // The target is the element's own key, not the path "root/b" that focus was set with.
  EXPECT_EQ(infos[0].target, std::optional<std::string>("b"));
  EXPECT_EQ(infos[0].code, key_code::kSpace);
  EXPECT_TRUE(infos[1].seen) << "pressed by a key";
  EXPECT_EQ(infos[1].code, key_code::kNone) << "a built-in action runs it";
  EXPECT_FALSE(infos[2].seen) << "a click is no key";
}

TEST(Activation, SpaceOnAFocusHintItemOnlyShowsItsRingOnceKeysShowedFocus) {
  Win w([](Seen&) { return keyed(column({el_focus_hint(button("item"))}), "root"); });
  w.d.focus("root/item");
  w.named(NamedKey::Space, key_code::kSpace);
  EXPECT_EQ(w.state().heard, std::vector<std::string>{}) << "focus not shown: nothing is pressed";
  // The first Space does not turn the flag on either, so the test sets it by hand before trying
  // again.
  EXPECT_FALSE(w.rt().input.focus.visible);
  w.rt().input.focus.visible = true;
  w.named(NamedKey::Space, key_code::kSpace);
  EXPECT_EQ(w.state().heard, std::vector<std::string>{"press item"});
}

TEST(Gestures, APinchAPictureDeclinesGoesToTheFrameAroundIt) {
  Win w([](Seen&) {
    El picture = el_on_press(fill(keyed(sized(100, 100), "picture")), note("press"));
    picture = el_on_magnify(std::move(picture), note("picture", false));
    return el_on_magnify(keyed(column({std::move(picture)}), "root"), note("frame"));
  });
  // The pinch carries only an amount and a phase, so its target comes from where the pointer was
  // last seen; it has to be placed over the picture first.
  w.route(CursorMoved{50, 50});
  w.route(PinchGesture{0.25f, TouchPhase::Moved});
  w.settle();
  EXPECT_EQ(w.state().heard, (std::vector<std::string>{"picture", "frame"}));
}

TEST(FocusRepair, ClosingAPanelThatNamesAFallbackMovesFocusIntoIt) {
  Win w([](Seen& s) {
    // The default member is deliberately the second one: landing on "first" would mean that the
    // repair merely took the first focusable element.
    El main = keyed(column({button("first"), el_initial_focus(button("second"), true)}), "main");
    std::vector<El> kids{std::move(main)};
    // Exists only while the panel is open, so the rebuild removes the element that holds focus.
    // The fallback is named by the key of its sibling.
    if (s.panel_open) kids.push_back(el_focus_fallback(keyed(column({button("inside")}), "panel"), "main"));
    return keyed(column(std::move(kids)), "root");
  });
  w.d.focus("root/panel/inside");
  w.state().panel_open = false;
  w.rt().rebuild_needed = true;
  w.settle();
  EXPECT_EQ(w.focused(), "root/main/second") << "to the container's default member";
}

TEST(CursorChoice, WhileContentSlidesUnderAStillPointerTheCursorStaysTheHoveredElements) {
  Win w([](Seen&) {
    El a = el_on_press(keyed(sized(100, 50), "a"), note("a"));
    a.handlers.mut().cursor = Cursor{CursorKind::Pointer};
    El b = el_on_press(keyed(sized(100, 50), "b"), note("b"));
    b.handlers.mut().cursor = Cursor{CursorKind::Crosshair};
    return keyed(column({std::move(a), std::move(b)}), "root");
  });
  // The boxes are 50 high and stacked, "a" from 0 to 50 and "b" from 50 to 100, so y = 70 is over
  // "b" and its crosshair.
  w.route(CursorMoved{10, 70});
  w.settle();
  EXPECT_EQ(pointer_cursor_choose(runtime_input_view(w.rt()), true).kind, CursorKind::Crosshair);
  // The pointer stayed while "a" slid away from under it: hover holds, and so does the cursor.
  w.rt().input.pointer.hover_key = "root/a";
  // While blocked, the choice follows hover_key, now "a", although the pointer is still at y = 70.
  // Armed again, it goes by position and finds "b", even though hover_key was not changed back.
  w.rt().input.hover.guard = HoverGuard::Blocked;
  EXPECT_EQ(pointer_cursor_choose(runtime_input_view(w.rt()), true).kind, CursorKind::Pointer);
  w.rt().input.hover.guard = HoverGuard::Armed;
  EXPECT_EQ(pointer_cursor_choose(runtime_input_view(w.rt()), true).kind, CursorKind::Crosshair);
}

}  // namespace
}  // namespace zarn::test::input_routing_test

namespace zarn::test::input_routing_test {
namespace {

TEST(TitleBar, ASecondaryPressOnABareTitleBarHoldsTheTrackerUntilItsRelease) {
  Win w([](Seen&) {
    El bar = fill(keyed(sized(400, 40), "bar"));
    bar.props.mut().title_bar = 1;
    bar = el_child(std::move(bar), button("close"));
    return keyed(column({std::move(bar), button("below")}), "root");
  });
  struct Case {
    const char* what;
    float x, y;
    // The table expects 0 while a press on the bare bar is held, and 2 in the other cases and
    // after each release.
    uint8_t held_state;  // the tracker while the right button is down
  };
  // The bar is 400 by 40 and its button 80 by 24 at the start: (200, 20) misses the button, (10,
  // 10) hits it, and y = 50 is past the bar's lower edge.
  for (const Case& c : {Case{"on the bare bar", 200, 20, 0}, Case{"on the bar's own button", 10, 10, 2},
                        Case{"below the bar", 10, 50, 2}}) {
    w.route(CursorMoved{c.x, c.y});
    w.route(MouseInput{MouseButton::Secondary, 0, true});
    EXPECT_EQ(w.rt().titlebar.state, c.held_state) << c.what;
    w.route(MouseInput{MouseButton::Secondary, 0, false});
    // Checked for each case, which also means that the next one starts from the same tracker
    // state.
    EXPECT_EQ(w.rt().titlebar.state, 2) << c.what;
    w.settle();
  }
}

}  // namespace
}  // namespace zarn::test::input_routing_test

namespace zarn::test::input_routing_test {
namespace {

TEST(InputTrace, TheDispatchsOwnLinesGoToATraceSinkNotToTheTracingFlagAlone) {
  Win w([](Seen&) { return keyed(column({button("b")}), "root"); });
  // Counts afresh on each call, so the same lambda serves before and after the sink is turned on.
  auto press_lines = [&] {
    const std::vector<std::string>& log = w.rt().input.trace.log;
    return std::count(log.begin(), log.end(), "press root/b");
  };
  w.rt().input.trace.tracing = true;
  w.click(10, 10);
  w.settle();
  EXPECT_EQ(press_lines(), 0);
  w.rt().input.trace.sink = true;
  w.click(10, 10);
  w.settle();
  // One and not two: the first click left nothing behind that the sink would receive later.
  EXPECT_EQ(press_lines(), 1);
}

// A key the window's filter takes after a focused field let it pass is traced by its text,
// unless the field is a password field: then its character stays out of the trace.
TEST(InputTrace, AKeyTheWindowFilterTakesFromAPasswordFieldIsTracedWithoutItsCharacter) {
  for (const bool secure : {false, true}) {
    Win w([secure](Seen& s) { return keyed(column({name_field(s, secure)}), "root"); });
    // Takes Command keys alone, so the Control chord below ends at the filter.
    w.rt().key_filter = [](Cx&, const Key& k) { return std::holds_alternative<key::Command>(k); };
    // The tracing flag is enough for this entry; no sink is set, unlike for the dispatch's press
    // lines above.
    w.rt().input.trace.tracing = true;
    w.d.focus("root/name");
    w.tap(logical_key::Character{WipingString("k")}, 45, kModControl);
    const std::vector<std::string>& log = w.rt().input.trace.log;
    // Built with the same formatter the trace uses, giving "key Command('k')".
    const std::string plain = "key " + key_debug_text(Key{key::Command{U'k'}});
    EXPECT_EQ(std::count(log.begin(), log.end(), secure ? std::string("key [redacted]") : plain), 1) << secure;
    // Guards against both forms being written: for a password field the redacted entry must
    // replace the plain one, not stand beside it.
    EXPECT_EQ(std::count(log.begin(), log.end(), plain), secure ? 0 : 1);
  }
}

}  // namespace
}  // namespace zarn::test::input_routing_test
