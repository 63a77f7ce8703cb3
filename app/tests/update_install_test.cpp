// Installing the staged application update: the restart that relaunches the new version
// once this process has gone, the install at quit, and the controller's update steps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <thread>

#include "app/src/settings.h"
#include "app/src/tray/window.h"
#include "app/src/update/install.h"
#include "app/src/update/updater.h"
#include "app/src/update_steps.h"
#include "app/tests/app_test_support.h"
#include "app/tests/daemon_standin.h"
#include "app/tests/update_test_support.h"
#include "zarn/src/platform/quit_state.h"

namespace vantorell::update_install_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::read_file;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
using vantorell_test::write_file;
namespace fs = std::filesystem;

// The arguments go in the order turns, runs, instructions, so activity(0, 0, 1) is a daemon busy
// with a single instruction. Three zeros make the idle daemon that the automatic cases below need.
Activity activity(uint32_t turns, uint32_t runs, uint32_t instructions) {
  Activity a;
  a.turns = turns;
  a.runs = runs;
  a.instructions = instructions;
  return a;
}

// An application with services and an updater, its AppImage in a folder of its own.
struct InstallFixture : ::testing::Test {
  // Comes first because the paths below are built from it in declaration order. It is also
  // destroyed last, after the services and the updater that use its folders.
  TempDir tmp;
  fs::path apps = tmp / "apps";
  fs::path appimage = apps / "Vantorell.AppImage";
  // Lies in the AppImage's own folder, so putting it in place is a rename within one file system.
  fs::path staged_file = apps / ".Vantorell-Zadevid-update-0.3.0";
  // Written only by the new_version script, which fills a .partial file and then renames it. Once
  // this path exists its content is complete, so a test can poll for it and read it straight away.
  fs::path marker = tmp / "relaunched";
  AppState state = new_app_state(0);
  std::optional<vantorell_test::FakeServices> services;
  std::shared_ptr<UpdaterShared> updater = std::make_shared<UpdaterShared>();
  vantorell_test::Reports reports;
  // The new version leaves what it was started with where the test can read it.
  const std::string new_version =
      "#!/bin/sh\n{ echo \"args:$*\"; echo \"waited-for:$ZARN_RELAUNCH_AFTER\"; "
      "env | grep -E '^(APPIMAGE|APPDIR|ARGV0|OWD)=' | sort; } > '" +
      marker.string() + ".partial' && mv '" + marker.string() + ".partial' '" + marker.string() +
      "'\n";

  // Writes both images before stage() records them, and shares one UpdaterShared between the
  // fixture and the services. A test can therefore change the record through updater and see the
  // application code act on it.
  InstallFixture() {
    write_file(appimage, "#!/bin/sh\necho old\n", 0755);
    write_file(staged_file, new_version, 0755);
    services.emplace(state, tmp / "state");
    updater->updates_dir = tmp / "cache/updates";
    updater->report = reports.reporter();
    state.services->updater = updater;
    state.updates_enabled = true;
    stage();
  }
  // Sets the record the install works from and the status the user sees, which are separate: a
  // test may clear one and keep the other. The file itself is not written again, so after an
  // install has moved it away the record names a missing file until the caller writes a new one.
  void stage() {
    std::lock_guard lock(updater->lock);
    updater->staged = StagedUpdate{"0.3.0", staged_file, appimage};
    state.update = UpdateStatus{UpdateStatus::Staged{"0.3.0"}};
  }
  std::string installed_record() { return read_file(updater->updates_dir / "installed.json"); }
};

