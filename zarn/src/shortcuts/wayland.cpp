/*
 * Registers global shortcuts through the desktop portal over D-Bus, keeping the connection on one
 * dedicated thread. A caller's request travels to that thread as a command through a poll channel;
 * the thread runs it against the portal and answers through the command's promise, on which the
 * caller blocks. The same thread receives activation signals, checks their sender and session, and
 * passes them to the callback. Setup comes first: the spawning function waits for the thread's
 * report and hands out a backend only if that report holds no error. An empty ShortcutStatus means
 * success throughout.
 */
#include "zarn/src/shortcuts/wayland.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn-base/src/os_thread.h"
#include "zarn-base/src/poll_channel.h"
#include "zarn/src/platform/bus_executor.h"
#include "zarn/src/platform/portal_owner.h"

namespace zarn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";
// The rule names no sender, so on_signal compares each message with the portal's current owner
// itself.
constexpr const char* kActivatedMatch =
    "type='signal',path='/org/freedesktop/portal/desktop',interface='org.freedesktop.portal.GlobalShortcuts',"
    "member='Activated'";
// Limits for the whole of set_up, for one portal request including its Response, and for a single
// Close call.
constexpr auto kSetupLimit = 5s;
constexpr auto kRequestLimit = 120s;
constexpr auto kCloseLimit = 5s;

using PortalResults = std::map<std::string, sdbus::Variant>;

// One unit of work for the portal thread. `shortcut` is read only when `bind` is true; an
// unregister carries a default one. A command destroyed without an answer breaks its promise, and
// the waiting future then throws.
struct PortalCommand {
  bool bind = true;
  Shortcut shortcut;
  uint32_t id = 0;
  std::promise<ShortcutStatus> reply;
};

template <class T>
using Outcome = std::variant<T, ShortcutError>;

ShortcutError disconnected() { return shortcut_error::Backend{"portal disconnected"}; }
ShortcutError timed_out() { return shortcut_error::Backend{"portal request timed out"}; }

ShortcutError mapped(const sdbus::Error& e) { return portal_error_from_dbus(e.getName(), e.getMessage()); }

// The result is at least 1: sdbus-c++ takes a timeout of 0 as "use the default", so a call made
// after the deadline would otherwise wait for that default instead of failing almost at once.
uint64_t usec_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
  return left > 0 ? uint64_t(left) : 1;
}

// Serves the connection until `done` holds or the deadline passes; false at the deadline or
// when the connection is gone.
template <class F>
bool pump_until(sdbus::IConnection& bus, Clock::time_point deadline, F done) {
  for (;;) {
    if (done()) return true;
    try {
      // `done` is tested after each message, so messages queued behind the awaited one stay there
      // for a later round.
      while (bus.processPendingRequest())
        if (done()) return true;
    } catch (...) {
      return false;
    }
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    sdbus::IConnection::PollData data{};
    try {
      data = bus.getEventLoopPollData();
    } catch (...) {
      return false;
    }
    // The added millisecond makes up for the cast rounding down: with 0.4 ms left the count is 0,
    // and poll would return at once and spin until the deadline. A negative bus timeout means that
    // the bus has no timer of its own to shorten the wait.
    int timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()) + 1;
    const int bus_timeout = data.getPollTimeout();
    if (bus_timeout >= 0) timeout = std::min(timeout, bus_timeout);
    pollfd p{data.fd, data.events, 0};
    // An interrupted poll goes round again, where `done` and the deadline are both tested afresh.
    if (::poll(&p, 1, timeout) < 0 && errno != EINTR) return false;
  }
}

