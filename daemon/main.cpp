/*
 * Passes the whole command line to run_command and returns its exit code.
 */
#include <string>
#include <vector>

#include "daemon/src/commands.h"

int main(int argc, char** argv) { return standin::run_command(std::vector<std::string>(argv, argv + argc)); }
