#pragma once
// Removing a file or a folder with everything in it without ever following a symbolic link:
// a link found anywhere is removed itself, so a link to $HOME inside a cache folder costs the
// link and nothing else.
#include <filesystem>

#include "zarn-base/src/result.h"

namespace zarn {

// Removes whatever `path` names (a link as a link). A path that does not exist is no failure;
// otherwise the first failure is given, after everything else that could go has gone.
Status remove_tree(const std::filesystem::path& path);

}  // namespace zarn