// The restart as the application meets it: in a process of its own whose run then ends, which
// starts the new version.
TEST_F(InstallFixture, TheRestartRelaunchesTheNewVersionOnceTheOldOneHasEnded) {
  // The forked child inherits these variables, as an application started from an AppImage would
  // have them. The new version must not, since they describe the old image; its script prints
  // those that are still set.
  ScopedEnv image_env{{"APPIMAGE", appimage.string()},
                      {"APPDIR", "/tmp/.mount_x"},
                      {"ARGV0", "V"},
                      {"OWD", "/home"}};
  for (bool automatic : {false, true}) {
    // The previous pass left a marker, a replaced AppImage and no staged file. All three are put
    // back, or the second pass would find the first one's marker and have nothing to rename.
    fs::remove(marker);
    write_file(appimage, "#!/bin/sh\necho old\n", 0755);
    write_file(staged_file, new_version, 0755);
    fs::path result = tmp / "result";
    // Everything up to _exit runs on the child's copy of the fixture. The staged record is used up
    // only there, so the parent's copy still holds it for the second pass without another stage().
    pid_t app = fork();
    if (app == 0) {
      // Connected to a daemon that isn't ours is the state in which the daemon is kept, which the
      // installed record must show as daemonKept true.
      state.phase = ConnectionPhase{
          ConnectionPhase::Connected{vantorell_test::make_status(StatusState::Connected)}};
      state.daemon_is_ours = false;
      state.auto_update = true;
      zarn::TurnEffects requests;
      if (automatic) {
        // Hidden, and the daemon is another program's: the controller restarts on its own.
        window_shared().visibility = 0;
      } else {
        // With the window shown no automatic restart happens, so in this pass only the queued
        // action can cause one.
        window_shared().visibility = 2;
        state.app_actions.push_back(static_cast<uint8_t>(AppAction::RestartToUpdate));
      }
      update_steps(state, requests);
      bool still_staged =
          state.update && std::holds_alternative<UpdateStatus::Staged>(state.update->v);
      // The parent can't see the child's memory or its failed expectations, so the outcome crosses
      // over in a file as three numbers: the window request, whether the status is still Staged,
      // and whether daemon starts are held. It is written before the quit steps, which end in the
      // relaunch.
      write_file(result,
                 std::to_string(requests.window_request) + " " + std::to_string(still_staged) +
                     " " + std::to_string(state.services->client.shared->hold_daemon_start.load()));
      // What the run does with a restart request at its end.
      if (requests.window_request == zarn::kWindowRequestRestart)
        (void)zarn::quit_step(zarn::quit_event::Request{false, true});
      // The relaunch belongs to the end of the run, so this must come before _exit. _exit then
      // runs no exit handlers and never returns into the test, so the child neither repeats the
      // parent's checks nor tears down the folder the parent still reads.
      zarn::quit_loop_exited();
      _exit(0);
    }
    // Waiting makes sure the result is complete, and it also reaps the child. Until then its
    // process id would live on as a zombie, and that id is the one the new version is told to wait
    // for.
    int status = 0;
    waitpid(app, &status, 0);
    EXPECT_EQ(read_file(result), "2 1 1")
        << "restart, the status left alone (no second restart), daemon starts held";
    EXPECT_EQ(read_file(appimage), new_version) << "the staged copy took the AppImage's place";
    EXPECT_FALSE(fs::exists(staged_file));
    EXPECT_EQ(installed_record(), R"({"version":"0.3.0","daemonKept":true})")
        << "connected to a daemon it did not start: the daemon was kept";
    // The new version runs detached from this test, so its marker is polled for: 400 tries of 50
    // ms give it up to 20 seconds.
    for (int i = 0; i < 400 && !fs::exists(marker); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(marker)) << "the new version ran";
    // For a child with id 4321 the automatic pass expects "args:--background", then
    // "waited-for:4321" and nothing more. Any variable left from the old image would add a line of
    // its own, because the script prints what its grep finds.
    EXPECT_EQ(read_file(marker), std::string("args:") + (automatic ? "--background" : "") +
                                     "\nwaited-for:" + std::to_string(app) + "\n")
        << "hidden only when automatic; none of the old image's variables";
  }
}

