#pragma once
// The state a virtual list keeps between turns: its row keys in order, a height per row
// (measured, else the estimate), the prefix offsets of the rows, the realised window with its
// two spacers, and the scroll anchor that keeps visible rows still when rows above change.
// The runtime keeps one per list, keyed by the list element's full key path.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zarn/src/el/el.h"
#include "zarn/src/el/text_collect.h"
#include "zarn/src/el/virtual_rows.h"

namespace zarn {

struct RowIndexEntry {
  std::optional<float> measured;
  uint64_t index = 0;
};

// The key of a row near the top of the viewport and its content offset when it was recorded.
struct ListAnchor {
  std::string key;
  float offset = 0.0f;
};

// What an index-built list keeps of its last row build.
struct IndexBuiltPart {
  std::vector<std::string> registration_keys;  // rows to build for registration while outside
  std::vector<DetachedTextItem> registration_records;
  std::vector<DetachedAction> registration_paths;
  std::shared_ptr<VirtualRows> row_builder;  // none for a list of child rows
};

struct VirtualListState {
  bool rows_version_set = false;
  uint64_t rows_version = 0;
  std::optional<std::pair<uint64_t, uint64_t>> reported_range;
  std::vector<std::string> row_keys;
  std::vector<uint64_t> row_stamps;
  std::vector<float> row_heights;
  std::vector<std::string> visible_keys;
  std::string viewport_key;
  std::optional<std::string> retained_row_key;
  std::optional<IndexBuiltPart> index_built_part;
  std::optional<std::string> rows_selection_path;
  uint8_t rows_hidden = 0;
  std::unordered_map<uint64_t, El> parked_rows;
  std::optional<std::string> marked_key;
  std::optional<std::string> marked_change;
  std::optional<ListAnchor> anchor;
  std::unordered_map<std::string, RowIndexEntry> row_index;
  // Keys the reuse test answered "reused" for; kept to the keys still in the list.
  std::unordered_set<std::string> reused_keys;
  std::unordered_set<std::string> skip_keys;
  std::vector<float> offsets;  // n + 1 prefix offsets, rebuilt lazily
  uint64_t window_start = 0;
  uint64_t window_end = 0;
  float lead_space = 0.0f;
  float trail_space = 0.0f;
  float estimate = 0.0f;
  float viewport_extent = 0.0f;
  float origin = 0.0f;
  float pad_start = 0.0f;
  float pad_end = 0.0f;
  float gap = 0.0f;
  bool rows_changed = false;
  bool rows_kept = false;
  bool index_built = false;
  bool offsets_dirty = false;
  // What commit apply reads and keeps: the vertical shift of the list's rows since the last
  // layout; whether rows slid in this turn (reset at its start) and whether their slide is
  // suppressed; the keys of the realised window; rows that came in without being seen.
  float vertical_shift = 0.0f;
  bool row_slide = false;
  bool row_slide_suppressed = false;
  std::unordered_set<std::string> realised_keys;
  std::unordered_set<std::string> unseen_row_keys;

  uint64_t row_count() const { return row_keys.size(); }
};

using VirtualLists = std::unordered_map<std::string, VirtualListState>;

// The prefix offsets, rebuilt first when heights, gap or rows changed.
std::span<const float> virtual_list_offsets(VirtualListState& s);
void virtual_list_set_estimate(VirtualListState& s, float estimate);
float virtual_list_record_row_height(VirtualListState& s, const std::string& key, float height);
// Replaces the row list (keys must be unique); returns the captured anchor, if asked for one.
std::optional<ListAnchor> virtual_list_realise_rows(VirtualListState& s,
                                                    std::vector<std::string> new_keys,
                                                    uint64_t stamp, bool capture_anchor,
                                                    float scroll);

std::pair<uint64_t, uint64_t> virtual_list_visible_range(VirtualListState& s, bool follow_end,
                                                         float scroll);
std::pair<uint64_t, uint64_t> virtual_list_overscan_range(VirtualListState& s, float scroll);
void virtual_list_compute_window(VirtualListState& s, bool follow_end,
                                 const std::unordered_set<std::string>* skip, float scroll);
void virtual_list_keep_window(VirtualListState& s, bool follow_end, float scroll);
void virtual_list_set_window(VirtualListState& s, uint64_t start, uint64_t end);
std::optional<ListAnchor> virtual_list_scroll_anchor(VirtualListState& s, float scroll);
float virtual_list_row_offset(VirtualListState& s);
bool virtual_list_window_stale(VirtualListState& s, bool follow_end, float scroll);
std::pair<float, float> virtual_list_window_excess(VirtualListState& s, bool follow_end,
                                                   float scroll);
bool virtual_list_row_needs_measure(VirtualListState& s, uint64_t index, uint64_t stamp);

// Derived quantities over current offsets.
float virtual_list_row_top(VirtualListState& s, uint64_t i);
float virtual_list_content_end(VirtualListState& s);
float virtual_list_max_scroll(VirtualListState& s);

}  // namespace zarn
