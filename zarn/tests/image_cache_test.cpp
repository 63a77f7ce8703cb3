/*
 * Runs the image cache with real worker threads and checks how loads are shared, kept, failed and
 * finished. A request returns a handle at once; a worker fills the handle's pixels later and calls
 * the wake function, which Wakes counts so that a test can wait for it before reading the result.
 * A key's load lives as long as some handle to it does, and until then further requests for the
 * key get the same load.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "zarn-base/src/blake3.h"
#include "zarn/src/image/cache.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::image_cache_test {
namespace {

using namespace zarn::testing;

// Counts the cache's wake calls and lets a test wait for them (generous time-out).
struct Wakes {
  // Guards count, which worker threads raise while the test's thread reads it.
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
  ImageWake callable() {
    // Holds a plain pointer to this object, so it must outlive the calls. The tests declare it
    // before the cache for that reason.
    return [this] {
      std::lock_guard g(m);
      ++count;
      cv.notify_all();
    };
  }
  bool wait_for(int n) {
    std::unique_lock g(m);
    // Waits on the total, not on a signal, so wakes that came before the call count as well. False
    // means the time ran out.
    return cv.wait_for(g, std::chrono::seconds(60), [&] { return count >= n; });
  }
  int now() {
    std::lock_guard g(m);
    return count;
  }
};

// Different numbers give different keys; the key has no tie to the source's bytes, so a test can
// pair one key with two sources.
ImageKey key_of(uint8_t v) {
  ImageKey k{};
  k[0] = v;
  return k;
}

// The colour is fixed, so a test tells two such pictures apart by their sizes.
ImageSource png_source(uint32_t w, uint32_t h) { return EncodedSource{shared_bytes(png_encode(solid(w, h, 1, 2, 3), w, h))}; }

TEST(ImageCache, OneDecodeForTwoRequestsOfTheSameKey) {
  Wakes wakes;
  auto cache = image_worker_spawn(wakes.callable());
  LoadedImage a = image_cache_load(*cache, key_of(1), png_source(3, 2));
  // Another source under the same key is never decoded: the first picture comes back.
  LoadedImage b = image_cache_load(*cache, key_of(1), png_source(7, 7));
  EXPECT_EQ(a.pixels.image_id, b.pixels.image_id);
  EXPECT_EQ(a.load, b.load);
  ASSERT_TRUE(wakes.wait_for(1));
  EXPECT_EQ(loaded_image_state(b), LoadState::Decoded);
  EXPECT_EQ(pixels_size(b.pixels), (std::pair<uint32_t, uint32_t>{3, 2}));
  // One installation, one wake.
  EXPECT_EQ(pixels_revision(a.pixels).second, 1u);
  LoadedImage c = image_cache_load(*cache, key_of(1), png_source(7, 7));
  EXPECT_EQ(c.pixels.image_id, a.pixels.image_id);
  // Dropping the cache must not bring a second wake, which a hidden decode of a 7 x 7 source would
  // cause.
  cache.reset();
  EXPECT_EQ(wakes.now(), 1);
}

TEST(ImageCache, AKeyDecodesAgainOnceEveryHandleIsGone) {
  Wakes wakes;
  auto cache = image_worker_spawn(wakes.callable());
  uint64_t first_id;
  {
    LoadedImage a = image_cache_load(*cache, key_of(2), png_source(2, 2));
    Pixels copy = a.pixels;
    // Gives up the load's own handle, leaving just the copied Pixels to keep the load alive.
    a = {};
    first_id = copy.image_id;
    // A copy of the handle alone keeps the load.
    EXPECT_EQ(image_cache_load(*cache, key_of(2), png_source(5, 5)).pixels.image_id, first_id);
    ASSERT_TRUE(wakes.wait_for(1));
  }
  // The worker may still hold its job for a moment after waking; the load is gone once it
  // lets go, and a new load of the key decodes again.
  std::weak_ptr<ImageLoad> probe;
  // Up to 6000 tries of 10 ms, about a minute. Tries that still find the first load start no
  // decode, so the second wake belongs to the new one.
  for (int tries = 0; tries < 6000; ++tries) {
    LoadedImage again = image_cache_load(*cache, key_of(2), png_source(5, 5));
    if (again.pixels.image_id != first_id) {
      ASSERT_TRUE(wakes.wait_for(2));
      EXPECT_EQ(pixels_size(again.pixels), (std::pair<uint32_t, uint32_t>{5, 5}));
      return;
    }
    // Must come before the sleep: this handle would otherwise keep alive the very load the loop
    // waits to see gone.
    again = {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FAIL() << "the first load never went away";
}

// Wakes come for failures too, so a waiting caller learns of them. The pixels keep revision 0 and
// size 0 x 0, as nothing was installed.
TEST(ImageCache, FailuresStayEmptyAndStillWake) {
  Wakes wakes;
  auto cache = image_worker_spawn(wakes.callable());
  LoadedImage bad = image_cache_load(*cache, key_of(3), EncodedSource{shared_bytes(text_bytes("nothing"))});
  LoadedImage icon = image_cache_load(*cache, key_of(4), AppIconSource{"x.png", 5000});
  ASSERT_TRUE(wakes.wait_for(2));
  EXPECT_EQ(loaded_image_state(bad), LoadState::Failed);
  EXPECT_EQ(loaded_image_failure(bad), "the image format could not be determined");
  EXPECT_EQ(loaded_image_failure(icon), "app icon size must be 1..=1024 pixels");
  EXPECT_EQ(pixels_revision(bad.pixels).second, 0u);
  EXPECT_EQ(pixels_size(bad.pixels), (std::pair<uint32_t, uint32_t>{0, 0}));
}

TEST(ImageCache, DroppingTheCacheFinishesQueuedLoads) {
  Wakes wakes;
  // With a single worker, loads are likely still queued when the cache is dropped; all five must
  // be decoded regardless.
  auto cache = image_worker_spawn_count(wakes.callable(), 1);
  std::vector<LoadedImage> loads;
  for (uint8_t i = 0; i < 5; ++i) loads.push_back(image_cache_load(*cache, key_of(10 + i), png_source(4, 4)));
  cache.reset();
  ASSERT_TRUE(wakes.wait_for(5));
  for (const LoadedImage& l : loads) EXPECT_EQ(loaded_image_state(l), LoadState::Decoded);
}

// The failure is set within the load call itself, so there is nothing to wait for and no wake.
TEST(ImageCache, NoWorkerMeansAnImmediateFailure) {
  Wakes wakes;
  auto cache = image_worker_spawn_count(wakes.callable(), 0);
  LoadedImage a = image_cache_load(*cache, key_of(5), png_source(1, 1));
  EXPECT_EQ(loaded_image_failure(a), "image worker stopped");
  // The failed load is kept while its handles live.
  EXPECT_EQ(image_cache_load(*cache, key_of(5), png_source(1, 1)).pixels.image_id, a.pixels.image_id);
  EXPECT_EQ(wakes.now(), 0);
}

TEST(ImageCache, SourceTextsOnTheHandle) {
  auto cache = image_worker_spawn_count(nullptr, 0);
  LoadedImage path = image_cache_load(*cache, key_of(6), PathSource{0, "/tmp/\xff.png"}, std::make_shared<const std::string>("mine"));
  ASSERT_TRUE(path.pixels.source_text);
  // The byte 0xff is not valid UTF-8, so the text shows the replacement character U+FFFD, three
  // bytes long, in its place.
  EXPECT_EQ(*path.pixels.source_text, "/tmp/\xef\xbf\xbd.png");
  EXPECT_EQ(*path.pixels.caller_text, "mine");
  LoadedImage url = image_cache_load(*cache, key_of(7), UrlSource{0, "file:///x.png"});
  EXPECT_EQ(*url.pixels.source_text, "file:///x.png");
  EXPECT_FALSE(image_cache_load(*cache, key_of(8), png_source(1, 1)).pixels.source_text);
  // This link is what lets a bare copy of the pixels hold on to the load.
  EXPECT_EQ(path.pixels.keep_alive, path.load);
}

// One worker per processor, held between 1 and 4; an unknown or zero count gives 1.
TEST(ImageCache, WorkerCount) {
  const struct {
    std::optional<uint32_t> processors;
    uint32_t workers;
  } cases[] = {{std::nullopt, 1}, {0, 1}, {1, 1}, {3, 3}, {4, 4}, {8, 4}, {64, 4}};
  for (const auto& c : cases) EXPECT_EQ(image_worker_count(c.processors), c.workers);
}

TEST(ImageCache, SvgKeyFraming) {
  // "zarn-svg", one zero byte (9 bytes), the raster size little-endian, the document.
  const Bytes doc = text_bytes("<svg/>");
  // 300 is 0x012c, so its four bytes are 2c 01 00 00. The size is part of the key because the same
  // document drawn at another size is another picture.
  Bytes framed = {'z', 'a', 'r', 'n', '-', 's', 'v', 'g', 0, 0x2c, 0x01, 0, 0};
  framed.insert(framed.end(), doc.begin(), doc.end());
  EXPECT_EQ(svg_image_key(300, doc), blake3(framed));
  EXPECT_NE(svg_image_key(301, doc), svg_image_key(300, doc));
}

}  // namespace
}  // namespace zarn::image_cache_test
