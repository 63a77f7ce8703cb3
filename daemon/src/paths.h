#pragma once
// Where the stand-in keeps its socket, and what version it says it is.
#include <string>

namespace standin {

// $VANTORELL_HOME when set and not empty, else <home>/.vantorell, the same rule as the app's.
std::string state_dir();

// Creates the directory and its parents with mode 0700; false when it cannot be made.
bool make_private_dir(const std::string& path);

// $VANTORELL_FAKE_VERSION, else the first word of "<program>.version" beside the program,
// else "0.7.0".
std::string own_version(const std::string& argv0);

}  // namespace standin
