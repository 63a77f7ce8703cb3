#include "zarn/src/platform/portal_owner.h"

namespace zarn {
namespace {

constexpr const char* kBusDriver = "org.freedesktop.DBus";
constexpr const char* kOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.portal.Desktop'";

}  // namespace

Result<std::unique_ptr<PortalOwner>> PortalOwner::follow(sdbus::IConnection& bus, BusDeadline deadline) {
  auto owner = std::make_unique<PortalOwner>();
  PortalOwner* self = owner.get();
  Status subscribed = bus_call_within(bus, deadline, [&] {
    self->changed_ = bus.addMatch(kOwnerMatch, [self](sdbus::Message& m) {
      // Only the bus itself sends as org.freedesktop.DBus.
      if (m.getSender() != kBusDriver || m.getMemberName() != "NameOwnerChanged") return;
      try {
        std::string name, old_owner, new_owner;
        m >> name >> old_owner >> new_owner;
        if (name == kPortalName) self->owner_ = new_owner;
      } catch (...) {
      }
    });
  });
  if (!subscribed) return error(subscribed.error());
  (void)bus_call_within(bus, deadline, [&] {
    auto driver = sdbus::createProxy(bus, kBusDriver, "/org/freedesktop/DBus");
    std::string name;
    driver->callMethod("GetNameOwner").onInterface(kBusDriver).withArguments(std::string(kPortalName)).storeResultsTo(name);
    self->owner_ = name;
  });
  return owner;
}

}  // namespace zarn
