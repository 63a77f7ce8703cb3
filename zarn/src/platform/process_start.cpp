#include "zarn/src/platform/process_start.h"

#include <fstream>
#include <sstream>
#include <string>

namespace zarn {

std::optional<uint64_t> process_start_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // The command name (field 2) may hold spaces and parentheses: the fields after it start
  // after its last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  // Fields 3 to 21, then the start time.
  for (int i = 3; i <= 21; ++i)
    if (!(rest >> field)) return std::nullopt;
  uint64_t ticks = 0;
  if (!(rest >> ticks)) return std::nullopt;
  return ticks;
}

}  // namespace zarn