// State that lives on the portal thread's stack and is used from that thread alone, so it needs no
// lock. Declaration order counts: members are destroyed in reverse, so the match slot, the proxy
// and the owner go before the bus they were made from.
struct PortalThread {
  std::unique_ptr<sdbus::IConnection> bus;
  std::unique_ptr<PortalOwner> owner;
  std::unique_ptr<sdbus::IProxy> proxy;
  sdbus::Slot activated;
  std::unordered_map<uint32_t, std::string> sessions;  // registration id → session handle
  ShortcutActivated on_activated;
  bool serving = false;  // a command runs: signals wait for its end
  // Signals accepted during a command, in order of arrival, each as registration id and optional
  // activation token.
  std::deque<std::pair<uint32_t, std::optional<std::string>>> held;

  void deliver(uint32_t id, std::optional<std::string> token) {
    if (on_activated && *on_activated) (*on_activated)(id, std::move(token));
  }

  // Can run from the serving loop or from inside a request that is pumping the bus. The session
  // handle has to equal the one stored for the id, so a signal from a session that has been closed
  // and forgotten, or for an id not yet stored, is dropped.
  void on_signal(sdbus::Message& m) {
    if (!owner->is_owner(m) || m.getMemberName() != "Activated") return;
    sdbus::ObjectPath session;
    std::string shortcut_id;
    uint64_t timestamp = 0;
    PortalResults options;
    try {
      // The reads must follow the order of the signal's arguments; a body of another shape throws
      // and the signal is ignored.
      m >> session >> shortcut_id >> timestamp >> options;
    } catch (...) {
      return;
    }
    std::optional<uint32_t> id = portal_shortcut_id(shortcut_id);
    if (!id) return;
    auto it = sessions.find(*id);
    if (it == sessions.end() || it->second != std::string(session)) return;
    std::optional<std::string> token;
    // The token is an extra: when it is missing or not a string, the activation is still
    // delivered, just without one.
    if (auto t = options.find("activation_token"); t != options.end() && t->second.containsValueOfType<std::string>())
      token = t->second.get<std::string>();
    if (serving)
      held.emplace_back(*id, std::move(token));
    else
      deliver(*id, std::move(token));
  }

  // Best effort, for a request that has already failed on this side. The request object may be
  // gone by now, for instance after a Response that reported a cancel, so errors are swallowed and
  // the outcome stays as it was.
  void close_request(const std::string& path) {
    try {
      auto request = sdbus::createProxy(*bus, kPortalName, path);
      auto call = request->createMethodCall(kRequest, "Close");
      (void)request->callMethod(call, usec_left(Clock::now() + kCloseLimit));
    } catch (...) {
    }
  }

