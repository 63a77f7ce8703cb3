#pragma once
// The check every address passes before the system's URL opener sees it.
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

inline constexpr size_t kLinkMaxBytes = 8192;

// The address trimmed of surrounding white space when it is safe to open: at most 8,192
// bytes of UTF-8 without white space, control characters or any of " \ ` < > ^ { | }, each
// "%" starting a two-digit hexadecimal escape other than %00, and a scheme (any case) of
// http or https followed by "//" and a host, or mailto. None otherwise.
std::optional<std::string> link_open_check(std::string_view address);

}  // namespace zarn
