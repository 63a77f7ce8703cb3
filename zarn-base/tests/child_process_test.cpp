// The child-process runner: outcomes, output, process groups, and the PATH lookup.
#include "zarn-base/src/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "zarn-base/src/environment.h"
#include "zarn-base/tests/temp_dir.h"

namespace zarn::child_process_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing::TempDir;

void write_file(const fs::path& p, const std::string& text, mode_t mode) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  chmod(p.c_str(), mode);
}

void write_script(const fs::path& p, const std::string& body) { write_file(p, "#!/bin/sh\n" + body + "\n", 0755); }

ChildLimits limits(std::chrono::nanoseconds limit, size_t max_output = size_t{4} << 20) {
  return ChildLimits{limit, 10ms, max_output};
}

// Prints the shell's pid and its process group id.
const std::string kShowGroup = "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\"";

// Whether the process has ended (gone, or a zombie waiting for its new parent).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

TEST(ChildProcess, OutcomesAndOutput) {
  TempDir tmp;
  struct Case {
    std::string body;
    ChildLimits limits;
    ChildOutcome outcome;
    int exit_code;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"echo hello", limits(5s), ChildOutcome::Exited, 0, "hello\n"},
      {"echo partial; exit 3", limits(5s), ChildOutcome::Exited, 3, "partial\n"},
      {"echo x; kill -9 $$", limits(5s), ChildOutcome::Signaled, -1, "x\n"},
      {"sleep 30; echo late", limits(300ms), ChildOutcome::TimedOut, -1, ""},
      // Closing standard output does not end the wait: the limit still holds.
      {"echo first; exec >&-; sleep 30", limits(2s), ChildOutcome::TimedOut, -1, "first\n"},
      // A grandchild that keeps standard output open does not hold the answer back.
      {"sleep 30 & echo early", limits(20s), ChildOutcome::Exited, 0, "early\n"},
      // More than a pipe's buffer: read while the child runs, so it never blocks.
      {"head -c 300000 /dev/zero | tr '\\0' x", limits(20s), ChildOutcome::Exited, 0, std::string(300000, 'x')},
      {"head -c 5000 /dev/zero; sleep 30", limits(20s, 1000), ChildOutcome::TooMuchOutput, -1, ""},
      {"head -c 5000 /dev/zero", limits(20s, 1000), ChildOutcome::TooMuchOutput, -1, ""},
  };
  for (const Case& c : cases) {
    write_script(tmp / "prog", c.body);
    ChildRun run = run_child(ChildCommand{tmp / "prog", {}, std::nullopt}, c.limits);
    EXPECT_EQ(run.outcome, c.outcome) << c.body;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.body;
    if (c.outcome != ChildOutcome::TooMuchOutput) {
      EXPECT_EQ(run.output, c.output) << c.body;
    }
    EXPECT_EQ(run.succeeded(), c.outcome == ChildOutcome::Exited && c.exit_code == 0) << c.body;
  }
}

// The wait wakes at the child's end, not at its next look: with a look every 30 s, a child
// that prints and ends (or only ends, its output not read) is answered long before one.
TEST(ChildProcess, AChildsEndIsSeenWhenItComes) {
  TempDir tmp;
  write_script(tmp / "prog", "echo done");
  const ChildLimits slow_looks{60s, 30s, size_t{4} << 20};
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    ChildRun run = run_child(ChildCommand{tmp / "prog", {}, std::nullopt}, slow_looks);
    EXPECT_EQ(run.output, "done\n") << round;
    EXPECT_TRUE(run.succeeded()) << round;
    ChildRun waited = run_and_wait(ChildCommand{tmp / "prog", {}, std::nullopt}, slow_looks);
    EXPECT_TRUE(waited.succeeded()) << round;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << round;
  }
}

TEST(ChildProcess, ArgumentsEnvironmentAndStreams) {
  TempDir tmp;
  write_script(tmp / "show", "printf '%s|' \"$@\"; printf '%s|' \"$PATH\"; read line && echo input; echo err >&2");
  ChildRun run = run_child(ChildCommand{tmp / "show", {"a b", "", "--c"}, std::string("/only/this")});
  EXPECT_TRUE(run.succeeded());
  // Arguments arrive unsplit, PATH is replaced, standard input is empty, standard error is not captured.
  EXPECT_EQ(run.output, "a b||--c|/only/this|");
  // Without a replacement the child inherits this process's environment.
  setenv("ZARN_CHILD_TEST", "seen", 1);
  write_script(tmp / "env", "printf %s \"$ZARN_CHILD_TEST\"");
  EXPECT_EQ(run_for_output(ChildCommand{tmp / "env", {}, std::nullopt}), "seen");
  unsetenv("ZARN_CHILD_TEST");
  // The child leads a process group of its own.
  write_script(tmp / "group", kShowGroup);
  auto group = run_for_output(ChildCommand{tmp / "group", {}, std::nullopt});
  ASSERT_TRUE(group);
  std::string pid = group->substr(0, group->find(' '));
  EXPECT_EQ(*group, pid + " " + pid + "\n");
  EXPECT_NE(pid, std::to_string(getpgrp()));
}