  // One portal request: the Response is subscribed before the call, and a failed request is
  // asked to close.
  template <class Fill>
  Outcome<PortalResults> request(const std::string& token, const char* method, Fill fill) {
    // The path is worked out from our unique name and the token instead of being taken from the
    // method's reply. A Response can be sent before that reply has been read, and a subscription
    // made only then would miss it.
    std::optional<std::string> path = portal_request_path(bus->getUniqueName(), token);
    if (!path) return shortcut_error::Unsupported{};
    std::optional<std::pair<uint32_t, PortalResults>> response;
    // Set when a Response arrives whose body cannot be read, so the wait ends at once instead of
    // running to the request limit.
    bool undecodable = false;
    sdbus::Slot subscription;
    try {
      const std::string rule = "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" +
                               *path + "'";
      subscription = bus->addMatch(rule, [&, expected = *path](sdbus::Message& m) {
        // Only the first Response counts. Path and member are compared again here although the
        // rule names them; the sender can only be checked here.
        if (response || !owner->is_owner(m) || m.getPath() != expected || m.getMemberName() != "Response") return;
        try {
          uint32_t code = 0;
          PortalResults results;
          m >> code >> results;
          response.emplace(code, std::move(results));
        } catch (...) {
          undecodable = true;
        }
      });
    } catch (const sdbus::Error& e) {
      return mapped(e);
    }
    // One deadline spans the method call and the wait for the Response, so the second gets
    // whatever time the first has left.
    const Clock::time_point deadline = Clock::now() + kRequestLimit;
    Outcome<PortalResults> outcome = shortcut_error::Backend{""};
    try {
      auto call = proxy->createMethodCall(kShortcuts, method);
      fill(call);
      auto reply = proxy->callMethod(call, usec_left(deadline));
      sdbus::ObjectPath handle;
      reply >> handle;
      // With any other handle the subscription would be listening on the wrong path and the wait
      // could only time out, so the request fails right away.
      if (std::string(handle) != *path) {
        outcome = shortcut_error::Backend{"portal returned an unexpected request path"};
      } else if (!pump_until(*bus, deadline, [&] { return response.has_value() || undecodable; })) {
        // pump_until returns false both at the deadline and on a lost connection; the clock tells
        // the two apart.
        outcome = Clock::now() >= deadline ? timed_out() : disconnected();
      } else if (undecodable) {
        outcome = shortcut_error::Backend{"portal response could not be read"};
      } else if (response->first == 0) {
        outcome = std::move(response->second);
      } else if (response->first == 1) {
        // The portal sends code 1 when the user cancelled and 0 on success. Other codes are
        // reported by number, as in "portal response 2".
        outcome = shortcut_error::PermissionDeclined{};
      } else {
        outcome = shortcut_error::Backend{"portal response " + std::to_string(response->first)};
      }
    } catch (const sdbus::Error& e) {
      // An error thrown once the deadline has passed is reported as a timeout, whatever its D-Bus
      // name.
      outcome = Clock::now() >= deadline ? timed_out() : mapped(e);
    }
    // The handler writes to locals of this call, so the match ends here, before close_request uses
    // the bus again.
    subscription = sdbus::Slot{};
    if (std::holds_alternative<ShortcutError>(outcome)) close_request(*path);
    return outcome;
  }

  // Both D-Bus error names for a reply that did not come turn into the same timeout error. An
  // empty result means the portal confirmed the Close, which serve needs to know before it forgets
  // the handle.
  ShortcutStatus close_session(const std::string& handle) {
    try {
      auto session = sdbus::createProxy(*bus, kPortalName, handle);
      auto call = session->createMethodCall(kSession, "Close");
      (void)session->callMethod(call, usec_left(Clock::now() + kCloseLimit));
      return std::nullopt;
    } catch (const sdbus::Error& e) {
      if (e.getName() == "org.freedesktop.DBus.Error.Timeout" || e.getName() == "org.freedesktop.DBus.Error.NoReply")
        return timed_out();
      return mapped(e);
    } catch (...) {
      return disconnected();
    }
  }

