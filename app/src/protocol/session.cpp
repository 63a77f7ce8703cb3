/*
 * Reads sessions and installed agents from parsed JSON. The record readers bind each member to a
 * field of a local struct, and the list readers apply them to every element. One bad element fails
 * its whole list.
 */
#include "app/src/protocol/session.h"

namespace vantorell {

// The index of the matched name is cast to the enum: "codex" is at 1 and becomes Codex.
zarn::Result<CodingAgentKind> read_coding_agent_kind(const JsonValue& v, const ReadCx& cx) {
  return read_enum<CodingAgentKind>(v, kCodingAgentNames, cx);
}

zarn::Result<SessionState> read_session_state(const JsonValue& v, const ReadCx& cx) {
  return read_enum<SessionState>(v, kSessionStateNames, cx);
}

// "codingAgent" may be absent or null, but an unknown agent name still fails the session.
zarn::Result<Session> read_session(const JsonValue& v, const ReadCx& cx) {
  Session s;
  Field fields[] = {
      string_field("id", s.id),
      string_field("title", s.title),
      field("state", true, s.state, read_session_state),
      optional_field("codingAgent", s.codingAgent, read_coding_agent_kind),
      u64_field("lastActivityAt", s.lastActivityAt),
  };
  if (auto st = read_record(v, "struct Session", cx, fields); !st) return zarn::error(st.error());
  return s;
}

// An empty array gives an empty vector, not a failure.
zarn::Result<std::vector<Session>> read_sessions(const JsonValue& v, const ReadCx& cx) {
  return read_array<Session>(v, cx, read_session);
}

zarn::Result<InstalledAgent> read_installed_agent(const JsonValue& v, const ReadCx& cx) {
  InstalledAgent a;
  Field fields[] = {
      field("kind", true, a.kind, read_coding_agent_kind),
      string_field("version", a.version),
  };
  if (auto st = read_record(v, "struct InstalledAgent", cx, fields); !st) return zarn::error(st.error());
  return a;
}

zarn::Result<std::vector<InstalledAgent>> read_installed_agents(const JsonValue& v, const ReadCx& cx) {
  return read_array<InstalledAgent>(v, cx, read_installed_agent);
}

}  // namespace vantorell
