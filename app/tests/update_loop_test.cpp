// The update loop's passes against the tests' own site: staging a new AppImage beside a fake
// installed one, every tampered release refused with nothing staged, and the schedule.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "app/src/update/stage.h"
#include "app/src/update/updater.h"
#include "app/tests/update_test_support.h"

namespace vantorell::update_loop_test {
namespace {

using vantorell_test::HttpRoute;
using vantorell_test::Listed;
using vantorell_test::read_file;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
using vantorell_test::write_file;
using vantorell_test::write_script;
namespace fs = std::filesystem;

// The site path the application's releases live under. The manifest is at
// /connect/download/latest.json, and a file at a path such as
// /connect/download/0.3.0/Vantorell-0.3.0.AppImage.
constexpr const char* kApp = "/connect/download";

// These helpers build expected values, so a whole pass can be compared as one list of statuses in
// the order they were reported.
UpdateStatus checking() { return UpdateStatus{UpdateStatus::Checking{}}; }
UpdateStatus current() { return UpdateStatus{UpdateStatus::Current{}}; }
UpdateStatus downloading(const char* v) { return UpdateStatus{UpdateStatus::Downloading{v}}; }
UpdateStatus staged(const char* v) { return UpdateStatus{UpdateStatus::Staged{v}}; }
UpdateStatus failed(std::string text) {
  return UpdateStatus{UpdateStatus::CheckFailed{std::move(text)}};
}

// Sorted because a directory is listed in no particular order. A dot sorts before a capital V, so
// staged copies come ahead of the installed image in the expected lists. Every entry counts, so a
// partial file left behind fails the comparison.
std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct LoopFixture : ::testing::Test {
  TempDir tmp;
  fs::path apps = tmp / "apps";
  fs::path installed = apps / "Vantorell.AppImage";
  // Needs the installed path, so it has to stay below it. HOME points into the temporary folder as
  // well, which keeps the passes away from the real one.
  ScopedEnv env{{"APPIMAGE", installed.string()}, {"HOME", (tmp / "home").string()}};
  vantorell_test::TestSite site;
  vantorell_test::Reports reports;
  UpdaterShared shared;
  const std::string new_image = "#!/bin/sh\necho the new version \"$@\"\n";

  LoopFixture() {
    write_script(installed, "echo the installed version");
    // Only names the folder and doesn't create it, so a test can tell from its absence that
    // nothing was downloaded.
    shared.updates_dir = tmp / "cache/updates";
    shared.report = reports.reporter();
  }
  // Looks up the replaceable AppImage at the time of the call, so a test that changes APPIMAGE
  // must do so first. The requested flag matters once an update is staged: without it the pass is
  // skipped.
  UpdaterWork work(bool requested = false) {
    UpdaterWork w = make_updater_work(site.config(), site.key.key(), std::nullopt,
                                      replaceable_appimage(), nullptr);
    w.requested = requested;
    return w;
  }
  // Passing no signature leaves the signing to the site, so these releases verify. The quoted
  // version has the form of an HTTP entity tag: it stays the same for one release, which allows a
  // 304 on the next check, and changes with a new one.
  void publish_app(const char* version, std::vector<Listed> files = {}) {
    if (files.empty())
      files.push_back(Listed{"Vantorell-" + std::string(version) + ".AppImage", new_image});
    site.publish(kApp, site.manifest(kApp, version, files), std::nullopt,
                 "\"" + std::string(version) + "\"");
  }
};

TEST_F(LoopFixture, APassStagesTheNewAppImageBesideTheInstalledOne) {
  publish_app("0.3.0");
  UpdaterWork w = work();
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Good);
  // The order counts too: Staged may be reported only after the download, and each status appears
  // once.
  EXPECT_EQ(reports.take_app(),
            (std::vector<UpdateStatus>{checking(), downloading("0.3.0"), staged("0.3.0")}));
  fs::path copy = apps / ".Vantorell-Zadevid-update-0.3.0";
  EXPECT_EQ(read_file(copy), new_image);
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  // The mask keeps the set-id and sticky bits along with the permissions, so the mode has to be
  // exactly 0755. The execute bits are needed because this file is later started as the
  // application.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(read_file(installed), "#!/bin/sh\necho the installed version\n")
      << "installing is for later";
  EXPECT_EQ(folder_names(apps),
            (std::vector<std::string>{".Vantorell-Zadevid-update-0.3.0", "Vantorell.AppImage"}));
  ASSERT_TRUE(shared.staged);
  EXPECT_EQ(shared.staged->version, "0.3.0");
  EXPECT_EQ(shared.staged->staged_file, copy);
  EXPECT_EQ(shared.staged->appimage, installed);
  // Empties the list of requests seen so far, so the checks below see only what the later passes
  // ask for.
  site.http.take_paths();