// Another thread takes variables out and puts them back (each comes back last, so the ones after
// it move down) while children are started: each child still gets every variable but the one
// out at that moment, never one twice.
TEST(ChildProcess, AChildsEnvironmentIsWholeWhileAnotherThreadChangesIt) {
  constexpr int kVars = 8;
  auto name = [](int i) { return "ZARN_CHILD_V" + std::to_string(i); };
  for (int i = 0; i < kVars; ++i) environment_set(name(i).c_str(), "x");
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    for (int i = 0; !stop; i = (i + 1) % kVars) {
      environment_unset(name(i).c_str());
      environment_set(name(i).c_str(), "x");
    }
  });
  int torn = 0;
  for (int run = 0; run < 150; ++run) {
    std::optional<std::string> out = run_for_output(ChildCommand{"/usr/bin/env", {}, std::nullopt});
    ASSERT_TRUE(out);
    std::set<std::string> seen;
    int lines = 0;
    std::istringstream in(*out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("ZARN_CHILD_V", 0) == 0) ++lines, seen.insert(line);
    if (lines != int(seen.size()) || lines < kVars - 1) ++torn;
  }
  stop = true;
  changer.join();
  for (int i = 0; i < kVars; ++i) environment_unset(name(i).c_str());
  EXPECT_EQ(torn, 0);
}

TEST(ChildProcess, ProgramsThatCannotStart) {
  TempDir tmp;
  write_script(tmp / "prog", "echo ran");
  write_file(tmp / "plain", "echo ran\n", 0644);
  struct Case {
    fs::path program;
    std::string error;
  };
  const std::vector<Case> cases = {
      {tmp / "missing", "No such file or directory (os error 2)"},
      {tmp / "plain", "Permission denied (os error 13)"},
      // Relative paths would depend on the working directory, which holds a runnable "prog".
      {"prog", "not an absolute program path: prog"},
      {"./prog", "not an absolute program path: ./prog"},
  };
  char saved[4096];
  ASSERT_TRUE(getcwd(saved, sizeof saved));
  ASSERT_EQ(chdir(tmp.path.c_str()), 0);
  for (const Case& c : cases) {
    ChildRun run = run_child(ChildCommand{c.program, {}, std::nullopt});
    EXPECT_EQ(run.outcome, ChildOutcome::NotStarted) << c.program;
    EXPECT_EQ(run.error, c.error) << c.program;
    EXPECT_EQ(run.output, "") << c.program;
    EXPECT_EQ(run_and_wait(ChildCommand{c.program, {}, std::nullopt}).outcome, ChildOutcome::NotStarted);
    auto detached = spawn_detached(ChildCommand{c.program, {}, std::nullopt}, -1, -1);
    ASSERT_FALSE(detached.ok());
    EXPECT_EQ(detached.error(), c.error);
  }
  ASSERT_EQ(chdir(saved), 0);
}

TEST(ChildProcess, RunForOutputNeedsSuccessAndUtf8) {
  TempDir tmp;
  struct Case {
    std::string body;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"printf 'caf\\303\\251'", "caf\xc3\xa9"},
      {"echo hello; exit 3", std::nullopt},
      {"printf '\\377\\376'", std::nullopt},
      {"sleep 30", std::nullopt},
      {"printf ''", ""},
  };
  for (const Case& c : cases) {
    write_script(tmp / "prog", c.body);
    // Room for a shell that starts slowly under a loaded sanitizer run; "sleep 30" still passes it.
    EXPECT_EQ(run_for_output(ChildCommand{tmp / "prog", {}, std::nullopt}, limits(3s)), c.want) << c.body;
  }
}

