/*
 * Looks a text up by its digest in a cache owned by the calling thread, so lookups take no lock.
 * Language changes reach the other threads through a process-wide revision number, which each
 * cache compares with its own when it is next used.
 */
#include "zarn/src/runtime/elements/spelling_ranges.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "zarn-base/src/log.h"
#include "zarn/src/text/span.h"

namespace zarn {

namespace {

constexpr size_t kCacheLimit = 256;

std::atomic<uint64_t> g_revision{0};
std::mutex g_languages_lock;
std::vector<std::string> g_languages;  // what a checker would read

struct SpellingCache {
  uint64_t revision = 0;
  std::unordered_map<uint64_t, SpellingRanges> lists;  // by the text's hash alone
  bool borrowed = false;
};

// The thread's cache, borrowed for one call; a nested use would see it half changed.
struct Borrow {
  SpellingCache& cache;
  explicit Borrow(SpellingCache& c) : cache(c) {
    // Stops the program, since a nested call could clear the map while the outer one is using it.
    if (cache.borrowed) fatal("the spelling cache is already in use on this thread");
    cache.borrowed = true;
  }
  ~Borrow() { cache.borrowed = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
};

SpellingCache& thread_cache() {
  thread_local SpellingCache cache;
  return cache;
}

// Whether every character is Unicode white space (an empty text is).
bool blank(std::string_view s) {
  int32_t i = 0;
  const int32_t n = int32_t(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    // Malformed UTF-8 yields a negative character and makes the text count as not blank.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

// No checker exists here: every text is spelled right.
SpellingRanges check(std::string_view) { return std::make_shared<const std::vector<SpellingRange>>(); }

}  // namespace

SpellingRanges spelling_ranges(std::string_view text) {
  // Returns before the cache is borrowed, so blank texts take no entry.
  if (blank(text)) return std::make_shared<const std::vector<SpellingRange>>();
  const uint64_t h = text_digest(text);
  Borrow b(thread_cache());
  SpellingCache& c = b.cache;
  const uint64_t revision = g_revision.load();
  if (c.revision != revision) {
    c.lists.clear();
    c.revision = revision;
  }
  if (auto it = c.lists.find(h); it != c.lists.end()) return it->second;
  // Tested before the insertion, so the map can reach 257 lists; the next miss clears it. Lists
  // already handed out survive through their shared pointers.
  if (c.lists.size() > kCacheLimit) c.lists.clear();
  return c.lists.emplace(h, check(text)).first->second;
}

void spelling_languages_set(std::vector<std::string> languages) {
  {
    std::lock_guard<std::mutex> lock(g_languages_lock);
    g_languages = std::move(languages);
  }
  // Raised after the list is stored, so a thread that sees the new number finds the new languages
  // in place.
  g_revision.fetch_add(1);
}

void spelling_cache_reset() {
  Borrow b(thread_cache());
  b.cache.lists.clear();
}

std::optional<SpellingRange> spelling_range_at(std::string_view text, uint64_t position) {
  const SpellingRanges ranges = spelling_ranges(text);
  for (const SpellingRange& r : *ranges)
    if (r.start <= position && position <= r.end) return r;
  return std::nullopt;
}

}  // namespace zarn
