#pragma once
// The ranges of a text that a text checker flags, shared per text through a per-thread table.
// No checker fills them yet: every list is empty, so nothing is marked.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace zarn {

struct CheckedRanges {
  std::vector<std::pair<uint64_t, uint64_t>> flagged;  // byte ranges
};

// The shared list of `text`: a fresh one for a text that is only white space, else the one
// kept for the text's hash (the table is emptied when it holds more than 256 at a miss).
std::shared_ptr<CheckedRanges> intern_str_key(std::string_view text);

}  // namespace zarn
