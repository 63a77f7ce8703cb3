#pragma once
// The tools' exits. A usage error (an option, a path or a key the user gave that cannot be
// used) is one line on standard error and exit status 2; an output that could not be written
// is one "zarn: " line naming the path and the cause, also status 2; --help is the usage text
// and status 0.
#include <string_view>

namespace zarn {

inline constexpr int kUsageExitStatus = 2;

// The usage text of --help, 58 lines without a final line feed.
std::string_view usage_text();

[[noreturn]] void usage_error_exit(std::string_view message);
[[noreturn]] void output_error_exit(std::string_view message);
[[noreturn]] void help_exit();

}  // namespace zarn
