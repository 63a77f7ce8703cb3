#pragma once
// The scale an anchored element inherits from its anchor's ancestors. Records are read through
// functions found by argument-dependent lookup:
//   const std::string* anchor_key_of(const R&)     the anchor key, or null
//   bool anchor_keeps_scale(const R&)              the anchor's keep-scale flag
//   bool anchored_content(const R&)                paint's anchored-content flag
//   float record_scale(const R&)                   the element's own scale (1 = none)
//   std::optional<uint32_t> relayout_parent(const R&)
// plus key_index_key for finding the anchor by its key.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zarn {

template <typename R>
float anchor_ancestor_scale(std::span<const R> records, uint32_t e) {
  const R& r = records[e];
  const std::string* key = anchor_key_of(r);
  if (!key || anchor_keeps_scale(r) || anchored_content(r) || !relayout_parent(r) ||
      record_scale(r) != 1.0f) {
    return 1.0f;
  }
  std::optional<uint32_t> anchor;
  for (uint32_t i = 0; i < e; ++i) {
    const auto k = key_index_key(records[i]);
    if (k && *k == *key) {
      anchor = i;
      break;
    }
  }
  if (!anchor) return 1.0f;
  float product = 1.0f;
  for (std::optional<uint32_t> i = anchor; i; i = relayout_parent(records[*i])) {
    const R& a = records[*i];
    product *= record_scale(a);
    // An anchored ancestor brings its own inherited scale and ends the walk.
    if (anchor_key_of(a) && *i < e) {
      product *= anchor_ancestor_scale(records, *i);
      break;
    }
  }
  return product;
}

}  // namespace zarn
