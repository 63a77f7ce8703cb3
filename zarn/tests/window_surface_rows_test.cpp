#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zarn/src/window/surface_rows.h"

namespace zarn {
namespace {

// One frame of a case: the image it goes into (an index into the case's images), the rows its
// painter changed, its height, and the rows the copy must carry.
struct Step {
  int image = 0;
  FrameRows painted;
  uint32_t height = 100;
  FrameRows copied;
  bool forget_before = false;  // the images hold something else before this frame
  bool drop_image_before = false;  // the image of this frame is made anew before it
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(SurfaceRows, CopiesTheRowsEachImageLacks) {
  const std::vector<Case> cases = {
      {"an image seen first takes the whole frame", {{0, {10, 20}, 100, {0, 100}}}},
      {"one image again takes only the rows painted since",
       {{0, {10, 20}, 100, {0, 100}}, {0, {30, 40}, 100, {30, 40}}, {0, {5, 6}, 100, {5, 6}}}},
      {"three images in turn take the rows of the frames each missed",
       {{0, {0, 100}, 100, {0, 100}},
        {1, {0, 100}, 100, {0, 100}},
        {2, {0, 100}, 100, {0, 100}},
        {0, {10, 20}, 100, {0, 100}},
        {1, {50, 60}, 100, {0, 100}},
        {2, {}, 100, {10, 60}},
        {0, {}, 100, {50, 60}},
        {1, {}, 100, {}}}},
      {"rows painted past the frame are cut to it", {{0, {}, 50, {0, 50}}, {0, {40, 90}, 50, {40, 50}}}},
      {"a new height takes the whole frame", {{0, {}, 100, {0, 100}}, {0, {1, 2}, 80, {0, 80}}}},
      {"images that hold something else take the whole frame",
       {{0, {}, 100, {0, 100}}, {0, {1, 2}, 100, {0, 100}, true}, {0, {3, 4}, 100, {3, 4}}}},
      {"an image made anew takes the whole frame", {{0, {}, 100, {0, 100}}, {0, {1, 2}, 100, {0, 100}, false, true}}},
      {"an image more frames behind than are kept takes the whole frame",
       {{0, {}, 100, {0, 100}},
        {1, {1, 2}, 100, {0, 100}},
        {1, {1, 2}, 100, {1, 2}},
        {1, {1, 2}, 100, {1, 2}},
        {1, {1, 2}, 100, {1, 2}},
        {1, {1, 2}, 100, {1, 2}},
        {1, {1, 2}, 100, {1, 2}},
        {1, {1, 2}, 100, {1, 2}},
        {1, {1, 2}, 100, {1, 2}},
        {0, {1, 2}, 100, {0, 100}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfaceRows rows;
    std::vector<std::shared_ptr<int>> images(3);
    for (auto& i : images) i = std::make_shared<int>(0);
    for (size_t k = 0; k < c.steps.size(); ++k) {
      SCOPED_TRACE(k);
      const Step& s = c.steps[k];
      if (s.forget_before) surface_rows_forget(rows);
      if (s.drop_image_before) images[s.image] = std::make_shared<int>(0);
      EXPECT_EQ(surface_rows_copy(rows, images[s.image], s.painted, s.height), s.copied);
    }
  }
}

}  // namespace
}  // namespace zarn
