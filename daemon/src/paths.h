#pragma once
// Where the stand-in keeps its socket, and what version it says it is.
#include <string>

namespace standin {

// $VANTORELL_HOME when set and not empty, else <home>/.vantorell, the same rule as the app's.
std::string state_dir();

// $VANTORELL_FAKE_VERSION, else the first word of "<program>.version" beside the program,
// else "0.7.0".
std::string own_version(const std::string& argv0);

}  // namespace standin
