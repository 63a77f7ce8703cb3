#include "zarn/src/runtime/input/window_root.h"

#include <string_view>

namespace zarn {
namespace {

// The playground's stage is keyed "playground-stage-" and its generation.
bool is_stage_key(std::string_view k) {
  constexpr std::string_view prefix = "playground-stage-";
  if (k.size() <= prefix.size() || k.substr(0, prefix.size()) != prefix) return false;
  for (const char c : k.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<uint32_t> window_root_element(const InputTables& t) {
  const auto& els = t.elements;
  if (els.empty()) return std::nullopt;
  auto child_of = [&](uint32_t c, uint32_t parent) { return c < els.size() && els[c].parent && *els[c].parent == parent; };
  for (uint32_t i = 0; i < els.size(); ++i) {
    if (!els[i].key() || !is_stage_key(*els[i].key())) continue;
    // The stage holds the story inside one box of its own: the margin of a page stage, the
    // clip of a sized one.
    if (!child_of(i + 1, i)) return i;
    return child_of(i + 2, i + 1) ? i + 2 : i + 1;
  }
  const uint32_t root = els[0].key() && *els[0].key() == "zarn-frame" ? 1 : 0;
  return root < els.size() ? std::optional<uint32_t>(root) : std::nullopt;
}

std::optional<uint32_t> window_scope_root(const InputTables& t) {
  if (t.modal && t.modal->active() && t.modal->scope_root < t.elements.size()) return uint32_t(t.modal->scope_root);
  return window_root_element(t);
}

}  // namespace zarn
