#pragma once
// Flatten: the element tree becomes the runtime's element table, one record per element in
// pre-order, each pointing to its parent. On the way each element gets its key path and stable
// node id, the values it inherits from its ancestors, the layout adjustments its parent implies
// and a prepared text; its layout node is synced into the store children first.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn-base/src/id_index.h"
#include "zarn-layout/src/store.h"
#include "zarn/src/el/el.h"
#include "zarn/src/memo/memo_store.h"
#include "zarn/src/runtime/anchor/anchor_key_index.h"
#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/commit/placed_notes.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/table_boxes.h"

namespace zarn {

// What one pass flattens against.
struct FlattenContext {
  // The previous table: unchanged key path strings are taken over from it, and memo reuse moves
  // whole runs out of it.
  std::span<ElementRecord> previous;
  const IdIndex* previous_index = nullptr;  // id -> index
  StableIds* ids = nullptr;  // the one key path -> stable id map and its counter
  MemoStore* memo = nullptr;  // captures, runs, key path pairs and the subtree map
  uint64_t donation_bound = 0;
  uint64_t cursor = 0;
  std::optional<Color> foreground;  // the view's inherited foreground colour
  // Key path strings may be taken over and memo runs moved (else copied).
  bool donation = true;
  AnchorKeyIndex anchor_keys;  // over the table being flattened, grown when an anchor is looked up
  // When set, receives the index of every record placed with an edit state, in table order.
  std::vector<uint32_t>* fields = nullptr;
  bool decorated = false;  // some record placed holds a decoration
  TableBoxes boxes = kNoTableBoxes;  // what the records placed hold beyond their first line
  PlacedNotes notes;  // what commit apply's first walk would look for in the records placed
  // When set (one entry per previous record), the flatten hands a donor's equal text layout
  // over and notes there what it did, for the text pass.
  std::vector<uint8_t>* carried = nullptr;
  // When set, receives the id of every record placed, in table order: the index's fill reads
  // them here rather than from a long table long out of the cache.
  std::vector<uint64_t>* placed_ids = nullptr;
};

// What an element receives from its parent.
struct FlattenArgs {
  uint8_t growth = 0;
  float spring_duration = kUsualSpringDuration;
  float spring_bounce = 0.0f;
  float scale = 1.0f;
  uint8_t row_parent = 1;      // the parent lays its children out along a row
  uint8_t scroll_content = 2;  // 0 or 1: the content of a scroll container; 2 not
  uint8_t scroll_cross = 0;
  // The element's path is its parent record's and one segment: its record notes its position.
  uint8_t path_of_parent = 0;
  // The previous record the parent took its path from, if any.
  const ElementRecord* parent_donor = nullptr;
};

struct FlattenResult {
  uint32_t node = layout::kNoIndex;
  bool changed = false;
};

// Pushes the records of `e` and its descendants. `key_path` holds the parent's path and is
// left as it was found; the caller pushes the returned node onto the store's child stack.
FlattenResult flatten_el(El e, std::optional<uint32_t> parent, std::string& key_path,
                         uint64_t position, const FlattenArgs& args, layout::LayoutStore& store,
                         std::vector<ElementRecord>& table, FlattenContext& cx);

// The same for an element that stays in a memo node's shared children: what flatten_el moves
// is copied.
FlattenResult flatten_el_shared(const El& e, std::optional<uint32_t> parent,
                                std::string& key_path, uint64_t position,
                                const FlattenArgs& args, layout::LayoutStore& store,
                                std::vector<ElementRecord>& table, FlattenContext& cx);

// Remount's entry for one rebuilt row.
FlattenResult flatten_row(El row, uint32_t parent, std::string& key_path, uint64_t position,
                          FlattenArgs args, layout::LayoutStore& store,
                          std::vector<ElementRecord>& table, FlattenContext& cx);

// The key path rule in place: "/" unless empty, then the key or "#" and the position.
void key_path_push(std::string& path, const std::optional<std::string>& key, uint64_t position);

// The name of a role code, or of a custom role.
std::string_view record_role_name(uint8_t role, const ElProps* props);

// Deep copy of a record: owned strings and the edit state copied, shared parts shared.
ElementRecord element_record_clone(const ElementRecord& r);

// What a record moved into a new table does not bring along: its text layout, truncation and
// the bytes commit apply writes.
void record_clear_per_build(ElementRecord& r);

// Turns a record that was just moved to the new table into the group placeholder the previous
// table keeps: its id, parent link and rectangles stay, its content is gone.
void leave_group_placeholder(ElementRecord& moved_from);

// Text preparation: direction, secure wiping and masking, the live-text rule, isolates and
// case, and the cached layout key. Returns the node's measure input.
// The measure key of an image measured from its picture's ratio: these top bytes and the f32
// bits of the ratio (width / height).
inline constexpr uint64_t kImageRatioKey = 0x7069630000000000ull;
inline constexpr uint64_t kImageRatioMask = 0xFFFFFF0000000000ull;

struct MeasureInput {
  bool measured = false;
  uint64_t key = 0;
  bool secure = false;
};
// `before` is the prepared text of the record the element takes over, or null: its layout key
// is taken when nothing the key is made of differs.
MeasureInput text_prepare(Cow<TextContent>& text, const EditState* edit, uint8_t direction,
                          float scale, const TextContent* before = nullptr);

}  // namespace zarn
