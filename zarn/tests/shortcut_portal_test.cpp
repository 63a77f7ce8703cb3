// The portal back end against a GlobalShortcuts portal written here on a private bus: a bound
// shortcut's activation with its token, the same signal forged by another connection (ignored),
// a declined binding, a session bus without a portal; the parts it is made of (request paths,
// shortcut ids, error names); and the service's registrations, at installation and while the
// window runs, that do not wait for the portal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>
#include <thread>

#include "zarn/src/shortcuts/register_here.h"
#include "zarn/src/shortcuts/service.h"
#include "zarn/src/shortcuts/wayland.h"
#include "zarn/tests/portal_fixture.h"

namespace zarn::shortcut_portal_test {
namespace {

using namespace std::chrono_literals;
using namespace shortcut_modifier;
using testing::FakePortal;
using testing::PrivateBus;
using testing::Recorder;
using Dict = std::map<std::string, sdbus::Variant>;
using Entry = sdbus::Struct<std::string, Dict>;

// Tests two layers. The portal back end runs on a private bus against ShortcutsPortal: registering
// a shortcut makes it create a session and bind the chord, the answers come as Response signals,
// and activations end in a Recorder. The service runs with SlowBackend instead, which holds its
// answer until a shared flag is set, so a test can look at the state before and after the answer.
// Refusals serve as the visible result there, since their text can be compared.
constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr uint8_t kK = 29;

TEST(ShortcutPortal, RequestPathsShortcutIdsAndErrorNames) {
  // The leading colon of the bus name is dropped and its dot becomes an underscore, so :1.42 gives
  // 1_42. An empty name gives no path.
  EXPECT_EQ(portal_request_path(":1.42", "zarn_7_create"),
            std::optional<std::string>("/org/freedesktop/portal/desktop/request/1_42/zarn_7_create"));
  EXPECT_EQ(portal_request_path("", "zarn_7_create"), std::nullopt);
  // Ids are compared as numbers, so a plus sign and leading zeros are accepted. 4294967296 is
  // 2^32, one more than a uint32_t holds, and must be refused rather than wrap to 0.
  for (const char* ok : {"7", "+7", "07", "007"}) EXPECT_EQ(portal_shortcut_id(ok), std::optional<uint32_t>(7)) << ok;
  for (const char* bad : {"-7", "+", "7a", " 7", "4294967296", ""}) EXPECT_EQ(portal_shortcut_id(bad), std::nullopt) << bad;
  struct Case {
    const char* name;
    const char* text;
  };
  // For most names the name alone decides the text and the message is dropped. InvalidArgument
  // keeps the message, and a name that is not known keeps both name and message.
  for (Case c : {Case{"org.freedesktop.portal.Error.Exists", "shortcut is already registered"},
                 Case{"org.freedesktop.portal.Error.NotAllowed", "shortcut permission was declined"},
                 Case{"org.freedesktop.portal.Error.Cancelled", "shortcut permission was declined"},
                 Case{"org.freedesktop.portal.Error.InvalidArgument", "invalid accelerator: bad trigger"},
                 Case{"org.freedesktop.DBus.Error.ServiceUnknown", "global shortcuts are unsupported in this desktop session"},
                 Case{"org.freedesktop.DBus.Error.NameHasNoOwner", "global shortcuts are unsupported in this desktop session"},
                 Case{"org.example.Other", "shortcut backend: org.example.Other: bad trigger"}})
    EXPECT_EQ(shortcut_error_text(portal_error_from_dbus(c.name, "bad trigger")), c.text) << c.name;
}

// Answers CreateSession and BindShortcuts as the published interface does, with the Response
// on the request path the caller expects; `decline` answers the binding with code 1.
class ShortcutsPortal {
 public:
  ShortcutsPortal(const PrivateBus& bus, bool decline) : portal_(bus, true) {
    sdbus::IObject& o = portal_.object();
    o.registerProperty("version").onInterface(kGlobalShortcuts).withGetter([] { return uint32_t{1}; });
    o.registerMethod("CreateSession").onInterface(kGlobalShortcuts).implementedAs([this, &o](Dict options) {
      // The request path is built from the caller's bus name, which can only be read while its
      // message is being handled.
      const std::string sender = o.getCurrentlyProcessedMessage()->getSender();
      const std::string path = *portal_request_path(sender, options["handle_token"].get<std::string>());
      // "request/" is 8 characters long, so the part kept starts right after it: a path ending in
      // request/1_42/zarn_7_create gives a session ending in session/1_42/zarn_7_create.
      session_ = "/org/freedesktop/portal/desktop/session/" + path.substr(path.rfind("request/") + 8);
      // Emitted before the method returns its path, so a caller that began to listen only after
      // the reply could miss it. It has to work out the path beforehand.
      respond(path, 0, Dict{{"session_handle", sdbus::Variant(session_)}});  // a string, as some portals send
      return sdbus::ObjectPath(path);
    });
    o.registerMethod("BindShortcuts").onInterface(kGlobalShortcuts).implementedAs(
        [this, &o, decline](sdbus::ObjectPath, std::vector<Entry> shortcuts, std::string, Dict options) {
          const std::string sender = o.getCurrentlyProcessedMessage()->getSender();
          const std::string path = *portal_request_path(sender, options["handle_token"].get<std::string>());
          // Noted before the answer, so a declined binding is recorded too. The entry is the id
          // and the preferred trigger, such as "7 CTRL+SHIFT+k".
          bound_.push(std::get<0>(shortcuts.at(0)) + " " + std::get<1>(shortcuts.at(0))["preferred_trigger"].get<std::string>());
          if (decline)
            respond(path, 1, Dict{});
          else
            respond(path, 0, Dict{{"shortcuts", sdbus::Variant(shortcuts)}});
          return sdbus::ObjectPath(path);
        });
    o.registerSignal("Activated").onInterface(kGlobalShortcuts).withParameters<sdbus::ObjectPath, std::string, uint64_t, Dict>();
    // Comes last, after the property, methods and signal have been declared on the object.
    portal_.serve();
  }
  // Empty until CreateSession has been handled. A binding needs the session first, so the handle
  // is there once bound_ has an entry.
  const std::string& session() const { return session_; }
  Recorder<std::string> bound_;
  FakePortal portal_;

