/*
 * Reads the environment and the program's own location to settle two start-up facts, treating an
 * unset variable and an empty one alike.
 */
#include "daemon/src/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace standin {
namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string program_path(const std::string& argv0) {
  if (argv0.find('/') != std::string::npos) return argv0;
  char buf[4096];
  // readlink adds no terminating NUL, so the string is built from the returned length; if the link
  // can't be read, the bare name stands.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return argv0;
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

std::string state_dir() {
  std::string home_override = env_or_empty("VANTORELL_HOME");
  if (!home_override.empty()) return home_override;
  for (const char* name : {"HOME", "USERPROFILE"}) {
    std::string home = env_or_empty(name);
    if (!home.empty()) return home + "/.vantorell";
  }
  return std::string("./.vantorell");
}

std::string own_version(const std::string& argv0) {
  std::string v = env_or_empty("VANTORELL_FAKE_VERSION");
  if (!v.empty()) return v;
  std::ifstream sidecar(program_path(argv0) + ".version");
  std::string word;
  // An absent or blank sidecar fails this read and falls through.
  if (sidecar >> word) return word;
  return "0.7.0";
}

}  // namespace standin
