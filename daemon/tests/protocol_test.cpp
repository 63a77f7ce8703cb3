// Every operation of the control protocol against the running stand-in.
#include <gtest/gtest.h>

#include "daemon/tests/standin_harness.h"

namespace standin_test::protocol_test {
namespace {

// Builds a providers.update request for the Create and Upsert tags. env is pasted between the
// brackets of the environment array, so it is zero or more JSON objects joined by commas, and ""
// gives an empty array. Nothing is escaped: the other arguments must not contain quotes or
// backslashes.
std::string create_line(const std::string& tag, const std::string& id, const std::string& env,
                        const std::string& agent = "codex") {
  return R"({"id":"1","op":"providers.update","mutation":{"_tag":")" + tag + R"(","id":")" + id +
         R"(","settings":{"codingAgent":")" + agent +
         R"(","displayName":"Work","accentColor":null,"enabled":true,"binaryPath":null,"defaultModel":null,"environment":[)" +
         env + "]}}}";
}

// All cases run against one daemon in list order, each over its own connection. It starts
// unpaired, which is why connect and disconnect are refused, while unpair still answers with a
// status.
TEST(StandinProtocol, AnswersEveryOperationWithItsReply) {
  Standin d;
  struct Case {
    std::string line;
    std::string type;
    // The reply's result kind when type is result, otherwise its error code.
    std::string kind_or_code;
  };
  const std::vector<Case> cases = {
      {R"({"id":"1","op":"sessions.list"})", "result", "sessions"},
      {R"({"id":"1","op":"agents.list"})", "result", "agents"},
      {R"({"id":"1","op":"providers.list"})", "result", "providers"},
      {R"({"id":"1","op":"codingAgents.setup"})", "result", "codingAgentSetup"},
      {R"({"id":"1","op":"connect"})", "error", "not-paired"},
      {R"({"id":"1","op":"disconnect"})", "error", "not-paired"},
      {R"({"id":"1","op":"unpair"})", "result", "status"},
      {R"({"id":"1","op":"terminal.set","enabled":false})", "result", "status"},
      {R"({"id":"1","op":"terminal.end","terminalSessionId":"nope"})", "error", "not-found"},
      {R"({"id":"1","op":"browser.set","enabled":true})", "error", "browser-not-ready"},
      {R"({"id":"1","op":"browser.closeTab","tab":"nope"})", "error", "not-found"},
      {R"({"id":"1","op":"terminal.set"})", "error", "invalid-request"},
      {R"({"id":"1","op":"teleport"})", "error", "invalid-request"},
      {R"(not json)", "error", "invalid-request"},
  };
  for (auto& c : cases) {
    Json r = d.ask_one(c.line);
    // Members are indexed below, so a reply that is not an object has to end the test here;
    // ask_one gives a null value when it cannot connect.
    ASSERT_TRUE(r.is_object()) << c.line;
    EXPECT_EQ(r["type"], c.type) << c.line;
    if (c.type == "result")
      EXPECT_EQ(r["result"]["kind"], c.kind_or_code) << c.line;
    else
      EXPECT_EQ(r["code"], c.kind_or_code) << c.line;
  }
}

TEST(StandinProtocol, StatusCarriesVersionPidAndFeatures) {
  Standin d(Env{{"VANTORELL_FAKE_VERSION", "0.9.1"}});
  Json s = d.ask_one(R"({"id":"events","op":"events"})");
  EXPECT_EQ(s["id"], "events");
  Json status = s["result"]["status"];
  EXPECT_EQ(status["state"], "unpaired");
  EXPECT_EQ(status["daemonVersion"], "0.9.1");
  // exec keeps the process id, so the pid that fork returned to the harness is the one the daemon
  // reports.
  EXPECT_EQ(status["daemonPid"], d.pid);
  EXPECT_FALSE(status.contains("machine"));
  EXPECT_TRUE(status["terminal"].is_object());
  EXPECT_TRUE(status["browser"].is_object());
}

TEST(StandinProtocol, PairingKeepsTheConnectionAndEndsWithTheOutcome) {
  Standin d;
  Client events;
  ASSERT_TRUE(events.open(d.socket_path()));
  events.send_line(R"({"id":"events","op":"events"})");
  EXPECT_EQ(events.line()["result"]["status"]["state"], "unpaired");

  // paired has to come last: it leaves the daemon paired, and pair.start is then refused with
  // already-paired. The other three return it to unpaired, ready for the next round.
  for (std::string outcome : {"denied", "expired", "failed", "paired"}) {
    // A new connection each round, because the daemon closes the pairing connection after sending
    // the outcome.
    Client pair;
    ASSERT_TRUE(pair.open(d.socket_path()));
    pair.send_line(R"({"id":"1","op":"pair.start"})");
    Json p = pair.line();
    ASSERT_EQ(p["result"]["kind"], "pairing");
    std::string code = p["result"]["pairing"]["userCode"];
    EXPECT_EQ(code.size(), 9u);
    EXPECT_EQ(p["result"]["pairing"]["verificationUriComplete"],
              p["result"]["pairing"]["verificationUri"].get<std::string>() + "?code=" + code);
    // Each round pushes two status events to the subscriber, one at the start and one at the
    // outcome. Both must be read in the same round, or the next round would compare against a
    // stale event.
    Json pushed = events.line()["event"]["status"];
    EXPECT_EQ(pushed["state"], "pairing");
    EXPECT_EQ(pushed["pairing"]["userCode"], code);

    d.ask_one(R"({"id":"1","op":"fake.pair","outcome":")" + outcome + R"("})");
    Json e = pair.line();
    EXPECT_EQ(e["type"], "event");
    EXPECT_EQ(e["event"]["kind"], outcome);
    EXPECT_EQ(pair.raw_line(), "<eof>");
    Json after = events.line()["event"]["status"];
    EXPECT_FALSE(after.contains("pairing"));
    EXPECT_EQ(after["state"], outcome == "paired" ? "connected" : "unpaired");
    if (outcome == "failed") {
      EXPECT_TRUE(e["event"]["message"].is_string());
    }
    if (outcome == "paired") {
      EXPECT_EQ(e["event"]["machine"], after["machine"]);
    }
  }
  // Paired now: a second pairing is refused; connect and disconnect work.
  EXPECT_EQ(d.ask_one(R"({"id":"1","op":"pair.start"})")["code"], "already-paired");
  EXPECT_EQ(d.ask_one(R"({"id":"1","op":"disconnect"})")["result"]["status"]["state"], "paused");
  EXPECT_EQ(events.line()["event"]["status"]["state"], "paused");
  EXPECT_EQ(d.ask_one(R"({"id":"1","op":"connect"})")["result"]["status"]["state"], "connected");
  Json unpaired = d.ask_one(R"({"id":"1","op":"unpair"})")["result"]["status"];
  EXPECT_EQ(unpaired["state"], "unpaired");
  EXPECT_FALSE(unpaired.contains("machine"));
}

TEST(StandinProtocol, PairingOutcomeComesByItselfAfterTheScenarioDelay) {
  std::string dir = make_temp_dir();
  std::string scenario = dir + "/scenario.json";
  // The file is written and closed before the daemon starts, so the whole scenario is there when
  // the daemon reads it.
  FILE* f = fopen(scenario.c_str(), "w");
  fputs(R"({"pairing":{"outcome":"paired","delayMs":100,"userCode":"MNPQ-RSTV"}})", f);
  fclose(f);
  Standin d(Env{{"VANTORELL_FAKE_SCENARIO", scenario}});
  Client pair;
  ASSERT_TRUE(pair.open(d.socket_path()));
  pair.send_line(R"({"id":"1","op":"pair.start"})");
  EXPECT_EQ(pair.line()["result"]["pairing"]["userCode"], "MNPQ-RSTV");
  // No fake.pair is sent here; the outcome arrives by itself after 100 ms, well inside the 3 s
  // read limit.
  EXPECT_EQ(pair.line()["event"]["kind"], "paired");
  fs::remove_all(dir);
}

TEST(StandinProtocol, ProvidersKeepSecretsAndSendThemRedacted) {
  Standin d;
  Client events;
  ASSERT_TRUE(events.open(d.socket_path()));
  events.send_line(R"({"id":"events","op":"events"})");
  // Drops the first status reply, so that the next line is the providers event.
  events.line();

  Json r = d.ask_one(create_line("Create", "work", R"({"name":"API_KEY","value":"s3cret","sensitive":true},{"name":"MODE","value":"fast","sensitive":false})"));
  ASSERT_EQ(r["result"]["kind"], "providers");
  EXPECT_FALSE(r["result"].contains("refused"));
  Json work = r["result"]["providers"].back();
  EXPECT_EQ(work["id"], "work");
  // Whole entries are compared: a sensitive value comes back empty and marked redacted, a plain
  // one unchanged, and an extra member would fail too.
  EXPECT_EQ(work["environment"][0], Json::parse(R"({"name":"API_KEY","value":"","sensitive":true,"valueRedacted":true})"));
  EXPECT_EQ(work["environment"][1], Json::parse(R"({"name":"MODE","value":"fast","sensitive":false,"valueRedacted":false})"));
  EXPECT_EQ(work["detection"]["_tag"], "Ready");
  EXPECT_EQ(events.line()["event"]["kind"], "providers");
  EXPECT_EQ(r.dump().find("s3cret"), std::string::npos);

  // An entry without a value keeps the stored one; the test state shows it redacted too.
  d.ask_one(create_line("Upsert", "work", R"({"name":"API_KEY","sensitive":true})"));
  // Asks the daemon whether its stored secret equals a guess. Only a yes or no is read from the
  // reply, so the test can check the value without the daemon showing it.
  auto holds = [&](const std::string& value) {
    return d.ask_one(R"({"id":"1","op":"fake.secret","provider":"work","name":"API_KEY","value":")" + value +
                     R"("})")["result"]["matches"] == true;
  };
  EXPECT_TRUE(holds("s3cret"));
  // Catches an Upsert that stored an empty value for the entry sent without one.
  EXPECT_FALSE(holds(""));
  Json world = d.world();
  EXPECT_EQ(world["providers"].back()["environment"][0]["valueRedacted"], true);
  EXPECT_EQ(world.dump().find("s3cret"), std::string::npos);

