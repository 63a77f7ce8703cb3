#pragma once
// Whether the desktop has switched its animations off: KDE's animation factor at 0 on a KDE
// desktop, else GNOME's "enable-animations" off. Read afresh on each call; any failure reads as
// animations on.

namespace zarn {

// True: the desktop asks for no animations (reduce motion).
bool desktop_animation_settings();

}  // namespace zarn
