#pragma once
// The framework's own command-line options of a run. What it does not know belongs to the
// application and is kept, in order, for it.
#include <optional>
#include <string>
#include <vector>

#include "zarn-base/src/result.h"
#include "zarn/src/window/window_options.h"

namespace zarn {

struct ToolingArgs {
  std::optional<std::string> scene;   // --scene NAME: the start scene
  std::optional<std::string> window;  // --window KEY: the selected application window
  std::optional<LogicalSize> size;    // --size WxH
  std::optional<std::string> theme;   // --theme NAME: "light", else dark
  bool list_scenes = false;           // --list-scenes
  std::vector<std::string> rest;      // not ours, program name excluded
};

// Parses the arguments after the program name. A known option without its value, or a size
// that is not two positive numbers, is a usage error with its sentence.
Result<ToolingArgs> parse_tooling_argv(const std::vector<std::string>& args);

// The tooling options of the process (`args[0]` is the program name); a usage error ends the
// process with status 2. The arguments it does not know are kept process-wide the first time.
ToolingArgs tooling_options_parse(const std::vector<std::string>& args);
const std::vector<std::string>& application_args();

// Prints the sentence to standard error and exits with status 2.
[[noreturn]] void usage_error_exit(const std::string& sentence);

}  // namespace zarn
