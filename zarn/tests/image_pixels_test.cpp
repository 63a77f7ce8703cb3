/*
 * Checks a picture handle whose copies share one state: a change made through one copy is seen
 * through the other, adds one to the revision and notifies the change signal. Content is held
 * either as straight bytes or as a decoded mip chain, and setting one clears the other. For the
 * signal, a record's notified bit decides whether a further change calls its callback again.
 */
#include <gtest/gtest.h>

#include "zarn/src/image/mips.h"
#include "zarn/src/image/pixels.h"

namespace zarn::image_pixels_test {
namespace {

// Makes an opaque white picture. The sides must be ones mip_chain_build accepts, because its
// result is taken without a check.
Arc<const DecodedImage> decoded_of(uint32_t w, uint32_t h) {
  Result<DecodedImage> d = mip_chain_build(w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255));
  return std::make_shared<const DecodedImage>(std::move(*d));
}

TEST(Pixels, FreshHandlesAreEmptyAndDistinct) {
  Pixels a = pixels_new(), b = pixels_new();
  EXPECT_EQ(pixels_size(a), (std::pair<uint32_t, uint32_t>{0, 0}));
  EXPECT_EQ(pixels_revision(a).second, 0u);
  EXPECT_NE(a.image_id, 0u);
  EXPECT_NE(a.image_id, b.image_id);
  EXPECT_NE(a.signal->id, b.signal->id);
}

TEST(Pixels, CopiesShareContentAndEachChangeAddsOneRevision) {
  Pixels a = pixels_new();
  Pixels copy = a;
  // Setting an empty picture on an empty handle still counts as a change: the size stays 0 x 0 but
  // the revision becomes 1.
  pixels_set_rgba(a, 0, 0, {});
  EXPECT_EQ(pixels_revision(copy), (std::pair<uint64_t, uint64_t>{a.image_id, 1}));
  EXPECT_EQ(pixels_size(copy), (std::pair<uint32_t, uint32_t>{0, 0}));
  pixels_set_rgba(copy, 2, 1, std::vector<uint8_t>(8, 7));
  EXPECT_EQ(pixels_size(a), (std::pair<uint32_t, uint32_t>{2, 1}));
  pixels_install_decoded(a, decoded_of(4, 3));
  EXPECT_EQ(pixels_revision(copy).second, 3u);
  EXPECT_EQ(pixels_size(copy), (std::pair<uint32_t, uint32_t>{4, 3}));
  EXPECT_TRUE(copy.state->state.rgba.empty());
}

TEST(Pixels, StraightPixelsReplaceADecodedPicture) {
  Pixels a = pixels_new();
  pixels_install_decoded(a, decoded_of(4, 4));
  pixels_set_rgba(a, 1, 1, {1, 2, 3, 4});
  EXPECT_EQ(a.state->state.decoded, nullptr);
  EXPECT_EQ(a.state->state.rgba, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(PixelsDeathTest, WrongByteCountIsFatal) {
  Pixels a = pixels_new();
  // 2 x 2 pixels need 16 bytes, so 15 is one short. In the next case 65536 x 65536 is 2^32, which
  // would wrap to 0 in 32 bits and match the empty list.
  EXPECT_DEATH(pixels_set_rgba(a, 2, 2, std::vector<uint8_t>(15)), "rgba must hold width \\* height pixels");
  // Sides whose product needs more than 32 bits are still a mismatch, not a wrap.
  EXPECT_DEATH(pixels_set_rgba(a, 0x10000, 0x10000, {}), "rgba must hold width \\* height pixels");
}

TEST(ChangeSignal, WakesEachSubscriberOnceUntilItClearsItsBit) {
  Pixels a = pixels_new();
  int woken = 0, closed_woken = 0;
  auto record = std::make_shared<WakeRecord>();
  record->wake = [&] { ++woken; };
  auto closed = std::make_shared<WakeRecord>();
  closed->closed = true;
  closed->wake = [&] { ++closed_woken; };
  change_signal_subscribe(*a.signal, record);
  change_signal_subscribe(*a.signal, closed);
  {
    // A record that is gone is skipped and later dropped.
    auto gone = std::make_shared<WakeRecord>();
    change_signal_subscribe(*a.signal, gone);
  }
  pixels_set_rgba(a, 0, 0, {});
  // The record's bit is still set from the first change, so this one doesn't call wake again; the
  // count stays 1 until the bit is cleared below. A closed record gets its bit set too, but its
  // callback is not run.
  pixels_set_rgba(a, 0, 0, {});
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(record->notified);
  EXPECT_TRUE(closed->notified);
  EXPECT_EQ(closed_woken, 0);
  record->notified = false;
  pixels_set_rgba(a, 0, 0, {});
  EXPECT_EQ(woken, 2);
}

TEST(ChangeSignal, AWakeCallbackMayReadTheHandle) {
  Pixels a = pixels_new();
  uint64_t seen = 0;
  auto record = std::make_shared<WakeRecord>();
  // The handle's lock is released before the signal is notified.
  record->wake = [&] { seen = pixels_revision(a).second; };
  change_signal_subscribe(*a.signal, record);
  pixels_set_rgba(a, 1, 1, {0, 0, 0, 0});
  EXPECT_EQ(seen, 1u);
}

}  // namespace
}  // namespace zarn::image_pixels_test
