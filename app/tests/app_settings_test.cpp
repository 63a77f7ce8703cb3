// The settings file, the installed record and the autostart entry: their exact bytes and
// how they are read.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/src/settings.h"
#include "app/tests/daemon_test_support.h"

namespace vantorell::app_settings_test {
namespace {

using vantorell_test::read_file;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
using vantorell_test::write_file;
namespace fs = std::filesystem;

// A missing flag means true and unknown keys are skipped, so files with other settings still load.
// A flag of the wrong type, a repeated flag or text after the object makes the whole read fail
// instead of falling back to the default. White space after the object is fine.
TEST(Settings, ReadingTakesTheFlagOrFails) {
  struct Case {
    const char* text;
    std::optional<bool> want;  // none: the text is refused
  } cases[] = {
      {R"({"autoUpdate": false})", false},
      {"{}", true},
      {R"({"autoUpdate": false, "theme": "dark"})", false},
      {"{\"autoUpdate\": true}\n\t ", true},
      {R"({"autoUpdate": "no"})", std::nullopt},
      {R"({"autoUpdate": false, "autoUpdate": true})", std::nullopt},
      {R"({"autoUpdate": false} x)", std::nullopt},
      {"[false]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = read_settings(c.text);
    EXPECT_EQ(r.ok(), c.want.has_value()) << c.text;
    // Guards the access to the value: when the outcome is not the wanted one, the line above has
    // already failed and there may be nothing to compare.
    if (r.ok() && c.want) {
      EXPECT_EQ(r->autoUpdate, *c.want) << c.text;
    }
  }
}

TEST(Settings, SavedExactlyAndAtomically) {
  TempDir tmp;
  // None of these directories exist yet, so the save has to create the whole chain.
  fs::path dir = tmp / "a/b/state";
  ASSERT_TRUE(save_settings(dir, Settings{false}).ok());
  EXPECT_EQ(read_file(dir / "connect-settings.json"), "{\n  \"autoUpdate\": false\n}");
  ASSERT_TRUE(save_settings(dir, Settings{true}).ok());
  EXPECT_EQ(read_file(dir / "connect-settings.json"), "{\n  \"autoUpdate\": true\n}");
  // Counts the directory's entries: a temporary file left by either save would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no partial file stays";
  // Directories cannot be made under /proc, even by root, so the failure is the same whoever runs
  // the test, and it must come back as a result.
  EXPECT_FALSE(save_settings("/proc/no-such-place", Settings{}).ok());
}

TEST(Settings, InitialStateReadsTheFileAndLaunchAtLogin) {
  TempDir tmp;
  // Points both the home and the state directory into the temporary one, so the real user's
  // settings and autostart entries play no part. It has to stay in scope across the loads below.
  ScopedEnv env{{"HOME", (tmp / "home").string()}, {"VANTORELL_HOME", (tmp / "state").string()}};
  AppState fresh = load_initial_state();
  EXPECT_TRUE(fresh.auto_update);
  EXPECT_FALSE(fresh.launch_at_login);
  // The clock is in milliseconds since the epoch; a value in seconds would be about a thousand
  // times too small to pass.
  EXPECT_GT(fresh.clock_ms, 1'700'000'000'000u);

  write_file(tmp / "state/connect-settings.json", R"({"autoUpdate": false})");
  write_file(tmp / "home/.config/autostart/vantorell-machine.desktop", "[Desktop Entry]\n");
  AppState saved = load_initial_state();
  EXPECT_FALSE(saved.auto_update);
  EXPECT_TRUE(saved.launch_at_login) << "the daemon's own entry counts";

  // A file that cannot be read says so and leaves the file for the user's next change.
  write_file(tmp / "state/connect-settings.json", R"({"autoUpdate": fals)");
  ::testing::internal::CaptureStderr();
  AppState broken = load_initial_state();
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(broken.auto_update);
  // rfind with position 0 can match only at the start, so this is a "starts with" check that
  // leaves the parser's own reason open.
  EXPECT_EQ(said.rfind("vantorell-connect: couldn't read " + (tmp / "state/connect-settings.json").string(), 0), 0u)
      << said;
  EXPECT_EQ(read_file(tmp / "state/connect-settings.json"), R"({"autoUpdate": fals)");
}

// Only a regular file within the size limit is read: a FIFO would block the start, a link to a
// device would never end, a huge file would fill memory. Each says why in one line and the
// default setting holds; the file stays as it was.
TEST(Settings, OnlyARegularFileWithinTheLimitIsRead) {
  TempDir tmp;
  ScopedEnv env{{"HOME", (tmp / "home").string()}, {"VANTORELL_HOME", (tmp / "state").string()}};
  const fs::path file = tmp / "state/connect-settings.json";
  const std::string line = "vantorell-connect: couldn't read " + file.string() + " (";
  struct Case {
    const char* what;
    // Builds the obstacle when called, not when the table is made, because all cases use the same
    // path and the loop clears it in between.
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }, "not a regular file"},
      {"a directory", [&] { fs::create_directory(file); }, "not a regular file"},
      {"a 300 MB file",
       [&] {
         // Starts from a valid file that says false and then extends it with zero bytes. Growing a
         // file this way usually takes no real disk space, and a reader that ignored the size
         // would have to take in the whole 300 MB.
         write_file(file, R"({"autoUpdate": false})");
         fs::resize_file(file, 300'000'000);
       },
       "the file is larger than 65536 bytes"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's object, whatever its kind. remove_all deletes a link itself and
    // does not follow it.
    fs::remove_all(tmp / "state");
    fs::create_directories(tmp / "state");
    c.make();
    ::testing::internal::CaptureStderr();
    AppState state = load_initial_state();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(state.auto_update) << c.what;
    EXPECT_EQ(said, line + c.why + "); automatic updates stay on until the setting is changed\n") << c.what;
    // symlink_status looks at the entry itself. A plain exists would follow the link and report on
    // /dev/zero instead.
    EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << c.what;
  }
  fs::remove_all(tmp / "state");
  fs::create_directories(tmp / "state");
  // The JSON is 21 characters long, so the spaces bring the file to exactly 65536 bytes. The
  // default is true, so getting false proves that the file was read.
  write_file(file, std::string(R"({"autoUpdate": false})") + std::string(65536 - 21, ' '));
  EXPECT_FALSE(load_initial_state().auto_update) << "a file of exactly the limit is read";
}

// Writers killed at any moment never leave a broken settings file, and the partial files they
// leave go with the next write.
TEST(Settings, KilledWritersLeaveAWholeFileAndTheNextWriteClearsTheirPartials) {
  TempDir tmp;
  const fs::path dir = tmp / "state";
  // Puts a whole file in place first, so the read in the loop finds one even if a writer is killed
  // before finishing its first save.
  ASSERT_TRUE(save_settings(dir, Settings{true}).ok());
  for (int round = 0; round < 40; ++round) {
    pid_t writer = fork();
    if (writer == 0) {
      // The child must not get back into the test framework, so it saves without end, flipping the
      // flag, until it is killed.
      for (bool flag = false;; flag = !flag) (void)save_settings(dir, Settings{flag});
    }
    // A failed fork returns -1, and kill with -1 would signal every process this user may signal,
    // so the test has to stop here.
    ASSERT_GT(writer, 0);
    // The wait grows from 200 to 200 + 97 * 39 = 3983 microseconds, so the kills land at different
    // points of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + 97 * round));
    kill(writer, SIGKILL);
    // Waits until the writer is really gone, so nothing changes the file during the read, and no
    // zombie process is left.
    waitpid(writer, nullptr, 0);
    const std::string text = read_file(dir / "connect-settings.json");
    EXPECT_TRUE(read_settings(text).ok()) << text;
  }
  ASSERT_TRUE(save_settings(dir, Settings{false}).ok());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no partial file stays";
  EXPECT_EQ(read_file(dir / "connect-settings.json"), "{\n  \"autoUpdate\": false\n}");
}

TEST(InstalledRecord, ExactBytesAndReading) {
  // Compact, with a fixed key order and no final newline, unlike the indented settings file.
  EXPECT_EQ(installed_record_text({"0.3.0", false}), R"({"version":"0.3.0","daemonKept":false})");
  EXPECT_EQ(installed_record_text({"1.0.0-\"x\"", true}), R"({"version":"1.0.0-\"x\"","daemonKept":true})");
  auto r = read_installed_record(R"({"daemonKept": true, "version": "0.2.0", "extra": 1})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->version, "0.2.0");
  EXPECT_TRUE(r->daemonKept);
  // Both keys are required here, whereas a missing flag in the settings means its default. The
  // next line shows that a repeated key is refused even when both values agree.
  EXPECT_FALSE(read_installed_record(R"({"version": "0.2.0"})").ok());
  EXPECT_FALSE(read_installed_record(R"({"version": "0.2.0", "version": "0.2.0", "daemonKept": true})").ok());

  TempDir tmp;
  write_installed_record(tmp / "u/v", {"0.3.0", true});
  EXPECT_EQ(read_file(tmp / "u/v/installed.json"), R"({"version":"0.3.0","daemonKept":true})");
  // Passes if it returns at all: a record that cannot be written must not throw or end the
  // program.
  write_installed_record("/proc/no-such-place", {"0.3.0", true});  // ignored
}

TEST(UpdatesCacheDir, FromXdgCacheHomeElseHome) {
  {
    // A relative value is used as it stands, without being resolved against the home or working
    // directory. The inner block ends this override before the next one begins.
    ScopedEnv env{{"XDG_CACHE_HOME", "rel/cache"}, {"HOME", "/h"}};
    EXPECT_EQ(updates_cache_dir(), fs::path("rel/cache/vantorell-connect/updates"));
  }
  ScopedEnv env{{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}};
  EXPECT_EQ(updates_cache_dir(), fs::path("/h/.cache/vantorell-connect/updates"));
}

TEST(Autostart, EntryTextEscapesBothLevelsAndRefusesControlCharacters) {
  auto text = autostart_entry_text("/opt/Vantorell Zadevid/app");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vantorell Zadevid\n"
            "Exec=\"/opt/Vantorell Zadevid/app\" --background\n"
            "Icon=vantorell-connect\n"
            "X-GNOME-Autostart-enabled=true\n");
  struct Case {
    const char* path;
    // Two escapes apply in turn: the quoted argument puts a backslash before a special character,
    // then the entry's string value doubles each backslash. So a quote becomes \" and then \\",
    // and a single backslash ends up as four. A percent sign is doubled because it would otherwise
    // start a field code.
    const char* exec;  // the Exec line's argument as the file holds it
  } cases[] = {
      {"/a\"b", R"(/a\\"b)"},
      {"/a`b", R"(/a\\`b)"},
      {"/a$HOME", R"(/a\\$HOME)"},
      {"/a\\b", R"(/a\\\\b)"},
      {"/100%/x", "/100%%/x"},
      {"/ünï'cødé", "/ünï'cødé"},
  };
  for (const Case& c : cases) {
    auto t = autostart_entry_text(c.path);
    ASSERT_TRUE(t.ok()) << c.path;
    EXPECT_NE(t->find(std::string("Exec=\"") + c.exec + "\" --background\n"), std::string::npos) << *t;
  }
  // A line break would end the Exec line and let the rest of the path become a key of its own. The
  // last path holds a byte that is not valid UTF-8, while the accented path above is accepted.
  for (const char* bad : {"/a\nX-Evil=1", "/a\tb", "/a\x7f", "/a\xff"}) EXPECT_FALSE(autostart_entry_text(bad).ok()) << bad;
}

TEST(Autostart, EnablingAndDisablingTouchBothEntries) {
  TempDir tmp;
  fs::path home = tmp / "home";
  fs::path app = home / ".config/autostart/vantorell-connect.desktop";
  fs::path daemon = home / ".config/autostart/vantorell-machine.desktop";
  EXPECT_FALSE(launch_at_login_enabled(home));
  write_file(daemon, "[Desktop Entry]\n");
  ASSERT_TRUE(write_autostart_entry(home, true, "/usr/bin/vz").ok());
  EXPECT_FALSE(fs::exists(daemon)) << "the daemon's own entry gives way to the application's";
  // Ties the written file to the text function, whose exact output the test above pins down.
  EXPECT_EQ(read_file(app), *autostart_entry_text("/usr/bin/vz"));
  EXPECT_TRUE(launch_at_login_enabled(home));

  // Either entry alone counts as enabled, so switching off has to remove both, or the setting
  // would still read as on.
  write_file(daemon, "[Desktop Entry]\n");
  ASSERT_TRUE(write_autostart_entry(home, false, "/usr/bin/vz").ok());
  EXPECT_FALSE(fs::exists(daemon));
  EXPECT_FALSE(fs::exists(app));
  EXPECT_FALSE(launch_at_login_enabled(home));
  ASSERT_TRUE(write_autostart_entry(home, false, "/usr/bin/vz").ok()) << "nothing to remove is fine";

  // A directory now sits at the entry's path, which makes the removal fail; that must be reported,
  // unlike the case of nothing to remove.
  fs::create_directories(app);
  EXPECT_FALSE(launch_at_login_enabled(home)) << "a folder in the entry's place does not count";
  EXPECT_FALSE(write_autostart_entry(home, false, "/usr/bin/vz").ok());
  EXPECT_FALSE(write_autostart_entry(home, true, "/a\nb").ok());
}

}  // namespace
}  // namespace vantorell::app_settings_test
