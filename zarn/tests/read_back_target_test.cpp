// Read-back rectangles of named targets: scroll offsets of the containers, anchored ancestors
// placed against their anchors as they are now, and ranges named inside an element.
#include <gtest/gtest.h>

#include <vector>

#include "zarn/src/runtime/key_index/element_keys.h"
#include "zarn/src/runtime/layout_read/resolve_target.h"

namespace zarn::read_back_target_test {
namespace {

ElementRecord record(std::optional<uint64_t> parent, std::string key, std::string path,
                     float x, float y, float w, float h, uint64_t id) {
  ElementRecord r;
  r.parent = parent;
  r.set_key(std::move(key));
  r.key_path = std::move(path);
  r.node_id = id;
  r.abs_rect[0] = x;
  r.abs_rect[1] = y;
  r.abs_rect[2] = x + w;
  r.abs_rect[3] = y + h;
  r.rect[2] = w;
  r.rect[3] = h;
  return r;
}

// root / list (scrolls by 30 down, 7 along x) / row; root / menu (anchored below the row) / entry.
struct Table {
  std::vector<ElementRecord> recs;
  std::vector<std::optional<AnchorSpec>> specs;
  ScrollOffset list_scroll{7, 30, false};
  ReadBackInputs in;

  Table() {
    recs.push_back(record(std::nullopt, "root", "root", 0, 0, 400, 300, 1));
    recs.push_back(record(0, "list", "root/list", 0, 0, 200, 300, 2));
    recs.push_back(record(1, "row", "root/list/row", 10, 100, 180, 20, 3));
    // The layout placed the menu below the unscrolled row.
    recs.push_back(record(0, "menu", "root/menu", 10, 124, 80, 40, 4));
    recs.push_back(record(3, "entry", "root/menu/entry", 14, 128, 72, 16, 5));
    recs[3].semantics.mut().anchor = AnchorSpec{std::string("row")};
    specs.resize(recs.size());
    AnchorSpec below;
    below.anchor_key = "row";
    below.gap = 4;
    specs[3] = below;
    in.scroll_offset = [this](uint64_t id) -> std::optional<ScrollOffset> {
      if (id == 2) return list_scroll;
      return std::nullopt;
    };
    in.anchors.specs = specs;
    in.anchors.viewport_w = 400;
    in.anchors.viewport_h = 300;
    in.anchors.scrolled_rect_of = [this](std::span<const ElementRecord> r, uint32_t i) {
      ReadRect s = layout_read_resolve_target(r, i, true, ReadBackInputs{in.scroll_offset, {}, {}, {}});
      return AnchorRect{s.x, s.y, s.x + s.width, s.y + s.height};
    };
    in.named_range = [](std::string_view key) -> std::optional<NamedRange> {
      if (key == "word") return NamedRange{2, 40, 104, 70, 116};
      return std::nullopt;
    };
  }
};

void expect_rect(std::optional<ReadRect> got, ReadRect want, const char* what) {
  ASSERT_TRUE(got) << what;
  EXPECT_FLOAT_EQ(got->x, want.x) << what;
  EXPECT_FLOAT_EQ(got->y, want.y) << what;
  EXPECT_FLOAT_EQ(got->width, want.width) << what;
  EXPECT_FLOAT_EQ(got->height, want.height) << what;
}

TEST(ReadBackTarget, NamesResolveToRectangles) {
  Table t;
  std::span<const ElementRecord> recs(t.recs);
  KeyIndex index;
  key_index_rebuild(index, recs);
  const KeyIndex* const indexes[] = {nullptr, &index};
  for (const KeyIndex* idx : indexes) {
    expect_rect(layout_read_target_rect(recs, idx, "list/row", t.in), {10, 100, 180, 20},
                "a plain path is the laid-out rectangle");
    expect_rect(layout_read_target_rect(recs, idx, "\x01window:list/row", t.in), {3, 70, 180, 20},
                "a window path takes the container's scroll off");
    // The menu follows the scrolled row: 30 higher, and left only as far as the 8-pixel margin
    // (the row's left edge is now at 3).
    expect_rect(layout_read_target_rect(recs, idx, "\x01window:entry", t.in), {12, 98, 72, 16},
                "an anchored ancestor moves with its anchor");
    expect_rect(layout_read_target_rect(recs, idx, "\x01window:word", t.in), {33, 74, 30, 12},
                "a range inside an element moves as the element");
    EXPECT_FALSE(layout_read_target_rect(recs, idx, "nothing", t.in));
    EXPECT_FALSE(layout_read_target_rect(recs, idx, "\x01selection", t.in));
  }
  t.list_scroll.mirrored = true;
  expect_rect(layout_read_target_rect(recs, &index, "\x01window:row", t.in), {17, 70, 180, 20},
              "a mirrored container's x offset counts the other way");
}

}  // namespace
}  // namespace zarn::read_back_target_test
