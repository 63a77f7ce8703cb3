// A sensitive copy's life: the machine's steps alone, and the in-process clipboard that drives
// it on a clock of its own (taken off when its time is up, Done when something else replaced
// it, Cleared by a clear while it is there); and the reads each paste kind gets.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/clipboard/image.h"
#include "zarn/src/clipboard/copy_release.h"
#include "zarn/src/clipboard/in_process.h"
#include "zarn/src/clipboard/ownership.h"

namespace zarn::test::clipboard_ownership_test {
namespace {

using namespace std::chrono_literals;

// Steps the copy ownership machine by hand, then runs the in-process clipboard on a clock the test
// sets, and reads the outcome from the CopyStatus handed in with a write. A status starts pending,
// may become Armed, and ends as Done, Cleared or ClearFailed. clipboard_machine_run carries the
// machine's effects out through a clear callback, while clipboard_machine_step returns them for
// inspection. The last test checks picture headers and shares nothing with the rest.
std::shared_ptr<CopyStatus> status_new() { return std::make_shared<CopyStatus>(); }

CopyStateKind kind_of(const std::shared_ptr<CopyStatus>& s) { return copy_status_state(*s).kind; }

// No generation is passed in: the machine numbers the writes itself, from 1.
clipboard_event::Wrote wrote(const std::shared_ptr<CopyStatus>& s, double deadline, uint64_t hash = 7) {
  clipboard_event::Wrote w;
  w.deadline = deadline;
  w.status = s;
  w.text_hash = hash;
  return w;
}

TEST(ClipboardMachine, EachEndOfAnOwnedCopyRepliesOnceAndAnOldTimerDoesNothing) {
  struct Case {
    std::string name;
    // Sent after the write. Expired carries a generation and whether the copy is still there: {1,
    // true} clears and ends Cleared, {1, false} clears nothing and ends Done.
    std::vector<ClipboardEvent> then;
    // What the clear callback returns; false must end the copy as ClearFailed.
    bool clear_ok;
    CopyStateKind end;
    int clears;
  };
  const std::vector<Case> cases = {
      {"expired_while_there", {clipboard_event::Expired{1, true}}, true, CopyStateKind::Cleared, 1},
      {"expired_after_another_copy", {clipboard_event::Expired{1, false}}, true, CopyStateKind::Done, 0},
      {"lost", {clipboard_event::Lost{}}, true, CopyStateKind::Done, 0},
      {"clear_failed", {clipboard_event::Expired{1, true}}, false, CopyStateKind::ClearFailed, 1},
      {"released_at_exit_while_there", {clipboard_event::ReleaseCheck{true}}, true, CopyStateKind::Cleared, 1},
      {"released_at_exit_when_gone", {clipboard_event::ReleaseCheck{false}}, true, CopyStateKind::Done, 0},
      {"an_earlier_generation_expires", {clipboard_event::Expired{0, true}}, true, CopyStateKind::Armed, 0},
  };
  for (const Case& c : cases) {
    CopyOwnership o = copy_ownership_new();
    auto s = status_new();
    (void)copy_status_update(*s, copy_update::Armed{});
    int clears = 0;
    // Counts its calls, which tells a copy that was taken off from one that was merely given up.
    auto clear = [&] {
      ++clears;
      return c.clear_ok;
    };
    clipboard_machine_run(o, wrote(s, 3), clear);
    ASSERT_TRUE(o.timer) << c.name;
    // The first write gets generation 1, so Expired{0, true} in the last case matches no current
    // copy and changes nothing.
    EXPECT_EQ(o.timer->generation, 1u) << c.name;
    for (const ClipboardEvent& e : c.then) clipboard_machine_run(o, e, clear);
    EXPECT_EQ(kind_of(s), c.end) << c.name;
    EXPECT_EQ(clears, c.clears) << c.name;
    // Each end lets go of the copy, a failed clear included, so only the ignored timer leaves it
    // owned.
    EXPECT_EQ(o.owned.has_value(), c.end == CopyStateKind::Armed) << c.name;
    EXPECT_EQ(s->armed_count, c.end == CopyStateKind::Armed ? 1u : 0u) << c.name;
  }
}

TEST(ClipboardMachine, ASecondSecretEndsTheFirstDoneAndIsArmedWithTheNextGeneration) {
  CopyOwnership o = copy_ownership_new();
  auto first = status_new(), second = status_new();
  std::vector<ClipboardEffect> fx = clipboard_machine_step(o, wrote(first, 3));
  ASSERT_EQ(fx.size(), 1u);
  fx = clipboard_machine_step(o, wrote(second, 5));
  // The old copy's reply comes before the new copy's timer, and the indexes below depend on that
  // order.
  ASSERT_EQ(fx.size(), 2u);
  const auto* reply = std::get_if<clipboard_effect::Reply>(&fx[0]);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, first);
  EXPECT_EQ(reply->state, CopyStateKind::Done);
  const auto* arm = std::get_if<clipboard_effect::ArmTimer>(&fx[1]);
  ASSERT_TRUE(arm);
  EXPECT_EQ(arm->generation, 2u);
  // A status nobody holds any more hears nothing, and the copy still ends.
  auto gone = status_new();
  (void)clipboard_machine_step(o, wrote(gone, 9));
  // Drops the last reference, which the machine must not share; the Lost that follows then has no
  // one to reply to.
  gone.reset();
  fx = clipboard_machine_step(o, clipboard_event::Lost{});
  EXPECT_TRUE(fx.empty());
  EXPECT_FALSE(o.owned);
}

TEST(CopyStatus, ADroppedResponderEndsOnlyACopyStillPending) {
  // Each responder below lives only within its braces, so its destructor has run by the next
  // check.
  auto pending = status_new();
  { CopyResponder r(pending); }
  EXPECT_EQ(kind_of(pending), CopyStateKind::Done);
  auto released = status_new();
  (void)copy_status_update(*released, copy_update::Release{});
  { CopyResponder r(released); }
  // Release ends a pending status at once as Cleared, and the destructor must not turn that into
  // Done.
  EXPECT_EQ(kind_of(released), CopyStateKind::Cleared);
  auto armed = status_new();
  (void)copy_status_update(*armed, copy_update::Armed{});
  // True means the release still has to be passed on; the status stays Armed until the clipboard
  // answers.
  EXPECT_TRUE(copy_status_update(*armed, copy_update::Release{})) << "an armed copy's release goes to the clipboard";
  { CopyResponder r(armed); }
  EXPECT_EQ(kind_of(armed), CopyStateKind::Armed);
}

// The in-process clipboard on a clock the test moves.
struct Board {
  double now = 100;
  std::optional<ClipboardContent> last;
  int replies = 0;
  // Both callbacks capture this, so a Board must stay where it was built. Members are set up in
  // order, so the ones the callbacks use come first.
  std::shared_ptr<OwnClipboard> own = in_process_clipboard(
      [this](ClipboardReadRequest, ClipboardContent c) {
        ++replies;
        last = std::move(c);
      },
      [this] { return now; });

