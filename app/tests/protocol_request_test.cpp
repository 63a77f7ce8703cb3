/*
 * Pins the bytes the encoders write for a request and the way reply bytes are cut back into lines.
 * The request tests compare whole strings, so key order, null against a missing key, and the
 * closing LF all count. The framing tests feed a LineSplitter pieces of input and take lines out
 * between feeds, since what it returns depends on what it has already buffered.
 */
#include <gtest/gtest.h>

#include "app/src/protocol/framing.h"
#include "app/src/protocol/request.h"
#include "zarn-base/src/unicode_text.h"

namespace vantorell::protocol_request_test {
namespace {

// Sets just three fields; the Create case below shows how the untouched ones are written: null for
// the optional strings and [] for the environment.
ProviderSettings settings_with(std::string name) {
  ProviderSettings s;
  s.codingAgent = CodingAgentKind::Opencode;
  s.displayName = std::move(name);
  s.enabled = true;
  return s;
}

TEST(RequestLines, ExactBytes) {
  ProviderSettings full = settings_with("Work");
  full.accentColor = "#ff0000";
  full.binaryPath = "/usr/bin/opencode";
  full.defaultModel = "m1";
  // An empty value and an unset one must stay distinct: EMPTY is written with "value":"", while
  // UNSET has no value key at all.
  full.environment = {{"API_KEY", "s3cret", true}, {"EMPTY", "", false}, {"UNSET", std::nullopt, false}};

  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {encode_request_line("1", Op::PairStart), "{\"id\":\"1\",\"op\":\"pair.start\"}\n"},
      {encode_request_line("events", Op::Events), "{\"id\":\"events\",\"op\":\"events\"}\n"},
      {encode_request_line("1", Op::CodingAgentsSetup), "{\"id\":\"1\",\"op\":\"codingAgents.setup\"}\n"},
      {encode_request_line("1", Op::ProvidersList), "{\"id\":\"1\",\"op\":\"providers.list\"}\n"},
      {encode_terminal_command({TerminalCommand::Set{true}}), "{\"id\":\"1\",\"op\":\"terminal.set\",\"enabled\":true}\n"},
      {encode_terminal_command({TerminalCommand::End{"ts-1"}}),
       "{\"id\":\"1\",\"op\":\"terminal.end\",\"terminalSessionId\":\"ts-1\"}\n"},
      {encode_browser_command({BrowserCommand::Set{false}}), "{\"id\":\"1\",\"op\":\"browser.set\",\"enabled\":false}\n"},
      {encode_browser_command({BrowserCommand::Setup{}}), "{\"id\":\"1\",\"op\":\"browser.setup\"}\n"},
      {encode_browser_command({BrowserCommand::Setup{"Chromium"}}),
       "{\"id\":\"1\",\"op\":\"browser.setup\",\"browser\":\"Chromium\"}\n"},
      {encode_browser_command({BrowserCommand::CloseTab{"tab-9"}}),
       "{\"id\":\"1\",\"op\":\"browser.closeTab\",\"tab\":\"tab-9\"}\n"},
      {encode_provider_update({ProviderMutation::Remove{"p1"}}),
       "{\"id\":\"1\",\"op\":\"providers.update\",\"mutation\":{\"_tag\":\"Remove\",\"id\":\"p1\"}}\n"},
      {encode_provider_update({ProviderMutation::Create{"p2", settings_with("A")}}),
       "{\"id\":\"1\",\"op\":\"providers.update\",\"mutation\":{\"_tag\":\"Create\",\"id\":\"p2\",\"settings\":{"
       "\"codingAgent\":\"opencode\",\"displayName\":\"A\",\"accentColor\":null,\"enabled\":true,\"binaryPath\":null,"
       "\"defaultModel\":null,\"environment\":[]}}}\n"},
      {encode_provider_update({ProviderMutation::Upsert{"p3", full}}),
       "{\"id\":\"1\",\"op\":\"providers.update\",\"mutation\":{\"_tag\":\"Upsert\",\"id\":\"p3\",\"settings\":{"
       "\"codingAgent\":\"opencode\",\"displayName\":\"Work\",\"accentColor\":\"#ff0000\",\"enabled\":true,"
       "\"binaryPath\":\"/usr/bin/opencode\",\"defaultModel\":\"m1\",\"environment\":["
       "{\"name\":\"API_KEY\",\"value\":\"s3cret\",\"sensitive\":true},{\"name\":\"EMPTY\",\"value\":\"\",\"sensitive\":false},"
       "{\"name\":\"UNSET\",\"sensitive\":false}]}}}\n"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each request whose bytes changed.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(RequestLines, StringEscapes) {
  std::string out;
  write_json_string(out, "q\"b\\t\tc\x01 n\nr\r/\x7f\xc3\xa9\xf0\x9f\x98\x80\b\f\x1f");
  EXPECT_EQ(out, "\"q\\\"b\\\\t\\tc\\u0001 n\\nr\\r/\x7f\xc3\xa9\xf0\x9f\x98\x80\\b\\f\\u001f\"");
  // A line never holds an LF of its own but the last.
  std::string line = encode_provider_update({ProviderMutation::Create{"a\nb", settings_with("x\ny")}});
  // find gives the first LF, so finding it at the last index proves there is no earlier one, even
  // with an LF in both the id and the name.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(RequestLines, OpTable) {
  EXPECT_EQ(op_name(Op::BrowserCloseTab), "browser.closeTab");
  EXPECT_EQ(op_from_code(14), Op::Events);
  // 14 is the last code with an op; anything past it must give nullopt and not an Op outside the
  // table.
  EXPECT_EQ(op_from_code(15), std::nullopt);
  EXPECT_EQ(op_from_code(255), std::nullopt);
}

TEST(ReplyFraming, LinesCrLfAndTail) {
  LineSplitter s;
  s.feed("{\"a\":1}\r\n\n{\"b\"");
  auto l1 = s.next_line();
  // Two layers: the outer one says whether a line is there, the inner one whether its bytes could
  // be read. ASSERT stops the test before an empty one is dereferenced.
  ASSERT_TRUE(l1 && *l1);
  EXPECT_EQ(**l1, "{\"a\":1}");
  auto l2 = s.next_line();
  ASSERT_TRUE(l2 && *l2);
  EXPECT_EQ(**l2, "");
  // The third line has no LF yet, so it stays buffered until later input completes it.
  EXPECT_FALSE(s.next_line());
  s.feed(":2}\r");
  // A CR alone does not end a line.
  EXPECT_FALSE(s.next_line());
  auto tail = s.finish();
  ASSERT_TRUE(tail && *tail);
  EXPECT_EQ(**tail, "{\"b\":2}\r");  // no LF, so the CR stays
  EXPECT_FALSE(s.finish());
}

TEST(ReplyFraming, InvalidUtf8IsAReadError) {
  LineSplitter s;
  // 0xc3 opens a two-byte sequence, but 0x28 is no continuation byte, so the first line is
  // invalid.
  s.feed("{\"a\":\"\xc3\x28\"}\nok\n");
  auto bad = s.next_line();
  ASSERT_TRUE(bad);
  // The bad line is still used up, which lets the next call go on to "ok".
  EXPECT_FALSE(*bad);
  auto ok = s.next_line();
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ(**ok, "ok");
  EXPECT_FALSE(zarn::utf8_valid("\xed\xa0\x80"));  // a surrogate in UTF-8 form
  EXPECT_TRUE(zarn::utf8_valid("\xf0\x9f\x98\x80"));
}

}  // namespace
}  // namespace vantorell::protocol_request_test
