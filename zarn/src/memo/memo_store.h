#pragma once
// The memo store of a runtime: what memoised subtrees were flattened under, where their records
// lie in the committed table, the runs of records a build moved, and the views' memo table.
// It is taken out of the runtime for a build pass and put back afterwards.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn/src/el/el.h"

namespace zarn {

struct Transitions;

// What a memo root was flattened under; reuse needs the same again.
struct ReuseContext {
  std::optional<std::string_view> text_a;  // the inherited text pair (static texts)
  std::optional<std::string_view> text_b;
  float spring_duration = 0.0f;
  float spring_bounce = 0.0f;
  float scale = 1.0f;
  std::optional<Color> foreground;
  uint8_t growth_state = 0;
  uint8_t parent_growth = 0;
  uint8_t inherited_entering = 0;
  uint8_t hidden = 0;
  uint8_t rtl = 0;
  uint8_t direction_set = 0;
};

// A memo root flattened (or reused) in this pass.
struct MemoCapture {
  uint64_t memo_key = 0;
  uint64_t new_start = 0;
  uint64_t count = 0;
  std::shared_ptr<Transitions> inherited;  // the parent's transitions
  ReuseContext context;
};

// Where a memoised subtree's run lies in the committed table.
struct MemoRecord {
  uint64_t memo_key = 0;
  uint64_t start = 0;
  uint64_t count = 0;
  uint64_t first_id = 0;
  uint64_t last_id = 0;
  std::shared_ptr<Transitions> inherited;
  ReuseContext context;
};

// A run of records placed in a new table from the previous one.
struct ElementRun {
  uint64_t new_start = 0;
  uint64_t old_start = 0;
  uint64_t length = 0;
  uint8_t same_key_path = 1;
  uint8_t moved = 1;  // the previous table holds group placeholders in their place
};

// A memoised view's element, kept between builds under its scope and name.
struct ViewMemo {
  uint64_t scope_id = 0;
  std::string scope_name;  // compared on a hit: the id is only a hash of it
  uint64_t name = 0;
  uint64_t deps = 0;
  uint64_t env = 0;
  uint64_t stamp = 0;
  El element;
};

struct MemoStore {
  std::vector<MemoCapture> captures;
  std::vector<ElementRun> runs;
  std::vector<std::pair<uint32_t, uint32_t>> key_path_pairs;  // (previous, new) index
  std::string key_path_scratch;
  std::unordered_map<uint64_t, MemoRecord> subtree;
  uint64_t committed_len = 0;
  uint64_t pass = 0;  // advanced by every memo scope push
  std::unordered_map<uint64_t, ViewMemo> views;
};

}  // namespace zarn
