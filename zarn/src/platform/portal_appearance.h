#pragma once
// The desktop's light or dark preference: the portal's "color-scheme" setting, read once and
// followed on the "zarn-appearance-portal" thread into one process-wide value, and each window's
// answer to "dark or light". A change asks every registered window for a redraw.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

namespace zarn {

// 0 no preference (also before anything was read), 1 prefer dark, 2 prefer light.
uint8_t colour_scheme();

// A window as the appearance reader knows it: what asks it for a redraw, from any thread. The
// reader holds it weakly; a closed window's entry is dropped at the next registration.
using AppearanceWindow = std::shared_ptr<const std::function<void()>>;

// Once per process: starts the reader and waits up to 100 ms for its first answer.
void appearance_portal_start();

// Unwraps nested variants to a u32: 0, 1 and 2 are kept, anything larger is 0; any other type
// changes nothing. A changed value asks every live registered window to redraw.
void color_scheme_store(const sdbus::Variant& value);

// Registers the window; "dark" and "light" overrides decide outright; otherwise the desktop's
// value: 2 is light, anything else dark.
bool window_prefers_dark(const AppearanceWindow& window, const std::optional<std::string>& theme_override);

// What a redraw applies: the desktop's choice when it has one and nothing overrides it.
std::optional<bool> desktop_dark_for_redraw(const std::optional<std::string>& theme_override);

}  // namespace zarn