  struct Refusal {
    std::string line;
    std::string says;
  };
  // A refusal is an ordinary result with a text in refused, unlike a malformed request such as the
  // one without settings below, which gets an error reply. Only a part of each text is checked.
  const std::vector<Refusal> refusals = {
      {create_line("Create", "work", ""), "already exists"},
      {create_line("Create", "other", R"({"name":"VANTORELL_TOKEN","value":"x","sensitive":false})"), "reserved"},
      {create_line("Create", "other", R"({"name":"NEW_KEY","sensitive":true})"), "Enter a value for NEW_KEY"},
      {R"({"id":"1","op":"providers.update","mutation":{"_tag":"Remove","id":"ghost"}})", "no provider"},
  };
  for (auto& c : refusals) {
    Json reply = d.ask_one(c.line);
    ASSERT_TRUE(reply["result"]["refused"].is_string()) << c.line;
    EXPECT_NE(reply["result"]["refused"].get<std::string>().find(c.says), std::string::npos) << reply.dump();
  }
  EXPECT_EQ(d.ask_one(R"({"id":"1","op":"providers.update","mutation":{"_tag":"Create","id":"x"}})")["code"],
            "invalid-request");

  // Fills the list to its limit of 32, counting the providers already there: with 3 present, i
  // runs from 3 to 31 and adds 29. The id takes i, so the new ones do not collide with each other.
  for (int i = static_cast<int>(d.world()["providers"].size()); i < 32; ++i)
    ASSERT_FALSE(d.ask_one(create_line("Create", "p" + std::to_string(i), ""))["result"].contains("refused"));
  EXPECT_NE(d.ask_one(create_line("Create", "one-too-many", ""))["result"]["refused"].get<std::string>().find("32"),
            std::string::npos);

