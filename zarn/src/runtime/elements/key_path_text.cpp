/*
 * Matches slash-separated paths from their ends and turns separator controls into displayable
 * characters.
 */
#include "zarn/src/runtime/elements/key_path_text.h"

#include <vector>

namespace zarn {

namespace {

// Empty segments are kept: "/a" gives "" and "a", and an empty string gives one empty segment.
std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t slash = s.find('/', start);
    out.push_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

bool positional(std::string_view seg) {
  if (seg.size() < 2 || seg[0] != '#') return false;
  for (size_t i = 1; i < seg.size(); ++i)
    if (seg[i] < '0' || seg[i] > '9') return false;
  return true;
}

}  // namespace

// Path "list/#2/row" matches query "list/row": "row" agrees, "#2" is skipped, "list" agrees. A
// query segment such as "#2" never matches, because the path's own are skipped before comparing.
bool key_path_matches(std::string_view path, std::string_view query) {
  std::vector<std::string_view> p = split(path), q = split(query);
  size_t pi = p.size();
  for (size_t qi = q.size(); qi > 0; --qi) {
    while (pi > 0 && positional(p[pi - 1])) --pi;
    if (pi == 0) return false;
    if (p[pi - 1] != q[qi - 1]) return false;
    --pi;
  }
  return true;
}

std::optional<std::string> replace_separator_controls(std::string_view text) {
  if (text.find_first_of("\x1E\x1F") == std::string_view::npos) return std::nullopt;
  std::string out(text);
  for (char& c : out) {
    if (c == '\x1F') c = ' ';
    else if (c == '\x1E') c = '\n';
  }
  return out;
}

}  // namespace zarn
