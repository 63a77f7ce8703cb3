#pragma once
// The process's resident memory, as the benchmarks that report it read it.
#include <cstdlib>
#include <fstream>
#include <string>

namespace zarn::bench {

// VmRSS in KiB; -1 where /proc can't tell.
inline long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace zarn::bench