TEST_F(InstallFixture, ARestartWithNothingStagedLeavesTheDaemonRunning) {
  // A real process, so the test can check that it is still alive afterwards. The fields below
  // present it to the client as a daemon this application started, which makes it one that a
  // restart could stop.
  vantorell_test::StandinProcess daemon;
  auto& shared = *state.services->client.shared;
  shared.daemon_is_ours = true;
  shared.started_daemon = StartedDaemon{
      DaemonCandidate{VANTORELL_STANDIN, std::nullopt, DaemonKind::Override}, daemon.pid, nullptr};
  {
    // Only the record goes; state.update still says Staged. The restart has to go by the record
    // and correct the status.
    std::lock_guard lock(updater->lock);
    updater->staged.reset();
  }
  zarn::TurnEffects requests;
  ScopedEnv home{{"VANTORELL_HOME", daemon.state.string()}};
  restart_into_update(state, requests, false);
  EXPECT_EQ(state.update, (UpdateStatus{UpdateStatus::CheckFailed{"no update is ready"}}));
  EXPECT_FALSE(vantorell_test::process_gone(daemon.pid))
      << "nothing is stopped for an update that isn't there";
  EXPECT_FALSE(shared.hold_daemon_start.load());
  EXPECT_EQ(requests.window_request, zarn::kWindowRequestNone);
  EXPECT_EQ(read_file(appimage), "#!/bin/sh\necho old\n");
}

TEST_F(InstallFixture, AFailedReplaceIsReportedAndTheApplicationGoesOn) {
  // The record stays, so the restart gets past the "no update is ready" answer and fails at the
  // rename itself, with error 2 for the missing file.
  fs::remove(staged_file);
  zarn::TurnEffects requests;
  ::testing::internal::CaptureStderr();
  restart_into_update(state, requests, false);
  std::string said = ::testing::internal::GetCapturedStderr();
  // The same text has to reach three places: the status in the state, one prefixed line on stderr,
  // and the updater's reporter.
  const std::string text = "couldn't replace the app (No such file or directory (os error 2))";
  EXPECT_EQ(state.update, (UpdateStatus{UpdateStatus::CheckFailed{text}}));
  EXPECT_EQ(said, "vantorell-connect: update: " + text + "\n");
  // The application keeps running after the failure, so daemon starts must not stay held.
  EXPECT_FALSE(state.services->client.shared->hold_daemon_start.load());
  EXPECT_EQ(requests.window_request, zarn::kWindowRequestNone);
  EXPECT_FALSE(updater->staged) << "taken: the next restart waits for the loop to stage again";
  EXPECT_FALSE(fs::exists(updater->updates_dir / "installed.json"));
  EXPECT_EQ(reports.take_app(),
            std::vector<UpdateStatus>{UpdateStatus{UpdateStatus::CheckFailed{text}}});
}

TEST_F(InstallFixture, TheInstallAtQuitNeedsAutomaticUpdates) {
  state.auto_update = false;
  install_at_quit(state);
  EXPECT_TRUE(updater->staged);
  EXPECT_TRUE(fs::exists(staged_file)) << "the old version starts next time";
  EXPECT_EQ(read_file(appimage), "#!/bin/sh\necho old\n");

  // The record says daemonKept true only for a connected daemon that isn't ours. A connected
  // daemon of our own gives false, and so does the waiting phase even though ours is false there:
  // without a connection there is no daemon to keep.
  struct Case {
    ConnectionPhase phase;
    bool ours;
    const char* record;
  } cases[] = {
      {ConnectionPhase{
           ConnectionPhase::Connected{vantorell_test::make_status(StatusState::Connected)}},
       false, R"({"version":"0.3.0","daemonKept":true})"},
      {ConnectionPhase{
           ConnectionPhase::Connected{vantorell_test::make_status(StatusState::Connected)}},
       true, R"({"version":"0.3.0","daemonKept":false})"},
      {ConnectionPhase{ConnectionPhase::Waiting{"x"}}, false,
       R"({"version":"0.3.0","daemonKept":false})"},
  };
  state.auto_update = true;
  for (const Case& c : cases) {
    // Each install renames the staged file away, so both the file and the record are made anew for
    // every case.
    write_file(staged_file, new_version, 0755);
    stage();
    state.phase = c.phase;
    state.daemon_is_ours = c.ours;
    install_at_quit(state);
    EXPECT_EQ(read_file(appimage), new_version);
    EXPECT_EQ(installed_record(), c.record);
  }

  // Nothing to rename: one line, and the quit goes on.
  stage();
  ::testing::internal::CaptureStderr();
  // The last case moved the staged file away and stage() restored only the record, so the rename
  // finds no source.
  install_at_quit(state);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vantorell-connect: couldn't install the update at quit: couldn't replace the app (No "
            "such file or directory "
            "(os error 2))\n");
}

