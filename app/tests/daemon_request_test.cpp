// Requests over their own connections against the stand-in daemon, and the messages they give.
#include <gtest/gtest.h>

#include <thread>

#include "app/src/daemon/request.h"
#include "app/src/daemon/socket.h"
#include "app/tests/daemon_standin.h"

namespace vantorell::daemon_request_test {
namespace {

using namespace std::chrono_literals;
using vantorell_test::StandinProcess;
using Env = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// Member order matters: the daemon is built first, because the client needs its state directory,
// and destroyed last, after the client and the receiver.
struct Harness {
  StandinProcess daemon;
  Receiver<DaemonMessage> messages;
  DaemonClient client;
  // The wake callback captures this pointer and not the harness, so a wake that comes late from a
  // request thread still counts into live memory.
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);

  explicit Harness(Env env = {}) : daemon(std::move(env)) {
    auto [tx, rx] = make_channel<DaemonMessage>();
    messages = std::move(rx);
    client = make_daemon_client(tx, daemon.state, [w = wakes] { ++*w; });
  }
  // Runs the request on the calling thread, so all it sent is in the channel on return and the
  // drain needs no wait. The drain also takes messages left by earlier work, so a test must empty
  // the channel first if it counts them.
  std::vector<DaemonMessage> run(Op op, std::string line) {
    run_request(RequestJob{client, std::move(line), op});
    return messages.drain();
  }
  std::vector<DaemonMessage> run(Op op) { return run(op, encode_request_line("1", op)); }
  void fault(const std::string& op, const std::string& fault) {
    daemon.ask(R"({"id":"t","op":"fake.fault","faults":{")" + op + R"(":[")" + fault + R"("]}})");
  }
};

// Gives the message if it is the single one and of kind T, otherwise null, so a surplus message
// fails a test as much as a wrong one. The pointer points into the vector: with a temporary, as in
// only<T>(h.run(op))->x, it is good only until the end of that expression.
template <class T>
const T* only(const std::vector<DaemonMessage>& got) {
  if (got.size() != 1) return nullptr;
  return std::get_if<T>(&got[0].v);
}

ProviderSettings settings_with(std::vector<EnvironmentEntry> env) {
  ProviderSettings s;
  s.codingAgent = CodingAgentKind::Codex;
  s.displayName = "Work";
  s.enabled = true;
  s.environment = std::move(env);
  return s;
}

// One daemon serves all the steps and keeps its state between them, so their order counts: Connect
// is refused before the pairing and accepted after it, and the second create is refused because of
// the first.
TEST(DaemonRequest, EveryOperationGivesItsMessage) {
  Harness h;
  EXPECT_EQ(only<DaemonMessage::Sessions>(h.run(Op::SessionsList))->sessions.size(), 3u);
  EXPECT_EQ(only<DaemonMessage::Agents>(h.run(Op::AgentsList))->agents.size(), 2u);
  EXPECT_EQ(only<DaemonMessage::Providers>(h.run(Op::ProvidersList))->providers.size(), 1u);
  EXPECT_FALSE(only<DaemonMessage::SetupResults>(h.run(Op::CodingAgentsSetup))->results.empty());

  auto refused = h.run(Op::Connect);
  ASSERT_TRUE(only<DaemonMessage::RequestFailed>(refused));
  EXPECT_EQ(only<DaemonMessage::RequestFailed>(refused)->op, Op::Connect);
  EXPECT_EQ(only<DaemonMessage::RequestFailed>(refused)->text, "This computer isn't paired yet.");

  // pair.start: the pairing, then the outcome on the same connection.
  std::vector<DaemonMessage> pair_messages;
  // This request returns only after the pairing's outcome, so it gets its own thread while the
  // test reads the first message and then supplies the outcome over another connection.
  std::thread pairing([&] { run_request(RequestJob{h.client, encode_request_line("1", Op::PairStart), Op::PairStart}); });
  // The request is still running, so this waits for the message; a drain here could find the
  // channel empty.
  auto first = h.messages.receive_for(3s);
  ASSERT_TRUE(first);
  auto* p = std::get_if<DaemonMessage::Pairing>(&first->v);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->pairing.verificationUriComplete, p->pairing.verificationUri + "?code=" + p->pairing.userCode);
  h.daemon.ask(R"({"id":"t","op":"fake.pair","outcome":"paired"})");
  // After the join nothing more can be sent, so the drain below must hold the outcome alone.
  pairing.join();
  auto outcome = h.messages.drain();
  ASSERT_EQ(outcome.size(), 1u);
  auto* ev = std::get_if<DaemonMessage::RequestEvent>(&outcome[0].v);
  ASSERT_TRUE(ev);
  EXPECT_TRUE(std::holds_alternative<ControlEvent::Paired>(ev->event.v));

