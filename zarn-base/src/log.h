#pragma once
// One-line log output to standard error and fatal errors for violated invariants.
#include <cstdint>
#include <string_view>

namespace zarn {

// Writes "<prefix>: <text>\n" as one write, so lines from several threads never interleave.
void log_line(std::string_view prefix, std::string_view text);

// The framework's own lines: "zarn: <text>".
inline void log(std::string_view text) { log_line("zarn", text); }

// A violated invariant: prints the plain sentence and aborts.
[[noreturn]] void fatal(std::string_view sentence);

// The fatal error of an index past a table's end: "index out of bounds: the len is {len} but the
// index is {index}".
[[noreturn]] void fatal_index_out_of_bounds(uint64_t len, uint64_t index);

}  // namespace zarn
