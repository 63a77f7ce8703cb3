/*
 * Declares the session and agent types with the name tables that link JSON strings to enum values.
 * The readers turn a name into its table index and cast that to the enum, while coding_agent_name
 * goes the other way, so the numbering and the table order must agree.
 */
#pragma once
// Sessions on this computer and the coding agents the daemon found.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/protocol/read_rules.h"

namespace vantorell {

enum class CodingAgentKind : uint8_t { ClaudeCode = 0, Codex = 1, Opencode = 2, Pi = 3 };
// A new agent needs its name at the position equal to its enum value.
inline constexpr std::array<std::string_view, 4> kCodingAgentNames = {"claude-code", "codex", "opencode", "pi"};
// Does not check the range; k must be a declared value.
inline std::string_view coding_agent_name(CodingAgentKind k) { return kCodingAgentNames[static_cast<size_t>(k)]; }

enum class SessionState : uint8_t { Running = 0, Completed = 1, Failed = 2, Interrupted = 3, Idle = 4 };
// "interrupted" is at index 3, matching Interrupted = 3.
inline constexpr std::array<std::string_view, 5> kSessionStateNames = {"running", "completed", "failed",
                                                                       "interrupted", "idle"};

struct Session {
  std::string id;
  std::string title;
  SessionState state = SessionState::Running;
  // None when the member is absent or null.
  std::optional<CodingAgentKind> codingAgent;
  uint64_t lastActivityAt = 0;
  bool operator==(const Session&) const = default;
};

struct InstalledAgent {
  CodingAgentKind kind = CodingAgentKind::ClaudeCode;
  std::string version;
  bool operator==(const InstalledAgent&) const = default;
};

zarn::Result<CodingAgentKind> read_coding_agent_kind(const JsonValue& v, const ReadCx& cx);
zarn::Result<SessionState> read_session_state(const JsonValue& v, const ReadCx& cx);
zarn::Result<Session> read_session(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<Session>> read_sessions(const JsonValue& v, const ReadCx& cx);
zarn::Result<InstalledAgent> read_installed_agent(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<InstalledAgent>> read_installed_agents(const JsonValue& v, const ReadCx& cx);

}  // namespace vantorell
