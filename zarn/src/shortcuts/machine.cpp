/*
 * Takes one event, lets decide turn it into effects, then carries those out in order and feeds
 * each back-end answer in as a new event. A first registration from Disconnected thus passes
 * through Register, Connect, Connected, BackendRegister, Registered and Claim in nested calls of
 * shortcut_machine_handle. The decision step changes the machine's state, while spawning,
 * registering and the claimed list are left to the executor. That list is shared by the machines
 * of the process under its own mutex, and lets one refuse a chord another holds.
 */
#include "zarn/src/shortcuts/machine.h"

#include <algorithm>
#include <utility>

#include "zarn-base/src/log.h"

namespace zarn {
namespace {

namespace effect {
struct Reply {
  ShortcutStatus result;
};
struct Connect {
  uint32_t id;
  Shortcut shortcut;
};
struct BackendRegister {
  uint32_t id;
  Shortcut shortcut;
};
struct BackendUnregister {
  uint32_t id;
};
struct Claim {
  uint32_t id;
  Shortcut shortcut;
};
struct Release {
  uint32_t id;
};
// Carries the table itself, because the state it was moved from has been replaced by the time the
// effect runs.
struct ReleaseAll {
  ShortcutTable table;
};
struct DropBackend {
  ShortcutBackendPtr backend;
};
// The registration again, from Disconnected, its claims looked at anew.
struct Redo {
  uint32_t id;
  Shortcut shortcut;
};
}  // namespace effect

using Effect = std::variant<effect::Reply, effect::Connect, effect::BackendRegister, effect::BackendUnregister,
                            effect::Claim, effect::Release, effect::ReleaseAll, effect::DropBackend, effect::Redo>;

struct Claimed {
  uint32_t id;
  Shortcut shortcut;
};

std::mutex& claimed_mutex() {
  static std::mutex mu;
  return mu;
}
// Read and written with claimed_mutex held, since machines under different engine locks share it.
std::vector<Claimed>& claimed_list() {
  static std::vector<Claimed> list;
  return list;
}

bool table_holds(const ShortcutTable& t, Shortcut s) {
  return std::any_of(t.begin(), t.end(), [&](const auto& e) { return e.second == s; });
}

ShortcutStatus fail(ShortcutError e) { return ShortcutStatus(std::move(e)); }

// Uses push_back because a braced initializer list would copy the effect, and with it whatever the
// effect owns.
std::vector<Effect> one(Effect e) {
  std::vector<Effect> v;
  v.push_back(std::move(e));
  return v;
}

// The decision step: what an event asks for in the current state. Changes the state only where
// the table says "becomes".
std::vector<Effect> decide(ShortcutMachine& m, ShortcutEvent& event) {
  using namespace shortcut_event;
  namespace st = machine_state;
  // Both pointers reach into m.state. Assigning another state destroys what they point to, so each
  // branch below moves out what it still needs first.
  auto* offline = std::get_if<st::Offline>(&m.state);
  auto* connected = std::get_if<st::Connected>(&m.state);
  if (auto* e = std::get_if<Register>(&event)) {
    if (offline) {
      // The claimed flag plays no part here: offline chords are never put on the claimed list, so
      // two offline machines may hold the same one.
      if (table_holds(offline->pending, e->shortcut)) return one(effect::Reply{fail(shortcut_error::AlreadyRegistered{})});
      offline->pending[e->id] = e->shortcut;
      return {};
    }
    if (connected && !connected->backend->alive()) {
      // A back end whose thread died holds nothing: start afresh rather than fail every
      // registration from now on.
      ShortcutBackendPtr b = std::move(connected->backend);
      ShortcutTable table = std::move(connected->registered);
      m.state = st::Disconnected{};
      std::vector<Effect> v;
      v.push_back(effect::DropBackend{std::move(b)});
      v.push_back(effect::ReleaseAll{std::move(table)});
      // Must come after ReleaseAll. The event's claimed flag may stem from this machine's own old
      // claims, and a new look at the list before they are gone would refuse the chord again.
      v.push_back(effect::Redo{e->id, e->shortcut});
      return v;
    }
    if (connected) {
      if (e->claimed || table_holds(connected->registered, e->shortcut))
        return one(effect::Reply{fail(shortcut_error::AlreadyRegistered{})});
      // The table stays as it is until the back end agrees and Registered arrives, so a refusal
      // leaves no entry to undo.
      return one(effect::BackendRegister{e->id, e->shortcut});
    }
    if (e->claimed) return one(effect::Reply{fail(shortcut_error::AlreadyRegistered{})});
    return one(effect::Connect{e->id, e->shortcut});
  }
  if (auto* e = std::get_if<shortcut_event::Connected>(&event)) {
    // Whatever state was there goes; a new connection starts with an empty table.
    m.state = st::Connected{std::move(e->backend), {}};
    return one(effect::BackendRegister{e->id, e->shortcut});
  }
  if (auto* e = std::get_if<Registered>(&event)) {
    if (!connected) return {};
    connected->registered[e->id] = e->shortcut;
    return one(effect::Claim{e->id, e->shortcut});
  }
  if (auto* e = std::get_if<Failed>(&event)) {
    // A back end with nothing registered is not kept: when the very first chord is refused the
    // connection goes too, while with one chord already accepted it stays and just the error is
    // answered.
    if (connected && connected->registered.empty()) {
      ShortcutBackendPtr b = std::move(connected->backend);
      m.state = st::Disconnected{};
      std::vector<Effect> v;
      v.push_back(effect::DropBackend{std::move(b)});
      v.push_back(effect::Reply{fail(std::move(e->error))});
      return v;
    }
    return one(effect::Reply{fail(std::move(e->error))});
  }
  if (auto* e = std::get_if<Unregister>(&event)) {
    if (offline) {
      if (offline->pending.erase(e->id) == 0) return one(effect::Reply{fail(shortcut_error::UnknownRegistration{})});
      return {};
    }
    // The entry is erased on Unregistered, not here; if the back end refuses, the chord stays both
    // registered and claimed.
    if (connected && connected->registered.count(e->id)) return one(effect::BackendUnregister{e->id});
    return one(effect::Reply{fail(shortcut_error::UnknownRegistration{})});
  }
  if (auto* e = std::get_if<Unregistered>(&event)) {
    if (!connected) return {};
    connected->registered.erase(e->id);
    std::vector<Effect> v;
    v.push_back(effect::Release{e->id});
    // The last chord takes the connection with it: with ids 5 and 6 registered, removing 5 keeps
    // the back end and removing 6 drops it.
    if (connected->registered.empty()) {
      ShortcutBackendPtr b = std::move(connected->backend);
      m.state = st::Disconnected{};
      v.push_back(effect::DropBackend{std::move(b)});
    }
    return v;
  }
  // Shutdown.
  if (offline) {
    offline->pending.clear();
    return {};
  }
  if (connected) {
    ShortcutBackendPtr b = std::move(connected->backend);
    ShortcutTable table = std::move(connected->registered);
    m.state = st::Disconnected{};
    std::vector<Effect> v;
    v.push_back(effect::DropBackend{std::move(b)});
    v.push_back(effect::ReleaseAll{std::move(table)});
    return v;
  }
  // Already disconnected, so a repeated shutdown does nothing. The engine's destructor depends on
  // this when teardown has shut the machine down before it.
  return {};
}

ShortcutBackend& connected_backend(ShortcutMachine& m) {
  auto* c = std::get_if<machine_state::Connected>(&m.state);
  if (!c || !c->backend) fatal("internal error: entered unreachable code: the machine only asks a connected engine");
  return *c->backend;
}

}  // namespace

// The event is taken by value because decide moves the back end or the error out of it.
ShortcutStatus shortcut_machine_handle(ShortcutMachine& m, ShortcutEvent event) {
  // Empty means success, so an event whose effects set no reply, such as Registered with its
  // Claim, counts as having succeeded.
  ShortcutStatus reply;
  for (Effect& e : decide(m, event)) {
    if (auto* r = std::get_if<effect::Reply>(&e)) {
      reply = std::move(r->result);
    } else if (auto* c = std::get_if<effect::Connect>(&e)) {
      ShortcutSpawned spawned = m.spawn ? m.spawn(m.portal, m.on_activated)
                                        : ShortcutSpawned(shortcut_error::Unsupported{});
      if (auto* b = std::get_if<ShortcutBackendPtr>(&spawned))
        reply = shortcut_machine_handle(m, shortcut_event::Connected{std::move(*b), c->id, c->shortcut});
      else
        reply = std::get<ShortcutError>(std::move(spawned));  // stays Disconnected: the next one tries again
    } else if (auto* r = std::get_if<effect::BackendRegister>(&e)) {
      // Runs with the caller's engine lock held, for as long as the back end takes to answer.
      ShortcutStatus answer = connected_backend(m).register_shortcut(r->id, r->shortcut);
      reply = answer ? shortcut_machine_handle(m, shortcut_event::Failed{std::move(*answer)})
                     : shortcut_machine_handle(m, shortcut_event::Registered{r->id, r->shortcut});
    } else if (auto* u = std::get_if<effect::BackendUnregister>(&e)) {
      ShortcutStatus answer = connected_backend(m).unregister_shortcut(u->id);
      reply = answer ? std::move(answer) : shortcut_machine_handle(m, shortcut_event::Unregistered{u->id});
    } else if (auto* c = std::get_if<effect::Claim>(&e)) {
      std::lock_guard lock(claimed_mutex());
      claimed_list().push_back({c->id, c->shortcut});
    } else if (auto* r = std::get_if<effect::Release>(&e)) {
      std::lock_guard lock(claimed_mutex());
      // The id alone is enough to find the claim, as ids come from one counter for the whole
      // process.
      std::erase_if(claimed_list(), [&](const Claimed& c) { return c.id == r->id; });
    } else if (auto* r = std::get_if<effect::ReleaseAll>(&e)) {
      std::lock_guard lock(claimed_mutex());
      std::erase_if(claimed_list(), [&](const Claimed& c) { return r->table.count(c.id) != 0; });
    } else if (auto* d = std::get_if<effect::DropBackend>(&e)) {
      d->backend.reset();
    } else if (auto* r = std::get_if<effect::Redo>(&e)) {
      reply = shortcut_machine_register(m, r->id, r->shortcut);
    }
  }
  return reply;
}

bool shortcut_claimed(Shortcut s) {
  std::lock_guard lock(claimed_mutex());
  return std::any_of(claimed_list().begin(), claimed_list().end(), [&](const Claimed& c) { return c.shortcut == s; });
}

ShortcutStatus shortcut_machine_register(ShortcutMachine& m, uint32_t id, Shortcut s) {
  // The list's lock is released again before the event is handled, since the Claim effect takes
  // that same non-recursive mutex.
  const bool claimed = shortcut_claimed(s);
  return shortcut_machine_handle(m, shortcut_event::Register{id, s, claimed});
}

void shortcut_machine_shutdown(ShortcutMachine& m) { (void)shortcut_machine_handle(m, shortcut_event::Shutdown{}); }

}  // namespace zarn
