// The wordmark's load: the built-in drawing through an image cache of its own, decoded on its
// worker, which says when it is done.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/src/wordmark.h"
#include "zarn/src/image/cache.h"

namespace vantorell::app_wordmark_test {
namespace {

using namespace std::chrono_literals;

TEST(Wordmark, TheDrawingLoadsThreeHundredPixelsWideAndSaysWhenItIsReady) {
  EXPECT_EQ(kWordmarkSvg.size(), 1172u);
  std::atomic<int> ready{0};
  Wordmark mark = load_wordmark([&] { ++ready; });
  EXPECT_NE(mark.status, 2u);
  for (int i = 0; i < 2000 && ready == 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(ready, 1) << "the worker says once that the picture has its outcome";
  EXPECT_EQ(wordmark_load_status(mark), 0u) << zarn::loaded_image_failure(mark.image);
  EXPECT_EQ(zarn::pixels_size(mark.image.pixels), (std::pair<uint32_t, uint32_t>{300, 60}));
  EXPECT_EQ(mark.image.load->key,
            zarn::svg_image_key(300, std::span(reinterpret_cast<const uint8_t*>(kWordmarkSvg.data()), kWordmarkSvg.size())));
}

}  // namespace
}  // namespace vantorell::app_wordmark_test
