#pragma once
// Who owns the desktop portal's bus name right now, followed through the bus's own
// NameOwnerChanged signals. Portal signals are taken only from that connection: a peer can send
// a signal straight to us under any path and member, and no match rule stops that.
#include <memory>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn/src/platform/bus_executor.h"

namespace zarn {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// Used on the connection's own thread only.
class PortalOwner {
 public:
  // Subscribes first, then asks, so that no change in between is lost; no owner reads as "".
  static Result<std::unique_ptr<PortalOwner>> follow(sdbus::IConnection& bus, BusDeadline deadline);
  bool is_owner(const sdbus::Message& m) const { return !owner_.empty() && m.getSender() == owner_; }
  const std::string& owner() const { return owner_; }

 private:
  std::string owner_;
  sdbus::Slot changed_;
};

}  // namespace zarn
