// Commit apply end to end: views built, laid out and applied to the retained state commit
// after commit, checked through the motion scene and store they leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "commit_fixture.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/secure_text.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn::commit_apply_test {
namespace {

using motion::PropId;
using test::CommitHarness;
using test::keyed;
using test::sized;

// The key names the element in its path: `box("a")` under the root is looked up as `root/a`. Keys
// must stay the same from commit to commit for an element to count as the same one.
El box(std::string key, float h = 20) { return keyed(sized(100, h), std::move(key)); }

El filled(El e, Color c) {
  e.visual.background = c;
  return e;
}

El faded(El e, float opacity) {
  e.visual.opacity = opacity;
  return e;
}

// The fixed key `root` is what the paths in these tests start with.
El root_of(std::vector<El> kids) { return keyed(test::column(std::move(kids)), "root"); }

El a_and_maybe_b(bool with_b) {
  std::vector<El> kids{box("a")};
  if (with_b) kids.push_back(box("b"));
  return root_of(std::move(kids));
}

// False both for a path without a node and for a node that is still entering or already exiting.
bool present(const CommitHarness& h, const std::string& path) {
  auto i = h.scene_index(path);
  return i && h.cs.scene.nodes[*i].presence.state == motion::kPresent;
}

TEST(CommitApply, TheFirstCommitJumpsEverythingIntoPlace) {
  CommitHarness h([] {
    El a = el_corner_radius(faded(filled(box("a"), {1, 0, 0, 1}), 0.5f), 4);
    return root_of({std::move(a), box("b")});
  });
  h.commit();
  EXPECT_TRUE(present(h, "root/a"));
  EXPECT_TRUE(present(h, "root/b"));
  EXPECT_EQ(h.alive_tracks(), 0u) << "a jump commit starts no track: nodes take their values as they are";
  EXPECT_EQ(h.rt.commit_count, 1u);
  EXPECT_EQ(h.cs.stamp, 1u);
}

TEST(CommitApply, AnOpacityChangeStartsTheElementsSpring) {
  float opacity = 1.0f;
  // The view captures `opacity` by reference, so changing the variable and committing again is how
  // a test makes an update. The other tests work the same way.
  CommitHarness h([&] { return root_of({test::with_spring(faded(box("a"), opacity), 0.4f, 0.2f)}); });
  h.commit();
  opacity = 0.25f;
  h.commit();
  ASSERT_TRUE(h.live("root/a", PropId::Opacity));
  const motion::MotionStore& s = h.cs.scene.store;
  // A track's values sit in lanes. Opacity is a single number, so the track's first lane holds its
  // target and transition.
  const uint32_t lane = s.first_lane[*h.track("root/a", PropId::Opacity)];
  EXPECT_EQ(s.last_transitions[lane].kind, motion::TransitionKind::Spring);
  EXPECT_FLOAT_EQ(s.last_transitions[lane].param, 0.4f);
  EXPECT_FLOAT_EQ(s.last_transitions[lane].extra, 0.2f);
  EXPECT_FLOAT_EQ(s.targets[lane], 0.25f);

  // The same change in a light relayout jumps.
  opacity = 0.75f;
  // Level 0, the default so far, let the change animate; at level 1 the new value is taken at once
  // and the running spring ends.
  h.in.layout_level = 1;
  h.commit();
  EXPECT_FALSE(h.live("root/a", PropId::Opacity));
  EXPECT_EQ(h.cs.reasons, kCommitReasonLayoutAfterFirst);
}

TEST(CommitApply, AnUnchangedElementWritesNothingToTheStore) {
  float opacity = 1.0f;
  CommitHarness h([&] {
    // The memoised item makes this a table with a memoised range, which the unchanged test relies
    // on. The item itself is not among the three elements counted below.
    El item = memo_view(7, 0, [] { return keyed(filled(sized(50, 10), {0, 0, 1, 1}), "item"); });
    return root_of({filled(box("a"), {1, 0, 0, 1}), faded(box("b"), opacity), std::move(item)});
  });
  h.commit();
  h.commit();
  // The baseline is taken after a second commit, so that the work of first placing the nodes is
  // not in it.
  const uint64_t writes = h.store_writes();
  // Cleared so that the counts below belong to the next commit alone.
  h.cs.stats = {};
  h.commit();
  EXPECT_EQ(h.store_writes(), writes) << "a rebuild that changes nothing writes nothing";
  EXPECT_EQ(h.cs.stats.passed_over, 3u) << "the root, a and b pass the unchanged test";

  opacity = 0.5f;
  h.cs.stats = {};
  h.commit();
  EXPECT_GT(h.store_writes(), writes);
  EXPECT_TRUE(h.live("root/b", PropId::Opacity));
  // Of the three counted before, the root and `a` still pass; `b` changed its opacity and drops
  // out.
  EXPECT_EQ(h.cs.stats.passed_over, 2u) << "only b takes the full commit";
}

// Without memoised ranges every element takes the full commit; one whose node rests exactly
// where and as its element shows it has nothing to step, and any change it shows goes through.
TEST(CommitApply, ANodeAtRestTakesNoStepUntilWhatItsElementShowsChanges) {
  struct Look {
    Color fill{1, 0, 0, 1};
    float opacity = 0.5f;
    float radius = 4;
    float scale = 1;
    float height = 20;
    Color ink{0, 0, 0, 1};
  };
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(Look&);
    // The element whose track is checked, which need not be the one changed: for the height case
    // `a` grows from 20 to 40 and it is `b`, pushed down by 20, whose frame is watched.
    const char* path;
    PropId prop;
    uint64_t changed;  // elements that take their steps: a taller a moves b and t
  };
  const Case cases[] = {
      {"opacity", [](Look& l) { l.opacity = 0.25f; }, "root/a", PropId::Opacity, 1},
      {"fill", [](Look& l) { l.fill = {0, 0, 1, 1}; }, "root/a", PropId::FillColor, 1},
      {"radius", [](Look& l) { l.radius = 9; }, "root/a", PropId::Radius, 1},
      {"scale", [](Look& l) { l.scale = 0.5f; }, "root/a", PropId::StyleScale, 1},
      {"height", [](Look& l) { l.height = 40; }, "root/b", PropId::Frame, 3},
      {"text colour", [](Look& l) { l.ink = {0, 0.5f, 0, 1}; }, "root/t", PropId::TextColor, 1},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so one case's change does not leak into the next.
    Look look;
    CommitHarness h([&] {
      El a = el_corner_radius(faded(filled(box("a", look.height), look.fill), look.opacity), look.radius);
      a.scale = look.scale;
      El t = keyed(el_text_color(text_from_string("ink"), look.ink), "t");
      return root_of({std::move(a), box("b"), std::move(t)});
    });
    h.commit();
    h.commit();
    const uint64_t writes = h.store_writes();
    h.cs.stats = {};
    h.commit();
    // Zero shows that the shortcut of the test above played no part and that the elements were
    // found at rest on the full route.
    EXPECT_EQ(h.cs.stats.passed_over, 0u) << c.name;
    EXPECT_EQ(h.cs.stats.at_rest, 4u) << c.name << ": the root, a, b and t rest";
    EXPECT_EQ(h.store_writes(), writes) << c.name;
    EXPECT_EQ(h.alive_tracks(), 0u) << c.name;

    c.change(look);
    h.cs.stats = {};
    h.commit();
    // Four elements rest when nothing changes. A new fill takes one away and leaves 3; a taller
    // `a` also moves `b` and `t`, so 4 - 3 leaves just the root.
    EXPECT_EQ(h.cs.stats.at_rest, 4u - c.changed) << c.name;
    EXPECT_TRUE(h.live(c.path, c.prop)) << c.name << " animates";
  }
}

