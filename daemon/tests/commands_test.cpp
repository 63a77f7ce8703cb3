// The stand-in's command lines and their knobs.
#include <gtest/gtest.h>

#include "daemon/tests/standin_harness.h"

namespace standin_test::commands_test {
namespace {

TEST(StandinCommands, VersionKnobs) {
  struct Case {
    std::string mode;
    int exit_code;
    std::string last_line;
  };
  const std::vector<Case> cases = {
      {"", 0, "vantorell 0.7.0"},
      {"v", 0, "vantorell v0.7.0"},
      {"paren", 0, "vantorell 0.7.0 (stand-in)"},
      {"fail", 1, "vantorell 0.7.0"},
      {"huge", 0, "vantorell 0.7.0"},
      {"bad-utf8", 0, "vantorell \xff\xfe 0.7.0"},
  };
  for (auto& c : cases) {
    RunResult r = run_standin({"--version"}, {{"VANTORELL_FAKE_VERSION_MODE", c.mode}, {"VANTORELL_FAKE_VERSION", ""}});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.mode;
    ASSERT_FALSE(r.out.empty());
    std::string body = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(body.substr(body.rfind('\n') + 1), c.last_line) << c.mode;
    if (c.mode == "huge") {
      EXPECT_GT(r.out.size(), 100u * 1024);
    }
  }
  EXPECT_EQ(run_standin({"--version"}, {{"VANTORELL_FAKE_VERSION", "1.4.0"}}).out, "vantorell 1.4.0\n");
}

TEST(StandinCommands, VersionFromASidecarBesideTheProgram) {
  std::string dir = make_temp_dir();
  fs::copy_file(VANTORELL_STANDIN, dir + "/vantorell");
  FILE* f = fopen((dir + "/vantorell.version").c_str(), "w");
  fputs("0.22.0\n", f);
  fclose(f);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    unsetenv("VANTORELL_FAKE_VERSION");
    execl((dir + "/vantorell").c_str(), (dir + "/vantorell").c_str(), "--version", nullptr);
    _exit(127);
  }
  close(pipefd[1]);
  char buf[128] = {};
  ssize_t n = read(pipefd[0], buf, sizeof buf - 1);
  close(pipefd[0]);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "vantorell 0.22.0\n");
  fs::remove_all(dir);
}

TEST(StandinCommands, StartMakesAPrivateStateDirAndStopEndsTheDaemon) {
  Standin d;
  struct stat st {};
  ASSERT_EQ(stat(d.state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(d.socket_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second daemon on the same state directory refuses to start.
  EXPECT_EQ(run_standin({"start", "--foreground", "--app"}, {{"VANTORELL_HOME", d.state}}).exit_code, 1);

  EXPECT_EQ(run_standin({"stop"}, {{"VANTORELL_HOME", d.state}}).exit_code, 0);
  EXPECT_EQ(d.exited_within(3000), 0);
  EXPECT_FALSE(fs::exists(d.socket_path()));
  // Nothing to stop is fine.
  EXPECT_EQ(run_standin({"stop"}, {{"VANTORELL_HOME", d.state}}).exit_code, 0);
  EXPECT_EQ(run_standin({"stop"}, {{"VANTORELL_HOME", d.state}, {"VANTORELL_FAKE_STOP", "fail"}}).exit_code, 2);
  EXPECT_EQ(run_standin({"teleport"}, {}).exit_code, 64);
}

// A daemon that closes the stop's connection without a reply has not stopped: the stop says so.
TEST(StandinCommands, AStopTheDaemonClosesSilentlyFails) {
  Standin d(Env{{"VANTORELL_FAKE_FAULTS", R"({"fake.stop":["close-silent"]})"}});
  EXPECT_EQ(run_standin({"stop"}, {{"VANTORELL_HOME", d.state}}).exit_code, 1);
  EXPECT_EQ(d.exited_within(300), -1) << "the daemon runs on";
}

TEST(StandinCommands, StartKnobs) {
  {
    Standin d(Env{{"VANTORELL_FAKE_START", "exit"}}, false);
    EXPECT_EQ(d.exited_within(3000), 3);
  }
  {
    auto begun = std::chrono::steady_clock::now();
    Standin d(Env{{"VANTORELL_FAKE_START", "delay:400"}});
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(390));
  }
  {
    Standin d(Env{{"VANTORELL_FAKE_START", "refuse"}});
    Client c;
    ASSERT_TRUE(c.open(d.socket_path()));
    c.send_line(R"({"id":"1","op":"agents.list"})");
    EXPECT_EQ(c.raw_line(), "<eof>");
  }
  {
    Standin d(Env{{"VANTORELL_FAKE_START", "exit-subscribed:100"}});
    Client c;
    ASSERT_TRUE(c.open(d.socket_path()));
    c.send_line(R"({"id":"events","op":"events"})");
    EXPECT_EQ(c.line()["result"]["kind"], "status");
    EXPECT_EQ(c.raw_line(), "<eof>");
    EXPECT_EQ(d.exited_within(3000), 0);
  }
}

TEST(StandinCommands, StopCanWaitForThePidToVanish) {
  // The stand-in is this test's child: until it is reaped, wait-pid keeps waiting.
  Standin d;
  pid_t stopper = fork();
  if (stopper == 0) {
    setenv("VANTORELL_HOME", d.state.c_str(), 1);
    setenv("VANTORELL_FAKE_STOP", "wait-pid", 1);
    execl(VANTORELL_STANDIN, VANTORELL_STANDIN, "stop", nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(waitpid(stopper, nullptr, WNOHANG), 0) << "stop returned while the daemon was a zombie";
  EXPECT_EQ(d.exited_within(3000), 0);
  int status = 0;
  EXPECT_EQ(waitpid(stopper, &status, 0), stopper);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace standin_test::commands_test
