/*
 * Defines plain values that carry background results to the UI. Each outer struct wraps a variant
 * named v whose alternatives are its nested structs, so a receiver looks at v to learn which case
 * it holds. Update progress is nested: an UpdateStatus sits in UpdateReport::App, which sits in
 * DaemonMessage::Update. Equality is defaulted at every level, so two messages are equal when they
 * hold the same alternative with equal contents.
 */
#pragma once
// What the background threads report to the UI thread: one message type for the request
// threads, the events thread and the update thread.
#include <string>
#include <variant>
#include <vector>

#include "app/src/daemon/discovery.h"
#include "app/src/protocol/reply.h"
#include "app/src/protocol/request.h"

namespace vantorell {

// The application update's progress.
struct UpdateStatus {
  struct Checking {
    bool operator==(const Checking&) const = default;
  };
  struct Current {
    bool operator==(const Current&) const = default;
  };
  struct Downloading {
    std::string version;
    bool operator==(const Downloading&) const = default;
  };
  struct Staged {
    std::string version;
    bool operator==(const Staged&) const = default;
  };
  struct ManualDownload {
    std::string version;
    std::string page;
    bool operator==(const ManualDownload&) const = default;
  };
  struct CheckFailed {
    std::string message;
    bool operator==(const CheckFailed&) const = default;
  };
  struct JustUpdated {
    std::string version;
    bool daemon_kept = false;
    bool operator==(const JustUpdated&) const = default;
  };
  // The first alternative is the default, so a default-made UpdateStatus reads as Checking.
  std::variant<Checking, Current, Downloading, Staged, ManualDownload, CheckFailed, JustUpdated> v;
  bool operator==(const UpdateStatus&) const = default;
};

// The daemon program in use: its version text and where it comes from.
struct DaemonCopy {
  std::string version;
  // The default differs from DaemonCandidate's, which is Npm, so set the kind explicitly when
  // building one from the other.
  DaemonKind kind = DaemonKind::Managed;
  bool operator==(const DaemonCopy&) const = default;
};

// The daemon copy update's progress.
struct DaemonUpdateReport {
  struct Downloading {
    std::string version;
    bool operator==(const Downloading&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  // There is no alternative for success; a default-made report is a Downloading with an empty
  // version.
  std::variant<Downloading, Failed> v;
  bool operator==(const DaemonUpdateReport&) const = default;
};

// Gathers three separate subjects, the application's update, the daemon copy in use and that
// copy's update, so that they share one DaemonMessage kind.
struct UpdateReport {
  struct App {
    UpdateStatus status;
    bool operator==(const App&) const = default;
  };
  struct Copy {
    DaemonCopy copy;
    bool operator==(const Copy&) const = default;
  };
  struct DaemonUpdate {
    DaemonUpdateReport report;
    bool operator==(const DaemonUpdate&) const = default;
  };
  std::variant<App, Copy, DaemonUpdate> v;
  bool operator==(const UpdateReport&) const = default;
};

// Kinds in tag order 0 to 11.
struct DaemonMessage {
  struct Status {
    // The namespace is spelled out because inside this struct plain Status names the struct
    // itself; Pairing below needs the same.
    vantorell::Status status;
    // The request whose own reply this is; none for statuses the events thread forwards.
    std::optional<Op> reply_to;
    bool operator==(const Status&) const = default;
  };
  struct Notice {
    // True while something is still expected, as when a daemon has just been started; false for a
    // stopped daemon or a failed start.
    bool waiting = false;
    std::string text;
    bool operator==(const Notice&) const = default;
  };
  struct Sessions {
    std::vector<Session> sessions;
    bool operator==(const Sessions&) const = default;
  };
  struct Agents {
    std::vector<InstalledAgent> agents;
    bool operator==(const Agents&) const = default;
  };
  // Sent both for a request's answer and for changes forwarded by the events thread, with nothing
  // to tell the two apart.
  struct Providers {
    std::vector<Provider> providers;
    bool operator==(const Providers&) const = default;
  };
  // The answer to Op::ProvidersUpdate alone. The list comes with it whether or not refused is set.
  struct ProvidersUpdated {
    std::optional<std::string> refused;
    std::vector<Provider> providers;
    bool operator==(const ProvidersUpdated&) const = default;
  };
  // Sent when the daemon answers Op::ProvidersList with "invalid-request", so that this case stays
  // apart from RequestFailed.
  struct ProvidersUnsupported {
    bool operator==(const ProvidersUnsupported&) const = default;
  };
  struct SetupResults {
    std::vector<SetupResult> results;
    bool operator==(const SetupResults&) const = default;
  };
  struct Pairing {
    vantorell::Pairing pairing;
    bool operator==(const Pairing&) const = default;
  };
  // Carries events from a request's own connection, except that a status event goes out as Status
  // unless the request was pair.start.
  struct RequestEvent {
    ControlEvent event;
    Op op = Op::PairStart;  // the request on whose connection it came
    bool operator==(const RequestEvent&) const = default;
  };
  struct RequestFailed {
    Op op = Op::PairStart;
    std::string text;
    bool operator==(const RequestFailed&) const = default;
  };
  struct Update {
    UpdateReport report;
    bool operator==(const Update&) const = default;
  };
  // The order sets each kind's index: Status is 0, Providers 4 and Update 11. Inserting a kind in
  // the middle would shift all those after it.
  std::variant<Status, Notice, Sessions, Agents, Providers, ProvidersUpdated, ProvidersUnsupported, SetupResults,
               Pairing, RequestEvent, RequestFailed, Update>
      v;
  bool operator==(const DaemonMessage&) const = default;
};

}  // namespace vantorell
