#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/record_flags.h"

namespace zarn::record_flags_test {
namespace {

// One flag field, under its name in the word's struct and in the record.
struct Field {
  const char* name;
  RecordFlag in_word;
  std::function<uint32_t(const ElementRecord&)> read;
  std::function<void(ElementRecord&, uint8_t)> write;
  uint8_t most;  // its largest value
};

#define FIELD(name, ones)                                                                      \
  Field {                                                                                      \
    #name, flag_field([](RecordFlagBytes& f) { f.name = ones; }),                              \
        [](const ElementRecord& r) { return uint32_t(r.name); },                               \
        [](ElementRecord& r, uint8_t v) { r.name = v; }, ones                                  \
  }

const std::vector<Field>& fields() {
  static const std::vector<Field> all = {
      FIELD(tail_flags, 0xFF),         FIELD(not_comparable, 1),     FIELD(scale_active, 1),
      FIELD(group_opacity_returning, 1), FIELD(group_rest, 1),       FIELD(fresh_subtree, 1),
      FIELD(motion_off, 1),            FIELD(growth_state, 3),       FIELD(placeholder, 1),
      FIELD(quick_spring, 1),          FIELD(inherited_entering, 1), FIELD(live_growth, 1),
      FIELD(second_row, 1),            FIELD(hidden, 1),             FIELD(rtl, 1),
      FIELD(direction_set, 1),         FIELD(keep_own_placement, 1), FIELD(selection_scope, 1),
      FIELD(child_growth, 3),          FIELD(press_mode, 3),         FIELD(spring_code, 3),
  };
  return all;
}

#undef FIELD

// The word's struct names the record's flag fields at the record's own bits: a field set in a
// word reads back from the record under its name, and no other field moves, and the other way.
TEST(RecordFlags, EachFieldOfTheWordIsTheRecordsFieldOfThatName) {
  uint32_t covered = 0;
  for (const Field& f : fields()) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(covered & f.in_word.mask, 0u) << "two fields share bits";
    covered |= f.in_word.mask;
    // The lowest bit, the highest value and a pattern between.
    std::vector<uint32_t> values = {1u, f.most};
    if (const uint32_t mixed = f.most & 0xAAu) values.push_back(mixed);
    for (const uint32_t v : values) {
      ElementRecord r;
      r.set_flag_word(flag_put(0, f.in_word, v));
      for (const Field& g : fields()) EXPECT_EQ(g.read(r), &g == &f ? v : 0u) << g.name;

      ElementRecord s;
      f.write(s, uint8_t(v));
      EXPECT_EQ(s.flag_word(), flag_put(0, f.in_word, v));
      EXPECT_EQ(flag_get(s.flag_word(), f.in_word), v);
    }
  }
  EXPECT_EQ(covered, 0xFFFFFFFFu) << "a bit of the word is no field's";
}

// The scene node hint after the flags keeps its value through a word written whole.
TEST(RecordFlags, AWholeWordLeavesTheFieldsAroundIt) {
  ElementRecord r;
  r.scene_node = 7;
  r.placed.value = 3;
  r.set_flag_word(0xFFFFFFFFu);
  EXPECT_EQ(r.scene_node, 7u);
  EXPECT_EQ(r.placed.value, 3u);
  EXPECT_FALSE(r.rare.has());
  r.set_flag_word(0);
  for (const Field& g : fields()) EXPECT_EQ(g.read(r), 0u) << g.name;
}

// Adding to a field still 0 gives what putting gives; putting replaces what was there.
TEST(RecordFlags, AddAndPutAgreeOnAnEmptyFieldAndPutReplaces) {
  for (const Field& f : fields()) {
    SCOPED_TRACE(f.name);
    const uint32_t others = ~f.in_word.mask & 0x5A5A5A5Au;
    EXPECT_EQ(flag_add(others, f.in_word, f.most), flag_put(others, f.in_word, f.most));
    EXPECT_EQ(flag_put(flag_put(others, f.in_word, f.most), f.in_word, 0), others);
  }
}

}  // namespace
}  // namespace zarn::record_flags_test
