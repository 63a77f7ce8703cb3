/*
 * Defines the status record and the readers that fill it from JSON. Status carries one state, a
 * version and a set of optional parts; an empty optional means the part is absent, which is not
 * the same as a part holding zeros. The structs compare by value, so one == tells whether two
 * statuses differ anywhere.
 */
#pragma once
// How this computer stands: the daemon's status record and what it carries.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/protocol/browser.h"
#include "app/src/protocol/read_rules.h"
#include "app/src/protocol/terminal.h"

namespace vantorell {

// The numbers follow the order of kStatusStateNames: Connected is 3 and the text at 3 is
// "connected". toggle_connection switches on these values, so a new state needs a decision there
// too.
enum class StatusState : uint8_t { Unpaired = 0, Pairing = 1, Connecting = 2, Connected = 3, Paused = 4, Error = 5, Stopped = 6 };
inline constexpr std::array<std::string_view, 7> kStatusStateNames = {
    "unpaired", "pairing", "connecting", "connected", "paused", "error", "stopped"};

enum class AccessMode : uint8_t { ReadOnly = 0, FullAccess = 1 };
inline constexpr std::array<std::string_view, 2> kAccessModeNames = {"read-only", "full-access"};

struct Machine {
  std::string machineId;
  std::string name;
  std::string workspaceId;
  std::string apiOrigin;
  std::optional<AccessMode> accessMode;
  bool operator==(const Machine&) const = default;
};

struct Pairing {
  std::string userCode;
  std::string verificationUri;
  std::string verificationUriComplete;
  // Needs 64 bits: a 32-bit count of milliseconds runs out after about 49.7 days.
  uint64_t expiresAt = 0;  // ms since the Unix epoch
  bool operator==(const Pairing&) const = default;
};

struct Activity {
  uint32_t turns = 0;
  uint32_t runs = 0;
  uint32_t instructions = 0;
  // One nonzero count is enough to be busy: turns 0, runs 1, instructions 0 gives false.
  bool idle() const { return turns == 0 && runs == 0 && instructions == 0; }
  bool operator==(const Activity&) const = default;
};

struct Status {
  StatusState state = StatusState::Unpaired;
  std::string daemonVersion;
  std::optional<uint32_t> daemonPid;
  std::optional<Machine> machine;
  // open_machines_page looks at this before machine, so a pairing wins when both are present.
  std::optional<Pairing> pairing;
  std::optional<std::string> error;
  std::optional<Activity> activity;
  std::optional<Terminal> terminal;
  std::optional<Browser> browser;
  bool operator==(const Status&) const = default;
};

zarn::Result<Status> read_status(const JsonValue& v, const ReadCx& cx);
zarn::Result<Machine> read_machine(const JsonValue& v, const ReadCx& cx);
zarn::Result<Pairing> read_pairing(const JsonValue& v, const ReadCx& cx);
zarn::Result<Activity> read_activity(const JsonValue& v, const ReadCx& cx);
zarn::Result<StatusState> read_status_state(const JsonValue& v, const ReadCx& cx);
zarn::Result<AccessMode> read_access_mode(const JsonValue& v, const ReadCx& cx);

}  // namespace vantorell
