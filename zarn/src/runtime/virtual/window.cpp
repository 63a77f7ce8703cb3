/*
 * Turns row heights into running offsets for a virtual list and derives from them which rows are
 * visible, which to realise and how far an anchor row has moved. All of it works on one
 * VirtualListState. Changes to keys or heights mark the offsets dirty, and the next
 * virtual_list_offsets call rebuilds them. Row ranges are half-open. virtual_list_realise_rows
 * installs the keys, virtual_list_compute_window or virtual_list_keep_window then places the
 * window, and virtual_list_window_stale and virtual_list_window_excess compare that window with a
 * scroll position.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

namespace {

// Rows whose bottom lies at or above y (a row ending exactly at y is not visible).
uint64_t ended_by(VirtualListState& s, float y) {
  std::span<const float> o = virtual_list_offsets(s);
  const uint64_t n = s.row_count();
  // Skipping o[0] makes position k stand for the bottom of row k. With heights 10 and 20, gap 2
  // and no padding the offsets are 0, 12, 34, the bottoms 10 and 32, so y = 10 gives 1. The binary
  // search needs offsets that never decrease.
  auto it = std::partition_point(o.begin() + 1, o.begin() + 1 + ptrdiff_t(n),
                                 [&](float v) { return s.pad_start + v - s.gap <= y; });
  return uint64_t(it - (o.begin() + 1));
}

// Rows whose top lies above y (a row starting exactly at y is not visible).
uint64_t started_before(VirtualListState& s, float y) {
  std::span<const float> o = virtual_list_offsets(s);
  const uint64_t n = s.row_count();
  if (o.size() < n) fatal_index_out_of_bounds(o.size(), n);
  // Only the first n offsets are row tops; the last one is the end of the list. With tops 0 and
  // 12, y = 12 gives 1.
  auto it = std::partition_point(o.begin(), o.begin() + ptrdiff_t(n),
                                 [&](float v) { return s.pad_start + v < y; });
  return uint64_t(it - o.begin());
}

// Bottom of the rows before index i (0 for none).
float bottom_before(VirtualListState& s, uint64_t i) {
  std::span<const float> o = virtual_list_offsets(s);
  if (i == 0) return 0.0f;
  if (i >= o.size()) fatal_index_out_of_bounds(o.size(), i);
  // o[i] already includes the gap after row i - 1, so it comes off again.
  return o[i] - s.gap;
}

}  // namespace

// The span points into s.offsets, so it holds only until the next rebuild. Callers may keep it
// across other helpers as long as nothing marks the offsets dirty meanwhile.
std::span<const float> virtual_list_offsets(VirtualListState& s) {
  const size_t n = s.row_keys.size();
  // The size test also catches a changed row count that nobody flagged. A change of height alone
  // leaves the size as it was and needs the flag.
  if (s.offsets_dirty || s.offsets.size() != n + 1) {
    s.offsets_dirty = false;
    s.offsets.clear();
    s.offsets.reserve(n + 1);
    s.offsets.push_back(0.0f);
    float sum = 0.0f;
    for (size_t k = 0; k < n; ++k) {
      // A row without a height entry counts with the estimate.
      sum += s.gap + (k < s.row_heights.size() ? s.row_heights[k] : s.estimate);
      s.offsets.push_back(sum);
    }
  }
  return s.offsets;
}

float virtual_list_row_top(VirtualListState& s, uint64_t i) {
  std::span<const float> o = virtual_list_offsets(s);
  const uint64_t n = s.row_count();
  if (i > n) fatal_index_out_of_bounds(o.size(), i);
  // One past the last row is allowed and means the end of the content, without the gap that
  // follows the last row in the sums. An empty list falls through to o[0], which is 0.
  if (i == n && n > 0) return o[n] - s.gap;
  return o[i];
}

float virtual_list_content_end(VirtualListState& s) { return virtual_list_row_top(s, s.row_count()); }

// Content shorter than the viewport gives 0, not a negative scroll: padding 10 and 10 around 300
// in a viewport of 400 would be -80.
float virtual_list_max_scroll(VirtualListState& s) {
  return std::max(0.0f, s.pad_start + virtual_list_content_end(s) + s.pad_end - s.viewport_extent);
}

void virtual_list_set_estimate(VirtualListState& s, float estimate) {
  if (estimate == s.estimate) return;
  s.estimate = estimate;
  // Heights are refilled from the index, so measured rows keep their measurement and the others
  // take the new estimate.
  s.row_heights.resize(s.row_keys.size());
  for (size_t i = 0; i < s.row_keys.size(); ++i) {
    auto it = s.row_index.find(s.row_keys[i]);
    s.row_heights[i] = it != s.row_index.end() && it->second.measured ? *it->second.measured : estimate;
  }
  s.offsets_dirty = true;
}

float virtual_list_record_row_height(VirtualListState& s, const std::string& key, float height) {
  if (s.row_index.empty()) return height;
  auto it = s.row_index.find(key);
  if (it == s.row_index.end()) return height;
  // The measurement is kept in the index as well as in row_heights, since the index is what
  // carries it over to the next key list.
  it->second.measured = height;
  const uint64_t i = it->second.index;
  if (i >= s.row_heights.size()) fatal_index_out_of_bounds(s.row_heights.size(), i);
  float& h = s.row_heights[i];
  // An unchanged height leaves the offsets valid and spares a rebuild of the whole sum.
  if (h != height || std::isnan(h) || std::isnan(height)) {
    h = height;
    s.offsets_dirty = true;
  }
  return height;
}

std::optional<ListAnchor> virtual_list_realise_rows(VirtualListState& s,
                                                    std::vector<std::string> new_keys,
                                                    uint64_t stamp, bool capture_anchor,
                                                    float scroll) {
  // The new tables are built aside because the anchor search below still needs the old keys,
  // heights and offsets.
  std::unordered_map<std::string, RowIndexEntry> index;
  index.reserve(new_keys.size());
  std::vector<uint64_t> stamps;
  std::vector<float> heights;
  stamps.reserve(new_keys.size());
  heights.reserve(new_keys.size());
  for (size_t i = 0; i < new_keys.size(); ++i) {
    std::optional<float> measured;
    uint64_t row_stamp = stamp;
    if (auto old = s.row_index.find(new_keys[i]); old != s.row_index.end()) {
      measured = old->second.measured;
      // A row that was already listed keeps its old stamp even if it moved; only new keys get the
      // caller's stamp. virtual_list_row_needs_measure compares these.
      if (old->second.index < s.row_stamps.size()) row_stamp = s.row_stamps[old->second.index];
    }
    if (!index.emplace(new_keys[i], RowIndexEntry{measured, i}).second)
      fatal("virtual row keys must be unique");
    stamps.push_back(row_stamp);
    heights.push_back(measured ? *measured : s.estimate);
  }

  std::optional<ListAnchor> anchor;
  if (capture_anchor && !s.row_keys.empty()) {
    std::span<const float> o = virtual_list_offsets(s);
    // The search starts at the first old row not yet ended at the scroll position and takes the
    // first one that survives. If that row begins at or below the viewport's bottom there is no
    // anchor, and later rows aren't tried. The stored offset is the old one, so the shift can be
    // worked out later.
    for (uint64_t i = ended_by(s, scroll); i < s.row_keys.size(); ++i) {
      if (!index.count(s.row_keys[i])) continue;
      const float offset = s.pad_start + o[i];
      if (scroll + s.viewport_extent > offset) anchor = ListAnchor{s.row_keys[i], offset};
      break;
    }
  }

  if (new_keys != s.row_keys) {
    s.rows_changed = true;
    // With capture, rows count as kept only when an anchor was found; without it, one surviving
    // key anywhere in the list is enough.
    if (capture_anchor) {
      s.rows_kept = anchor.has_value();
    } else {
      s.rows_kept = false;
      if (!new_keys.empty())
        for (const std::string& k : s.row_keys)
          if (index.count(k)) {
            s.rows_kept = true;
            break;
          }
    }
  }

  // Reuse answers only matter for rows still in the list.
  for (auto it = s.reused_keys.begin(); it != s.reused_keys.end();)
    it = index.count(*it) ? std::next(it) : s.reused_keys.erase(it);

  // Keys, stamps, heights and index are replaced together, since row i must mean the same row in
  // each. The dirty flag is needed even when the row count stays the same.
  s.row_index = std::move(index);
  s.row_stamps = std::move(stamps);
  s.row_keys = std::move(new_keys);
  s.row_heights = std::move(heights);
  s.offsets_dirty = true;
  s.reported_range.reset();
  return anchor;
}

std::pair<uint64_t, uint64_t> virtual_list_visible_range(VirtualListState& s, bool follow_end,
                                                         float scroll) {
  if (s.row_keys.empty()) return {0, 0};
  const float max_scroll = virtual_list_max_scroll(s);
  // Following the end ignores the scroll passed in. Otherwise it is clamped, so overscrolling
  // doesn't produce an empty range past either end.
  const float y = follow_end ? max_scroll : std::min(std::max(0.0f, scroll), max_scroll);
  const uint64_t first = ended_by(s, y);
  const uint64_t end = std::max(started_before(s, y + s.viewport_extent), first);
  return {first, end};
}

std::pair<uint64_t, uint64_t> virtual_list_overscan_range(VirtualListState& s, float scroll) {
  // The range covers two viewports on each side of the visible one: at scroll 1000 with a viewport
  // of 400 it spans 200 to 2200.
  return {ended_by(s, scroll - 2.0f * s.viewport_extent),
          started_before(s, scroll + 3.0f * s.viewport_extent)};
}

void virtual_list_set_window(VirtualListState& s, uint64_t start, uint64_t end) {
  s.window_start = start;
  s.window_end = std::max(start, end);
  s.lead_space = virtual_list_row_top(s, start);
  // For an empty window the bottom is the top of start, so lead and trail space together still
  // make up the full content height.
  const float last_bottom = end > start ? bottom_before(s, s.window_end) : virtual_list_row_top(s, start);
  s.trail_space = virtual_list_content_end(s) - last_bottom;
}

std::optional<ListAnchor> virtual_list_scroll_anchor(VirtualListState& s, float scroll) {
  auto [first, end] = virtual_list_visible_range(s, false, scroll);
  std::span<const float> o = virtual_list_offsets(s);
  for (uint64_t i = first; i < end; ++i) {
    auto it = s.row_index.find(s.row_keys[i]);
    if (it == s.row_index.end()) fatal("a visible virtual row is missing from the row index");
    // A measured row is preferred, because an estimated height above or in it may still change.
    // Without one, the first row not ended at the scroll position serves.
    if (it->second.measured) return ListAnchor{s.row_keys[i], s.pad_start + o[i]};
  }
  const uint64_t d = ended_by(s, scroll);
  if (d < s.row_count()) return ListAnchor{s.row_keys[d], s.pad_start + o[d]};
  return std::nullopt;
}

float virtual_list_row_offset(VirtualListState& s) {
  if (!s.anchor) return 0.0f;
  auto it = s.row_index.find(s.anchor->key);
  if (it == s.row_index.end()) return 0.0f;
  // The result is the anchor's present top minus its recorded one: recorded at 240 and now at 270
  // after rows above grew, it gives 30.
  return s.pad_start + virtual_list_row_top(s, it->second.index) - s.anchor->offset;
}

void virtual_list_compute_window(VirtualListState& s, bool follow_end,
                                 const std::unordered_set<std::string>* skip, float scroll) {
  const float y = follow_end ? virtual_list_max_scroll(s)
                             : std::min(std::max(0.0f, scroll), virtual_list_max_scroll(s));
  if (follow_end) skip = nullptr;
  auto [os, oe] = virtual_list_overscan_range(s, y);
  uint64_t start = os;
  uint64_t end = oe;
  if (skip) {
    const uint64_t fv = std::max(ended_by(s, y), os);
    const uint64_t ev = std::max(started_before(s, y + s.viewport_extent), fv);
    // With a skip set, each side of the visible rows gets half a viewport of rows that aren't in
    // the set, while rows in the set cost nothing. In a viewport of 600 with rows of 100 and no
    // gap, three such rows fill the 300 and the fourth stops the walk.
    const float half = 0.5f * s.viewport_extent;
    start = fv;
    float budget = 0.0f;
    // The test reads i before lowering it, so the unsigned index can't wrap below zero when os is
    // 0.
    for (uint64_t i = fv; i-- > os;) {
      if (skip->count(s.row_keys[i])) {
        start = i;
        continue;
      }
      if (budget >= half) break;
      budget += s.row_heights[i] + s.gap;
      start = i;
    }
    if (oe <= ev) {
      end = oe;
    } else {
      end = oe;
      budget = 0.0f;
      for (uint64_t i = ev; i < oe; ++i) {
        if (skip->count(s.row_keys[i])) continue;
        if (budget >= half) {
          end = i;
          break;
        }
        budget += s.row_heights[i] + s.gap;
      }
    }
    end = std::max(end, start);
  }

  if (!s.row_index.empty()) {
    // Rows seen in the last layout stay realised while they are near the window.
    const uint64_t ws = start;
    const uint64_t we = end;
    std::span<const float> o = virtual_list_offsets(s);
    for (const std::string& key : s.visible_keys) {
      auto it = s.row_index.find(key);
      if (it == s.row_index.end()) continue;
      const uint64_t j = it->second.index;
      // Distances are taken from the window as it was before this loop, so one kept row can't pull
      // in others further off. Rows above compare tops, rows below compare bottoms, each within
      // two viewports.
      if (j < ws && 2.0f * s.viewport_extent >= virtual_list_row_top(s, ws) - virtual_list_row_top(s, j)) {
        start = std::min(start, j);
      } else if (j >= we &&
                 2.0f * s.viewport_extent >= (o[j + 1] - s.gap) - (we > 0 ? o[we] - s.gap : 0.0f)) {
        end = std::max(end, j + 1);
      }
    }
  }

  s.anchor = follow_end ? std::nullopt : virtual_list_scroll_anchor(s, y);
  if (follow_end) {
    // When following the end, at least the last 32 rows before end are realised: end = 100 gives a
    // start of at most 68, end = 20 gives 0.
    start = std::min(start, end >= 32 ? end - 32 : 0);
    end = std::max(end, start);
  }
  virtual_list_set_window(s, start, end);
}

void virtual_list_keep_window(VirtualListState& s, bool follow_end, float scroll) {
  const uint64_t n = s.row_count();
  s.anchor = follow_end ? std::nullopt
                        : virtual_list_scroll_anchor(s, std::min(scroll, virtual_list_max_scroll(s)));
  // The list may have shrunk since the window was set; bounds beyond n would be fatal in the
  // offset lookups.
  virtual_list_set_window(s, std::min(s.window_start, n), std::min(s.window_end, n));
}

bool virtual_list_window_stale(VirtualListState& s, bool follow_end, float scroll) {
  const uint64_t n = s.row_count();
  if (n == 0) return false;
  if (follow_end) return s.window_end != n;
  const float margin = (s.index_built ? 1.75f : 0.5f) * s.viewport_extent;
  const float b = bottom_before(s, s.window_end);
  // The window goes stale before its edge comes into view. With a built index and a viewport of
  // 400 the margin is 700, so a window starting at 1000 without padding is stale at scrolls below
  // 1700. An edge at the first or last row never counts.
  if (s.window_start != 0 && s.lead_space + s.pad_start + margin > scroll) return true;
  if (s.window_end < n) return scroll + s.viewport_extent > s.pad_start + b - margin;
  return false;
}

std::pair<float, float> virtual_list_window_excess(VirtualListState& s, bool follow_end,
                                                   float scroll) {
  if (follow_end || s.row_keys.empty()) return {0.0f, 0.0f};
  const float y = std::min(scroll, virtual_list_max_scroll(s));
  auto [os, oe] = virtual_list_overscan_range(s, y);
  // Both bounds are capped at the overscan start, so only window rows before it add up. The pair
  // holds the total excess first, then the part above. With rows of 20 and no gap, window 10 to 50
  // and overscan 14 to 46 give 160 and 80.
  const float above = std::max(0.0f, virtual_list_row_top(s, std::min(s.window_end, os)) -
                                         virtual_list_row_top(s, std::min(s.window_start, os)));
  const uint64_t k = std::min(s.window_end, std::max(s.window_start, oe));
  const float below = std::max(0.0f, bottom_before(s, s.window_end) - bottom_before(s, k));
  return {above + below, above};
}

bool virtual_list_row_needs_measure(VirtualListState& s, uint64_t index, uint64_t stamp) {
  if (index >= s.row_stamps.size()) fatal_index_out_of_bounds(s.row_stamps.size(), index);
  const std::string& key = s.row_keys[index];
  // After the row list changed, an older stamp asks for a measure only if the key is in skip_keys.
  // Each row answered with false is noted in reused_keys.
  if (s.row_stamps[index] < stamp && (!s.rows_changed || s.skip_keys.count(key))) return true;
  s.reused_keys.insert(key);
  return false;
}

}  // namespace zarn
