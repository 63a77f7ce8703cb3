/*
 * Filters the state's sessions, agent kinds and providers by the search text through one shared
 * test. search_query has to run first, because text_matches lowers the text but compares the query
 * as given. Session and provider results are pointers into the state's own lists, so they are good
 * only until those lists change.
 */
#include "app/src/view/search_match.h"

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/text/lower_case.h"

namespace vantorell {

// The kind's number indexes the array unchecked, so a new kind needs an entry at its enumerator's
// position here and in the short names, and a place in kCodingAgentKinds.
std::string_view coding_agent_label(CodingAgentKind kind) {
  static constexpr std::array<std::string_view, 4> kLabels = {"Claude Code", "Codex", "OpenCode", "Pi"};
  return kLabels[static_cast<size_t>(kind)];
}

std::string_view coding_agent_short_name(CodingAgentKind kind) {
  static constexpr std::array<std::string_view, 4> kNames = {"claude", "codex", "opencode", "pi"};
  return kNames[static_cast<size_t>(kind)];
}

std::string search_query(std::string_view search_text) {
  return zarn::unicode_lower(zarn::trim_white_space(search_text));
}

bool text_matches(std::string_view text, std::string_view query) {
  return query.empty() || zarn::unicode_lower(text).find(query) != std::string::npos;
}

std::vector<const Session*> matching_sessions(const AppState& state, std::string_view query) {
  std::vector<const Session*> out;
  for (const Session& s : state.sessions) {
    // A session without an agent is never found by the "Coding agent" its row shows.
    if (text_matches(s.title, query) || (s.codingAgent && text_matches(coding_agent_label(*s.codingAgent), query)))
      out.push_back(&s);
  }
  return out;
}

// A kind the daemon did not report is still listed, without a version; if a kind is reported
// twice, the first entry's version is taken.
std::vector<MatchingKind> matching_agent_kinds(const AppState& state, std::string_view query) {
  std::vector<MatchingKind> out;
  for (CodingAgentKind kind : kCodingAgentKinds) {
    if (!text_matches(coding_agent_label(kind), query)) continue;
    MatchingKind m{kind, std::nullopt};
    if (state.agents)
      for (const InstalledAgent& a : *state.agents)
        if (a.kind == kind) {
          m.version = a.version;
          break;
        }
    out.push_back(std::move(m));
  }
  return out;
}

// A match on the agent's label keeps that agent's providers whatever their own names: "codex"
// keeps each Codex one. Groups follow kCodingAgentKinds, and providers keep the state's order
// inside them.
std::vector<ProviderGroup> matching_provider_groups(const AppState& state, std::string_view query) {
  std::vector<const Provider*> kept;
  if (state.providers)
    for (const Provider& p : *state.providers)
      if (text_matches(p.displayName, query) || text_matches(coding_agent_label(p.codingAgent), query))
        kept.push_back(&p);
  std::vector<ProviderGroup> out;
  for (CodingAgentKind kind : kCodingAgentKinds) {
    ProviderGroup g{kind, {}};
    for (const Provider* p : kept)
      if (p->codingAgent == kind) g.providers.push_back(p);
    if (!g.providers.empty()) out.push_back(std::move(g));
  }
  return out;
}

}  // namespace vantorell
