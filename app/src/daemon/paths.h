#pragma once
// The home and state directories and how paths compare.
#include <filesystem>
#include <string>

#include "zarn-base/src/result.h"

namespace vantorell {

// The variable's value when it is set and not empty.
const char* env_value(const char* name);

// $HOME when set and not empty, else $USERPROFILE when set and not empty, else ".".
std::filesystem::path home_dir();
// $VANTORELL_HOME as written when set and not empty, else home_dir()/.vantorell. Creates nothing.
std::filesystem::path state_dir();

// zarn::make_private_dirs on the path: the state directory holds the control socket and
// programs that the application runs, so it is 0700 and this user's.
zarn::Status make_private_dirs(const std::filesystem::path& dir);

// Paths compared component by component, so "/a/b/" equals "/a/b".
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// Ascending order by components, each compared byte by byte.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vantorell
