/*
 * Answers dbusmenu calls from the menu in the shared state and turns clicks into tray events. The
 * functions that build answers take a menu and lock nothing; the handlers in tray_menu_serve hold
 * the state's mutex around them. menu_event locks for itself and lets go before the callback, so
 * it must be called without the mutex held. Handlers for calls with arrays decode the message by
 * hand, in the order of its signature, and send their own reply.
 */
#include "zarn/src/tray/menu_object.h"

#include <tuple>
#include <utility>

#include "zarn/src/platform/bus_bounded_array.h"
#include "zarn/src/platform/bus_executor.h"

namespace zarn {
namespace {


// Null for the root, for negative ids and for ids past the end: with three entries, ids 1 to 3
// give items[0] to items[2], while 0 and 4 give null. The pointer goes into `items`, so it is good
// only while the menu cannot change.
const TrayMenuItem* entry_at(const TrayMenuModel& items, int32_t id) {
  if (id < 1 || static_cast<size_t>(id) > items.size()) return nullptr;
  return &items[static_cast<size_t>(id) - 1];
}

}  // namespace

MenuProperties menu_item_properties(const TrayMenuModel& items, int32_t id) {
  MenuProperties props;
  if (id == 0) {
    // Tells hosts that the root has children to show; without it they may take the root for a
    // plain entry.
    props["children-display"] = sdbus::Variant(std::string("submenu"));
    return props;
  }
  const TrayMenuItem* entry = entry_at(items, id);
  // An unknown id gets an empty map, which the group and layout answers pass on as it is.
  if (!entry) return props;
  if (const auto* item = std::get_if<TrayMenuItem::Item>(&entry->v)) {
    props["label"] = sdbus::Variant(item->label);
    // dbusmenu takes a missing "enabled" as true, so only a disabled item carries it. As a result,
    // GetProperty for "enabled" on an enabled item throws.
    if (!item->enabled) props["enabled"] = sdbus::Variant(false);
  } else {
    props["type"] = sdbus::Variant(std::string("separator"));
  }
  return props;
}

// Only the root has children, since the menu is flat. Any other id gives a node with an empty
// child list, and an unknown id a node without properties as well.
MenuLayoutNode menu_layout_node(const TrayMenuModel& items, int32_t id) {
  std::vector<sdbus::Variant> children;
  if (id == 0) {
    children.reserve(items.size());
    for (size_t k = 1; k <= items.size(); ++k) {
      auto child_id = static_cast<int32_t>(k);
      // A D-Bus type cannot contain itself, so each child node travels inside a variant.
      children.emplace_back(MenuLayoutNode(child_id, menu_item_properties(items, child_id), std::vector<sdbus::Variant>()));
    }
  }
  return MenuLayoutNode(id, menu_item_properties(items, id), std::move(children));
}

std::vector<MenuPropertyPair> menu_group_properties(const TrayMenuModel& items, const std::vector<int32_t>& ids) {
  // Checked here as well as in the bus handler, so the limit holds for direct callers too: 1024
  // ids pass, 1025 throw.
  if (ids.size() > kTrayMenuGroupMaxIds)
    throw sdbus::Error(kBusLimitsExceeded, "a call may name at most " + std::to_string(kTrayMenuGroupMaxIds) + " menu ids");
  std::vector<MenuPropertyPair> out;
  auto add = [&](int32_t id) { out.emplace_back(id, menu_item_properties(items, id)); };
  // No ids means every entry but not the root. Otherwise ids are answered as given: {2, 2, 9} on a
  // three-entry menu gives three pairs, the last with an empty map.
  if (ids.empty()) {
    for (size_t k = 1; k <= items.size(); ++k) add(static_cast<int32_t>(k));
  } else {
    out.reserve(ids.size());
    for (int32_t id : ids) add(id);
  }
  return out;
}

sdbus::Variant menu_property(const TrayMenuModel& items, int32_t id, const std::string& name) {
  MenuProperties props = menu_item_properties(items, id);
  auto found = props.find(name);
  // Also reached for a known entry that lacks the property, such as "label" on a separator.
  if (found == props.end()) throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "no such menu property");
  return found->second;
}

