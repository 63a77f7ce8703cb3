#include "zarn/src/a11y/key_refs.h"

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {
namespace {

bool is_descendant(const A11yView& v, uint32_t j, uint32_t of) {
  for (std::optional<uint32_t> p = element_parent(v.t, j); p; p = element_parent(v.t, *p)) {
    if (*p == of) return true;
    if (*p < of) return false;
  }
  return false;
}

bool element_matches(const ElementRecord& r, std::string_view ref) {
  return r.key_path == ref || key_reference_matches(ref, r.key_path, r.key());
}

// The first match in [from, to), skipping `skip`; a leaving match ends the search with none.
struct Scan {
  bool ended = false;
  std::optional<uint32_t> index;
};

Scan scan(const A11yView& v, uint32_t from, uint32_t to, std::optional<uint32_t> skip, std::string_view ref) {
  for (uint32_t j = from; j < to; ++j) {
    if (skip && j == *skip) continue;
    if (!element_matches(v.t.elements[j], ref)) continue;
    Scan s;
    s.ended = true;
    if (!is_exit_masked(v.t, j)) s.index = j;
    return s;
  }
  return {};
}

}  // namespace

uint32_t a11y_subtree_end(const A11yView& v, uint32_t index) {
  uint32_t j = index + 1;
  while (j < v.t.elements.size() && is_descendant(v, j, index)) ++j;
  return j;
}

bool key_reference_matches(std::string_view ref, std::string_view key_path, std::optional<std::string_view> own_key) {
  if (!own_key) return false;
  const std::string_view own = *own_key;
  if (ref == own) return true;
  auto ends_with_own = [&](std::string_view s) {
    return s.size() > own.size() && s.substr(s.size() - own.size()) == own && s[s.size() - own.size() - 1] == '/';
  };
  if (!ends_with_own(ref) || !ends_with_own(key_path)) return false;
  std::string_view want = ref.substr(0, ref.size() - own.size() - 1);
  std::string_view have = key_path.substr(0, key_path.size() - own.size() - 1);
  // Both read backwards one segment at a time; the path's positional segments do not count.
  auto pop = [](std::string_view& s, bool& more) {
    const size_t cut = s.rfind('/');
    std::string_view seg = cut == std::string_view::npos ? s : s.substr(cut + 1);
    more = cut != std::string_view::npos;
    s = more ? s.substr(0, cut) : std::string_view();
    return seg;
  };
  bool want_more = true, have_more = true;
  while (want_more) {
    const std::string_view seg = pop(want, want_more);
    std::optional<std::string_view> next;
    while (have_more) {
      const std::string_view h = pop(have, have_more);
      if (!h.empty() && h.front() == '#') continue;
      next = h;
      break;
    }
    if (!next || *next != seg) return false;
  }
  return true;
}

std::optional<uint32_t> a11y_resolve_key_ref(const A11yView& v, uint32_t index, std::string_view ref) {
  for (std::optional<uint32_t> a = element_parent(v.t, index); a; a = element_parent(v.t, *a))
    if (Scan found = scan(v, *a + 1, a11y_subtree_end(v, *a), index, ref); found.ended) return found.index;
  return std::nullopt;
}

std::optional<uint32_t> a11y_resolve_active_descendant(const A11yView& v, uint32_t index) {
  const StateExtra* x = record_props(v.t.elements[index]).state_extra.get();
  if (!x || !x->active_descendant) return std::nullopt;
  const std::string& ref = *x->active_descendant;
  if (Scan found = scan(v, index + 1, a11y_subtree_end(v, index), std::nullopt, ref); found.ended) return found.index;
  return scan(v, 0, uint32_t(v.t.elements.size()), std::nullopt, ref).index;
}

}  // namespace zarn
