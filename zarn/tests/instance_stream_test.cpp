/*
 * Checks the stream of draw records and what happens when a layer scope in it is closed. A scope
 * starts with a begin record whose index is kept; its children are appended, and close_layer_scope
 * either folds the scope into a single child and removes the begin, or appends an end record. With
 * springs on, a parallel list holds one spring id per record and has to stay the same length
 * through each of these steps. Videos sit in a list of their own and point into the stream by
 * index, so they need adjusting when a begin disappears.
 */
#include <gtest/gtest.h>

#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/runtime/paint/scope_close.h"

namespace zarn::instance_stream_test {
namespace {

// The kind is stored as a float in params.y. The unbounded clip lets a test add bounds only where
// it needs them.
Instance of_kind(InstanceKind kind) {
  Instance i;
  i.params.y = float(uint8_t(kind));
  i.clip = kUnboundedClip;
  return i;
}

// The colours are opaque and params.w carries a separate alpha, so a test can see a folded opacity
// in each of them.
Instance box(float alpha = 1.0f) {
  Instance b = of_kind(InstanceKind::Box);
  b.rect = {10, 10, 40, 20};
  b.fill = {0.2f, 0.4f, 0.6f, 1.0f};
  b.border = {0.1f, 0.1f, 0.1f, 1.0f};
  b.params.w = alpha;
  return b;
}

// A scope keeps its opacity in fill.w.
Instance begin_scope(float opacity) {
  Instance b = of_kind(InstanceKind::LayerBegin);
  b.rect = {0, 0, 100, 100};
  b.fill = {0, 0, 0, opacity};
  return b;
}

constexpr Vec4 kClip{5, 5, 60, 60};

// Appends a scope with the given children and closes it; the stream starts empty.
struct Scoped {
  InstanceStream s;
  uint32_t begin = 0;
  explicit Scoped(const Instance& scope, bool springs = false) {
    instance_stream_clear(s, springs);
    // A record ahead of the scope puts the begin at index 1, so code that mistook the begin for
    // the start of the stream would fail.
    instance_stream_push(s, box());
    // Padding before the scope is pushed gives the box id 3 and leaves the begin without one until
    // the next pad. With springs off this adds nothing.
    instance_stream_pad_spring_ids(s, 3);
    begin = instance_stream_push(s, scope);
  }
};

TEST(InstanceStream, ClearKeepsCapacityAndPadFollowsTheSpringsFlag) {
  InstanceStream s;
  instance_stream_clear(s, true);
  EXPECT_EQ(instance_stream_push(s, box()), 0u);
  EXPECT_GE(s.instances.capacity(), 4u);
  instance_stream_push(s, box());
  // One pad covers the records pushed since the last one, here two, so the ids become 7, 7 and the
  // next pad adds a single 8.
  instance_stream_pad_spring_ids(s, 7);
  instance_stream_push(s, box());
  instance_stream_pad_spring_ids(s, 8);
  EXPECT_EQ(s.spring_ids, (std::vector<uint32_t>{7, 7, 8}));
  EXPECT_EQ(instance_stream_spring_id(s, 2), 8u);
  EXPECT_EQ(instance_stream_spring_id(s, 9), 0u) << "no id recorded";
  // Taken before the clear, to show that clearing empties the lists but keeps the storage for
  // reuse.
  const size_t capacity = s.instances.capacity();
  s.videos.push_back({});
  instance_stream_clear(s, false);
  EXPECT_TRUE(s.instances.empty() && s.spring_ids.empty() && s.videos.empty());
  EXPECT_EQ(s.instances.capacity(), capacity);
  instance_stream_push(s, box());
  instance_stream_pad_spring_ids(s, 7);
  EXPECT_TRUE(s.spring_ids.empty()) << "springs off: no ids";
}

// Single plain children dissolve the scope; the rest keep it and get an end carrying the
// begin's spring id.
TEST(CloseLayerScope, DissolvesOrEnds) {
  struct Case {
    const char* name;
    Instance scope;
    std::vector<Instance> children;
    bool dissolved;
  };
  // The scopes below each depart from a plain one in a single way, so a failing case points to the
  // property that was missed.
  Instance bounded = begin_scope(0.5f);
  bounded.clip = kClip;
  Instance rounded = begin_scope(0.5f);
  rounded.fade.w = 0x40c00000u;  // all corners 6
  Instance blurred = begin_scope(1.0f);
  blurred.clip = kUnboundedClip;
  blurred.params.z = 4;
  Instance additive = begin_scope(1.0f);
  additive.clip = kUnboundedClip;
  additive.params.x = 1;
  Instance turned = begin_scope(1.0f);
  turned.clip = kUnboundedClip;
  turned.border.y = 0.5f;
  Instance clipped_box = box();
  clipped_box.clip = {0, 0, 30, 30};
  Instance open = begin_scope(0.5f);
  open.clip = kUnboundedClip;
  Instance whole = begin_scope(1.0f);
  whole.clip = kUnboundedClip;
  // A scope dissolves only if its one child can carry its effect. Two overlapping boxes at half
  // opacity would show through each other if each were faded alone, so they need the layer. One
  // clip passes down to an unbounded child, but two bounded clips keep the scope. An empty scope
  // vanishes unless it blurs.
  const Case cases[] = {
      {"one box", open, {box()}, true},
      {"one box under a bounded scope", bounded, {box()}, true},
      {"a bounded box under a bounded scope", bounded, {clipped_box}, false},
      {"a bounded box under an open scope", open, {clipped_box}, true},
      {"two boxes", open, {box(), box()}, false},
      {"an effect slot at half opacity", open, {of_kind(InstanceKind::EffectSlot)}, false},
      {"an effect slot at full opacity", whole, {of_kind(InstanceKind::EffectSlot)}, true},
      {"a rounded clip", rounded, {box()}, false},
      {"nothing", open, {}, true},
      {"nothing, blurred", blurred, {}, false},
      {"additive", additive, {box()}, false},
      {"turned", turned, {box()}, false},
  };
  for (const Case& c : cases) {
    Scoped t(c.scope, true);
    for (const Instance& child : c.children) instance_stream_push(t.s, child);
    // Gives the begin and its children id 5, distinct from the 3 of the box in front, so the end's
    // id can be traced to its begin.
    instance_stream_pad_spring_ids(t.s, 5);
    // Counts the leading box, the begin and the children. One box makes 3, which drops to 2 when
    // dissolved; two boxes make 4, which grows to 5 with the end.
    const size_t before = t.s.instances.size();
    EXPECT_EQ(close_layer_scope(t.s, t.begin, 0), c.dissolved) << c.name;
    if (c.dissolved) {
      EXPECT_EQ(t.s.instances.size(), before - 1) << c.name;
      for (const Instance& i : t.s.instances) EXPECT_NE(instance_kind(i), InstanceKind::LayerBegin) << c.name;
    } else {
      ASSERT_EQ(t.s.instances.size(), before + 1) << c.name;
      EXPECT_EQ(t.s.instances.back(), layer_end_instance()) << c.name;
      EXPECT_EQ(t.s.spring_ids.back(), 5u) << c.name << ": the end carries its begin's id";
    }
    // Holds on both paths: removing the begin must remove its id too, and adding an end must add
    // one.
    EXPECT_EQ(t.s.spring_ids.size(), t.s.instances.size()) << c.name;
    instance_stream_check(t.s);
  }
}

TEST(CloseLayerScope, FoldsOpacityAndClipIntoTheChild) {
  // The first three fade words are arbitrary markers that should reach the child unchanged. The
  // last is 0 because a rounded clip would keep the scope.
  Instance scope = begin_scope(0.5f);
  scope.clip = kClip;
  scope.fade = {1, 2, 3, 0};
  {
    Scoped t(scope);
    instance_stream_push(t.s, box(1.0f));
    ASSERT_TRUE(close_layer_scope(t.s, t.begin, 0));
    // With the begin removed, the child has moved down into its index.
    const Instance& b = t.s.instances[t.begin];
    // All four channels are scaled, not just alpha, as premultiplied colour requires. Halving a
    // float is exact here, so plain equality works.
    EXPECT_EQ(b.fill, (Vec4{0.1f, 0.2f, 0.3f, 0.5f}));
    EXPECT_EQ(b.border, (Vec4{0.05f, 0.05f, 0.05f, 0.5f}));
    EXPECT_EQ(b.params.w, 0.5f);
    EXPECT_EQ(b.clip, kClip);
    EXPECT_EQ(b.fade, (UVec4{1, 2, 3, 0}));
  }
  {
    Scoped t(scope);
    Instance glyph = of_kind(InstanceKind::Glyph);
    glyph.fill = {1, 1, 1, 1};
    glyph.border = {7, 8, 9, 1};  // an outline glyph's record numbers live here
    instance_stream_push(t.s, glyph);
    ASSERT_TRUE(close_layer_scope(t.s, t.begin, 0));
    EXPECT_EQ(t.s.instances[t.begin].fill, (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
    // Scaling the border as a colour would turn the numbers 7, 8, 9 into 3.5, 4, 4.5.
    EXPECT_EQ(t.s.instances[t.begin].border, glyph.border);
  }
  {
    Scoped t(scope);
    Instance gradient = of_kind(InstanceKind::VerticalGradientBox);
    gradient.fill = {1, 1, 1, 1};
    // For this kind uv holds a second colour, not texture coordinates, so it has to fade along
    // with fill.
    gradient.uv = {0, 0, 1, 1};
    gradient.params.w = 1;
    instance_stream_push(t.s, gradient);
    ASSERT_TRUE(close_layer_scope(t.s, t.begin, 0));
    EXPECT_EQ(t.s.instances[t.begin].uv, (Vec4{0, 0, 0.5f, 0.5f})) << "the bottom colour too";
    EXPECT_EQ(t.s.instances[t.begin].params.w, 0.5f);
  }
}

TEST(CloseLayerScope, ASingleVideoTakesTheScope) {
  Instance scope = begin_scope(0.25f);
  scope.clip = kClip;
  Scoped t(scope, true);
  t.s.videos.push_back({});  // drawn before the scope: not its child
  VideoSurfaceDraw v;
  v.clip = kUnboundedClip;
  v.opacity = 0.8f;
  // The stream holds the box and the begin, so the video is placed at index 2. Removing the begin
  // has to bring that down to 1.
  v.stream_index = uint32_t(t.s.instances.size());
  t.s.videos.push_back(v);
  instance_stream_pad_spring_ids(t.s, 4);
  // The last argument is the number of videos present when the scope began; video 0 is thereby
  // left out of the children.
  ASSERT_TRUE(close_layer_scope(t.s, t.begin, 1));
  EXPECT_EQ(t.s.instances.size(), 1u);
  // The begin took id 4 and is gone, which leaves the 3 of the leading box.
  EXPECT_EQ(t.s.spring_ids, (std::vector<uint32_t>{3}));
  const VideoSurfaceDraw& got = t.s.videos[1];
  EXPECT_EQ(got.clip, kClip);
  // The opacities multiply: 0.8 × 0.25 = 0.2.
  EXPECT_FLOAT_EQ(got.opacity, 0.2f);
  EXPECT_EQ(got.stream_index, 1u) << "the begin record before it is gone";
  // This video comes before the removed begin, so its index must not shift.
  EXPECT_EQ(t.s.videos[0].stream_index, 0u);

  Scoped two(scope);
  two.s.videos.push_back(v);
  instance_stream_push(two.s, box());
  EXPECT_FALSE(close_layer_scope(two.s, two.begin, 0)) << "a video and a record are two children";
}

TEST(InstanceStream, DropsAnEmptyCacheScope) {
  InstanceStream s;
  instance_stream_clear(s, true);
  instance_stream_push(s, box());
  instance_stream_pad_spring_ids(s, 1);
  const uint32_t begin = instance_stream_push(s, begin_scope(1.0f));
  instance_stream_pad_spring_ids(s, 2);
  // Takes back the begin together with its id and adds no end. It has to be the last record, as
  // the death test below shows.
  instance_stream_drop_empty_begin(s, begin);
  EXPECT_EQ(s.instances.size(), 1u);
  EXPECT_EQ(s.spring_ids.size(), 1u);
  instance_stream_check(s);
}

TEST(InstanceStreamDeath, BrokenStreamsStop) {
  // The ids are assigned directly instead of padded, so that a stream can be built with too few or
  // mismatched ones.
  auto stream = [](std::vector<Instance> records, std::vector<uint32_t> ids, bool springs) {
    InstanceStream s;
    instance_stream_clear(s, springs);
    for (const Instance& r : records) instance_stream_push(s, r);
    s.spring_ids = std::move(ids);
    return s;
  };
  const Instance b = begin_scope(1.0f), e = layer_end_instance();
  // EXPECT_DEATH runs the statement in a child process and matches its error output, so the abort
  // does not end the test run.
  EXPECT_DEATH(instance_stream_check(stream({b, box()}, {}, false)), "unclosed layer scope");
  EXPECT_DEATH(instance_stream_check(stream({box(), e}, {}, false)), "unbalanced layer end");
  EXPECT_DEATH(instance_stream_check(stream({box(), box()}, {1}, true)), "1 spring ids for 2 records");
  EXPECT_DEATH(instance_stream_check(stream({b, box(), e}, {1, 2, 2}, true)), "another spring id");
  // The child may have an id of its own, here 2; only the begin and its end have to agree. This is
  // the failing stream above with the end's id put right.
  InstanceStream ok = stream({b, box(), e}, {1, 2, 1}, true);
  instance_stream_check(ok);
  // The box after the begin means that removing record 0 would leave a child without its scope.
  InstanceStream not_last = stream({b, box()}, {}, false);
  EXPECT_DEATH(instance_stream_drop_empty_begin(not_last, 0), "last record");
}

}  // namespace
}  // namespace zarn::instance_stream_test