TEST(CommitApply, ARemovedElementExitsBehindTheLiveRecords) {
  bool with_b = true;
  CommitHarness h([&] {
    std::vector<El> kids;
    kids.push_back(box("a"));
    if (with_b) kids.push_back(box("b", 30));
    kids.push_back(box("c"));
    return root_of(std::move(kids));
  });
  h.commit();
  // Copied by value, since the next commit puts a new table in place and a pointer into the old
  // one would not do.
  const ElementRecord before = *h.find("root/b");
  with_b = false;
  h.commit();
  // The order is now root, `a`, `c`, then `b`: the live records keep document order at indexes 0
  // to 2 and the leaving one goes behind them at 3, although it stood between `a` and `c`.
  ASSERT_EQ(h.rt.elements.size(), 4u);
  const ElementRecord& b = h.rt.elements[3];
  EXPECT_EQ(b.key_path, "root/b");
  EXPECT_EQ(b.parent, 0u) << "re-parented into the new table";
  EXPECT_EQ(b.layout_node, kNoLayoutNode);
  EXPECT_EQ(std::memcmp(b.rect, before.rect, sizeof b.rect), 0) << "the rectangle stays frozen";
  EXPECT_EQ(h.rt.id_index.at(b.node_id), 3u);
  // `commit_table_len` counts the live records, 3 of the 4 in the table, so it marks where the
  // leaving ones begin.
  EXPECT_EQ(h.rt.commit_table_len, 3u);
  EXPECT_EQ(h.rt.leaving_records, 1u);
  auto node = h.scene_index("root/b");
  ASSERT_TRUE(node);
  EXPECT_EQ(h.cs.scene.nodes[*node].presence.state, motion::kExiting);

  // A table with leaving records never takes a reuse route.
  h.rt.reuse_once = 1;
  // Both flags ask for a shortcut, and the full route must win all the same.
  h.rt.viewport_changed = 1;
  EXPECT_EQ(h.build().route, BuildRoute::Full);
}

