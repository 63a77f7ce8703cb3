#pragma once
// The stable node id of a key path, and the previous record whose path string the new record
// takes over: most rebuilds find the path at the cursor of the previous table. Internal to the
// commit's flatten.
#include <cstddef>
#include <cstdint>
#include <string.h>
#include <string>

#include "zarn/src/runtime/commit/flatten.h"
#include "zarn/src/runtime/elements/fetch_ahead.h"

namespace zarn::flatten_steps {

struct Donor {
  uint64_t id = 0;
  ElementRecord* previous = nullptr;  // the record whose path string is taken, else it is copied
};

inline uint64_t word_at(const char* p) {
  uint64_t w;
  memcpy(&w, p, 8);
  return w;
}

inline uint32_t half_word_at(const char* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

// Word by word, the last word overlapping the one before: a key path is a few words long, and a
// call to memcmp cost more than comparing them.
inline bool same_bytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t i = 8; i < n; i += 8)
      if (word_at(a + i - 8) != word_at(b + i - 8)) return false;
    return word_at(a + n - 8) == word_at(b + n - 8);
  }
  if (n >= 4) return half_word_at(a) == half_word_at(b) && half_word_at(a + n - 4) == half_word_at(b + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

inline bool donatable(const ElementRecord& r, const std::string& path) {
  return !r.placeholder && r.key_path.size() == path.size() &&
         same_bytes(r.key_path.data(), path.data(), path.size()) && !r.edit_state() &&
         (!r.focus().has() || !r.focus().get()->focus_return_key);
}

// A previous record the flatten placed unkeyed at this position under the record the parent
// took its path from holds the parent's path and the same segment: its characters, in a block of
// their own when long, need not be read. Its length is tested, as a path taken already is empty.
inline bool placed_same_path(const ElementRecord& r, const std::string& path, uint64_t position,
                             const ElementRecord* parent_donor, const FlattenContext& cx) {
  return r.placed.value == position + 1 && r.parent && cx.previous.data() + *r.parent == parent_donor && !r.key() &&
         r.key_path.size() == path.size();
}

// donatable for a record whose path is known to be the same.
inline bool donatable_same_path(const ElementRecord& r) {
  return !r.placeholder && !r.edit_state() && (!r.focus().has() || !r.focus().get()->focus_return_key);
}

// The previous record's path string moves only into the new record, so that it moves once.
[[gnu::always_inline]] inline Donor take_previous(uint64_t i, uint32_t n, FlattenContext& cx) {
  ElementRecord& r = cx.previous[i];
  cx.memo->key_path_pairs.emplace_back(uint32_t(i), n);
  cx.cursor = i + 1;
  return Donor{r.node_id, &r};
}

// The id of a path the previous table does not hold at the cursor.
Donor stable_node_id_looked_up(const std::string& path, uint32_t n, uint64_t bound, FlattenContext& cx);

// In line as far as the record at the cursor: a rebuild finds most paths there. `keyed`,
// `position` and `parent_donor` say how the path's last segment was made.
[[gnu::always_inline]] inline Donor stable_node_id(const std::string& path, uint32_t n, bool keyed, uint64_t position,
                                                   const ElementRecord* parent_donor, FlattenContext& cx) {
  const uint64_t bound = std::min<uint64_t>(cx.previous.size(), cx.donation_bound);
  // In a long table the records the cursor comes to, their path strings and texts are out of
  // the cache: a record's lines are asked for two steps before what they point to. The match
  // reads the first two lines and the path; the text step reads the whole old text, and the
  // text carry its layout and cache lines. The near step reads the record's pointers, so its
  // lines are asked for twice as far ahead again: one step ahead they had not always come.
  if (bound >= kLongTableRecords) {
    const uint64_t near = cx.cursor + kRecordFetchAhead, far = cx.cursor + 3 * kRecordFetchAhead;
    if (far < bound) {
      const ElementRecord& r = cx.previous[far];
      // The path, the text hints and the layout share the third line.
      static_assert(offsetof(ElementRecord, key_path) / 64 == offsetof(ElementRecord, text_layout) / 64 &&
                    offsetof(ElementRecord, text_cache) / 64 == offsetof(ElementRecord, key_path) / 64);
      __builtin_prefetch(&r.node_id);
      __builtin_prefetch(&r.visual);
      __builtin_prefetch(&r.key_path);
    }
    if (near < bound) {
      const ElementRecord& r = cx.previous[near];
      __builtin_prefetch(r.key_path.data());
      if (const TextContent* t = r.text.get()) {
        const char* at = reinterpret_cast<const char*>(t);
        for (size_t k = 0; k < sizeof(TextContent); k += 64) __builtin_prefetch(at + k);
      }
    }
    // The text compare reads the old text's characters, in a block of their own when long: asked
    // for half a step on, once the text's first line has come.
    if (const uint64_t half = cx.cursor + kRecordFetchAhead / 2; half < bound)
      if (const TextContent* t = cx.previous[half].text.get()) __builtin_prefetch(t->text.data());
  }
  if (cx.donation && cx.cursor < bound && !path.empty()) {
    const ElementRecord& r = cx.previous[cx.cursor];
    const bool same = !keyed && parent_donor && placed_same_path(r, path, position, parent_donor, cx);
    if (same ? donatable_same_path(r) : donatable(r, path)) return take_previous(cx.cursor, n, cx);
  }
  return stable_node_id_looked_up(path, n, bound, cx);
}

// The record's key path: the previous record's string when it donated one, else a copy. In
// line: every element takes one, and the call cost more than the move.
[[gnu::always_inline]] inline void donor_path_into(const Donor& d, const std::string& path, std::string& out) {
  if (!d.previous) {
    out.assign(path);
    return;
  }
  out = std::move(d.previous->key_path);
  d.previous->key_path.clear();
}

}  // namespace zarn::flatten_steps
