/*
 * Takes child contexts from cx_new to cx_finish and checks what reaches the parent: new
 * registrations are appended, view requests replace the parent's, and the scale stays the parent's
 * own.
 */
#include <gtest/gtest.h>

#include "zarn/src/runtime/view_cx.h"

namespace zarn::view_cx_test {
namespace {

KeyedRegistration plain(std::string key, uint64_t value) {
  KeyedRegistration r;
  r.key = std::move(key);
  r.value = value;
  return r;
}

TEST(ViewCx, AChildFoldsBackWhatItAskedAndAddsOnlyNewRegistrations) {
  ViewCx parent;
  parent.scale = 2;
  parent.keyed.push_back(plain("a", 1));
  parent.caption_height = 30;

  // The view requests are written back even from a child that did nothing, so the 30 survives only
  // because cx_new starts the child with the parent's requests.
  ViewCx quiet = cx_new(parent);
  cx_finish(parent, std::move(quiet));
  ASSERT_EQ(parent.keyed.size(), 1u) << "a child that registers nothing adds nothing";
  EXPECT_EQ(parent.caption_height, 30.0f);

  ViewCx child = cx_new(parent);
  EXPECT_EQ(child.scale, 2.0f);
  child.keyed.push_back(plain("a", 2));  // the same registration again: the first stays
  child.keyed.push_back(plain("b", 3));
  child.result_flag = 1;
  child.zoom_request = 1.5f;
  child.caption_height.reset();
  child.scale = 4;  // read-only for the child
  cx_finish(parent, std::move(child));
  ASSERT_EQ(parent.keyed.size(), 2u);
  EXPECT_EQ(parent.keyed[0].value, 1u);
  EXPECT_EQ(parent.keyed[1].key, "b");
  EXPECT_EQ(parent.zoom_request, 1.5f);
  EXPECT_FALSE(parent.caption_height) << "the view requests come back whole";
  EXPECT_EQ(parent.scale, 2.0f);

  ViewCx later = cx_new(parent);
  // Setting 0 explicitly tells a sticky merge from a plain copy.
  later.result_flag = 0;
  cx_finish(parent, std::move(later));
  EXPECT_EQ(parent.result_flag, 1) << "a later child cannot undo the sticky flag";
}

}  // namespace
}  // namespace zarn::view_cx_test
