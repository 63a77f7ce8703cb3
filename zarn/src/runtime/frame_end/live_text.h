#pragma once
// The live-text step of the frame's latch: elements whose text follows a live value take the
// new text and a new layout in place, without a rebuild.
#include <span>
#include <string_view>

#include "zarn/src/el/text_content.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/text/layout_data.h"

namespace zarn {

struct RuntimeBuildState;

// What is derived from a text that was just replaced: its case transform and the split spans.
void live_latch_collect(TextContent& text);

struct TextState;

// The layout of a live text's new value: one unwrapped line in the content's style at `scale`,
// through the layout cache, so that a value shown before is not shaped again.
TextLayout live_text_layout(TextState& state, std::string_view text, const TextContent& content, float scale);

// Each element with live text whose value changed takes it, laid out at `scale`; true when
// some element's text changed (the frame has to be painted again).
bool live_text_apply(RuntimeBuildState& build, std::span<ElementRecord> elements, float scale);

}  // namespace zarn