  // Staged: passes nobody asked for leave the site alone and report nothing.
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Skipped);
  EXPECT_TRUE(reports.take_app().empty());
  EXPECT_TRUE(site.http.take_paths().empty());

  // Asked for: the same release is not fetched again.
  w.requested = true;
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Good);
  EXPECT_EQ(reports.take_app(), (std::vector<UpdateStatus>{checking(), staged("0.3.0")}));
  EXPECT_EQ(site.http.take_paths(), std::vector<std::string>{"/connect/download/latest.json"})
      << "answered with 304";

  // A still newer release replaces the record; the older copy is left to the next start.
  publish_app("0.3.1");
  // The flag set above is still on. With 0.3.0 staged, a pass nobody asked for would be skipped
  // and never see 0.3.1.
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Good);
  EXPECT_EQ(reports.take_app(),
            (std::vector<UpdateStatus>{checking(), downloading("0.3.1"), staged("0.3.1")}));
  EXPECT_EQ(shared.staged->version, "0.3.1");
  EXPECT_TRUE(fs::exists(apps / ".Vantorell-Zadevid-update-0.3.0"));

  // No newer release: current, and the staged update stays.
  publish_app("0.2.0");
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Good);
  EXPECT_EQ(reports.take_app(), (std::vector<UpdateStatus>{checking(), current()}));
  EXPECT_EQ(shared.staged->version, "0.3.1");
}

