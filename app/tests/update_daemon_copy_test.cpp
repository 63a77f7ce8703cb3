// The daemon copy update against the tests' own site: installing a newer managed copy,
// removing older ones, the failures that install nothing, and the hand-over to the new copy
// with the stand-in daemon.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "app/src/controller.h"
#include "app/src/daemon/events.h"
#include "app/src/daemon/stop.h"
#include "app/src/texts.h"
#include "app/src/update/daemon_copy.h"
#include "app/src/update/gunzip.h"
#include "app/tests/app_test_support.h"
#include "app/tests/daemon_standin.h"
#include "app/tests/update_test_support.h"

namespace vantorell::update_daemon_copy_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::Listed;
using vantorell_test::read_file;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
using vantorell_test::write_file;
namespace fs = std::filesystem;

// `TestSite` publishes under this path: a manifest goes to `latest.json` and its signature to
// `latest.json.sig`, as the request list in the first test shows.
constexpr const char* kDaemon = "/connect/download/daemon";

// A daemon program that says it is `version` and otherwise is the stand-in at that version.
std::string wrapper(const std::string& version, const std::string& says = "") {
  return "#!/bin/sh\nif [ \"$1\" = --version ]; then echo \"vantorell " +
         (says.empty() ? version : says) + "\"; exit 0; fi\nVANTORELL_FAKE_VERSION=" + version +
         " exec '" + VANTORELL_STANDIN + "' \"$@\"\n";
}

// Sorted because a directory iterator gives no fixed order, and the tests compare whole lists. A
// folder that doesn't exist sets `ec` and yields an empty list; `NothingToInstall` needs that
// after it has removed the state folder.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

UpdateReport copy_report(const char* version, DaemonKind kind) {
  return UpdateReport{UpdateReport::Copy{DaemonCopy{version, kind}}};
}
UpdateReport downloading_report(const char* version) {
  return UpdateReport{
      UpdateReport::DaemonUpdate{DaemonUpdateReport{DaemonUpdateReport::Downloading{version}}}};
}

// Members initialise in declaration order and lean on it: the paths come from `tmp`, the
// environment from the paths, the client from the site's origin. Moving one above what it uses
// would read an object not yet constructed.
struct DaemonCopyFixture : ::testing::Test {
  TempDir tmp;
  fs::path state = tmp / "state";
  fs::path home = tmp / "home";
  ScopedEnv env{{"HOME", home.string()},
                {"VANTORELL_HOME", state.string()},
                {"VANTORELL_DAEMON", std::nullopt}};
  vantorell_test::TestSite site;
  vantorell_test::Reports reports;
  UpdateClient client = make_update_client(site.origin());
  ManifestCache cache;
  DaemonUpdatePaths paths{state, "/nonexistent", home, tmp / "cache/daemon-updates"};
  DaemonCheckOptions options;

  // With no shipped program to find, the copy in use is one that the test laid out itself.
  DaemonCopyFixture() {
    options.shipped_path = [] { return std::optional<fs::path>(); };
  }
  // One manifest entry with the gzipped program. The file's name stays `linux-x64` even when
  // `platform` or `arch` differ, so the cases for other machines turn on the entry's fields alone.
  void publish(const std::string& version, const std::string& program,
               const char* platform = "linux", const char* arch = "x64") {
    site.publish(kDaemon,
                 site.manifest(kDaemon, version,
                               {Listed{"vantorell-linux-x64.gz", vantorell_test::gzip(program),
                                       platform, arch, ""}}));
  }
  // The same layout an install leaves behind, `daemon/<version>/vantorell`, so copies made here
  // and copies made by the update compete on equal terms.
  void managed(const std::string& version) {
    write_file(state / "daemon" / version / "vantorell", wrapper(version), 0755);
  }
  // `nullopt` means no failure, which covers both an install and nothing to do; the tests tell the
  // two apart by the reports and the folder's listing. `running` names the daemon whose copy must
  // outlive the cleanup.
  std::optional<std::string> check(DaemonShared* running = nullptr) {
    return check_daemon_update(reports.reporter(), client, cache, site.key.key(), site.origin(),
                               paths, running, options);
  }
};