  // Disconnecting gives paused and not unpaired: the pairing is kept, so the Connect after it
  // succeeds without a new one.
  EXPECT_EQ(only<DaemonMessage::Status>(h.run(Op::Disconnect))->status.state, StatusState::Paused);
  EXPECT_EQ(only<DaemonMessage::Status>(h.run(Op::Connect))->status.state, StatusState::Connected);

  auto created = h.run(Op::ProvidersUpdate, encode_provider_update(ProviderMutation{ProviderMutation::Create{
                                                "work", settings_with({{"API_KEY", "s3cret", true}})}}));
  auto* updated = only<DaemonMessage::ProvidersUpdated>(created);
  ASSERT_TRUE(updated);
  EXPECT_FALSE(updated->refused);
  // One provider was listed at the start, so the created one makes two and stands at index 1. Its
  // API_KEY value comes back empty with the redacted mark, not as the text that was sent.
  ASSERT_EQ(updated->providers.size(), 2u);
  EXPECT_EQ(updated->providers[1].environment[0].value, "");
  EXPECT_TRUE(updated->providers[1].environment[0].valueRedacted);
  // The name "work" is taken by now. This refusal arrives as ProvidersUpdated with its refused
  // member set, not as RequestFailed.
  auto again = h.run(Op::ProvidersUpdate, encode_provider_update(ProviderMutation{ProviderMutation::Create{"work", settings_with({})}}));
  ASSERT_TRUE(only<DaemonMessage::ProvidersUpdated>(again));
  EXPECT_TRUE(only<DaemonMessage::ProvidersUpdated>(again)->refused);

  auto term = h.run(Op::TerminalSet, encode_terminal_command(TerminalCommand{TerminalCommand::Set{true}}));
  ASSERT_TRUE(only<DaemonMessage::Status>(term));
  EXPECT_TRUE(only<DaemonMessage::Status>(term)->status.terminal->enabled);
  auto end = h.run(Op::TerminalEnd, encode_terminal_command(TerminalCommand{TerminalCommand::End{"ts_9"}}));
  EXPECT_EQ(only<DaemonMessage::RequestFailed>(end)->text, "There's no terminal session \"ts_9\".");
  auto setup = h.run(Op::BrowserSetup, encode_browser_command(BrowserCommand{BrowserCommand::Setup{"Chromium"}}));
  EXPECT_EQ(only<DaemonMessage::Status>(setup)->status.browser->state, BrowserState::Installing);
  auto set = h.run(Op::BrowserSet, encode_browser_command(BrowserCommand{BrowserCommand::Set{true}}));
  EXPECT_EQ(only<DaemonMessage::RequestFailed>(set)->op, Op::BrowserSet);
  auto close = h.run(Op::BrowserCloseTab, encode_browser_command(BrowserCommand{BrowserCommand::CloseTab{"tab_x"}}));
  EXPECT_EQ(only<DaemonMessage::RequestFailed>(close)->op, Op::BrowserCloseTab);
  EXPECT_EQ(only<DaemonMessage::Status>(h.run(Op::Unpair))->status.state, StatusState::Unpaired);
  // A loose lower bound: the steps above give 17 messages, counting two for the pairing.
  EXPECT_GT(h.wakes->load(), 10);
}

TEST(DaemonRequest, PairStartReadsOnUntilItsEvent) {
  // The fault is set through the environment at the start and plays the whole sequence, so no
  // fake.pair is needed and the request can run on this thread.
  Harness h(Env{{"VANTORELL_FAKE_FAULTS", R"({"pair.start":["pair-sequence"]})"}});
  auto got = h.run(Op::PairStart);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<DaemonMessage::Pairing>(got[0].v));
  EXPECT_TRUE(std::holds_alternative<DaemonMessage::Status>(got[1].v));
  // The status event ends the connection; the paired event after it is never read.
  auto* ev = std::get_if<DaemonMessage::RequestEvent>(&got[2].v);
  ASSERT_TRUE(ev);
  EXPECT_TRUE(std::holds_alternative<ControlEvent::Status>(ev->event.v));
}