TEST(CommitApply, AtAFullLayoutARemovedElementGoesAtOnce) {
  bool with_b = true;
  CommitHarness h([&] { return a_and_maybe_b(with_b); });
  h.commit();
  with_b = false;
  // At level 0 the same removal would leave an exiting node behind, as the test above shows.
  h.in.layout_level = 2;
  h.commit();
  EXPECT_FALSE(h.scene_index("root/b")) << "no exit plays";
  ASSERT_EQ(h.rt.elements.size(), 3u) << "its record stays until the frame update drops it";
  EXPECT_EQ(h.rt.elements[2].key_path, "root/b");
  h.in.layout_level = 0;
  // The second commit has no node left for `b`, so the table shrinks from 3 records to 2.
  h.commit();
  EXPECT_EQ(h.rt.elements.size(), 2u) << "a record whose node is gone is not kept again";
}

TEST(CommitApply, ARemovedElementHiddenInTheLastFrameGoesAtOnce) {
  bool with_b = true;
  CommitHarness h([&] { return a_and_maybe_b(with_b); });
  h.commit();
  const std::vector<uint8_t> painted{1, 1, 1};
  // The values follow the table's order: root, `a`, `b`. `b` is marked as painted like the others,
  // so its opacity of 0.001 alone makes it count as hidden.
  const std::vector<float> opacity{1, 1, 0.001f};
  h.in.paint.painted = painted;
  h.in.paint.opacity = opacity;
  h.cs.painted_since_commit = 1;
  with_b = false;
  h.commit();
  EXPECT_FALSE(h.scene_index("root/b"));
}

