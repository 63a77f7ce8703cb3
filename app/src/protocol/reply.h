/*
 * Holds the reply types as nested variants: a Reply is a result, an error or an event, and the
 * first and last wrap a ControlResult or ControlEvent with its own alternatives. Beside each
 * variant stands the table of tag names that the readers match against, and the position of a name
 * decides which alternative is built. Defaulted equality compares the alternative held and then
 * its members.
 */
#pragma once
// Reply lines from the daemon: the envelope and its two payloads.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/src/protocol/provider.h"
#include "app/src/protocol/session.h"
#include "app/src/protocol/setup.h"
#include "app/src/protocol/status.h"

namespace vantorell {

struct ControlResult {
  struct Status {
    // The qualified name is needed because the nested Status hides the namespace's type of the
    // same name.
    vantorell::Status status;
    bool operator==(const Status&) const = default;
  };
  struct Pairing {
    vantorell::Pairing pairing;
    bool operator==(const Pairing&) const = default;
  };
  struct Sessions {
    std::vector<Session> sessions;
    bool operator==(const Sessions&) const = default;
  };
  struct Agents {
    std::vector<InstalledAgent> agents;
    bool operator==(const Agents&) const = default;
  };
  struct Providers {
    std::vector<Provider> providers;
    std::optional<std::string> refused;
    bool operator==(const Providers&) const = default;
  };
  struct CodingAgentSetup {
    std::vector<SetupResult> results;
    bool operator==(const CodingAgentSetup&) const = default;
  };
  // A default-constructed ControlResult holds Status, the first alternative, so that value alone
  // does not show that a reply was read.
  std::variant<Status, Pairing, Sessions, Agents, Providers, CodingAgentSetup> v;
  bool operator==(const ControlResult&) const = default;
};
// The order is tied to the switch in read_control_result. Putting a name in the middle shifts
// later indexes and sends those kinds to the wrong case.
inline constexpr std::array<std::string_view, 6> kControlResultKinds = {
    "status", "pairing", "sessions", "agents", "providers", "codingAgentSetup"};

struct ControlEvent {
  struct Status {
    vantorell::Status status;
    bool operator==(const Status&) const = default;
  };
  struct Providers {
    std::vector<Provider> providers;
    bool operator==(const Providers&) const = default;
  };
  struct Paired {
    Machine machine;
    bool operator==(const Paired&) const = default;
  };
  // Two Denied values always compare equal; the variant's index is what tells Denied from Expired.
  struct Denied {
    bool operator==(const Denied&) const = default;
  };
  struct Expired {
    bool operator==(const Expired&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Status, Providers, Paired, Denied, Expired, Failed> v;
  bool operator==(const ControlEvent&) const = default;
};
// Indexes differ from the result table: "providers" is 1 here and 4 there, so each reader must use
// its own table.
inline constexpr std::array<std::string_view, 6> kControlEventKinds = {"status", "providers", "paired",
                                                                       "denied", "expired", "failed"};

struct Reply {
  struct Result {
    std::string id;
    ControlResult result;
    bool operator==(const Result&) const = default;
  };
  struct Error {
    std::string id;
    std::string code;
    std::string message;
    bool operator==(const Error&) const = default;
  };
  struct Event {
    std::string id;
    ControlEvent event;
    bool operator==(const Event&) const = default;
  };
  std::variant<Result, Error, Event> v;
  bool operator==(const Reply&) const = default;
};
// The index selects the case in read_reply: 0 result, 1 error, 2 event.
inline constexpr std::array<std::string_view, 3> kReplyTypes = {"result", "error", "event"};

zarn::Result<ControlResult> read_control_result(const JsonValue& v, const ReadCx& cx);
zarn::Result<ControlEvent> read_control_event(const JsonValue& v, const ReadCx& cx);

// One reply line, without its line end, to a whole Reply or a failure with a message.
zarn::Result<Reply> read_reply(std::string_view line);

}  // namespace vantorell
