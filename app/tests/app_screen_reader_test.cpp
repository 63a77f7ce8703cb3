// The program under a real screen reader's stack: an X server of the test's own, a private
// D-Bus session with the desktop's accessibility bus launcher and registry, the stand-in daemon,
// and a pyatspi script (screen_reader/reader.py) that reads and drives the window with xdotool.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/tests/daemon_test_support.h"
#include "zarn/tests/private_x_server.h"

namespace vantorell::app_screen_reader_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantorell_test::TempDir;

// One run starts a bus, a registry and the program and walks the tree many times over the bus:
// on a loaded machine that takes its while, below the test's own limit.
constexpr auto kRunLimit = 270s;
constexpr const char* kPython = "/usr/bin/python3";

// The Debian package the test lacks, or none.
std::string missing_package() {
  if (!fs::exists("/usr/libexec/at-spi-bus-launcher") || !fs::exists("/usr/libexec/at-spi2-registryd"))
    return "at-spi2-core";
  if (std::system((std::string(kPython) + " -c 'import pyatspi' >/dev/null 2>&1").c_str()) != 0) return "python3-pyatspi";
  if (!zarn::program_available("dbus-run-session")) return "dbus-bin";
  if (!zarn::program_available("xdotool")) return "xdotool";
  if (!zarn::program_available("Xvfb")) return "xvfb";
  return "";
}

const std::string kConnected =
    R"({"status":{"state":"connected","machine":{"machineId":"mch_1","name":"box","workspaceId":"wks_1",)"
    R"("apiOrigin":"https://eu.vantorell.com","accessMode":"full-access"}},)"
    R"("sessions":[{"id":"ses_1","title":"Write the notes","state":"failed","codingAgent":"codex",)"
    R"("lastActivityAt":0}]})";
// The pairing never ends by itself, so a slow reader still finds its card.
const std::string kPairing = R"({"pairing":{"outcome":"none"}})";

struct ReaderRun {
  int status = -1;
  std::string output;
};

// Runs one case of the reader in a session of its own; its output and exit status.
ReaderRun run_reader(const std::string& name, const std::string& scenario) {
  ReaderRun out;
  zarn::PrivateXServer x;
  if (!x.start()) {
    out.output = "no X server could be started";
    return out;
  }
  TempDir tmp;
  for (const char* d : {"home", "state", "cache", "config", "data", "runtime"}) fs::create_directories(tmp / d);
  chmod((tmp / "runtime").c_str(), 0700);
  const fs::path scenario_path = tmp / "scenario.json";
  std::ofstream(scenario_path) << scenario;
  const fs::path output = tmp / "reader.out";
  const fs::path script = fs::path(TEST_SOURCE_DIR) / "tests" / "screen_reader" / "reader.py";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    auto set = [](const char* k, const std::string& v) { setenv(k, v.c_str(), 1); };
    set("DISPLAY", x.display);
    set("HOME", (tmp / "home").string());
    set("VANTORELL_HOME", (tmp / "state").string());
    set("XDG_CACHE_HOME", (tmp / "cache").string());
    set("XDG_CONFIG_HOME", (tmp / "config").string());
    set("XDG_DATA_HOME", (tmp / "data").string());
    set("XDG_RUNTIME_DIR", (tmp / "runtime").string());
    set("VANTORELL_DAEMON", VANTORELL_STANDIN);
    set("VANTORELL_DISABLE_UPDATES", "1");
    set("VANTORELL_FAKE_SCENARIO", scenario_path.string());
    set("VANTORELL_CONNECT", VANTORELL_CONNECT);
    set("APP_LOG", (tmp / "app.log").string());
    set("ZARN_A11Y_LOG", "1");
    for (const char* k : {"APPIMAGE", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"}) unsetenv(k);
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    execlp("dbus-run-session", "dbus-run-session", "--", kPython, script.c_str(), name.c_str(), nullptr);
    _exit(127);
  }
  const auto end = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(100ms);
  if (done == 0) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    out.output = "the reader did not finish in time\n";
  }
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.output += vantorell_test::read_file(output);
  return out;
}

class ScreenReader : public ::testing::Test {
 protected:
  void expect_case(const std::string& name, const std::string& scenario) {
    const std::string missing = missing_package();
    ASSERT_EQ(missing, "") << "the screen reader test needs the Debian package " << missing;
    const ReaderRun r = run_reader(name, scenario);
    // What the reader did, for a run that fails later or looks odd.
    std::printf("%s", r.output.c_str());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\npassed\n"), std::string::npos) << r.output;
  }
};

TEST_F(ScreenReader, FollowsTheCaretAndSelectionAndFindsEveryCharacter) { expect_case("text", kConnected); }

TEST_F(ScreenReader, UsesTheFieldsMenu) { expect_case("menu", kConnected); }

TEST_F(ScreenReader, KnowsWhenTheWindowIsHiddenAndActive) { expect_case("hidden", kPairing); }

TEST_F(ScreenReader, KeepsItsCacheRightWhenTheCardChanges) { expect_case("children", kPairing); }

TEST_F(ScreenReader, JoinsAnAccessibilityBusThatStartsLater) { expect_case("late", kPairing); }

}  // namespace
}  // namespace vantorell::app_screen_reader_test
