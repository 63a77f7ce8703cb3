#pragma once
// Intent opt-outs: an element declares kinds of visible change it expects through the intent
// bits of its paint records, which carry its ancestors' bits too; a finding of such a kind on
// it is dropped.
#include <cstdint>
#include <string_view>

#include "zarn/src/motion_gate/recording.h"

namespace zarn {

// The bits that excuse a kind; 0 for kinds no declaration excuses.
uint16_t intent_mask(std::string_view kind);

// The track declared, at `frame` or the frame before, an intent that covers the kind.
bool kind_opted_out(const Track& track, uint64_t frame, std::string_view kind);

}  // namespace zarn
