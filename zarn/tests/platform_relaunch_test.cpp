// What a relaunch runs, and the relaunch itself through a helper process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "zarn/src/platform/relaunch.h"

namespace zarn::platform_relaunch_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RelaunchTarget, PrefersTheAppImageAndRefusesAReplacedImage) {
  const std::vector<std::string> args{"--background"};
  auto from_image = relaunch_target_pick(std::string("/bin/sh"), fs::path("/usr/bin/x"), args);
  // The first argument is the AppImage path, and it wins over the running executable's path when
  // both are given.
  ASSERT_TRUE(from_image) << from_image.error();
  EXPECT_EQ(from_image->program, "/bin/sh");
  EXPECT_TRUE(from_image->from_appimage);
  EXPECT_EQ(from_image->args, args);

  auto exe = relaunch_target_pick(std::nullopt, fs::path("/bin/sh"), args);
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->program, "/bin/sh");
  EXPECT_FALSE(exe->from_appimage);

  // Linux adds " (deleted)" to the target of a process's exe link once the file is unlinked, so
  // this path is what a replaced executable looks like.
  auto deleted = relaunch_target_pick(std::nullopt, fs::path("/opt/app/vantorell-connect (deleted)"), args);
  ASSERT_FALSE(deleted);
  EXPECT_NE(deleted.error().find("replaced on disk"), std::string::npos) << deleted.error();

  // An AppImage that doesn't exist is refused; the usable /bin/sh beside it is not taken instead.
  EXPECT_FALSE(relaunch_target_pick(std::string("/nonexistent/app.AppImage"), fs::path("/bin/sh"), args));
  EXPECT_FALSE(relaunch_target_pick(std::nullopt, Result<fs::path>(error("no link")), args));
  const fs::path plain = fs::path(::testing::TempDir()) / ("plain-" + std::to_string(getpid()));
  std::ofstream(plain) << "#!/bin/sh\n";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(relaunch_set_target(plain, {})) << "not executable";
  fs::remove(plain);
  EXPECT_FALSE(relaunch_set_target("relative/app", {}));
}

// The helper stands for the old process: it names a target, starts it at its exit and ends.
// The started program writes the id it was told to wait for.
TEST(Relaunch, StartsTheTargetWithTheOldProcessIdAfterExit) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("relaunch-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "after";
  // The fork keeps the changed environment and the named target out of the test process. The
  // helper leaves through _exit, which skips the exit handlers it inherited, and 3 or 4 tells
  // which step failed.
  pid_t helper = fork();
  if (helper == 0) {
    setenv("APPIMAGE", "/old/image", 1);
    // The shell prints "none" when APPIMAGE is unset or empty, so the helper's /old/image would
    // show up in the text if it were passed on.
    auto named = relaunch_set_target(
        "/bin/sh", {"-c", "printf '%s %s' \"$ZARN_RELAUNCH_AFTER\" \"${APPIMAGE:-none}\" > '" + out.string() + "'"});
    if (!named) _exit(3);
    _exit(relaunch_after_exit() ? 0 : 4);
  }
  int status = 0;
  waitpid(helper, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string text;
  // The started program is not a child of this process and can't be waited for, so its output is
  // polled for up to 20 seconds. The loop tests the text, not the file, because the shell creates
  // the file before printf fills it.
  for (int i = 0; i < 2000 && text.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    std::ifstream in(out);
    std::getline(in, text);
  }
  EXPECT_EQ(text, std::to_string(helper) + " none") << "the new process waits for the old id, without the old image's variables";
  fs::remove_all(dir);
}

// A restart with nothing to start says so while the application still runs.
TEST(Relaunch, ARestartWithoutAProgramToStartIsRefusedWithItsReason) {
  // The block runs in a child process, so APPIMAGE stays unset here. Status 0 means
  // relaunch_possible returned false, and the pattern leaves the reason after the path open.
  EXPECT_EXIT(
      {
        setenv("APPIMAGE", "/nonexistent/Vantorell.AppImage", 1);
        std::exit(relaunch_possible() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "zarn: couldn't start the app again: /nonexistent/Vantorell.AppImage: ");
}

}  // namespace
}  // namespace zarn::platform_relaunch_test
