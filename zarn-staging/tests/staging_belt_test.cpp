/*
 * Runs the belt against a fake GPU that keeps chunk buffers in ordinary memory and records what it
 * is asked to do. Mappings stay queued until a test completes, fails or drops them, which lets a
 * test look at the belt while its chunks are away. Some checks read the belt's own state, such as
 * its recorded copies and free list, and others read what reached the fake. Buffers count their
 * own destruction, so tests can tell a kept chunk from a dropped one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "zarn-staging/src/lib/staging_belt.h"

namespace zarn::staging::staging_belt_test {
namespace {

struct FakeBuffer {
  std::vector<uint8_t> bytes;
  bool mapped = true;
  // Points at the counter in FakeGpu; the buffer adds one to it when its last handle goes.
  int* destroyed = nullptr;
  ~FakeBuffer() {
    if (destroyed) ++*destroyed;
  }
};

struct FakeEncoder {
  std::string label;
  std::vector<StagingCopy> copies;
};

// Records what the belt asks of the GPU; mappings complete when the test says so.
struct FakeGpu {
  std::vector<uint64_t> chunk_sizes;
  std::vector<std::shared_ptr<FakeEncoder>> submitted;
  std::vector<std::function<void(bool)>> maps;
  int destroyed = 0;

  // The functions capture this, so the FakeGpu has to stay in place for as long as a belt uses
  // them.
  StagingGpu gpu() {
    StagingGpu g;
    g.create_chunk = [this](uint64_t size) {
      chunk_sizes.push_back(size);
      auto b = std::make_shared<FakeBuffer>();
      b->bytes.resize(size);
      b->destroyed = &destroyed;
      return Handle(b);
    };
    g.mapped_range = [](const Handle& h) {
      auto* b = static_cast<FakeBuffer*>(h.get());
      // Catches a belt that asks for the bytes of a chunk it has unmapped and not yet got back.
      EXPECT_TRUE(b->mapped);
      return b->bytes.data();
    };
    g.unmap = [](const Handle& h) { static_cast<FakeBuffer*>(h.get())->mapped = false; };
    g.create_encoder = [](const char* label) {
      auto e = std::make_shared<FakeEncoder>();
      e->label = label;
      return Handle(e);
    };
    g.encode_copy = [](const Handle& e, const StagingCopy& c) { static_cast<FakeEncoder*>(e.get())->copies.push_back(c); };
    // A kept encoder holds its copies, and those hold handles to the chunks. While it stays in
    // this list, none of its chunk buffers can be destroyed.
    g.submit = [this](const Handle& e) { submitted.push_back(std::static_pointer_cast<FakeEncoder>(e)); };
    g.map_after_submit = [this](const Handle& h, std::function<void(bool)> done) {
      // The entry holds the buffer as well as the callback. On failure the buffer stays unmapped,
      // and the belt still gets its answer.
      maps.push_back([h, done](bool ok) {
        if (ok) static_cast<FakeBuffer*>(h.get())->mapped = true;
        done(ok);
      });
    };
    return g;
  }

  // The GPU lets go of the submitted work, then the mappings complete.
  void complete_maps(bool ok) {
    submitted.clear();
    // Taken out of the member first, so a callback that queued another mapping would not change
    // the list being walked. The entries, and the tickets behind them, go when this function
    // returns.
    auto m = std::move(maps);
    maps.clear();
    for (auto& f : m) f(ok);
  }
};

std::vector<uint8_t> bytes(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  // Steps of 3 wrap at 256 without repeating inside 256 bytes, so data copied to a slightly wrong
  // place shows up. Seed 1 gives 1, 4, 7 and so on.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 3);
  return v;
}

// Only valid before a finish, which clears the copies, and only until the next write, which may
// move the vector's storage. It throws if the entry is a texture copy.
const BufferCopy& buffer_copy(const StagingBelt& belt, size_t i) { return std::get<BufferCopy>(belt.belt->copies[i]); }

TEST(StagingBelt, BufferWriteAlignment) {
  FakeGpu fake;
  StagingBelt belt = staging_belt_new(fake.gpu());
  // The belt just passes destinations along, so any shared pointer will do.
  Handle dst = std::make_shared<int>(0);
  // A null pointer is fine here because a zero length returns before the data is touched.
  staging_write_buffer(belt, dst, 0, nullptr, 0);
  EXPECT_FALSE(belt.has_pending->load());
  EXPECT_TRUE(belt.belt->copies.empty());

  struct Case {
    uint64_t len, src_offset, chunk_offset_after;
  } cases[] = {
      {12, 0, 12},   // reserves bytes 0..12
      {4, 16, 20},   // the next write starts at the next multiple of 8
      {6, 24, 32},   // lengths round up to 4 for the reservation, the copy keeps 6
      {8, 32, 40},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<uint8_t> data = bytes(cases[i].len, static_cast<uint8_t>(i));
    staging_write_buffer(belt, dst, 100 * i, data.data(), data.size());
    const BufferCopy& c = buffer_copy(belt, i);
    EXPECT_EQ(c.src_offset, cases[i].src_offset) << i;
    EXPECT_EQ(c.size, cases[i].len) << i;
    EXPECT_EQ(c.dst_offset, 100 * i) << i;
    // Stays on active[0] throughout: all four writes fit in the one chunk of 131072 bytes.
    EXPECT_EQ(belt.belt->active[0].offset, cases[i].chunk_offset_after) << i;
    EXPECT_EQ(std::memcmp(static_cast<FakeBuffer*>(c.src.get())->bytes.data() + c.src_offset, data.data(), data.size()), 0);
  }
  EXPECT_TRUE(belt.has_pending->load());
  EXPECT_EQ(fake.chunk_sizes, std::vector<uint64_t>{131072});
  // Pending bytes count the rounded lengths but not the alignment gaps, so they come to 32 while
  // the chunk's offset has reached 40.
  EXPECT_EQ(belt.belt->pending_bytes, 12u + 4 + 8 + 8);
  EXPECT_EQ(belt.belt->writes, 4u);
}

TEST(StagingBelt, ChunkSizes) {
  // The length is rounded up to 4 and then to a power of two, with 131072 as the floor. Four bytes
  // past that floor already double the chunk.
  struct Case {
    uint64_t len, chunk;
  } cases[] = {{10, 131072}, {131072, 131072}, {131076, 262144}, {200 * 1024, 262144}, {3000000, 4194304}};
  for (const Case& c : cases) {
    FakeGpu fake;
    StagingBelt belt = staging_belt_new(fake.gpu());
    std::vector<uint8_t> data(c.len);
    staging_write_buffer(belt, std::make_shared<int>(0), 0, data.data(), data.size());
    EXPECT_EQ(fake.chunk_sizes, std::vector<uint64_t>{c.chunk}) << c.len;
  }
  // A write that does not fit the active chunk gets another.
  FakeGpu fake;
  StagingBelt belt = staging_belt_new(fake.gpu());
  // Two of these need 200000 bytes, more than the 131072 of the first chunk.
  std::vector<uint8_t> data(100000);
  staging_write_buffer(belt, std::make_shared<int>(0), 0, data.data(), data.size());
  staging_write_buffer(belt, std::make_shared<int>(0), 0, data.data(), data.size());
  EXPECT_EQ(fake.chunk_sizes, (std::vector<uint64_t>{131072, 131072}));
  EXPECT_EQ(belt.belt->chunks_created, 2u);
}

TEST(StagingBelt, TextureRows) {
  // The row sizes are 2048, 400 and 1 byte. The first is already a multiple of 256, while the
  // others are padded to 512 and 256. Five one-byte rows therefore take 1280 bytes.
  struct Case {
    uint32_t width, texel;
    uint64_t len;
    uint32_t rows, bytes_per_row;
    uint64_t total;
  } cases[] = {
      {2048, 1, 2048 * 3, 3, 2048, 6144},       // one piece
      {100, 4, 400 * 3 + 17, 3, 512, 1536},     // row by row, partial row ignored
      {1, 1, 5, 5, 256, 1280},
  };
  for (const Case& c : cases) {
    FakeGpu fake;
    StagingBelt belt = staging_belt_new(fake.gpu());
    std::vector<uint8_t> data = bytes(c.len);
    StagingTexture tex{std::make_shared<int>(0), c.width, c.texel};
    staging_write_texture(belt, tex, 7, data.data(), data.size());
    ASSERT_EQ(belt.belt->copies.size(), 1u);
    const TextureCopy& t = std::get<TextureCopy>(belt.belt->copies[0]);
    EXPECT_EQ(t.rows, c.rows);
    EXPECT_EQ(t.y, 7u);
    EXPECT_EQ(t.bytes_per_row, c.bytes_per_row);
    EXPECT_EQ(t.size, c.total);
    EXPECT_EQ(t.src_offset, 0u);
    const uint8_t* chunk = static_cast<FakeBuffer*>(t.src.get())->bytes.data();
    // Source rows are tightly packed while chunk rows are bytes_per_row apart, so the comparison
    // below uses two strides and skips the padding.
    const uint64_t row = uint64_t{c.width} * c.texel;
    for (uint32_t r = 0; r < c.rows; ++r)
      EXPECT_EQ(std::memcmp(chunk + r * c.bytes_per_row, data.data() + r * row, row), 0) << r;
  }
  FakeGpu fake;
  StagingBelt belt = staging_belt_new(fake.gpu());
  // One byte short of a 400-byte row, so there is no whole row and nothing is recorded.
  std::vector<uint8_t> short_data(399);
  staging_write_texture(belt, StagingTexture{std::make_shared<int>(0), 100, 4}, 0, short_data.data(), 399);
  EXPECT_TRUE(belt.belt->copies.empty());
  EXPECT_FALSE(belt.has_pending->load());
  // A texture write after a buffer write starts at the next multiple of 256.
  std::vector<uint8_t> d(12);
  staging_write_buffer(belt, std::make_shared<int>(0), 0, d.data(), 12);
  std::vector<uint8_t> rows(400);
  staging_write_texture(belt, StagingTexture{std::make_shared<int>(0), 100, 4}, 0, rows.data(), 400);
  EXPECT_EQ(std::get<TextureCopy>(belt.belt->copies[1]).src_offset, 256u);
}

TEST(StagingBeltDeath, FormatWithoutTexelSize) {
  FakeGpu fake;
  StagingBelt belt = staging_belt_new(fake.gpu());
  std::vector<uint8_t> d(16);
  EXPECT_DEATH(staging_write_texture(belt, StagingTexture{std::make_shared<int>(0), 4, 0}, 0, d.data(), 16),
               "a color format");
}

TEST(StagingBelt, ForcedFinishAtSixteenMiB) {
  FakeGpu fake;
  StagingBelt belt = staging_belt_new(fake.gpu());
  Handle dst = std::make_shared<int>(0);
  // Each 1 MiB write fills a chunk of exactly that size, so sixteen writes use sixteen chunks and
  // add up to 16777216 pending bytes.
  std::vector<uint8_t> mib(1048576);
  for (int i = 0; i < 16; ++i) staging_write_buffer(belt, dst, 0, mib.data(), mib.size());
  EXPECT_TRUE(fake.submitted.empty());  // exactly 16 MiB pending is still allowed
  EXPECT_EQ(belt.belt->pending_bytes, 16u * 1048576);
  // Four bytes more would pass the threshold, so the belt submits the sixteen copies first and
  // then records this one.
  staging_write_buffer(belt, dst, 0, mib.data(), 4);
  ASSERT_EQ(fake.submitted.size(), 1u);
  EXPECT_EQ(fake.submitted[0]->label, "zarn uploads");
  EXPECT_EQ(fake.submitted[0]->copies.size(), 16u);  // the earlier writes, not the crossing one
  EXPECT_EQ(belt.belt->copies.size(), 1u);
  EXPECT_EQ(belt.belt->pending_bytes, 4u);
  EXPECT_EQ(belt.belt->submissions, 1u);
  EXPECT_TRUE(belt.has_pending->load());
}

TEST(StagingBelt, FinishRecallAndReuse) {
  FakeGpu fake;
  StagingBelt belt = staging_belt_new(fake.gpu());
  Handle dst = std::make_shared<int>(0);
  std::vector<uint8_t> d = bytes(64);
  // Nothing is pending yet, so the flush must not create an empty submission.
  staging_flush(belt);
  EXPECT_TRUE(fake.submitted.empty());
  staging_write_buffer(belt, dst, 0, d.data(), 64);
  staging_flush(belt);
  ASSERT_EQ(fake.submitted.size(), 1u);
  EXPECT_FALSE(belt.has_pending->load());
  EXPECT_TRUE(belt.belt->active.empty());
  EXPECT_EQ(fake.maps.size(), 1u);
  // Until the mapping completes the chunk is away: a new write makes a second chunk.
  staging_write_buffer(belt, dst, 0, d.data(), 64);
  EXPECT_EQ(fake.chunk_sizes.size(), 2u);
  staging_finish(belt);
  fake.complete_maps(true);
  // Completed chunks wait in the channel; the belt doesn't look there until a write needs room.
  EXPECT_EQ(belt.belt->recall->chunks.size(), 2u);
  // Recall happens when no active chunk fits; the free chunks are then reused.
  staging_write_buffer(belt, dst, 0, d.data(), 64);
  EXPECT_EQ(fake.chunk_sizes.size(), 2u);
  // Both chunks came back and the write took one of them, which leaves one free and creates none.
  EXPECT_EQ(belt.belt->free.size(), 1u);
  EXPECT_EQ(belt.belt->active.size(), 1u);
  EXPECT_EQ(belt.belt->active[0].offset, 64u);
  EXPECT_EQ(belt.lost_chunks->load(), 0u);
}

TEST(StagingBelt, FreeListLimits) {
  // Small writes still cost a whole 131072-byte chunk, so nine of them test the count limit and
  // not the byte limit. In the last case four chunks of 1 MiB use up the 4194304 bytes, and the
  // fifth is refused.
  struct Case {
    const char* what;
    std::vector<uint64_t> writes;  // one chunk each, finished together
    size_t kept;
  } cases[] = {
      {"a 2 MiB chunk is not kept", {2097152}, 0},
      {"eight are kept, the ninth goes", {8, 8, 8, 8, 8, 8, 8, 8, 8}, 8},
      {"at most 4 MiB in all", {1048576, 1048576, 1048576, 1048576, 131072}, 4},
  };
  for (const Case& c : cases) {
    FakeGpu fake;
    StagingBelt belt = staging_belt_new(fake.gpu());
    for (uint64_t len : c.writes) {
      std::vector<uint8_t> d(len);
      // Each write takes a fresh chunk: finish after each so no active chunk is reused.
      staging_write_buffer(belt, std::make_shared<int>(0), 0, d.data(), len);
      staging_finish(belt);
    }
    fake.complete_maps(true);
    // Larger than any chunk the free list accepts, so the write triggers the recall without taking
    // a kept chunk, and the count below is exact.
    std::vector<uint8_t> big(3000000);
    staging_write_buffer(belt, std::make_shared<int>(0), 0, big.data(), big.size());  // triggers the recall
    EXPECT_EQ(belt.belt->free.size(), c.kept) << c.what;
    // This works because complete_maps released the encoders and callbacks, leaving the belt as
    // the last owner of the buffers.
    EXPECT_EQ(fake.destroyed, static_cast<int>(c.writes.size() - c.kept)) << c.what;
  }
}

TEST(StagingBelt, LostChunks) {
  FakeGpu fake;
  StagingBelt belt = staging_belt_new(fake.gpu());
  std::vector<uint8_t> d(64);
  staging_write_buffer(belt, std::make_shared<int>(0), 0, d.data(), 64);
  staging_finish(belt);
  staging_write_buffer(belt, std::make_shared<int>(0), 0, d.data(), 64);
  staging_finish(belt);
  ASSERT_EQ(fake.maps.size(), 2u);
  // Lets go of the encoders, which would otherwise keep both buffers alive and hold the destroyed
  // count at zero.
  fake.submitted.clear();
  // The belt ignores a failed result, and the ticket lives on in the queued entry. Both losses are
  // counted when the list is cleared.
  fake.maps[0](false);  // a failed mapping
  fake.maps.clear();    // a callback dropped without running
  EXPECT_EQ(belt.lost_chunks->load(), 2u);
  EXPECT_EQ(fake.destroyed, 2);
}

TEST(StagingBelt, FinishIntoTheCallersEncoder) {
  FakeGpu fake;
  StagingBelt belt = staging_belt_new(fake.gpu());
  auto enc = std::make_shared<FakeEncoder>();
  // With nothing pending the caller's encoder is left alone.
  staging_finish_into(belt, enc);
  EXPECT_TRUE(enc->copies.empty());
  std::vector<uint8_t> d(64);
  staging_write_buffer(belt, std::make_shared<int>(0), 0, d.data(), 64);
  staging_finish_into(belt, enc);
  EXPECT_EQ(enc->copies.size(), 1u);
  // The belt leaves submitting to the caller, yet it counts the submission and asks for the chunk
  // back at once.
  EXPECT_TRUE(fake.submitted.empty());
  EXPECT_FALSE(belt.has_pending->load());
  EXPECT_EQ(belt.belt->submissions, 1u);
  EXPECT_EQ(fake.maps.size(), 1u);
}

}  // namespace
}  // namespace zarn::staging::staging_belt_test
