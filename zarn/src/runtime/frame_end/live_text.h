#pragma once
// The live-text step of the frame's latch: elements whose text follows a live value take the
// new text and a new layout in place, without a rebuild.
#include <span>

#include "zarn/src/el/text_content.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct RuntimeBuildState;

// What is derived from a text that was just replaced: its case transform and the split spans.
void live_latch_collect(TextContent& text);

// Each element with live text whose value changed takes it, laid out at `scale`; true when
// some element's text changed (the frame has to be painted again).
bool live_text_apply(RuntimeBuildState& build, std::span<ElementRecord> elements, float scale);

}  // namespace zarn
