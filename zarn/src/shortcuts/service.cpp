/*
 * Takes shortcut requests from the shared queue into an engine's machine, and finds and runs the
 * handler when an activation comes back. Installation puts a fresh engine in the slot, raises the
 * generation, records the owner and then drains the queue through install_one, where registrations
 * made later end up as well. One id links a chord in the machine's table to its handler in the
 * shared map. Requests, errors, handlers, the owner with the generation, and the engine pointer
 * have a mutex each, and the machine is used under the engine's own.
 */
#include "zarn/src/shortcuts/service.h"

#include <utility>

#include "zarn/src/shortcuts/register_here.h"

#include "zarn-base/src/log.h"
#include "zarn-base/src/os_thread.h"

namespace zarn {
namespace {

constexpr size_t kRegisterStack = size_t{1} << 20;

// The service last installed on this thread: registrations made while the window runs go to it.
thread_local std::weak_ptr<ShortcutShared> installed_here;

// One counter for the process rather than one per service: the claimed list is shared and releases
// by id, so equal ids in two services would drop each other's claims.
std::atomic<uint32_t>& id_counter() {
  static std::atomic<uint32_t> counter{1};
  return counter;
}

void report_failure(ShortcutShared& s, ShortcutError e) {
  // The text is made before the error is moved into the list below.
  log(shortcut_error_text(e));
  std::lock_guard lock(s.error_mutex);
  s.errors.push_back(std::move(e));
}

// Shift alone is not enough: Shift+K has modifiers 4, and 4 & (1 | 2 | 8) is 0, so it fails, while
// a function key passes with no modifier at all.
bool chord_needs_check_passes(Shortcut c) {
  using namespace shortcut_modifier;
  return (c.modifiers & (kCtrl | kAlt | kSuper)) != 0 || shortcut_key_is_function(c.key);
}

void remove_handler(ShortcutShared& s, uint32_t id) {
  std::lock_guard lock(s.handler_mutex);
  s.handlers.erase(id);
}

// One queued request {chord, handler}; answers the failure to report, if any.
ShortcutStatus install_one(ShortcutShared& s, Shortcut chord, ShortcutHandler handler, bool skip_check) {
  // Modifier bits above the four known ones are refused as well: 16 & ~0x0f is 16, not 0.
  if (!shortcut_key_valid(chord.key) || (chord.modifiers & ~0x0f) != 0)
    return ShortcutError(shortcut_error::InvalidAccelerator{"unknown key " + std::to_string(chord.key)});
  if (!skip_check && !chord_needs_check_passes(chord))
    return ShortcutError(
        shortcut_error::InvalidAccelerator{shortcut_trigger_text(chord) + " needs " + "Ctrl, Alt or Super"});
  // An id is spent even if a later step fails; the counter never goes back.
  std::optional<uint32_t> id = shortcut_next_id();
  if (!id) return ShortcutError(shortcut_error::Backend{"shortcut id space exhausted"});
  ShortcutSlot& slot = *s.slot;
  {
    std::lock_guard lock(s.handler_mutex);
    auto generation = std::make_shared<std::atomic<uint64_t>>(0);
    {
      std::lock_guard owner(slot.owner_mutex);
      // This tag decides which trim removes the handler. Installation raises the generation before
      // it drains the queue, so its requests carry the new number.
      generation->store(slot.install_generation);
    }
    // Stored before the chord is registered, because a press may be reported from another thread
    // as soon as the back end has accepted it.
    s.handlers[*id] = ShortcutHandlerEntry{std::move(generation), std::move(handler)};
  }
  std::shared_ptr<const Waker> waker;
  std::shared_ptr<ShortcutEngine> engine;
  {
    std::lock_guard owner(slot.owner_mutex);
    if (!slot.owner) {
      remove_handler(s, *id);
      return ShortcutError(shortcut_error::AppNotRunning{});
    }
    waker = slot.owner->waker;
    std::lock_guard lock(slot.engine_mutex);
    // The copy keeps the engine alive through a registration that may wait a long time with the
    // slot's locks released. If the slot lets go meanwhile, this can be the last reference, and
    // giving it up shuts the machine down.
    engine = slot.engine;
  }
  if (!engine) {
    remove_handler(s, *id);
    return ShortcutError(shortcut_error::AppNotRunning{});
  }
  ShortcutStatus answer;
  {
    std::lock_guard lock(engine->mutex);
    answer = shortcut_machine_register(engine->machine, *id, chord);
  }
  // Called once the machine's lock is free, after a refusal as well as a success.
  if (waker && *waker) (*waker)();
  if (answer) remove_handler(s, *id);
  return answer;
}

// The queued requests in order; with `engine`, only while it is still the installed one.
void install_requests(ShortcutShared& s, std::vector<ShortcutRequest> requests, bool skip,
                      const std::shared_ptr<ShortcutEngine>& engine) {
  for (ShortcutRequest& r : requests) {
    if (engine) {
      // Held for the comparison alone: install_one locks the same non-recursive mutex itself.
      std::lock_guard lock(s.slot->engine_mutex);
      if (s.slot->engine != engine) return;  // torn down or installed again meanwhile
    }
    ShortcutStatus failed;
    // A request queued as an error never reaches the machine; it is reported in its turn among the
    // others.
    if (auto* e = std::get_if<ShortcutError>(&r.chord))
      failed = *e;
    else
      failed = install_one(s, std::get<Shortcut>(r.chord), std::move(r.handler), skip);
    if (failed) report_failure(s, std::move(*failed));
  }
}

}  // namespace

// Takes no lock, as the last reference is gone and nobody else can be using the machine.
ShortcutEngine::~ShortcutEngine() { shortcut_machine_shutdown(machine); }

std::optional<uint32_t> shortcut_next_id() {
  std::atomic<uint32_t>& c = id_counter();
  uint32_t v = c.load();
  // A failed exchange reloads v, so the limit is tested again on each round. The last id given out
  // is 4294967294, which leaves the counter at 4294967295 for good; a plain increment would wrap
  // to 0 and hand out ids twice.
  do {
    if (v == 4294967295u) return std::nullopt;
  } while (!c.compare_exchange_weak(v, v + 1));
  return v;
}

void shortcut_request_queue(ShortcutShared& s, std::variant<Shortcut, ShortcutError> chord, ShortcutHandler handler) {
  std::lock_guard lock(s.request_mutex);
  s.requests.push_back(ShortcutRequest{std::move(chord), std::move(handler)});
}

std::vector<ShortcutError> shortcut_errors(ShortcutShared& s) {
  std::lock_guard lock(s.error_mutex);
  // A copy made under the lock, since a registration thread may still be adding to the list.
  return s.errors;
}

ShortcutService shortcuts_install_with(std::shared_ptr<ShortcutShared> shared, ShortcutPoster post,
                                       std::shared_ptr<const Waker> waker, bool offline, bool portal,
                                       ShortcutSpawn spawn, ShortcutUiPost ui_post) {
  ShortcutShared& s = *shared;
  installed_here = shared;
  auto engine = std::make_shared<ShortcutEngine>();
  engine->machine.state = offline ? MachineState(machine_state::Offline{}) : MachineState(machine_state::Disconnected{});
  engine->machine.portal = portal;
  engine->machine.spawn = std::move(spawn);
  engine->machine.on_activated =
      std::make_shared<const std::function<void(uint32_t, std::optional<std::string>)>>(std::move(post));
  std::shared_ptr<ShortcutEngine> previous;
  {
    std::lock_guard lock(s.slot->engine_mutex);
    // Swapped under the lock but released after it, so a shutdown does not hold engine_mutex. It
    // comes before the new registrations because claims left by the old machine would make the
    // same chords answer AlreadyRegistered.
    previous = std::exchange(s.slot->engine, engine);
  }
  previous.reset();  // the last reference shuts the old machine down
  {
    std::lock_guard lock(s.slot->owner_mutex);
    ++s.slot->install_generation;
    // Engine and owner must both be in place before the queue is drained; install_one answers
    // AppNotRunning if either is absent.
    s.slot->owner = ShortcutOwner{std::this_thread::get_id(), std::move(waker), std::move(ui_post)};
  }
  const bool skip = s.skip_chord_check.load();
  std::vector<ShortcutRequest> requests;
  {
    std::lock_guard lock(s.request_mutex);
    requests = std::exchange(s.requests, {});
  }
  bool done = false;
  if (!offline && portal && !requests.empty()) {
    // The portal's answer waits for the user's consent: registrations go on a thread of their
    // own, their failures are logged and listed from there, and the UI thread goes on.
    auto worker = os_thread_start("zarn-shortcuts-reg", kRegisterStack, [shared, requests, skip, engine] {
      install_requests(*shared, requests, skip, engine);
    });
    // If the thread did not start, done stays false and the requests are installed on this thread.
    // The lambda holds a copy of them, so the list here is still whole.
    if (worker) {
      worker->detach();
      done = true;
    }
  }
  if (!done) install_requests(s, std::move(requests), skip, nullptr);
  ShortcutService service;
  service.shared = std::move(shared);
  return service;
}

// The service is found through this thread's weak pointer, so a thread that never installed one
// gets AppNotRunning. A failure goes to the answer callback and is not added to the errors list.
void shortcut_register_here(Shortcut chord, ShortcutHandler handler, ShortcutAnswer answered) {
  std::shared_ptr<ShortcutShared> s = installed_here.lock();
  if (!s) {
    if (answered) (void)answered(ShortcutError(shortcut_error::AppNotRunning{}));
    return;
  }
  const bool skip = s->skip_chord_check.load();
  ShortcutUiPost post;
  {
    std::lock_guard lock(s->slot->owner_mutex);
    if (s->slot->owner) post = s->slot->owner->post;
  }
  bool portal = false;
  {
    // The back-end choice is fixed at installation: read without the machine's lock, which a
    // registration waiting for the portal may hold.
    std::lock_guard lock(s->slot->engine_mutex);
    portal = s->slot->engine && s->slot->engine->machine.portal;
  }
  // Without a post the answer could not get back to this thread, so even a portal registration is
  // then waited for here.
  if (portal && post) {
    auto worker = os_thread_start("zarn-shortcuts-reg", kRegisterStack,
                                  [s, chord, handler = std::move(handler), answered, post, skip]() mutable {
                                    ShortcutStatus status = install_one(*s, chord, std::move(handler), skip);
                                    post([answered = std::move(answered), status = std::move(status)](void*) {
                                      return answered ? answered(status) : false;
                                    });
                                  });
    if (worker) {
      worker->detach();
      return;
    }
  }
  ShortcutStatus status = install_one(*s, chord, std::move(handler), skip);
  if (answered) (void)answered(status);
}

// Searches the pending table when offline and the registered one when connected; a disconnected
// machine has neither and answers UnknownRegistration. The handler does not run here: the id goes
// to on_activated, the callback that spawn also receives, with no token.
ShortcutStatus shortcut_activate_chord(ShortcutShared& s, Shortcut chord) {
  std::shared_ptr<const Waker> waker;
  {
    std::lock_guard lock(s.slot->owner_mutex);
    if (s.slot->owner) waker = s.slot->owner->waker;
  }
  std::shared_ptr<ShortcutEngine> engine;
  {
    std::lock_guard lock(s.slot->engine_mutex);
    engine = s.slot->engine;
  }
  if (!engine) return ShortcutError(shortcut_error::AppNotRunning{});
  ShortcutStatus answer = ShortcutError(shortcut_error::UnknownRegistration{});
  {
    std::lock_guard lock(engine->mutex);
    const ShortcutTable* table = nullptr;
    if (auto* o = std::get_if<machine_state::Offline>(&engine->machine.state)) table = &o->pending;
    if (auto* c = std::get_if<machine_state::Connected>(&engine->machine.state)) table = &c->registered;
    if (table)
      for (const auto& [id, s2] : *table)
        if (s2 == chord) {
          if (engine->machine.on_activated && *engine->machine.on_activated) (*engine->machine.on_activated)(id, std::nullopt);
          answer.reset();
          // One match is enough, since the machine refuses a chord its table already holds.
          break;
        }
  }
  if (waker && *waker) (*waker)();
  return answer;
}

ShortcutHandler shortcut_handler_of(ShortcutShared& s, uint32_t id) {
  std::lock_guard lock(s.handler_mutex);
  auto it = s.handlers.find(id);
  return it == s.handlers.end() ? nullptr : it->second.handler;
}

bool shortcut_handler_run(ShortcutShared& s, uint32_t id, void* state, std::optional<std::string> token) {
  // Works on a shared copy with handler_mutex released, so the handler may register further
  // shortcuts, and its removal meanwhile does not destroy it while it runs.
  ShortcutHandler handler = shortcut_handler_of(s, id);
  // Tests the pointer and then the function in it, as calling an empty std::function throws.
  if (!handler || !*handler) return false;
  // The token is spent with the handler: it goes with the context.
  ShortcutUpdateCx cx{std::move(token)};
  return (*handler)(state, cx);
}

void shortcut_handlers_trim(ShortcutShared& s, uint64_t generation) {
  std::lock_guard lock(s.handler_mutex);
  // Trimming at generation 3 removes handlers tagged 1, 2 and 3 and keeps one tagged 4.
  std::erase_if(s.handlers, [&](const auto& e) { return e.second.generation->load() <= generation; });
}

// The source is left with a null handle, so its own teardown returns at once.
ShortcutService::ShortcutService(ShortcutService&& o) noexcept : shared(std::move(o.shared)) {}

ShortcutService& ShortcutService::operator=(ShortcutService&& o) noexcept {
  if (this != &o) {
    teardown();
    shared = std::move(o.shared);
  }
  return *this;
}

ShortcutService::~ShortcutService() { teardown(); }

void ShortcutService::teardown() {
  if (!shared) return;
  ShortcutShared& s = *shared;
  uint64_t generation;
  {
    std::lock_guard lock(s.slot->owner_mutex);
    // The owner goes first: from here on a new registration is answered AppNotRunning before it
    // looks for the engine.
    s.slot->owner.reset();
    generation = s.slot->install_generation;
  }
  std::shared_ptr<ShortcutEngine> engine;
  {
    std::lock_guard lock(s.slot->engine_mutex);
    engine = std::move(s.slot->engine);
  }
  if (engine) {
    // A registration still waiting for the desktop holds the machine; the engine then shuts
    // down when that registration lets go of it, not here.
    std::unique_lock lock(engine->mutex, std::try_to_lock);
    if (lock.owns_lock()) shortcut_machine_shutdown(engine->machine);
  }
  // The lock has ended with the block above; this may destroy the engine, and its mutex must not
  // be held then.
  engine.reset();
  shortcut_handlers_trim(s, generation);
  shared.reset();
}

}  // namespace zarn
