#pragma once
// Unicode isolates around the inline runs of a text, so that bidi reordering keeps each run
// a unit, with every byte range of the text moved onto the new text.
#include <cstdint>
#include <utility>
#include <vector>

#include "zarn/src/el/text_content.h"

namespace zarn {

// Wraps each pending isolate request and each inline run without a payload in an opening
// isolate (LRI, RLI or FSI) and PDI, once. `text` must be private to the caller.
void isolates_apply(TextContent& text);

// Where a byte range of the old text lies in the new one.
std::pair<uint32_t, uint32_t> isolate_remap_range(const std::vector<IsolateRequest>& isolates,
                                                  uint32_t start, uint32_t end);

}  // namespace zarn
