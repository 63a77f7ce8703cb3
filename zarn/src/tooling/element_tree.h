#pragma once
// The element tree JSON of --tree: every element's path, role, rectangle, motion, focus, text
// and colours, and the window's own state, at one moment of a run. Secure fields show only what
// the display shows: their masked text, never their selection or composition.
#include <string>

#include <nlohmann/json.hpp>

#include "zarn-base/src/result.h"
#include "zarn/src/runtime/forward.h"

namespace zarn {

nlohmann::json write_tree_json(Runtime& rt, double t);

// The document pretty-printed (two-space indentation, no line feed at the end) into the file;
// "{path}: {error}" when it cannot be written.
Status write_tree_file(const std::string& path, const nlohmann::json& doc);

}  // namespace zarn