TEST(CommitApply, ALeavingChildExitsWithItsParentsExitSpec) {
  bool with_b = true;
  auto spec = std::make_shared<motion::PresenceSpec>();
  spec->exit_spring = {0.6f, 0.0f};
  CommitHarness h([&] {
    El root = root_of({box("a")});
    if (with_b) root = el_child(std::move(root), box("b"));
    // Set on the parent in both builds. The commit that removes `b` no longer has an element for
    // it, but the root and its spec are still there.
    root.visual.decoration.mut().motion.child_exit = spec;
    return root;
  });
  h.commit();
  with_b = false;
  h.commit();
  auto node = h.scene_index("root/b");
  ASSERT_TRUE(node);
  // The parent's 0.6 must show up twice: in the presence kept for the leaving node and, below, in
  // the transition its track is really running.
  EXPECT_EQ(motion::scene_presence_of(h.cs.scene, *node).exit_spring.duration, 0.6f);
  const motion::MotionStore& s = h.cs.scene.store;
  const uint32_t lane = s.first_lane[*h.track("root/b", PropId::Presence)];
  EXPECT_FLOAT_EQ(s.last_transitions[lane].param, 0.6f);
}

// A password field that shows its text, then leaves (or hides while staying).
struct PasswordView {
  bool shown = true;
  bool present = true;
  uint8_t mask_mode = 0;
  float other_opacity = 1;
  // 43 ASCII characters, so 43 bytes. The fixed mask is 12 bullets of 3 bytes, 36 in all, and fits
  // into the same buffer; a bullet per character takes 129 bytes and may need another one.
  std::string secret = "correct horse battery staple 12345678901234";  // longer than the fixed mask

  El view() {
    std::vector<El> kids{faded(box("other"), other_opacity)};
    if (present) {
      // The secret sits in two places, the element's text and the edit state's text below. Masking
      // one of them would leave the other readable.
      El field = keyed(text_from_str(secret), "pw");
      EditState e;
      e.secure = 1;
      e.reveal = shown ? 1 : 0;
      e.mask_mode = mask_mode;
      e.text = secret;
      field.props.mut().edit_state = Box<EditState>(std::move(e));
      kids.push_back(std::move(field));
    }
    return root_of(std::move(kids));
  }
};

TEST(CommitApply, ARevealedPasswordThatLeavesShowsTheMaskInBothTexts) {
  for (uint8_t mode : {uint8_t(0), kMaskFixed}) {
    PasswordView v;
    v.mask_mode = mode;
    CommitHarness h([&] { return v.view(); });
    h.commit();
    const ElementRecord* field = h.find("root/pw");
    ASSERT_TRUE(field && field->text.has());
    const std::string& old_text = field->text.get()->text;
    // Address and capacity are noted before the commit, because the record they come from belongs
    // to the table being replaced.
    const char* old_buffer = old_text.data();
    const size_t old_capacity = old_text.capacity();

    v.present = false;
    h.commit();
    const ElementRecord& leaving = h.rt.elements.back();
    ASSERT_EQ(leaving.key_path, "root/pw");
    std::string expected;
    // One bullet is three UTF-8 bytes. The loop adds 12 for the fixed mask and otherwise one per
    // byte of the secret, which equals one per character since the secret is ASCII.
    for (size_t i = 0; i < (mode == kMaskFixed ? 12 : v.secret.size()); ++i) expected += "\xE2\x80\xA2";
    EXPECT_EQ(leaving.edit_state()->text, expected) << int(mode);
    EXPECT_EQ(leaving.edit_state()->reveal, 0);
    EXPECT_EQ(leaving.text.get()->text, expected) << int(mode);
    if (mode == kMaskFixed) {
      // The mask fits in the old buffer: everything past it reads as zeros.
      ASSERT_EQ(leaving.text.get()->text.data(), old_buffer) << "the text was replaced in place, not copied";
      // Starts at 37: the mask fills bytes 0 to 35 and byte 36 is the string's own terminator.
      // Shortening a string leaves its old tail in the buffer, so zeros here show that the rest of
      // the secret was overwritten. The assertion above must come first, as it proves that the
      // buffer is still the live string's.
      for (size_t i = expected.size() + 1; i < old_capacity; ++i) EXPECT_EQ(old_buffer[i], 0) << i;
    }
  }
}

