/*
 * Reads the terminal part of the status from JSON. read_terminal fills the outer record and leaves
 * its two lists to read_terminal_connections and read_terminal_shells, which run a private element
 * reader over the array. A failed record read returns the error in place of the struct.
 */
#include "app/src/protocol/terminal.h"

namespace vantorell {

namespace {

zarn::Result<TerminalConnection> read_connection(const JsonValue& v, const ReadCx& cx) {
  TerminalConnection c;
  // path uses the optional helper because its absence has a meaning: the connection is still being
  // made.
  Field fields[] = {
      string_field("terminalSessionId", c.terminalSessionId),
      optional_string_field("path", c.path),
      u64_field("openedAt", c.openedAt),
  };
  if (auto st = read_record(v, "struct TerminalConnection", cx, fields); !st) return zarn::error(st.error());
  return c;
}

zarn::Result<TerminalShell> read_shell(const JsonValue& v, const ReadCx& cx) {
  TerminalShell s;
  Field fields[] = {
      string_field("shellId", s.shellId),
      bool_field("attached", s.attached),
      u64_field("startedAt", s.startedAt),
  };
  if (auto st = read_record(v, "struct TerminalShell", cx, fields); !st) return zarn::error(st.error());
  return s;
}

}  // namespace

zarn::Result<std::vector<TerminalConnection>> read_terminal_connections(const JsonValue& v, const ReadCx& cx) {
  // The element reader's result type must match the vector's element type, so change
  // read_connection and this line together.
  return read_array<TerminalConnection>(v, cx, read_connection);
}

zarn::Result<std::vector<TerminalShell>> read_terminal_shells(const JsonValue& v, const ReadCx& cx) {
  return read_array<TerminalShell>(v, cx, read_shell);
}

zarn::Result<Terminal> read_terminal(const JsonValue& v, const ReadCx& cx) {
  Terminal t;
  // An empty list reads as an empty vector, the same as in a default Terminal.
  Field fields[] = {
      bool_field("enabled", t.enabled),
      bool_field("running", t.running),
      field("connections", true, t.connections, read_terminal_connections),
      field("shells", true, t.shells, read_terminal_shells),
      optional_string_field("error", t.error),
  };
  if (auto st = read_record(v, "struct Terminal", cx, fields); !st) return zarn::error(st.error());
  return t;
}

}  // namespace vantorell
