#pragma once
// Which element of the element table has a given key, or defines a given link name, without
// scanning the table. Records are read through three functions found by argument-dependent
// lookup, so any record type can be indexed:
//   key_index_key(const R&)                               the key: a string pointer or an
//                                                         optional view, empty for none
//   std::string_view key_index_path(const R&)             the key path
//   void key_index_link_names(const R&, F&& fn)           fn(std::string_view) per named link
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zarn {

constexpr uint32_t kNoElement = 0xFFFFFFFFu;

// Identity of an element table: generation, element count, storage.
struct TableStamp {
  uint64_t generation = 0;
  uint32_t count = 0;
  const void* storage = nullptr;
  bool operator==(const TableStamp&) const = default;
};

struct KeyIndex {
  std::optional<TableStamp> built_for;
  std::optional<TableStamp> last_query;
  std::vector<uint32_t> next_same_key;
  std::vector<std::pair<uint32_t, uint32_t>> name_chains;  // (element, next position)
  std::unordered_map<uint64_t, uint32_t> by_key;
  std::unordered_map<uint64_t, uint32_t> by_name;
};

// The one string hash of keys, names and lookups.
uint64_t key_hash(std::string_view s);

// The requested path names the element: its keyed segments, from the end, are the requested ones
// (anonymous "#" levels of the element's path skipped).
bool key_path_matches(std::string_view requested, std::string_view element_path,
                      std::optional<std::string_view> element_key);
inline bool key_path_matches(std::string_view requested, std::string_view element_path,
                             const std::string* element_key) {
  return key_path_matches(requested, element_path,
                          element_key ? std::optional<std::string_view>(*element_key) : std::nullopt);
}

// Sorts ascending and drops duplicates (insertion sort below 21 entries).
void key_index_sort_unique(std::vector<uint32_t>& v);

template <typename R>
void key_index_rebuild(KeyIndex& index, std::span<const R> records) {
  index.built_for.reset();
  index.by_key.clear();
  index.by_name.clear();
  index.next_same_key.assign(records.size(), kNoElement);
  index.name_chains.clear();
  for (size_t n = records.size(); n-- > 0;) {
    uint32_t i = uint32_t(n);
    const R& r = records[n];
    if (const auto key = key_index_key(r)) {
      auto [it, inserted] = index.by_key.try_emplace(key_hash(*key), i);
      if (!inserted) {
        index.next_same_key[n] = it->second;
        it->second = i;
      }
    }
    key_index_link_names(r, [&](std::string_view name) {
      auto [it, inserted] = index.by_name.try_emplace(key_hash(name), kNoElement);
      uint32_t head = it->second;
      // An element is listed once per name, however many of its links carry it.
      if (head != kNoElement && index.name_chains[head].first == i) return;
      index.name_chains.emplace_back(i, head);
      it->second = uint32_t(index.name_chains.size() - 1);
    });
  }
}

template <typename R>
std::optional<uint32_t> key_index_find_segment(const KeyIndex& index, std::span<const R> records,
                                               std::string_view path, std::string_view segment) {
  auto it = index.by_key.find(key_hash(segment));
  if (it == index.by_key.end()) return std::nullopt;
  for (uint32_t i = it->second; i != kNoElement; i = index.next_same_key[i]) {
    const R& r = records[i];
    if (key_path_matches(path, key_index_path(r), key_index_key(r))) return i;
  }
  return std::nullopt;
}

template <typename R>
std::optional<uint32_t> key_index_lookup_path(const KeyIndex& index, std::span<const R> records,
                                              std::string_view path) {
  std::optional<uint32_t> best;
  // The whole path, then every suffix after a "/": keys may themselves hold "/".
  size_t from = 0;
  while (true) {
    std::optional<uint32_t> found =
        key_index_find_segment(index, records, path, path.substr(from));
    if (found && (!best || *found < *best)) best = found;
    size_t slash = path.find('/', from);
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return best;
}

// Every element defining a link named by the text or one of its "/"-suffixes: candidates, in
// ascending order, for the caller to check.
std::vector<uint32_t> key_index_resolve(const KeyIndex& index, std::string_view name);

}  // namespace zarn
