#pragma once
// The files a drag from another program carries, asked of its source while it is still over
// the window (SDL asks only at the drop), on an X connection of our own so that SDL does not
// take the answer for a drop.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

// The local paths a text/uri-list names: file URIs only; comments and other schemes skipped.
std::vector<std::string> uri_list_paths(std::string_view list);

// Empty when the source gives nothing within the limit, or no X server answers.
std::vector<std::string> x11_drag_paths(std::chrono::milliseconds limit);

}  // namespace zarn