  // Gives the shortcut a session of its own in two requests: CreateSession yields the handle, and
  // BindShortcuts attaches the shortcut to it. The returned handle is the only way to close the
  // session later, so when binding fails the session is closed here, before the handle is lost.
  Outcome<std::string> bind_shortcut(Shortcut s, uint32_t id) {
    const std::string n = std::to_string(id);
    // Tokens become elements of D-Bus object paths, which allow only letters, digits and
    // underscores. Id 7 gives zarn_7_create, zarn_7_session and, further down, zarn_7_bind.
    const std::string create = "zarn_" + n + "_create", session_token = "zarn_" + n + "_session";
    Outcome<PortalResults> created = request(create, "CreateSession", [&](sdbus::MethodCall& call) {
      call << PortalResults{{"handle_token", sdbus::Variant(create)}, {"session_handle_token", sdbus::Variant(session_token)}};
    });
    if (auto* e = std::get_if<ShortcutError>(&created)) return *e;
    PortalResults& results = std::get<PortalResults>(created);
    auto h = results.find("session_handle");
    if (h == results.end()) return shortcut_error::Backend{"portal omitted session_handle"};
    std::string handle;
    try {
      // The handle is accepted as an object path or as a plain string; a value of another type
      // makes `get` throw, which ends as a Backend error.
      if (h->second.containsValueOfType<sdbus::ObjectPath>())
        handle = h->second.get<sdbus::ObjectPath>();
      else
        handle = sdbus::ObjectPath(h->second.get<std::string>());  // checked as an object path on use
    } catch (const sdbus::Error& e) {
      return shortcut_error::Backend{bus_error_text(e)};
    }
    if (handle.empty() || handle[0] != '/') return shortcut_error::Backend{"portal gave an invalid session_handle"};
    const std::string bind = "zarn_" + n + "_bind";
    using Entry = sdbus::Struct<std::string, PortalResults>;
    Outcome<PortalResults> bound = request(bind, "BindShortcuts", [&](sdbus::MethodCall& call) {
      std::vector<Entry> list;
      // The portal knows the shortcut by the registration id in decimal, which on_signal parses
      // back into a number. The trigger is only a preference, and the desktop may assign a
      // different one.
      list.push_back(Entry{n, PortalResults{{"description", sdbus::Variant("Shortcut " + shortcut_trigger_text(s))},
                                            {"preferred_trigger", sdbus::Variant(shortcut_portal_trigger(s))}}});
      call << sdbus::ObjectPath(handle) << list << std::string() << PortalResults{{"handle_token", sdbus::Variant(bind)}};
    });
    if (auto* e = std::get_if<ShortcutError>(&bound)) {
      (void)close_session(handle);
      return *e;
    }
    PortalResults& br = std::get<PortalResults>(bound);
    // A successful Response does not yet prove the bind: its list names the shortcuts that were
    // bound, and ours must be among them. A missing or unreadable list counts as not bound.
    bool found = false;
    if (auto list = br.find("shortcuts"); list != br.end()) {
      try {
        for (const Entry& e : list->second.get<std::vector<Entry>>())
          if (std::get<0>(e) == n) {
            found = true;
            break;
          }
      } catch (...) {
        found = false;
      }
    }
    if (!found) {
      // The desktop bound nothing under our id.
      (void)close_session(handle);
      return shortcut_error::PermissionDeclined{};
    }
    return handle;
  }

  // Runs one command to its end. Requests pump the bus, so activations of other shortcuts can
  // arrive halfway; they wait in `held` until the reply has been set and are then delivered in
  // order. A new id enters `sessions` only after its bind has returned, so a signal for it before
  // that point is dropped, not held.
  void serve(PortalCommand c) {
    serving = true;
    ShortcutStatus answer;
    if (c.bind) {
      Outcome<std::string> bound = bind_shortcut(c.shortcut, c.id);
      if (auto* handle = std::get_if<std::string>(&bound))
        sessions[c.id] = *handle;
      else
        answer = std::get<ShortcutError>(bound);
    } else if (auto it = sessions.find(c.id); it == sessions.end()) {
      answer = shortcut_error::UnknownRegistration{};
    } else {
      answer = close_session(it->second);
      if (!answer) sessions.erase(c.id);  // a failed Close keeps it for another try
    }
    try {
      c.reply.set_value(std::move(answer));
    } catch (...) {
    }
    serving = false;
    while (!held.empty()) {
      auto [id, token] = std::move(held.front());
      held.pop_front();
      deliver(id, std::move(token));
    }
  }