TEST(CommitApply, HidingAShownPasswordMakesTheCommitJumpWhateverItsMask) {
  for (uint8_t mode : {uint8_t(0), kMaskFixed}) {
    PasswordView v;
    v.mask_mode = mode;
    CommitHarness h([&] { return v.view(); });
    h.commit();
    h.commit();
    v.shown = false;
    // The other element changes in the same commit as the reveal ends. Its opacity would normally
    // animate, so it shows whether the whole commit jumped and not just the field.
    v.other_opacity = 0.5f;
    h.commit();
    EXPECT_FALSE(h.live("root/other", PropId::Opacity)) << "nothing animates while a secret turns into its mask";
    // Another change is needed here: the jump already took 0.5 as it was, and without a new value
    // there would be nothing to animate.
    v.other_opacity = 0.25f;
    h.commit();
    EXPECT_TRUE(h.live("root/other", PropId::Opacity)) << "the next commit animates again";
  }
}

TEST(CommitApply, AColourChangeAnimatesFromThePreviousColour) {
  Color fill{1, 0, 0, 1};
  CommitHarness h([&] { return root_of({test::with_spring(filled(box("a"), fill), 0.3f, 0.0f)}); });
  h.commit();
  EXPECT_FALSE(h.track("root/a", PropId::FillColor)) << "a colour nobody animated needs no track";
  fill = {0, 0, 1, 1};
  h.commit();
  ASSERT_TRUE(h.live("root/a", PropId::FillColor));
  // An empty optional counts as not near, so a missing value fails the check and is not
  // dereferenced.
  auto near = [](std::optional<Color> c, Color want) {
    return c && std::fabs(c->r - want.r) < 1e-4f && std::fabs(c->g - want.g) < 1e-4f &&
           std::fabs(c->b - want.b) < 1e-4f && std::fabs(c->a - want.a) < 1e-4f;
  };
  // Read straight after the commit, before any time has passed, so the value is still the start of
  // the animation. Red shows that the new track began at the old fill and not at the target blue.
  EXPECT_TRUE(near(motion::prop_value_color(h.cs.scene, h.node("root/a"), PropId::FillColor), {1, 0, 0, 1}))
      << "seeded at the old colour";
  h.in.layout_level = 1;
  fill = {0, 1, 0, 1};
  h.commit();
  // The track made by the earlier change still exists but no longer runs. Were it left at its old
  // value, the node would go on showing that and not the new green.
  EXPECT_FALSE(h.live("root/a", PropId::FillColor));
  EXPECT_TRUE(near(motion::prop_value_color(h.cs.scene, h.node("root/a"), PropId::FillColor), {0, 1, 0, 1}))
      << "a jump sets the track it has";
}

TEST(CommitApply, AShadowListThatShrinksLosesTheSurplusTracks) {
  size_t shadows = 3;
  float y = 2;
  CommitHarness h([&] {
    El a = box("a");
    // Each call adds one more shadow, so `shadows` is the length of the list.
    for (size_t i = 0; i < shadows; ++i) a = el_shadow(std::move(a), {0, 0, 0, 0.5f}, y, 4);
    return root_of({std::move(a)});
  });
  h.commit();
  // Moving the shadows gives all three a running track. Without this step there would be no
  // surplus tracks to lose.
  y = 6;
  h.commit();
  // The three shadows have consecutive property ids, 90 to 92, so the id follows from the shadow's
  // place in the list.
  for (uint16_t i = 0; i < 3; ++i) EXPECT_TRUE(h.live("root/a", PropId{uint16_t(90 + i)})) << i;
  // Shrinking from 3 to 1 must take away the tracks of ids 91 and 92 and keep that of the first
  // shadow.
  shadows = 1;
  h.commit();
  EXPECT_TRUE(h.track("root/a", PropId::Shadow0));
  EXPECT_FALSE(h.track("root/a", PropId{91}));
  EXPECT_FALSE(h.track("root/a", PropId{92}));
  // The last shadow goes with the whole decoration: a plain box now, whose old tracks still go.
  shadows = 0;
  h.commit();
  EXPECT_FALSE(h.track("root/a", PropId::Shadow0));
  EXPECT_FALSE(h.track("root/a", PropId::ShadowColor0));
}

