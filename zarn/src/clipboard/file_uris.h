#pragma once
// File lists on the clipboard: text/uri-list entries, one file:// URI a line.
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

// Each path made absolute and canonical and written as a percent-encoded file:// URI, the
// entries joined by CR LF; paths that do not resolve are left out.
std::string file_uri_list(const std::vector<std::string>& paths);

// The local paths a text/uri-list names: file URIs of this host only, decoded; comments, other
// schemes and paths with a NUL byte are skipped.
std::vector<std::string> file_uri_paths(std::string_view list);

}  // namespace zarn
