// The reply oddities, rendered directly and over the socket.
#include <gtest/gtest.h>

#include "daemon/src/faults.h"
#include "daemon/tests/standin_harness.h"

namespace standin_test::faults_test {
namespace {

// The base reply has a machine and a browser inside its status, because several faults change or
// add members at those inner levels and the cases index into them.
const Json kStatusReply = Json::parse(
    R"({"type":"result","id":"1","result":{"kind":"status","status":{"state":"connected","daemonVersion":"0.7.0",)"
    R"("machine":{"machineId":"m","name":"n","workspaceId":"w","apiOrigin":"https://a","accessMode":"full-access"},)"
    R"("browser":{"enabled":false,"state":"ready","browsers":[],"installed":[],"tabs":[]}}}})");

// Counts levels of arrays and objects by recursion: a scalar is 0, an empty array 1, and {"a":[1]}
// is 2, one for the array plus one for the object around it.
int depth(const nlohmann::json& v) {
  int inner = 0;
  if (v.is_structured())
    for (auto& e : v) inner = std::max(inner, depth(e));
  return v.is_structured() ? inner + 1 : 0;
}

// Each fault runs alone through render_reply, without a daemon or socket. A case gives the fault,
// the number of lines that must come out and what to look for in them.
TEST(StandinFaults, EachLineFaultShapesTheLines) {
  using standin::render_reply;
  struct Case {
    std::string fault;
    size_t lines;
    std::function<void(const std::vector<std::string>&)> check;
  };
  // With exceptions off, text that is not JSON parses to a discarded value, so comparing it fails
  // the expectation instead of throwing.
  auto parsed = [](const std::string& line) { return nlohmann::json::parse(line, nullptr, false); };
  const std::vector<Case> cases = {
      {"garbage-before", 3, [&](auto& l) { EXPECT_EQ(l[0], "this is not a reply\n"); EXPECT_EQ(l[1], "\n"); }},
      {"crlf", 1, [&](auto& l) { EXPECT_EQ(l[0].substr(l[0].size() - 2), "\r\n"); }},
      {"type-last", 1, [&](auto& l) { EXPECT_NE(l[0].find(R"(,"type":"result"})"), std::string::npos); }},
      {"odd-id", 1, [&](auto& l) { EXPECT_EQ(parsed(l[0])["id"], "42"); }},
      {"long-reply", 1, [&](auto& l) { EXPECT_GT(l[0].size(), 8192u); }},
      {"extra-members", 1,
       [&](auto& l) {
         auto v = parsed(l[0]);
         EXPECT_TRUE(v.contains("_standin"));
         EXPECT_TRUE(v["result"]["status"]["machine"].contains("_standin"));
       }},
      {"status-event", 1,
       [&](auto& l) {
         auto v = parsed(l[0]);
         EXPECT_EQ(v["type"], "event");
         EXPECT_EQ(v["event"]["kind"], "status");
       }},
      {"unknown-browser-state", 1,
       [&](auto& l) { EXPECT_EQ(parsed(l[0])["result"]["status"]["browser"]["state"], "teleporting"); }},
      {"error:invalid-request", 1,
       [&](auto& l) {
         auto v = parsed(l[0]);
         EXPECT_EQ(v["type"], "error");
         EXPECT_EQ(v["code"], "invalid-request");
       }},
      {"unknown-kind-before", 2, [&](auto& l) { EXPECT_EQ(parsed(l[0])["result"]["kind"], "mystery"); }},
      {"unknown-state-before", 2, [&](auto& l) { EXPECT_EQ(parsed(l[0])["result"]["status"]["state"], "hovering"); }},
      {"unknown-access-before", 2,
       [&](auto& l) { EXPECT_EQ(parsed(l[0])["result"]["status"]["machine"]["accessMode"], "half-access"); }},
      {"deep-before", 2, [&](auto& l) { EXPECT_EQ(depth(parsed(l[0])), 128); }},
      {"duplicate-before", 2, [&](auto& l) { EXPECT_EQ(l[0].rfind(R"({"type":"result","type":"result",)", 0), 0u); }},
      {"bad-utf8", 2, [&](auto& l) { EXPECT_NE(l[0].find('\xff'), std::string::npos); }},
  };
  for (auto& c : cases) {
    auto lines = render_reply(kStatusReply, {c.fault});
    // Must stop the test on a mismatch, since the checks index lines without looking at the size.
    ASSERT_EQ(lines.size(), c.lines) << c.fault;
    // The real reply always comes last and stays readable.
    if (c.fault != "long-reply" && c.fault != "extra-members" && c.fault != "status-event" &&
        c.fault.rfind("error", 0) != 0 && c.fault != "odd-id" && c.fault != "type-last" &&
        c.fault != "unknown-browser-state") {
      // Parsed values are compared, so the line ending of the crlf case does not matter. The
      // faults excluded above rewrite the one line they return.
      EXPECT_EQ(parsed(lines.back()), kStatusReply) << c.fault;
    }
    c.check(lines);
  }
}

TEST(StandinFaults, ConnectionFaultsOverTheSocket) {
  // The table maps an operation to its list of faults, so one daemon can misbehave differently per
  // request; sessions.list combines three.
  Standin d(Env{{"VANTORELL_FAKE_FAULTS",
              R"({"agents.list":["close-silent"],"sessions.list":["delay:300","split-writes","crlf"],)"
              R"("pair.start":["pair-sequence"],"codingAgents.setup":["never-reply"]})"}});
  {
    Client c;
    ASSERT_TRUE(c.open(d.socket_path()));
    c.send_line(R"({"id":"1","op":"agents.list"})");
    EXPECT_EQ(c.raw_line(), "<eof>");
  }
  {
    Client c;
    ASSERT_TRUE(c.open(d.socket_path()));
    auto start = std::chrono::steady_clock::now();
    c.send_line(R"({"id":"1","op":"sessions.list"})");
    std::string line = c.raw_line();
    // The clock starts before the send, so the measured time includes the whole 300 ms delay; the
    // limit sits 10 ms under it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    ASSERT_FALSE(line.empty());
    // raw_line cuts only the LF, so the CR is still there, and the JSON parser below skips it as
    // white space.
    EXPECT_EQ(line.back(), '\r');
    EXPECT_EQ(nlohmann::json::parse(line)["result"]["kind"], "sessions");
  }
  {
    Client c;
    ASSERT_TRUE(c.open(d.socket_path()));
    c.send_line(R"({"id":"1","op":"pair.start"})");
    EXPECT_EQ(c.line()["result"]["kind"], "pairing");
    EXPECT_EQ(c.line()["result"]["kind"], "status");
    EXPECT_EQ(c.line()["event"]["kind"], "status");
    EXPECT_EQ(c.line()["event"]["kind"], "paired");
    EXPECT_EQ(c.raw_line(), "<eof>");
  }
  {
    Client c;
    ASSERT_TRUE(c.open(d.socket_path()));
    c.send_line(R"({"id":"1","op":"codingAgents.setup"})");
    // A closed connection would give the end-of-stream marker instead, so this also shows that the
    // daemon keeps the connection open.
    EXPECT_EQ(c.raw_line(300), "<timeout>");
  }
  // The table can be changed at run time by the private op.
  d.ask_one(R"({"id":"t","op":"fake.fault","faults":{"providers.list":["error:invalid-request"]}})");
  EXPECT_EQ(d.ask_one(R"({"id":"1","op":"providers.list"})")["code"], "invalid-request");
  // agents.list had close-silent at the start and answers normally now: the new table replaces the
  // old one instead of adding to it.
  EXPECT_EQ(d.ask_one(R"({"id":"1","op":"agents.list"})")["result"]["kind"], "agents");
}

TEST(StandinFaults, RawLinesPushedToSubscribers) {
  Standin d;
  Client events;
  ASSERT_TRUE(events.open(d.socket_path()));
  events.send_line(R"({"id":"events","op":"events"})");
  // Takes the reply to the subscription, so the next line read is the pushed one.
  events.line();
  d.ask_one(R"({"id":"t","op":"fake.push","line":"{\"type\":\"event\",\"id\":\"events\",\"event\":{\"kind\":\"denied\"}}"})");
  // Compared as text, not as JSON, so changed spacing or member order would fail.
  EXPECT_EQ(events.raw_line(), R"({"type":"event","id":"events","event":{"kind":"denied"}})");
}

}  // namespace
}  // namespace standin_test::faults_test
