#pragma once
// The element table's records as the key index, the read-back scan and the relayout runs read
// them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

inline std::optional<std::string_view> key_index_key(const ElementRecord& r) { return r.key(); }
inline std::string_view key_index_path(const ElementRecord& r) { return r.key_path; }

template <typename F>
void key_index_link_names(const ElementRecord& r, F&& fn) {
  const TextContent* text = r.text.get();
  if (!text) return;
  const TextExtras* extras = text->extras.get();
  if (!extras) return;
  for (const TextLink& link : extras->links) {
    if (link.name) fn(std::string_view(*link.name));
  }
}

inline std::optional<uint32_t> relayout_parent(const ElementRecord& r) {
  if (!r.parent) return std::nullopt;
  return uint32_t(*r.parent);
}
inline bool relayout_placeholder(const ElementRecord& r) { return r.placeholder != 0; }

// What the anchor scale reads of a record.
inline const std::string* anchor_key_of(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p && p->anchor && p->anchor->anchor_key ? &*p->anchor->anchor_key : nullptr;
}
inline bool anchor_keeps_scale(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p && p->anchor && p->anchor->keep_scale == 1;
}
// Paint's anchored-content flag; no element sets it yet.
inline bool anchored_content(const ElementRecord&) { return false; }
inline float record_scale(const ElementRecord& r) { return r.scale(); }

}  // namespace zarn
