/*
 * Hashes keys and names for the index's maps, decides whether a requested path names an element,
 * and gathers link-name candidates. The maps hold only hashes, so different strings can share an
 * entry, and a hit must still be checked against the real text.
 */
#include "zarn/src/runtime/key_index/key_index.h"

#include <algorithm>

namespace zarn {

uint64_t key_hash(std::string_view s) {
  // 64-bit FNV-1a followed by a strong finaliser, so that near keys spread over the map.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

bool key_path_matches(std::string_view requested, std::string_view element_path,
                      std::optional<std::string_view> element_key) {
  if (!element_key) return false;
  std::string_view key = *element_key;
  if (requested == key) return true;
  auto ends_with_slash_key = [&](std::string_view s) {
    return s.size() > key.size() && s.substr(s.size() - key.size()) == key &&
           s[s.size() - key.size() - 1] == '/';
  };
  // Both sides must end in "/" plus the whole key, which is cut off as one piece because a key may
  // itself hold "/".
  if (!ends_with_slash_key(requested) || !ends_with_slash_key(element_path)) return false;
  std::string_view req = requested.substr(0, requested.size() - key.size() - 1);
  std::string_view el = element_path.substr(0, element_path.size() - key.size() - 1);
  // Walk both from the end, segment by segment.
  auto pop = [](std::string_view& s, bool* done) {
    if (s.empty() && *done) return std::string_view();
    size_t slash = s.rfind('/');
    std::string_view seg;
    if (slash == std::string_view::npos) {
      seg = s;
      s = {};
      *done = true;
    } else {
      seg = s.substr(slash + 1);
      s = s.substr(0, slash);
    }
    return seg;
  };
  bool req_done = false, el_done = false;
  // With key "row", request "list/row" and path "app/list/#2/row", "list" is sought in
  // "app/list/#2": "#2" is passed over, "list" matches, and the leftover "app" does not matter.
  while (!req_done) {
    std::string_view want = pop(req, &req_done);
    while (true) {
      // The request still has a segment but the path has run out, as with "x/list/row" against
      // "list/row".
      if (el_done) return false;
      std::string_view seg = pop(el, &el_done);
      if (!seg.empty() && seg.front() == '#') continue;
      if (seg != want) return false;
      break;
    }
  }
  return true;
}

void key_index_sort_unique(std::vector<uint32_t>& v) {
  if (v.size() < 21) {
    for (size_t i = 1; i < v.size(); ++i) {
      uint32_t x = v[i];
      size_t j = i;
      for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
      v[j] = x;
    }
  } else {
    std::sort(v.begin(), v.end());
  }
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::vector<uint32_t> key_index_resolve(const KeyIndex& index, std::string_view name) {
  std::vector<uint32_t> out;
  size_t from = 0;
  while (true) {
    auto it = index.by_name.find(key_hash(name.substr(from)));
    if (it != index.by_name.end()) {
      for (uint32_t p = it->second; p != kNoElement; p = index.name_chains[p].second) {
        out.push_back(index.name_chains[p].first);
      }
    }
    size_t slash = name.find('/', from);
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  // One element may define both "a/b" and "b" and so be collected twice, and the chains of
  // different suffixes interleave.
  key_index_sort_unique(out);
  return out;
}

}  // namespace zarn