  // Runs every step against one deadline. The order matters: the bus must exist before anything is
  // built on it, and `owner` must be set before the match is added, because on_signal dereferences
  // it.
  ShortcutStatus set_up() {
    const Clock::time_point deadline = Clock::now() + kSetupLimit;
    auto connected = bus_connect_session(deadline);
    if (!connected) return shortcut_error::Unsupported{};
    bus = std::move(*connected);
    auto followed = PortalOwner::follow(*bus, deadline);
    if (!followed) return shortcut_error::Unsupported{};
    owner = std::move(*followed);
    try {
      proxy = sdbus::createProxy(*bus, kPortalName, kPortalPath);
    } catch (const sdbus::Error& e) {
      return mapped(e);
    }
    // Reading the version property shows whether the portal offers this interface at all. The
    // number itself is not used, only that it arrived as a uint32.
    bool serves = false;
    Status read = bus_call_within(*bus, deadline, [&] {
      sdbus::Variant version;
      proxy->callMethod("Get").onInterface("org.freedesktop.DBus.Properties")
          .withArguments(std::string(kShortcuts), std::string("version"))
          .storeResultsTo(version);
      serves = version.containsValueOfType<uint32_t>();
    });
    if (!read || !serves) return shortcut_error::Unsupported{};
    try {
      activated = bus->addMatch(kActivatedMatch, [this](sdbus::Message& m) { on_signal(m); });
    } catch (const sdbus::Error& e) {
      return mapped(e);
    }
    // A setup that succeeded too late is treated as failed.
    if (Clock::now() >= deadline) return shortcut_error::Unsupported{};
    return std::nullopt;
  }

  // Sessions are closed while the bus still works; then the match, the proxy and the owner are
  // released before the bus under them. It also runs after a set_up that stopped early: `sessions`
  // is empty then, so a null bus is not touched.
  void shut_down() {
    for (const auto& [id, handle] : sessions) (void)close_session(handle);
    sessions.clear();
    activated = sdbus::Slot{};
    proxy.reset();
    owner.reset();
    bus.reset();
  }
};

// Body of the portal thread. The setup result goes out through `report` before any command is
// served, because the spawning thread is blocked on it.
void portal_thread_main(std::promise<ShortcutStatus> report, std::shared_ptr<PollReceiver<PortalCommand>> commands,
                        ShortcutActivated on_activated) {
  PortalThread t;
  t.on_activated = std::move(on_activated);
  ShortcutStatus started;
  try {
    started = t.set_up();
  } catch (const std::exception& e) {
    started = shortcut_error::Backend{e.what()};
  }
  // Taken now, because `started` is moved into the promise next.
  const bool ok = !started;
  try {
    report.set_value(std::move(started));
  } catch (...) {
  }
  if (!ok) {
    t.shut_down();
    return;
  }
  try {
    (void)bus_serve(*t.bus, *commands, [&](PortalCommand c) { t.serve(std::move(c)); });
  } catch (...) {
  }
  // Commands still queued are dropped with the queue: their senders read "portal disconnected".
  commands.reset();
  // Comes after the queue is released, so senders of dropped commands need not wait for the
  // session closes, each of which may take up to 5 seconds.
  t.shut_down();
}

// The caller's side of the channel. Calls block until the portal thread answers, and a
// registration makes two requests with a limit of 120 seconds each. `ended_` is shared because the
// detached thread may set it after this object is gone.
class PortalBackend final : public ShortcutBackend {
 public:
  PortalBackend(PollSender<PortalCommand> sender, OsThread thread, std::shared_ptr<std::atomic<bool>> ended)
      : sender_(std::move(sender)), thread_(std::move(thread)), ended_(std::move(ended)) {}
  ~PortalBackend() override {
    // The thread closes its sessions and its connection on its own: the UI thread does not wait
    // for their Close calls.
    sender_.reset();
    // The thread can go on alone, since it owns or shares everything it uses: its PortalThread,
    // the receiver, the callback and the flag.
    thread_.detach();
  }
  ShortcutStatus register_shortcut(uint32_t id, Shortcut s) override { return send(true, id, s); }
  ShortcutStatus unregister_shortcut(uint32_t id) override { return send(false, id, Shortcut{}); }
  bool alive() const override { return !ended_->load(); }

 private:
  ShortcutStatus send(bool bind, uint32_t id, Shortcut s) {
    if (!sender_) return shortcut_error::AppNotRunning{};
    PortalCommand c;
    c.bind = bind;
    c.shortcut = s;
    c.id = id;
    // The future has to be taken before the send, as the promise moves away with the command.
    std::future<ShortcutStatus> answer = c.reply.get_future();
    if (!sender_->send(std::move(c))) return disconnected();
    try {
      return answer.get();
    } catch (...) {
      return disconnected();  // the thread ended without answering
    }
  }

