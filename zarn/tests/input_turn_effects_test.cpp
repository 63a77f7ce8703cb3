/*
 * Checks how turn_effects_merge folds the effects of one handler run into an accumulator, field by
 * field. A test fills an accumulator and an item, merges the item in by move, then reads the
 * accumulator. Order matters, since the item counts as the later handler. The rules differ by
 * field: lists append, the window request and layout level take the larger value, choices take the
 * later one, and the clipboard and window geometry have rules of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn::input_turn_effects_test {
namespace {

TurnEffects with_reveal(std::string key) {
  TurnEffects e;
  RevealRequest r;
  r.key_path = std::move(key);
  e.reveals.push_back(std::move(r));
  return e;
}

// A write with a number can be cancelled by a later clear; one made with nullopt is a plain write
// and cannot.
ClipboardWrite write_of(std::string text, std::optional<int32_t> number) {
  ClipboardWrite w;
  w.content.text = std::move(text);
  w.request_number = number;
  return w;
}

TEST(TurnEffectsMerge, AnEmptyItemChangesNothing) {
  TurnEffects acc = with_reveal("a");
  // 0 is a real request here, as none is 255, so a merge that copied the item's default over it
  // would show.
  acc.window_request = 0;
  acc.rebuild_hint = rebuild_hint::kFirst;
  acc.dark_appearance = 1;
  acc.window_title = "t";
  turn_effects_merge(acc, TurnEffects{});
  ASSERT_EQ(acc.reveals.size(), 1u);
  EXPECT_EQ(acc.window_request, 0);
  EXPECT_EQ(acc.rebuild_hint, rebuild_hint::kFirst);
  EXPECT_EQ(acc.dark_appearance, 1);
  EXPECT_EQ(acc.window_title, "t");
}

TEST(TurnEffectsMerge, ListsKeepEveryRequestInHandlerOrder) {
  TurnEffects acc;
  turn_effects_merge(acc, with_reveal("first"));
  TurnEffects second = with_reveal("second");
  second.urls = {UrlRequest{"https://example.com", false}};
  turn_effects_merge(acc, std::move(second));
  turn_effects_merge(acc, with_reveal("third"));
  // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
  // list.
  ASSERT_EQ(acc.reveals.size(), 3u);
  EXPECT_EQ(acc.reveals[0].key_path, "first");
  EXPECT_EQ(acc.reveals[2].key_path, "third");
  ASSERT_EQ(acc.urls.size(), 1u);
  EXPECT_EQ(acc.urls[0].address, "https://example.com");
}

TEST(TurnEffectsMerge, RebuildHintFlagsAreOred) {
  // Stored form: 0 none, 1 first, 3 second, 2 both.
  const uint8_t expected[4][4] = {{0, 1, 2, 3}, {1, 1, 2, 2}, {2, 2, 2, 2}, {3, 2, 2, 3}};
  // A bitwise OR of the stored codes would give wrong results: 1 | 2 is 3, which means second
  // alone, while first with both has to stay 2. Walking all sixteen pairs catches that.
  for (uint8_t a = 0; a < 4; ++a) {
    for (uint8_t b = 0; b < 4; ++b) {
      TurnEffects acc, item;
      acc.rebuild_hint = a;
      item.rebuild_hint = b;
      turn_effects_merge(acc, std::move(item));
      // The casts to int print the codes as numbers; a uint8_t would be streamed as a character.
      EXPECT_EQ(acc.rebuild_hint, expected[a][b]) << int(a) << " with " << int(b);
    }
  }
  // Setting or clearing the first flag leaves the second as it was, so both without first is
  // second, not none.
  EXPECT_EQ(rebuild_hint::set_first(rebuild_hint::kSecond, true), rebuild_hint::kBoth);
  EXPECT_EQ(rebuild_hint::set_first(rebuild_hint::kBoth, false), rebuild_hint::kSecond);
  EXPECT_EQ(rebuild_hint::set_first(rebuild_hint::kFirst, false), rebuild_hint::kNone);
}

TEST(TurnEffectsMerge, SingleValuesByTheirOwnRules) {
  struct Case {
    uint8_t acc, item, want;
  };
  // The window request: the larger code wins, none (255) never replaces.
  for (Case c : {Case{255, 3, 3}, Case{3, 255, 3}, Case{3, 5, 5}, Case{5, 3, 5}, Case{0, 0, 0}}) {
    TurnEffects acc, item;
    acc.window_request = c.acc;
    item.window_request = c.item;
    turn_effects_merge(acc, std::move(item));
    EXPECT_EQ(acc.window_request, c.want) << int(c.acc) << " then " << int(c.item);
  }
  // Choices: the later one wins unless it is none.
  TurnEffects acc;
  acc.dark_appearance = 1;
  acc.text_render_mode = 4;
  TurnEffects none;
  turn_effects_merge(acc, std::move(none));
  EXPECT_EQ(acc.dark_appearance, 1);
  EXPECT_EQ(acc.text_render_mode, 4);
  TurnEffects later;
  // 0 is a choice like any other and has to replace 1 and 4. A merge that tested for non-zero
  // instead of for none would drop it.
  later.dark_appearance = 0;
  later.text_render_mode = 0;
  later.window_title = "new";
  later.layout_level = 1;
  turn_effects_merge(acc, std::move(later));
  EXPECT_EQ(acc.dark_appearance, 0);
  EXPECT_EQ(acc.text_render_mode, 0);
  EXPECT_EQ(acc.window_title, "new");
  TurnEffects lower;
  lower.layout_level = 0;
  turn_effects_merge(acc, std::move(lower));
  EXPECT_EQ(acc.layout_level, 1) << "the layout level only rises";
}

TEST(TurnEffectsMerge, AClearCancelsOnlyNumberedWritesOfEarlierHandlers) {
  TurnEffects acc;
  // The number 4 is what lets the clear below remove this write.
  acc.clipboard_write = write_of("numbered", 4);
  TurnEffects cancel;
  cancel.clipboard_clear = true;
  turn_effects_merge(acc, std::move(cancel));
  EXPECT_FALSE(acc.clipboard_write);
  EXPECT_TRUE(acc.clipboard_clear);

  TurnEffects plain;
  plain.clipboard_write = write_of("plain", std::nullopt);
  TurnEffects cancel2;
  cancel2.clipboard_clear = true;
  turn_effects_merge(plain, std::move(cancel2));
  ASSERT_TRUE(plain.clipboard_write) << "a plain-text write survives a cancel";
  EXPECT_TRUE(plain.clipboard_clear);

  // A cancel and a write in one run: the write of that run stays.
  TurnEffects both;
  both.clipboard_clear = true;
  both.clipboard_write = write_of("mine", 9);
  // The item's clear has to act on the held write before the item's own write is taken over. In
  // the other order "mine", which is numbered, would be cancelled by its own run.
  turn_effects_merge(acc, std::move(both));
  ASSERT_TRUE(acc.clipboard_write);
  EXPECT_EQ(acc.clipboard_write->content.text, "mine");

  TurnEffects replace;
  replace.clipboard_write = write_of("later", std::nullopt);
  turn_effects_merge(acc, std::move(replace));
  EXPECT_EQ(acc.clipboard_write->content.text, "later") << "a later write replaces the earlier one";
}

TEST(TurnEffectsMerge, WindowGeometryOnlyASizedRequestOverrides) {
  // The last two members are animate and sticky. Both requests ask to animate, but only this one
  // has a size, so only this one may bring the animation along.
  WindowGeometryRequest sized{true, 400, 300, SpringPair{0.3f, 0}, true, false};
  WindowGeometryRequest unsized{false, 10, 10, std::nullopt, true, true};

  TurnEffects acc;
  TurnEffects a;
  a.window_geometry = unsized;
  // Even into an empty accumulator the request is not copied whole: its animate flag is true and
  // still has to arrive as false.
  turn_effects_merge(acc, std::move(a));
  ASSERT_TRUE(acc.window_geometry);
  EXPECT_FALSE(acc.window_geometry->sized);
  EXPECT_FALSE(acc.window_geometry->animate) << "a request without a size brings no animation";
  EXPECT_TRUE(acc.window_geometry->sticky);

  TurnEffects b;
  b.window_geometry = sized;
  turn_effects_merge(acc, std::move(b));
  EXPECT_TRUE(acc.window_geometry->sized);
  EXPECT_EQ(acc.window_geometry->width, 400);
  EXPECT_TRUE(acc.window_geometry->animate);
  EXPECT_TRUE(acc.window_geometry->sticky) << "sticky stays once set";

  TurnEffects c;
  c.window_geometry = unsized;
  // Size 10 by 10 and sticky false would both show up if this later request simply replaced the
  // held one.
  c.window_geometry->sticky = false;
  turn_effects_merge(acc, std::move(c));
  EXPECT_EQ(acc.window_geometry->width, 400) << "an unsized request keeps the held size";
  EXPECT_TRUE(acc.window_geometry->sticky);
}

TEST(TurnEffectsMerge, TheRunsOwnContextIsNotMerged) {
  TurnEffects acc;
  TurnEffects item;
  // These three describe the run that produced the item, so they stay behind, while
  // minimize_request is an effect and is carried over.
  item.repeat = true;
  item.no_rebuild = true;
  item.handler_time = 3;
  item.minimize_request = true;
  turn_effects_merge(acc, std::move(item));
  EXPECT_FALSE(acc.repeat);
  EXPECT_FALSE(acc.no_rebuild);
  EXPECT_EQ(acc.handler_time, 0);
  EXPECT_TRUE(acc.minimize_request);
  EXPECT_FALSE(turn_effects_empty(acc));
}

}  // namespace
}  // namespace zarn::input_turn_effects_test
