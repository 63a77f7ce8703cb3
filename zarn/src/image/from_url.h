#pragma once
// URL sources: a file URL (or a plain path) becomes a path; every other URL is refused, since
// native builds fetch nothing themselves.
#include <string>

#include "zarn-base/src/result.h"

namespace zarn {

// Whether the text is taken as a plain path: no scheme, a one-letter one (a drive letter)
// or characters no scheme has.
bool url_is_plain_path(const std::string& url);

// The file path of a URL source, or its failure text.
Result<std::string> url_to_path(const std::string& url);

}  // namespace zarn
