#pragma once
// How a system error reads in a message.
#include <string>

namespace zarn {

// "<description> (os error <n>)".
std::string os_error_text(int err);

}  // namespace zarn
