/*
 * Splits /proc/self/cmdline at its NUL bytes and drops the first entry, the program name; an
 * unreadable file gives an empty list.
 */
#include "zarn-base/src/process_args.h"

#include <fstream>
#include <iterator>

namespace zarn {

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    // Steps past the NUL; two in a row yield an empty argument, which is kept.
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace zarn
