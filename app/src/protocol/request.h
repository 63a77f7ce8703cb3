#pragma once
// Request lines to the daemon, composed by hand member by member: compact JSON objects
// whose first members are "id" and "op", ended by one LF.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/protocol/session.h"

namespace vantorell {

enum class Op : uint8_t {
  PairStart = 0,
  Connect = 1,
  Disconnect = 2,
  Unpair = 3,
  SessionsList = 4,
  AgentsList = 5,
  ProvidersList = 6,
  ProvidersUpdate = 7,
  TerminalSet = 8,
  TerminalEnd = 9,
  BrowserSet = 10,
  BrowserSetup = 11,
  BrowserCloseTab = 12,
  CodingAgentsSetup = 13,
  Events = 14,
};
inline constexpr std::array<std::string_view, 15> kOpNames = {
    "pair.start",     "connect",     "disconnect",  "unpair",           "sessions.list",
    "agents.list",    "providers.list", "providers.update", "terminal.set", "terminal.end",
    "browser.set",    "browser.setup", "browser.closeTab", "codingAgents.setup", "events"};

std::string_view op_name(Op op);
// The operation with this code, or none for codes 15 to 255.
std::optional<Op> op_from_code(uint8_t code);

struct EnvironmentEntry {
  std::string name;
  std::optional<std::string> value;  // written without "value" when none
  bool sensitive = false;
  bool operator==(const EnvironmentEntry&) const = default;
};

struct ProviderSettings {
  CodingAgentKind codingAgent = CodingAgentKind::ClaudeCode;
  std::string displayName;
  std::optional<std::string> accentColor;
  bool enabled = false;
  std::optional<std::string> binaryPath;
  std::optional<std::string> defaultModel;
  std::vector<EnvironmentEntry> environment;
  bool operator==(const ProviderSettings&) const = default;
};

struct ProviderMutation {
  struct Create {
    std::string id;
    ProviderSettings settings;
    bool operator==(const Create&) const = default;
  };
  struct Upsert {
    std::string id;
    ProviderSettings settings;
    bool operator==(const Upsert&) const = default;
  };
  struct Remove {
    std::string id;
    bool operator==(const Remove&) const = default;
  };
  std::variant<Create, Upsert, Remove> v;
  bool operator==(const ProviderMutation&) const = default;
};

struct TerminalCommand {
  struct Set {
    bool enabled = false;
    bool operator==(const Set&) const = default;
  };
  struct End {
    std::string terminalSessionId;
    bool operator==(const End&) const = default;
  };
  std::variant<Set, End> v;
  bool operator==(const TerminalCommand&) const = default;
};

struct BrowserCommand {
  struct Set {
    bool enabled = false;
    bool operator==(const Set&) const = default;
  };
  struct Setup {
    std::optional<std::string> browser;
    bool operator==(const Setup&) const = default;
  };
  struct CloseTab {
    std::string tab;
    bool operator==(const CloseTab&) const = default;
  };
  std::variant<Set, Setup, CloseTab> v;
  bool operator==(const BrowserCommand&) const = default;
};

// Appends s as a JSON string with exactly the escapes the daemon expects.
void write_json_string(std::string& out, std::string_view s);

// The line of a request without parameters (every op whose parameters are none).
std::string encode_request_line(std::string_view id, Op op);
std::string encode_provider_update(const ProviderMutation& mutation);
// Appends ,"settings":{...} to an open JSON object.
void write_provider_fields(std::string& out, const ProviderSettings& settings);
std::string encode_terminal_command(const TerminalCommand& command);
std::string encode_browser_command(const BrowserCommand& command);

}  // namespace vantorell
