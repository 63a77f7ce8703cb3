#pragma once
// The state machine of one shortcut service: a decision step that turns an event into a few
// effects, and an executor that carries them out, feeding back-end answers in as new events.
// Reached only under the service's engine lock, on the UI thread.
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "zarn/src/shortcuts/backend.h"

namespace zarn {

using ShortcutTable = std::unordered_map<uint32_t, Shortcut>;

namespace machine_state {
struct Offline {
  ShortcutTable pending;  // never shown to the desktop
};
struct Disconnected {};
struct Connected {
  ShortcutBackendPtr backend;
  ShortcutTable registered;  // what the desktop accepted
};
}  // namespace machine_state

using MachineState = std::variant<machine_state::Offline, machine_state::Disconnected, machine_state::Connected>;

struct ShortcutMachine {
  MachineState state = machine_state::Disconnected{};
  bool portal = false;
  ShortcutSpawn spawn;
  ShortcutActivated on_activated;
};

namespace shortcut_event {
struct Register {
  uint32_t id;
  Shortcut shortcut;
  bool claimed;  // another service of the process holds the chord
};
struct Connected {
  ShortcutBackendPtr backend;
  uint32_t id;
  Shortcut shortcut;
};
struct Registered {
  uint32_t id;
  Shortcut shortcut;
};
struct Failed {
  ShortcutError error;
};
struct Unregister {
  uint32_t id;
};
struct Unregistered {
  uint32_t id;
};
struct Shutdown {};
}  // namespace shortcut_event

using ShortcutEvent =
    std::variant<shortcut_event::Register, shortcut_event::Connected, shortcut_event::Registered, shortcut_event::Failed,
                 shortcut_event::Unregister, shortcut_event::Unregistered, shortcut_event::Shutdown>;

ShortcutStatus shortcut_machine_handle(ShortcutMachine& m, ShortcutEvent event);
// Checks the process-wide claimed list first.
ShortcutStatus shortcut_machine_register(ShortcutMachine& m, uint32_t id, Shortcut s);
void shortcut_machine_shutdown(ShortcutMachine& m);

// Whether some connected machine of the process holds the chord.
bool shortcut_claimed(Shortcut s);

}  // namespace zarn
