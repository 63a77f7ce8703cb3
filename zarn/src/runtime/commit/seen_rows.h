#pragma once
// Before a commit each virtual list notes which of its rows its viewport shows at the offset the
// last frame left, so that the window it realises next keeps them while they stay near it.
namespace zarn {

struct RuntimeBuildState;

// Over the committed layout: only vertical overlap with the viewport counts; rows without an
// own key are passed over.
void virtual_seen_rows(RuntimeBuildState& build);

}  // namespace zarn
