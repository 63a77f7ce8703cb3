#pragma once
// A finished build handed over to the runtime once commit apply has carried the retained state
// over: the new table, layout store and id index become the runtime's, the memo store follows
// the new table, and the buffers the build filled are kept for the next one, so that a steady
// commit allocates none of them again.
namespace zarn {

struct BuildOutput;
struct RuntimeBuildState;

void runtime_install_build(RuntimeBuildState& rt, BuildOutput&& out);

}  // namespace zarn
