// The clipboard worker against another program on an X server of the test's own: what we copy
// xclip reads, and what xclip copies a paste brings back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zarn/src/clipboard/file_uris.h"
#include "zarn/src/clipboard/html_sanitize.h"
#include "zarn/src/clipboard/ownership.h"
#include "zarn/src/clipboard/worker.h"
#include "zarn/tests/private_x_server.h"

namespace zarn::clipboard_x11_test {
namespace {

using namespace std::chrono_literals;

// The condition is tried at once and then about every 20 ms, with one last try after the limit, so
// a result that came during the final sleep still counts. The limit is looked at between calls and
// cannot cut a slow one short. `done` runs many times, so whatever it does besides answering must
// bear repeating.
bool poll_until(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// `port` is declared last and so destroyed first, before the `wakes` and `pasted` that its
// callbacks write through `this`. Keep that order when adding members.
struct X11Clipboard : ::testing::Test {
  PrivateXServer x;
  std::optional<std::string> saved_display;
  std::atomic<int> wakes{0};
  std::optional<ClipboardContent> pasted;
  std::optional<ClipboardPort> port;

  void SetUp() override {
    if (!program_available("Xvfb") || !program_available("xclip")) GTEST_SKIP() << "needs Xvfb and xclip";
    ASSERT_TRUE(x.start());
    // Copied into a string before `setenv` runs, because the memory `getenv` points to may change
    // with the environment.
    if (const char* d = std::getenv("DISPLAY")) saved_display = d;
    setenv("DISPLAY", x.display.c_str(), 1);
    port = x11_clipboard_port([this](ClipboardReadRequest, ClipboardContent c) { pasted = std::move(c); },
                              [this] { ++wakes; });
  }
  void TearDown() override {
    // Goes first: the callbacks hold `this`, and changing the environment while another thread may
    // read it is a data race.
    port.reset();  // stops the worker
    if (saved_display) setenv("DISPLAY", saved_display->c_str(), 1);
    else unsetenv("DISPLAY");
  }

  // True from `send` does not mean that the text is on the clipboard yet, so tests poll for the
  // effect. A failed assertion here returns from this helper alone and the test body runs on.
  void copy(std::string text) {
    ClipboardWrite w;
    w.content.text = std::move(text);
    ASSERT_TRUE(port->send(clipboard_message::Write{std::move(w), std::nullopt}));
  }
  // Clears the last answer first, so that an old one cannot pass for the new, then waits up to 10
  // s. Without an answer the result is empty. What arrives also stays in `pasted`, where a test
  // can read it after the call.
  std::optional<ClipboardContent> paste(uint8_t kind = kPastePlain) {
    pasted.reset();
    ClipboardReadRequest read;
    read.paste_kind = kind;
    clipboard_message::Request r{std::move(read), port->reply};
    EXPECT_TRUE(port->send(std::move(r)));
    poll_until([&] {
      // The test has no event loop, so every round calls `deliver()` itself before looking for the
      // answer.
      port->deliver();
      return pasted.has_value();
    }, 10s);
    return pasted;
  }
  // Asks the current owner for one target. `TARGETS` is the standard X11 target that lists the
  // formats on offer, one per line in xclip's output. The name goes into the command line
  // unquoted, so pass plain target names.
  std::string xclip_out(const std::string& target = "UTF8_STRING") {
    return run_on_display(x.display, "xclip -selection clipboard -o -t " + target);
  }
};

TEST_F(X11Clipboard, WhatWeCopyXclipReadsAndWhatXclipCopiesWePaste) {
  copy("copied from zarn ✓");
  std::string out;
  // Assigning inside the condition keeps the last output for the failure message.
  ASSERT_TRUE(poll_until([&] { return (out = xclip_out()) == "copied from zarn ✓"; })) << "xclip read: " << out;
  EXPECT_NE(xclip_out("TARGETS").find("UTF8_STRING"), std::string::npos);
  // Our own copy pastes back without asking the server.
  ASSERT_TRUE(paste());
  EXPECT_EQ(pasted->text, "copied from zarn ✓");

  // xclip takes the selection and serves it from a child it leaves running.
  (void)run_on_display(x.display, "sh -c \"printf 'from xclip\\nline two' | xclip -selection clipboard -i >/dev/null\"");
  std::optional<ClipboardContent> got;
  // Every round sends a fresh paste: one that runs before xclip has taken the selection can still
  // bring our own earlier text, and waiting longer on that answer would not change it.
  ASSERT_TRUE(poll_until([&] { return (got = paste()) && got->text == "from xclip\nline two"; }))
      << "pasted: " << (got ? got->text : "nothing");
  EXPECT_GT(wakes.load(), 0);
}

TEST_F(X11Clipboard, ABigCopyFromAnotherProgramArrivesWhole) {
  // 600,000 bytes is more than twice what a core X request holds without the BIG-REQUESTS
  // extension (262,140 bytes), a size at which owners commonly send a selection in pieces.
  const std::string big(600000, 'q');
  (void)run_on_display(x.display, "sh -c \"head -c 600000 /dev/zero | tr '\\\\0' q | xclip -selection clipboard -i >/dev/null\"");
  std::optional<ClipboardContent> got;
  // Waits on the size and leaves the full comparison to the end, so a failure here prints a byte
  // count and not the text.
  ASSERT_TRUE(poll_until([&] { return (got = paste()) && got->text.size() == big.size(); }))
      << "pasted " << (got ? got->text.size() : 0) << " bytes";
  EXPECT_EQ(got->text, big);
}

// Another program's file list comes with a paste that reads every flavour.
TEST_F(X11Clipboard, AFileListFromAnotherProgramComesWithAPasteOfEveryFlavour) {
  (void)run_on_display(x.display, "sh -c \"printf 'file:///tmp/a%%20b.txt\\r\\nfile:///tmp/c.txt\\r\\n' | "
                                  "xclip -selection clipboard -t text/uri-list -i >/dev/null\"");
  std::optional<ClipboardContent> got;
  ASSERT_TRUE(poll_until([&] { return (got = paste(kPasteAll)) && !got->files.empty(); }));
  // The shell's `printf` turns `%%20` into `%20`, which comes back as a space. The two CRLF line
  // ends leave neither a stray `\r` nor an empty third path.
  EXPECT_EQ(got->files, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/c.txt"}));
}

// Formatting up to 4 MiB comes with a rich paste; beyond it the HTML is left out and the paste
// brings the rest.
TEST_F(X11Clipboard, HtmlPastesUpToFourMebibytesAndIsLeftOutBeyond) {
  // Answers are kept with their request's key, which the fixture's own callback drops, so this
  // test puts its own port in place of the fixture's.
  std::vector<std::pair<std::string, ClipboardContent>> answers;
  port = x11_clipboard_port(
      [&](ClipboardReadRequest r, ClipboardContent c) { answers.emplace_back(r.target_key.value_or(""), std::move(c)); },
      [] {});
  const auto rich_paste = [&](const std::string& key) {
    ClipboardReadRequest r;
    r.target_key = key;
    r.paste_kind = kPasteRich;
    EXPECT_TRUE(port->send(clipboard_message::Request{r, port->reply}));
  };
  const auto answered = [&](const std::string& key) {
    return poll_until([&] {
      port->deliver();
      // Matching on the key keeps the first paste's answer from ending the wait for the second.
      return std::any_of(answers.begin(), answers.end(), [&](const auto& a) { return a.first == key; });
    });
  };
  const std::string file = ::testing::TempDir() + "zarn-clip-big.html";
  const auto offer = [&](size_t bytes) {
    std::string html = "<b>bold</b>";
    // Pads the 11 bytes of markup with `a` to exactly `bytes`. The stream below lives in its own
    // block so that the file is flushed and closed before xclip opens it.
    html.resize(bytes, 'a');
    { std::ofstream(file, std::ios::binary) << html; }
    // Something else first, so that the HTML's owner below is the one asked.
    (void)run_on_display(x.display, "sh -c \"printf 'before' | xclip -selection clipboard -i >/dev/null\"");
    // On the second offer the first one's xclip still lists `text/html`, so without this step the
    // `TARGETS` check below could pass on the old owner.
    ASSERT_TRUE(poll_until([&] { return xclip_out() == "before"; }));
    (void)run_on_display(x.display, "sh -c \"xclip -selection clipboard -t text/html -i '" + file + "' >/dev/null\"");
    // Served once xclip holds the selection.
    ASSERT_TRUE(poll_until([&] { return xclip_out("TARGETS").find("text/html") != std::string::npos; }));
  };

  // The cap is inclusive: exactly `kHtmlMaxBytes` still comes through, and one byte more, further
  // down, does not.
  offer(kHtmlMaxBytes);
  rich_paste("at-cap");
  ASSERT_TRUE(answered("at-cap"));
  // `back()` is the answer just waited for, because one request is out at a time.
  ASSERT_TRUE(answers.back().second.html);
  EXPECT_EQ(answers.back().second.html->size(), kHtmlMaxBytes);
  EXPECT_TRUE(answers.back().second.html->starts_with("<b>bold</b>"));

  offer(kHtmlMaxBytes + 1);
  rich_paste("over-cap");
  // xclip gives the same bytes for the text flavour: the paste comes with the text alone.
  ASSERT_TRUE(answered("over-cap"));
  EXPECT_FALSE(answers.back().second.html) << "the HTML beyond the cap came back";
  EXPECT_EQ(answers.back().second.text.size(), kHtmlMaxBytes + 1);
  std::filesystem::remove(file);
}

TEST(ClipboardFiles, FileListsArePercentEncodedUris) {
  const std::string dir = ::testing::TempDir() + "zarn clip #1";
  std::filesystem::create_directories(dir);
  // The second path does not exist and must be dropped from the list, not encoded.
  const std::string list = file_uri_list({dir, "/no/such/file"});
  EXPECT_EQ(list.rfind("file:///", 0), 0u) << list;
  EXPECT_NE(list.find("zarn%20clip%20%231"), std::string::npos) << list;
  EXPECT_EQ(list.find("such"), std::string::npos);
  // Compared with the canonical path, so the test also holds where the temporary directory is
  // reached through a symbolic link.
  EXPECT_EQ(file_uri_paths(list), (std::vector<std::string>{std::filesystem::canonical(dir).string()}))
      << "the list reads back as the paths it was written from";
}

TEST(ClipboardFiles, OnlyThisHostsFileUrisAreRead) {
  struct Case {
    const char* list;
    std::vector<std::string> paths;
  };
  // The first list mixes CRLF with LF and takes an empty host or `localhost` in any case. In the
  // second, a comment, a blank line, another scheme, another host and a URI without a slash give
  // nothing. In the third, `?x#y` is cut off, the incomplete `%2` stays as written, and the line
  // with an encoded NUL is dropped.
  for (const Case& c : {Case{"file:///a/b%20c\r\nfile://localhost/d\nfile://LocalHost/e", {"/a/b c", "/d", "/e"}},
                        Case{"# comment\r\n\r\nhttps://example.com/x\r\nfile://far/x\r\nfile:relative", {}},
                        Case{"file:///q?x#y\r\nfile:///bad%2\r\nfile:///nul%00here", {"/q", "/bad%2"}}})
    EXPECT_EQ(file_uri_paths(c.list), c.paths) << c.list;
}

// A sensitive copy's writing window is woken each time the copy moves on: once on the clipboard,
// and again when it ends, by its time or by another program's copy.
TEST_F(X11Clipboard, TheWritingWindowIsWokenAsItsSensitiveCopyMovesOn) {
  struct Case {
    std::string name;
    bool other_copy;
    CopyStateKind end;
  };
  for (const Case& c : std::vector<Case>{{"its_time_is_up", false, CopyStateKind::Cleared},
                                         {"another_copy_first", true, CopyStateKind::Done}}) {
    auto woken = std::make_shared<std::atomic<int>>(0);
    ClipboardNotifier n{std::make_shared<std::atomic<bool>>(false), [woken] { ++*woken; }};
    auto status = std::make_shared<CopyStatus>();
    ClipboardWrite w;
    w.content.text = "secret-" + c.name;
    // One second is short enough to wait out, yet leaves the 20 ms polls time to see `Armed`
    // first. Thirty seconds keeps the timer well away from the xclip copy, so that `Done` comes
    // from that copy.
    w.clear_after = c.other_copy ? std::chrono::nanoseconds(30s) : std::chrono::nanoseconds(1s);
    w.responder = std::make_shared<CopyResponder>(status);
    // The port gets a copy of `n`, but both share the flag through its `shared_ptr`, so the test
    // sees it raised.
    ASSERT_TRUE(port->send(clipboard_message::Write{std::move(w), n}));
    ASSERT_TRUE(poll_until([&] { return copy_status_state(*status).kind == CopyStateKind::Armed; })) << c.name;
    ASSERT_TRUE(poll_until([&] { return woken->load() >= 1; })) << c.name << ": not woken when armed";
    // `exchange` lowers the flag as it checks it. Otherwise the check at the end would pass on
    // this first wake.
    EXPECT_TRUE(n.flag->exchange(false)) << c.name;
    if (c.other_copy)
      (void)run_on_display(x.display, "sh -c \"printf 'from xclip' | xclip -selection clipboard -i >/dev/null\"");
    ASSERT_TRUE(poll_until([&] { return copy_status_state(*status).kind == c.end; })) << c.name;
    // Polled apart from the state, since the wake may come a little after the state changes.
    ASSERT_TRUE(poll_until([&] { return woken->load() >= 2; })) << c.name << ": not woken when it ended";
    EXPECT_TRUE(n.flag->load()) << c.name;
  }
}

}  // namespace
}  // namespace zarn::clipboard_x11_test
