#pragma once
// Whether the running desktop has switched animations off (KDE's settings file, else GNOME's
// GSettings through GIO opened at run time). Never fails: anything missing means animations on.

namespace zarn::motion {

// True when the desktop asks for no animations. Reads the environment, the file and GSettings
// afresh on every call.
bool desktop_animation_settings();

// The process-wide GIO handle, opened once on first use; null when the library is absent.
void* gio_library_open();

}  // namespace zarn::motion
