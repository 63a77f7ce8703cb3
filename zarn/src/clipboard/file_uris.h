#pragma once
// File lists on the clipboard: text/uri-list entries, one file:// URI a line.
#include <string>
#include <vector>

namespace zarn {

// Each path made absolute and canonical and written as a percent-encoded file:// URI, the
// entries joined by CR LF; paths that do not resolve are left out.
std::string file_uri_list(const std::vector<std::string>& paths);

}  // namespace zarn
