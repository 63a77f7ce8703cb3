#pragma once
// Preparing a text's spans for layout: split at inline-run boundaries and apply the case
// transform of the base style.
#include "zarn/src/el/text_content.h"

namespace zarn {

void text_spans_prepare(TextContent& text);

}  // namespace zarn
