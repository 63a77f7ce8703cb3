// The events thread against the stand-in daemon, with a fake clock for its time rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/src/daemon/events.h"
#include "app/src/daemon/stop.h"
#include "app/tests/daemon_standin.h"

namespace vantorell::daemon_events_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::ScopedEnv;
using vantorell_test::StandinProcess;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

std::string describe(const DaemonMessage& m) {
  if (auto* n = std::get_if<DaemonMessage::Notice>(&m.v)) return std::string(n->waiting ? "waiting: " : "problem: ") + n->text;
  if (auto* s = std::get_if<DaemonMessage::Status>(&m.v))
    return "status " + std::string(kStatusStateNames[static_cast<size_t>(s->status.state)]);
  if (std::holds_alternative<DaemonMessage::Providers>(m.v)) return "providers";
  return "other " + std::to_string(m.v.index());
}

// The real clock with a short retry, for runs against a live stand-in.
EventsConfig real_time() {
  EventsConfig config;
  config.retry_sleep = 50ms;
  return config;
}

// Runs the events loop on a thread; `passes` bounds the loop, `on_pass` sees each pass.
struct EventsRun {
  Receiver<DaemonMessage> messages;
  DaemonClient client;
  std::atomic<bool> stop{false};
  std::thread thread;

  explicit EventsRun(const fs::path& state) {
    auto [tx, rx] = make_channel<DaemonMessage>();
    messages = std::move(rx);
    client = make_daemon_client(tx, state, [] {});
  }
  void start(EventsConfig config) {
    if (!config.keep_running) config.keep_running = [this] { return !stop.load(); };
    if (!config.search_path) config.search_path = "/usr/bin:/bin";
    thread = std::thread([this, config] { run_events_connection(client, config); });
  }
  // Waits for the next message.
  std::string next(std::chrono::nanoseconds limit = 8s) {
    auto m = messages.receive_for(limit);
    return m ? describe(*m) : "<none>";
  }
  ~EventsRun() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

// A daemon that never accepts: the events thread gives up on the connection after its limit
// and goes on as with a daemon that does not answer, instead of hanging in the connect.
TEST(DaemonEvents, ADaemonThatNeverAcceptsDoesNotHoldTheThread) {
  StandinProcess daemon(std::map<std::string, std::string>{{"VANTORELL_FAKE_START", "never-accept"}});
  vantorell_test::QueueFiller queue(daemon.socket_path());
  ASSERT_TRUE(queue.full());
  ScopedEnv env{{"VANTORELL_DAEMON", "/nonexistent/vantorell"}};
  EventsRun run(daemon.state);
  run.client.limits.connect = 200ms;
  run.start(real_time());
  EXPECT_EQ(run.next(), "problem: Couldn't start the daemon: No such file or directory (os error 2)");
}

TEST(DaemonEvents, ForwardsStatusAndProvidersAndReportsTheDaemonStopping) {
  StandinProcess daemon;
  ScopedEnv env{{"VANTORELL_DAEMON", "/nonexistent/vantorell"}};
  EventsRun run(daemon.state);
  run.start(real_time());
  EXPECT_EQ(run.next(), "status unpaired");
  // Pushed lines: a providers event is forwarded; a pairing event, an error reply and a
  // line that is no reply are not.
  for (const char* line :
       {R"({"type":"event","id":"events","event":{"kind":"denied"}})", R"({"type":"error","id":"events","code":"x","message":"y"})",
        "garbage", R"({"type":"event","id":"events","event":{"kind":"providers","providers":[]}})",
        R"({"type":"result","id":"other","result":{"kind":"status","status":{"state":"paused","daemonVersion":"1"}}})"})
    daemon.ask(std::string(R"({"id":"t","op":"fake.push","line":)") + nlohmann::json(line).dump() + "}");
  EXPECT_EQ(run.next(), "providers");
  EXPECT_EQ(run.next(), "status paused");
  daemon.end();
  EXPECT_EQ(run.next(), "problem: The Vantorell daemon stopped.");
  // The start comes on the next pass, after a failed connect.
  EXPECT_EQ(run.next(), "problem: Couldn't start the daemon: No such file or directory (os error 2)");
  run.stop = true;
  run.thread.join();
  EXPECT_TRUE(run.messages.drain().empty());
}

TEST(DaemonEvents, StartsTheDaemonOnceWhileItIsSlowToOpenItsSocket) {
  TempDir tmp;
  ScopedEnv env{{"VANTORELL_DAEMON", VANTORELL_STANDIN}, {"VANTORELL_HOME", (tmp / "state").string()},
                {"VANTORELL_FAKE_START", "delay:1000"}, {"SHELL", "/bin/sh"}};
  EventsRun run(tmp / "state");
  run.start(real_time());
  EXPECT_EQ(run.next(), "waiting: Starting Vantorell…");
  EXPECT_EQ(run.next(), "status unpaired");
  EXPECT_TRUE(run.client.shared->daemon_is_ours.load());
  pid_t pid = 0;
  {
    std::lock_guard lock(run.client.shared->started_mutex);
    ASSERT_TRUE(run.client.shared->started_daemon);
    EXPECT_EQ(run.client.shared->started_daemon->candidate.kind, DaemonKind::Override);
    EXPECT_EQ(run.client.shared->started_daemon->candidate.path, fs::path(VANTORELL_STANDIN));
    pid = run.client.shared->started_daemon->pid;
  }
  struct stat st {};
  ASSERT_EQ(stat((tmp / "state/daemon.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(vantorell_test::read_file(tmp / "state/daemon.log").find("serving"), std::string::npos);

  // A hand-over: the daemon stops, and the next failed connect starts it again at once,
  // well within the 30-second rule.
  restart_daemon(run.client, StopLimits{2s, 1s, zarn::ChildLimits{1s, 10ms}});
  EXPECT_EQ(run.next(), "problem: The Vantorell daemon stopped.");
  EXPECT_EQ(run.next(), "waiting: Starting Vantorell…");
  EXPECT_EQ(run.next(), "status unpaired");
  EXPECT_TRUE(vantorell_test::process_gone_within(pid));

  run.stop = true;
  EXPECT_TRUE(stop_daemon_within(run.client, 5s, StopLimits{2s, 1s, zarn::ChildLimits{1s, 10ms}}));
  EXPECT_EQ(run.next(), "problem: The Vantorell daemon stopped.");
  run.thread.join();
  EXPECT_TRUE(run.messages.drain().empty());
}

// A daemon of ours that stops answering gets another start once the time rule allows it; the
// new one leaves at once, the old one holding the socket. The quit's stop ends the old one too.
TEST(DaemonEvents, ADaemonOfOursThatStopsAnsweringIsEndedAtTheQuitAfterAnotherStart) {
  TempDir tmp;
  ScopedEnv env{{"VANTORELL_DAEMON", VANTORELL_STANDIN},
                {"VANTORELL_HOME", (tmp / "state").string()},
                {"VANTORELL_FAKE_FAULTS", R"({"*":["never-reply"]})"},
                {"SHELL", "/bin/sh"}};
  EventsRun run(tmp / "state");
  EventsConfig config = real_time();
  config.first_reply = 200ms;
  config.start_interval = 300ms;
  auto started = [&] {
    std::lock_guard lock(run.client.shared->started_mutex);
    return run.client.shared->started_daemon ? run.client.shared->started_daemon->pid : 0;
  };
  run.start(config);
  EXPECT_EQ(run.next(), "waiting: Starting Vantorell…");
  ASSERT_TRUE(vantorell_test::wait_for_socket(tmp / "state/control.sock"));
  const pid_t first = started();
  EXPECT_EQ(run.next(), "waiting: Starting Vantorell…");
  const pid_t second = started();
  EXPECT_NE(second, first);
  EXPECT_TRUE(vantorell_test::process_gone_within(second)) << "the second found the socket taken";
  EXPECT_EQ(kill(first, 0), 0) << "the first daemon still runs";
  run.client.shared->hold_daemon_start.store(true);
  stop_daemon(run.client, StopLimits{300ms, 1s, zarn::ChildLimits{1s, 10ms}});
  EXPECT_TRUE(vantorell_test::process_gone_within(first)) << "the unanswering daemon runs on";
}

struct FakeClock {
  std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
  std::chrono::nanoseconds elapsed{0};
  std::chrono::steady_clock::time_point now() const { return base + elapsed; }
};

// Runs `passes` passes with no daemon listening; gives the fake time of every start attempt.
std::vector<double> start_times(std::chrono::nanoseconds retry, int passes,
                                std::function<void(int, DaemonShared&)> on_pass = {}) {
  TempDir tmp;
  EventsRun run(tmp / "state");
  auto clock = std::make_shared<FakeClock>();
  auto pass = std::make_shared<int>(0);
  std::vector<double> times;
  EventsConfig config;
  config.retry_sleep = retry;
  config.now = [clock] { return clock->now(); };
  config.sleep = [clock](std::chrono::nanoseconds d) { clock->elapsed += d; };
  config.keep_running = [&, pass, clock] {
    for (size_t i = 0, n = run.messages.drain().size(); i < n; ++i)
      times.push_back(std::chrono::duration<double>(clock->elapsed).count());
    if (on_pass) on_pass(*pass, *run.client.shared);
    return (*pass)++ < passes;
  };
  run.start(config);
  run.thread.join();
  return times;
}

TEST(DaemonEvents, AtMostOneStartEveryThirtySeconds) {
  ScopedEnv env{{"VANTORELL_DAEMON", "/nonexistent/vantorell"}};
  struct Case {
    std::chrono::nanoseconds retry;
    int passes;
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      {700ms, 90, {0.7, 30.8, 60.9}},  // 30.1 s after the first: more than 30 s
      {10s, 5, {10, 50}},             // exactly 30 s still counts as too soon
      {15s, 4, {15, 60}},
  };
  for (auto& c : cases) {
    auto got = start_times(c.retry, c.passes);
    ASSERT_EQ(got.size(), c.want.size()) << c.retry.count();
    // Times are taken after each pass's sleep, so they lag the attempt by one retry.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6) << i;
  }
}

TEST(DaemonEvents, HeldStartsWaitAndAnAskedStartSkipsTheRule) {
  ScopedEnv env{{"VANTORELL_DAEMON", "/nonexistent/vantorell"}};
  auto got = start_times(700ms, 8, [](int pass, DaemonShared& shared) {
    if (pass == 2) {
      shared.hold_daemon_start = true;
      shared.start_daemon_now = true;
    }
    if (pass == 5) shared.hold_daemon_start = false;
  });
  // The first pass starts; passes 2 to 4 are held; pass 5 takes the request at once.
  EXPECT_EQ(got, (std::vector<double>{0.7, 4.2}));
}

TEST(DaemonEvents, NoProgramAndRunsThatMustNotStartOne) {
  TempDir tmp;
  {
    ScopedEnv env{{"VANTORELL_DAEMON", ""}, {"HOME", (tmp / "home").string()}};
    EventsRun run(tmp / "state");
    EventsConfig config = real_time();
    config.search_path = (tmp / "empty-bin").string();
    config.keep_running = [n = std::make_shared<int>(0)] { return (*n)++ < 1; };
    run.start(config);
    run.thread.join();
    auto got = run.messages.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(describe(got[0]), std::string("problem: ") + kNotInstalledText);
  }
  {
    ScopedEnv env{{"VANTORELL_DAEMON", VANTORELL_STANDIN}};
    no_daemon = true;
    EventsRun run(tmp / "state");
    EventsConfig config = real_time();
    config.keep_running = [n = std::make_shared<int>(0)] { return (*n)++ < 1; };
    run.start(config);
    run.thread.join();
    no_daemon = false;
    auto got = run.messages.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(describe(got[0]), std::string("problem: Couldn't start the daemon: ") + kNoDaemonInRunText);
    EXPECT_FALSE(run.client.shared->daemon_is_ours.load());
  }
}

TEST(DaemonEvents, ADaemonThatExitsAtOnceIsStartedAgainOnlyAfterThirtySeconds) {
  TempDir tmp;
  ScopedEnv env{{"VANTORELL_DAEMON", VANTORELL_STANDIN}, {"VANTORELL_HOME", (tmp / "state").string()},
                {"VANTORELL_FAKE_START", "exit"}};
  EventsRun run(tmp / "state");
  auto clock = std::make_shared<FakeClock>();
  EventsConfig config;
  config.now = [clock] { return clock->now(); };
  // Real time passes too, so the started processes really run; the rule sees fake time.
  config.sleep = [clock](std::chrono::nanoseconds d) {
    std::this_thread::sleep_for(5ms);
    clock->elapsed += d;
  };
  config.search_path = "/usr/bin:/bin";
  config.keep_running = [clock] { return clock->elapsed < 45s; };
  run.start(config);
  run.thread.join();
  std::vector<std::string> got;
  for (auto& m : run.messages.drain()) got.push_back(describe(m));
  EXPECT_EQ(got, (std::vector<std::string>{"waiting: Starting Vantorell…", "waiting: Starting Vantorell…"}));
}

TEST(DaemonEvents, ASubscriptionClosedWithoutAReplyIsADaemonThatStopped) {
  StandinProcess daemon(std::map<std::string, std::string>{{"VANTORELL_FAKE_FAULTS", R"({"events":["close-silent"]})"}});
  ScopedEnv env{{"VANTORELL_DAEMON", "/nonexistent/vantorell"}};
  EventsRun run(daemon.state);
  EventsConfig config = real_time();
  config.keep_running = [n = std::make_shared<int>(0)] { return (*n)++ < 2; };
  run.start(config);
  run.thread.join();
  std::vector<std::string> got;
  for (auto& m : run.messages.drain()) got.push_back(describe(m));
  // The connection ends before any reply: never a start on such a pass.
  EXPECT_EQ(got, (std::vector<std::string>{"problem: The Vantorell daemon stopped.", "problem: The Vantorell daemon stopped."}));
}

TEST(DaemonStart, AShippedCopyUnderAnAppImageRunsFromTheStateDirectory) {
  TempDir tmp;
  fs::create_directories(tmp / "app");
  fs::copy_file(VANTORELL_STANDIN, tmp / "app/vantorell");
  vantorell_test::write_file(tmp / "app/browse", "companion");
  ScopedEnv env{{"VANTORELL_DAEMON", std::nullopt}, {"APPIMAGE", ""}, {"HOME", (tmp / "home").string()},
                {"VANTORELL_HOME", (tmp / "state").string()}, {"SHELL", "/bin/sh"}};
  auto [tx, rx] = make_channel<DaemonMessage>();
  DaemonClient client = make_daemon_client(tx, tmp / "state", [] {});
  StartOptions options;
  options.shipped_path = [&] { return std::optional<fs::path>(tmp / "app/vantorell"); };
  ino_t first_inode = 0;
  for (int round = 0; round < 2; ++round) {
    start_daemon(client, (tmp / "empty-bin").string(), options);
    auto got = rx.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(describe(got[0]), "waiting: Starting Vantorell…");
    ASSERT_TRUE(vantorell_test::wait_for_socket(tmp / "state/control.sock"));
    StartedDaemon started = *client.shared->started_daemon;
    EXPECT_EQ(started.candidate.path, tmp / "state/bin/vantorell");
    EXPECT_EQ(started.candidate.kind, DaemonKind::Shipped);
    EXPECT_EQ(vantorell_test::read_file(tmp / "state/bin/browse"), "companion");
    struct stat st {};
    stat((tmp / "state").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The second round finds an identical copy and writes nothing.
    stat((tmp / "state/bin/vantorell").c_str(), &st);
    if (round == 0) first_inode = st.st_ino;
    EXPECT_EQ(st.st_ino, first_inode);
    stop_daemon(client, StopLimits{3s, 1s, zarn::ChildLimits{1s, 10ms}});
    EXPECT_TRUE(vantorell_test::process_gone_within(started.pid));
  }
}

// A stop that does not succeed while the daemon runs (it hangs, fails, or the daemon closes
// its connection without a word) ends the daemon's process group.
TEST(DaemonStop, AStopThatDoesNotSucceedEndsTheDaemonsProcessGroup) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"VANTORELL_FAKE_STOP", "hang"},
      {"VANTORELL_FAKE_STOP", "fail"},
      {"VANTORELL_FAKE_FAULTS", R"({"fake.stop":["close-silent"]})"},
      {"VANTORELL_FAKE_FAULTS", R"({"fake.stop":["never-reply"]})"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(std::string(name) + "=" + value);
    TempDir tmp;
    ScopedEnv env{{"VANTORELL_DAEMON", VANTORELL_STANDIN}, {"VANTORELL_HOME", (tmp / "state").string()},
                  {"SHELL", "/bin/sh"}, {name, value}};
    auto [tx, rx] = make_channel<DaemonMessage>();
    DaemonClient client = make_daemon_client(tx, tmp / "state", [] {});
    // Nothing started yet: nothing to stop.
    stop_daemon(client);
    start_daemon(client, "/usr/bin:/bin");
    ASSERT_TRUE(vantorell_test::wait_for_socket(tmp / "state/control.sock"));
    pid_t pid = client.shared->started_daemon->pid;
    auto begun = std::chrono::steady_clock::now();
    stop_daemon(client, StopLimits{300ms, 1s, zarn::ChildLimits{1s, 10ms}});
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s);
    EXPECT_TRUE(vantorell_test::process_gone_within(pid));
  }
}

}  // namespace
}  // namespace vantorell::daemon_events_test
