// Forgetting a key drops the ids of the paths it starts, or starts a part of after a "/", and
// the scroll places no remaining path refers to.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zarn/src/runtime/keyed_store.h"

namespace zarn::keyed_store_test {
namespace {

std::set<std::string> paths(const StableIds& ids) {
  std::set<std::string> out;
  for (const auto& e : ids.by_path) out.insert(e.first);
  return out;
}

TEST(KeyedStateForget, DropsMatchingPathsAndTheScrollPlacesOnlyTheyKept) {
  struct Case {
    std::string key;
    std::set<std::string> left;
    std::set<uint64_t> states_left;
    bool forgot;
  } cases[] = {
      {"row1", {"list", "list/row2", "list/row2/row3"}, {1, 3}, true},  // row1, row10 and list/row1x go
      {"list", {}, {}, true},
      {"row2", {"list", "list/row1", "list/row10", "list/row1x"}, {1, 2}, true},  // the shared id 3 goes
      {"nothing", {"list", "list/row1", "list/row10", "list/row1x", "list/row2", "list/row2/row3"}, {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    StableIds ids;
    ids.by_path = {{"list", 1}, {"list/row1", 2}, {"list/row10", 7}, {"list/row1x", 8}, {"list/row2", 3}, {"list/row2/row3", 3}};
    ScrollRuntime scroll;
    for (uint64_t id : {1, 2, 3}) scroll.states[id];
    scroll.row_heights[2];
    EXPECT_EQ(keyed_state_forget(ids, scroll, c.key), c.forgot) << c.key;
    EXPECT_EQ(paths(ids), c.left) << c.key;
    std::set<uint64_t> states;
    for (const auto& s : scroll.states) states.insert(s.first);
    EXPECT_EQ(states, c.states_left) << c.key;
    EXPECT_EQ(scroll.row_heights.count(2), c.states_left.count(2)) << c.key;
  }
}

}  // namespace
}  // namespace zarn::keyed_store_test
