// Frame plans from the time options and the script's marks, and the mark references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/frame_plan.h"

namespace zarn::tooling_frame_plan_test {
namespace {

using Args = std::vector<std::string>;
using Script = std::vector<ScriptMoment>;

// An argument list that does not parse is recorded as a failure and yields default options, so the
// caller's own checks still run. EXPECT is used because ASSERT can only return from a function
// without a result.
ToolingArgs options(const Args& a) {
  ToolingScan s = scan_tooling_argv(a);
  EXPECT_TRUE(std::holds_alternative<ParsedTooling>(s)) << ::testing::PrintToString(a);
  if (auto* p = std::get_if<ParsedTooling>(&s)) return p->args;
  return {};
}

// A moment without a name; it can set where the script ends but cannot be referred to.
ScriptMoment event(double t) { return {t, std::nullopt}; }
ScriptMoment mark(double t, std::string name) { return {t, std::move(name)}; }

// The expected figures of one plan: the first dumped frame, how many are dumped, the frame of the
// snapshot and the last frame that has to run.
struct Plan {
  double fps;
  uint64_t start, count, snap, last;
};

TEST(FramePlan, Table) {
  struct Case {
    const char* what;
    Args args;
    Script script;
    Plan plan;
  };
  // The automatic end is the "end" mark if there is one, even when events follow it, and otherwise
  // one second after the last event. The frame at the end is included: an event at 2 s ends the
  // run at 3 s, frame 180, which makes 181 frames. An end that lies before the start, or a
  // duration below one frame, still gives one frame. Frame rates below 1 are raised to 1, and
  // times below 0 become frame 0.
  const Case cases[] = {
      {"nothing asked", {}, {}, {60, 0, 0, 0, 0}},
      {"a snapshot alone", {"--snap", "s.png"}, {}, {60, 0, 0, 0, 0}},
      {"30 frames from 1 s", {"--frames", "30", "--start", "1"}, {}, {60, 60, 30, 89, 89}},
      {"duration below a frame", {"--duration", "0.001"}, {}, {60, 0, 1, 0, 0}},
      {"negative duration", {"--duration", "-2"}, {}, {60, 0, 1, 0, 0}},
      {"video to a second after the last event",
       {"--video", "v.mp4"},
       {event(0.5), event(2.0)},
       {60, 0, 181, 180, 180}},
      {"out to the end mark",
       {"--out", "o"},
       {event(0.2), mark(1.5, "end"), event(4)},
       {60, 0, 91, 90, 90}},
      {"duration auto without a script", {"--duration", "auto"}, {}, {60, 0, 61, 60, 60}},
      {"auto length from a later start",
       {"--out", "o", "--start", "5"},
       {event(2)},
       {60, 300, 1, 300, 300}},
      {"fps 0 means 1", {"--fps", "0", "--frames", "2"}, {}, {1, 0, 2, 1, 1}},
      {"fps 0.5 means 1", {"--fps", "0.5", "--at", "3"}, {}, {1, 0, 0, 3, 3}},
      {"negative fps means 1", {"--fps", "-10"}, {}, {1, 0, 0, 0, 0}},
      {"30 fps", {"--fps", "30", "--frames", "10"}, {}, {30, 0, 10, 9, 9}},
      {"snapshot later than the dump", {"--frames", "3", "--at", "1"}, {}, {60, 0, 3, 60, 60}},
      {"snapshot before the dump",
       {"--frames", "3", "--start", "1", "--at", "0.5"},
       {},
       {60, 60, 3, 30, 62}},
      {"negative times give frame 0",
       {"--at", "-3", "--start", "-1", "--frames", "2"},
       {},
       {60, 0, 2, 0, 1}},
      {"no frames: snapshot at the script's end",
       {"--snap", "s"},
       {event(1)},
       {60, 0, 0, 120, 120}},
      {"frames 0 with a video", {"--frames", "0", "--video", "v.mp4"}, {}, {60, 0, 0, 0, 0}},
      {"half frames round away from zero", {"--at", "0.025", "--fps", "20"}, {}, {20, 0, 0, 1, 1}},
      {"at a mark with an offset",
       {"--at", "mark:intro+0.5"},
       {mark(1, "intro")},
       {60, 0, 0, 90, 90}},
      {"start at a mark",
       {"--start", "mark:go", "--frames", "2"},
       {mark(0.5, "go")},
       {60, 30, 2, 31, 31}},
      {"the largest plan", {"--frames", "1000000"}, {}, {60, 0, 1000000, 999999, 999999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<FramePlan> p = resolve_snapshot_time(options(c.args), c.script);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p->fps, c.plan.fps);
    // Exact equality holds because the expected value is the same division of the same doubles.
    EXPECT_EQ(p->frame_dt, 1.0 / c.plan.fps);
    EXPECT_EQ(p->start_frame, c.plan.start);
    EXPECT_EQ(p->frame_count, c.plan.count);
    // Without --at the snapshot is the last dumped frame, such as 60 + 30 - 1 = 89. With no dump
    // it falls on the script's end: an event at 1 s gives 2 s, frame 120. Without a script it is
    // frame 0.
    EXPECT_EQ(p->snap_frame, c.plan.snap);
    // The later of the snapshot and the last dumped frame. In "snapshot before the dump" these are
    // 30 and 60 + 3 - 1 = 62, so the run goes on to 62.
    EXPECT_EQ(p->last_frame, c.plan.last);
  }
}

TEST(FramePlan, PlansPastTheCapAreRefusedNotRun) {
  struct Case {
    Args args;
    Script script;
    const char* message;
  };
  // The cap looks at the last frame that must run, not at how many are kept, so a lone snapshot at
  // 1000 × 1000000 is refused too. A million frames from 0 end at 999999 and pass, but from frame
  // 60 they end at 1000059. The mark at 1e300 s is far beyond 64 bits and must be held at the
  // largest value, since converting such a double directly is undefined.
  const Case cases[] = {
      {{"--frames", "1000000", "--start", "1"},
       {},
       "the run would render up to frame 1000059; runs stop at 1000000 frames"},
      {{"--fps", "1000", "--at", "1000000"},
       {},
       "the run would render up to frame 1000000000; runs stop at 1000000 frames"},
      {{"--video", "v.mp4"},
       {event(20000)},
       "the run would render up to frame 1200060; runs stop at 1000000 frames"},
      {{"--at", "mark:m+999999"},
       {mark(1e300, "m")},
       "the run would render up to frame 18446744073709551615; runs stop at 1000000 frames"},
  };
  for (const Case& c : cases) {
    Result<FramePlan> p = resolve_snapshot_time(options(c.args), c.script);
    ASSERT_FALSE(p.ok()) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.error(), c.message);
  }
}

TEST(FramePlan, MarkReferences) {
  // Two names contain the signs that also introduce an offset, and "intro" occurs twice, so a
  // reference can be read in more than one way.
  const Script marks = {mark(1.0, "intro"), event(1.2), mark(2.0, "a-b"), mark(3.0, "intro+0.5"),
                        mark(4.0, "intro")};
  struct Case {
    const char* ref;
    double t;
  };
  // Were the split tried first, "intro+0.5" would give 1.5 instead of 3.0.
  const Case found[] = {
      {"intro", 1.0},                         // the first of two marks of that name
      {"intro+0.5", 3.0},                     // an exact name wins before any split
      {"intro-5", 0.0},                       // clamped at 0
      {"intro+1e-3", 1.001}, {"a-b+1", 3.0},  // "-b+1" does not read as a number, "+1" does
      {"a-b", 2.0},          {"intro-0.25", 0.75},
  };
  for (const Case& c : found) {
    Result<double> t = resolve_script_time(marks, c.ref);
    ASSERT_TRUE(t.ok()) << c.ref << ": " << t.error();
    EXPECT_EQ(*t, c.t) << c.ref;
  }
  // The list in the messages keeps the script's order and its duplicates; the unnamed event at 1.2
  // is left out.
  const std::string list = "(marks: intro, a-b, intro+0.5, intro)";
  struct Refused {
    Script script;
    const char* ref;
    std::string message;
  };
  // The form is checked before the name: "end+inf" is called invalid because its offset is not
  // finite, although no mark "end" exists either. When the form is good, as in "outro+1", the
  // message names only the missing mark. A script with events but no marks also lists "none", and
  // quotes, backslashes and tabs in a name are escaped.
  const Refused refused[] = {
      {marks, "+1",
       "invalid mark time \"+1\": expected an exact mark name or NAME+SECONDS/NAME-SECONDS " +
           list},
      {marks, "end+inf",
       "invalid mark time \"end+inf\": expected an exact mark name or NAME+SECONDS/NAME-SECONDS " +
           list},
      {marks, "end+ 1",
       "invalid mark time \"end+ 1\": expected an exact mark name or NAME+SECONDS/NAME-SECONDS " +
           list},
      {marks, "outro+1", "no mark \"outro\" in the script " + list},
      {marks, "outro", "no mark \"outro\" in the script " + list},
      {{}, "intro", "no mark \"intro\" in the script (marks: none)"},
      {{event(1)}, "", "no mark \"\" in the script (marks: none)"},
      {{}, "say \"hi\"\\", "no mark \"say \\\"hi\\\"\\\\\" in the script (marks: none)"},
      {{}, "tab\there", "no mark \"tab\\there\" in the script (marks: none)"},
  };
  for (const Refused& c : refused) {
    Result<double> t = resolve_script_time(c.script, c.ref);
    ASSERT_FALSE(t.ok()) << c.ref;
    EXPECT_EQ(t.error(), c.message);
  }
}

TEST(FramePlan, TheStartMarkFailsBeforeTheSnapshotMark) {
  // Neither mark exists, so the message tells which was looked up first. --at comes first among
  // the arguments, which shows that their order does not decide it.
  Result<FramePlan> p = resolve_snapshot_time(options({"--at", "mark:b", "--start", "mark:a"}), {});
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error(), "no mark \"a\" in the script (marks: none)");
}

}  // namespace
}  // namespace zarn::tooling_frame_plan_test