TEST(CommitApply, AnElementEnteringOutsideTheViewportIsUnseen) {
  bool with_far = false;
  CommitHarness h(
      [&] {
        std::vector<El> kids{box("a")};
        if (with_far) {
          // The new elements come after the first commit, which would place them without an
          // entrance anyway. In the 600 high viewport `near` starts around 20, while `far` lies
          // below 20 + 20 + 900 = 940 and so out of sight.
          kids.push_back(box("near"));
          kids.push_back(box("spacer", 900));
          kids.push_back(box("far"));
        }
        return root_of(std::move(kids));
      },
      400, 600);
  h.commit();
  with_far = true;
  h.commit();
  auto far = h.scene_index("root/far");
  auto near = h.scene_index("root/near");
  ASSERT_TRUE(far && near);
  EXPECT_EQ(h.cs.scene.nodes[*far].presence.state, motion::kPresent) << "no entrance where nobody sees it";
  EXPECT_EQ(h.cs.scene.nodes[*near].presence.state, motion::kEntering);
}

TEST(CommitApply, AWindowFittedToItsContentAsksForWholeDevicePixels) {
  struct Case {
    float height, scale;
    std::optional<float> work_area;
    float want;
  };
  // The height is made a whole number of device pixels: 100.3 at scale 2 is 200.6, taken as 201
  // and so 100.5, and 99.9996 gives 200 and so 100. Empty content still asks for 1, and 5000 is
  // held to the work area's 900.
  for (const Case& c : {Case{99.9996f, 2, {}, 100}, Case{0, 1, {}, 1}, Case{100.3f, 2, {}, 100.5f},
                        Case{5000, 1, 900.0f, 900}}) {
    CommitHarness h([&] { return root_of({sized(100, c.height)}); });
    h.req.auto_height = true;
    h.in.device_scale = c.scale;
    h.in.work_area_height = c.work_area;
    h.cs.fit_height_to_content = 1;
    h.commit();
    ASSERT_TRUE(h.cs.pending_window_size) << c.height;
    EXPECT_EQ(h.cs.pending_window_size->height, c.want) << c.height;
    EXPECT_FALSE(h.cs.pending_window_size->animate) << "the first commit does not animate";
    // The request is cleared by hand, so anything found after the next commit was asked for by
    // that commit.
    h.cs.pending_window_size.reset();
    h.commit();
    EXPECT_FALSE(h.cs.pending_window_size) << "the same height asks nothing again";
  }
}

TEST(CommitApply, OldIndexLookupsFollowTheCursorAndBuildAMapOnAMiss) {
  std::vector<ElementRecord> old(4);
  // Id 11 stands twice on purpose: the answer tells how it was found, 1 while the lookups follow
  // the table's order and 3 once they have left it.
  const uint64_t ids[] = {10, 11, 12, 11};
  for (size_t i = 0; i < 4; ++i) old[i].node_id = ids[i];
  OldIndexCursor c;
  EXPECT_EQ(old_index_of_node(c, old, 10), 0u);
  EXPECT_EQ(old_index_of_node(c, old, 11), 1u) << "the cursor stands on the earlier record";
  EXPECT_FALSE(c.map) << "tables in the same order hash nothing";
  // Going back to 10 breaks the order: the cursor has already moved past it, so this lookup misses
  // and the map gets built.
  EXPECT_EQ(old_index_of_node(c, old, 10), 0u);
  ASSERT_TRUE(c.map);
  EXPECT_EQ(old_index_of_node(c, old, 12), 2u) << "after a hit the cursor follows it";
  EXPECT_EQ(old_index_of_node(c, old, 11), 3u) << "the map names the later of two";
  // An id that is in no record gives an empty result, as does an empty table below.
  EXPECT_FALSE(old_index_of_node(c, old, 99));
  OldIndexCursor empty;
  EXPECT_FALSE(old_index_of_node(empty, {}, 1));
}

