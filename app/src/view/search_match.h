#pragma once
// Which sessions, coding-agent kinds and providers the search text keeps: a match is the
// lower-cased text containing the lower-cased, trimmed query anywhere; an empty query keeps all.
// Computed afresh at every commit.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/state.h"

namespace vantorell {

inline constexpr std::array<CodingAgentKind, 4> kCodingAgentKinds = {
    CodingAgentKind::ClaudeCode, CodingAgentKind::Codex, CodingAgentKind::Opencode, CodingAgentKind::Pi};

// "Claude Code", "Codex", "OpenCode", "Pi".
std::string_view coding_agent_label(CodingAgentKind kind);
// "claude", "codex", "opencode", "pi": element keys and the detail line.
std::string_view coding_agent_short_name(CodingAgentKind kind);

// The search text trimmed of Unicode white space, then lower-cased.
std::string search_query(std::string_view search_text);
// Whether the text, lower-cased, holds the query; every text holds the empty query.
bool text_matches(std::string_view text, std::string_view query);

std::vector<const Session*> matching_sessions(const AppState& state, std::string_view query);

struct MatchingKind {
  CodingAgentKind kind;
  std::optional<std::string> version;  // present when the daemon found it installed
};
std::vector<MatchingKind> matching_agent_kinds(const AppState& state, std::string_view query);

struct ProviderGroup {
  CodingAgentKind kind;
  std::vector<const Provider*> providers;
};
// Never an empty group; a provider sits in its own agent's group only.
std::vector<ProviderGroup> matching_provider_groups(const AppState& state, std::string_view query);

}  // namespace vantorell
