#pragma once
// The arguments this process was started with, after the program name, as the kernel keeps
// them: what a relaunch repeats and what the tooling options are read from.
#include <string>
#include <vector>

namespace zarn {

std::vector<std::string> process_arguments();

}  // namespace zarn
