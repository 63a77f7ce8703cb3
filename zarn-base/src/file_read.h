#pragma once
// Reading files from outside (pictures, the settings): the file is looked at first, only a
// regular file is read, and never more than its limit plus one byte, so a FIFO, a device or a
// huge file can neither block a reader nor fill memory.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zarn {

struct FileTooLarge {};

// The bytes; FileTooLarge when the file holds more than limit bytes; or the system's error
// text ("not a regular file" for anything else than one).
using FileRead = std::variant<std::vector<uint8_t>, FileTooLarge, std::string>;

FileRead read_regular_file(const std::string& path, uint64_t limit);

}  // namespace zarn
