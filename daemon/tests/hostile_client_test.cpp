// What a hostile local client may send or do: the stand-in answers with errors and keeps
// serving everyone else.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "daemon/tests/standin_harness.h"

namespace standin_test::hostile_client_test {
namespace {

int thread_count(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

TEST(StandinHostile, MalformedRequestsGetErrorsAndChangeNothing) {
  Standin d;
  std::string deep = R"({"id":"d","op":"sessions.list","x":)" + std::string(100000, '[') +
                     std::string(100000, ']') + "}";
  std::string with_nul = std::string(R"({"id":"n","op":"sessions.list"})") + '\0' + "junk";
  const std::vector<std::string> lines = {
      R"({"id":1})",
      R"({"op":"sessions.list","id":1})",
      R"({"op":"fake.pair","id":"f","outcome":5})",
      R"({"op":"fake.pair","id":"f","message":[]})",
      R"({"op":"fake.push","id":"p","line":5})",
      R"({"op":"fake.set","id":"s","scenario":{"pairing":{"delayMs":"soon"}}})",
      R"({"op":"fake.set","id":"s","scenario":{"pairing":{"delayMs":1e300}}})",
      R"({"op":"fake.set","id":"s","scenario":{"pairing":{"outcome":5}}})",
      R"({"op":"fake.set","id":"s","scenario":{"pairing":{"machine":{"apiOrigin":5}}}})",
      R"({"op":"fake.set","id":"s","scenario":{"terminal":{"startMs":"soon"}}})",
      R"({"op":"fake.set","id":"s","scenario":{"browserSetup":{"stepMs":-1}}})",
      R"({"op":"fake.set","id":"s","scenario":{"status":{"state":5}}})",
      R"({"op":"fake.set","id":"s","scenario":{"status":{"browser":{"installed":[{"name":1}]}}}})",
      R"({"op":"fake.set","id":"s","scenario":{"status":{"terminal":{"connections":{}}}}})",
      R"({"op":"fake.set","id":"s","scenario":{"providers":[{"id":"x"}]}})",
      R"({"op":"fake.set","id":"s","scenario":{"agents":[5]}})",
      R"({"op":"fake.set","id":"s","scenario":{"agents":[{"kind":"codex","version":1}]}})",
      R"({"op":"fake.set","id":"s","scenario":{"sessions":[],"agents":{}}})",
      R"({"op":"providers.update","id":"u","mutation":5})",
      R"({"op":"providers.update","id":"u","mutation":{"_tag":"Create","id":"x","settings":5}})",
      R"({"op":"fake.secret","id":"x","provider":5})",
      with_nul,
      deep,
  };
  for (const std::string& line : lines) {
    Json r = d.ask_one(line);
    ASSERT_TRUE(r.is_object()) << line.substr(0, 120);
    EXPECT_EQ(r["type"], "error") << line.substr(0, 120);
    EXPECT_EQ(r["code"], "invalid-request") << line.substr(0, 120);
    EXPECT_TRUE(r["id"].is_string()) << line.substr(0, 120);
  }
  EXPECT_EQ(d.exited_within(0), -1);
  // The refused scenarios changed nothing, the sessions list among them.
  Json world = d.world();
  EXPECT_EQ(world["status"]["state"], "unpaired");
  EXPECT_EQ(world["sessions"].size(), 3u);
  EXPECT_EQ(world["agents"].size(), 2u);
  EXPECT_EQ(d.ask_one(R"({"id":"ok","op":"sessions.list"})")["result"]["kind"], "sessions");
}

TEST(StandinHostile, LinesAreReadWholeUpToTheirLimit) {
  Standin d;
  std::string padding(1000000, 'x');
  Json r = d.ask_one(R"({"id":"big","op":"agents.list","pad":")" + padding + R"("})");
  EXPECT_EQ(r["result"]["kind"], "agents");
  r = d.ask_one(R"({"id":"huge","op":"agents.list","pad":")" + padding + padding + R"("})");
  EXPECT_EQ(r["type"], "error");
  EXPECT_NE(r["message"].get<std::string>().find("1 MiB"), std::string::npos);
}

TEST(StandinHostile, EndedPairingsTakeTheirTimersAndOneThreadServesThem) {
  Standin d;
  for (int round = 0; round < 300; ++round) {
    Client pair;
    ASSERT_TRUE(pair.open(d.socket_path()));
    pair.send_line(R"({"id":"p","op":"pair.start"})");
    ASSERT_EQ(pair.line()["result"]["kind"], "pairing");
    if (round == 0) {
      EXPECT_EQ(d.world()["timers"], 2);  // the outcome and the expiry
    }
    ASSERT_EQ(d.ask_one(R"({"id":"u","op":"unpair"})")["result"]["kind"], "status");
  }
  EXPECT_EQ(d.world()["timers"], 0);
  // Connection threads end with their connections; a thread per timer would be 600 here.
  EXPECT_LT(thread_count(d.pid), 40);

  // Timers still fire: the terminal starts.
  d.ask_one(R"({"id":"s","op":"fake.set","scenario":{"terminal":{"startMs":10}}})");
  d.ask_one(R"({"id":"t","op":"terminal.set","enabled":true})");
  bool running = false;
  for (int i = 0; i < 500 && !running; ++i) {
    running = d.world()["status"]["terminal"]["running"] == true;
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(running);
}

TEST(StandinHostile, IdleConnectionsMakeRoomForNewClients) {
  Standin d;
  // Subscriptions hold at most half the connections.
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 128; ++i) {
    held.push_back(std::make_unique<Client>());
    ASSERT_TRUE(held.back()->open(d.socket_path()));
    held.back()->send_line(R"({"id":"events","op":"events"})");
    ASSERT_EQ(held.back()->line()["result"]["kind"], "status") << i;
  }
  EXPECT_EQ(d.ask_one(R"({"id":"e","op":"events"})")["code"], "busy");
  // The rest filled with connections that never send a request.
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<Client>());
    ASSERT_TRUE(idle.back()->open(d.socket_path()));
  }
  EXPECT_EQ(d.ask_one(R"({"id":"a","op":"agents.list"})")["result"]["kind"], "agents");
  // The first idle ones made room; the subscriptions stay.
  EXPECT_EQ(idle.front()->raw_line(10000), "<eof>");
  d.ask_one(R"({"id":"t","op":"terminal.set","enabled":true})");
  EXPECT_EQ(held.front()->line(10000)["event"]["kind"], "status");
  EXPECT_EQ(held.back()->line(10000)["event"]["kind"], "status");
}

TEST(StandinHostile, IdleConnectionsTimeOutButSubscriptionsDoNot) {
  Standin d(Env{{"VANTORELL_FAKE_START", "idle:200"}});
  Client events;
  ASSERT_TRUE(events.open(d.socket_path()));
  events.send_line(R"({"id":"events","op":"events"})");
  ASSERT_EQ(events.line()["result"]["kind"], "status");
  Client idle;
  ASSERT_TRUE(idle.open(d.socket_path()));
  EXPECT_EQ(idle.raw_line(10000), "<eof>");
  // Well past the idle time the subscription still gets its events.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  d.ask_one(R"({"id":"t","op":"terminal.set","enabled":true})");
  EXPECT_EQ(events.line(10000)["event"]["kind"], "status");
}

// Ten subscribers that never read their events: once their sockets are full, their lines
// queue up to a bound and then they are dropped, while requests and a subscriber that reads
// go on at full speed.
TEST(StandinHostile, SubscribersThatNeverReadAreDroppedAndHoldUpNobody) {
  Standin d;
  auto subscribe = [&](Client& c) {
    ASSERT_TRUE(c.open(d.socket_path()));
    c.send_line(R"({"id":"events","op":"events"})");
    ASSERT_EQ(c.line()["result"]["kind"], "status");
  };
  std::vector<std::unique_ptr<Client>> stalled;
  for (int i = 0; i < 10; ++i) {
    stalled.push_back(std::make_unique<Client>());
    subscribe(*stalled.back());
  }
  Client reader;
  subscribe(reader);
  constexpr int kPushes = 800;
  std::atomic<int> read_in_order{0};
  std::thread reading([&] {
    for (int want = 0; want < kPushes; ++want) {
      Json line = reader.line(20000);
      if (!line.is_object() || line.value("n", -1) != want) return;
      ++read_in_order;
    }
  });
  const std::string pad(4000, 'x');
  // A daemon that waited on each stalled socket in turn would take ten of its 5 s send limits
  // over one push once their buffers are full; the generous limit here still leaves that out.
  constexpr int kAnswerLimitMs = 30000;
  for (int i = 0; i < kPushes; ++i) {
    const std::string push = Json{{"type", "event"}, {"id", "events"}, {"n", i}, {"pad", pad}}.dump();
    Json r = d.ask_one(Json{{"id", "p"}, {"op", "fake.push"}, {"line", push}}.dump(), kAnswerLimitMs);
    ASSERT_EQ(r["result"]["kind"], "fake.ok") << "push " << i;
  }
  reading.join();
  EXPECT_EQ(read_in_order, kPushes) << "the reading subscriber gets every line in order";
  // Each stalled one finds what its socket held and then the end: it was dropped.
  for (auto& c : stalled) {
    int lines = 0;
    for (std::string l = c->raw_line(10000); l != "<eof>" && l != "<timeout>"; l = c->raw_line(10000)) ++lines;
    EXPECT_LT(lines, kPushes);
    EXPECT_EQ(c->raw_line(100), "<eof>");
  }
  EXPECT_EQ(d.ask_one(R"({"id":"a","op":"agents.list"})", kAnswerLimitMs)["result"]["kind"], "agents");
}

TEST(StandinHostile, TheRequestLogIsNotFollowedThroughASymlink) {
  std::string dir = make_temp_dir();
  std::string target = dir + "/elsewhere";
  std::string log = dir + "/requests.jsonl";
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  {
    Standin d(Env{{"VANTORELL_FAKE_REQUEST_LOG", log}});
    EXPECT_EQ(d.ask_one(R"({"id":"1","op":"agents.list"})")["result"]["kind"], "agents");
  }
  EXPECT_FALSE(fs::exists(target));
  fs::remove_all(dir);
}

TEST(StandinHostile, TheStateDirectoryIsMadePrivateOrRefused) {
  std::string dir = make_temp_dir();
  std::string open_dir = dir + "/open";
  fs::create_directories(open_dir);
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
  {
    Standin d(Env{{"VANTORELL_HOME", open_dir}});
    struct stat st {};
    ASSERT_EQ(stat(open_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  if (getuid() == 0) {
    std::string theirs = dir + "/theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    Standin d(Env{{"VANTORELL_HOME", theirs}}, false);
    EXPECT_EQ(d.exited_within(5000), 1);
    EXPECT_FALSE(fs::exists(theirs + "/control.sock"));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace standin_test::hostile_client_test
