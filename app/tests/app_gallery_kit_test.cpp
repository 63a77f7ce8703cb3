// The gallery's field over a story's own buffer: a replay makes the story's state anew while
// the records of the last build, with their fields, still live until the next one.
#include <gtest/gtest.h>

#include <memory>

#include "zarn/gallery/kit.h"

namespace vantorell::app_gallery_kit_test {
namespace {

struct Story {
  zarn::EditState note;
};

// The owner of the first field in the tree.
std::shared_ptr<zarn::EditOwner> owner_in(const zarn::El& e) {
  if (const zarn::ElProps* p = e.props.get(); p && p->edit_state) return p->edit_state->owner;
  for (const zarn::El& child : e.children)
    if (auto owner = owner_in(child)) return owner;
  return nullptr;
}

TEST(GalleryField, TheFieldKeepsItsStorysBufferForAsLongAsItsRecordCanReachIt) {
  auto live = std::make_shared<Story>();
  std::weak_ptr<Story> watched = live;
  const zarn::gallery::StoryColors colors = zarn::gallery::story_colors(true);
  zarn::El f = zarn::gallery::field(live, live->note, "note", "A note", colors);
  const std::shared_ptr<zarn::EditOwner> owner = owner_in(f);
  ASSERT_TRUE(owner);
  live.reset();  // the replay lets go of the story's state
  ASSERT_FALSE(watched.expired()) << "the field's record would read a freed buffer";
  zarn::EditState* buffer = owner->buffer(nullptr, nullptr);
  ASSERT_NE(buffer, nullptr);
  buffer->active = 1;  // what focus repair writes there
  f = zarn::El{};
  EXPECT_FALSE(watched.expired()) << "the owner still holds it";
}

}  // namespace
}  // namespace vantorell::app_gallery_kit_test