  std::shared_ptr<CopyStatus> secret(const std::string& text, std::chrono::nanoseconds after) {
    auto s = status_new();
    ClipboardWrite w;
    w.content.text = text;
    // A secret's HTML must not reach the clipboard; without any here, the check for that would
    // pass for nothing.
    w.content.html = "<b>" + text + "</b>";
    // The delay sets a secret apart from the write in copy(), which has neither delay nor
    // responder.
    w.clear_after = after;
    w.responder = std::make_shared<CopyResponder>(s);
    own->apply(clipboard_message::Write{std::move(w), std::nullopt});
    return s;
  }
  void copy(ClipboardContent c) {
    ClipboardWrite w;
    w.content = std::move(c);
    own->apply(clipboard_message::Write{std::move(w), std::nullopt});
  }
  std::optional<ClipboardContent> paste(uint8_t kind = kPastePlain) {
    // Emptied first, so an empty result means that no reply came. The reply has to arrive inside
    // apply, because last is returned right after it.
    last.reset();
    ClipboardReadRequest r;
    r.paste_kind = kind;
    own->apply(clipboard_message::Request{std::move(r), nullptr});
    return last;
  }
};

TEST(InProcessClipboard, ASecretIsClearedWhenItsTimeIsUpUnlessSomethingElseCameFirst) {
  struct Case {
    std::string name;
    double other_at;  // seconds after the copy; negative: nothing else is copied
    double paste_at;
    CopyStateKind end;
    std::optional<std::string> pasted;
  };
  // The secret has 3 s: at 2.5 s it can be pasted, at 3.5 s it is gone. A copy made at 1 s ends it
  // as Done, and that copy is still there at 3.5 s.
  const std::vector<Case> cases = {
      {"before_its_time", -1, 2.5, CopyStateKind::Armed, "s3cret"},
      {"its_time_is_up", -1, 3.5, CopyStateKind::Cleared, std::nullopt},
      {"something_else_first", 1, 3.5, CopyStateKind::Done, "other"},
  };
  for (const Case& c : cases) {
    Board b;
    const double start = b.now;
    auto s = b.secret("s3cret", 3s);
    EXPECT_EQ(kind_of(s), CopyStateKind::Armed) << c.name;
    if (c.other_at >= 0) {
      b.now = start + c.other_at;
      b.copy(ClipboardContent{"other", {}, {}, {}, {}, 0});
      EXPECT_EQ(kind_of(s), CopyStateKind::Done) << c.name << ": at the other copy";
    }
    // Only the clock moves and the test fires no timer, so the expiry has to take effect by the
    // time the paste is answered.
    b.now = start + c.paste_at;
    std::optional<ClipboardContent> got = b.paste();
    EXPECT_EQ(kind_of(s), c.end) << c.name;
    EXPECT_EQ(got ? std::optional<std::string>(got->text) : std::nullopt, c.pasted) << c.name;
  }
}

TEST(InProcessClipboard, ASecretGoesOnAloneAndAClearWhileItIsThereEndsItCleared) {
  Board b;
  auto s = b.secret("s3cret", 30s);
  // kPasteAll takes HTML when there is some, so its absence comes from the write and not from the
  // kind of paste.
  std::optional<ClipboardContent> got = b.paste(kPasteAll);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "s3cret");
  EXPECT_FALSE(got->html) << "the secret's other flavours stay off the clipboard";
  // The 30 s are not over and the clock stands still, so Cleared can only come from this message.
  b.own->apply(clipboard_message::Clear{});
  EXPECT_EQ(kind_of(s), CopyStateKind::Cleared);
  EXPECT_FALSE(b.paste());
}

