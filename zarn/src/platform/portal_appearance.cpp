/*
 * Keeps the desktop's colour scheme in one atomic cell, fed by a detached thread that reads the
 * portal's setting and then follows its change signal. The first question about the theme starts
 * that thread and waits briefly for its first value. A later change is stored in the cell and
 * reported to the registered windows through their callbacks. The cell is read without a lock; the
 * list of windows is guarded by its mutex.
 */
#include "zarn/src/platform/portal_appearance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "zarn-base/src/os_thread.h"
#include "zarn-base/src/poll_channel.h"
#include "zarn/src/platform/bus_executor.h"
#include "zarn/src/platform/portal_owner.h"

namespace zarn {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kChangedMatch =
    "type='signal',path='/org/freedesktop/portal/desktop',interface='org.freedesktop.portal.Settings',"
    "member='SettingChanged'";
// One deadline for the connection, the owner lookup, the subscription and both reads together, not
// for each.
constexpr auto kStartLimit = 10s;
// The longest the UI thread is held up for the first value.
constexpr auto kFirstWait = 100ms;
constexpr size_t kThreadStack = size_t{2} << 20;

// 0 means no preference, 1 dark and 2 light; other numbers are stored as 0.
std::atomic<uint8_t> colour_scheme_cell{0};

// Never destroyed: the reader thread is detached and may still run while the process exits.
std::mutex& registry_mutex() {
  static auto* mu = new std::mutex;
  return *mu;
}
// Use only with registry_mutex held. The pointers are weak, so being listed does not keep a
// window's callback alive.
std::vector<std::weak_ptr<const std::function<void()>>>& registry() {
  static auto* windows = new std::vector<std::weak_ptr<const std::function<void()>>>;
  return *windows;
}

// The start signal; the thread's end counts as one.
struct StartSignal {
  std::mutex mu;
  std::condition_variable cv;
  // Stays true once set, so a wait that begins after the signal returns at once.
  bool sent = false;
  void send() {
    {
      std::lock_guard lock(mu);
      sent = true;
    }
    cv.notify_all();
  }
};

// Sends on every way out of the thread's function, so an early failure does not leave the UI
// thread waiting out its full limit.
struct SignalOnExit {
  std::shared_ptr<StartSignal> s;
  ~SignalOnExit() { s->send(); }
};

std::optional<sdbus::Variant> read_setting(sdbus::IConnection& bus, sdbus::IProxy& settings, BusDeadline deadline,
                                           const char* method) {
  sdbus::Variant value;
  Status read = bus_call_within(bus, deadline, [&] {
    settings.callMethod(method)
        .onInterface(kSettings)
        .withArguments(std::string(kNamespace), std::string(kKey))
        .storeResultsTo(value);
  });
  if (!read) return std::nullopt;
  return value;
}

void appearance_portal_run(const std::shared_ptr<StartSignal>& start) {
  SignalOnExit at_exit{start};
  const BusDeadline deadline = std::chrono::steady_clock::now() + kStartLimit;
  auto connected = bus_connect_session(deadline);
  if (!connected) return;
  std::unique_ptr<sdbus::IConnection> bus = std::move(*connected);
  std::unique_ptr<PortalOwner> owner;
  std::unique_ptr<sdbus::IProxy> settings;
  sdbus::Slot changed;
  {
    auto followed = PortalOwner::follow(*bus, deadline);
    if (!followed) return;
    owner = std::move(*followed);
    PortalOwner* who = owner.get();
    Status subscribed = bus_call_within(*bus, deadline, [&] {
      settings = sdbus::createProxy(*bus, kPortalName, kPortalPath);
      // Subscribed before the first read, so a change that comes between the two is not missed.
      // The callback holds a bare pointer to the owner, so this slot must be gone before the owner
      // is.
      changed = bus->addMatch(kChangedMatch, [who](sdbus::Message& m) {
        // Only the portal's current owner speaks for the desktop.
        if (!who->is_owner(m) || m.getMemberName() != "SettingChanged") return;
        // A message of another shape is ignored; its exception must not travel out through the bus
        // library.
        try {
          std::string ns, key;
          sdbus::Variant value;
          m >> ns >> key >> value;
          if (ns == kNamespace && key == kKey) color_scheme_store(value);
        } catch (...) {
        }
      });
    });
    if (!subscribed) return;
  }
  std::optional<sdbus::Variant> value = read_setting(*bus, *settings, deadline, "ReadOne");
  // The older method wraps the value in one more variant; the store unwraps it.
  if (!value) value = read_setting(*bus, *settings, deadline, "Read");
  if (value) color_scheme_store(*value);
  start->send();
  if (std::chrono::steady_clock::now() >= deadline) return;
  // Follows the changes until the connection goes; nothing is ever sent on this inbox.
  auto inbox = poll_channel<int>();
  if (!inbox) return;
  (void)bus_serve(*bus, inbox->receiver, [](int) {});
  // Released in the reverse order of creation while the connection still exists. The early returns
  // get the same order from the order of the declarations.
  changed = sdbus::Slot{};
  settings.reset();
  owner.reset();
}

}  // namespace

