// The key index and the relayout runs over real element records.
#include <gtest/gtest.h>

#include <vector>

#include "zarn/src/runtime/commit/relayout_collect.h"
#include "zarn/src/runtime/key_index/element_keys.h"
#include "zarn/src/runtime/layout_read/layout_read.h"

namespace zarn::element_keys_test {
namespace {

// The parent is an index into the table the record will stand in, with nullopt for the root. The
// key is set while the path is still unfilled, and the record has to give it back whole all the
// same.
ElementRecord record(std::optional<uint64_t> parent, std::optional<std::string> key,
                     std::string path) {
  ElementRecord r;
  r.parent = parent;
  r.set_key(std::move(key));
  r.key_path = std::move(path);
  return r;
}

TEST(ElementKeys, IndexAndScanOverTheElementTable) {
  // Two branches, A at 1 and B at 3, each hold a child keyed "row", at 2 and 4.
  std::vector<ElementRecord> recs;
  recs.push_back(record(std::nullopt, "root", "root"));
  recs.push_back(record(0, "A", "root/A"));
  recs.push_back(record(1, "row", "root/A/row"));
  recs.push_back(record(0, "B", "root/B"));
  recs.push_back(record(3, "row", "root/B/row"));
  std::span<const ElementRecord> t(recs);
  KeyIndex index;
  key_index_rebuild(index, t);
  EXPECT_EQ(key_index_lookup_path(index, t, "B/row"), 4u);
  // The bare key fits both rows and gives the first, 2; adding the parent's key, as in "B/row",
  // picks out 4.
  EXPECT_EQ(key_index_lookup_path(index, t, "row"), 2u);
  // The scan works from the table alone and has to agree with the index.
  EXPECT_EQ(layout_read_key_scan(t, "B/row"), 4u);
  EXPECT_TRUE(key_index_resolve(index, "anything").empty());
  std::vector<RelayoutRun> runs;
  std::vector<uint8_t> marks;
  relayout_collect(t, std::span<const std::string_view>(), index, runs, marks);
  EXPECT_TRUE(runs.empty());
  // With no keys passed in, there are no runs, yet all five records are marked.
  EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace zarn::element_keys_test
