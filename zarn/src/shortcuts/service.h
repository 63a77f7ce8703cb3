#pragma once
// The application's system-wide shortcuts: requests queued on the app's shared handle, taken
// when a host or tool runtime installs the service, validated, given ids and handed to the
// service's machine. Activations come back on back-end threads and are posted to the UI thread,
// where the registered handler runs with the application's state.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "zarn/src/shortcuts/machine.h"

namespace zarn {

using Waker = std::function<void()>;

// What a shortcut's handler is given besides the state.
struct ShortcutUpdateCx {
  std::optional<std::string> activation_token;  // the desktop's, to activate a window with
};

// Runs on the UI thread; `state` is the application's state. True when it changed the state.
using ShortcutHandler = std::shared_ptr<const std::function<bool(void* state, ShortcutUpdateCx&)>>;

struct ShortcutRequest {
  std::variant<Shortcut, ShortcutError> chord;  // an error: refused before it was queued
  ShortcutHandler handler;
};

// One installed service's machine with its configuration; dropping the last reference shuts
// the machine down.
struct ShortcutEngine {
  ShortcutEngine() = default;
  ShortcutEngine(const ShortcutEngine&) = delete;
  ShortcutEngine& operator=(const ShortcutEngine&) = delete;
  ~ShortcutEngine();
  std::mutex mutex;
  ShortcutMachine machine;
};

// Puts a job on the application's queue: it runs on the UI thread with the application's state
// and answers whether the view is to be built again.
using ShortcutUiPost = std::function<void(std::function<bool(void* state)>)>;

struct ShortcutOwner {
  std::thread::id thread;
  std::shared_ptr<const Waker> waker;
  ShortcutUiPost post;  // none: answers that come later have no way back
};

struct ShortcutSlot {
  std::mutex engine_mutex;
  std::shared_ptr<ShortcutEngine> engine;
  std::mutex owner_mutex;
  std::optional<ShortcutOwner> owner;
  uint64_t install_generation = 0;
};

struct ShortcutHandlerEntry {
  std::shared_ptr<std::atomic<uint64_t>> generation;
  ShortcutHandler handler;
};

// The shortcut parts of the app's shared handle.
struct ShortcutShared {
  std::mutex request_mutex;
  std::vector<ShortcutRequest> requests;
  std::atomic<bool> skip_chord_check{false};  // chords without Ctrl, Alt or Super are let through
  std::mutex error_mutex;
  std::vector<ShortcutError> errors;  // of requests that failed at installation, in order
  std::mutex handler_mutex;
  std::unordered_map<uint32_t, ShortcutHandlerEntry> handlers;
  std::shared_ptr<ShortcutSlot> slot = std::make_shared<ShortcutSlot>();
};

// Posts an activation (id, token) to the UI thread; holds the app handle only weakly.
using ShortcutPoster = std::function<void(uint32_t, std::optional<std::string>)>;

// Dropping it tears the service down: the owner goes, the machine shuts down (back end
// stopped, claims released) and the handlers of this installation and earlier ones go.
class ShortcutService {
 public:
  ShortcutService() = default;
  ShortcutService(ShortcutService&& o) noexcept;
  ShortcutService& operator=(ShortcutService&& o) noexcept;
  ShortcutService(const ShortcutService&) = delete;
  ShortcutService& operator=(const ShortcutService&) = delete;
  ~ShortcutService();

  std::shared_ptr<ShortcutShared> shared;

 private:
  void teardown();
};

// Queues a request for the next installation.
void shortcut_request_queue(ShortcutShared& s, std::variant<Shortcut, ShortcutError> chord, ShortcutHandler handler);
std::vector<ShortcutError> shortcut_errors(ShortcutShared& s);

// `offline`: a machine that never contacts the desktop (tool runs); `portal`: the portal back
// end (Wayland) rather than key grabs (X11). `spawn` stands in for the real back ends in tests.
// `ui_post` brings the answers of registrations made while the window runs back to its thread.
ShortcutService shortcuts_install_with(std::shared_ptr<ShortcutShared> shared, ShortcutPoster post,
                                       std::shared_ptr<const Waker> waker, bool offline, bool portal,
                                       ShortcutSpawn spawn = shortcut_backend_spawn, ShortcutUiPost ui_post = {});

// Activates the registered chord as if the desktop had reported it.
ShortcutStatus shortcut_activate_chord(ShortcutShared& s, Shortcut chord);

// The handler of a registration, if it is still there.
ShortcutHandler shortcut_handler_of(ShortcutShared& s, uint32_t id);
// Runs it with the activation's token; false when the registration has gone meanwhile.
bool shortcut_handler_run(ShortcutShared& s, uint32_t id, void* state, std::optional<std::string> token);

// Removes the handlers installed at or before the generation.
void shortcut_handlers_trim(ShortcutShared& s, uint64_t generation);

// The next registration id (1 … 4294967294), none once they are spent.
std::optional<uint32_t> shortcut_next_id();

}  // namespace zarn