// Each fault still leaves one usable answer. The check through only() also demands that lines
// passed over on the way give no message of their own.
TEST(DaemonRequest, RepliesThatAreOddButReadable) {
  Harness h;
  for (std::string fault : {"garbage-before", "crlf", "type-last", "odd-id", "extra-members", "long-reply",
                            "split-writes", "unknown-kind-before", "duplicate-before", "deep-before", "delay:100"}) {
    h.fault("agents.list", fault);
    auto got = h.run(Op::AgentsList);
    ASSERT_TRUE(only<DaemonMessage::Agents>(got)) << fault;
    EXPECT_EQ(only<DaemonMessage::Agents>(got)->agents.size(), 2u) << fault;
  }
  for (std::string fault : {"unknown-state-before", "status-event", "garbage-before"}) {
    h.fault("unpair", fault);
    auto got = h.run(Op::Unpair);
    ASSERT_TRUE(only<DaemonMessage::Status>(got)) << fault;
    EXPECT_EQ(only<DaemonMessage::Status>(got)->status.state, StatusState::Unpaired) << fault;
  }
  // An unknown browser state does not cost the whole line: the status is still delivered, with
  // that one field read as Unknown.
  h.fault("unpair", "unknown-browser-state");
  EXPECT_EQ(only<DaemonMessage::Status>(h.run(Op::Unpair))->status.browser->state, BrowserState::Unknown);
  // An unknown access mode makes that line unreadable; the good line after it is taken.
  h.fault("pair.start", "pair-sequence");  // pairs at once
  // Run only for its effect, since the status checked below must describe a paired machine; its
  // messages are dropped.
  h.run(Op::PairStart);
  h.fault("connect", "unknown-access-before");
  auto got = h.run(Op::Connect);
  ASSERT_TRUE(only<DaemonMessage::Status>(got));
  EXPECT_EQ(only<DaemonMessage::Status>(got)->status.machine->accessMode, AccessMode::FullAccess);
}

TEST(DaemonRequest, FailuresAlwaysEndWithAMessage) {
  Harness h;
  // Keeps the never-reply case well inside the 2 s bound checked for each case.
  h.client.limits.answer = 300ms;
  struct Case {
    std::string op_name;
    Op op;
    std::string fault;
    std::string text;  // empty: ProvidersUnsupported
  };
  // The same invalid-request code ends in three ways: ProvidersUnsupported for providers.list, a
  // fixed text for codingAgents.setup, and the daemon's own words for providers.update. With
  // another code, such as busy, the setup passes on the daemon's words too.
  const std::vector<Case> cases = {
      {"agents.list", Op::AgentsList, "bad-utf8", "Couldn't reach the daemon: stream did not contain valid UTF-8"},
      {"agents.list", Op::AgentsList, "close-silent", kClosedWithoutAnswerText},
      {"agents.list", Op::AgentsList, "never-reply", kNoAnswerText},
      {"providers.list", Op::ProvidersList, "error:invalid-request", ""},
      {"codingAgents.setup", Op::CodingAgentsSetup, "error:invalid-request", kSetupTooOldText},
      {"codingAgents.setup", Op::CodingAgentsSetup, "error:busy",
       "The stand-in daemon was told to refuse this (busy)."},
      {"providers.update", Op::ProvidersUpdate, "error:invalid-request",
       "The stand-in daemon was told to refuse this (invalid-request)."},
  };
  for (auto& c : cases) {
    h.fault(c.op_name, c.fault);
    // An update has to say what to change, so its line comes from its own encoder; the other
    // operations need only the id and the name.
    std::string line = c.op == Op::ProvidersUpdate
                           ? encode_provider_update(ProviderMutation{ProviderMutation::Remove{"x"}})
                           : encode_request_line("1", c.op);
    auto start = std::chrono::steady_clock::now();
    auto got = h.run(c.op, line);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.fault;
    if (c.text.empty()) {
      EXPECT_TRUE(only<DaemonMessage::ProvidersUnsupported>(got)) << c.fault;
      continue;
    }
    auto* f = only<DaemonMessage::RequestFailed>(got);
    ASSERT_TRUE(f) << c.fault;
    EXPECT_EQ(f->op, c.op);
    EXPECT_EQ(f->text, c.text);
  }
}