  // Optional so that the destructor can drop the sender before it detaches the thread.
  std::optional<PollSender<PortalCommand>> sender_;
  OsThread thread_;
  std::shared_ptr<std::atomic<bool>> ended_;
};

}  // namespace

std::optional<std::string> portal_request_path(std::string_view unique_name, std::string_view token) {
  if (unique_name.empty()) return std::nullopt;
  // Request paths carry the caller's name without its leading colon and with dots as underscores,
  // because neither character is allowed in a path element.
  size_t start = unique_name.find_first_not_of(':');
  std::string element(start == std::string_view::npos ? std::string_view() : unique_name.substr(start));
  std::replace(element.begin(), element.end(), '.', '_');
  return std::string(kPortalPath) + "/request/" + element + "/" + std::string(token);
}

// Errors with a counterpart of their own map to it, and the names that mean the portal or its
// interface is absent become Unsupported. The rest keep both parts: "Failed" with "no reply" reads
// "Failed: no reply".
ShortcutError portal_error_from_dbus(std::string_view name, std::string_view text) {
  if (name == "org.freedesktop.portal.Error.Exists") return shortcut_error::AlreadyRegistered{};
  if (name == "org.freedesktop.portal.Error.NotAllowed" || name == "org.freedesktop.portal.Error.Cancelled")
    return shortcut_error::PermissionDeclined{};
  if (name == "org.freedesktop.portal.Error.InvalidArgument") return shortcut_error::InvalidAccelerator{std::string(text)};
  for (std::string_view unsupported :
       {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownObject",
        "org.freedesktop.DBus.Error.UnknownInterface"})
    if (name == unsupported) return shortcut_error::Unsupported{};
  return shortcut_error::Backend{std::string(name) + ": " + std::string(text)};
}

std::optional<uint32_t> portal_shortcut_id(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Testing after each digit keeps `v` at 42949672959 or less before the test, so 64 bits do not
    // overflow however long the text is. "4294967295" is accepted, "4294967296" is not, and "007"
    // reads as 7.
    if (v > 4294967295u) return std::nullopt;
  }
  return uint32_t(v);
}

// Blocks until set_up has reported, so the caller gets either a backend ready for commands or the
// reason there is none. After a failed start the thread is joined here; after a good one it
// belongs to the PortalBackend.
ShortcutSpawned portal_backend_spawn(ShortcutActivated on_activated) {
  auto channel = poll_channel<PortalCommand>();
  if (!channel) return shortcut_error::Backend{channel.error()};
  auto receiver = std::make_shared<PollReceiver<PortalCommand>>(std::move(channel->receiver));
  std::promise<ShortcutStatus> report;
  std::future<ShortcutStatus> started = report.get_future();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // A promise can only be moved; holding it through a shared_ptr keeps the lambda copyable.
  auto thread = os_thread_start("zarn-shortcuts-portal", kDefaultThreadStack,
                                [report = std::make_shared<std::promise<ShortcutStatus>>(std::move(report)), receiver,
                                 on_activated, ended]() mutable {
                                  portal_thread_main(std::move(*report), std::move(receiver), on_activated);
                                  // Set after the thread has closed its sessions and its bus; from
                                  // then on alive() returns false.
                                  ended->store(true);
                                });
  if (!thread) return shortcut_error::Backend{thread.error()};
  ShortcutStatus outcome;
  try {
    outcome = started.get();
  } catch (...) {
    outcome = shortcut_error::Unsupported{};  // the thread ended without a word
  }
  if (outcome) {
    thread->join();
    return *outcome;
  }
  return ShortcutBackendPtr(
      std::make_unique<PortalBackend>(std::move(channel->sender), std::move(*thread), std::move(ended)));
}

}  // namespace zarn
