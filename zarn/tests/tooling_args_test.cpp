// The tooling options: what each command line gives, which ones fail with which line, and the
// exits the process takes for them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "zarn/src/tool_core/args.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn::tooling_args_test {
namespace {

using Args = std::vector<std::string>;

// Feeds argument lists to scan_tooling_argv, whose result holds parsed options with the left-over
// arguments, a UsageError or HelpAsked. The tables read it through `parsed`, which records a test
// failure and hands back defaults when nothing was parsed, or through `refusal`, which gives the
// error's message. The scan itself returns to its caller; parse_tooling_argv and
// tooling_options_parse end the process on a refusal, so the ToolingExit tests call them for that
// in death tests. tooling_options_parse also fills a store shared by the whole process, which is
// why its test needs a fresh process.
ParsedTooling parsed(const Args& args) {
  ToolingScan s = scan_tooling_argv(args);
  if (const auto* e = std::get_if<UsageError>(&s)) ADD_FAILURE() << "refused: " << e->message;
  if (std::holds_alternative<HelpAsked>(s)) ADD_FAILURE() << "help";
  if (auto* p = std::get_if<ParsedTooling>(&s)) return std::move(*p);
  return {};
}

// A request for help also comes back as "(accepted)", since only a UsageError carries a message.
// That text matches no expected message, so a row that was not refused shows up as a plain
// mismatch.
std::string refusal(const Args& args) {
  ToolingScan s = scan_tooling_argv(args);
  if (const auto* e = std::get_if<UsageError>(&s)) return e->message;
  return "(accepted)";
}

TEST(ToolingArgs, NoArgumentsKeepEveryDefault) {
  ParsedTooling p = parsed({});
  // Comparing with a default-built record proves only that the scan changed nothing; it would
  // still pass if a default itself changed. The literal values below pin some of those defaults.
  EXPECT_EQ(p.args, ToolingArgs{});
  EXPECT_TRUE(p.extra.empty());
  EXPECT_FALSE(is_tooling_run(p.args));
  EXPECT_EQ(p.args.fps, 60);
  EXPECT_EQ(p.args.every, 1u);
  EXPECT_EQ(p.args.cols, 10u);
  EXPECT_EQ(p.args.cpu_boot_threads, 6u);
  EXPECT_EQ(p.args.keys_theme, KeysTheme::Auto);
}

TEST(ToolingArgs, WhatEachCommandLineGives) {
  struct Case {
    Args args;
    // Looks at the options only. Arguments the scan did not use are in `extra`, which this table
    // does not check, so a word left over goes unnoticed here.
    std::function<void(const ToolingArgs&)> check;
  };
  // Counts are cut to whole numbers and held in range instead of being refused: " 2.9 " gives 2,
  // --frames -1 gives 0, --every 0 and --cpu-boot-threads -3 give 1, and --cols 1e30 stops at
  // UINT64_MAX. --frames differs at the top, where a count above 1000000 is refused.
  const Case cases[] = {
      // Values are taken positionally, whatever they look like.
      {{"--snap", "--at"}, [](const ToolingArgs& t) { EXPECT_EQ(t.snap, "--at"); }},
      {{"--snap", ""}, [](const ToolingArgs& t) { EXPECT_EQ(t.snap, ""); }},
      {{"--snap", "a.png", "--snap", "b.png"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.snap, "b.png"); }},
      {{"--keys", "top"}, [](const ToolingArgs& t) { EXPECT_EQ(t.keys, OverlayCorner::Top); }},
      {{"--keys", "top-right"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.keys, OverlayCorner::TopRight); }},
      {{"--keys", "--snap", "s.png"},
       [](const ToolingArgs& t) {
         // The value of --keys is optional and is taken only when it names a corner in lower case.
         // "--snap" is not one, so the corner falls back to BottomLeft and "--snap" is still read
         // as an option.
         EXPECT_EQ(t.keys, OverlayCorner::BottomLeft);
         EXPECT_EQ(t.snap, "s.png");
       }},
      {{"--keys"}, [](const ToolingArgs& t) { EXPECT_EQ(t.keys, OverlayCorner::BottomLeft); }},
      {{"--keys", "Top"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.keys, OverlayCorner::BottomLeft); }},
      {{"--playground", "--snap", "s.png"},
       [](const ToolingArgs& t) {
         // --playground also has an optional value, but by another rule: "--snap" is left to be
         // read as an option, while "x", "-x" and even an empty string are taken. PlaygroundAsk{}
         // and PlaygroundAsk{""} are therefore different outcomes.
         EXPECT_EQ(t.playground, PlaygroundAsk{});
         EXPECT_EQ(t.snap, "s.png");
       }},
      {{"--playground", "x"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.playground, PlaygroundAsk{"x"}); }},
      {{"--playground", ""},
       [](const ToolingArgs& t) { EXPECT_EQ(t.playground, PlaygroundAsk{""}); }},
      {{"--playground", "-x"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.playground, PlaygroundAsk{"-x"}); }},
      {{"--playground"}, [](const ToolingArgs& t) { EXPECT_EQ(t.playground, PlaygroundAsk{}); }},
      {{"--crop", "header", "--snap", "s"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.crop_key, "header"); }},
      {{"--crop", "5", "--snap", "s"}, [](const ToolingArgs& t) { EXPECT_EQ(t.crop_key, "5"); }},
      {{"--crop", "0,0,100,50", "--crop", "0,0,100,50"},
       [](const ToolingArgs& t) {
         // Rectangles add up over repeated --crop options, and equal ones are kept twice. The size
         // is asserted, not just expected, because the next lines index the list.
         ASSERT_EQ(t.crop_rects.size(), 2u);
         EXPECT_EQ(t.crop_rects[0], (motion::Rect{0, 0, 100, 50}));
         EXPECT_EQ(t.crop_rects[1], t.crop_rects[0]);
         EXPECT_FALSE(t.crop_key);
       }},
      {{"--crop", " 1 , -2,\t3 ,4 "},
       [](const ToolingArgs& t) {
         // Spaces and tabs around a number are dropped, and a negative coordinate is accepted.
         EXPECT_EQ(t.crop_rects, (std::vector<motion::Rect>{{1, -2, 3, 4}}));
       }},
      {{"--every", "0"}, [](const ToolingArgs& t) { EXPECT_EQ(t.every, 1u); }},
      {{"--every", "-1"}, [](const ToolingArgs& t) { EXPECT_EQ(t.every, 1u); }},
      {{"--frames", "0"}, [](const ToolingArgs& t) { EXPECT_EQ(t.frames, 0u); }},
      {{"--frames", "-1"}, [](const ToolingArgs& t) { EXPECT_EQ(t.frames, 0u); }},
      {{"--frames", " 2.9 "}, [](const ToolingArgs& t) { EXPECT_EQ(t.frames, 2u); }},
      {{"--frames", "1e6"}, [](const ToolingArgs& t) { EXPECT_EQ(t.frames, 1000000u); }},
      {{"--cols", "2.7"}, [](const ToolingArgs& t) { EXPECT_EQ(t.cols, 2u); }},
      {{"--cols", "1e30"}, [](const ToolingArgs& t) { EXPECT_EQ(t.cols, UINT64_MAX); }},
      {{"--cpu-boot-threads", "-3"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.cpu_boot_threads, 1u); }},
      {{"--scale", "1.5"}, [](const ToolingArgs& t) { EXPECT_EQ(t.scale, 1.5f); }},
      {{"--size", "800 x 600"},
       [](const ToolingArgs& t) {
         EXPECT_EQ(t.size, (std::pair{800.0f, 600.0f}));
       }},
      {{"--size", "+0.5x1e2"},
       [](const ToolingArgs& t) {
         // The text is split at the "x" and both halves are read as decimal numbers, with a sign
         // or an exponent allowed: "+0.5" is 0.5 and "1e2" is 100.
         EXPECT_EQ(t.size, (std::pair{0.5f, 100.0f}));
       }},
      {{"--scroll-bars", "auto"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.scroll_bars, ScrollBarsMode::Automatic); }},
      {{"--scroll-bars", " always"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.scroll_bars, ScrollBarsMode::Always); }},
      {{"--scroll-bars", "when-scrolling"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.scroll_bars, ScrollBarsMode::WhenScrolling); }},
      {{"--keys-theme", "dark"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.keys_theme, KeysTheme::Dark); }},
      {{"--html-widths", "360, 640,1000"},
       [](const ToolingArgs& t) {
         // A second --html-widths replaces the first list, as the next row shows with "1,2" and
         // then "3"; --crop rectangles collect instead.
         EXPECT_EQ(t.html_widths, (std::vector<float>{360, 640, 1000}));
       }},
      {{"--html-widths", "1,2", "--html-widths", "3"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.html_widths, (std::vector<float>{3})); }},
      {{"--at", "mark:"}, [](const ToolingArgs& t) { EXPECT_EQ(t.at_mark, ""); }},
      {{"--at", "2", "--at", "mark:end"},
       [](const ToolingArgs& t) {
         // --at keeps one form at a time: a mark clears the seconds given before it, and seconds
         // clear an earlier mark.
         EXPECT_EQ(t.at_mark, "end");
         EXPECT_FALSE(t.at_seconds);
       }},
      {{"--at", "mark:x", "--at", "3"},
       [](const ToolingArgs& t) {
         EXPECT_EQ(t.at_seconds, 3.0);
         EXPECT_FALSE(t.at_mark);
       }},
      {{"--at", "-0.5"}, [](const ToolingArgs& t) { EXPECT_EQ(t.at_seconds, -0.5); }},
      {{"--start", "1.5", "--start", "mark:go"},
       [](const ToolingArgs& t) {
         // --start is not symmetrical like --at. A mark given after seconds leaves the seconds in
         // place, so both are set here; seconds given after a mark clear the mark, as in the next
         // row.
         EXPECT_EQ(t.start_seconds, 1.5);
         EXPECT_EQ(t.start_mark, "go");
       }},
      {{"--start", "mark:go", "--start", "2"},
       [](const ToolingArgs& t) {
         EXPECT_EQ(t.start_seconds, 2);
         EXPECT_FALSE(t.start_mark);
       }},
      {{"--duration", "auto"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.duration, DurationSpec{DurationAuto{}}); }},
      {{"--duration", "0.25"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.duration, DurationSpec{0.25}); }},
      {{"--fps", "0"}, [](const ToolingArgs& t) { EXPECT_EQ(t.fps, 0); }},
      {{"--fps", "-30"}, [](const ToolingArgs& t) { EXPECT_EQ(t.fps, -30); }},
      {{"--fps", "1000"}, [](const ToolingArgs& t) { EXPECT_EQ(t.fps, 1000); }},
      {{"--crop", "1,2,3,4", "--strip", "s.png"},
       [](const ToolingArgs& t) { EXPECT_EQ(t.crop_rects.size(), 1u); }},
      {{"--theme", " Dark "}, [](const ToolingArgs& t) { EXPECT_EQ(t.theme, " Dark "); }},
      {{"--playground", "s", "--variant", "2", "--whole-window", "--snap", "p.png"},
       [](const ToolingArgs& t) {
         // The variant stays text, so it is compared with "2" and not with a number.
         EXPECT_EQ(t.variant, "2");
         EXPECT_TRUE(t.whole_window);
       }},
      {{"--trace-all", "--native", "--realtime", "--first-pixels", "--list-windows",
        "--list-scenes", "--chrome", "--pointer"},
       [](const ToolingArgs& t) {
         // None of these flags takes a value, so a run of them is read one by one. They share one
         // check: a failure tells that some flag is missing, not which.
         EXPECT_TRUE(t.trace_all && t.native && t.realtime && t.first_pixels && t.list_windows &&
                     t.list_scenes && t.chrome && t.pointer);
       }},
  };
  for (const Case& c : cases) {
    // The check functions cannot see the arguments they belong to; the trace adds them to a
    // failure reported inside one.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    c.check(parsed(c.args).args);
  }
}

