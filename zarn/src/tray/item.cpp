/*
 * Registers the tray icon's methods, signals and properties on a bus connection and answers them
 * from the shared state. The handlers capture copies of the state handle and the callback, and
 * hold the state's mutex only while a field is copied or stored, so the event callback runs
 * unlocked. Whoever changes the tooltip or icon in the state sends the matching signal afterwards,
 * and hosts then read the property again.
 */
#include "zarn/src/tray/item.h"

#include <utility>

#include "zarn/src/platform/bus_executor.h"
#include "zarn/src/tray/menu_object.h"

namespace zarn {
namespace {

using BusPixmap = sdbus::Struct<int32_t, int32_t, std::vector<uint8_t>>;
// Icon name, icon pixmaps, title, description.
using BusToolTip = sdbus::Struct<std::string, std::vector<BusPixmap>, std::string, std::string>;

// Declares the value constant for the object's life, so a host may cache it after one read.
constexpr auto kFixed = sdbus::Flags::CONST_PROPERTY_VALUE;
// Changes are announced by the item's own signals, not by PropertiesChanged.
constexpr auto kAnnouncedElsewhere = sdbus::Flags::EMITS_NO_SIGNAL;

// The plain `auto` return type gives back a value, not a reference, so the field is copied before
// the lock is released.
template <class F>
auto copy_field(const TrayStateHandle& s, F field) {
  std::lock_guard lock(s->mutex);
  return field(s->state);
}

void emit_quietly(sdbus::IObject& item, const char* name) {
  try {
    item.emitSignal(name).onInterface(kTrayItemInterface);
  } catch (...) {
    // Hosts read the new value on their next request.
  }
}

}  // namespace

void tray_item_activate(const TrayStateHandle& state, const TrayEventCallback& on_event) {
  // Reading and clearing happen under one lock, so two activations can never both get the same
  // token. The token is used up even when there is no callback.
  auto token = copy_field(state, [](TrayState& s) { return std::exchange(s.activation_token, std::nullopt); });
  if (on_event) on_event(TrayEvent{TrayEvent::Activate{std::move(token)}});
}

void tray_item_provide_token(const TrayStateHandle& state, const std::string& token) {
  std::lock_guard lock(state->mutex);
  // A second token replaces one that was not used yet.
  state->state.activation_token = token;
}

std::unique_ptr<sdbus::IObject> tray_item_serve(sdbus::IConnection& bus, TrayStateHandle state,
                                                TrayEventCallback on_event) {
  auto item = sdbus::createObject(bus, kTrayItemPath);
  const char* iface = kTrayItemInterface;
  auto ignore_point = [](int32_t, int32_t) {};

  item->registerMethod("Activate").onInterface(iface).withInputParamNames("_x", "_y").implementedAs(
      [state, on_event](int32_t, int32_t) { bus_guard([&] { tray_item_activate(state, on_event); }); });
  // Registered though it does nothing, so that a host calling it gets a normal reply and not an
  // unknown-method error.
  item->registerMethod("SecondaryActivate").onInterface(iface).withInputParamNames("_x", "_y").implementedAs(ignore_point);
  // The host draws the menu from `Menu`.
  item->registerMethod("ContextMenu").onInterface(iface).withInputParamNames("_x", "_y").implementedAs(ignore_point);
  item->registerMethod("Scroll")
      .onInterface(iface)
      .withInputParamNames("_delta", "_orientation")
      .implementedAs([](int32_t, const std::string&) {});
  item->registerMethod("ProvideXdgActivationToken")
      .onInterface(iface)
      .withInputParamNames("token")
      .implementedAs([state](const std::string& token) { bus_guard([&] { tray_item_provide_token(state, token); }); });

  item->registerSignal("NewToolTip").onInterface(iface);
  item->registerSignal("NewIcon").onInterface(iface);

  item->registerProperty("Category")
      .onInterface(iface)
      .withGetter([] { return std::string("ApplicationStatus"); })
      .withUpdateBehavior(kFixed);
  // A host that resolves the name draws that icon, and may recolour a symbolic one to fit its
  // panel; one that can't, or gets no name, draws IconPixmap.
  item->registerProperty("IconName")
      .onInterface(iface)
      .withGetter([state] { return copy_field(state, [](TrayState& s) { return s.icon_name; }); })
      .withUpdateBehavior(kFixed);
  item->registerProperty("IconPixmap")
      .onInterface(iface)
      .withGetter([state] {
        // The lock covers only this copy. The conversion below works on the copy, which is why it
        // may move the pixel data out.
        auto pixmaps = copy_field(state, [](TrayState& s) { return s.icon_pixmaps; });
        std::vector<BusPixmap> out;
        out.reserve(pixmaps.size());
        for (auto& p : pixmaps) out.emplace_back(p.width, p.height, std::move(p.argb));
        return out;
      })
      .withUpdateBehavior(kAnnouncedElsewhere);
  item->registerProperty("Id")
      .onInterface(iface)
      .withGetter([state] { return copy_field(state, [](TrayState& s) { return s.id; }); })
      .withUpdateBehavior(kFixed);
  // False tells hosts that the item can be activated and is more than a menu, so a primary click
  // should arrive as Activate.
  item->registerProperty("ItemIsMenu").onInterface(iface).withGetter([] { return false; }).withUpdateBehavior(kFixed);
  // The menu is an object of its own, served by tray_menu_serve; this property only says where it
  // is.
  item->registerProperty("Menu")
      .onInterface(iface)
      .withGetter([] { return sdbus::ObjectPath(kTrayMenuPath); })
      .withUpdateBehavior(kFixed);
  item->registerProperty("Status").onInterface(iface).withGetter([] { return std::string("Active"); }).withUpdateBehavior(kFixed);
  item->registerProperty("Title")
      .onInterface(iface)
      .withGetter([state] { return copy_field(state, [](TrayState& s) { return s.title; }); })
      .withUpdateBehavior(kFixed);
  item->registerProperty("ToolTip")
      .onInterface(iface)
      .withGetter([state] {
        auto text = copy_field(state, [](TrayState& s) { return s.tooltip; });
        // The text goes out as the tooltip's title; the icon name, pixmaps and description stay
        // empty.
        return BusToolTip(std::string(), std::vector<BusPixmap>(), std::move(text), std::string());
      })
      .withUpdateBehavior(kAnnouncedElsewhere);
  // Zero means that no window is offered to the host.
  item->registerProperty("WindowId").onInterface(iface).withGetter([] { return int32_t{0}; }).withUpdateBehavior(kFixed);

  // Exports what was registered above, so it has to come last. The item leaves the bus when the
  // returned object is destroyed, so the caller must keep it.
  item->finishRegistration();
  return item;
}

void tray_item_new_tooltip(sdbus::IObject& item) { emit_quietly(item, "NewToolTip"); }
void tray_item_new_icon(sdbus::IObject& item) { emit_quietly(item, "NewIcon"); }

}  // namespace zarn