TEST_F(InstallFixture, WithoutAnUpdaterNeitherEntryActs) {
  state.services->updater = nullptr;
  zarn::TurnEffects requests;
  // Without an updater there is no record to look at. The status must stay Staged here, rather
  // than turn into a failed check.
  restart_into_update(state, requests, false);
  install_at_quit(state);
  EXPECT_EQ(state.update, (UpdateStatus{UpdateStatus::Staged{"0.3.0"}}));
  EXPECT_TRUE(fs::exists(staged_file));
  state.services.reset();
  // The same requests object went through the earlier call, so the check below covers both
  // restarts: with services but no updater, and with no services at all.
  restart_into_update(state, requests, true);
  EXPECT_EQ(requests.window_request, zarn::kWindowRequestNone);
}

TEST_F(InstallFixture, CheckNowWakesTheUpdaterAndCountsAsAChange) {
  zarn::TurnEffects requests;
  // Actions wait in the queue as plain bytes. update_steps must take them out as it handles them,
  // or the next turn would act on them again.
  state.app_actions = {static_cast<uint8_t>(AppAction::CheckNow)};
  EXPECT_TRUE(update_steps(state, requests));
  EXPECT_TRUE(state.app_actions.empty());
  EXPECT_TRUE(updater->check_requested);

  state.services->updater = nullptr;
  state.app_actions = {static_cast<uint8_t>(AppAction::CheckNow)};
  EXPECT_TRUE(update_steps(state, requests)) << "nothing to wake, still a change";
  EXPECT_TRUE(state.app_actions.empty());
  // The queue is empty now, so the same call reports no change.
  EXPECT_FALSE(update_steps(state, requests));
}

// Whether the controller restarts into the staged update on its own: a restart with nothing
// staged shows as "no update is ready", so the cases need no real install.
TEST_F(InstallFixture, TheAutomaticRestartWaitsUntilNobodyLooksAndNothingRuns) {
  // Passing std::nullopt stands for a daemon that tells nothing about its activity. That is not
  // the same as idle: the case using it must not restart.
  auto connected = [](std::optional<Activity> a) {
    Status s = vantorell_test::make_status(StatusState::Connected);
    s.activity = a;
    return ConnectionPhase{ConnectionPhase::Connected{s}};
  };
  // A restart needs visibility 0, automatic updates on, and a daemon that allows it: one that
  // isn't ours, one in the Problem phase, or a connected one whose activity is known and all zero.
  // Each case that must not restart differs from the first in one point, so a failure names the
  // condition at fault. Waiting appears twice, and ours decides: true waits on, false restarts.
  struct Case {
    const char* what;
    uint8_t visibility;
    bool auto_update;
    bool ours;
    ConnectionPhase phase;
    bool restarts;
  } cases[] = {
      {"idle and hidden", 0, true, true, connected(activity(0, 0, 0)), true},
      {"another program's daemon", 0, true, false, ConnectionPhase{ConnectionPhase::Waiting{"x"}},
       true},
      {"no daemon to be had", 0, true, true, ConnectionPhase{ConnectionPhase::Problem{"x"}}, true},
      {"shown by the tray", 1, true, true, connected(activity(0, 0, 0)), false},
      {"shown by the app", 2, true, true, connected(activity(0, 0, 0)), false},
      {"automatic updates off", 0, false, true, connected(activity(0, 0, 0)), false},
      {"a turn running", 0, true, true, connected(activity(1, 0, 0)), false},
      {"a background task", 0, true, true, connected(activity(0, 0, 1)), false},
      {"no activity known", 0, true, true, connected(std::nullopt), false},
      {"still looking for the daemon", 0, true, true,
       ConnectionPhase{ConnectionPhase::Waiting{"x"}}, false},
  };
  {
    std::lock_guard lock(updater->lock);
    updater->staged.reset();
  }
  for (const Case& c : cases) {
    window_shared().visibility = c.visibility;
    // A restart attempt overwrites the status with CheckFailed, so Staged is set again for each
    // case. Otherwise the cases after the first would have no update to act on.
    state.update = UpdateStatus{UpdateStatus::Staged{"0.3.0"}};
    state.auto_update = c.auto_update;
    state.daemon_is_ours = c.ours;
    state.phase = c.phase;
    zarn::TurnEffects requests;
    // False holds for the restarting cases too: no action is queued, and an automatic attempt
    // doesn't count as a change.
    EXPECT_FALSE(update_steps(state, requests));
    bool restarted = state.update == UpdateStatus{UpdateStatus::CheckFailed{"no update is ready"}};
    EXPECT_EQ(restarted, c.restarts) << c.what;
  }
  // The window state is shared by the whole process, so it goes back to hidden for the tests that
  // run later.
  window_shared().visibility = 0;
}