 private:
  // The request object exists just long enough to send its one signal and is removed again when
  // the function returns. Code 0 reports success; any results travel in the dictionary.
  void respond(const std::string& path, uint32_t code, Dict results) {
    auto request = sdbus::createObject(portal_.connection(), path);
    request->registerSignal("Response").onInterface(kRequest).withParameters<uint32_t, Dict>();
    request->finishRegistration();
    request->emitSignal("Response").onInterface(kRequest).withArguments(code, results);
  }
  std::string session_;
};

// The sender is the connection behind `from`, so the same session and id can be sent once by the
// portal and once by the forger.
void activate(FakePortal& from, const std::string& session, const std::string& id, Dict options) {
  from.object()
      .emitSignal("Activated")
      .onInterface(kGlobalShortcuts)
      .withArguments(sdbus::ObjectPath(session), id, uint64_t{0}, options);
}

// One delivered activation; token is empty when the signal brought no usable string.
struct Activation {
  uint32_t id;
  std::optional<std::string> token;
};

// The callback keeps a reference to the recorder, so the recorder must outlive the back end. The
// tests declare it before they spawn one.
ShortcutActivated recorder_of(Recorder<Activation>& r) {
  return std::make_shared<const std::function<void(uint32_t, std::optional<std::string>)>>(
      [&r](uint32_t id, std::optional<std::string> token) { r.push({id, std::move(token)}); });
}

TEST(ShortcutPortal, ABoundShortcutIsActivatedByThePortalAndNotByAForger) {
  PrivateBus bus;
  ShortcutsPortal portal(bus, false);
  FakePortal forger(bus, false);
  forger.object().registerSignal("Activated").onInterface(kGlobalShortcuts).withParameters<sdbus::ObjectPath, std::string, uint64_t, Dict>();
  forger.serve();

  Recorder<Activation> got;
  ShortcutSpawned spawned = portal_backend_spawn(recorder_of(got));
  // Stops the test on an error, where the std::get below would throw.
  ASSERT_TRUE(std::holds_alternative<ShortcutBackendPtr>(spawned));
  ShortcutBackend& b = *std::get<ShortcutBackendPtr>(spawned);
  // The status depends on the portal's Response, so the session and the binding are both done when
  // this returns.
  EXPECT_FALSE(b.register_shortcut(7, Shortcut{kK, kCtrl | kShift}));
  ASSERT_TRUE(portal.bound_.wait_count(1));
  EXPECT_EQ(portal.bound_.items()[0], "7 CTRL+SHIFT+k");

  // Session and id are the real ones, so the sender alone tells this signal from a true
  // activation.
  activate(forger, portal.session(), "7", Dict{{"activation_token", sdbus::Variant(std::string("forged"))}});
  // A signal that should be ignored leaves nothing to wait for, so the test gives it a fixed time
  // to show up.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(got.size(), 0u) << "a signal from another connection than the portal's";
  // The right sender and id, but a session that is not this back end's.
  activate(portal.portal_, "/org/freedesktop/portal/desktop/session/other", "7", Dict{});
  // Sent as 007 and expected as id 7, since the text is parsed to a number.
  activate(portal.portal_, portal.session(), "007", Dict{{"activation_token", sdbus::Variant(std::string("tok"))}});
  // The token has the wrong type. The activation must still arrive, just without a token.
  activate(portal.portal_, portal.session(), "7", Dict{{"activation_token", sdbus::Variant(uint32_t{3})}});
  // Three signals were sent and two should count. One connection's signals arrive in order, so the
  // one for the other session comes ahead of both; the short sleep after this catches any extra.
  ASSERT_TRUE(got.wait_count(2));
  std::this_thread::sleep_for(100ms);
  const std::vector<Activation> items = got.items();
  ASSERT_EQ(items.size(), 2u) << "another session's handle is dropped";
  EXPECT_EQ(items[0].id, 7u);
  EXPECT_EQ(items[0].token, std::optional<std::string>("tok"));
  EXPECT_EQ(items[1].token, std::nullopt) << "a token that is not a string";
  // Id 9 was not registered with this back end.
  ShortcutStatus unknown = b.unregister_shortcut(9);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(shortcut_error_text(*unknown), "unknown shortcut registration");
}

TEST(ShortcutPortal, ADeclinedBindingIsPermissionDeclined) {
  PrivateBus bus;
  ShortcutsPortal portal(bus, true);
  Recorder<Activation> got;
  ShortcutSpawned spawned = portal_backend_spawn(recorder_of(got));
  ASSERT_TRUE(std::holds_alternative<ShortcutBackendPtr>(spawned));
  // Spawning succeeds, because the refusal comes only with the binding: code 1 in the Response
  // turns into this status.
  ShortcutStatus declined = std::get<ShortcutBackendPtr>(spawned)->register_shortcut(3, Shortcut{kK, kCtrl});
  ASSERT_TRUE(declined);
  EXPECT_EQ(shortcut_error_text(*declined), "shortcut permission was declined");
}

TEST(ShortcutPortal, ABusWithoutAPortalIsUnsupported) {
  PrivateBus bus;
  Recorder<Activation> got;
  ShortcutSpawned spawned = portal_backend_spawn(recorder_of(got));
  // With no portal on the bus the error comes from the spawn itself, before any shortcut is
  // registered.
  ASSERT_TRUE(std::holds_alternative<ShortcutError>(spawned));
  EXPECT_EQ(shortcut_error_text(std::get<ShortcutError>(spawned)),
            "global shortcuts are unsupported in this desktop session");
}

// A back end that holds every registration until the test lets go.
class SlowBackend final : public ShortcutBackend {
 public:
  // The flag is shared by the test, the spawn function and the back end, so it lives as long as
  // the last of them needs it.
  explicit SlowBackend(std::shared_ptr<std::atomic<bool>> go) : go_(std::move(go)) {}
  // Blocks its thread, looking at the flag every 5 ms, and then refuses. If the flag were left
  // unset, the call would not return.
  ShortcutStatus register_shortcut(uint32_t, Shortcut) override {
    while (!*go_) std::this_thread::sleep_for(5ms);
    return shortcut_error::PermissionDeclined{};
  }
  ShortcutStatus unregister_shortcut(uint32_t) override { return std::nullopt; }

