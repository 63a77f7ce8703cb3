/*
 * Tests the functions that build an El step by step. Each takes an element by value and returns
 * the changed one, so calls chain through std::move, while a copy shares its optional parts until
 * one side writes through mut(). Many tests therefore check two things: the value written, and
 * that no part was created when there was nothing to store. The icon hooks are global state and
 * have to be reset by the test that sets them.
 */
#include <gtest/gtest.h>

#include <string>

#include "zarn-layout/src/style/convert.h"
#include "zarn/src/el/builders.h"

namespace zarn::el_builders_test {
namespace {

// The position in the array is the role code, from 0 for "group" to 58 for "article". A new role
// needs its name at the matching place. A shorter list would leave null pointers at the end.
TEST(Role, EveryCodeNamesItselfBack) {
  const char* names[kRoleCount] = {
      "group", "text", "button", "icon", "image", "textbox", "slider", "option", "list",
      "listbox", "dialog", "listitem", "heading", "tab", "region", "alert", "mark", "switch",
      "link", "menuitem", "radio", "menu", "status", "tree", "main", "row", "treeitem",
      "checkbox", "toolbar", "radiogroup", "progressbar", "note", "combobox", "gridcell", "code",
      "columnheader", "separator", "tablist", "segment", "window", "navigation", "grid", "none",
      "img", "tooltip", "canvas", "document", "figure", "table", "search", "searchbox",
      "complementary", "blockquote", "menuitemcheckbox", "menuitemradio", "scrollbar",
      "spinbutton", "tabpanel", "article"};
  for (int code = 0; code < kRoleCount; ++code) {
    EXPECT_EQ(role_code_name(static_cast<uint8_t>(code)), names[code]);
    EXPECT_EQ(role_code_of(names[code]), code);
    El e = el_role(El{}, names[code]);
    EXPECT_EQ(e.role, code);
    EXPECT_FALSE(e.props.has()) << "a known role needs no props";
  }
  // 59 is the first code past the table. 255 marks a custom role, whose name is kept in the props
  // and can't be looked up by code.
  EXPECT_EQ(role_code_name(59), std::nullopt);
  EXPECT_EQ(role_code_name(255), std::nullopt);
}

TEST(Role, ImageAndImgDifferAndCaseMatters) {
  EXPECT_EQ(el_role(El{}, "img").role, 43);
  EXPECT_EQ(el_role(El{}, "image").role, 4);
  // The role name refers to the caller's characters and doesn't copy them, so they must outlive
  // the element. A static array gives the test an address to compare.
  static const char kCustom[] = "Button";
  El e = el_role(El{}, kCustom);
  EXPECT_EQ(e.role, 255);
  ASSERT_TRUE(e.props.has());
  EXPECT_EQ(e.props.get()->role_name, "Button");
  EXPECT_EQ(e.props.get()->role_name.data(), kCustom) << "kept by reference";
  // A name that merely begins with a known one is custom, and so is the empty name.
  EXPECT_EQ(el_role(El{}, "toolbars").role, 255);
  EXPECT_EQ(el_role(El{}, "").role, 255);
}

TEST(El, PlainDefaults) {
  El e;
  EXPECT_EQ(e.role, 0);
  EXPECT_EQ(e.scale, 1.0f);
  EXPECT_EQ(e.visual.opacity, 1.0f);
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(e.tail_flags, 0);
  // An element with nothing set owns none of its optional parts. They come into being on the first
  // mut().
  EXPECT_FALSE(e.text.has() || e.handlers.has() || e.props.has() || e.content.has());
  EXPECT_FALSE(e.visual.border.has() || e.visual.decoration.has());
  EXPECT_EQ(e.style.units, 0x0AAA);
  EXPECT_EQ(e.style.box_modes, 0x08);
  EXPECT_EQ(e.style.align_self, 255);
  EXPECT_FALSE(e.style.full);
}

// Copies share their parts until one is written. Changing the label and shadows of the copy must
// first detach it: the original keeps "first" and one shadow, while the copy has "second" and two,
// its own added to the one it started with.
TEST(El, ClonedElementKeepsItsOwnParts) {
  El a = el_label_str(El{}, "first");
  a = el_shadow(std::move(a), {0, 0, 0, 1}, 2, 4);
  El b = a;  // shares props and decoration
  EXPECT_TRUE(b.props.shares_with(a.props));
  b = el_label_str(std::move(b), "second");
  b = el_shadow(std::move(b), {1, 1, 1, 1}, 3, 5);
  EXPECT_EQ(*a.props.get()->label, "first");
  EXPECT_EQ(*b.props.get()->label, "second");
  EXPECT_EQ(a.visual.decoration.get()->shadows.size(), 1u);
  EXPECT_EQ(b.visual.decoration.get()->shadows.size(), 2u);
  EXPECT_FALSE(b.props.shares_with(a.props));

  // The same rule for the text part: truncating the copy leaves the original at 0.
  El t = text_from_str("abc");
  El u = t;
  u = el_truncate(std::move(u), 1);
  EXPECT_EQ(t.text.get()->single_line_truncate, 0);
  EXPECT_EQ(u.text.get()->single_line_truncate, 1);
  EXPECT_EQ(u.text.get()->truncate_pos, 1);
}

// Moving takes every field, whatever the key's length, and leaves the source holding no part.
TEST(El, MovedElementTakesEveryField) {
  // The key is tried absent, empty, short and long, because a string may keep few characters
  // inside itself and more on the heap, and the two are moved differently.
  const std::optional<std::string> keys[] = {std::nullopt, "", "row-7", "a key long enough for the heap"};
  for (const std::optional<std::string>& key : keys) {
    // Each value set here differs from the default, so a field the move forgets shows up as its
    // default below. A field added to El should be set here and checked after the move.
    El src = el_child(El{}, text_from_str("label"));
    src.key = key;
    src.content = Box<MemoNode>(MemoNode{});
    src.content->memo_key = 9;
    src.props.mut().label = "props";
    src.scale = 2.0f;
    src.flags = 0x1234;
    src.role = 7;
    src.tail_flags = 3;
    src.style.width = 40;
    src.style.align_self = 2;
    src.style.full = layout::FullBox(std::make_unique<layout::FullStyle>());
    src.visual.background = {0.1f, 0.2f, 0.3f, 0.4f};
    src.visual.border.mut().width = 5;
    src.visual.decoration.mut().clip_radius = 6;
    src.visual.corner_radius = 7;
    src.visual.opacity = 0.5f;
    src.text.mut().max_lines = 3;
    src.handlers.mut().press_repeat_ms = 11;

    El dst(std::move(src));
    EXPECT_EQ(dst.key, key);
    ASSERT_EQ(dst.children.size(), 1u);
    EXPECT_EQ(dst.children[0].text.get()->text, "label");
    ASSERT_TRUE(dst.content.has());
    EXPECT_EQ(dst.content->memo_key, 9u);
    EXPECT_EQ(*dst.props.get()->label, "props");
    EXPECT_EQ(dst.scale, 2.0f);
    EXPECT_EQ(dst.flags, 0x1234);
    EXPECT_EQ(dst.role, 7);
    EXPECT_EQ(dst.tail_flags, 3);
    EXPECT_EQ(dst.style.width, 40);
    EXPECT_EQ(dst.style.align_self, 2);
    EXPECT_TRUE(dst.style.full);
    EXPECT_EQ(dst.visual.background.b, 0.3f);
    EXPECT_EQ(dst.visual.border.get()->width, 5);
    EXPECT_EQ(dst.visual.decoration.get()->clip_radius, 6);
    EXPECT_EQ(dst.visual.corner_radius, 7);
    EXPECT_EQ(dst.visual.opacity, 0.5f);
    EXPECT_EQ(dst.text.get()->max_lines, 3u);
    EXPECT_EQ(dst.handlers.get()->press_repeat_ms, 11u);

    // The source is read after the move on purpose: its parts must have been handed over, not
    // copied, or both elements would hold them.
    EXPECT_TRUE(src.children.empty());
    EXPECT_FALSE(src.content.has() || src.props.has() || src.text.has() || src.handlers.has());
    EXPECT_FALSE(src.visual.border.has() || src.visual.decoration.has() || src.style.full);
    // A moved-from optional stays engaged with an emptied string, so both outcomes are accepted.
    EXPECT_TRUE(!src.key || src.key->empty());
    src = El(dst);  // a moved-from element takes a value again
    EXPECT_EQ(src.key, key);
  }
}

// The bit tells that something below needs measuring, so a parent takes it over from a child. A
// later child without it must not clear it, since the earlier one is still there. The four
// children are one, one and two from the three calls.
TEST(El, ChildBuildersCarryMeasureBitUp) {
  El child;
  child.flags |= kElNeedsMeasure;
  El parent = el_child(El{}, child);
  EXPECT_TRUE(parent.has_flag(kElNeedsMeasure));
  parent = el_child(std::move(parent), El{});
  parent = el_children(std::move(parent), {El{}, El{}});
  EXPECT_TRUE(parent.has_flag(kElNeedsMeasure)) << "never cleared";
  EXPECT_EQ(parent.children.size(), 4u);

  El plain = el_children(El{}, {El{}, El{}});
  EXPECT_FALSE(plain.has_flag(kElNeedsMeasure));
}

// A braced list is moved in after the children already there, in its own order, with what each
// child holds.
TEST(El, BracedChildrenFollowTheOnesAlreadyThere) {
  auto keyed = [](const char* k) {
    El e;
    e.key = k;
    e.text.mut().text = std::string(k) + " text";
    return e;
  };
  El parent = el_child(El{}, keyed("a"));
  // The memo content is set after the first child was added, so the flag checked below can only
  // come from the el_children call.
  parent.content = Box<MemoNode>(MemoNode{});
  parent = el_children(std::move(parent), {keyed("b"), keyed("c")});
  ASSERT_EQ(parent.children.size(), 3u);
  const char* order[] = {"a", "b", "c"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(*parent.children[i].key, order[i]);
    EXPECT_EQ(parent.children[i].text.get()->text, std::string(order[i]) + " text");
  }
  EXPECT_TRUE(parent.has_flag(kElExtendedMemo));

  // The builder takes its element by value. Passing a const one works on a copy, which keeps the
  // key and gets the child, while the original stays without children.
  const El base = keyed("base");
  El from_copy = el_children(base, {keyed("d")});
  EXPECT_EQ(*from_copy.key, "base");
  EXPECT_TRUE(base.children.empty());
  ASSERT_EQ(from_copy.children.size(), 1u);
  EXPECT_EQ(*from_copy.children[0].key, "d");
}

// Adding no child still recomputes kElExtendedMemo from the content, in both directions: it is set
// on an element with memo content and cleared on one without, even if it was set by hand.
// kElNeedsMeasure, in contrast, is only ever added by the child builders.
TEST(El, MissingChildStillRefreshesMemoBit) {
  El memo;
  memo.content = Box<MemoNode>(MemoNode{});
  memo = el_child(std::move(memo), std::nullopt);
  EXPECT_TRUE(memo.children.empty());
  EXPECT_TRUE(memo.has_flag(kElExtendedMemo));
  El plain;
  plain.flags |= kElExtendedMemo;
  plain = el_child(std::move(plain), std::nullopt);
  EXPECT_FALSE(plain.has_flag(kElExtendedMemo));
}

TEST(El, TextAndIconConstructors) {
  El t = text_from_string("hello");
  EXPECT_EQ(t.role, 1);
  EXPECT_EQ(t.text.get()->text, "hello");
  EXPECT_EQ(t.text.get()->base.size, 13.0f);
  EXPECT_EQ(t.text.get()->base.weight, 400.0f);
  EXPECT_EQ(t.style.unit(layout::DimSlot::Width), layout::SizeUnit::Auto);

  // A null icon still gets its fixed size and a white tint, so the layout doesn't depend on there
  // being a picture.
  El i = icon_el(nullptr, 16);
  EXPECT_EQ(i.role, 3);
  EXPECT_EQ(i.style.unit(layout::DimSlot::Width), layout::SizeUnit::Length);
  EXPECT_EQ(i.style.width, 16.0f);
  EXPECT_EQ(i.style.height, 16.0f);
  EXPECT_EQ(i.visual.decoration.get()->icon_tint, (Color{1, 1, 1, 1}));
}

// The size mapping applies only when the first hook returns a different icon. With both hooks set,
// a is swapped for b and 12 becomes 24. Asking for b returns b itself, so 12 stays. With either
// hook missing the size is unchanged as well.
TEST(El, IconHooksMapSizeOnlyForSwappedIcons) {
  // Icon descriptions are opaque here; two distinct addresses serve.
  static const int storage[2] = {1, 2};
  const IconDesc* a = reinterpret_cast<const IconDesc*>(&storage[0]);
  const IconDesc* b = reinterpret_cast<const IconDesc*>(&storage[1]);
  icon_hooks_set(std::nullopt, [](float s) { return s * 2; });
  EXPECT_EQ(icon_el(a, 12).style.width, 12.0f) << "no override installed";
  icon_hooks_set([a, b](const IconDesc* d) { return d == a ? b : d; }, [](float s) { return s * 2; });
  El swapped = icon_el(a, 12);
  EXPECT_EQ(swapped.style.width, 24.0f);
  EXPECT_EQ(swapped.visual.decoration.get()->icon, a) << "the given icon is kept";
  EXPECT_EQ(icon_el(b, 12).style.width, 12.0f);
  icon_hooks_set([b](const IconDesc*) { return b; }, std::nullopt);
  EXPECT_EQ(icon_el(a, 12).style.width, 12.0f) << "no size mapping installed";
  // The hooks outlive this test, so leaving them set would change the icon sizes in tests that run
  // later in the same process.
  icon_hooks_set(std::nullopt, std::nullopt);
}

// An empty tooltip on a plain element must not create props. On an element that has one it removes
// the text and also puts tooltip_mode back to 0, so no mode is left without a tooltip.
TEST(El, TooltipAndDisabledCreateNothingWhenEmpty) {
  EXPECT_FALSE(el_tooltip(El{}, "").props.has());
  EXPECT_FALSE(el_tooltip_string(El{}, "").props.has());
  EXPECT_FALSE(el_disabled(El{}, false).props.has());
  El t = el_tooltip(El{}, "tip");
  EXPECT_EQ(*t.props.get()->tooltip, "tip");
  t.props.mut().tooltip_mode = 3;
  t = el_tooltip(std::move(t), "");
  EXPECT_FALSE(t.props.get()->tooltip);
  EXPECT_EQ(t.props.get()->tooltip_mode, 0);

  // The element is made focusable first, to show that disabling takes this back: focusable drops
  // to 0 and focus_skip becomes 1.
  El d = el_disabled(el_focusable(El{}, true), true);
  EXPECT_EQ(d.props.get()->disabled, 1);
  EXPECT_EQ(d.props.get()->focus.get()->focusable, 0);
  EXPECT_EQ(d.props.get()->focus.get()->focus_skip, 1);
  d = el_disabled(std::move(d), false);
  EXPECT_EQ(d.props.get()->disabled, 0);
}

TEST(El, ScrollWritesOverflowInBothForms) {
  El e = el_scroll(El{}, 1, 0, 2, 3);
  EXPECT_EQ(e.props.get()->scroll_mode, 1);
  EXPECT_EQ(e.style.overflow_x(), layout::Overflow::kHidden);
  EXPECT_EQ(e.style.overflow_y(), layout::Overflow::kScroll);
  // A style has a compact form and a full one held in a box. Setting a margin forces the box here,
  // and the scroll builder must then write the overflow there and not into the compact fields.
  El boxed;
  layout::style_set_margin_left(boxed.style, 4);
  ASSERT_TRUE(boxed.style.full);
  boxed = el_scroll(std::move(boxed), 0, 0, 2, 3);
  EXPECT_EQ(boxed.style.full->overflow_y, layout::Overflow::kScroll);
}

// With an edit state present the builder does nothing, so neither truncation nor shrinking is set
// on a field's text.
TEST(El, TruncateLeavesEditedTextAlone) {
  El e = text_from_str("x");
  e.props.mut().edit_state = Box<EditState>(EditState{});
  e = el_truncate(std::move(e), 0);
  EXPECT_EQ(e.text.get()->single_line_truncate, 0);
  EXPECT_EQ(e.style.flex_shrink, 0);

  El t = el_truncate(text_from_str("x"), 0);
  // Shrinking alone isn't enough: a flex item's automatic minimum width is its content, so the
  // minimum is set to a length of 0 as well. The compact style can hold both, so no full box
  // appears. The factor is stored as a bf16 and has to be converted before comparing.
  EXPECT_EQ(layout::bf16_to_f32(t.style.flex_shrink), 1.0f);
  EXPECT_EQ(t.style.unit(layout::DimSlot::MinWidth), layout::SizeUnit::Length);
  EXPECT_EQ(t.style.min_width, 0.0f);
  EXPECT_FALSE(t.style.full);
}

TEST(El, VisualBuilders) {
  float on[4] = {2, 3, 4, 5};
  // Only the first number differs from the set above. A 0 there switches the effect off: the tag
  // stays 1, but the values are cleared, so the 3 passed in second place reads back as 0.
  float off[4] = {0, 3, 4, 5};
  El e = el_set_visual_f32(El{}, on);
  EXPECT_EQ(e.visual.decoration.get()->backdrop.tag, 1u);
  EXPECT_EQ(e.visual.decoration.get()->backdrop.v[3], 5.0f);
  e = el_set_visual_f32(std::move(e), off);
  EXPECT_EQ(e.visual.decoration.get()->backdrop.tag, 1u);
  EXPECT_EQ(e.visual.decoration.get()->backdrop.v[1], 0.0f);

  // A stroke of width 0 would draw nothing, so no shape is added and the list comes back as it
  // was.
  auto shapes = el_push_stroke({}, {0, 0}, {1, 1}, 0, {}, 0);
  EXPECT_TRUE(shapes.empty());
  shapes = el_push_stroke(std::move(shapes), {0, 0}, {1, 1}, 2, {1, 0, 0, 1}, 1);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(std::get<StrokedPolyline>(shapes[0]).closed, 0);
  El p = el_set_path(El{}, shapes, 0.5f);
  EXPECT_TRUE(p.visual.decoration.get()->path);
  // An empty shape list removes the path from an element that has one. On an element without a
  // decoration it creates none, as the last check shows.
  p = el_set_path(std::move(p), {}, 0);
  EXPECT_FALSE(p.visual.decoration.get()->path);
  EXPECT_FALSE(el_set_path(El{}, {}, 0).visual.decoration.has());
}

}  // namespace
}  // namespace zarn::el_builders_test
