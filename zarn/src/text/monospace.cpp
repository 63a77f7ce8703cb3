/*
 * Builds the list of monospace family names the collection can resolve: font files are registered
 * first, then names without a family are filtered out. The list is kept in the shared TextState
 * for later lookups.
 */
#include "zarn/src/text/monospace.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/font_discovery.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

void resolve_system_monospace(TextState& state) {
  // An empty list still counts as resolved, so a system without any match is not searched again.
  if (state.system_mono_names) return;
  std::vector<std::string> names;
  if (const auto& m = system_monospace_match(); m && !m->family.empty() && !m->path.empty()) {
    std::string path = m->path;
    register_font_files(state.collection, state.registered_files, std::span(&path, 1));
    names.push_back(m->family);
  }
  static constexpr std::array<std::string_view, 4> keys = {"dejavusansmono", "liberationmono", "notosansmono",
                                                           "ubuntumono"};
  static constexpr std::array<std::string_view, 4> candidates = {"DejaVu Sans Mono", "Liberation Mono",
                                                                 "Noto Sans Mono", "Ubuntu Mono"};
  std::vector<std::string> files = find_system_font_files(keys);
  if (files.size() > 12) files.resize(12);
  register_font_files(state.collection, state.registered_files, files);
  for (std::string_view c : candidates) {
    if (std::find(names.begin(), names.end(), c) == names.end()) names.emplace_back(c);
  }
  // Must run after both registrations, because it drops names the collection does not hold. The
  // order of preference survives.
  std::erase_if(names, [&](const std::string& n) { return !state.collection.family_by_name(n); });
  state.system_mono_names = std::move(names);
}

}  // namespace zarn