TEST(ToolingArgs, RefusedCommandLinesNameWhatWasWrong) {
  struct Case {
    Args args;
    // Compared as a whole. The value is quoted as it was typed, spaces included, so " nope "
    // leaves two spaces after the colon.
    const char* message;
  };
  // Limits are tested just beyond the last accepted value where it matters: 1e6 frames pass in the
  // table above and 1000001 are refused here. 1e39 fails as a scale because a float ends near
  // 3.4e38. --fps has only an upper limit, so 0 and -30 pass above, yet NaN is refused. "0x600" is
  // a size with width 0, not a hexadecimal number.
  const Case cases[] = {
      {{"--snap"}, "--snap needs a value"},
      {{"--crop"}, "--crop needs a value"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "x"}, "not a number: x"},
      {{"--every", " nope "}, "not a number:  nope "},
      {{"--fps", "0x10"}, "not a number: 0x10"},
      {{"--at", ""}, "not a number: "},
      {{"--start", "1,5"}, "not a number: 1,5"},
      {{"--duration", "Auto"}, "not a number: Auto"},
      {{"--scale", "0"}, "--scale is a number above 0: 0"},
      {{"--scale", "inf"}, "--scale is a number above 0: inf"},
      {{"--scale", "1e39"}, "--scale is a number above 0: 1e39"},
      {{"--scale", "two"}, "--scale is a number above 0: two"},
      {{"--size", "800x"}, "--size is WxH, both above 0: 800x"},
      {{"--size", "800X600"}, "--size is WxH, both above 0: 800X600"},
      {{"--size", "800x600x2"}, "--size is WxH, both above 0: 800x600x2"},
      {{"--size", "0x600"}, "--size is WxH, both above 0: 0x600"},
      {{"--size", "-1x600"}, "--size is WxH, both above 0: -1x600"},
      {{"--scroll-bars", "never"}, "--scroll-bars is when-scrolling, always or automatic: never"},
      {{"--keys-theme", " dark"}, "--keys-theme is auto, light or dark"},
      {{"--keys-theme", "Dark"}, "--keys-theme is auto, light or dark"},
      {{"--html-widths", "360,,640"}, "--html-widths is a list of widths above 0: 360,,640"},
      {{"--html-widths", ""}, "--html-widths is a list of widths above 0: "},
      {{"--html-widths", "360,-1"}, "--html-widths is a list of widths above 0: 360,-1"},
      {{"--crop", "1,2,3"}, "--crop is x,y,w,h in points, or an element's key or path"},
      {{"--crop", "a,b"}, "--crop is x,y,w,h in points, or an element's key or path"},
      {{"--crop", "1,2,3,4,5"}, "--crop is x,y,w,h in points, or an element's key or path"},
      {{"--hot"}, "live editing requires the zarn/hot feature; use scripts/zarn-dev"},
      {{"--snap", "s.png", "--snap-on-patch"},
       "live editing requires the zarn/hot feature; use scripts/zarn-dev"},
      {{"--hot-control"}, "live editing requires the zarn/hot feature; use scripts/zarn-dev"},
      // The cross-option checks run after the whole scan, in this order.
      {{"--variant", "2"}, "--variant needs --playground"},
      {{"--variant", "2", "--crop", "k"}, "--variant needs --playground"},
      {{"--crop", "k"}, "--crop KEY needs --snap"},
      {{"--whole-window", "--snap", "s"}, "--whole-window needs --playground and --snap"},
      {{"--whole-window", "--playground"}, "--whole-window needs --playground and --snap"},
      {{"--cpu-boot", "out"}, "--cpu-boot needs --snap"},
      // Only the first failure counts.
      {{"--scale", "0", "--size", "x"}, "--scale is a number above 0: 0"},
      {{"--variant", "2", "--frames", "x"}, "not a number: x"},
      // Times, rates and counts that would make a run without end.
      {{"--frames", "1e30"}, "--frames is a count up to 1000000: 1e30"},
      {{"--frames", "inf"}, "--frames is a count up to 1000000: inf"},
      {{"--frames", "1000001"}, "--frames is a count up to 1000000: 1000001"},
      {{"--at", "1e300"}, "--at is seconds between -1000000 and 1000000: 1e300"},
      {{"--at", "-inf"}, "--at is seconds between -1000000 and 1000000: -inf"},
      {{"--start", "nan"}, "--start is seconds between -1000000 and 1000000: nan"},
      {{"--duration", "inf"}, "--duration is seconds between -1000000 and 1000000: inf"},
      {{"--duration", "1e7"}, "--duration is seconds between -1000000 and 1000000: 1e7"},
      {{"--fps", "inf"}, "--fps is a number of frames per second up to 1000: inf"},
      {{"--fps", "1e308"}, "--fps is a number of frames per second up to 1000: 1e308"},
      {{"--fps", "NaN"}, "--fps is a number of frames per second up to 1000: NaN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal(c.args), c.message) << ::testing::PrintToString(c.args);
}

// These lists would be refused without the help option, apart from the bare ones: --variant lacks
// --playground, "x" is no number and a scale of 0 is out of range. Getting HelpAsked shows that
// arguments after it are not read and that the cross-option checks are skipped.
TEST(ToolingArgs, HelpEndsTheScanBeforeAnyCheck) {
  for (const Args& a :
       {Args{"--help"}, Args{"-h"}, Args{"--variant", "2", "--help"},
        Args{"--help", "--frames", "x"}, Args{"--scale", "2", "-h", "--scale", "0"}})
    EXPECT_TRUE(std::holds_alternative<HelpAsked>(scan_tooling_argv(a)))
        << ::testing::PrintToString(a);
  // A value is not an option, even when it reads like one.
  EXPECT_FALSE(std::holds_alternative<HelpAsked>(scan_tooling_argv({"--snap", "--help"})));
}

TEST(ToolingArgs, OtherArgumentsGoToTheApplicationInOrder) {
  ParsedTooling p =
      parsed({"word", "--snap", "s.png", "--unknown", "-", "--", "--frames", "3", "-x", "--demo"});
  // Left-over arguments keep their order even with options between them; "s.png" and "3" are
  // missing because --snap and --frames took them as values.
  EXPECT_EQ(p.extra, (Args{"word", "--unknown", "-", "--", "-x", "--demo"}));
  // "--" does not end the options: it is passed on like any other word, and the --frames after it
  // is still read.
  EXPECT_EQ(p.args.frames, 3u);
  // Names are compared whole: no abbreviations, no "=" forms, no single-dash spellings.
  EXPECT_EQ(parsed({"--snap=s.png", "--sn", "-snap", "--SNAP"}).extra,
            (Args{"--snap=s.png", "--sn", "-snap", "--SNAP"}));
}

TEST(ToolingArgs, WhichOptionsAskForAToolingRun) {
  struct Case {
    Args args;
    // What is_tooling_run gives for the parsed options; it is not given the left-over arguments,
    // so "--demo" cannot make a difference.
    bool tooling;
  };
  // Being given is what counts, not the value: --frames 0 asks for a tooling run although it asks
  // for no frames. --native takes that effect away from --trace, --frames, --out, --script and
  // --duration, but not from --snap.
  const Case cases[] = {
      {{}, false},
      {{"--demo"}, false},
      {{"--scene", "menu"}, false},
      {{"--theme", "light", "--scale", "1", "--size", "10x10"}, false},
      {{"--snap", "s"}, true},
      {{"--tree", "t"}, true},
      {{"--html", "h"}, true},
      {{"--video", "v.mp4"}, true},
      {{"--strip", "s"}, true},
      {{"--desktop", "d"}, true},
      {{"--list-scenes"}, true},
      {{"--first-pixels"}, true},
      {{"--list-windows"}, true},
      {{"--trace", "t"}, true},
      {{"--script", "s"}, true},
      {{"--frames", "0"}, true},
      {{"--duration", "auto"}, true},
      {{"--out", "o"}, true},
      // With --native these only shape the native trace of a windowed run.
      {{"--native", "--trace", "t", "--frames", "3"}, false},
      {{"--native", "--out", "o", "--script", "s", "--duration", "1"}, false},
      {{"--native", "--snap", "s"}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_tooling_run(parsed(c.args).args), c.tooling) << ::testing::PrintToString(c.args);
}

TEST(ToolingArgs, CallsOnOneListGiveEqualRecords) {
  const Args a = {"--crop",   "1,2,3,4",    "--keys", "top", "--at",
                  "mark:a+1", "--duration", "2",      "--x"};
  // Both sides scan the list anew, so a scan that left something behind for the next one, such as
  // a rectangle already collected, would make the records differ.
  EXPECT_EQ(parsed(a).args, parsed(a).args);
  EXPECT_EQ(parsed(a).extra, parsed(a).extra);
}

// The process exits: status 2 and one line for a refused option, status 0 and the usage text
// for --help.
using ToolingExit = ::testing::Test;

TEST_F(ToolingExit, ARefusedOptionIsOneLineAndStatusTwo) {
  // EXPECT_EXIT runs the statement in a child process and matches its stderr. The anchors and the
  // single line feed make the pattern fail if anything else is printed before or after the
  // message.
  EXPECT_EXIT(parse_tooling_argv({"--scale", "0"}), ::testing::ExitedWithCode(2),
              "^--scale is a number above 0: 0\n$");
  EXPECT_EXIT(tooling_options_parse({"--frames", "1e30"}), ::testing::ExitedWithCode(2),
              "^--frames is a count up to 1000000: 1e30\n$");
  // usage_error_exit prints its message unchanged, while output_error_exit below puts "zarn: " in
  // front. Both end with status 2.
  EXPECT_EXIT(usage_error_exit("no window \"x\"; use --list-windows"), ::testing::ExitedWithCode(2),
              "^no window \"x\"; use --list-windows\n$");
  EXPECT_EXIT(output_error_exit("out/s.png: Permission denied (os error 13)"),
              ::testing::ExitedWithCode(2),
              "^zarn: out/s.png: Permission denied \\(os error 13\\)\n$");
}

TEST_F(ToolingExit, HelpPrintsTheUsageAndStatusZero) {
  // Without -h this command line would be refused with status 2, because --variant needs
  // --playground. The ".*" stands for the middle of the text, so only its beginning and end are
  // pinned.
  EXPECT_EXIT(parse_tooling_argv({"--variant", "2", "-h"}), ::testing::ExitedWithCode(0),
              "^usage: <app> \\[window\\]\n  --snap out.png .*zarn::tooling::extra_args\\)\n$");
  const std::string_view text = usage_text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 57)
      << "58 lines, the last without a line feed";
  // The text has no line feed of its own at the end, whereas the printed help above must end with
  // one.
  EXPECT_NE(text.back(), '\n');
}

// Ends the process with 0 when the store was empty before the first parse and kept only its
// extra arguments.
void first_parse_fills_the_store() {
  // Has to be read before the first parse, which is what puts arguments into the store.
  const bool empty_before = tooling::extra_args().empty();
  tooling_options_parse({"--demo", "--snap", "s.png", "x"});
  // A later parse must not replace or extend the store: "--background" would otherwise show up in
  // the comparison below.
  tooling_options_parse({"--background"});
  const bool kept = tooling::extra_args() == Args{"--demo", "x"};
  // The exit status is how the result leaves the child process: the parent sees 0 only when both
  // conditions held.
  std::exit(empty_before && kept ? 0 : 1);
}

TEST_F(ToolingExit, TheFirstParseFillsTheApplicationsArguments) {
  // The store is the process's: a fresh run of this test program has it empty.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In the "threadsafe" style the child starts the test program again and runs just this test. A
  // plain fork would copy the parent's store, along with whatever earlier tests had put there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(first_parse_fills_the_store(), ::testing::ExitedWithCode(0), "");
  // The flag is global, so the old style is put back for the tests that follow. EXPECT_EXIT does
  // not leave the function on failure, so this line is still reached.
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace zarn::tooling_args_test
