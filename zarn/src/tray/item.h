#pragma once
// The tray icon on the bus: the status-notifier item at "/StatusNotifierItem". It keeps nothing
// of its own: its properties are constants or copies out of the shared state, and a primary
// activation goes to the event callback with the activation token the host handed over before.
#include <memory>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn/src/tray/spec.h"
#include "zarn/src/tray/state.h"

namespace zarn {

inline constexpr const char* kTrayItemPath = "/StatusNotifierItem";
inline constexpr const char* kTrayItemInterface = "org.kde.StatusNotifierItem";

// Activate: the event callback gets the token handed over before, once, and it is forgotten.
void tray_item_activate(const TrayStateHandle& state, const TrayEventCallback& on_event);
// ProvideXdgActivationToken: kept for the next activation.
void tray_item_provide_token(const TrayStateHandle& state, const std::string& token);

// Serves the item on the connection; throws sdbus::Error when the bus refuses the object.
std::unique_ptr<sdbus::IObject> tray_item_serve(sdbus::IConnection& bus, TrayStateHandle state,
                                                TrayEventCallback on_event);

// Tell hosts to read the tooltip or the icon again; a failure to send is ignored.
void tray_item_new_tooltip(sdbus::IObject& item);
void tray_item_new_icon(sdbus::IObject& item);

}  // namespace zarn