TEST_F(LoopFixture, TamperedReleasesStageNothing) {
  const std::string image = new_image;
  const std::string app_name = "Vantorell-0.3.0.AppImage";
  // The publish functions run one by one inside the loop, each replacing the release before it on
  // the same site. The running version counts as 0.2.0: 0.2.0-beta.1 sorts below it and build
  // metadata doesn't affect the order, so both give Current rather than a failure.
  struct Case {
    std::string what;
    std::function<void()> publish;
    UpdateStatus want;
  } cases[] = {
      {"signed with another key",
       [&] {
         // The text is well formed and the signature is a real one, only made with a key the
         // updater wasn't given.
         vantorell_test::TestKey other;
         std::string text = site.manifest(kApp, "0.3.0", {Listed{app_name, image}});
         site.publish(kApp, text, other.sign(text));
       },
       failed("the update manifest's signature doesn't verify")},
      {"a manifest changed after signing",
       [&] {
         // The added space leaves the JSON as valid as before. It must still be refused, because
         // the signature covers the exact bytes.
         std::string text = site.manifest(kApp, "0.3.0", {Listed{app_name, image}});
         site.publish(kApp, text + " ", site.key.sign(text));
       },
       failed("the update manifest's signature doesn't verify")},
      {"a file of another size",
       [&] {
         // The file's route is replaced after publishing, so the signed manifest keeps describing
         // the real image. That image has 36 bytes and the served one 37, so the size alone gives
         // it away.
         publish_app("0.3.0");
         site.http.route("/connect/download/0.3.0/" + app_name,
                         HttpRoute{200, image + "x", {}, {}, {}});
       },
       failed("the download has " + std::to_string(image.size() + 1) + " bytes, expected " +
              std::to_string(image.size()))},
      {"a file of other bytes",
       [&] {
         publish_app("0.3.0");
         // One byte is changed and the length kept, so the size check passes and only the hash can
         // refuse the file.
         std::string other = image;
         other[0] = '?';
         site.http.route("/connect/download/0.3.0/" + app_name, HttpRoute{200, other, {}, {}, {}});
       },
       failed("the download's SHA-256 doesn't match the manifest")},
      {"an older release", [&] { publish_app("0.1.9"); }, current()},
      {"this very release", [&] { publish_app("0.2.0"); }, current()},
      {"a pre-release of this one", [&] { publish_app("0.2.0-beta.1"); }, current()},
      {"this release with build metadata", [&] { publish_app("0.2.0+build.7"); }, current()},
      {"the daemon's manifest",
       [&] {
         // The empty last field leaves the kind out of the manifest, which is how the daemon's
         // files are listed. The signature verifies, so it is the missing field that stops this
         // manifest from passing as the application's.
         site.publish(kApp, site.manifest("/connect/download/daemon", "1.4.0",
                                          {Listed{"vantorell.gz", "x", "linux", "x64", ""}}));
       },
       failed("the update manifest is malformed (missing field `kind` at line 1 column ")},
      {"the daemon's files with kinds",
       [&] {
         // Here the files do have a kind, so parsing succeeds. The refusal comes from the address,
         // which lies under the daemon's path and not the application's.
         site.publish(kApp, site.manifest("/connect/download/daemon", "1.4.0",
                                          {Listed{"vantorell.gz", "x"}}));
       },
       failed("the update manifest lists vantorell.gz at an unexpected address")},
  };
  for (const Case& c : cases) {
    c.publish();
    // New work for each case, so nothing a pass remembers carries over to the next.
    UpdaterWork w = work(true);
    ::testing::internal::CaptureStderr();
    run_update_pass(shared, w);
    std::string said = ::testing::internal::GetCapturedStderr();
    auto seen = reports.take_app();
    ASSERT_FALSE(seen.empty()) << c.what;
    if (auto* f = std::get_if<UpdateStatus::CheckFailed>(&c.want.v)) {
      // The position in the text depends on the length of the test site's port.
      auto* got = std::get_if<UpdateStatus::CheckFailed>(&seen.back().v);
      ASSERT_TRUE(got) << c.what;
      // Only as much of the message as the case gives is compared. The missing-field case stops at
      // "column " for that reason; the others give their whole text.
      EXPECT_EQ(got->message.substr(0, f->message.size()), f->message) << c.what;
      EXPECT_EQ(said, "vantorell-connect: update: " + got->message + "\n") << c.what;
    } else {
      EXPECT_EQ(seen.back(), c.want) << c.what;
    }
    EXPECT_FALSE(shared.staged) << c.what;
    // Holds even where the image was downloaded before it was refused: no copy and no partial file
    // may lie beside the installed image.
    EXPECT_EQ(folder_names(apps), std::vector<std::string>{"Vantorell.AppImage"}) << c.what;
  }
}

// The site over https: the updater trusts the certificate it is given and nothing else.
TEST_F(LoopFixture, OverHttpsThePassTrustsOnlyTheCertificateItWasGiven) {
  // A second site, with a certificate made for the loopback address. The fixture's own site is not
  // used in this test.
  vantorell_test::TestSite https{vantorell_test::make_loopback_certificate("127.0.0.1")};
  https.publish(kApp,
                https.manifest(kApp, "0.3.0", {Listed{"Vantorell-0.3.0.AppImage", new_image}}));

  UpdaterConfig untrusted = https.config();
  // The signing key stays right, so the missing certificate file is the only reason the first pass
  // can fail.
  untrusted.ca_file.reset();
  UpdaterWork refused =
      make_updater_work(untrusted, https.key.key(), std::nullopt, replaceable_appimage(), nullptr);
  EXPECT_EQ(run_update_pass(shared, refused), PassOutcome::Failed);
  auto statuses = reports.take_app();
  ASSERT_EQ(statuses.size(), 2u);
  auto* why = std::get_if<UpdateStatus::CheckFailed>(&statuses[1].v);
  ASSERT_TRUE(why);
  // Finding the text at position 0 means the message starts with it. The reason in the brackets is
  // left open.
  EXPECT_EQ(why->message.rfind("couldn't reach 127.0.0.1 (", 0), 0u) << why->message;
  EXPECT_FALSE(shared.staged);

  UpdaterWork trusted = make_updater_work(https.config(), https.key.key(), std::nullopt,
                                          replaceable_appimage(), nullptr);
  // The same shared record is used after the failure, which shows that a refused connection
  // doesn't stand in the way of a later pass.
  EXPECT_EQ(run_update_pass(shared, trusted), PassOutcome::Good);
  EXPECT_EQ(reports.take_app(),
            (std::vector<UpdateStatus>{checking(), downloading("0.3.0"), staged("0.3.0")}));
  EXPECT_EQ(read_file(apps / ".Vantorell-Zadevid-update-0.3.0"), new_image);
}

