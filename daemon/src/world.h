#pragma once
// The stand-in's simulated computer: pairing, connection state, sessions, agents, providers
// with their secrets, terminal and browser features. Every method runs under the server's lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "daemon/src/faults.h"
#include "daemon/src/json.h"

namespace standin {

// What a change asks the server to do besides answering.
struct Effect {
  bool push_status = false;
  bool push_providers = false;
  // An event for the connection that waits on the pairing; it is closed afterwards.
  std::optional<Json> pair_event;
};

struct World;

struct Timer {
  int delay_ms = 0;
  std::function<Effect(World&)> action;
  // The pairing it belongs to (its serial), or 0: it is dropped once that pairing has ended.
  uint64_t pairing = 0;
};

enum class Keep { Close, Subscribe, AwaitPairing, Stop };

struct Answer {
  Json reply;
  Keep keep = Keep::Close;
  Effect effect;
  std::vector<Timer> timers;
};

struct World {
  std::string version;
  int pid = 0;
  // The status without daemonVersion and daemonPid; absent members are null.
  Json status;
  Json sessions = Json::array();
  Json agents = Json::array();
  Json setup_results = Json::array();
  // Stored with their real values; sent redacted.
  Json providers = Json::array();
  Json machine_on_pairing;
  std::string pair_outcome = "paired";
  int pair_delay_ms = 5000;
  std::string pair_message = "The service couldn't finish the pairing.";
  std::string user_code;
  int terminal_start_ms = 300;
  std::optional<std::string> terminal_failure;
  int browser_step_ms = 300;
  std::optional<std::string> browser_failure;
  Faults faults;
  uint64_t pairing_serial = 0;
  uint64_t clock_offset_ms = 0;

  World(std::string version, int pid);

  // Merges a scenario document over the current world; false with a reason when it is malformed.
  bool apply_scenario(const Json& scenario, std::string* why);

  // One request. Besides the protocol's operations, tests use fake.set {"scenario"},
  // fake.fault {"faults"}, fake.pair {"outcome", "message"}, fake.state (sensitive values
  // redacted as on the wire), fake.secret {"provider", "name", "value"} (whether a stored
  // value is that one) and fake.stop; the server answers fake.push {"line"} itself.
  Answer handle(const Json& request);
  Json status_wire() const;
  Json providers_wire() const;
  // Ends the pairing in progress, when `serial` still names it.
  Effect resolve_pairing(const std::string& outcome, const std::string& message, uint64_t serial);
};

uint64_t now_ms();

}  // namespace standin