TEST(DaemonRequest, UnreachableSockets) {
  auto [tx, rx] = make_channel<DaemonMessage>();
  vantorell_test::TempDir tmp;
  // Structured bindings cannot be captured by name before C++20, hence the explicit reference
  // captures.
  auto failure_for = [&, &rx = rx, &tx = tx](const fs::path& socket) {
    DaemonClient client = make_daemon_client(tx, tmp.path, [] {});
    client.control_socket = socket;
    run_request(RequestJob{client, encode_request_line("1", Op::Connect), Op::Connect});
    auto got = rx.drain();
    auto* f = got.size() == 1 ? std::get_if<DaemonMessage::RequestFailed>(&got[0].v) : nullptr;
    return f ? f->text : std::string("<no failure>");
  };
  // On Linux a socket path has 108 bytes, the ending null included. With a 20-character dir, 88
  // letters make 108 characters, one too many, while 87 make 107, which just fits.
  std::string dir = tmp.path.string() + "/";
  EXPECT_EQ(failure_for(dir + std::string(108 - dir.size(), 's')),
            "Couldn't reach the daemon: path must be shorter than SUN_LEN");
  // This one passes the length check, so the failure now comes from the connect itself.
  EXPECT_EQ(failure_for(dir + std::string(107 - dir.size(), 's')),
            "Couldn't reach the daemon: No such file or directory (os error 2)");
  // The explicit length 8 keeps the null and the "b" after it; without it the string would end
  // after the six characters of "/tmp/a".
  EXPECT_EQ(failure_for(std::string("/tmp/a\0b", 8)), "Couldn't reach the daemon: paths must not contain interior null bytes");
}

// A daemon that listens and never accepts: once its queue is full, a connection waits only
// as long as the connect limit.
TEST(DaemonRequest, ADaemonThatNeverAcceptsFailsTheRequestInTime) {
  Harness h(Env{{"VANTORELL_FAKE_START", "never-accept"}});
  vantorell_test::QueueFiller queue(h.daemon.socket_path());
  // With room left in the queue the connect would succeed, and the test would not reach the
  // connect limit.
  ASSERT_TRUE(queue.full());
  h.client.limits.connect = 300ms;
  auto got = h.run(Op::AgentsList);
  auto* f = only<DaemonMessage::RequestFailed>(got);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->text, std::string("Couldn't reach the daemon: ") + kConnectTimedOutText);
}

TEST(DaemonRequest, ThreadsReportThroughTheChannelAndWake) {
  Harness h;
  spawn_request_thread(h.client, Op::AgentsList, encode_request_line("1", Op::AgentsList));
  auto got = h.messages.receive_for(3s);
  ASSERT_TRUE(got);
  EXPECT_TRUE(std::holds_alternative<DaemonMessage::Agents>(got->v));
  // The wake follows the send, so the message can arrive first.
  for (int i = 0; i < 1000 && h.wakes->load() == 0; ++i) std::this_thread::sleep_for(5ms);
  // Exactly one wake for one message; the loop above waits at most 1000 times 5 ms, 5 s, for it.
  EXPECT_EQ(h.wakes->load(), 1);

  // No room for another thread: the request fails at once instead of piling up.
  h.client.limits.max_threads = 0;
  spawn_request_thread(h.client, Op::SessionsList, encode_request_line("1", Op::SessionsList));
  // No wait is needed: the refusal is sent before spawn_request_thread returns.
  auto refused = h.messages.drain();
  ASSERT_TRUE(only<DaemonMessage::RequestFailed>(refused));
  EXPECT_EQ(only<DaemonMessage::RequestFailed>(refused)->op, Op::SessionsList);
}

TEST(DaemonRequest, NothingIsWokenOnceTheReceiverIsGone) {
  int wakes = 0;
  auto [tx, rx] = make_channel<DaemonMessage>();
  DaemonClient client = make_daemon_client(tx, "/nonexistent", [&] { ++wakes; });
  send_daemon_message(client, DaemonMessage{DaemonMessage::ProvidersUnsupported{}});
  EXPECT_EQ(wakes, 1);
  { auto gone = std::move(rx); }
  // The receiver was moved into a local that died at its closing brace, which closes the channel
  // while the client still holds its sender.
  send_daemon_message(client, DaemonMessage{DaemonMessage::ProvidersUnsupported{}});
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace vantorell::daemon_request_test
