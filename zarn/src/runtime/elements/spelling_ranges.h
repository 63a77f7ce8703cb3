#pragma once
// The ranges of a text that a spelling check marks, handed out as one shared list per text and
// cached per thread, so that a field painted every frame is looked up, not checked again. The
// cache follows the spelling settings: setting the languages empties every thread's cache at
// its next use. No word lists ship with the framework, so every list is empty.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct SpellingRange {
  uint64_t start = 0, end = 0;  // byte offsets into the text
  bool operator==(const SpellingRange&) const = default;
};

using SpellingRanges = std::shared_ptr<const std::vector<SpellingRange>>;

// The text's list: a fresh one for a text that is only white space, else the one this thread
// keeps for the text's hash (a miss with more than 256 kept empties the cache first).
SpellingRanges spelling_ranges(std::string_view text);

// Replaces the process-wide spelling languages; every cache starts again at its next use.
void spelling_languages_set(std::vector<std::string> languages);

// Empties this thread's cache.
void spelling_cache_reset();

// The first range of the text with start <= position <= end.
std::optional<SpellingRange> spelling_range_at(std::string_view text, uint64_t position);

}  // namespace zarn
