/*
 * Scans the raw bytes once, tracking strings and bracket depth, and leaves the JSON grammar to the
 * parser.
 */
#include "daemon/src/request_line.h"

namespace standin {

std::string request_line_problem(std::string_view line) {
  if (line.find('\0') != std::string_view::npos) return "The request contains a NUL byte.";
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char ch = line[i];
    if (in_string) {
      // Skips the escaped character, so an escaped quote doesn't end the string and brackets after
      // it stay uncounted.
      if (ch == '\\') ++i;
      else if (ch == '"') in_string = false;
    } else if (ch == '"') {
      in_string = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > kMaxRequestDepth) return "The request nests deeper than 127 levels.";
    } else if (ch == ']' || ch == '}') {
      --depth;
    }
  }
  return {};
}

}  // namespace standin