TEST_F(DaemonCopyFixture, ANewerReleaseIsInstalledAndOlderCopiesGo) {
  managed("1.2.0");
  managed("1.3.0");
  // Two folders that are no finished copies: the work folder of an earlier install has to go,
  // while a folder whose name is no version is not the update's to remove.
  fs::create_directories(state / "daemon/.1.1.0.partial-99");
  fs::create_directories(state / "daemon/notes");
  publish("1.4.0", wrapper("1.4.0"));
  EXPECT_EQ(check(), std::nullopt);
  // The order counts. The copy in use comes first, 1.3.0 as the newer of the two, then the
  // download, and the new copy only once it is in place.
  EXPECT_EQ(reports.take(), (std::vector<UpdateReport>{copy_report("1.3.0", DaemonKind::Managed),
                                                       downloading_report("1.4.0"),
                                                       copy_report("1.4.0", DaemonKind::Managed)}));
  EXPECT_EQ(names_in(state / "daemon"), (std::vector<std::string>{"1.4.0", "notes"}));
  EXPECT_EQ(read_file(state / "daemon/1.4.0/vantorell"), wrapper("1.4.0"));
  struct stat st {};
  ASSERT_EQ(stat((state / "daemon/1.4.0/vantorell").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat((state / "daemon/1.4.0").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "nobody else may swap a program this application runs";
  // Empty folders may stay behind in the download folder; only a regular file would be a leftover.
  for (auto& e : fs::recursive_directory_iterator(paths.download_dir))
    EXPECT_FALSE(e.is_regular_file()) << e.path() << ": the download goes once installed";

  // Nothing newer now: one report of the copy in use, and no download.
  site.http.take_paths();
  // The manifest and its signature are both fetched again, but no third path follows: the
  // installed 1.4.0 equals the announced version, so the program isn't downloaded.
  EXPECT_EQ(check(), std::nullopt);
  EXPECT_EQ(reports.take(), std::vector<UpdateReport>{copy_report("1.4.0", DaemonKind::Managed)});
  EXPECT_EQ(site.http.take_paths(),
            (std::vector<std::string>{"/connect/download/daemon/latest.json",
                                      "/connect/download/daemon/latest.json.sig"}));
}

TEST_F(DaemonCopyFixture, TheCopyTheRunningDaemonWasStartedFromStays) {
  managed("1.2.0");
  managed("1.3.0");
  DaemonShared running;
  // `running` says that 1.2.0 is in use, so of the two older copies only 1.3.0 goes. Without it,
  // as in the test before, 1.2.0 would be removed as well.
  running.started_daemon = StartedDaemon{
      DaemonCandidate{state / "daemon/1.2.0/vantorell", std::nullopt, DaemonKind::Managed}, 0,
      nullptr};
  publish("1.4.0", wrapper("1.4.0"));
  EXPECT_EQ(check(&running), std::nullopt);
  EXPECT_EQ(names_in(state / "daemon"), (std::vector<std::string>{"1.2.0", "1.4.0"}));
}

TEST_F(DaemonCopyFixture, NothingToInstall) {
  struct Case {
    std::string what;
    std::function<void()> arrange;
  } cases[] = {
      {"an npm program newer than the release",
       [&] {
         // A program outside the managed folder counts too: 1.5.0 here beats the announced 1.4.0,
         // so no managed copy is made.
         write_file(home / ".local/bin/vantorell", wrapper("1.5.0"), 0755);
         publish("1.4.0", wrapper("1.4.0"));
       }},
      {"the release in use already",
       [&] {
         managed("1.4.0");
         publish("1.4.0", wrapper("1.4.0"));
       }},
      {"the release with build metadata",
       [&] {
         // Build metadata has no part in version precedence: 1.4.0+b7 ranks equal to 1.4.0.
         // Comparing the texts instead would install the same release again.
         managed("1.4.0");
         publish("1.4.0+b7", wrapper("1.4.0+b7"));
       }},
      {"only other platforms", [&] { publish("1.4.0", wrapper("1.4.0"), "macos", "x64"); }},
      {"only other architectures", [&] { publish("1.4.0", wrapper("1.4.0"), "linux", "arm64"); }},
  };
  for (const Case& c : cases) {
    // Each case starts without copies, so one left by the case before can't decide the next.
    fs::remove_all(state);
    fs::remove_all(home);
    c.arrange();
    std::vector<std::string> before = names_in(state / "daemon");
    EXPECT_EQ(check(), std::nullopt) << c.what;
    // A report of the copy in use is fine here; one about an update would mean that a download had
    // begun.
    for (auto& r : reports.take())
      EXPECT_FALSE(std::holds_alternative<UpdateReport::DaemonUpdate>(r.v)) << c.what;
    EXPECT_EQ(names_in(state / "daemon"), before) << c.what;
  }
}

TEST_F(DaemonCopyFixture, AFailedInstallLeavesNoWorkFolder) {
  // The raw cases fail while unpacking, the others when the unpacked program is asked for its
  // version. The literal of the last case is split after `\x7f` because the `E` of `ELF` would
  // otherwise be read as one more hex digit.
  struct Case {
    std::string what;
    std::string program;  // gzip-compressed unless `raw`
    bool raw = false;
    std::string want;
  } cases[] = {
      {"not gzip data", wrapper("1.4.0"), true, "couldn't unpack the daemon update"},
      {"a cut gzip stream", vantorell_test::gzip(wrapper("1.4.0")).substr(0, 30), true,
       "couldn't unpack the daemon update"},
      {"another version inside", wrapper("1.4.0", "1.3.9"), false,
       "the daemon update reports version 1.3.9, not the one announced"},
      {"a program that fails", "#!/bin/sh\nexit 1\n", false, "the daemon update doesn't run"},
      {"no program at all",
       "\x7f"
       "ELF garbage",
       false, "the daemon update doesn't run"},
  };
  managed("1.3.0");
  for (const Case& c : cases) {
    // The work of an install of the same version killed half-way goes too.
    const pid_t ended = ::fork();
    // The child ends at once through `_exit`, which skips the exit handlers and the buffered
    // output it inherited from the test process.
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    // The folder's name carries the id of a child that has ended and been reaped, like the work of
    // an installer that is gone. Without the `waitpid` the child would linger as a zombie, and its
    // id would still look taken.
    write_file(state / "daemon" / (".1.4.0.partial-" + std::to_string(ended)) / "vantorell", "half", 0755);
    std::string bytes = c.raw ? c.program : vantorell_test::gzip(c.program);
    site.publish(kDaemon,
                 site.manifest(kDaemon, "1.4.0", {Listed{"v.gz", bytes, "linux", "x64", ""}}));
    EXPECT_EQ(check(), c.want) << c.what;
    // One comparison covers three folders that must be missing: 1.4.0 itself, this attempt's work
    // folder and the planted one.
    EXPECT_EQ(names_in(state / "daemon"), std::vector<std::string>{"1.3.0"})
        << c.what << ": the copy in place stays newest";
    for (auto& e : fs::recursive_directory_iterator(paths.download_dir))
      EXPECT_FALSE(e.is_regular_file()) << c.what << ": " << e.path();
  }
  // A manifest the key didn't sign installs nothing either.
  vantorell_test::TestKey other;
  // The file listed here is a good one, so only the signature can stop the install. `other` signs
  // the exact text, which makes the signature well formed but not the site key's.
  std::string text =
      site.manifest(kDaemon, "1.4.0",
                    {Listed{"v.gz", vantorell_test::gzip(wrapper("1.4.0")), "linux", "x64", ""}});
  site.publish(kDaemon, text, other.sign(text));
  EXPECT_EQ(check(), "the update manifest's signature doesn't verify");
  EXPECT_EQ(names_in(state / "daemon"), std::vector<std::string>{"1.3.0"});
}

TEST(Gunzip, OneMemberWithinTheCap) {
  TempDir tmp;
  // Gives the unpacked bytes, or `nullopt` when `gunzip_file` reports failure. `O_TRUNC` clears
  // the output of the call before, which a shorter result would otherwise leave at its end.
  auto run = [&](const std::string& gz, uint64_t cap) -> std::optional<std::string> {
    write_file(tmp / "in", gz);
    int in = open((tmp / "in").c_str(), O_RDONLY);
    int out = open((tmp / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = gunzip_file(in, out, cap);
    close(in);
    close(out);
    if (!ok) return std::nullopt;
    return read_file(tmp / "out");
  };
  // Large enough that the inflated data passes through the buffer many times.
  std::string big;
  // Scattered digits, about 1.47 million of them; for example `i` = 13 gives 102947 % 100003 =
  // 2944. `i` is 64 bits wide because the products pass 2.3 billion, more than a signed 32-bit
  // integer holds.
  for (uint64_t i = 0; i < 300000; ++i) big += std::to_string(i * 7919 % 100003);
  std::string gz = vantorell_test::gzip(big);
  EXPECT_EQ(run(gz, big.size()), big) << "exactly the cap";
  EXPECT_EQ(run(gz, big.size() - 1), std::nullopt) << "one byte over it";
  EXPECT_EQ(run(gz + "trailing bytes", big.size()), big) << "one member; what follows is not read";
  std::string bad_crc = gz;
  // A gzip member ends in eight bytes, four of CRC-32 and four of length. The sixth from the end
  // lies in the checksum, so the data still inflates and only the check can fail.
  bad_crc[bad_crc.size() - 6] ^= 1;
  EXPECT_EQ(run(bad_crc, big.size()), std::nullopt) << "the trailer's checksum";
  // A member that holds nothing is valid even with a cap of 0, while an empty file has no gzip
  // header and fails.
  EXPECT_EQ(run(vantorell_test::gzip(""), 0), "");
  EXPECT_EQ(run("", 100), std::nullopt);
  EXPECT_EQ(run(gz.substr(0, gz.size() / 2), big.size()), std::nullopt);
}

// The application's side of the daemon: its channel, its client and the events thread.
struct DaemonRun {
  AppState state = new_app_state(0);
  std::atomic<bool> stop{false};
  std::thread events;

  // The client gets the sending end of the channel and `state.services` the receiving end. The
  // events thread therefore never touches `state`: its messages wait until `until_version` folds
  // them in on the test's thread.
  explicit DaemonRun(const fs::path& state_dir) {
    auto [tx, rx] = make_channel<DaemonMessage>();
    state.services = Services{make_daemon_client(tx, state_dir, [] {}), std::move(rx), state_dir,
                              std::chrono::steady_clock::now(), nullptr};
    EventsConfig config;
    config.retry_sleep = 50ms;
    // This and the empty `shipped_path` keep a daemon installed on the developer's machine from
    // being chosen in place of the test's copy.
    config.search_path = "/nonexistent";
    // Captures `this`, so the object must stay where it is until the thread has been joined.
    config.keep_running = [this] { return !stop.load(); };
    config.start.shipped_path = [] { return std::optional<fs::path>(); };
    events = std::thread(
        [client = state.services->client, config] { run_events_connection(client, config); });
  }
  ~DaemonRun() {
    // The flag goes first, so that the events loop, once it loses the daemon, finds it set and
    // doesn't start another. The join comes last: destroying a `std::thread` that is still
    // joinable ends the process.
    stop = true;
    stop_daemon(state.services->client);
    events.join();
  }
  void apply(std::vector<UpdateReport> reports) {
    for (auto& r : reports)
      apply_daemon_message(state, DaemonMessage{DaemonMessage::Update{std::move(r)}});
  }
  // Folds messages in until the daemon reports `version`.
  const Status* until_version(const std::string& version) {
    // Waits in steps of 100 ms, 20 s in all, and gives null when the version doesn't show up. The
    // status belongs to `state`, so callers copy what they need before they fold in more messages.
    auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      if (auto m = state.services->messages.receive_for(100ms))
        apply_daemon_message(state, std::move(*m));
      const Status* s = connected_status(state.phase);
      if (s && s->daemonVersion == version) return s;
    }
    return nullptr;
  }
};

TEST_F(DaemonCopyFixture, TheHandOverRestartsTheDaemonFromTheNewCopy) {
  managed("1.2.0");
  DaemonRun run(state);
  const Status* first = run.until_version("1.2.0");
  ASSERT_TRUE(first) << "the events thread started the managed copy";
  ASSERT_TRUE(first->daemonPid);
  const uint32_t old_pid = *first->daemonPid;

  publish("1.4.0", wrapper("1.4.0"));
  EXPECT_EQ(check(run.state.services->client.shared.get()), std::nullopt);
  EXPECT_TRUE(fs::exists(state / "daemon/1.2.0/vantorell"))
      << "the running daemon's copy stays for its stop";
  run.apply(reports.take());
  // The events thread notes the ownership in the shared atomic. The test copies it into the state
  // by hand, since a hand-over needs it there.
  run.state.daemon_is_ours = run.state.services->client.shared->daemon_is_ours.load();
  ASSERT_TRUE(run.state.daemon_is_ours);
  EXPECT_EQ(newer_daemon_copy(run.state), "1.4.0");

  hand_over_daemon(run.state);
  EXPECT_EQ(run.state.daemon_handover_version, "1.4.0");
  const Status* after = run.until_version("1.4.0");
  ASSERT_TRUE(after) << "the discovery chose the new copy";
  ASSERT_TRUE(after->daemonPid);
  // Another pid shows that a new process answers, not the old one with a new version text.
  EXPECT_NE(*after->daemonPid, old_pid);
  EXPECT_TRUE(vantorell_test::process_gone_within(static_cast<pid_t>(old_pid)))
      << "the old daemon was stopped";
}

TEST_F(DaemonCopyFixture, NoHandOverOfADaemonThisApplicationDidNotStart) {
  AppState s = vantorell_test::connected_state(vantorell_test::make_status(StatusState::Connected));
  vantorell_test::FakeServices services(s, state);
  // A copy far newer than the running daemon, so only the missing ownership can hold the hand-over
  // back.
  s.daemon_copy = DaemonCopy{"9.0.0", DaemonKind::Managed};
  hand_over_daemon(s);
  EXPECT_FALSE(s.daemon_handover_version);
  // Neither flag for the events thread may change: a held or forced start would disturb a daemon
  // that somebody else runs.
  EXPECT_FALSE(s.services->client.shared->hold_daemon_start.load());
  EXPECT_FALSE(s.services->client.shared->start_daemon_now.load());
}

}  // namespace
}  // namespace vantorell::update_daemon_copy_test
