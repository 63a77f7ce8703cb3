// The shortcut machine against a back end written here: when it starts, asks and drops a back
// end, what each registration is told, and the process-wide claims between two services.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn/src/shortcuts/machine.h"

namespace zarn::shortcut_machine_test {
namespace {

using namespace shortcut_modifier;

// Drives the shortcut machine with a back end that records what it is asked and answers as the
// test tells it. A Desk is the state shared by the test, the spawn function and the back ends: a
// test sets a refusal or the dead flag, sends a registration or an event, then reads calls, spawns
// and alive. Claimed chords belong to the process and not to one machine, so each test releases
// its registrations or shuts its machines down before it ends.
struct Desk {
  std::vector<std::string> calls;  // what the back ends were asked, in order
  int alive = 0;                   // back ends not dropped yet
  int spawns = 0;
  // Returned as it stands as the status of the call, so an empty value means success.
  std::optional<ShortcutError> refuse_register;
  std::optional<ShortcutError> refuse_unregister;
  std::optional<ShortcutError> refuse_spawn;
  bool dead = false;  // the back end's thread has ended
};

// Counts itself in and out of Desk::alive, which lets a test see when the machine destroys a back
// end.
class FakeBackend final : public ShortcutBackend {
 public:
  explicit FakeBackend(Desk& d) : d_(d) { ++d_.alive; }
  ~FakeBackend() override { --d_.alive; }
  // The call is noted before the refusal is returned, so refused requests show in calls too.
  ShortcutStatus register_shortcut(uint32_t id, Shortcut) override {
    d_.calls.push_back("register " + std::to_string(id));
    return d_.refuse_register;
  }
  ShortcutStatus unregister_shortcut(uint32_t id) override {
    d_.calls.push_back("unregister " + std::to_string(id));
    return d_.refuse_unregister;
  }
  bool alive() const override { return !d_.dead; }

