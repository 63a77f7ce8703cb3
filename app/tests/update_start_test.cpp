// The updater's start-up: whether updates run, the key it trusts, the status a finished
// update left behind, and the "vantorell-updater" thread itself.
#include <gtest/gtest.h>

#include <fstream>

#include "app/src/settings.h"
#include "app/src/update/start_updater.h"
#include "app/tests/update_test_support.h"

namespace vantorell::update_start_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
using vantorell_test::write_file;
namespace fs = std::filesystem;

// After surrounding white space is dropped, an unset or empty variable, "0" and "false" leave
// updates on, and so does a value that isn't valid UTF-8. Other text turns them off. The
// comparison is exact, so "FALSE" and "00" both disable updates.
TEST(UpdaterStart, TheEnvironmentTurnsUpdatesOff) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  } cases[] = {
      {std::nullopt, true}, {"", true},      {" false ", true}, {"0", true},
      {"\t0\n", true},      {"false", true}, {"\xff", true},    {"1", false},
      {"yes", false},       {"true", false}, {"FALSE", false},  {"00", false},
  };
  for (const Case& c : cases) {
    ScopedEnv env{{"VANTORELL_DISABLE_UPDATES", c.value}};
    EXPECT_EQ(updates_wanted(), c.on) << (c.value ? "\"" + *c.value + "\"" : "unset");
  }
  // A tooling run never updates, whatever the environment says.
  ScopedEnv env{{"VANTORELL_DISABLE_UPDATES", "0"}};
  // This flag is global to the process and has to be put back for later tests. The check between
  // is an EXPECT, which carries on after a failure; an ASSERT would return before the reset.
  tooling_run_requested = true;
  EXPECT_FALSE(updates_wanted());
  tooling_run_requested = false;
}

// Members are initialised in the order they are declared, so `tmp` has to come before `env` and
// `installed`, which build their paths from it.
struct StartFixture : ::testing::Test {
  TempDir tmp;
  ScopedEnv env{{"XDG_CACHE_HOME", (tmp / "cache").string()},
                {"HOME", (tmp / "home").string()},
                {"VANTORELL_DISABLE_UPDATES", std::nullopt},
                // No daemon copy to look after: this is about the application.
                {"VANTORELL_DAEMON", "/nonexistent/vantorell"},
                {"APPIMAGE", std::nullopt}};
  fs::path installed = tmp / "cache/vantorell-connect/updates/installed.json";
  vantorell_test::TestSite site;
  Sender<DaemonMessage> sender;
  Receiver<DaemonMessage> receiver;
  std::shared_ptr<const zarn::Waker> waker = std::make_shared<const zarn::Waker>([] {});

  StartFixture() {
    auto [tx, rx] = make_channel<DaemonMessage>();
    sender = tx;
    receiver = std::move(rx);
  }
  std::shared_ptr<UpdaterShared> start(const UpdaterConfig& config) {
    return start_updater(sender, waker, tmp / "state", std::make_shared<DaemonShared>(), config);
  }
  // Gives nothing on a timeout, on a message that is no update, and on an update report about
  // something other than the application. Such a message is consumed, not skipped, so an
  // unexpected one fails the comparison at the call.
  std::optional<UpdateStatus> next_status(std::chrono::nanoseconds limit = 20s) {
    auto m = receiver.receive_for(limit);
    if (!m) return std::nullopt;
    auto* u = std::get_if<DaemonMessage::Update>(&m->v);
    if (!u) return std::nullopt;
    auto* app = std::get_if<UpdateReport::App>(&u->report.v);
    return app ? std::optional(app->status) : std::nullopt;
  }
};

// A refused key gives a null result and one line on stderr, with no message and no request to the
// site.
TEST_F(StartFixture, AKeyThatIsNoUsablePublicKeyTurnsUpdatesOff) {
  for (std::string key :
       {std::string(""), std::string("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n"),
        std::string("not base64")}) {
    // Written anew each round with the version that would be announced, so the silence below shows
    // that a bad key also holds back the finished update's status.
    write_file(installed, R"({"version":"0.2.0","daemonKept":false})");
    ::testing::internal::CaptureStderr();
    auto shared = start(UpdaterConfig{site.origin(), key, {}});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vantorell-connect: update: the update signing key is not a usable Ed25519 public "
              "key, so updates are off\n");
    EXPECT_FALSE(shared);
    EXPECT_TRUE(receiver.drain().empty());
  }
  EXPECT_TRUE(site.http.requests().empty());
}

TEST_F(StartFixture, AFinishedUpdateIsShownOnceAndTheThreadRuns) {
  // The manifest offers the version already running, 0.2.0, so the pass started below ends in
  // Current and downloads nothing.
  site.publish("/connect/download", site.manifest("/connect/download", "0.2.0", {}));
  write_file(installed, R"({"version":"0.2.0","daemonKept":true})");
  auto shared = start(site.config());
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->updates_dir, tmp / "cache/vantorell-connect/updates");
  EXPECT_EQ(next_status(), (UpdateStatus{UpdateStatus::JustUpdated{"0.2.0", true}}));
  EXPECT_FALSE(fs::exists(installed)) << "read once";

  // Asked for, the first pass runs at once instead of after ten seconds.
  request_update_check(*shared);
  EXPECT_EQ(next_status(), UpdateStatus{UpdateStatus::Checking{}});
  EXPECT_EQ(next_status(), UpdateStatus{UpdateStatus::Current{}});

  // Linux keeps at most 15 bytes of a thread's name, so "vantorell-updater", 17 long, reads back
  // as "vantorell-updat".
  bool named = false;
  for (auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    named = named || name == "vantorell-updat";
  }
  EXPECT_TRUE(named) << "the thread's name, as the system keeps it";
}

// The three records fail in different ways: an older version, text that isn't JSON, and a missing
// `daemonKept`. None may stop the updater from starting.
TEST_F(StartFixture, ARecordOfAnotherVersionIsDeletedAndIgnored) {
  for (const char* text :
       {R"({"version":"0.1.9","daemonKept":false})", "not json", R"({"version":"0.2.0"})"}) {
    write_file(installed, text);
    auto shared = start(site.config());
    ASSERT_TRUE(shared);
    EXPECT_FALSE(fs::exists(installed)) << text;
    // A tenth of a second is enough to wait: the first unasked pass comes after ten seconds, so a
    // message this early could only be about the record.
    EXPECT_FALSE(receiver.receive_for(100ms)) << text;
  }
}

}  // namespace
}  // namespace vantorell::update_start_test
