/*
 * Holds the terminal state as plain values that compare member by member. Terminal is the outer
 * record, with the connections and shells as lists inside it.
 */
#pragma once
// The terminal lending feature's state as the daemon reports it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/src/protocol/read_rules.h"

namespace vantorell {

struct TerminalConnection {
  std::string terminalSessionId;
  std::optional<std::string> path;  // "relayed", another text for direct, none while connecting
  uint64_t openedAt = 0;
  // Checks that path is set before reading it. False covers both a direct connection and one still
  // connecting, so look at path itself to tell those apart.
  bool relayed() const { return path && *path == "relayed"; }
  bool operator==(const TerminalConnection&) const = default;
};

struct TerminalShell {
  std::string shellId;
  bool attached = false;
  uint64_t startedAt = 0;
  bool operator==(const TerminalShell&) const = default;
};

struct Terminal {
  bool enabled = false;
  bool running = false;
  // Order counts in ==: the same connections listed the other way round make two Terminals
  // unequal.
  std::vector<TerminalConnection> connections;
  std::vector<TerminalShell> shells;
  std::optional<std::string> error;
  bool operator==(const Terminal&) const = default;
};

zarn::Result<Terminal> read_terminal(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<TerminalConnection>> read_terminal_connections(const JsonValue& v, const ReadCx& cx);
zarn::Result<std::vector<TerminalShell>> read_terminal_shells(const JsonValue& v, const ReadCx& cx);

}  // namespace vantorell
