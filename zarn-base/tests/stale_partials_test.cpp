/*
 * Checks that partial work is removed by the process id at the end of its name: it goes when that
 * process has ended and stays when it is running or the name doesn't fit. The test forks one child
 * that ends at once and one that sleeps, which gives it a dead and a live id to build names from.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zarn-base/src/stale_partials.h"
#include "zarn-base/tests/temp_dir.h"

namespace zarn::stale_partials_test {
namespace {

namespace fs = std::filesystem;

// The id of a process that has run and ended.
pid_t ended_pid() {
  // The child leaves through _exit so that it runs none of the test program's exit handlers.
  // Waiting for it matters too, since an ended child that isn't reaped still holds its id.
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Work left by killed writers goes whatever its kind; everything else stays as it is, and a
// link left at such a name goes without what it points to.
TEST(StalePartials, WorkOfEndedWritersGoesAndNothingElse) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path / "bin";
  const fs::path outside = tmp.path / "outside";
  fs::create_directories(dir);
  fs::create_directories(outside);
  std::ofstream(outside / "keep") << "keep";
  const std::string gone = std::to_string(ended_pid());
  const pid_t alive = ::fork();
  if (alive == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(alive, 0);

  // One leftover of each kind: a plain file, a folder with content and a link to a folder.
  std::ofstream(dir / (".vantorell.partial-" + gone)) << "half";
  fs::create_directories(dir / (".1.4.0.partial-" + gone) / "inner");
  std::ofstream(dir / (".1.4.0.partial-" + gone) / "inner/vantorell") << "half";
  fs::create_directory_symlink(outside, dir / (".2.0.0.partial-" + gone));
  // Only the exact prefix followed by a whole process id may go, so another prefix, a trailing
  // "x", an empty id and "-1" all stay.
  struct Case {
    std::string prefix;
    std::string name;
    bool stays;
  } cases[] = {
      {".vantorell.partial-", ".vantorell.partial-" + gone, false},
      {".1.4.0.partial-", ".1.4.0.partial-" + gone, false},
      {".2.0.0.partial-", ".2.0.0.partial-" + gone, false},
      {".vantorell.partial-", ".vantorell.partial-" + std::to_string(alive), true},
      {".vantorell.partial-", ".vantorell.partial-" + std::to_string(::getpid()), true},
      {".vantorell.partial-", ".other.partial-" + gone, true},
      {".vantorell.partial-", ".vantorell.partial-" + gone + "x", true},
      {".vantorell.partial-", ".vantorell.partial-", true},
      {".vantorell.partial-", ".vantorell.partial--1", true},
  };
  // The three leftovers made above already exist and are passed over; the other names become plain
  // files.
  for (const Case& c : cases)
    if (!fs::exists(fs::symlink_status(dir / c.name))) std::ofstream(dir / c.name) << "keep";
  // All the sweeps run before the first check, so a name that stays has survived each of them.
  for (const Case& c : cases) remove_stale_partials(dir, c.prefix);
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(outside / "keep")) << "a link is removed as a link";
  remove_stale_partials(tmp.path / "missing", ".vantorell.partial-");  // no folder: nothing to do
  ::kill(alive, SIGKILL);
  ::waitpid(alive, nullptr, 0);
}

}  // namespace
}  // namespace zarn::stale_partials_test
