// The program's entry: the icon command, the key filter, and one running copy per state
// directory, through the program itself where that is what a user meets.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/src/entry.h"
#include "app/src/icon.h"
#include "app/src/single_instance.h"
#include "app/tests/daemon_standin.h"
#include "app/tests/program_run.h"
#include "zarn/src/app/tool_runtime.h"
#include "zarn/src/runtime/window_chrome.h"
#include "zarn/src/tool_core/usage.h"

namespace vantorell::app_entry_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

using vantorell_test::Ran;
using vantorell_test::run_program;

std::optional<std::pair<uint32_t, uint32_t>> png_size(const fs::path& path) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return std::nullopt;
  p.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(p));
  if (!png_image_finish_read(&p, nullptr, px.data(), 0, nullptr)) return std::nullopt;
  return std::pair{p.width, p.height};
}

TEST(WriteIcon, TheProgramWritesTheIconAtTheSizeAsked) {
  TempDir tmp;
  for (const char* size : {"64", "+64"}) {
    fs::path out = tmp / (std::string("i") + size + ".png");
    Ran r = run_program({"--write-icon", size, out.string()});
    EXPECT_EQ(r.status, 0) << size;
    EXPECT_EQ(r.output, "") << "success prints nothing";
    EXPECT_EQ(png_size(out), (std::pair<uint32_t, uint32_t>{64, 64})) << size;
  }
  ASSERT_TRUE(write_icon("1", tmp / "one.png").ok());
  EXPECT_EQ(png_size(tmp / "one.png"), (std::pair<uint32_t, uint32_t>{1, 1}));
  ASSERT_TRUE(write_icon("256", tmp / "one.png").ok()) << "an existing file is replaced";
  EXPECT_EQ(png_size(tmp / "one.png"), (std::pair<uint32_t, uint32_t>{256, 256}));
}

TEST(WriteIcon, BadSizesAndPathsExitOneWithTheirLine) {
  TempDir tmp;
  struct Case {
    const char* size;
    const char* line;
  } cases[] = {
      {"0", "vantorell-machine: icon size must be positive\n"},
      {"8193", "vantorell-machine: icon size must be positive\n"},
      {"4294967295", "vantorell-machine: icon size must be positive\n"},
      {"4294967296", "vantorell-machine: SIZE must be a number\n"},
      {"big", "vantorell-machine: SIZE must be a number\n"},
      {"-64", "vantorell-machine: SIZE must be a number\n"},
      {"+", "vantorell-machine: SIZE must be a number\n"},
      {"++64", "vantorell-machine: SIZE must be a number\n"},
      {"", "vantorell-machine: SIZE must be a number\n"},
      {" 64", "vantorell-machine: SIZE must be a number\n"},
  };
  for (const Case& c : cases) {
    Ran r = run_program({"--write-icon", c.size, (tmp / "x.png").string()});
    EXPECT_EQ(r.status, 1) << c.size;
    EXPECT_EQ(r.output, c.line) << c.size;
  }
  EXPECT_FALSE(fs::exists(tmp / "x.png"));
  Ran r = run_program({"--write-icon", "64", (tmp / "no/such/dir/x.png").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output.rfind("vantorell-machine: ", 0), 0u) << r.output;
  EXPECT_NE(r.output.find("No such file or directory"), std::string::npos) << r.output;
  EXPECT_EQ(parse_icon_size("8192"), 8192u);
}

TEST(WriteIcon, OnlyExactlyThreeArgumentsMakeTheIconCommand) {
  TempDir tmp;
  // Three arguments: the third is the path, however it looks.
  Ran icon = run_program({"--write-icon", "64", (tmp / "--demo").string()});
  EXPECT_EQ(icon.status, 0);
  EXPECT_TRUE(fs::exists(tmp / "--demo"));
  // Anything else starts the application: the demo opens its window and runs until it is
  // ended (timeout's status 124: still running after three seconds).
  for (const auto& args : {std::vector<std::string>{"--demo", "--write-icon", "64"},
                           std::vector<std::string>{"--write-icon", "64", (tmp / "x.png").string(), "--demo"}}) {
    // A home of its own, so that a copy another test runs doesn't make this one a second copy.
    std::string cmd = "VANTORELL_HOME='" + (tmp / "state").string() + "' timeout -k 20 3 '" +
                      std::string(VANTORELL_CONNECT) + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    // A display server busy with a full test run can refuse a connection now and then; that says
    // nothing of the arguments, so such a start is tried again.
    int st = 0;
    std::string output;
    for (int attempt = 0; attempt < 3; ++attempt) {
      st = std::system((cmd + " >'" + (tmp / "out.txt").string() + "' 2>&1").c_str());
      std::ifstream out(tmp / "out.txt");
      output.assign(std::istreambuf_iterator<char>(out), {});
      if (output.find("no display to show a window on") == std::string::npos) break;
    }
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 124) << args[0] << ": " << output;
  }
  EXPECT_FALSE(fs::exists(tmp / "x.png"));
}

