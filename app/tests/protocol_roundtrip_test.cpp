// Every record written by a writer that only these tests use, then read back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/src/protocol/reply.h"

namespace vantorell::protocol_roundtrip_test {
namespace {

using J = nlohmann::ordered_json;

// Writes null for an empty optional, unlike the fields whose key is left out altogether. T is also
// deduced from f, so f has to be a named function such as str; a lambda would not compile here.
template <class T>
J opt(const std::optional<T>& v, J (*f)(const T&)) {
  return v ? f(*v) : J(nullptr);
}
J str(const std::string& s) { return s; }
template <class T, class F>
J list(const std::vector<T>& v, F f) {
  // Starting from J::array() makes an empty vector come out as []; a default J would stay null.
  J a = J::array();
  for (const T& x : v) a.push_back(f(x));
  return a;
}

J w_machine(const Machine& m) {
  // A brace list made up of pairs that each start with a string becomes a JSON object; other lists
  // become arrays.
  J j = {{"machineId", m.machineId}, {"name", m.name}, {"workspaceId", m.workspaceId}, {"apiOrigin", m.apiOrigin}};
  // The enumerator's value is the index into the name table, so the two must keep the same order.
  // With no access mode, the key is missing and not null.
  if (m.accessMode) j["accessMode"] = kAccessModeNames[static_cast<size_t>(*m.accessMode)];
  return j;
}
J w_pairing(const Pairing& p) {
  return {{"userCode", p.userCode},
          {"verificationUri", p.verificationUri},
          {"verificationUriComplete", p.verificationUriComplete},
          {"expiresAt", p.expiresAt}};
}
J w_activity(const Activity& a) { return {{"turns", a.turns}, {"runs", a.runs}, {"instructions", a.instructions}}; }
J w_terminal(const Terminal& t) {
  return {{"enabled", t.enabled},
          {"running", t.running},
          {"connections", list(t.connections, [](const TerminalConnection& c) {
             return J{{"terminalSessionId", c.terminalSessionId}, {"path", opt(c.path, str)}, {"openedAt", c.openedAt}};
           })},
          {"shells", list(t.shells, [](const TerminalShell& s) {
             return J{{"shellId", s.shellId}, {"attached", s.attached}, {"startedAt", s.startedAt}};
           })},
          {"error", opt(t.error, str)}};
}
J w_browser(const Browser& b) {
  return {{"enabled", b.enabled},
          {"state", kBrowserStateNames[static_cast<size_t>(b.state)]},
          {"browsers", list(b.browsers, [](const BrowserIdentity& i) { return J{{"id", i.id}, {"name", i.name}}; })},
          {"installed", list(b.installed, [](const InstalledBrowser& i) {
             return J{{"name", i.name}, {"hasExtension", i.hasExtension}};
           })},
          {"tabs", list(b.tabs, [](const BrowserTab& t) {
             return J{{"tab", t.tab}, {"agentName", opt(t.agentName, str)}, {"url", t.url}, {"title", t.title},
                      {"waitingOnYou", opt(t.waitingOnYou, str)}};
           })},
          {"relayVersion", opt(b.relayVersion, str)},
          {"error", opt(b.error, str)}};
}
J w_status(const Status& s) {
  J j = {{"state", kStatusStateNames[static_cast<size_t>(s.state)]}, {"daemonVersion", s.daemonVersion}};
  // daemonPid is left out when unset, while the six optionals after it are written as null, so the
  // reader has to accept both forms of absence.
  if (s.daemonPid) j["daemonPid"] = *s.daemonPid;
  j["machine"] = opt(s.machine, w_machine);
  j["pairing"] = opt(s.pairing, w_pairing);
  j["error"] = opt(s.error, str);
  j["activity"] = opt(s.activity, w_activity);
  j["terminal"] = opt(s.terminal, w_terminal);
  j["browser"] = opt(s.browser, w_browser);
  return j;
}
J w_session(const Session& s) {
  J j = {{"id", s.id}, {"title", s.title}, {"state", kSessionStateNames[static_cast<size_t>(s.state)]}};
  // A session without an agent has no codingAgent key, as s2 in the test shows.
  if (s.codingAgent) j["codingAgent"] = coding_agent_name(*s.codingAgent);
  j["lastActivityAt"] = s.lastActivityAt;
  return j;
}
J w_detection(const Detection& d) {
  if (auto* r = std::get_if<Detection::Ready>(&d.v)) return {{"_tag", "Ready"}, {"version", r->version}};
  // The tag comes after the reason here, and ordered_json keeps that order in the text, so the
  // reader must find _tag wherever it stands in the object.
  if (auto* u = std::get_if<Detection::Unavailable>(&d.v)) return {{"reason", u->reason}, {"_tag", "Unavailable"}};
  return {{"_tag", "Disabled"}};
}
J w_provider(const Provider& p) {
  return {{"id", p.id},
          {"codingAgent", coding_agent_name(p.codingAgent)},
          {"displayName", p.displayName},
          {"accentColor", opt(p.accentColor, str)},
          {"enabled", p.enabled},
          {"binaryPath", opt(p.binaryPath, str)},
          {"defaultModel", opt(p.defaultModel, str)},
          {"environment", list(p.environment, [](const ProviderVariable& v) {
             return J{{"name", v.name}, {"value", v.value}, {"sensitive", v.sensitive}, {"valueRedacted", v.valueRedacted}};
           })},
          {"detection", w_detection(p.detection)}};
}
J w_outcome(const SetupOutcome& o) {
  // Indexed by the variant's alternative number, so this list must follow the order of the
  // alternatives in SetupOutcome; a reordering there would write wrong tags.
  static const char* tags[] = {"Installed", "Updated", "UpToDate", "Skipped", "Failed"};
  J j = {{"_tag", tags[o.v.index()]}};
  if (auto* s = std::get_if<SetupOutcome::Skipped>(&o.v)) j["reason"] = s->reason;
  if (auto* f = std::get_if<SetupOutcome::Failed>(&o.v)) j["reason"] = f->reason;
  return j;
}
J w_setup(const SetupResult& r) {
  return {{"codingAgent", coding_agent_name(r.codingAgent)},
          {"names", r.names},
          {"configDirectory", r.configDirectory},
          {"steps", list(r.steps, [](const SetupStepResult& s) {
             return J{{"step", kSetupStepNames[static_cast<size_t>(s.step)]}, {"outcome", w_outcome(s.outcome)}};
           })}};
}

// Sets each optional that w_status writes at the top level, so a field lost in reading shows up as
// an inequality.
Status full_status() {
  Status s;
  s.state = StatusState::Connected;
  s.daemonVersion = "0.9.1";
  s.daemonPid = 4242;
  s.machine = Machine{"m-1", "desk", "w-1", "https://app.example", AccessMode::FullAccess};
  s.pairing = Pairing{"ABCD-EFGH", "https://app.example/machines/connect",
                      "https://app.example/machines/connect?code=ABCD-EFGH", 1700000540000};
  s.error = "last failure \"quoted\" \u00e9";
  // 4294967295 is the largest 32-bit unsigned value; a reader going through a signed 32-bit
  // integer would not return it.
  s.activity = Activity{1, 0, 4294967295u};
  // 18446744073709551615 is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold
  // exactly. The second connection also has a null path.
  s.terminal = Terminal{true, false, {{"t1", "relayed", 5}, {"t2", std::nullopt, 18446744073709551615ull}},
                        {{"s1", true, 7}}, "term failed"};
  // Covers empty values inside a present object: one tab without an agent name, an empty title,
  // and a null error.
  s.browser = Browser{true,
                      BrowserState::ExtensionMissing,
                      {{"b1", "Chromium"}},
                      {{"Chromium", true}, {"Brave", false}},
                      {{"tab-1", "Agent A", "https://a", "", "approve"}, {"tab-2", std::nullopt, "https://b", "B", std::nullopt}},
                      "1.4.0",
                      std::nullopt};
  return s;
}

template <class T>
T round_trip(const J& reply) {
  auto r = read_reply(reply.dump());
  // The streamed part runs only on failure, so error() is not called on a reply that was read.
  EXPECT_TRUE(r) << r.error() << "\n" << reply.dump();
  // EXPECT_TRUE does not stop the function, and ASSERT_TRUE needs a void one, so this return keeps
  // the code below from using a failed result. The caller then compares against a default T.
  if (!r) return T{};
  // Any T other than ControlResult is taken as an event. If the reply was read as the other sort,
  // std::get throws and the test fails.
  if constexpr (std::is_same_v<T, ControlResult>) return std::get<Reply::Result>(r->v).result;
  else return std::get<Reply::Event>(r->v).event;
}

TEST(ProtocolRoundTrip, ResultsAndEvents) {
  // The opposite of full_status: only the version is set, so the pid key is missing and the other
  // optionals are null.
  Status minimal;
  minimal.daemonVersion = "1";
  // p, q and r cover the three detection forms between them. The first variable pairs an empty
  // value with valueRedacted set, which must come back as both and not as a plain empty string.
  Provider p{"p1", CodingAgentKind::ClaudeCode, "Claude", "#123456", true, "/bin/claude", std::nullopt,
             {{"ANTHROPIC_API_KEY", "", true, true}, {"MODE", "fast", false, false}}, {Detection::Ready{"2.1"}}};
  Provider q{"p2", CodingAgentKind::Pi, "Pi", std::nullopt, false, std::nullopt, "m", {}, {Detection::Unavailable{"not found"}}};
  Provider r{"p3", CodingAgentKind::Codex, "", std::nullopt, false, std::nullopt, std::nullopt, {}, {Detection::Disabled{}}};
  std::vector<Session> sessions = {{"s1", "Fix the build", SessionState::Interrupted, CodingAgentKind::Codex, 17},
                                   {"s2", "", SessionState::Idle, std::nullopt, 0}};
  std::vector<InstalledAgent> agents = {{CodingAgentKind::Opencode, "0.3"}, {CodingAgentKind::Pi, "1"}};
  // The five outcomes each appear once. The second entry lists Mcp before Skill and has no names;
  // vector equality depends on order, so the steps must come back as sent.
  std::vector<SetupResult> setup = {
      {CodingAgentKind::ClaudeCode, {"Claude", "Work"}, "~/.claude",
       {{SetupStep::Skill, {SetupOutcome::Installed{}}}, {SetupStep::Mcp, {SetupOutcome::UpToDate{}}},
        {SetupStep::Extension, {SetupOutcome::Skipped{"none"}}}}},
      {CodingAgentKind::Codex, {}, "~/.codex", {{SetupStep::Mcp, {SetupOutcome::Failed{"denied"}}}, {SetupStep::Skill, {SetupOutcome::Updated{}}}}}};

  // The type and id belong to the envelope; round_trip returns just the payload inside, so the id
  // is not compared.
  auto result = [](J payload) { return J{{"type", "result"}, {"id", "1"}, {"result", std::move(payload)}}; };
  auto event = [](J payload) { return J{{"type", "event"}, {"id", "events"}, {"event", std::move(payload)}}; };

  EXPECT_EQ(round_trip<ControlResult>(result({{"kind", "status"}, {"status", w_status(full_status())}})),
            (ControlResult{ControlResult::Status{full_status()}}));
  EXPECT_EQ(round_trip<ControlResult>(result({{"kind", "status"}, {"status", w_status(minimal)}})),
            (ControlResult{ControlResult::Status{minimal}}));
  EXPECT_EQ(round_trip<ControlResult>(result({{"kind", "pairing"}, {"pairing", w_pairing(*full_status().pairing)}})),
            (ControlResult{ControlResult::Pairing{*full_status().pairing}}));
  EXPECT_EQ(round_trip<ControlResult>(result({{"kind", "sessions"}, {"sessions", list(sessions, w_session)}})),
            (ControlResult{ControlResult::Sessions{sessions}}));
  // Two different keys are called "kind": the outer one picks the sort of result, the one in each
  // entry names the coding agent.
  EXPECT_EQ(round_trip<ControlResult>(result({{"kind", "agents"}, {"agents", list(agents, [](const InstalledAgent& a) {
                                                                     return J{{"kind", coding_agent_name(a.kind)},
                                                                              {"version", a.version}};
                                                                   })}})),
            (ControlResult{ControlResult::Agents{agents}}));
  // The expected value needs its own parentheses, because the preprocessor splits macro arguments
  // at commas inside braces, as in {{p, q, r}, "id taken"}.
  EXPECT_EQ(round_trip<ControlResult>(result({{"kind", "providers"},
                                              {"providers", list(std::vector<Provider>{p, q, r}, w_provider)},
                                              {"refused", "id taken"}})),
            (ControlResult{ControlResult::Providers{{p, q, r}, "id taken"}}));
  EXPECT_EQ(round_trip<ControlResult>(result({{"kind", "codingAgentSetup"}, {"results", list(setup, w_setup)}})),
            (ControlResult{ControlResult::CodingAgentSetup{setup}}));

  // The same full status goes through the event path, so both routes must read it to an equal
  // value.
  EXPECT_EQ(round_trip<ControlEvent>(event({{"kind", "status"}, {"status", w_status(full_status())}})),
            (ControlEvent{ControlEvent::Status{full_status()}}));
  EXPECT_EQ(round_trip<ControlEvent>(event({{"kind", "providers"}, {"providers", list(std::vector<Provider>{q}, w_provider)}})),
            (ControlEvent{ControlEvent::Providers{{q}}}));
  EXPECT_EQ(round_trip<ControlEvent>(event({{"kind", "paired"}, {"machine", w_machine(*full_status().machine)}})),
            (ControlEvent{ControlEvent::Paired{*full_status().machine}}));
  // Denied and expired carry nothing but their kind, so these comparisons check which alternative
  // was chosen.
  EXPECT_EQ(round_trip<ControlEvent>(event({{"kind", "denied"}})), (ControlEvent{ControlEvent::Denied{}}));
  EXPECT_EQ(round_trip<ControlEvent>(event({{"kind", "expired"}})), (ControlEvent{ControlEvent::Expired{}}));
  EXPECT_EQ(round_trip<ControlEvent>(event({{"kind", "failed"}, {"message", "boom"}})),
            (ControlEvent{ControlEvent::Failed{"boom"}}));
}

}  // namespace
}  // namespace vantorell::protocol_roundtrip_test