void menu_event(const TrayStateHandle& state, const TrayEventCallback& on_event, int32_t id, const std::string& event_id) {
  // Hosts also report events such as hovering or opening; those, and clicks on the root, are
  // dropped.
  if (event_id != "clicked" || id <= 0) return;
  std::string picked;
  {
    std::lock_guard lock(state->mutex);
    const TrayMenuItem* entry = entry_at(state->state.menu_items, id);
    const auto* item = entry ? std::get_if<TrayMenuItem::Item>(&entry->v) : nullptr;
    // The click is judged by the menu as it is now. A host may still be showing an older layout,
    // in which this entry was enabled or the id belonged to another one.
    if (!item || !item->enabled) return;
    // Copied out because `entry` may dangle once the lock is released and the menu is replaced.
    picked = item->id;
  }
  // Runs without the lock, so the callback can change the tray state without deadlocking.
  if (on_event) on_event(TrayEvent{TrayEvent::MenuItem{std::move(picked)}});
}

void menu_event_group(const TrayStateHandle& state, const TrayEventCallback& on_event,
                      const std::vector<MenuEventRecord>& events) {
  // Each event takes the lock anew, so a menu changed by the callback for one event is what the
  // next event is checked against.
  for (const auto& e : events) menu_event(state, on_event, e.get<0>(), e.get<1>());
}

