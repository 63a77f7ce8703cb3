/*
 * Feeds whole reply lines to read_reply and checks either the exact failure text or the values
 * that come out. Small builders wrap a status or a result in its envelope, so the table cases hold
 * just the part under test. The cases go from the envelope and its tags through the nesting limit
 * to the members of status and of the result kinds. A reply is a variant holding a result, an
 * error or an event, and the tests unpack it layer by layer with std::get.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/src/protocol/reply.h"

namespace vantorell::protocol_reply_test {
namespace {

// Turns success into "<read>", which no expected error equals, so a line that wrongly reads shows
// up as a plain mismatch instead of an access to an error that isn't there.
std::string fails(std::string_view line) {
  auto r = read_reply(line);
  return r ? std::string("<read>") : r.error();
}

// The two members a status can't do without; the cases below leave the others out or set them to
// null.
const char* kStatusMin = R"({"state":"connected","daemonVersion":"1.2.3"})";

// Pastes the text in unescaped, so status must be a complete JSON value. The wrapper puts 64
// characters before it and 2 after, which moves the columns: `{}` gives a line of 68 characters.
std::string status_reply(const std::string& status) {
  return R"({"type":"event","id":"events","event":{"kind":"status","status":)" + status + "}}";
}

// Pastes in the same way, with 35 characters before the payload and 1 after.
std::string result_reply(const std::string& result) {
  return R"({"type":"result","id":"1","result":)" + result + "}";
}

// Lines that fail, with the exact failure text.
TEST(ReadReply, FailureTexts) {
  struct Case {
    std::string line;
    std::string error;
  };
  // Where a failure points depends on what failed. Broken JSON and a bad type tag are reported on
  // the spot: `Result` ends at column 16, and that is the column given. A missing, repeated or
  // mistyped other member is reported at the end of the reply: the line with two ids is 59
  // characters long and fails at 59, not at the second id. A bad kind inside result is placed
  // there too. An unknown member must still be valid JSON, so `tru` fails at column 62, where its
  // last letter was due.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {R"("result")", "invalid type: string \"result\", expected internally tagged enum Reply at line 1 column 8"},
      {"null", "invalid type: null, expected internally tagged enum Reply at line 1 column 4"},
      {R"({"type":"Result","id":"1"})",
       "unknown variant `Result`, expected one of `result`, `error`, `event` at line 1 column 16"},
      {R"({"type":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"({"type":"error","type":"error","id":"1","code":"x","message":"m"})",
       "duplicate field `type` at line 1 column 30"},
      {R"({"Type":"error","id":"1","code":"x","message":"m"})", "missing field `type` at line 1 column 50"},
      {R"({"type":"error","id":"1","code":"x"})", "missing field `message` at line 1 column 36"},
      {R"({"type":"error","code":"x"})", "missing field `id` at line 1 column 27"},
      {R"({"type":"error","id":"1","id":"1","code":"x","message":"m"})", "duplicate field `id` at line 1 column 59"},
      {R"({"type":"error","id":1,"code":"x","message":"m"})",
       "invalid type: integer `1`, expected a string at line 1 column 48"},
      {R"({"type":"result","id":"1","result":null})",
       "invalid type: null, expected internally tagged enum ControlResult at line 1 column 40"},
      {R"({"type":"error","id":"1","code":"x","message":"m"}x)", "trailing characters at line 1 column 51"},
      {R"({"type":"error","id":"1","code":"x","message":"m",})", "trailing comma at line 1 column 51"},
      {"{\"type\":\"error\",\"id\":\"\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 23"},
      {R"({"type":"result","id":"1","result":{"kind":"status","status":"up"}})",
       "invalid type: string \"up\", expected struct Status at line 1 column 67"},
      {R"({"type":"result","id":"1","result":{"kind":"Status"}})",
       "unknown variant `Status`, expected one of `status`, `pairing`, `sessions`, `agents`, `providers`, "
       "`codingAgentSetup` at line 1 column 53"},
      {R"({"type":"event","id":"e","event":{"kind":"failed"}})", "missing field `message` at line 1 column 51"},
      {R"({"type":"event","id":"e","event":{"kind":"failed","message":null}})",
       "invalid type: null, expected a string at line 1 column 66"},
      {R"({"type":"result","id":"1","result":{"kind":"providers","refused":"no"}})",
       "missing field `providers` at line 1 column 71"},
      {R"({"type":"error","id":"1","code":"x","message":"m","extra":tru})", "expected ident at line 1 column 62"},
  };
  for (const Case& c : cases) EXPECT_EQ(fails(c.line), c.error) << c.line;
}

TEST(ReadReply, EnvelopeVariantsAndMemberOrder) {
  // Both tags come after the members they decide about: result stands before type, and status
  // before kind. JSON gives members no order, so the reader must not depend on one.
  auto a = read_reply(R"({"id":"1","result":{"status":)" + std::string(kStatusMin) + R"(,"kind":"status"},"type":"result"})");
  ASSERT_TRUE(a) << a.error();
  const auto& res = std::get<Reply::Result>(a->v);
  EXPECT_EQ(res.id, "1");
  EXPECT_EQ(std::get<ControlResult::Status>(res.result.v).status.daemonVersion, "1.2.3");

  // Unknown members, here a number and a nested object, are passed over. Blanks after the closing
  // brace are allowed, where the `x` in the table above was refused as trailing characters.
  auto e = read_reply(R"({"type":"error","id":"7","code":"invalid_request","message":"nope","at":123,"x":{"y":[1]}} 	)");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(std::get<Reply::Error>(e->v), (Reply::Error{"7", "invalid_request", "nope"}));

  // An escaped member name is matched after its escapes are resolved.
  auto esc = read_reply(R"({"\u0074ype":"event","id":"e","event":{"kind":"denied","message":"ignored"}})");
  ASSERT_TRUE(esc) << esc.error();
  EXPECT_TRUE(std::holds_alternative<ControlEvent::Denied>(std::get<Reply::Event>(esc->v).event.v));
}

TEST(ReadReply, NestingLimit) {
  // Makes a reply of exactly depth levels. The object is one of them, so the loops start at 1 and
  // add depth - 1 arrays: nested(3) ends in `"deep":[[]]}`.
  auto nested = [](int depth) {
    // The reply object is one level; the rest nest inside an unknown member.
    std::string s = R"({"type":"error","id":"1","code":"c","message":"m","deep":)";
    for (int i = 1; i < depth; ++i) s += "[";
    for (int i = 1; i < depth; ++i) s += "]";
    return s + "}";
  };
  // 127 levels read and 128 don't, although the depth lies in a member the reader has no use for:
  // parts that are skipped count towards the limit as well.
  EXPECT_TRUE(read_reply(nested(127)));
  auto r = read_reply(nested(128));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("recursion limit exceeded", 0), 0u) << r.error();
}

TEST(ReadStatus, Members) {
  struct Case {
    std::string status;
    std::string error;  // empty: reads
  };
  // For an optional member null is the same as leaving it out, as the case with seven nulls shows;
  // required ones such as workspaceId or connections refuse it. daemonPid must fit 32 bits:
  // 4294967295 is the largest that reads. 12.0 is refused for its form although it is whole.
  // openedAt has 64 bits, and 18446744073709551616, one past the end, is already floating point
  // when it is checked. When several members are missing, one is named: `{}` names state and not
  // daemonVersion.
  const Case cases[] = {
      {kStatusMin, ""},
      {R"({"daemonVersion":"1"})", "missing field `state`"},
      {R"({})", "missing field `state`"},
      {R"({"state":"paused"})", "missing field `daemonVersion`"},
      {R"({"state":"Connected","daemonVersion":"1"})", "unknown variant `Connected`, expected one of `unpaired`, "
                                                       "`pairing`, `connecting`, `connected`, `paused`, `error`, `stopped`"},
      {R"({"state":3,"daemonVersion":"1"})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"state":"error","daemonVersion":"1","daemonPid":4294967295})", ""},
      {R"({"state":"error","daemonVersion":"1","daemonPid":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"state":"error","daemonVersion":"1","daemonPid":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"state":"error","daemonVersion":"1","daemonPid":12.0})", "invalid type: floating point `12.0`, expected u32"},
      {R"({"state":"error","daemonVersion":"1","daemonPid":"12"})", "invalid type: string \"12\", expected u32"},
      {R"({"state":"error","daemonVersion":"1","daemonPid":null,"machine":null,"pairing":null,"error":null,)"
       R"("activity":null,"terminal":null,"browser":null})",
       ""},
      {R"({"state":"error","daemonVersion":"1","machine":{"machineId":"m","name":"n","workspaceId":"w","apiOrigin":"a"}})", ""},
      {R"({"state":"error","daemonVersion":"1","machine":{"machineId":"m","name":"n","workspaceId":"w","apiOrigin":"a","accessMode":"readonly"}})",
       "unknown variant `readonly`, expected `read-only` or `full-access`"},
      {R"({"state":"error","daemonVersion":"1","machine":{"machineId":"m","name":"n","workspaceId":null,"apiOrigin":"a"}})",
       "invalid type: null, expected a string"},
      {R"({"state":"error","daemonVersion":"1","pairing":{"userCode":"A","verificationUri":"u","verificationUriComplete":"c","expiresAt":"1"}})",
       "invalid type: string \"1\", expected u64"},
      {R"({"state":"error","daemonVersion":"1","pairing":{"userCode":"A","verificationUri":"u","verificationUriComplete":"c","expiresAt":1.5}})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"state":"error","daemonVersion":"1","activity":{"turns":1,"instructions":0}})", "missing field `runs`"},
      {R"({"state":"error","state":"error","daemonVersion":"1"})", "duplicate field `state`"},
      {R"({"state":"error","daemonVersion":"1","later":{"a":[{"b":null}]}})", ""},
      {R"({"state":"error","daemonVersion":"1","terminal":{"enabled":true,"running":false,"connections":null,"shells":[]}})",
       "invalid type: null, expected a sequence"},
      {R"({"state":"error","daemonVersion":"1","terminal":{"running":false,"connections":[]}})", "missing field `enabled`"},
      {R"({"state":"error","daemonVersion":"1","terminal":{"enabled":true,"running":true,"connections":[{"terminalSessionId":"t","openedAt":18446744073709551615}],"shells":[{"shellId":"s","attached":1,"startedAt":0}]}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"state":"error","daemonVersion":"1","terminal":{"enabled":true,"running":true,"connections":[{"terminalSessionId":"t","openedAt":18446744073709551616}],"shells":[]}})",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {R"({"state":"error","daemonVersion":"1","browser":{"enabled":false,"state":"unsupported","browsers":[],"installed":[]}})",
       "missing field `tabs`"},
      {R"({"state":"error","daemonVersion":"1","browser":{"browsers":[],"installed":[],"tabs":[]}})", "missing field `enabled`"},
      {R"({"state":"error","daemonVersion":"1","browser":{"enabled":false,"state":7,"browsers":[],"installed":[],"tabs":[]}})",
       "invalid type: integer `7`, expected variant identifier"},
      {R"({"state":"error","daemonVersion":"1","browser":{"enabled":"true","state":"ready","browsers":[],"installed":[],"tabs":[]}})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"state":"error","daemonVersion":"1","browser":{"enabled":true,"state":"ready","browsers":[],"installed":[{"name":"a","name":"b","hasExtension":true}],"tabs":[]}})",
       "duplicate field `name`"},
      {R"({"state":"error","daemonVersion":"1","browser":{"enabled":true,"state":"ready","browsers":[],"installed":[],"tabs":[{"tab":"t","url":"u"}]}})",
       "missing field `title`"},
      {R"({"state":"error","daemonVersion":"1","browser":{"enabled":true,"state":"ready","browsers":[],"installed":[],"tabs":[{"tab":5,"url":"u","title":""}]}})",
       "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    auto r = read_reply(status_reply(c.status));
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.status << ": " << r.error();
    } else {
      // ASSERT rather than EXPECT, because the next check takes r.error(), which exists only on
      // failure. A case that wrongly reads therefore ends the whole test here.
      ASSERT_FALSE(r) << c.status;
      // Failures inside the payload carry the reply's own end as their position.
      EXPECT_EQ(r.error(), c.error + json_at({1, static_cast<uint32_t>(status_reply(c.status).size())})) << c.status;
    }
  }
}

TEST(ReadStatus, ValuesRead) {
  auto r = read_reply(status_reply(
      R"({"state":"pairing","daemonVersion":"2.0.0","daemonPid":42,)"
      R"("pairing":{"userCode":"ABCD-EFGH","verificationUri":"https://x/machines/connect",)"
      R"("verificationUriComplete":"https://x/machines/connect?code=ABCD-EFGH","expiresAt":1700000540000},)"
      R"("activity":{"turns":1,"runs":2,"instructions":3},)"
      R"("terminal":{"enabled":true,"running":true,"error":null,"connections":[{"terminalSessionId":"t1","path":"relayed","openedAt":5}],)"
      R"("shells":[{"shellId":"s1","attached":true,"startedAt":6}]},)"
      R"("browser":{"enabled":true,"state":"Ready","browsers":[{"id":"b","name":"Chromium"}],)"
      R"("installed":[{"name":"Chromium","hasExtension":true,"more":1}],)"
      R"("tabs":[{"tab":"t","url":"https://a","title":"","waitingOnYou":"sign in"}]}})"));
  ASSERT_TRUE(r) << r.error();
  // std::get throws if the reply isn't an event or the event isn't a status, which fails the test.
  // s refers into r, so r has to stay alive and unchanged while s is used.
  const Status& s = std::get<ControlEvent::Status>(std::get<Reply::Event>(r->v).event.v).status;
  EXPECT_EQ(s.state, StatusState::Pairing);
  EXPECT_EQ(s.daemonPid, 42u);
  // Milliseconds or not, the number is past what 32 bits hold, so a narrower field would fail
  // here.
  EXPECT_EQ(s.pairing->expiresAt, 1700000540000u);
  // Three different numbers, so members stored in each other's place would break the comparison.
  EXPECT_EQ(s.activity, (Activity{1, 2, 3}));
  // ASSERT because the lines below go through ->, which needs a value to be there.
  ASSERT_TRUE(s.terminal);
  EXPECT_TRUE(s.terminal->connections[0].relayed());
  EXPECT_FALSE(s.terminal->error);
  ASSERT_TRUE(s.browser);
  // Only the exact names are known; a capital letter makes it unknown, not a failure.
  EXPECT_EQ(s.browser->state, BrowserState::Unknown);
  EXPECT_EQ(s.browser->tabs[0].waitingOnYou, "sign in");
  EXPECT_FALSE(s.browser->tabs[0].agentName);
  EXPECT_FALSE(s.machine);
}

TEST(ReadResults, Payloads) {
  struct Case {
    std::string result;
    std::string error;  // empty: reads
  };
  const char* kProvider =
      R"({"id":"p1","codingAgent":"codex","displayName":"Work","enabled":true,"environment":[],"detection":{"_tag":"Disabled","reason":"x"}})";
  // Which members may be absent or null depends on the type: a session reads without codingAgent,
  // but a provider refuses null for it. A repeated name fails even when its first value was null.
  // An empty title reads, a missing one doesn't. Times need integer notation, so 1e3 is refused as
  // 1000.0. Tags are compared with case, so `ready` and `uptodate` are unknown, and the tag
  // decides what else is required: Ready wants version, Unavailable and Skipped want reason.
  const Case cases[] = {
      {R"({"kind":"sessions","sessions":[]})", ""},
      {R"({"kind":"sessions","sessions":null})", "invalid type: null, expected a sequence"},
      {R"({"kind":"sessions","sessions":[{"id":"s","title":"","state":"idle","lastActivityAt":0}]})", ""},
      {R"({"kind":"sessions","sessions":[{"id":"s","state":"idle"}]})", "missing field `title`"},
      {R"({"kind":"sessions","sessions":[{"id":"s","title":"t","state":"Completed","lastActivityAt":0}]})",
       "unknown variant `Completed`, expected one of `running`, `completed`, `failed`, `interrupted`, `idle`"},
      {R"({"kind":"sessions","sessions":[{"id":"s","title":"t","state":null,"lastActivityAt":0}]})",
       "invalid type: null, expected variant identifier"},
      {R"({"kind":"sessions","sessions":[{"id":"s","title":"t","state":"idle","lastActivityAt":1e3}]})",
       "invalid type: floating point `1000.0`, expected u64"},
      {R"({"kind":"sessions","sessions":[{"id":"s","title":"t","state":"idle","codingAgent":null,"codingAgent":"pi","lastActivityAt":1}]})",
       "duplicate field `codingAgent`"},
      {R"({"kind":"agents","agents":[{"kind":"cursor","version":"1"}]})",
       "unknown variant `cursor`, expected one of `claude-code`, `codex`, `opencode`, `pi`"},
      {R"({"kind":"agents","agents":[{"kind":"pi","version":"1","extra":[1,{"a":2}]}]})", ""},
      {std::string(R"({"kind":"providers","providers":[)") + kProvider + "]}", ""},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":null,"displayName":"d","enabled":true,"environment":[],"detection":{"_tag":"Disabled"}}]})",
       "invalid type: null, expected variant identifier"},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":1,"environment":[],"detection":{"_tag":"Disabled"}}]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":true,"detection":{"_tag":"Disabled"}}]})",
       "missing field `environment`"},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":true,"environment":[{"name":"K","value":null,"sensitive":true,"valueRedacted":true}],"detection":{"_tag":"Disabled"}}]})",
       "invalid type: null, expected a string"},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":true,"environment":[{"name":"K","value":"","sensitive":false}],"detection":{"_tag":"Disabled"}}]})",
       "missing field `valueRedacted`"},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":true,"environment":[],"detection":{"_tag":"ready","version":"1"}}]})",
       "unknown variant `ready`, expected one of `Ready`, `Unavailable`, `Disabled`"},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":true,"environment":[],"detection":{"_tag":"Ready"}}]})",
       "missing field `version`"},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":true,"environment":[],"detection":{"_tag":"Unavailable"}}]})",
       "missing field `reason`"},
      {R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":true,"environment":[],"detection":"Ready"}]})",
       "invalid type: string \"Ready\", expected internally tagged enum Detection"},
      {R"({"kind":"codingAgentSetup","results":[{"codingAgent":"pi","names":[],"configDirectory":"~/.pi","steps":[]}]})", ""},
      {R"({"kind":"codingAgentSetup","results":[{"codingAgent":"pi","names":[1],"configDirectory":"d","steps":[]}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"kind":"codingAgentSetup","results":[{"codingAgent":"pi","names":[],"configDirectory":null,"steps":[]}]})",
       "invalid type: null, expected a string"},
      {R"({"kind":"codingAgentSetup","results":[{"codingAgent":"pi","names":[],"configDirectory":"d","steps":[{"step":"skills","outcome":{"_tag":"Installed"}}]}]})",
       "unknown variant `skills`, expected one of `skill`, `mcp`, `extension`"},
      {R"({"kind":"codingAgentSetup","results":[{"codingAgent":"pi","names":[],"configDirectory":"d","steps":[{"step":"mcp","outcome":{"_tag":"Skipped"}}]}]})",
       "missing field `reason`"},
      {R"({"kind":"codingAgentSetup","results":[{"codingAgent":"pi","names":[],"configDirectory":"d","steps":[{"step":"mcp","outcome":{"_tag":"uptodate"}}]}]})",
       "unknown variant `uptodate`, expected one of `Installed`, `Updated`, `UpToDate`, `Skipped`, `Failed`"},
  };
  for (const Case& c : cases) {
    // Kept for its length as well, since payload failures are expected at the last character. The
    // case with sessions set to null makes a line of 71 characters, so its error ends in column
    // 71.
    std::string line = result_reply(c.result);
    auto r = read_reply(line);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.result << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.result;
      EXPECT_EQ(r.error(), c.error + json_at({1, static_cast<uint32_t>(line.size())})) << c.result;
    }
  }
}

TEST(ReadResults, OptionalTextsAndTags) {
  // extra goes in after the providers member, so it has to be empty or start with a comma. EXPECT
  // is used inside because a failing ASSERT returns without a value, which a lambda with a result
  // can't do.
  auto refused = [](const std::string& extra) {
    auto r = read_reply(result_reply(R"({"kind":"providers","providers":[])" + extra + "}"));
    EXPECT_TRUE(r) << r.error();
    return std::get<ControlResult::Providers>(std::get<Reply::Result>(r->v).result.v).refused;
  };
  // Three inputs, two outcomes: absent and null both give no value, while an empty string stays a
  // value of its own.
  EXPECT_EQ(refused(""), std::nullopt);
  EXPECT_EQ(refused(R"(,"refused":null)"), std::nullopt);
  EXPECT_EQ(refused(R"(,"refused":"")"), std::optional<std::string>(""));

  // _tag comes after version here, and after reason in the first step below; nested variants must
  // read in either order, as the envelope does.
  auto d = read_reply(result_reply(
      R"({"kind":"providers","providers":[{"id":"p","codingAgent":"pi","displayName":"d","enabled":true,"environment":[],)"
      R"("detection":{"version":"1.0","_tag":"Ready"}}]})"));
  ASSERT_TRUE(d) << d.error();
  const auto& p = std::get<ControlResult::Providers>(std::get<Reply::Result>(d->v).result.v).providers[0];
  EXPECT_EQ(std::get<Detection::Ready>(p.detection.v).version, "1.0");
  EXPECT_FALSE(p.accentColor);

  auto o = read_reply(result_reply(
      R"({"kind":"codingAgentSetup","results":[{"codingAgent":"claude-code","names":["a","b"],"configDirectory":"d","steps":[)"
      R"({"step":"skill","outcome":{"reason":"why","_tag":"Failed"}},{"step":"extension","outcome":{"_tag":"Installed","reason":"x"}}]}]})"));
  ASSERT_TRUE(o) << o.error();
  const auto& steps =
      std::get<ControlResult::CodingAgentSetup>(std::get<Reply::Result>(o->v).result.v).results[0].steps;
  EXPECT_EQ(std::get<SetupOutcome::Failed>(steps[0].outcome.v).reason, "why");
  // Installed reads although a reason stands beside its tag; the surplus member is ignored.
  EXPECT_TRUE(std::holds_alternative<SetupOutcome::Installed>(steps[1].outcome.v));
}

}  // namespace
}  // namespace vantorell::protocol_reply_test