TEST(CommitApply, AMotionResetGivesTheSubtreeFreshNodes) {
  float opacity = 1;
  CommitHarness h([&] { return root_of({el_child(faded(box("a"), opacity), box("child"))}); });
  h.commit();
  // Gives `a` a running track, so that its absence after the reset means something.
  opacity = 0.5f;
  h.commit();
  ASSERT_TRUE(h.live("root/a", PropId::Opacity));
  h.cs.motion_reset_keys.insert("root/a");
  h.commit();
  // The opacity is still 0.5 in this commit, so the track did not go because of a new value. The
  // child checked next is found again under its old path.
  EXPECT_FALSE(h.track("root/a", PropId::Opacity)) << "the node was made again, without tracks";
  EXPECT_TRUE(h.scene_index("root/a/child"));
  EXPECT_EQ(h.cs.motion_reset_keys.size(), 1u) << "the set is not emptied here";
}

// A list long enough that the commit's walks read ahead: after rows are removed, inserted and
// relabelled, and every fill changed, the standing records, their rectangles and their scene nodes
// are what a commit of the same list from nothing gives, and the changed fills move.
TEST(CommitApply, ALongListCommitsAsTheSameListFromNothing) {
  struct Rows {
    int generation = 0;
    El operator()() const {
      std::vector<El> rows;
      for (int i = 0; i < 2300; ++i) {
        // Generation 1 leaves out rows 10 to 19 and puts five new ones before row 500, which makes
        // 2300 - 10 + 5 = 2295 rows. Keys carry the row's own number and not its position, so the
        // rows after the gap keep their identity.
        if (generation && i >= 10 && i < 20) continue;
        if (generation && i == 500)
          for (int k = 0; k < 5; ++k) rows.push_back(row("new-" + std::to_string(k), "New"));
        const std::string label = (generation && i % 7 == 0 ? "Row " : "Line ") + std::to_string(i);
        rows.push_back(row("row-" + std::to_string(i), label));
      }
      return root_of(std::move(rows));
    }
    El row(std::string key, std::string label) const {
      // The blue part depends on the generation, so every row that stays has a fill to animate.
      El r = filled(box(std::move(key), 24), {0.1f, 0.1f, generation ? 0.3f : 0.2f, 1});
      return el_child(std::move(r), keyed(text_from_string(std::move(label)), "label"));
    }
  };
  // Leaves out records without a layout node, which are those of removed rows still playing their
  // exit. The list built from nothing has none, so the two tables can be compared only without
  // them.
  auto standing = [](const std::vector<ElementRecord>& table) {
    std::vector<const ElementRecord*> out;
    for (const ElementRecord& r : table)
      if (r.layout_node != kNoLayoutNode) out.push_back(&r);
    return out;
  };
  Rows changing;
  CommitHarness h([&] { return changing(); });
  h.commit();
  changing.generation = 1;
  h.commit();
  Rows fresh_rows{1};
  CommitHarness fresh([&] { return fresh_rows(); });
  fresh.commit();

  const std::vector<const ElementRecord*> now = standing(h.table), want = standing(fresh.table);
  // Keeps the test honest: with 2295 rows of two records each and the root there are 4591, and if
  // the threshold were raised past that, the long-table walk would no longer be what is tested.
  ASSERT_GE(now.size(), kLongTableRecords);
  ASSERT_EQ(now.size(), want.size());
  for (size_t i = 0; i < now.size(); ++i) {
    const ElementRecord& a = *now[i];
    const ElementRecord& b = *want[i];
    ASSERT_EQ(a.key_path, b.key_path) << i;
    // Parents are compared as table indexes. This works because leaving records go behind the live
    // ones and so do not shift them.
    EXPECT_EQ(a.parent, b.parent) << a.key_path;
    EXPECT_TRUE(std::equal(std::begin(a.rect), std::end(a.rect), std::begin(b.rect))) << a.key_path;
    EXPECT_TRUE(std::equal(std::begin(a.abs_rect), std::end(a.abs_rect), std::begin(b.abs_rect)))
        << a.key_path;
    ASSERT_EQ(a.text.has(), b.text.has()) << a.key_path;
    if (a.text.has()) EXPECT_EQ(a.text.get()->text, b.text.get()->text) << a.key_path;
    EXPECT_EQ(h.id(a.key_path), a.node_id) << a.key_path;
    EXPECT_TRUE(h.scene_index(a.key_path)) << a.key_path;
  }
  for (const ElementRecord* r : now) EXPECT_NE(r->key_path, "root/row-10") << "removed";
  // Rows 0 and 9 stand before the removed block and row 20 is the first one after it, where an old
  // record matched by position would be wrong.
  for (const char* kept : {"root/row-0", "root/row-9", "root/row-20"})
    EXPECT_TRUE(h.live(kept, PropId::FillColor)) << kept;
  EXPECT_FALSE(h.live("root/new-0", PropId::FillColor)) << "an entering row starts at its fill";
}

