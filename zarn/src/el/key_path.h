#pragma once
// Key paths: an element's path is its parent's path, "/" and its segment, where the segment
// is its key or "#" and its position among its parent's children.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

// An empty parent path gives the segment alone.
inline std::string join_key_path(std::string_view parent, const std::optional<std::string>& key, uint64_t position) {
  std::string p;
  p.reserve(parent.size() + 1 + (key ? key->size() : 21));
  p.append(parent);
  if (!parent.empty()) p.push_back('/');
  if (key) {
    p.append(*key);
  } else {
    p.push_back('#');
    p.append(std::to_string(position));
  }
  return p;
}

// `path` lies strictly under `prefix`: it starts with `prefix` and a "/".
inline bool key_path_under(std::string_view path, std::string_view prefix) {
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/';
}

// `path` is `prefix` or lies under it.
inline bool key_path_at_or_under(std::string_view path, std::string_view prefix) {
  return path == prefix || key_path_under(path, prefix);
}

}  // namespace zarn
