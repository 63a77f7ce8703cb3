/*
 * Checks which addresses may be opened, how they look in the log, and how the opener program is
 * started. The first two tests call string functions directly, while the last two go through
 * open_urls with the PATH changed. FakeOpener puts a script first on the PATH, and the script
 * leaves its arguments in a file that the test polls. PATH and stderr belong to the whole process,
 * so they are put back before a test ends.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "zarn/src/platform/open_url.h"

namespace zarn::platform_open_url_test {
namespace {

TEST(OpenUrl, HandlersOpenOnlyWebPagesAndMailLinks) {
  struct Case {
    std::string address;
    std::optional<std::string> want;
  } cases[] = {
      {"https://app.vantorell.com/pair?code=AB12", "https://app.vantorell.com/pair?code=AB12"},
      {" HTTPS://example.com/ ", "HTTPS://example.com/"},
      {"http://localhost:8080/x", "http://localhost:8080/x"},
      {"http://example.com/", "http://example.com/"},
      {"mailto:help@vantorell.com", "mailto:help@vantorell.com"},
      {"http:example.com", std::nullopt},  // no host
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"smb://server/share", std::nullopt},
      {"vantorell://pair", std::nullopt},
      {"-https://example.com/", std::nullopt},
      {"--help", std::nullopt},
      {"https://example.com/\x1b[2J", std::nullopt},
      {"https://example.com/\nforged", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(handler_url_check(c.address), c.want) << c.address;
}

TEST(OpenUrl, LogsShowNeitherQueryNorFragmentAndCannotBreakTheLine) {
  EXPECT_EQ(url_log_form("https://app.vantorell.com/pair?code=AB12#t"), "https://app.vantorell.com/pair");
  // The cut falls at whichever of ? and # comes first; here the ? is part of the fragment.
  EXPECT_EQ(url_log_form("https://x.org/a#frag?x"), "https://x.org/a");
  EXPECT_EQ(url_log_form("javascript:x\nzarn: forged"), "javascript:x\\nzarn: forged");
}

// A stand-in `xdg-open` on a PATH of its own that writes its arguments, one a line.
struct FakeOpener {
  std::filesystem::path dir;
  std::filesystem::path out;
  std::string saved_path;

  FakeOpener() {
    dir = std::filesystem::temp_directory_path() / ("zarn-open-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    out = dir / "args";
    // A file left by an earlier run with the same process id would end the wait at once with old
    // arguments.
    std::filesystem::remove(out);
    const auto script = dir / "xdg-open";
    // The script writes to a second name and renames it, so the file the test polls for is
    // complete once it exists.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string()
                          << ".tmp' && mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* p = std::getenv("PATH");
    saved_path = p ? p : "";
    // The script's own directory comes first so that it hides a real xdg-open; the system
    // directories stay because the script runs mv.
    setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  ~FakeOpener() {
    setenv("PATH", saved_path.c_str(), 1);
    std::filesystem::remove_all(dir);
  }

  std::string wait_for_args() {
    // Waits at most 2000 times 5 ms, about ten seconds; after that a missing file reads as "" and
    // the comparison fails instead of hanging.
    for (int i = 0; i < 2000 && !std::filesystem::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST(OpenUrl, TheOpenerGetsTheAddressAsOneArgumentWithoutAShell) {
  FakeOpener opener;
  ::testing::internal::CaptureStderr();
  open_urls({{"https://example.com/a;b&c=$(id)'x", false}});
  EXPECT_EQ(opener.wait_for_args(), "https://example.com/a;b&c=$(id)'x\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(OpenUrl, ARefusedOrFailedOpenIsLoggedAndTheOthersStillOpen) {
  ::testing::internal::CaptureStderr();
  {
    // The inner block ends the opener's life before PATH is saved below, so the saved value is not
    // the fake directory.
    FakeOpener opener;
    open_urls({{"file:///etc/passwd?secret=1", false}, {"https://example.com/ok", false}});
    EXPECT_EQ(opener.wait_for_args(), "https://example.com/ok\n");
  }
  const char* p = std::getenv("PATH");
  const std::string saved = p ? p : "";
  setenv("PATH", "/nonexistent", 1);
  open_urls({{"https://app.vantorell.com/pair?code=AB12", false}});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "zarn: open_url(file:///etc/passwd): links with the file scheme can't be opened\n"
            "zarn: open_url(https://app.vantorell.com/pair): couldn't open the link: xdg-open was not found on the PATH\n");
}

}  // namespace
}  // namespace zarn::platform_open_url_test