 private:
  Desk& d_;
};

// The machine holds a reference to the Desk through spawn, and a back end writes to it when
// destroyed. The Desk must therefore be declared before the machine, so that it is destroyed after
// it.
ShortcutMachine live(Desk& d) {
  ShortcutMachine m;
  m.spawn = [&d](bool, ShortcutActivated) -> ShortcutSpawned {
    // Counted before the refusal, so spawns is the number of attempts, not of back ends made.
    ++d.spawns;
    if (d.refuse_spawn) return *d.refuse_spawn;
    return ShortcutBackendPtr(std::make_unique<FakeBackend>(d));
  };
  return m;
}

// 29 is the key table's own code for k; its Linux code is 37.
const Shortcut kCtrlK{29, kCtrl};  // k
const Shortcut kCtrlJ{28, kCtrl};  // j

// False for a success, since an empty status holds no error to compare.
bool is(const ShortcutStatus& s, const ShortcutError& e) { return s && *s == e; }

TEST(ShortcutMachine, AFirstRegistrationStartsABackEndAndALastReleaseDropsIt) {
  Desk d;
  ShortcutMachine m = live(d);
  EXPECT_FALSE(shortcut_machine_register(m, 1, kCtrlK));
  EXPECT_TRUE(std::holds_alternative<machine_state::Connected>(m.state));
  EXPECT_EQ(d.alive, 1);
  EXPECT_FALSE(shortcut_machine_register(m, 2, kCtrlJ));
  EXPECT_EQ(d.spawns, 1);
  // The same chord under a new id. Its claim is already held, so calls gets no "register 3".
  EXPECT_TRUE(is(shortcut_machine_register(m, 3, kCtrlK), shortcut_error::AlreadyRegistered{}));
  EXPECT_FALSE(shortcut_machine_handle(m, shortcut_event::Unregister{1}));
  EXPECT_EQ(d.alive, 1);
  EXPECT_FALSE(shortcut_machine_handle(m, shortcut_event::Unregister{2}));
  EXPECT_EQ(d.alive, 0);
  EXPECT_TRUE(std::holds_alternative<machine_state::Disconnected>(m.state));
  EXPECT_EQ(d.calls, (std::vector<std::string>{"register 1", "register 2", "unregister 1", "unregister 2"}))
      << "the repeated chord never reached the desktop";
}

TEST(ShortcutMachine, ARefusedFirstRegistrationLeavesNoBackEndAndTheNextTriesAgain) {
  Desk d;
  ShortcutMachine m = live(d);
  d.refuse_register = shortcut_error::PermissionDeclined{};
  EXPECT_TRUE(is(shortcut_machine_register(m, 1, kCtrlK), shortcut_error::PermissionDeclined{}));
  // The back end was started and asked, then dropped, because its only registration was refused.
  EXPECT_EQ(d.alive, 0);
  EXPECT_TRUE(std::holds_alternative<machine_state::Disconnected>(m.state));
  d.refuse_register.reset();
  EXPECT_FALSE(shortcut_machine_register(m, 2, kCtrlK));
  EXPECT_EQ(d.spawns, 2);
  d.refuse_spawn = shortcut_error::Unsupported{};
  // Without the shutdown the machine would still be connected, and the next registration would not
  // need the spawn that is now set to fail.
  shortcut_machine_shutdown(m);
  EXPECT_TRUE(is(shortcut_machine_register(m, 3, kCtrlJ), shortcut_error::Unsupported{}));
  EXPECT_TRUE(std::holds_alternative<machine_state::Disconnected>(m.state));
}

TEST(ShortcutMachine, AFailedUnregisterKeepsTheRegistration) {
  Desk d;
  ShortcutMachine m = live(d);
  ASSERT_FALSE(shortcut_machine_register(m, 1, kCtrlK));
  d.refuse_unregister = shortcut_error::Backend{"no"};
  EXPECT_TRUE(is(shortcut_machine_handle(m, shortcut_event::Unregister{1}), shortcut_error::Backend{"no"}));
  // The claim stays with id 1, so the same event can be sent again once the back end accepts it.
  EXPECT_TRUE(shortcut_claimed(kCtrlK));
  d.refuse_unregister.reset();
  EXPECT_FALSE(shortcut_machine_handle(m, shortcut_event::Unregister{1}));
  EXPECT_FALSE(shortcut_claimed(kCtrlK));
}

TEST(ShortcutMachine, TwoServicesShareTheProcessClaimsUntilShutdown) {
  Desk d;
  ShortcutMachine a = live(d), b = live(d);
  ASSERT_FALSE(shortcut_machine_register(a, 1, kCtrlK));
  EXPECT_TRUE(is(shortcut_machine_register(b, 2, kCtrlK), shortcut_error::AlreadyRegistered{}));
  EXPECT_EQ(d.spawns, 1) << "refused from the claimed list, before any back end";
  // Shutting down frees the claim without an Unregister event, which lets the other machine take
  // the chord.
  shortcut_machine_shutdown(a);
  EXPECT_EQ(d.alive, 0);
  EXPECT_FALSE(shortcut_machine_register(b, 3, kCtrlK));
  shortcut_machine_shutdown(b);
}

TEST(ShortcutMachine, OfflineNeverContactsTheDesktop) {
  Desk d;
  ShortcutMachine m = live(d);
  m.state = machine_state::Offline{};
  EXPECT_FALSE(shortcut_machine_register(m, 1, kCtrlK));
  // Claims are kept offline as well, so a repeated chord is still refused.
  EXPECT_TRUE(is(shortcut_machine_register(m, 2, kCtrlK), shortcut_error::AlreadyRegistered{}));
  EXPECT_FALSE(shortcut_machine_handle(m, shortcut_event::Unregister{1}));
  EXPECT_TRUE(is(shortcut_machine_handle(m, shortcut_event::Unregister{1}), shortcut_error::UnknownRegistration{}));
  EXPECT_EQ(d.spawns, 0);
}

TEST(ShortcutMachine, ABackEndWhoseThreadDiedIsReplacedAtTheNextRegistration) {
  Desk d;
  ShortcutMachine m = live(d);
  ASSERT_FALSE(shortcut_machine_register(m, 1, kCtrlK));
  d.dead = true;
  EXPECT_FALSE(shortcut_machine_register(m, 2, kCtrlK)) << "the dead one's claims went with it";
  EXPECT_EQ(d.spawns, 2);
  // Two were started and one is left, so the dead one has been destroyed.
  EXPECT_EQ(d.alive, 1);
  // The flag is in the Desk, not in one back end, so the replacement also reports itself dead
  // until it is cleared.
  d.dead = false;
  shortcut_machine_shutdown(m);
  EXPECT_FALSE(shortcut_claimed(kCtrlK));
}

TEST(ShortcutMachine, UnregisterOfAnUnknownIdInEveryState) {
  Desk d;
  ShortcutMachine m = live(d);
  // Asked once while disconnected and once below while connected, with the same answer.
  EXPECT_TRUE(is(shortcut_machine_handle(m, shortcut_event::Unregister{9}), shortcut_error::UnknownRegistration{}));
  ASSERT_FALSE(shortcut_machine_register(m, 1, kCtrlK));
  EXPECT_TRUE(is(shortcut_machine_handle(m, shortcut_event::Unregister{9}), shortcut_error::UnknownRegistration{}));
  shortcut_machine_shutdown(m);
}

}  // namespace
}  // namespace zarn::shortcut_machine_test