std::unique_ptr<sdbus::IObject> tray_menu_serve(sdbus::IConnection& bus, TrayStateHandle state,
                                                TrayEventCallback on_event) {
  auto menu = sdbus::createObject(bus, kTrayMenuPath);
  const char* iface = kTrayMenuInterface;

  // The library names output arguments whenever it names inputs; the names are dbusmenu's own.
  // The depth and the property names do not narrow the answer: hosts get every property, and
  // the root always brings its children.
  // Calls whose arrays a caller sizes read their own arguments, so that an oversized array is
  // refused before it is built (bus_bounded_array.h).
  const std::string ids_refusal = "a call may name at most " + std::to_string(kTrayMenuGroupMaxIds) + " menu ids";
  const std::string names_refusal =
      "a call may name at most " + std::to_string(kTrayMenuMaxPropertyNames) + " menu properties";
  const std::string events_refusal =
      "a call may carry at most " + std::to_string(kTrayMenuEventGroupMax) + " menu events";
  using sdbus::signature_of;
  using Ids = std::vector<int32_t>;
  using Names = std::vector<std::string>;

  menu->registerMethod(iface, "GetLayout", "ii" + signature_of<Names>::str(),
                       {"parent_id", "_recursion_depth", "_property_names"},
                       signature_of<uint32_t>::str() + signature_of<MenuLayoutNode>::str(), {"revision", "layout"},
                       [state, names_refusal](sdbus::MethodCall call) {
                         bus_guard([&] {
                           int32_t parent_id = 0, depth = 0;
                           // The depth is read only to get past it: arguments come off the message
                           // in order, and the names array follows.
                           call >> parent_id >> depth;
                           (void)bus_read_bounded_array<std::string>(call, kTrayMenuMaxPropertyNames, names_refusal);
                           auto reply = call.createReply();
                           {
                             std::lock_guard lock(state->mutex);
                             // The revision and the layout are read under one holding, so they
                             // always belong together.
                             reply << state->state.revision << menu_layout_node(state->state.menu_items, parent_id);
                           }
                           // Sent after the lock is released, so a slow bus does not hold up other
                           // users of the state.
                           reply.send();
                         });
                       });
  menu->registerMethod(iface, "GetGroupProperties", signature_of<Ids>::str() + signature_of<Names>::str(),
                       {"ids", "_property_names"}, signature_of<std::vector<MenuPropertyPair>>::str(), {"properties"},
                       [state, ids_refusal, names_refusal](sdbus::MethodCall call) {
                         bus_guard([&] {
                           // Both arrays are read, and so both limits checked, before the state is
                           // locked or a reply is built. The names are then dropped, as every
                           // property is sent anyway.
                           const Ids ids = bus_read_bounded_array<int32_t>(call, kTrayMenuGroupMaxIds, ids_refusal);
                           (void)bus_read_bounded_array<std::string>(call, kTrayMenuMaxPropertyNames, names_refusal);
                           auto reply = call.createReply();
                           {
                             std::lock_guard lock(state->mutex);
                             reply << menu_group_properties(state->state.menu_items, ids);
                           }
                           reply.send();
                         });
                       });
  menu->registerMethod("GetProperty")
      .onInterface(iface)
      .withInputParamNames("id", "name")
      .withOutputParamNames("value")
      .implementedAs([state](int32_t id, const std::string& name) {
        return bus_guard([&] {
          // Held until the result has been built, since the lookup reads the labels in the shared
          // menu.
          std::lock_guard lock(state->mutex);
          return menu_property(state->state.menu_items, id, name);
        });
      });
  menu->registerMethod("Event")
      .onInterface(iface)
      .withInputParamNames("id", "event_id", "_data", "_timestamp")
      .implementedAs([state, on_event](int32_t id, const std::string& event_id, const sdbus::Variant&, uint32_t) {
        // The event's data and timestamp are not passed on; the id and the event name decide
        // everything.
        bus_guard([&] { menu_event(state, on_event, id, event_id); });
      });
  // Every event is acted on in order; no id is ever reported back as an error. An oversized
  // group is refused before any of its events is acted on.
  menu->registerMethod(iface, "EventGroup", signature_of<std::vector<MenuEventRecord>>::str(), {"events"},
                       signature_of<Ids>::str(), {"idErrors"}, [state, on_event, events_refusal](sdbus::MethodCall call) {
                         bus_guard([&] {
                           const auto events =
                               bus_read_bounded_array<MenuEventRecord>(call, kTrayMenuEventGroupMax, events_refusal);
                           // The callbacks run before the reply is sent, so a slow one keeps the
                           // host waiting.
                           menu_event_group(state, on_event, events);
                           auto reply = call.createReply();
                           reply << Ids();
                           reply.send();
                         });
                       });
  // Always answers that no update is needed: hosts learn of changes from LayoutUpdated, not by
  // asking before they open the menu.
  menu->registerMethod("AboutToShow")
      .onInterface(iface)
      .withInputParamNames("_id")
      .withOutputParamNames("needUpdate")
      .implementedAs([](int32_t) { return false; });
  menu->registerMethod(iface, "AboutToShowGroup", signature_of<Ids>::str(), {"_ids"},
                       signature_of<Ids>::str() + signature_of<Ids>::str(), {"updatesNeeded", "idErrors"},
                       [ids_refusal](sdbus::MethodCall call) {
                         // The ids are read only to enforce the limit. Both reply arrays are
                         // empty: no entry needs an update and no id is reported as wrong.
                         bus_guard([&] {
                           (void)bus_read_bounded_array<int32_t>(call, kTrayMenuGroupMaxIds, ids_refusal);
                           auto reply = call.createReply();
                           reply << Ids() << Ids();
                           reply.send();
                         });
                       });

  // The signal's arguments, a uint32 revision and an int32 parent, must match what
  // tray_menu_layout_updated sends.
  menu->registerSignal("LayoutUpdated").onInterface(iface).withParameters<uint32_t, int32_t>("revision", "parent");

  constexpr auto kFixed = sdbus::Flags::CONST_PROPERTY_VALUE;
  menu->registerProperty("IconThemePath")
      .onInterface(iface)
      .withGetter([] { return std::vector<std::string>(); })
      .withUpdateBehavior(kFixed);
  menu->registerProperty("Status").onInterface(iface).withGetter([] { return std::string("normal"); }).withUpdateBehavior(kFixed);
  menu->registerProperty("TextDirection")
      .onInterface(iface)
      .withGetter([] { return std::string("ltr"); })
      .withUpdateBehavior(kFixed);
  menu->registerProperty("Version").onInterface(iface).withGetter([] { return uint32_t{3}; }).withUpdateBehavior(kFixed);

  // Makes the menu reachable, so every registration has to come before it. The caller keeps the
  // returned object for as long as the menu should be served.
  menu->finishRegistration();
  return menu;
}

void tray_menu_layout_updated(sdbus::IObject& menu, uint32_t revision) {
  try {
    // Parent 0 is the root, so hosts take the whole menu as changed. The revision should be the
    // one stored in the state, as GetLayout reports that one with the layout.
    menu.emitSignal("LayoutUpdated").onInterface(kTrayMenuInterface).withArguments(revision, int32_t{0});
  } catch (...) {
    // Hosts fetch the layout again on their next request.
  }
}

}  // namespace zarn
