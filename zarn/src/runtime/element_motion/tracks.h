#pragma once
// What the last paint tells the commit about the elements it painted: which were hidden, and the
// marking of every ancestor of marked elements.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// Effective opacity below this is not seen.
inline constexpr float kHiddenOpacity = 1.0f / 512.0f;

// One byte per element of `table`: 1 when neither it nor a descendant was painted, its painted
// opacity was below 1/512, or an ancestor is hidden. Empty when unseen presence is off, nothing
// was painted since the last commit, or the paint's records do not cover the table (`opacity`
// may be shorter: then only the painted bytes count).
std::vector<uint8_t> tracks_mark_hidden(std::span<const ElementRecord> table, std::span<const uint8_t> painted,
                                        std::span<const float> opacity, bool painted_since_commit,
                                        bool unseen_presence);

// The same into `hidden`, with `drawn` as its working array.
void tracks_mark_hidden_into(std::span<const ElementRecord> table, std::span<const uint8_t> painted,
                             std::span<const float> opacity, bool painted_since_commit, bool unseen_presence,
                             std::vector<uint8_t>& drawn, std::vector<uint8_t>& hidden);

// Sets the mark of every ancestor of a marked element; parents precede their children.
void mark_ancestors(std::span<const ElementRecord> table, std::span<uint8_t> marks);

}  // namespace zarn