// The writer ends its secret early: taken off and Cleared while it is there; left alone once
// something else replaced it; a secret released before its write is never written.
TEST(InProcessClipboard, AWritersReleaseTakesItsSecretOffOnlyWhileItIsThere) {
  {
    Board b;
    auto s = b.secret("s3cret", 30s);
    copy_release(s);
    EXPECT_EQ(kind_of(s), CopyStateKind::Cleared);
    EXPECT_FALSE(b.paste());
    copy_release(s);
    EXPECT_EQ(kind_of(s), CopyStateKind::Cleared) << "a second release changes nothing";
  }
  {
    Board b;
    auto s = b.secret("s3cret", 30s);
    b.copy(ClipboardContent{"other", {}, {}, {}, {}, 0});
    // The status is already Done, so the release must leave the other text alone.
    copy_release(s);
    EXPECT_EQ(kind_of(s), CopyStateKind::Done);
    ASSERT_TRUE(b.paste());
    EXPECT_EQ(b.last->text, "other");
  }
  {
    Board b;
    auto s = status_new();
    ClipboardWrite w;
    w.content.text = "s3cret";
    w.clear_after = 30s;
    w.responder = std::make_shared<CopyResponder>(s);
    // Released while still pending, before apply; the write then finds its status ended and puts
    // nothing on the clipboard.
    copy_release(s);
    b.own->apply(clipboard_message::Write{std::move(w), std::nullopt});
    EXPECT_EQ(kind_of(s), CopyStateKind::Cleared);
    EXPECT_FALSE(b.paste()) << "released before it was written";
  }
}

TEST(InProcessClipboard, EachPasteKindGetsItsFlavoursAndAPictureAloneGivesNoText) {
  ClipboardContent picture;
  // With no text beside it, a plain or field paste gets no reply at all, not an empty one.
  picture.png = std::vector<uint8_t>{1, 2, 3};
  ClipboardContent rich{"words", {"/tmp"}, "<i>words</i>", {}, {}, 0};
  struct Case {
    std::string name;
    ClipboardContent copied;
    uint8_t kind;
    bool reply, html, png, files;
  };
  const std::vector<Case> cases = {
      {"picture_plain", picture, kPastePlain, false, false, false, false},
      {"picture_field", picture, kPasteField, false, false, false, false},
      {"picture_window", picture, kPasteAll, true, false, true, false},
      {"rich_plain", rich, kPastePlain, true, false, false, false},
      {"rich_field", rich, kPasteRich, true, true, false, false},
      {"rich_window", rich, kPasteAll, true, true, false, true},
  };
  for (const Case& c : cases) {
    Board b;
    b.copy(c.copied);
    std::optional<ClipboardContent> got = b.paste(c.kind);
    ASSERT_EQ(got.has_value(), c.reply) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->html.has_value(), c.html) << c.name;
    EXPECT_EQ(got->png.has_value(), c.png) << c.name;
    EXPECT_EQ(!got->files.empty(), c.files) << c.name;
  }
}

TEST(ClipboardImage, OnlyAPngHeaderOfANonEmptySizeWithinTheLimitsIsAPicture) {
  // Builds the first 24 bytes of a PNG: signature, chunk length 13, IHDR, width and height.
  auto png = [](uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Highest byte first, as PNG stores its numbers: 96 becomes 0, 0, 0, 0x60.
    for (uint32_t v : {w, h})
      for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (i * 8)));
    return b;
  };
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    bool taken;
  };
  std::vector<uint8_t> not_png = png(4, 4);
  not_png[1] = 'X';
  std::vector<uint8_t> cut = png(4, 4);
  // Leaves 23 bytes, so the height lacks its last one.
  cut.pop_back();
  // 8192 by 8192 is taken and one more on each side is refused; a width of 0 is refused although
  // the height is 5.
  const std::vector<Case> cases = {
      {"small", png(96, 64), true},          {"largest_side", png(8192, 8192), true},
      {"too_many_pixels", png(8193, 8193), false}, {"no_width", png(0, 5), false},
      {"not_a_png", not_png, false},         {"short", cut, false},
  };
  for (const Case& c : cases) {
    std::optional<ClipboardImageSize> s = clipboard_image_from_png(c.bytes);
    EXPECT_EQ(s.has_value(), c.taken) << c.name;
  }
  ASSERT_TRUE(clipboard_image_from_png(png(96, 64)));
  EXPECT_EQ(clipboard_image_from_png(png(96, 64))->width, 96u);
  EXPECT_EQ(clipboard_image_from_png(png(96, 64))->height, 64u);
}

}  // namespace
}  // namespace zarn::test::clipboard_ownership_test
