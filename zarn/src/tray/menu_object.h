#pragma once
// The tray's menu on the bus: a flat com.canonical.dbusmenu at "/MenuBar", read from the shared
// state. Entry k of the menu (from 1) has id k and the root has id 0; an id that names nothing
// gets empty answers, never an error. Every array a caller sizes is bounded before it is
// built: more than kTrayMenuGroupMaxIds ids, kTrayMenuEventGroupMax events or
// kTrayMenuMaxPropertyNames property names are refused with LimitsExceeded, nothing of the call
// acted on. A "clicked" event on an enabled item reaches the event callback with the item's own id.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn/src/tray/spec.h"
#include "zarn/src/tray/state.h"

namespace zarn {

inline constexpr const char* kTrayMenuPath = "/MenuBar";
inline constexpr const char* kTrayMenuInterface = "com.canonical.dbusmenu";
// The most ids one GetGroupProperties call may name: far more than any menu of ours holds, so
// that any session-bus peer cannot make the tray build a reply of any size it likes.
inline constexpr size_t kTrayMenuGroupMaxIds = 1024;
// The most events one EventGroup call may carry; the menu has a handful of items and a host
// sends one click at a time.
inline constexpr size_t kTrayMenuEventGroupMax = 64;
// The most property names a GetLayout or GetGroupProperties call may list: dbusmenu names a
// dozen or so.
inline constexpr size_t kTrayMenuMaxPropertyNames = 64;

using MenuProperties = std::map<std::string, sdbus::Variant>;
// (id, properties, children); each child is a variant holding a node of its own.
using MenuLayoutNode = sdbus::Struct<int32_t, MenuProperties, std::vector<sdbus::Variant>>;

using MenuPropertyPair = sdbus::Struct<int32_t, MenuProperties>;
// (id, event id, data, timestamp), as EventGroup carries them.
using MenuEventRecord = sdbus::Struct<int32_t, std::string, sdbus::Variant, uint32_t>;

MenuProperties menu_item_properties(const TrayMenuModel& items, int32_t id);
MenuLayoutNode menu_layout_node(const TrayMenuModel& items, int32_t id);
// GetGroupProperties: a pair for each id in order, duplicates and unknown ids included (every
// entry when none is named); throws the LimitsExceeded sdbus::Error past kTrayMenuGroupMaxIds.
std::vector<MenuPropertyPair> menu_group_properties(const TrayMenuModel& items, const std::vector<int32_t>& ids);
// GetProperty: throws InvalidArgs "no such menu property" for a name the item does not carry.
sdbus::Variant menu_property(const TrayMenuModel& items, int32_t id, const std::string& name);
// Acts on one event; only "clicked" on an enabled item does anything.
void menu_event(const TrayStateHandle& state, const TrayEventCallback& on_event, int32_t id, const std::string& event_id);
// EventGroup: every event in order.
void menu_event_group(const TrayStateHandle& state, const TrayEventCallback& on_event,
                      const std::vector<MenuEventRecord>& events);

// Serves the menu on the connection; throws sdbus::Error when the bus refuses the object.
std::unique_ptr<sdbus::IObject> tray_menu_serve(sdbus::IConnection& bus, TrayStateHandle state,
                                                TrayEventCallback on_event);

// Tells hosts the layout changed; a failure to send is ignored.
void tray_menu_layout_updated(sdbus::IObject& menu, uint32_t revision);

}  // namespace zarn
