#pragma once
// Directories that hold what only this user may change: sockets, programs, settings.
#include <string>

#include "zarn-base/src/result.h"

namespace zarn {

// Creates the directory with its missing parents; directories made here get mode 0700. The
// directory itself, when it was there before and others may enter it, is brought to 0700; one
// owned by another user is refused ("owned by another user"). Parents it did not make (the home
// directory, say) are left as they are.
zarn::Status make_private_dirs(const std::string& dir);

// Creates the directory with its missing parents, each made here with mode 0700 whatever the
// umask; directories that were there already are left as they are.
zarn::Status make_missing_dirs_private(const std::string& dir);

}  // namespace zarn
