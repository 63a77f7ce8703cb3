/*
 * Answers queued point queries from the painted frame. A query's target is first resolved to a
 * record by key or key path, then the elements under the point are tried from the top down, and
 * the result goes to a one-shot callback. Queries that callbacks add are handed on for later, so
 * one call cannot loop on its own work.
 */
#include "zarn/src/runtime/elements/queries.h"

#include <string_view>
#include <utility>
#include <vector>

namespace zarn {

namespace {

// The inline rule of target resolution: every non-empty path segment starting with "#" is
// passed over.
bool rest_matches(std::string_view path, std::string_view query) {
  auto split = [](std::string_view v) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
      size_t slash = v.find('/', start);
      out.push_back(v.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
      if (slash == std::string_view::npos) return out;
      start = slash + 1;
    }
  };
  std::vector<std::string_view> p = split(path), q = split(query);
  size_t pi = p.size();
  // Compares from the last segment backwards, so the query needs to match only the end of the
  // path: "a/list/#2" matches "list", and the leading "a" is left over.
  for (size_t qi = q.size(); qi > 0; --qi) {
    while (pi > 0 && !p[pi - 1].empty() && p[pi - 1][0] == '#') --pi;
    if (pi == 0 || p[pi - 1] != q[qi - 1]) return false;
    --pi;
  }
  return true;
}

bool inside(std::span<const ElementRecord> table, uint32_t el, uint32_t ancestor) {
  // The element counts as inside itself. A parent index past the table ends the walk with false.
  for (std::optional<uint64_t> cur = el; cur;) {
    if (*cur >= table.size()) return false;
    if (*cur == ancestor) return true;
    cur = table[*cur].parent;
  }
  return false;
}

template <class F>
std::optional<uint32_t> topmost(const ElementQueryScene& s, const ElementQuery& q, F&& accept) {
  auto qualifies = [&](uint32_t i) {
    if (i >= s.table.size()) return false;
    std::optional<float> opacity = s.painted_opacity ? s.painted_opacity(i) : std::nullopt;
    // An element without a painted opacity is never hit, even when the query includes invisible
    // ones.
    if (!opacity) return false;
    if (!(*opacity > 0) && !q.include_invisible) return false;
    if (s.exit_masked && s.exit_masked(i)) return false;
    if (!s.hits || !s.hits(i, q.x, q.y)) return false;
    return accept(i);
  };
  // Without a paint order, table order stands in for it, the last record being taken as topmost.
  if (!s.paint_order.empty()) {
    for (size_t k = s.paint_order.size(); k > 0; --k)
      if (qualifies(s.paint_order[k - 1])) return s.paint_order[k - 1];
  } else {
    for (size_t k = s.table.size(); k > 0; --k)
      if (qualifies(static_cast<uint32_t>(k - 1))) return static_cast<uint32_t>(k - 1);
  }
  return std::nullopt;
}

ElementAnswer answer_of(const ElementRecord& r) { return {r.key_path, r.key() ? std::optional<std::string>(*r.key()) : std::nullopt}; }

}  // namespace

std::optional<uint32_t> element_query_target(std::span<const ElementRecord> table, std::string_view target) {
  const size_t slash = target.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? target : target.substr(slash + 1);
  for (size_t i = 0; i < table.size(); ++i) {
    const ElementRecord& r = table[i];
    if (!r.key()) continue;
    // A key equal to the whole target matches at once, even if it contains slashes.
    if (*r.key() == target) return static_cast<uint32_t>(i);
    if (slash == std::string_view::npos || *r.key() != last) continue;
    const std::string_view path = r.key_path;
    // The key path must end in a slash and the key. For "list/#2/row" and target "list/row", the
    // byte before "row" is the slash at 7, which leaves "list/#2" to match against "list".
    if (path.size() <= last.size() || path[path.size() - last.size() - 1] != '/' ||
        path.substr(path.size() - last.size()) != last)
      continue;
    if (rest_matches(path.substr(0, path.size() - last.size() - 1), target.substr(0, slash)))
      return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

void answer_element_queries(const ElementQueryScene& scene, ElementQueryHost& host,
                            std::vector<ElementQuery>& later, bool& pending_update) {
  // Taken out first, because callbacks may append to the host's list while this loop runs.
  std::vector<ElementQuery> queries = std::move(host.pending);
  host.pending.clear();
  for (ElementQuery& q : queries) {
    std::optional<ElementAnswer> answer;
    if (!q.target) {
      if (auto hit = topmost(scene, q, [](uint32_t) { return true; })) answer = answer_of(scene.table[*hit]);
    } else if (auto el = element_query_target(scene.table, *q.target)) {
      // Elements outside the target's subtree are passed over, so one painted above it does not
      // block the hit. The answer names the target, not the descendant that was hit.
      if (topmost(scene, q, [&](uint32_t i) { return inside(scene.table, i, *el); }))
        answer = answer_of(scene.table[*el]);
    }
    if (!q.callback || !q.callback->fn) continue;
    // The cell is emptied before the call, so queries sharing it fire it once. A miss still calls,
    // with no answer.
    ElementQueryFn fn = std::move(*q.callback->fn);
    q.callback->fn.reset();
    fn(answer, host);
    pending_update = true;
  }
  for (ElementQuery& q : host.pending) later.push_back(std::move(q));
  host.pending.clear();
}

}  // namespace zarn