TEST(CommandLine, HelpPrintsTheToolingOptions) {
  for (const char* help : {"--help", "-h"}) {
    Ran r = run_program({"--demo", help, "--no-such-option"});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.output, std::string(zarn::usage_text()) + "\n") << help;
  }
}

TEST(CommandLine, AnUnknownOrMalformedOptionIsOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option: --frobnicate (see --help)\n"},
      {{"--demo", "-x"}, "unknown option: -x (see --help)\n"},
      {{"--background", "--snap", "s.png", "--"}, "unknown option: -- (see --help)\n"},
      {{"--scale", "0"}, "--scale is a number above 0: 0\n"},
      {{"--size", "800X600"}, "--size is WxH, both above 0: 800X600\n"},
      {{"--snap"}, "--snap needs a value\n"},
      {{"--frames", "x"}, "not a number: x\n"},
      {{"--frames", "1e30"}, "--frames is a count up to 1000000: 1e30\n"},
      {{"--at", "1e300"}, "--at is seconds between -1000000 and 1000000: 1e300\n"},
      {{"--duration", "inf"}, "--duration is seconds between -1000000 and 1000000: inf\n"},
      {{"--fps", "inf"}, "--fps is a number of frames per second up to 1000: inf\n"},
      {{"--cpu-boot", "out"}, "--cpu-boot needs --snap\n"},
      {{"--hot"}, "live editing requires the zarn/hot feature; use scripts/zarn-dev\n"},
      // The tooling options are checked first, before the application's own.
      {{"--unknown", "--scale", "-1"}, "--scale is a number above 0: -1\n"},
  };
  for (const Case& c : cases) {
    Ran r = run_program(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.output, c.line) << c.args[0];
  }
}

TEST(ToolingRun, FramesOfTheWindowAreWrittenHeadless) {
  TempDir dir;
  const fs::path out = dir.path / "frames";
  Ran r = run_program({"--frames", "3", "--every", "2", "--out", out.string(), "--scene", "connected", "--trace",
                       (dir.path / "t.jsonl").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("zarn: 3 frames in "), std::string::npos) << r.output;
  // A headless frame presents nothing: the summary counts the frames alone.
  EXPECT_NE(r.output.find("present: 3 frames, 0 presented, 0 skipped at 60 Hz; interval none;"), std::string::npos)
      << r.output;
  for (const char* f : {"frame_0000.png", "frame_0002.png"})
    EXPECT_EQ(png_size(out / f), (std::pair<uint32_t, uint32_t>{1520, 1040})) << f;
  EXPECT_FALSE(fs::exists(out / "frame_0001.png"));
}

TEST(ToolingRun, TheWindowIsMainAndOtherKeysAreRefused) {
  Ran listed = run_program({"--list-windows"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.output, "main\n");
  TempDir dir;
  Ran main_window = run_program({"--snap", (dir.path / "main.png").string(), "--window", "main"});
  EXPECT_EQ(main_window.status, 0) << main_window.output;
  EXPECT_EQ(png_size(dir.path / "main.png"), (std::pair<uint32_t, uint32_t>{1520, 1040})) << "main runs headless";
  Ran refused = run_program({"--snap", "never.png", "--window", "panel"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output, "no such window; this app has only 'main'\n");
  Ran scene = run_program({"--snap", "never.png", "--scene", "nope"});
  EXPECT_EQ(scene.status, 2);
  EXPECT_EQ(scene.output.rfind("no scene \"nope\"; scenes: unpaired, pairing, connected, ", 0), 0u) << scene.output;
  EXPECT_FALSE(fs::exists("never.png"));
}

// Frames the GPU cannot hold or read back are refused before anything is drawn, as a usage
// error, instead of ending in a GPU error.
TEST(ToolingRun, FramesBeyondTheDevicesLimitsAreRefusedAtSetUp) {
  TempDir dir;
  const fs::path png = dir.path / "big.png";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--snap", png.string(), "--size", "8192x8192", "--scale", "2"},
       "--size 8192x8192 at --scale 2 makes frames of 16384 × 16384 pixels; their readback takes 1073741824 bytes "
       "and this GPU takes at most 268435456 bytes a buffer\n"},
      {{"--snap", png.string(), "--size", "16384x16384", "--scale", "1"},
       "--size 16384x16384 at --scale 1 makes frames of 16384 × 16384 pixels; their readback takes 1073741824 "
       "bytes and this GPU takes at most 268435456 bytes a buffer\n"},
  };
  for (const auto& [args, said] : cases) {
    Ran r = run_program(args);
    EXPECT_EQ(r.status, 2) << r.output;
    // The Vulkan driver may say things of its own first.
    EXPECT_TRUE(r.output.ends_with(said)) << r.output;
    EXPECT_EQ(r.output.find("GPU error"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(png));
  }
}

TEST(ToolingRun, ANativeWindowThatCountsFramesClosesAfterThem) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display to open the window on";
  TempDir dir;
  const fs::path trace = dir.path / "t.jsonl";
  Ran r = run_program({"--demo", "--native", "--trace", trace.string(), "--frames", "30"});
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 31u) << "the header and a line per frame";
  EXPECT_NE(lines[0].find(R"("clock":"wall")"), std::string::npos) << lines[0];
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i].find(R"("present_ms":)"), std::string::npos) << lines[i];
  // The end of the trace reports the window's frames and their present timing.
  EXPECT_NE(r.output.find("zarn: frames main: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("totals 30 presents, 0 failed, 0 skipped; pacing: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("present: 30 frames, 30 presented, 0 skipped at 60 Hz; interval p50 "), std::string::npos)
      << r.output;
}