 private:
  std::shared_ptr<std::atomic<bool>> go_;
};

TEST(ShortcutPortal, InstallingDoesNotWaitForThePortalsAnswer) {
  auto shared = std::make_shared<ShortcutShared>();
  auto handler = std::make_shared<const std::function<bool(void*, ShortcutUpdateCx&)>>(
      [](void*, ShortcutUpdateCx&) { return false; });
  // Queued before a service exists, so it is the installation below that registers it.
  shortcut_request_queue(*shared, Shortcut{kK, kCtrl}, handler);
  auto go = std::make_shared<std::atomic<bool>>(false);
  ShortcutSpawn spawn = [go](bool, ShortcutActivated) -> ShortcutSpawned {
    return ShortcutBackendPtr(std::make_unique<SlowBackend>(go));
  };
  {
    ShortcutService service = shortcuts_install_with(shared, [](uint32_t, std::optional<std::string>) {},
                                                     std::make_shared<const Waker>([] {}), false, true, spawn);
    // The test must go on after a failure here: leaving the block early would keep the flag unset
    // and SlowBackend looping.
    EXPECT_TRUE(shortcut_errors(*shared).empty()) << "the answer has not come yet";
    *go = true;
    // The deadline turns an answer that does not come into a failed assertion instead of an
    // endless loop.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (shortcut_errors(*shared).empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(shortcut_errors(*shared).size(), 1u);
    EXPECT_EQ(shortcut_error_text(shortcut_errors(*shared)[0]), "shortcut permission was declined");
  }
}

// Registered while the window runs: through the portal the call comes back at once and the
// answer arrives later as a job for the UI thread; with key grabs it is given before the call
// returns.
TEST(ShortcutPortal, ARegistrationWhileTheWindowRunsWaitsForThePortalOffTheUiThread) {
  for (const bool portal : {true, false}) {
    SCOPED_TRACE(portal ? "portal" : "key grabs");
    auto shared = std::make_shared<ShortcutShared>();
    // With key grabs the flag is set from the start. The registration is answered inside the call,
    // on the thread that would otherwise set the flag later, so it would wait for itself.
    auto go = std::make_shared<std::atomic<bool>>(!portal);
    ShortcutSpawn spawn = [go](bool, ShortcutActivated) -> ShortcutSpawned {
      return ShortcutBackendPtr(std::make_unique<SlowBackend>(go));
    };
    // Guards jobs, because the portal's answer is posted from another thread than the test's. Both
    // are declared before the service, whose post function refers to them.
    std::mutex m;
    std::vector<std::function<bool(void*)>> jobs;
    ShortcutUiPost post = [&](std::function<bool(void*)> job) {
      std::lock_guard lock(m);
      jobs.push_back(std::move(job));
    };
    ShortcutService service = shortcuts_install_with(shared, [](uint32_t, std::optional<std::string>) {},
                                                     std::make_shared<const Waker>([] {}), false, portal, spawn, post);
    auto handler = std::make_shared<const std::function<bool(void*, ShortcutUpdateCx&)>>(
        [](void*, ShortcutUpdateCx&) { return false; });
    // Two levels of optional: the outer one tells whether an answer has come, the inner one holds
    // the error if there is one. Hence **answer below is the error itself.
    std::optional<ShortcutStatus> answer;
    shortcut_register_here(Shortcut{kK, kCtrl}, handler, [&](const ShortcutStatus& s) {
      answer = s;
      return true;
    });
    if (!portal) {
      ASSERT_TRUE(answer) << "key grabs answer before the call returns";
      EXPECT_EQ(shortcut_error_text(**answer), "shortcut permission was declined");
      continue;
    }
    // The flag is still unset, so the back end cannot have answered; an answer here would not have
    // come from it.
    EXPECT_FALSE(answer) << "the call came back before the portal answered";
    *go = true;
    const auto end = std::chrono::steady_clock::now() + 20s;
    auto posted = [&] {
      std::lock_guard lock(m);
      return jobs.size();
    };
    while (posted() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(posted(), 1u);
    // The job is waiting but has not run, and the callback is called only from within it.
    EXPECT_FALSE(answer) << "the answer is the UI thread's to take";
    // The test's own thread stands in for the UI thread and runs the job, which delivers the
    // answer to the callback.
    EXPECT_TRUE(jobs[0](nullptr)) << "the view is built again";
    ASSERT_TRUE(answer);
    // The answer is there, and it is an error and not a success.
    ASSERT_TRUE(*answer);
    EXPECT_EQ(shortcut_error_text(**answer), "shortcut permission was declined");
  }
}

}  // namespace
}  // namespace zarn::shortcut_portal_test
