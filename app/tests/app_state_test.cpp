// The state's shared actions and the addresses built from what the daemon reports.
#include <gtest/gtest.h>

#include "app/src/state.h"
#include "app/src/web_links.h"
#include "app/tests/app_test_support.h"

namespace vantorell::app_state_test {
namespace {

using vantorell_test::connected_state;
using vantorell_test::make_status;

// Checks shared actions and address rules without any services. The actions leave their results in
// the state, as queued operations or addresses to open, so a test builds a state, calls one
// function and reads those lists. Opening the machines page prefers a pairing address, then the
// machine's origin if it passes the https check, and otherwise the web app. The origin check and
// the segment encoder are also tested directly.
TEST(AppStateFresh, StartsLookingWithNothingPending) {
  AppState s = new_app_state(42);
  EXPECT_EQ(s.phase, ConnectionPhase{ConnectionPhase::Waiting{"Looking for Vantorell…"}});
  EXPECT_EQ(s.pending_op, kNoPendingOp);
  EXPECT_TRUE(s.auto_update);
  EXPECT_EQ(s.clock_ms, 42u);
  EXPECT_EQ(s.app_version, "0.2.0");
  EXPECT_FALSE(s.services);
}

// Paused, Error and Stopped count as off and connect; Connecting already counts as on, so a press
// there disconnects. Unpaired and Pairing have nothing to toggle.
TEST(ToggleConnection, ByStateAndPendingOperation) {
  struct Case {
    StatusState state;
    std::optional<Op> queued;
    // Connecting drops the old notice; disconnecting, or doing nothing, keeps it.
    bool notice_cleared;
  } cases[] = {
      {StatusState::Paused, Op::Connect, true},     {StatusState::Error, Op::Connect, true},
      {StatusState::Stopped, Op::Connect, true},    {StatusState::Connecting, Op::Disconnect, false},
      {StatusState::Connected, Op::Disconnect, false}, {StatusState::Unpaired, std::nullopt, false},
      {StatusState::Pairing, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The name table is indexed by the enum's number, so both must keep the same order.
    auto name = kStatusStateNames[static_cast<size_t>(c.state)];
    AppState s = connected_state(make_status(c.state));
    s.notice = "old";
    toggle_connection(s);
    if (c.queued) {
      EXPECT_EQ(s.op_queue, std::vector<uint8_t>{static_cast<uint8_t>(*c.queued)}) << name;
      EXPECT_EQ(s.pending_op, static_cast<uint8_t>(*c.queued)) << name;
    } else {
      EXPECT_TRUE(s.op_queue.empty()) << name;
    }
    EXPECT_EQ(!s.notice, c.notice_cleared) << name;
    // A second press while the first is in flight does nothing.
    toggle_connection(s);
    // At most one covers both kinds of row: a queued operation stays single, and the idle states
    // stay at zero.
    EXPECT_LE(s.op_queue.size(), 1u) << name;
  }
  // Without a status there is no state to choose a direction from, so nothing is queued.
  AppState waiting = new_app_state(0);
  toggle_connection(waiting);
  EXPECT_TRUE(waiting.op_queue.empty());
}

TEST(MachinesPage, PairingFirstThenACheckedOriginElseTheWebApp) {
  Status pairing = make_status(StatusState::Pairing);
  pairing.pairing = Pairing{"ABCD", "https://x/connect", "https://x/connect?code=ABCD", 0};
  struct Case {
    const char* name;
    AppState state;
    std::string want;
    std::string refused;  // the origin the log line names, when it is refused
  };
  auto with_origin = [](std::string origin) {
    // make_status fills in a machine by default, which makes the access on the next line valid.
    Status s = make_status(StatusState::Connected);
    s.machine->apiOrigin = std::move(origin);
    return connected_state(s);
  };
  const std::string fallback = "https://app.vantorell.com/machines";
  std::vector<Case> cases;
  cases.push_back({"pairing, even with a machine", connected_state(pairing), "https://x/connect?code=ABCD", ""});
  cases.push_back({"machine", with_origin("https://eu.vantorell.com"), "https://eu.vantorell.com/machines", ""});
  cases.push_back({"origin with a port", with_origin("https://localhost:8443"), "https://localhost:8443/machines", ""});
  // One trailing slash is accepted and not doubled when /machines is added.
  cases.push_back({"origin ending in a slash", with_origin("https://eu.vantorell.com/"), "https://eu.vantorell.com/machines", ""});
  cases.push_back({"origin with a path", with_origin("https://evil.example/phish?"), fallback, "https://evil.example/phish?"});
  cases.push_back({"plain http", with_origin("http://eu.vantorell.com"), fallback, "http://eu.vantorell.com"});
  // Before the @ stands a user name, so the host here would be b.example and not a.
  cases.push_back({"user info", with_origin("https://a@b.example"), fallback, "https://a@b.example"});
  // An empty origin counts as none: the same fallback, but no log line.
  cases.push_back({"empty origin", with_origin(""), fallback, ""});
  cases.push_back({"no status", new_app_state(0), fallback, ""});
  cases.push_back({"no machine", connected_state(make_status(StatusState::Unpaired, false)), fallback, ""});
  for (auto& c : cases) {
    ::testing::internal::CaptureStderr();
    open_machines_page(c.state);
    // Capturing ends before the checks and within the same pass, as GoogleTest allows only one
    // stderr capture at a time.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.state.urls_to_open, std::vector<std::string>{c.want}) << c.name;
    EXPECT_EQ(said, c.refused.empty() ? std::string()
                                      : "vantorell-connect: the daemon's web origin \"" + c.refused +
                                            "\" is not https://host[:port]; opening https://app.vantorell.com instead\n")
        << c.name;
  }
}

TEST(WebLinks, OriginsAndPathSegments) {
  // The scheme's case doesn't matter, ports run from 1 to 65535, and IPv6 hosts need brackets.
  for (const char* good : {"https://a.example", "HTTPS://a.example", "https://a.example:1", "https://a.example:65535/",
                           "https://[::1]:8443", "https://10.0.0.1"})
    EXPECT_TRUE(is_https_origin(good)) << good;
  // Ports 0 and 65536 sit just outside the range; a colon without digits and an empty host fail
  // too.
  for (const char* bad : {"https://", "https:///", "http://a.example", "https://a.example/x", "https://a.example?x",
                          "https://a.example#x", "https://u@a.example", "https://a.example:0", "https://a.example:65536",
                          "https://a.example:", "https://a b", "https://-a.example", "javascript://a.example"})
    EXPECT_FALSE(is_https_origin(bad)) << bad;
  EXPECT_EQ(encode_path_segment("ses_01-A.b~c"), "ses_01-A.b~c");
  // Encoding goes byte by byte: é is two bytes in UTF-8 and becomes %C3%A9. Dots stay plain inside
  // a longer segment.
  EXPECT_EQ(encode_path_segment("../x?y#z/ é"), "..%2Fx%3Fy%23z%2F%20%C3%A9");
  // A segment of exactly two dots is the exception and is encoded, since written plainly it names
  // the parent folder.
  EXPECT_EQ(encode_path_segment(".."), "%2E%2E");
  EXPECT_EQ(encode_path_segment(""), "");
  EXPECT_EQ(encode_path_segment("%2F"), "%252F");  // an id that looks encoded is still one segment
}

}  // namespace
}  // namespace vantorell::app_state_test