// However the rows' scene nodes lie against the document order after a commit (reversed, the
// last row moved to the front, rows removed and others inserted), each standing record of a
// long list names its own node.
TEST(CommitApply, EveryRecordNamesItsOwnSceneNodeAfterRowsMove) {
  enum class Change { Reverse, LastToFront, RemoveAndInsert };
  for (const Change change : {Change::Reverse, Change::LastToFront, Change::RemoveAndInsert}) {
    int generation = 0;
    CommitHarness h([&] {
      std::vector<int> order(2300);
      std::iota(order.begin(), order.end(), 0);
      if (generation && change == Change::Reverse) std::reverse(order.begin(), order.end());
      // Row 2299 goes to the front and the others move down by one, so no row keeps its old place.
      if (generation && change == Change::LastToFront) std::rotate(order.begin(), order.end() - 1, order.end());
      if (generation && change == Change::RemoveAndInsert) {
        order.erase(order.begin() + 10, order.begin() + 20);
        // Applied after the erase, so position 500 now holds row 510 and the new rows go in front
        // of it. The negative numbers give keys that no existing row has.
        order.insert(order.begin() + 500, {-1, -2, -3});
      }
      std::vector<El> rows;
      for (const int n : order) {
        El r = filled(box("row-" + std::to_string(n), 24), {0.1f, 0.1f, generation ? 0.3f : 0.2f, 1});
        rows.push_back(el_child(std::move(r), keyed(text_from_string("Row " + std::to_string(n)), "label")));
      }
      return root_of(std::move(rows));
    });
    h.commit();
    generation = 1;
    h.commit();
    size_t standing = 0;
    for (const ElementRecord& r : h.table) {
      if (r.layout_node == kNoLayoutNode) continue;
      ++standing;
      const std::optional<uint32_t> at = h.scene_index(r.key_path);
      ASSERT_TRUE(at) << r.key_path;
      // Compares the index stored in the record with one looked up by path. A stale stored index
      // could still point at a valid node, but at another row's.
      EXPECT_EQ(r.scene_node, *at) << int(change) << " " << r.key_path;
    }
    // Also guards against a loop that passed because it skipped the records and checked nothing.
    EXPECT_GE(standing, kLongTableRecords) << int(change);
  }
}

}  // namespace
}  // namespace zarn::commit_apply_test
