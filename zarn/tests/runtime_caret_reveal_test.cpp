// Typing keeps the caret in view: a field in a scrolled viewport, as the application's window
// runs it, scrolls the viewport by the least that shows the caret with the viewport's margin.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app_window_fixture.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/selection/caret.h"

namespace zarn::test::runtime_caret_reveal_test {
namespace {

struct Notes {
  EditState note;
};

constexpr float kMargin = 8;

// A field of many lines at the top of a viewport 60 px tall, with room below it to scroll.
El notes_view(Notes& s) {
  El text = text_from_string(std::string(s.note.text.view()));
  text = el_focusable(keyed(std::move(text), "note"), true);
  layout::style_set_width(text.style, layout::Dimension::length(300));
  EditState e = edit_state_clone(s.note);
  static const std::shared_ptr<EditOwner> owner = edit_owner<Notes>([](Notes& n) { return &n.note; });
  e.owner = owner;
  text.props.mut().edit_state = Box<EditState>(std::move(e));
  El v = viewport("scroll", 60, keyed(column({std::move(text), sized(-1, 400)}), "content"));
  v.props.mut().reveal_margin = kMargin;
  return keyed(column({std::move(v)}), "root");
}

uint32_t note_index(const Runtime& rt) {
  for (uint32_t i = 0; i < rt.build.elements.size(); ++i)
    if (rt.build.elements[i].key() && *rt.build.elements[i].key() == "note") return i;
  ADD_FAILURE() << "no field";
  return 0;
}

TEST(CaretReveal, TypingLinesPastAViewportsBottomScrollsTheCaretIntoViewWithTheMargin) {
  AppWindow<Notes> w(notes_view, 400, 200);
  move_focus(runtime_input_view(w.rt()), std::string("root/scroll/content/note"), false);
  w.settle();
  const uint64_t scroll = w.find_key("scroll")->node_id;
  const float top = w.find_key("scroll")->abs_rect[1];
  for (int i = 0; i < 8; ++i) {
    KeyboardInput in;
    in.logical = logical_key::Character{WipingString("x")};
    in.pressed = true;
    w.route(in);
    in.pressed = false;
    w.route(in);
    w.route(ModifiersChanged{kModShift});  // a new line, not the form's submit
    w.key(NamedKey::Enter);
    w.route(ModifiersChanged{0});
    w.turn();
    w.turn();
  }
  w.settle();
  const std::optional<CaretBox> caret = caret_geometry(runtime_selection_view(w.rt()), note_index(w.rt()));
  ASSERT_TRUE(caret) << "the field is focused and laid out";
  ASSERT_EQ(w.state().note.text.view(), "x\nx\nx\nx\nx\nx\nx\nx\n") << "typed into the field";
  const double offset = w.rt().build.scroll.states.at(scroll).offset;
  EXPECT_GT(offset, 60.0) << "eight lines run past the viewport's bottom";
  EXPECT_NEAR((*caret)[1] + (*caret)[3] + kMargin, top + 60.0f, 0.5f)
      << "the caret shows at the bottom with the margin below it";
}

}  // namespace
}  // namespace zarn::test::runtime_caret_reveal_test
