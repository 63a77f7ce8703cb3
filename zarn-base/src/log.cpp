/*
 * Builds each message with its newline in one string and hands it to write_all, which puts it on
 * standard error without stdio buffering; the fatal functions print the same way, then abort.
 */
#include "zarn-base/src/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zarn {

namespace {
void write_all(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // A signal that arrives while the line waits for room must not drop the line.
    if (n < 0 && errno == EINTR) continue;
    // Any other failure, or a write that takes nothing, gives up on the rest of the line without a
    // report.
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}
}  // namespace

void log_line(std::string_view prefix, std::string_view text) {
  std::string line;
  line.reserve(prefix.size() + text.size() + 3);
  line.append(prefix).append(": ").append(text).push_back('\n');
  write_all(STDERR_FILENO, line);
}

void fatal(std::string_view sentence) {
  std::string line(sentence);
  line.push_back('\n');
  write_all(STDERR_FILENO, line);
  std::abort();
}

void fatal_index_out_of_bounds(uint64_t len, uint64_t index) {
  fatal("index out of bounds: the len is " + std::to_string(len) + " but the index is " + std::to_string(index));
}

}  // namespace zarn
