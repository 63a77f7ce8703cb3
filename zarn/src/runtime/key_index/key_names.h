#pragma once
// Naming an element by a short name instead of its full key path: the commit driver's request
// targets and the playground's scene, story and trigger names. A name designates a candidate
// when it is the whole path or its last segment, then the same without regard to ASCII case,
// then when it is the path's slug; each rule is tried over every candidate before the next.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// Whether some path answers to the name, by the three rules in turn.
bool key_name_matches(std::string_view name, std::span<const std::string_view> paths);
// The position of the first path that answers to it under the first rule that finds one.
std::optional<size_t> key_name_find(std::string_view name, std::span<const std::string_view> paths);

// The same over the key paths of the listed elements; an index outside the table is a broken
// invariant.
bool key_name_matches(std::span<const ElementRecord> elements, std::string_view name,
                      std::span<const uint32_t> candidates);

// The lower-case, hyphen-joined form of a text: letters and digits (Unicode's from U+00AA up)
// kept in lower case, every run of anything else one "-", none leading or trailing.
std::string key_slug(std::string_view text);

}  // namespace zarn
