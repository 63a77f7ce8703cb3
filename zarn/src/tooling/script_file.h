#pragma once
// The --script file: read whole as UTF-8 text and parsed as one JSON document. What the
// document means (events, marks, displays, pointer) is the script parser's business.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "zarn-base/src/result.h"
#include "zarn/src/tool_core/args.h"

namespace zarn {

inline constexpr size_t kMaxScriptBytes = 64u << 20;

// "<path>: <system error>", "<path>: a script may be at most … bytes",
// "<path>: stream did not contain valid UTF-8" or
// "<path>: <the JSON reader's message, with line and column>".
Result<nlohmann::json> read_script_document(const std::string& path);

// Nothing without --script; a file that cannot be read or parsed ends the process (status 2).
std::optional<nlohmann::json> read_script_json(const ToolingArgs& args);

}  // namespace zarn