// The application's own window is undecorated and opaque: its runtime keeps no room for the
// desktop's buttons, even were it to declare them, and its corners are square. The demo's
// window is decorated: declared buttons at their place take 67 points, its corners are round.
TEST(ToolingRun, TheUndecoratedWindowKeepsNoButtonsRoomAndSquareCorners) {
  struct Case {
    const char* name;
    VantorellSpec (*spec)();
    bool declared;
    float inset, radius;
  };
  const Case cases[] = {
      {"the application's window", real_app_spec, false, 0, 0},
      {"the application's window declaring the buttons", real_app_spec, true, 0, 0},
      {"the demo's window", demo_app_spec, false, 0, 10},
      {"the demo's window declaring the buttons", demo_app_spec, true, 67, 10},
  };
  for (const Case& c : cases) {
    VantorellSpec spec = c.spec();
    spec.traffic_lights_over_content = c.declared;
    std::unique_ptr<zarn::ToolRuntime> t = zarn::build_tool_runtime(spec, "main", zarn::ToolingArgs{}, true, 1);
    EXPECT_EQ(t->runtime->request.chrome[0], c.inset) << c.name;
    EXPECT_EQ(t->corner_radius, c.radius) << c.name;
  }
}

TEST(KeyFilter, EscapeClosesTheMenuFirstThenTheWindow) {
  AppState s = new_app_state(0);
  s.overlay = static_cast<uint8_t>(Overlay::MoreMenu);
  zarn::TurnEffects r;
  EXPECT_TRUE(key_filter(s, zarn::Key{zarn::key::Escape{}}, r));
  EXPECT_EQ(s.overlay, 0);
  EXPECT_EQ(r.window_request, zarn::kWindowRequestNone);
  EXPECT_TRUE(key_filter(s, zarn::Key{zarn::key::Escape{}}, r));
  EXPECT_EQ(r.window_request, zarn::kWindowRequestClose);

  zarn::TurnEffects quitting;
  quitting.window_request = zarn::kWindowRequestQuit;
  s.overlay = static_cast<uint8_t>(Overlay::ProviderEditor);
  EXPECT_TRUE(key_filter(s, zarn::Key{zarn::key::Command{U'w'}}, quitting));
  EXPECT_EQ(s.overlay, 0);
  EXPECT_EQ(quitting.window_request, zarn::kWindowRequestQuit) << "closing never lowers a quit";

  zarn::TurnEffects none;
  EXPECT_FALSE(key_filter(s, zarn::Key{zarn::key::Command{U'q'}}, none));
  EXPECT_FALSE(key_filter(s, zarn::Key{zarn::key::Text{"w"}}, none));
  EXPECT_EQ(none.window_request, zarn::kWindowRequestNone);
}