TEST_F(LoopFixture, WithoutAReplaceableAppImageANewerReleaseIsAManualDownload) {
  publish_app("0.3.0");
  for (std::optional<std::string> appimage :
       {std::optional<std::string>(), std::optional<std::string>("/proc/self/exe")}) {
    // /proc/self can't be written, not even by root.
    ScopedEnv no_image{{"APPIMAGE", appimage}};
    // Made inside the loop, after the variable is set, because the AppImage is looked up here.
    // Both an unset variable and a file in a folder that can't be written give no AppImage.
    UpdaterWork w = work();
    EXPECT_FALSE(w.appimage);
    EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Good);
    EXPECT_EQ(reports.take_app().back(),
              (UpdateStatus{UpdateStatus::ManualDownload{"0.3.0", site.origin() + "/connect"}}));
  }
  // An AppImage but no AppImage file in the release.
  publish_app("0.3.0", {Listed{"V.deb", "deb", "linux", "x64", "deb"}});
  UpdaterWork w = work();
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Good);
  EXPECT_EQ(reports.take_app().back(),
            (UpdateStatus{UpdateStatus::ManualDownload{"0.3.0", site.origin() + "/connect"}}));
  EXPECT_FALSE(fs::exists(shared.updates_dir)) << "nothing downloaded";
}

TEST_F(LoopFixture, TheStagedCopyIsNeverWrittenThroughALink) {
  write_file(tmp / "victim", "mine");
  fs::create_symlink(tmp / "victim", apps / ".Vantorell-Zadevid-update-0.3.0");
  // The partial name ends in the process id. The pass runs in this same process, so the test can
  // put a link at exactly the name the copy is first written to.
  fs::create_symlink(tmp / "victim", apps / (".Vantorell-Zadevid-update-0.3.0.partial-" +
                                             std::to_string(getpid())));
  publish_app("0.3.0");
  UpdaterWork w = work();
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Good);
  EXPECT_EQ(read_file(tmp / "victim"), "mine");
  // symlink_status looks at the name itself. Without it a link to the victim, which is a regular
  // file, would pass the check.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(apps / ".Vantorell-Zadevid-update-0.3.0")));
  EXPECT_EQ(read_file(apps / ".Vantorell-Zadevid-update-0.3.0"), new_image);

  // A folder in the way: the copy can't be placed, and nothing of it stays.
  fs::create_directories(apps / ".Vantorell-Zadevid-update-0.3.1/inside");
  publish_app("0.3.1");
  // 0.3.0 is already staged, so without the request this pass would be skipped.
  w.requested = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Failed);
  ::testing::internal::GetCapturedStderr();
  auto seen = reports.take_app();
  EXPECT_EQ(seen.back(), failed("couldn't write the update (Is a directory (os error 21))"));
  EXPECT_EQ(shared.staged->version, "0.3.0") << "the earlier staged update stays";
  EXPECT_EQ(folder_names(apps),
            (std::vector<std::string>{".Vantorell-Zadevid-update-0.3.0",
                                      ".Vantorell-Zadevid-update-0.3.1", "Vantorell.AppImage"}));
}

TEST_F(LoopFixture, LeftoverStagedFilesGoAtStart) {
  // The first three names start with the whole staged prefix, leading dot included, and go, even
  // the one with nothing after it. The fourth lacks the dot and the fifth ends too early, so both
  // stay.
  for (const char* name : {".Vantorell-Zadevid-update-0.1.9", ".Vantorell-Zadevid-update-",
                           ".Vantorell-Zadevid-update-0.3.0.partial-12",
                           "Vantorell-Zadevid-update-0.1.9", ".Vantorell-Zadevid-upd"})
    write_file(apps / name, "x");
  // Has the prefix but is a folder, and only files are removed.
  fs::create_directories(apps / ".Vantorell-Zadevid-update-folder");
  remove_leftover_staged(installed);
  EXPECT_EQ(folder_names(apps),
            (std::vector<std::string>{".Vantorell-Zadevid-upd", ".Vantorell-Zadevid-update-folder",
                                      "Vantorell-Zadevid-update-0.1.9", "Vantorell.AppImage"}));
}

