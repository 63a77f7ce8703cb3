/*
 * Checks the warning printed when a commit exceeds its time budget, and the file that a started
 * process leaves while it runs. Warning text, rate limit and time arithmetic are called directly
 * with invented times, so machine load can't affect them. Behaviour that depends on the
 * environment, stderr or exit handlers runs in child processes: some tests start this program
 * again, filtered to a ChildProcessHelper test, and others just fork. A child reports through its
 * exit status, and the ready-file test also passes single bytes over two pipes so that parent and
 * child act in turn.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/telemetry/perf_warn/commit_budget.h"
#include "zarn/src/telemetry/perf_warn/ready_file.h"
#include "zarn/tests/diag_child.h"

namespace zarn::diag_perf_warn_test {
namespace {

const Instant T0 = Instant{} + std::chrono::seconds(1000);

TEST(CommitBudget, LineText) {
  // Text time is part of layout time, so layout's own share is 20.1 - 15.0 = 5.1 ms and text is
  // the largest candidate: 15.0 / 23.46 = 64%.
  PhaseTimes p = {1.2, 0, 20.1, 15.0, 0, 2.1};
  EXPECT_EQ(commit_budget_warning(p, (1u << 1) | (1u << 2), 0, 23.46, 8),
            "zarn: commit took 23.5 ms, over ZARN_COMMIT_BUDGET_MS=8: view 1.2, layout 20.1 (text 15.0), apply 2.1 ms; "
            "most in text (64%); committed for input, layout");
  // With no phase time and no cause bit, the "most in" and "committed for" parts are both left
  // out.
  EXPECT_EQ(commit_budget_warning(PhaseTimes{}, 0, 0, 13, 12.5),
            "zarn: commit took 13.0 ms, over ZARN_COMMIT_BUDGET_MS=12.5: view 0.0, layout 0.0 (text 0.0), apply 0.0 ms");
  EXPECT_EQ(commit_budget_warning(PhaseTimes{9, 0, 0, 0, 0, 0}, 1, 39, 10, 0.5),
            "zarn: commit took 10.0 ms, over ZARN_COMMIT_BUDGET_MS=0.5: view 9.0, layout 0.0 (text 0.0), apply 0.0 ms; "
            "most in the view (90%); committed for poll (39 more over budget since the last line)");
  // Ties go to the later candidate.
  EXPECT_NE(commit_budget_warning(PhaseTimes{0, 0, 10, 5, 0, 0}, 0, 0, 10, 1).find("most in text (50%)"),
            std::string::npos);
  // Layout is all text here, so its own share is 0, and text and apply tie at 5 ms.
  EXPECT_NE(commit_budget_warning(PhaseTimes{0, 0, 5, 5, 0, 5}, 0, 0, 10, 1).find("most in apply (50%)"),
            std::string::npos);
  // Text exceeds layout here, which leaves layout no share of its own; text still wins with 3 / 10
  // = 30%.
  EXPECT_NE(commit_budget_warning(PhaseTimes{0, 0, 2, 3, 0, 0}, 0, 0, 10, 1).find("most in text (30%)"),
            std::string::npos);
}

TEST(CommitBudget, OneLineASecond) {
  BudgetLimiter l;
  PhaseTimes p{};
  std::vector<std::string> lines;
  // The 40 calls span 0 to 780 ms, so the first returns a line and the other 39 are counted in
  // l.suppressed.
  for (int i = 0; i < 40; ++i) {
    if (auto line = commit_budget_check(l, T0 + std::chrono::milliseconds(i * 20), p, 0, 9, 8)) lines.push_back(*line);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("more over budget"), std::string::npos);
  // Exactly one second after the last line is late enough for the next, which reports the 39 and
  // sets the count back to zero.
  auto next = commit_budget_check(l, T0 + std::chrono::seconds(1), p, 0, 9, 8);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->ends_with(" (39 more over budget since the last line)"));
  EXPECT_EQ(l.suppressed, 0u);
  // Exactly at the budget is not over it, and is not counted.
  EXPECT_FALSE(commit_budget_check(l, T0 + std::chrono::seconds(5), p, 0, 8, 8));
  EXPECT_EQ(l.suppressed, 0u);
}

// Skipped in an ordinary run. As a child it performs the named case and leaves by _exit; status 99
// marks an unknown case name, so a mistyped one can't pass.
TEST(CommitBudget, ChildProcessHelper) {
  const char* c = diag_child_case();
  if (!c) GTEST_SKIP() << "runs only as the child of NestedCommitsCountInTheOutermost";
  std::string which = c;
  if (which == "nested") {
    CommitBudgetScope outer = commit_budget_begin();
    // The commit must outlast the 1 µs budget whatever the machine's speed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CommitBudgetScope inner = commit_budget_begin();
    // The start lies 3 ms in the past, so the layout phase gets at least 3 ms without waiting.
    perf_timer_accumulate(kPhaseLayout, monotonic_now() - std::chrono::milliseconds(3));
    // This cause bit belongs to the nested commit and must not appear in the line, which names the
    // outer commit's input alone.
    commit_budget_end(inner, 1u << 5);
    commit_budget_end(outer, 1u << 1);
    _exit(kCaseHeld);
  }
  if (which == "no-budget") {
    CommitBudgetScope s = commit_budget_begin();
    commit_budget_end(s, 1);
    _exit(s.start ? 1 : kCaseHeld);
  }
  _exit(99);
}

// Returns what the child wrote to stderr, but only if it exited with kCaseHeld. Otherwise "exit N"
// comes back, which matches no expected text and puts the status into the failure message. The
// process id in the path keeps parallel runs apart.
std::string child_stderr(const std::string& case_name, const std::vector<std::pair<std::string, std::string>>& env) {
  std::string path = std::filesystem::temp_directory_path() / ("diag-stderr-" + std::to_string(getpid()));
  int code = run_diag_child("CommitBudget.ChildProcessHelper", case_name, env, path);
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::filesystem::remove(path);
  return code == kCaseHeld ? s.str() : "exit " + std::to_string(code);
}

TEST(CommitBudget, NestedCommitsCountInTheOutermost) {
  std::string err = child_stderr("nested", {{"ZARN_COMMIT_BUDGET_MS", "0.001"}});
  // One line, for the outer commit and its causes alone. The times depend on the machine's load:
  // the outer commit lasts at least its 1 ms sleep, its layout at least the inner commit's 3 ms;
  // nothing else is timed, so the other phases are exactly zero.
  std::regex line(R"(zarn: commit took (\d+\.\d) ms, over ZARN_COMMIT_BUDGET_MS=0\.001: view 0\.0, layout (\d+\.\d) )"
                  R"(\(text 0\.0\), apply 0\.0 ms; most in layout \(\d+%\); committed for input\n)");
  std::smatch m;
  // regex_match must cover the whole output, so a second line from the inner commit would fail.
  // The backdated layout time can exceed the commit's own duration, hence the pattern takes any
  // percentage.
  ASSERT_TRUE(std::regex_match(err, m, line)) << err;
  EXPECT_GE(std::stod(m[1].str()), 1.0) << err;
  EXPECT_GE(std::stod(m[2].str()), 3.0) << err;
  // Without a budget nothing is measured or written.
  EXPECT_EQ(child_stderr("no-budget", {{"ZARN_COMMIT_BUDGET_MS", ""}}), "");
}

TEST(ReadyFile, StatAndUptime) {
  // The process name holds blanks and parentheses, so fields can be counted only from the last
  // ")". The start time is field 22 of the stat line, here 123456.
  std::string stat = "4242 (my) (demo) x) S 1 4242 4242 0 -1 4194560 100 0 0 0 2 1 0 0 20 0 1 0 123456 1000 10";
  EXPECT_EQ(stat_start_ticks(stat), 123456.0);
  EXPECT_EQ(stat_start_ticks("4242 demo S 1 2 3"), std::nullopt);
  // The name is well formed, but the line ends before field 22.
  EXPECT_EQ(stat_start_ticks("4242 (demo) S 1 2 3"), std::nullopt);
  // 123456 ticks at 100 per second are 1234.56 s after boot; at an uptime of 1300 s the process
  // has run for 65.44 s.
  EXPECT_EQ(ready_ms_from(123456, 100, 1300.0), 65440u);
  EXPECT_EQ(ready_ms_from(123456, 100, 1234.5675), 7u);
  EXPECT_EQ(ready_ms_from(123456, 100, 1000.0), 0u);  // uptime before the start
  // A tick rate of zero can't be divided by, so there is no value instead of a wrong one.
  EXPECT_EQ(ready_ms_from(1, 0, 5), std::nullopt);
  EXPECT_EQ(ready_ms_from(1, 100, std::nan("")), std::nullopt);
  EXPECT_EQ(ready_file_line(4242, "demo", 87), "{\"pid\":4242,\"bundle_id\":\"demo\",\"ready_ms\":87,\"zarn\":\"0.0.1\"}\n");
  EXPECT_EQ(ready_file_line(1, "a\"b", 0), "{\"pid\":1,\"bundle_id\":\"a\\\"b\",\"ready_ms\":0,\"zarn\":\"0.0.1\"}\n");
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a text
// mismatch.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The child of the ready-file test: a fresh run of this program (so that its exit runs only
// our own exit handlers), told what to do through the environment. Does nothing otherwise.
TEST(ReadyFile, ChildProcessHelper) {
  const char* fds = std::getenv("DIAG_READY_CHILD_FDS");
  if (!fds) GTEST_SKIP() << "runs only as the child of WrittenWhileRunningAndRemovedAtExit";
  int ready_fd = -1, go_fd = -1;
  // The descriptor numbers are still valid because plain pipe() descriptors are inherited through
  // fork and exec. Statuses 3 to 6 tell which step of the child failed.
  if (std::sscanf(fds, "%d %d", &ready_fd, &go_fd) != 2) _exit(3);
  launch_perf_elapsed();
  setenv("ZARN_READY_DIR", std::getenv("DIAG_READY_OTHER"), 1);
  launch_perf_elapsed();  // a second window: nothing new
  char c = 1;
  // The byte tells the parent that both calls are done; the read below then keeps this process
  // alive while the parent inspects the file.
  if (write(ready_fd, &c, 1) != 1) _exit(4);
  if (read(go_fd, &c, 1) != 1) _exit(5);
  std::exit(kCaseHeld);  // a normal exit runs the removal
}

TEST(ReadyFile, WrittenWhileRunningAndRemovedAtExit) {
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("diag-ready-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  // Neither "a" nor "b" exists yet, so the child has to create both levels.
  std::filesystem::path dir = root / "a" / "b";

  int ready_pipe[2], go_pipe[2];
  ASSERT_EQ(pipe(ready_pipe), 0);
  ASSERT_EQ(pipe(go_pipe), 0);
  std::string fds = std::to_string(ready_pipe[1]) + " " + std::to_string(go_pipe[0]);
  std::string other = (root / "other").string();
  pid_t child = fork();
  if (child == 0) {
    setenv("DIAG_READY_CHILD_FDS", fds.c_str(), 1);
    setenv("DIAG_READY_OTHER", other.c_str(), 1);
    setenv("ZARN_READY_DIR", dir.c_str(), 1);
    // exec keeps the process id, so the value returned by fork is the one expected in the file's
    // name and in its pid field.
    execl("/proc/self/exe", "zarn_tests", "--gtest_filter=ReadyFile.ChildProcessHelper", static_cast<char*>(nullptr));
    _exit(6);
  }
  char c;
  ASSERT_EQ(read(ready_pipe[0], &c, 1), 1);
  std::filesystem::path file = dir / ("zarn_tests." + std::to_string(child));
  std::string text = read_file(file);
  std::regex expected("\\{\"pid\":" + std::to_string(child) +
                      ",\"bundle_id\":\"zarn_tests\",\"ready_ms\":[0-9]+,\"zarn\":\"0\\.0\\.1\"\\}\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  EXPECT_FALSE(std::filesystem::exists(root / "other"));
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((root / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_EQ(write(go_pipe[1], &c, 1), 1);
  int status = 0;
  // The child's exit handlers have finished once waitpid returns, so the checks below can't race
  // with the removal.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kCaseHeld);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The directory itself must remain, since directory_iterator throws on a missing one.
  for (const auto& e : std::filesystem::directory_iterator(dir)) ADD_FAILURE() << "left behind: " << e.path();
  for (int fd : {ready_pipe[0], ready_pipe[1], go_pipe[0], go_pipe[1]}) close(fd);
  std::filesystem::remove_all(root);
}

TEST(ReadyFile, PlantedSymlinkIsNotFollowed) {
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("diag-ready-link-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::filesystem::path victim = root / "victim";
  { std::ofstream(victim) << "keep"; }
  pid_t child = fork();
  if (child == 0) {
    setenv("ZARN_READY_DIR", root.c_str(), 1);
    // The temporary name contains the writer's process id, so the link is made after the fork, by
    // the child itself.
    std::filesystem::create_symlink(victim, root / (".zarn_tests." + std::to_string(getpid()) + ".tmp"));
    launch_perf_elapsed();
    bool written = std::filesystem::exists(root / ("zarn_tests." + std::to_string(getpid())));
    // _exit skips the exit handlers that would remove the file, so the parent can still find it
    // below.
    _exit(written ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_TRUE(std::filesystem::is_regular_file(root / ("zarn_tests." + std::to_string(child))));
  std::filesystem::remove_all(root);
}

TEST(ReadyFile, NothingWithoutTheVariable) {
  // EXPECT_EXIT runs the block in a separate process, so its environment changes don't reach other
  // tests. The first call finds no variable and settles the matter: setting it afterwards must not
  // make the second call create the directory.
  EXPECT_EXIT(
      {
        unsetenv("ZARN_READY_DIR");
        launch_perf_elapsed();
        std::string dir = std::filesystem::temp_directory_path() / ("diag-ready-late-" + std::to_string(getpid()));
        setenv("ZARN_READY_DIR", dir.c_str(), 1);
        launch_perf_elapsed();
        _exit(std::filesystem::exists(dir) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::diag_perf_warn_test