TEST(ChildProcess, LateChildIsKilledWithItsGroup) {
  TempDir tmp;
  // The child prints its background grandchild's pid, then outlasts the limit.
  write_script(tmp / "prog", "sleep 60 & echo $!; sleep 60");
  ChildRun run = run_child(ChildCommand{tmp / "prog", {}, std::nullopt}, limits(3s));
  ASSERT_EQ(run.outcome, ChildOutcome::TimedOut);
  pid_t grandchild = static_cast<pid_t>(std::atoi(run.output.c_str()));
  ASSERT_GT(grandchild, 0) << run.output;
  bool gone = false;
  for (int i = 0; i < 400 && !(gone = ended(grandchild)); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(gone) << "the grandchild " << grandchild << " outlived the kill";
  if (!gone) kill(grandchild, SIGKILL);

  // The same for a wait without captured output.
  write_script(tmp / "quiet", "sleep 60 & echo $! > " + (tmp / "pid").string() + "; sleep 60");
  EXPECT_EQ(run_and_wait(ChildCommand{tmp / "quiet", {}, std::nullopt}, limits(3s)).outcome, ChildOutcome::TimedOut);
  std::ifstream pid_file(tmp / "pid");
  pid_t quiet_grandchild = 0;
  ASSERT_TRUE(pid_file >> quiet_grandchild);
  gone = false;
  for (int i = 0; i < 400 && !(gone = ended(quiet_grandchild)); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(gone);
  if (!gone) kill(quiet_grandchild, SIGKILL);
}

TEST(ChildProcess, RunAndWaitOutcomes) {
  TempDir tmp;
  write_script(tmp / "ok", "echo out; echo err >&2; exit 4");
  ChildRun run = run_and_wait(ChildCommand{tmp / "ok", {}, std::nullopt}, limits(20s));
  EXPECT_EQ(run.outcome, ChildOutcome::Exited);
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.output, "");
  write_script(tmp / "slow", "sleep 30");
  EXPECT_EQ(run_and_wait(ChildCommand{tmp / "slow", {}, std::nullopt}, limits(200ms)).outcome, ChildOutcome::TimedOut);
}

TEST(ChildProcess, SpawnDetachedWritesToTheGivenDescriptor) {
  TempDir tmp;
  write_script(tmp / "prog", "echo \"$1\"; echo err >&2; " + kShowGroup);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto pid = spawn_detached(ChildCommand{tmp / "prog", {"hi"}, std::nullopt}, fds[1], fds[1]);
  close(fds[1]);
  ASSERT_TRUE(pid.ok()) << pid.error();
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(fds[0]);
  EXPECT_EQ(got, "hi\nerr\n" + std::to_string(*pid) + " " + std::to_string(*pid) + "\n");
}

TEST(ChildProcess, FindProgramSearchesOnlyAbsoluteEntries) {
  TempDir tmp;
  write_script(tmp / "bin/tool", "true");
  write_script(tmp / "later/tool", "true");
  write_file(tmp / "noexec/tool", "", 0644);
  fs::create_directories(tmp / "dir/tool");
  // Runnable copies in the working directory and a relative one below it: never found.
  write_script(tmp / "tool", "true");
  write_script(tmp / "rel/tool", "true");
  const std::string bin = (tmp / "bin").string(), later = (tmp / "later").string();
  const std::string noexec = (tmp / "noexec").string(), dir = (tmp / "dir").string();
  struct Case {
    std::string name;
    std::string path;
    std::optional<fs::path> want;
  };
  const std::vector<Case> cases = {
      {"tool", bin, tmp / "bin/tool"},
      {"tool", ":" + bin, tmp / "bin/tool"},
      {"tool", bin + ":" + later, tmp / "bin/tool"},
      {"tool", noexec + ":" + dir + ":" + later, tmp / "later/tool"},
      {"tool", "", std::nullopt},
      {"tool", ":", std::nullopt},
      {"tool", ".", std::nullopt},
      {"tool", ".:rel:./rel:../" + tmp.path.filename().string(), std::nullopt},
      {"tool", "::" + later, tmp / "later/tool"},
      {"missing", bin + ":" + later, std::nullopt},
      {"bin/tool", tmp.path.string(), std::nullopt},
      {"", bin, std::nullopt},
      {"..", bin, std::nullopt},
  };
  char saved[4096];
  ASSERT_TRUE(getcwd(saved, sizeof saved));
  ASSERT_EQ(chdir(tmp.path.c_str()), 0);
  for (const Case& c : cases) EXPECT_EQ(find_program(c.name, c.path), c.want) << c.name << " in " << c.path;
  ASSERT_EQ(chdir(saved), 0);
}

TEST(ChildProcess, ProcessSearchPath) {
  const char* saved = std::getenv("PATH");
  std::string keep = saved ? saved : "";
  setenv("PATH", "/a::/b", 1);
  EXPECT_EQ(process_search_path(), "/a::/b");
  unsetenv("PATH");
  EXPECT_EQ(process_search_path(), "/bin:/usr/bin");
  if (saved) setenv("PATH", keep.c_str(), 1);
}

}  // namespace
}  // namespace zarn::child_process_test