TEST_F(LoopFixture, ADaemonCopyFailureLeavesTheApplicationsScheduleAlone) {
  publish_app("0.2.0");
  UpdaterWork w = work();
  // Turns on the daemon part of the pass. The site has no daemon manifest published, so that part
  // ends in HTTP 404, while the application's own check finds 0.2.0 and is fine.
  w.daemon_paths =
      DaemonUpdatePaths{tmp / "state", "/nonexistent", tmp / "home", tmp / "cache/daemon-updates"};
  ::testing::internal::CaptureStderr();
  // The outcome sets the wait before the next pass, so it follows the application's check alone;
  // the daemon's failure shows only on stderr and in the reports.
  EXPECT_EQ(run_update_pass(shared, w), PassOutcome::Good);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vantorell-connect: daemon update: 127.0.0.1 answered HTTP 404\n");
  // take() is used because take_app() gives the application's statuses only, and the daemon's
  // failure is a report of another kind.
  auto seen = reports.take();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (UpdateReport{UpdateReport::DaemonUpdate{DaemonUpdateReport{
                             DaemonUpdateReport::Failed{"127.0.0.1 answered HTTP 404"}}}}));
}

TEST(UpdateSchedule, BackOffAfterFailuresAndAnHourAfterGoodPasses) {
  // Passed to each call and updated by it: it holds the wait the next failure will get, in
  // seconds.
  uint64_t backoff = 60;
  std::vector<uint64_t> waits;
  for (int i = 0; i < 9; ++i) waits.push_back(wait_after_pass(PassOutcome::Failed, backoff));
  // The wait doubles from 60 up to 1920; the next step would be 3840 and is held at the hour.
  EXPECT_EQ(waits, (std::vector<uint64_t>{60, 120, 240, 480, 960, 1920, 3600, 3600, 3600}));
  EXPECT_EQ(wait_after_pass(PassOutcome::Skipped, backoff), 3600u);
  EXPECT_EQ(wait_after_pass(PassOutcome::Failed, backoff), 3600u)
      << "a skipped check keeps the back-off";
  EXPECT_EQ(wait_after_pass(PassOutcome::Good, backoff), 3600u);
  // Skipped left the raised back-off alone, but Good set it to 60 again, so a new run of failures
  // starts from a minute.
  EXPECT_EQ(wait_after_pass(PassOutcome::Failed, backoff), 60u) << "a good check starts it over";
}

TEST(UpdateSchedule, ACheckRequestEndsTheWait) {
  UpdaterShared shared;
  // Nobody has asked yet, so the wait runs out, and false tells that apart from a request.
  EXPECT_FALSE(wait_for_wake(shared, std::chrono::milliseconds(20)));
  // Asked for while no one waits (a pass is running): the next wait ends at once.
  request_update_check(shared);
  // The hour is far longer than the test may take, so coming back at all shows that the request
  // ended the wait and not the time limit.
  EXPECT_TRUE(wait_for_wake(shared, std::chrono::hours(1)));
  // If the flag stayed set, the wait below would end at once and say nothing about waking a thread
  // that is already waiting.
  EXPECT_FALSE(shared.check_requested) << "taken by the wait";

  std::thread asker([&] {
    // The pause gives the main thread time to start waiting. If it is slower than that, the flag
    // keeps the request and the wait still returns true.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    request_update_check(shared);
  });
  EXPECT_TRUE(wait_for_wake(shared, std::chrono::hours(1)));
  // The thread uses the shared record by reference, so it has to finish before the record goes out
  // of scope. Destroying a thread that was not joined would end the whole program.
  asker.join();
}

}  // namespace
}  // namespace vantorell::update_loop_test
