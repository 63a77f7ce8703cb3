#pragma once
// The tray's menu on the bus: a flat com.canonical.dbusmenu at "/MenuBar", read from the shared
// state. Entry k of the menu (from 1) has id k and the root has id 0; an id that names nothing
// gets empty answers, never an error. A "clicked" event on an enabled item reaches the event
// callback with the item's own id.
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

using MenuProperties = std::map<std::string, sdbus::Variant>;
// (id, properties, children); each child is a variant holding a node of its own.
using MenuLayoutNode = sdbus::Struct<int32_t, MenuProperties, std::vector<sdbus::Variant>>;

MenuProperties menu_item_properties(const TrayMenuModel& items, int32_t id);
MenuLayoutNode menu_layout_node(const TrayMenuModel& items, int32_t id);
// Acts on one event; only "clicked" on an enabled item does anything.
void menu_event(const TrayStateHandle& state, const TrayEventCallback& on_event, int32_t id, const std::string& event_id);

// Serves the menu on the connection; throws sdbus::Error when the bus refuses the object.
std::unique_ptr<sdbus::IObject> tray_menu_serve(sdbus::IConnection& bus, TrayStateHandle state,
                                                TrayEventCallback on_event);

// Tells hosts the layout changed; a failure to send is ignored.
void tray_menu_layout_updated(sdbus::IObject& menu, uint32_t revision);

}  // namespace zarn
