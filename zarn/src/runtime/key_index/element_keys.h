#pragma once
// The element table's records as the key index, the read-back scan and the relayout runs read
// them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

inline const std::string* key_index_key(const ElementRecord& r) { return r.key ? &*r.key : nullptr; }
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

}  // namespace zarn