uint8_t colour_scheme() { return colour_scheme_cell.load(); }

void color_scheme_store(const sdbus::Variant& value) {
  sdbus::Variant v = value;
  uint32_t scheme = 0;
  try {
    // Unwraps nested variants on a copy; the bound of 64 keeps a deeply nested message from
    // holding the loop, and what is still wrapped then is dropped by the type check.
    for (int depth = 0; depth < 64 && v.containsValueOfType<sdbus::Variant>(); ++depth) v = v.get<sdbus::Variant>();
    if (!v.containsValueOfType<uint32_t>()) return;
    scheme = v.get<uint32_t>();
  } catch (...) {
    return;
  }
  const uint8_t stored = scheme <= 2 ? uint8_t(scheme) : 0;
  // Storing the value already held ends here, so windows are called only on a real change.
  if (colour_scheme_cell.exchange(stored) == stored) return;
  std::lock_guard lock(registry_mutex());
  // The callbacks run on the storing thread with the registry locked, so one must not call
  // window_prefers_dark with a window: that takes the same mutex.
  for (const auto& weak : registry())
    if (auto window = weak.lock(); window && *window) (*window)();
}

void appearance_portal_start() {
  static bool started = false;  // UI thread only
  if (started) return;
  // Set before the thread is made, so a failed start is not tried again.
  started = true;
  auto start = std::make_shared<StartSignal>();
  auto thread = os_thread_start("zarn-appearance-portal", kThreadStack, [start] { appearance_portal_run(start); });
  if (!thread) return;
  thread->detach();
  std::unique_lock lock(start->mu);
  // On a time-out the caller goes on with the cell as it is, and a value that comes later reaches
  // the windows through their callbacks. The thread shares ownership of the signal, so it may send
  // after this function has returned.
  start->cv.wait_for(lock, kFirstWait, [&] { return start->sent; });
}

bool window_prefers_dark(const AppearanceWindow& window, const std::optional<std::string>& theme_override) {
  if (window) {
    // Registration comes before the override is looked at and before the portal starts, so a
    // window with a fixed theme is called on changes too. Entries of windows that are gone are
    // swept out here.
    std::lock_guard lock(registry_mutex());
    std::erase_if(registry(), [](const auto& w) { return w.expired(); });
    registry().push_back(window);
  }
  if (theme_override == "dark") return true;
  if (theme_override == "light") return false;
  // The window layer reports no theme of its own here.
  appearance_portal_start();
  // No preference counts as dark; only an explicit 2 gives light.
  return colour_scheme() != 2;
}

// None means there is nothing to apply: either the override fixes the theme or the desktop states
// no preference. Here 0 is not turned into dark, unlike in window_prefers_dark.
std::optional<bool> desktop_dark_for_redraw(const std::optional<std::string>& theme_override) {
  if (theme_override == "dark" || theme_override == "light") return std::nullopt;
  appearance_portal_start();
  const uint8_t v = colour_scheme();
  if (v == 1) return true;
  if (v == 2) return false;
  return std::nullopt;
}

}  // namespace zarn
