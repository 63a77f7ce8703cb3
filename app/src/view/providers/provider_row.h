#pragma once
// One provider of the Coding agents tab: its state dot, name and detail (pressing them opens
// the editor), its enable switch and its remove (or reset) button.
#include <optional>
#include <string>

#include "app/src/protocol/provider.h"
#include "zarn/src/el/el.h"

namespace vantorell {

// `in_flight`: the provider whose change the daemon has not answered; every switch is inert then.
zarn::El provider_row(const std::optional<std::string>& in_flight, const Provider& p);
// "Ready · 2.1.319", the reason it is unavailable, or "Disabled".
std::string provider_detail(const Provider& p);

}  // namespace vantorell