TEST_F(InstallFixture, TheAutomaticHandOverFollowsTheSameRule) {
  auto& shared = *state.services->client.shared;
  // Ownership is kept both in the client's shared part and in the application state; the loop
  // below sets the other one.
  shared.daemon_is_ours = true;
  auto phase = [](std::optional<Activity> a, const char* version) {
    Status s = vantorell_test::make_status(StatusState::Connected);
    s.activity = a;
    s.daemonVersion = version;
    return ConnectionPhase{ConnectionPhase::Connected{s}};
  };
  // The copy on offer is 1.4.0 throughout. A daemon at 1.2.0 is handed over when hidden and idle,
  // even after an earlier hand-over to 1.3.0. It is not when 1.4.0 was already handed over to,
  // when the running daemon is itself 1.4.0, or when an application update is staged.
  struct Case {
    const char* what;
    uint8_t visibility;
    ConnectionPhase phase;
    std::optional<UpdateStatus> update;
    std::optional<std::string> handed_over;
    bool hands_over;
  } cases[] = {
      {"idle and hidden", 0, phase(activity(0, 0, 0), "1.2.0"), std::nullopt, std::nullopt, true},
      {"after a check", 0, phase(activity(0, 0, 0), "1.2.0"), UpdateStatus{UpdateStatus::Current{}},
       "1.3.0", true},
      {"shown", 2, phase(activity(0, 0, 0), "1.2.0"), std::nullopt, std::nullopt, false},
      {"busy", 0, phase(activity(0, 2, 0), "1.2.0"), std::nullopt, std::nullopt, false},
      {"an app update waits", 0, phase(activity(0, 0, 0), "1.2.0"),
       UpdateStatus{UpdateStatus::Staged{"0.3.0"}}, std::nullopt, false},
      {"handed over to it already", 0, phase(activity(0, 0, 0), "1.2.0"), std::nullopt, "1.4.0",
       false},
      {"the copy is no newer", 0, phase(activity(0, 0, 0), "1.4.0"), std::nullopt, std::nullopt,
       false},
  };
  {
    std::lock_guard lock(updater->lock);
    updater->staged.reset();
  }
  for (const Case& c : cases) {
    window_shared().visibility = c.visibility;
    state.phase = c.phase;
    state.update = c.update;
    state.daemon_is_ours = true;
    state.daemon_copy = DaemonCopy{"1.4.0", DaemonKind::Managed};
    state.daemon_handover_version = c.handed_over;
    zarn::TurnEffects requests;
    update_steps(state, requests);
    // The hand-over shows as a changed version on record: it moves away from nothing, or from
    // "1.3.0", when one takes place, and keeps the value set above when none does.
    EXPECT_EQ(state.daemon_handover_version != c.handed_over, c.hands_over) << c.what;
  }
  window_shared().visibility = 0;
}

}  // namespace
}  // namespace vantorell::update_install_test
