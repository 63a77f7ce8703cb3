/*
 * Turns the daemon's status JSON into a Status. A record reader here makes a default struct, ties
 * its members to JSON keys in a Field table, lets read_record fill them and returns the struct, or
 * passes on the error. read_status is the outermost one: its table names the readers for the
 * machine, pairing, activity, terminal and browser parts.
 */
#include "app/src/protocol/status.h"

namespace vantorell {

// The texts come from kStatusStateNames, so the order of that table decides which value a text
// stands for.
zarn::Result<StatusState> read_status_state(const JsonValue& v, const ReadCx& cx) {
  return read_enum<StatusState>(v, kStatusStateNames, cx);
}

zarn::Result<AccessMode> read_access_mode(const JsonValue& v, const ReadCx& cx) {
  return read_enum<AccessMode>(v, kAccessModeNames, cx);
}

zarn::Result<Machine> read_machine(const JsonValue& v, const ReadCx& cx) {
  Machine m;
  // The table writes into m, so m must outlive the read_record call. A member added to Machine
  // needs a line here, or it keeps its default.
  Field fields[] = {
      string_field("machineId", m.machineId),
      string_field("name", m.name),
      string_field("workspaceId", m.workspaceId),
      string_field("apiOrigin", m.apiOrigin),
      optional_field("accessMode", m.accessMode, read_access_mode),
  };
  if (auto st = read_record(v, "struct Machine", cx, fields); !st) return zarn::error(st.error());
  return m;
}

zarn::Result<Pairing> read_pairing(const JsonValue& v, const ReadCx& cx) {
  Pairing p;
  Field fields[] = {
      string_field("userCode", p.userCode),
      string_field("verificationUri", p.verificationUri),
      string_field("verificationUriComplete", p.verificationUriComplete),
      u64_field("expiresAt", p.expiresAt),
  };
  if (auto st = read_record(v, "struct Pairing", cx, fields); !st) return zarn::error(st.error());
  return p;
}

zarn::Result<Activity> read_activity(const JsonValue& v, const ReadCx& cx) {
  Activity a;
  Field fields[] = {
      field("turns", true, a.turns, read_u32),
      field("runs", true, a.runs, read_u32),
      field("instructions", true, a.instructions, read_u32),
  };
  if (auto st = read_record(v, "struct Activity", cx, fields); !st) return zarn::error(st.error());
  return a;
}

zarn::Result<Status> read_status(const JsonValue& v, const ReadCx& cx) {
  Status s;
  // Members that are std::optional in Status use the optional helpers; state and daemonVersion do
  // not. Keep that split when adding a key.
  Field fields[] = {
      field("state", true, s.state, read_status_state),
      string_field("daemonVersion", s.daemonVersion),
      optional_field("daemonPid", s.daemonPid, read_u32),
      optional_field("machine", s.machine, read_machine),
      optional_field("pairing", s.pairing, read_pairing),
      optional_string_field("error", s.error),
      optional_field("activity", s.activity, read_activity),
      optional_field("terminal", s.terminal, read_terminal),
      optional_field("browser", s.browser, read_browser),
  };
  // On failure the partly filled s is dropped, so a caller gets a whole Status or an error.
  if (auto st = read_record(v, "struct Status", cx, fields); !st) return zarn::error(st.error());
  return s;
}

}  // namespace vantorell
