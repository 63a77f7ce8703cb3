/*
 * Checks the less common values of an ElementRecord, which live in a separate rare part that a
 * record has only once one of them is written away from its default. RareView turns those values
 * into bits, addresses and flags that can be compared exactly, and members() lists how to set and
 * unset them and what a move does to them. Three tests walk that table to check reading back,
 * copying and moving; two others check which writes leave the rare part absent.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "zarn/src/image/pixels.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn::element_record_rare_test {
namespace {

// Comparing bits tells -0.0f from 0.0f, which compare equal as floats.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// Every rare value of a record, with its shared parts by address, so that two records compare
// equal only when they read alike.
struct RareView {
  uint32_t insets[4];  // by bits: a negative zero is not the default
  bool cut;
  uint32_t prefix_end, suffix_start;
  const Transitions* transitions;
  const Pixels* pixels;
  uint8_t load_state;
  uint32_t aspect;
  uint32_t time_scale;
  uint32_t scale;
  uint32_t spring_duration, spring_bounce;
  const FocusRecord* focus;
  bool edit_state;  // a copy holds its own
  // The comparison covers just the fields named above, so a new rare value has to be added here
  // and in view() before the table tests can notice it.
  bool operator==(const RareView&) const = default;
};

RareView view(const ElementRecord& r) {
  // Zeroing first gives prefix_end and suffix_start a fixed value when there is no truncation;
  // otherwise two such records could compare unequal.
  RareView v{};
  for (int i = 0; i < 4; ++i) v.insets[i] = bits(r.insets()[i]);
  v.cut = r.truncation().has_value();
  if (r.truncation()) {
    v.prefix_end = r.truncation()->prefix_end;
    v.suffix_start = r.truncation()->suffix_start;
  }
  // Shared parts go in by address, so the copy tests demand that a copy holds the very same
  // transitions, pixels and focus and not merely equal ones.
  v.transitions = r.transitions().get();
  v.pixels = r.image().pixels.get();
  v.load_state = r.image().load_state;
  v.aspect = bits(r.image().aspect);
  v.time_scale = bits(r.time_scale());
  v.scale = bits(r.scale());
  v.spring_duration = bits(r.spring_duration());
  v.spring_bounce = bits(r.spring_bounce());
  v.focus = r.focus().get();
  v.edit_state = r.edit_state().has();
  return v;
}

// The record only holds transitions by address, so any owner stands in for them.
std::shared_ptr<Transitions> some_transitions() {
  // The aliasing constructor shares the int's ownership, so the last release deletes an int and no
  // Transitions destructor runs. The pointer must not be followed; it only serves as an address to
  // compare.
  auto owner = std::make_shared<int>(0);
  return std::shared_ptr<Transitions>(owner, reinterpret_cast<Transitions*>(owner.get()));
}

// One way of making a record differ from the default, with the write that takes it back. The name
// goes into failure messages, since all rows run through the same loops.
struct Member {
  const char* what;
  std::function<void(ElementRecord&)> set;    // a value other than the default
  std::function<void(ElementRecord&)> unset;  // the default again
  bool plain;                                 // a move leaves it in the source
};

// Built once and shared by the tests. A row added here is picked up by the read-back, copy and
// move tests together. Rows marked plain hold numbers that a move merely copies; the others own or
// share an object, which a move hands over, so the source is left without it.
const std::vector<Member>& members() {
  static const std::vector<Member> m = {
      {"insets", [](ElementRecord& r) { r.set_insets(1, 2, 3, 4); },
       [](ElementRecord& r) { r.set_insets(0, 0, 0, 0); }, true},
      {"negative zero insets", [](ElementRecord& r) { r.set_insets(-0.0f, 0, 0, 0); },
       [](ElementRecord& r) { r.set_insets(0, 0, 0, 0); }, true},
      {"truncation", [](ElementRecord& r) { r.set_truncation(Truncation{3, 9}); },
       [](ElementRecord& r) { r.set_truncation(std::nullopt); }, true},
      {"time scale", [](ElementRecord& r) { r.set_time_scale(0.5f); },
       [](ElementRecord& r) { r.set_time_scale(1.0f); }, true},
      {"scale", [](ElementRecord& r) { r.set_scale(2.0f); }, [](ElementRecord& r) { r.set_scale(1.0f); }, true},
      {"negative zero scale", [](ElementRecord& r) { r.set_scale(-0.0f); },
       [](ElementRecord& r) { r.set_scale(1.0f); }, true},
      {"a spring of its own", [](ElementRecord& r) { r.set_spring(0.5f, 0.25f); },
       [](ElementRecord& r) { r.set_spring(0, 0); }, true},
      {"a bounce on the usual duration", [](ElementRecord& r) { r.set_spring(kUsualSpringDuration, 0.1f); },
       [](ElementRecord& r) { r.set_spring(0, 0); }, true},
      {"focus", [](ElementRecord& r) { r.rare.mut().focus.mut().focus_order = 1; },
       [](ElementRecord& r) { r.set_focus({}); }, false},
      {"edit state", [](ElementRecord& r) { r.set_edit_state(Box<EditState>(EditState{})); },
       [](ElementRecord& r) { r.set_edit_state({}); }, false},
      {"image aspect", [](ElementRecord& r) { r.image_mut().aspect = 1.5f; },
       [](ElementRecord& r) { r.image_mut().aspect = 0; }, true},
      {"transitions", [](ElementRecord& r) { r.set_transitions(some_transitions()); },
       [](ElementRecord& r) { r.set_transitions(nullptr); }, false},
      {"picture",
       [](ElementRecord& r) { r.image_mut().pixels = std::make_shared<const Pixels>(pixels_new()); },
       [](ElementRecord& r) { r.image_mut().pixels.reset(); }, false},
  };
  return m;
}

TEST(RecordRareParts, DefaultWritesAllocateNothingAndReadAsDefault) {
  ElementRecord r;
  r.set_insets(0, 0, 0, 0);
  r.set_truncation(std::nullopt);
  r.set_time_scale(1.0f);
  r.set_transitions(nullptr);
  r.set_scale(1.0f);
  r.set_spring(0, 0);
  r.set_focus({});
  r.set_edit_state({});
  // Writing a default into a fresh record must not create the rare part.
  EXPECT_FALSE(r.rare.has());
  EXPECT_EQ(view(r), view(ElementRecord{}));
  // The comparison above would also pass if both records read the same wrong default, so the
  // expected numbers are checked on their own.
  EXPECT_EQ(bits(r.time_scale()), bits(1.0f));
  EXPECT_EQ(bits(r.animation_rate()), bits(1.0f));
  EXPECT_EQ(bits(r.scale()), bits(1.0f));
  EXPECT_EQ(bits(r.spring_duration()), bits(0.0f));
  EXPECT_EQ(bits(r.spring_bounce()), bits(0.0f));
}

// The spring the flatten gives nearly every record is held in the record's own bits.
TEST(RecordRareParts, TheUsualSpringsAllocateNothing) {
  struct Case {
    float duration, bounce;
    bool apart;
  };
  // Only two pairs fit in the record itself: 0 with 0, and the usual duration with a bounce of 0.
  // The match is by bits, so -0.0f goes to the rare part although it equals 0.
  const Case cases[] = {
      {0, 0, false}, {kUsualSpringDuration, 0, false}, {-0.0f, 0, true}, {0, -0.0f, true},
      {kUsualSpringDuration, 0.5f, true}, {0.4f, 0, true}, {0, 0.2f, true},
  };
  for (const Case& c : cases) {
    for (bool before : {false, true}) {
      ElementRecord r;
      // A spring of its own before: the usual one read afterwards is the usual one.
      if (before) r.set_spring(0.9f, 0.9f);
      r.set_spring(c.duration, c.bounce);
      EXPECT_EQ(bits(r.spring_duration()), bits(c.duration)) << c.duration << " " << c.bounce;
      EXPECT_EQ(bits(r.spring_bounce()), bits(c.bounce)) << c.duration << " " << c.bounce;
      // With an earlier spring of 0.9 the rare part may already be there, so its presence says
      // something about this write only on a fresh record.
      if (!before) {
        EXPECT_EQ(r.rare.has(), c.apart) << c.duration << " " << c.bounce;
      }
      const ElementRecord copy = r;
      EXPECT_EQ(bits(copy.spring_duration()), bits(c.duration));
      EXPECT_EQ(bits(copy.spring_bounce()), bits(c.bounce));
    }
  }
}

TEST(RecordRareParts, EachValueReadsBackAndBackToDefault) {
  for (const Member& m : members()) {
    ElementRecord r;
    m.set(r);
    EXPECT_TRUE(r.rare.has()) << m.what;
    // Shows that view() can see the value at all; without this, the copy and move checks could
    // pass while comparing nothing.
    EXPECT_NE(view(r), view(ElementRecord{})) << m.what << " reads as the default";
    m.unset(r);
    // Only the values have to be back at their defaults. Whether the rare part itself is gone is
    // not checked here.
    EXPECT_EQ(view(r), view(ElementRecord{})) << m.what << " set back still reads as set";
  }
  // The table row only proves that the record differs from the default; this reads the sign itself
  // back.
  ElementRecord z;
  z.set_insets(-0.0f, 0, 0, 0);
  EXPECT_EQ(bits(z.insets()[0]), bits(-0.0f)) << "a negative zero is kept";
}

TEST(RecordRareParts, CopyIsIndependent) {
  for (const Member& m : members()) {
    ElementRecord a;
    m.set(a);
    const RareView before = view(a);
    ElementRecord b = a;
    EXPECT_EQ(view(b), before) << m.what;
    // If the copy shared its rare part with the original, undoing the value through the copy would
    // undo it in the original too.
    m.unset(b);
    EXPECT_EQ(view(a), before) << m.what << ": the copy's write reached the original";
    ElementRecord c;
    c = a;
    EXPECT_EQ(view(c), before) << m.what;
    // Writes a value of a different kind into the assigned copy, so the rare part must be separate
    // as a whole and not just for the value under test.
    c.set_insets(7, 7, 7, 7);
    EXPECT_EQ(view(a), before) << m.what << ": the assigned copy's write reached the original";
  }
}

TEST(RecordRareParts, MoveLeavesThePlainValuesInTheSource) {
  for (const Member& m : members()) {
    for (bool assign : {false, true}) {
      ElementRecord a;
      m.set(a);
      const RareView before = view(a);
      // An optional lets one variable be filled by either move construction or move assignment,
      // with the same checks after both.
      std::optional<ElementRecord> b;
      if (assign) {
        b.emplace();
        *b = std::move(a);
      } else {
        b.emplace(std::move(a));
      }
      EXPECT_EQ(view(*b), before) << m.what;
      if (m.plain) {
        // Reading the moved-from record is intended: what it still holds is part of the behaviour
        // being fixed here.
        EXPECT_EQ(view(a), before) << m.what << " did not stay in the moved-from record";
      } else {
        EXPECT_EQ(view(a), view(ElementRecord{})) << m.what << " stayed in the moved-from record";
        // Since the moved value was the only one set, nothing remains that would need a rare part.
        EXPECT_FALSE(a.rare.has()) << m.what;
      }
    }
  }
}

}  // namespace
}  // namespace zarn::element_record_rare_test