  Json removed = d.ask_one(R"({"id":"1","op":"providers.update","mutation":{"_tag":"Remove","id":"work"}})");
  for (auto& p : removed["result"]["providers"]) EXPECT_NE(p["id"], "work");
}

TEST(StandinProtocol, TerminalAndBrowserChangesArePushedAsStatusEvents) {
  Standin d;
  // Set before subscribing, so events this change may cause are not among those read below. The 50
  // ms steps leave time for the in-between states to be seen.
  d.ask_one(R"({"id":"t","op":"fake.set","scenario":{"terminal":{"startMs":50},"browserSetup":{"stepMs":50},)"
            R"("status":{"terminal":{"connections":[{"terminalSessionId":"ts_1","path":"relayed","openedAt":5}]},)"
            R"("browser":{"tabs":[{"tab":"tab_1","url":"https://a.example","title":"A"}]}}}})");
  Client events;
  ASSERT_TRUE(events.open(d.socket_path()));
  events.send_line(R"({"id":"events","op":"events"})");
  events.line();

  // Enabling answers at once, before the terminal runs. The subscriber then gets two events: first
  // not yet running, then running once startMs has passed.
  Json on = d.ask_one(R"({"id":"1","op":"terminal.set","enabled":true})")["result"]["status"]["terminal"];
  EXPECT_EQ(on["enabled"], true);
  EXPECT_EQ(on["running"], false);
  EXPECT_EQ(events.line()["event"]["status"]["terminal"]["running"], false);
  EXPECT_EQ(events.line()["event"]["status"]["terminal"]["running"], true);

  Json ended = d.ask_one(R"({"id":"1","op":"terminal.end","terminalSessionId":"ts_1"})");
  EXPECT_TRUE(ended["result"]["status"]["terminal"]["connections"].empty());
  // Takes the event for the ended connection, so the browser loop below starts at its own first
  // event.
  events.line();

  EXPECT_EQ(d.ask_one(R"({"id":"1","op":"browser.setup","browser":"Chromium"})")["result"]["status"]["browser"]["state"],
            "installing");
  std::vector<std::string> states;
  // The setup pushes a status event for each state it passes through, and the comparison below
  // fixes their order.
  for (int i = 0; i < 3; ++i) states.push_back(events.line()["event"]["status"]["browser"]["state"]);
  EXPECT_EQ(states, (std::vector<std::string>{"installing", "waiting", "ready"}));
  Json ready = d.world()["status"]["browser"];
  EXPECT_EQ(ready["browsers"][0]["name"], "Chromium");
  EXPECT_EQ(d.ask_one(R"({"id":"1","op":"browser.set","enabled":false})")["result"]["status"]["browser"]["enabled"],
            false);
  EXPECT_TRUE(d.ask_one(R"({"id":"1","op":"browser.closeTab","tab":"tab_1"})")["result"]["status"]["browser"]["tabs"].empty());
}

TEST(StandinProtocol, FailureModesOfTerminalAndBrowser) {
  Standin d;
  d.ask_one(R"({"id":"t","op":"fake.set","scenario":{"terminal":{"startMs":10,"failure":"no pty"},)"
            R"("browserSetup":{"stepMs":10,"failure":"the extension store is down"}}})");
  d.ask_one(R"({"id":"1","op":"terminal.set","enabled":true})");
  d.ask_one(R"({"id":"1","op":"browser.setup"})");
  // Both failures come after 10 ms steps. Instead of waiting for events, the test gives them 200
  // ms and then reads the final state once.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Json status = d.world()["status"];
  EXPECT_EQ(status["terminal"]["error"], "no pty");
  EXPECT_EQ(status["terminal"]["running"], false);
  EXPECT_EQ(status["browser"]["state"], "failed");
  EXPECT_EQ(status["browser"]["error"], "the extension store is down");
}

TEST(StandinProtocol, RequestLogHoldsTheExactLines) {
  std::string dir = make_temp_dir();
  Standin d(Env{{"VANTORELL_FAKE_REQUEST_LOG", dir + "/requests.jsonl"}});
  d.ask_one(R"({"id":"1","op":"agents.list"})");
  d.ask_one(R"({"id":"events","op":"events"})");
  // Opened as soon as the second reply is in, so this relies on the daemon writing a request to
  // the log before answering it.
  FILE* f = fopen((dir + "/requests.jsonl").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  std::string text(buf, fread(buf, 1, sizeof buf, f));
  fclose(f);
  EXPECT_EQ(text, "{\"id\":\"1\",\"op\":\"agents.list\"}\n{\"id\":\"events\",\"op\":\"events\"}\n");
  struct stat st {};
  stat((dir + "/requests.jsonl").c_str(), &st);
  // Masking drops the file type bits. Requests are logged word for word, which can include
  // provider secrets, so only the owner may have access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace standin_test::protocol_test