TEST(SingleInstance, TheSecondClaimAsksTheFirstToShow) {
  TempDir tmp;
  fs::path state = tmp / "state";
  auto first = claim_instance(state);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->lock);
  auto second = claim_instance(state);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->lock);
  EXPECT_FALSE(ask_to_show(state, 200ms).ok()) << "nobody answers yet";

  std::atomic<int> shown{0};
  ASSERT_TRUE(serve_show_requests(*first->lock, [&] { ++shown; }).ok());
  EXPECT_TRUE(ask_to_show(state).ok());
  EXPECT_TRUE(ask_to_show(state).ok());
  EXPECT_EQ(shown, 2);
  // A line that is no show request is not acted on.
  EXPECT_EQ(vantorell_test::ask_socket(state / kInstanceSocketFile, "quit"), "");
  EXPECT_EQ(shown, 2);
  ::close(first->lock->fd);
  auto third = claim_instance(state);
  ASSERT_TRUE(third.ok());
  EXPECT_TRUE(third->lock) << "the lock goes with its holder";
  ::close(third->lock->fd);
}

// Copies of the program itself in a state directory of their own.
struct SingleInstanceRun : ::testing::Test {
  TempDir tmp;
  ScopedEnv env{{"HOME", (tmp / "home").string()},
                {"VANTORELL_HOME", (tmp / "state").string()},
                {"XDG_CACHE_HOME", (tmp / "cache").string()},
                {"VANTORELL_DAEMON", (tmp / "no-daemon").string()},
                // The tests never reach the service's site.
                {"VANTORELL_DISABLE_UPDATES", "1"},
                {"APPIMAGE", std::nullopt}};
  const fs::path socket = tmp / "state" / kInstanceSocketFile;

  // Starts a copy in the background with its standard error in `log`; `after`, as the
  // copy's predecessor, is what a relaunch names.
  pid_t launch(const fs::path& log, std::optional<pid_t> after = std::nullopt) {
    pid_t pid = fork();
    if (pid == 0) {
      if (after) setenv("ZARN_RELAUNCH_AFTER", std::to_string(*after).c_str(), 1);
      int fd = open(log.c_str(), O_WRONLY | O_CREAT, 0600);
      dup2(fd, STDERR_FILENO);
      execl(VANTORELL_CONNECT, VANTORELL_CONNECT, "--background", nullptr);
      _exit(127);
    }
    return pid;
  }
  void end(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

TEST_F(SingleInstanceRun, TwoLaunchesOneInstance) {
  // Even with nothing masked the socket is private.
  const mode_t mask = umask(0);
  pid_t first = launch(tmp / "first.log");
  umask(mask);
  ASSERT_TRUE(vantorell_test::wait_for_socket(socket, 20000));
  struct stat st {};
  ASSERT_EQ(lstat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  Ran second = run_program({});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.output, "vantorell-connect: already running; its window was asked to show\n");
  EXPECT_FALSE(vantorell_test::process_gone(first)) << "the first copy runs on";
  end(first);
  EXPECT_EQ(vantorell_test::read_file(tmp / "first.log").find("vantorell-connect: a second copy"), std::string::npos);
}

// A settings file that is a FIFO would block the start for good: the program says so and runs
// on with the default setting.
TEST_F(SingleInstanceRun, ASettingsFileThatIsNoRegularFileIsPassedOverAtStart) {
  fs::create_directories(tmp / "state");
  const fs::path settings = tmp / "state" / "connect-settings.json";
  ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
  const fs::path log = tmp / "app.log";
  pid_t app = launch(log);
  const std::string said = "vantorell-connect: couldn't read " + settings.string() +
                           " (not a regular file); automatic updates stay on until the setting is changed";
  bool told = false;
  for (int i = 0; i < 400 && !told; ++i) {
    told = vantorell_test::read_file(log).find(said) != std::string::npos;
    if (!told) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(told) << vantorell_test::read_file(log);
  EXPECT_TRUE(vantorell_test::wait_for_socket(socket, 20000));
  EXPECT_FALSE(vantorell_test::process_gone(app)) << "the start went on";
  end(app);
}

// A copy started again by its predecessor (ZARN_RELAUNCH_AFTER) waits for that one to end
// and then runs as the one copy, instead of asking the ending copy to show itself.
TEST_F(SingleInstanceRun, ARelaunchedCopyTakesOverOnceTheOldOneHasEnded) {
  pid_t old = launch(tmp / "old.log");
  ASSERT_TRUE(vantorell_test::wait_for_socket(socket, 20000));
  pid_t relaunched = launch(tmp / "new.log", old);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(vantorell_test::process_gone(relaunched)) << "it waits instead of handing over to the old copy";
  end(old);
  EXPECT_TRUE(vantorell_test::wait_for_socket(socket, 20000)) << "the new copy serves the state directory";
  EXPECT_FALSE(vantorell_test::process_gone(relaunched));
  end(relaunched);
  EXPECT_EQ(vantorell_test::read_file(tmp / "new.log").find("already running"), std::string::npos)
      << vantorell_test::read_file(tmp / "new.log");
}

}  // namespace
}  // namespace vantorell::app_entry_test
