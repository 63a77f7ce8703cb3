#pragma once
// The desktop portal's side of a private bus, written here: a connection that owns
// "org.freedesktop.portal.Desktop" and serves what a test gives it, and a forger, another
// connection that sends the same signals under the same path without owning the name.
#include <memory>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn/tests/bus_fixture.h"

namespace zarn::testing {

inline constexpr const char* kPortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

class FakePortal {
 public:
  // `owns_name`: false for a forger.
  FakePortal(const PrivateBus& bus, bool owns_name) : owns_(owns_name) {
    connection_ = bus.connect();
    object_ = sdbus::createObject(*connection_, kPortalObjectPath);
  }
  ~FakePortal() {
    connection_->leaveEventLoop();
    object_.reset();
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  sdbus::IObject& object() { return *object_; }
  sdbus::IConnection& connection() { return *connection_; }
  // After the methods are registered: the object is served and the name taken.
  void serve() {
    object_->finishRegistration();
    if (owns_) connection_->requestName(kPortalBusName);
    connection_->enterEventLoopAsync();
  }
  std::string unique_name() { return connection_->getUniqueName(); }

 private:
  bool owns_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace zarn::testing
