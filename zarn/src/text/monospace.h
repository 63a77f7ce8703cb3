#pragma once
// The monospace families really installed, for SystemMono and the ui-monospace keyword.
namespace zarn {

struct TextState;

// Fills the context's resolved system monospace names once: the fc-match answer, then the
// well-known candidates whose files (the first 12 found) register with the collection.
void resolve_system_monospace(TextState& state);

}  // namespace zarn
