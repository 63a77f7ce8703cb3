// The paint side of the layer cache on hand-made streams: closing a cache scope into a claim,
// the empty and over-size scopes, the content hash that a move keeps and a change breaks, and
// the key patterns of text flights.
#include <gtest/gtest.h>

#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/paint/cache_layer.h"
#include "zarn/src/runtime/paint/surfaces.h"

namespace zarn::paint_cache_layer_test {
namespace {

// `fill.w` is the scope's opacity, full here; a scope pushed at 0.5 in the effect slot test below
// carries 0.5 there. `params.w` keeps its default, which a successful close turns into 1.
Instance begin_record(Vec4 rect) {
  Instance b;
  b.rect = rect;
  b.fill.w = 1;
  b.params.y = 8;
  b.clip = kUnboundedClip;
  return b;
}

Instance box_record(Vec4 rect) {
  Instance b;
  b.rect = rect;
  b.fill = {1, 0, 0, 1};
  b.params = {0, 0, 0, 1};
  b.clip = kUnboundedClip;
  return b;
}

// Every scope uses the same key, so hashes that differ between two scopes come from their content.
CacheLayerRequest request(float x, float y, float w, float h) {
  CacheLayerRequest q;
  q.key = 0x0001000200030004ull;
  q.origin[0] = x;
  q.origin[1] = y;
  q.size[0] = w;
  q.size[1] = h;
  return q;
}

// The constructor pushes the begin record at index 0 and then the boxes, but no end record: adding
// that is left to the close.
struct Scope {
  InstanceStream s;
  LayerCacheMap entries;
  CacheLayerRequest q;
  Scope(float x, std::vector<Vec4> boxes, float w = 40) : q(request(x, 10, w, 20)) {
    instance_stream_push(s, begin_record({x, 10, w, 20}));
    // Only a box's x is relative to the scope. In a scope at x 10, {2, 12, 10, 10} lands at x 12
    // and y 12; the last two values are sizes and do not shift.
    for (const Vec4& b : boxes) instance_stream_push(s, box_record({b.x + x, b.y, b.z, b.w}));
  }
  bool close() { return cache_layer_close(s, entries, q, 0, CacheHashFrame{}); }
  // Valid only after a close that returned true: an empty scope has lost record 0 by then, and
  // indexing it would be undefined.
  uint64_t hash() const { return join_id_u64(s.instances[0].uv); }
};

TEST(CacheLayerClose, ClaimsNameTheElementAndWhatTheScopeHolds) {
  Scope a(10, {{2, 12, 10, 10}, {20, 14, 8, 8}});
  ASSERT_TRUE(a.close());
  // The claim takes the begin record's place, so the count is claim, two boxes and the end record.
  ASSERT_EQ(a.s.instances.size(), 4u);
  const Instance& claim = a.s.instances[0];
  EXPECT_EQ(claim.params.w, 1.0f);
  EXPECT_EQ(join_id_u64(claim.radii), a.q.key);
  EXPECT_EQ(instance_kind(a.s.instances[3]), InstanceKind::LayerEnd);
  // Bounds: the element's box and the boxes grown by their soft edge, in whole pixels.
  EXPECT_EQ(claim.rect, (Vec4{10, 10, 40, 20}));
  // Checked before the lookup, because operator[] would insert a default entry for a missing key.
  ASSERT_TRUE(a.entries.count(a.q.key));
  EXPECT_EQ(a.entries[a.q.key].content_hash, a.hash());

  // The same layer 12.5 pixels to the right: the same hash. A changed box: another.
  Scope moved(22.5f, {{2, 12, 10, 10}, {20, 14, 8, 8}});
  ASSERT_TRUE(moved.close());
  EXPECT_EQ(moved.hash(), a.hash());
  Scope changed(10, {{2, 12, 10, 10}, {21, 14, 8, 8}});
  ASSERT_TRUE(changed.close());
  EXPECT_NE(changed.hash(), a.hash());
}

TEST(CacheLayerClose, EmptyAndOversizeScopesLeaveNoClaimAndNoEntry) {
  Scope empty(10, {});
  // Seeded so that the last check proves a failed close erases an older entry, not merely that it
  // adds none.
  empty.entries[empty.q.key] = LayerCacheEntry{};
  EXPECT_FALSE(empty.close());
  EXPECT_TRUE(empty.s.instances.empty()) << "the begin record is dropped";
  EXPECT_FALSE(empty.entries.count(empty.q.key));

  Scope wide(0, {{0, 10, 4100, 10}, {0, 12, 5, 5}}, 4100);
  wide.entries[wide.q.key] = LayerCacheEntry{};
  EXPECT_FALSE(wide.close());
  EXPECT_FALSE(wide.entries.count(wide.q.key));
  // Begin, two boxes and end all stay; `params.w` at 0 is what tells this begin record from a
  // claim.
  ASSERT_EQ(wide.s.instances.size(), 4u) << "drawn as an ordinary scope";
  EXPECT_EQ(wide.s.instances[0].params.w, 0.0f);
}

TEST(CacheLayerClose, KeyPatternsOfTextFlights) {
  const std::optional<std::string> k = std::string("k");
  const struct {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"k", "x/a/#g/b/k", true},      {"a/b/k", "x/a/#g/b/k", true}, {"a/c/k", "x/a/#g/b/k", false},
      {"a/b/k", "b/k", false},        {"b/k", "b/k", true},          {"z", "x/k", false},
  };
  // Patterns match whole segments from the path's end: a/b/k passes over the #g segment in
  // x/a/#g/b/k, but fails on b/k, which runs out before a is found.
  for (const auto& c : cases) EXPECT_EQ(key_path_match(c.pattern, c.path, k), c.match) << c.pattern << " " << c.path;
  EXPECT_FALSE(key_path_match("k", "k", std::nullopt));
}

TEST(EffectSlots, UnderAnOpacityTheSlotIsWrappedInAScopeOfItsOwn) {
  InstanceStream s;
  EffectSlotInput e{3, {1, 2, 3, 4}, 1, 0x00050006};
  const Vec4 clip{0, 0, 50, 50};
  const EffectSlotPush one = push_effect_slot(s, e, {1, 2, 30, 40}, {}, clip, UVec4{1, 2, 3, 0}, 2, 1);
  EXPECT_FALSE(one.wrapped);
  ASSERT_EQ(s.instances.size(), 1u);
  EXPECT_EQ(s.instances[0].params, (Vec4{1, 12, 6, 2}));
  // The packed 0x00050006 is split into halves, the low one (6) first.
  EXPECT_EQ(s.instances[0].border, (Vec4{6, 5, 0, 0}));
  const EffectSlotPush half = push_effect_slot(s, e, {1, 2, 30, 40}, {}, clip, UVec4{1, 2, 3, 0}, 2, 0.5f);
  EXPECT_TRUE(half.wrapped);
  // One record from the first push, then begin, slot and end, which puts the slot at index 2. The
  // clip moves to the begin record and the slot itself is left unbounded.
  ASSERT_EQ(s.instances.size(), 4u);
  EXPECT_EQ(instance_kind(s.instances[1]), InstanceKind::LayerBegin);
  EXPECT_EQ(s.instances[1].fill.w, 0.5f);
  EXPECT_EQ(s.instances[1].clip, clip);
  EXPECT_EQ(half.index, 2u);
  EXPECT_EQ(s.instances[2].clip, kUnboundedClip);
  EXPECT_EQ(instance_kind(s.instances[3]), InstanceKind::LayerEnd);
}

}  // namespace
}  // namespace zarn::paint_cache_layer_test
