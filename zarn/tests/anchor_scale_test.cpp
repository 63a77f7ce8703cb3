// The scale an anchored element inherits from its anchor's ancestors.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "zarn/src/runtime/anchor/ancestor_scale.h"

namespace zarn::anchor_scale_test {

// Checks anchor_ancestor_scale on a small table of plain records. The free functions tell the
// template how to read a record, and it finds them through the argument's type, so they must stay
// in the same namespace as ScaleRecord.
struct ScaleRecord {
  std::optional<uint32_t> parent;
  std::optional<std::string> key;
  std::optional<std::string> anchor;
  float scale = 1.0f;
  bool keep = false;
  bool content = false;
};
const std::string* anchor_key_of(const ScaleRecord& r) { return r.anchor ? &*r.anchor : nullptr; }
bool anchor_keeps_scale(const ScaleRecord& r) { return r.keep; }
bool anchored_content(const ScaleRecord& r) { return r.content; }
float record_scale(const ScaleRecord& r) { return r.scale; }
std::optional<uint32_t> relayout_parent(const ScaleRecord& r) { return r.parent; }
const std::string* key_index_key(const ScaleRecord& r) { return r.key ? &*r.key : nullptr; }

namespace {

TEST(AnchorAncestorScale, ProductOfTheAnchorsAncestors) {
  // Parents are indexes into this table and anchors are keys in it. The menu at 3 hangs on button:
  // 1.5 x 2 x 1 = 3, with button's own scale counted. Record 4 sets keep, 5 has a scale of its own
  // and 6 names a missing key, so these three get 1.
  std::vector<ScaleRecord> recs = {
      {std::nullopt, "root", std::nullopt, 1.0f},
      {0, "zoomed", std::nullopt, 2.0f},
      {1, "button", std::nullopt, 1.5f},
      {0, "menu", "button", 1.0f},
      {0, "kept", "button", 1.0f, true},
      {0, "scaled", "button", 0.5f},
      {0, "lost", "nothing", 1.0f},
      {3, "submenu", std::nullopt, 1.0f},
      {0, "nested", "submenu", 1.0f},
  };
  std::span<const ScaleRecord> t(recs);
  EXPECT_FLOAT_EQ(anchor_ancestor_scale(t, 3), 3.0f);
  EXPECT_FLOAT_EQ(anchor_ancestor_scale(t, 4), 1.0f);
  EXPECT_FLOAT_EQ(anchor_ancestor_scale(t, 5), 1.0f);
  EXPECT_FLOAT_EQ(anchor_ancestor_scale(t, 6), 1.0f);
  EXPECT_FLOAT_EQ(anchor_ancestor_scale(t, 0), 1.0f);
  // Through the anchored menu: its own inherited scale, and the walk stops there.
  EXPECT_FLOAT_EQ(anchor_ancestor_scale(t, 8), 3.0f);
}

}  // namespace
}  // namespace zarn::anchor_scale_test
