#pragma once
// Running the program itself, as a user starts it from a shell.
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vantorell_test {

struct Ran {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a shell command line and waits; its output with standard error.
inline Ran run_shell(const std::string& cmd) {
  Ran r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Runs the program with the arguments (each given to the shell quoted) and waits; `shell_prefix`
// goes before it on the command line (a "cd DIR &&", a "NAME=VALUE").
inline Ran run_program(const std::vector<std::string>& args, const std::string& shell_prefix = "") {
  std::string cmd = shell_prefix + "'" + std::string(VANTORELL_CONNECT) + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  return run_shell(cmd);
}

}  // namespace vantorell_test
