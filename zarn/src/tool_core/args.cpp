/*
 * Turns the command line into one options record plus the arguments it doesn't recognise. A single
 * loop looks each argument up in a table whose entries either name a field to store into or a
 * reader that checks and converts the value; checks between options run once the loop is done. The
 * scan itself reports help and errors as values, and the parse functions on top of it end the
 * process on them. The first options parse also fills a process-wide store of unrecognised
 * arguments, guarded by a mutex.
 */
#include "zarn/src/tool_core/args.h"

#include <cmath>
#include <mutex>
#include <string_view>

#include "zarn-base/src/number_read.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/process_args.h"
#include "zarn-base/src/saturate.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {
namespace {

constexpr std::string_view kLiveEditing =
    "live editing requires the zarn/hot feature; use scripts/zarn-dev";

struct CornerName {
  std::string_view name;
  OverlayCorner corner;
};
constexpr CornerName kCorners[] = {
    {"bottom-left", OverlayCorner::BottomLeft},
    {"bottom", OverlayCorner::Bottom},
    {"bottom-right", OverlayCorner::BottomRight},
    {"top-left", OverlayCorner::TopLeft},
    {"top", OverlayCorner::Top},
    {"top-right", OverlayCorner::TopRight},
};

using Failure = std::optional<std::string>;  // the message, when the value is refused

std::string range_text(double v) { return shortest_text(v); }

std::optional<double> read_number(const std::string& v) {
  return read_decimal(trim_white_space(v));
}

std::string not_a_number(const std::string& v) { return "not a number: " + v; }

// The one test for sizes, scales and widths: finite and strictly above 0.
std::optional<float> read_size(std::string_view v) {
  std::optional<float> f = read_decimal_f32(trim_white_space(v));
  if (!f || !std::isfinite(*f) || !(*f > 0)) return std::nullopt;
  return f;
}

// Times: finite and within a range no frame plan can exceed, so that no option asks for an
// endless run.
Failure read_seconds(std::string_view option, const std::string& v, double& out) {
  std::optional<double> s = read_number(v);
  if (!s) return not_a_number(v);
  if (!std::isfinite(*s) || std::fabs(*s) > kMaxOptionSeconds)
    return std::string(option) + " is seconds between -" + range_text(kMaxOptionSeconds) + " and " +
           range_text(kMaxOptionSeconds) + ": " + v;
  // Written only after both checks, so a refused value leaves the caller's number untouched;
  // --start passes its field in directly.
  out = *s;
  return std::nullopt;
}

// Counts truncate toward zero and saturate: -1 is 0, 2.9 is 2, NaN is 0.
Failure read_count(const std::string& v, uint64_t& out) {
  std::optional<double> n = read_number(v);
  if (!n) return not_a_number(v);
  out = saturate_cast<uint64_t>(*n);
  return std::nullopt;
}

// Empty parts are kept and there is at least one part: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty part. The parts are views into s, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char at) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(at, start);
    if (p == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

// A value of "mark:NAME…" names a script mark; anything else is seconds.
std::optional<std::string> mark_text(const std::string& v) {
  constexpr std::string_view kMark = "mark:";
  if (v.compare(0, kMark.size(), kMark) == 0) return v.substr(kMark.size());
  return std::nullopt;
}

// The readers of options whose value needs more than being stored.
Failure read_crop(ToolingArgs& t, const std::string& v) {
  // Four numbers make a rectangle, any other text with a comma is refused, and the rest is an
  // element key: "1,2,3,4" is a rectangle, "1,2,3" an error, "toolbar" a key. Repeated rectangles
  // add up, while a later key replaces the earlier one.
  const std::vector<std::string_view> parts = split(v, ',');
  if (parts.size() == 4) {
    float n[4];
    size_t read = 0;
    for (; read < 4; ++read) {
      std::optional<float> f = read_decimal_f32(trim_white_space(parts[read]));
      if (!f) break;
      n[read] = *f;
    }
    if (read == 4) {
      t.crop_rects.push_back(motion::Rect{n[0], n[1], n[2], n[3]});
      return std::nullopt;
    }
  }
  if (v.find(',') != std::string::npos)
    return "--crop is x,y,w,h in points, or an element's key or path";
  t.crop_key = v;
  return std::nullopt;
}

Failure read_at(ToolingArgs& t, const std::string& v) {
  if (auto mark = mark_text(v)) {
    // The mark and the seconds exclude each other, and the last one given wins: "--at mark:intro
    // --at 2" leaves only 2 seconds.
    t.at_mark = std::move(mark);
    t.at_seconds.reset();
    return std::nullopt;
  }
  double s = 0;
  if (Failure f = read_seconds("--at", v, s)) return f;
  t.at_seconds = s;
  t.at_mark.reset();
  return std::nullopt;
}

// A start mark leaves the start seconds as they were; start seconds clear the mark.
Failure read_start(ToolingArgs& t, const std::string& v) {
  if (auto mark = mark_text(v)) {
    t.start_mark = std::move(mark);
    return std::nullopt;
  }
  if (Failure f = read_seconds("--start", v, t.start_seconds)) return f;
  t.start_mark.reset();
  return std::nullopt;
}

Failure read_window_size(ToolingArgs& t, const std::string& v) {
  const size_t x = v.find('x');
  std::optional<float> w, h;
  if (x != std::string::npos) {
    const std::string_view height = std::string_view(v).substr(x + 1);
    w = read_size(std::string_view(v).substr(0, x));
    // The text is cut at the first x, so a second one would end up in the height: "800x600x2" gets
    // no height and is refused below.
    if (height.find('x') == std::string_view::npos) h = read_size(height);
  }
  if (!w || !h) return "--size is WxH, both above 0: " + v;
  t.size = std::pair{*w, *h};
  return std::nullopt;
}

Failure read_scale(ToolingArgs& t, const std::string& v) {
  std::optional<float> s = read_size(v);
  if (!s) return "--scale is a number above 0: " + v;
  t.scale = s;
  return std::nullopt;
}

Failure read_scroll_bars(ToolingArgs& t, const std::string& v) {
  // Blanks around the mode are dropped for the comparison, but the error shows the value as typed.
  const std::string_view m = trim_white_space(v);
  if (m == "when-scrolling")
    t.scroll_bars = ScrollBarsMode::WhenScrolling;
  else if (m == "always")
    t.scroll_bars = ScrollBarsMode::Always;
  else if (m == "automatic" || m == "auto")
    t.scroll_bars = ScrollBarsMode::Automatic;
  else
    return "--scroll-bars is when-scrolling, always or automatic: " + v;
  return std::nullopt;
}

// Taken as typed, blanks included.
Failure read_keys_theme(ToolingArgs& t, const std::string& v) {
  if (v == "auto")
    t.keys_theme = KeysTheme::Auto;
  else if (v == "light")
    t.keys_theme = KeysTheme::Light;
  else if (v == "dark")
    t.keys_theme = KeysTheme::Dark;
  else
    return "--keys-theme is auto, light or dark";
  return std::nullopt;
}

Failure read_html_widths(ToolingArgs& t, const std::string& v) {
  // Collected apart and moved in at the end, so a bad width leaves the record's list alone and a
  // later --html-widths replaces the earlier list instead of adding to it.
  std::vector<float> widths;
  for (std::string_view piece : split(v, ',')) {
    std::optional<float> w = read_size(piece);
    if (!w) return "--html-widths is a list of widths above 0: " + v;
    widths.push_back(*w);
  }
  t.html_widths = std::move(widths);
  return std::nullopt;
}

// Rates below 1 mean 1 frame per second in the plan; infinite or absurd ones are refused.
Failure read_fps(ToolingArgs& t, const std::string& v) {
  std::optional<double> f = read_number(v);
  if (!f) return not_a_number(v);
  // The finite test is needed for NaN, which would pass the comparison with the maximum.
  if (!std::isfinite(*f) || *f > kMaxFps)
    return "--fps is a number of frames per second up to " + range_text(kMaxFps) + ": " + v;
  t.fps = *f;
  return std::nullopt;
}

Failure read_duration(ToolingArgs& t, const std::string& v) {
  // Compared untrimmed, so " auto" with a blank goes on to the seconds reader and is refused
  // there.
  if (v == "auto") {
    t.duration = DurationAuto{};
    return std::nullopt;
  }
  double s = 0;
  if (Failure f = read_seconds("--duration", v, s)) return f;
  t.duration = s;
  return std::nullopt;
}

Failure read_frames(ToolingArgs& t, const std::string& v) {
  // 0 is accepted here, and -1 becomes 0; the cross checks refuse 0 only when --out is given too.
  uint64_t n = 0;
  if (Failure f = read_count(v, n)) return f;
  // NaN would count as 0 frames: a count that is no number is refused like a huge one.
  if (std::optional<double> d = read_number(v); !d || !std::isfinite(*d) || n > kMaxPlanFrames)
    return "--frames is a count up to " + std::to_string(kMaxPlanFrames) + ": " + v;
  t.frames = n;
  return std::nullopt;
}

// The field is a template argument, so each instance is a plain function that fits the option
// table. Values that truncate to 0 are raised to 1: "0.5" is read as 0 and stored as 1, and "2.9"
// is stored as 2.
template <uint64_t ToolingArgs::*Field>
Failure read_count_at_least_one(ToolingArgs& t, const std::string& v) {
  uint64_t n = 0;
  if (Failure f = read_count(v, n)) return f;
  t.*Field = n == 0 ? 1 : n;
  return std::nullopt;
}

using ValueReader = Failure (*)(ToolingArgs&, const std::string&);
using TextField = std::optional<std::string> ToolingArgs::*;
using FlagField = bool ToolingArgs::*;

// The kind held in the variant also decides how many arguments the option uses: a flag takes none,
// while a text field or a reader takes the next one.
struct Option {
  std::string_view name;
  std::variant<TextField, FlagField, ValueReader> what;
};

// Names must match the whole argument, so "--fps=30" is not found here and counts as an extra
// argument. Options with an optional value, help and the live editing names are handled in the
// scan before this table is searched.
const Option kOptions[] = {
    {"--snap", &ToolingArgs::snap},
    {"--scene", &ToolingArgs::scene},
    {"--variant", &ToolingArgs::variant},
    {"--whole-window", &ToolingArgs::whole_window},
    {"--crop", read_crop},
    {"--at", read_at},
    {"--start", read_start},
    {"--size", read_window_size},
    {"--scale", read_scale},
    {"--theme", &ToolingArgs::theme},
    {"--scroll-bars", read_scroll_bars},
    {"--script", &ToolingArgs::script},
    {"--frames", read_frames},
    {"--fps", read_fps},
    {"--out", &ToolingArgs::out},
    {"--video", &ToolingArgs::video},
    {"--duration", read_duration},
    {"--keys-theme", read_keys_theme},
    {"--pointer", &ToolingArgs::pointer},
    {"--desktop", &ToolingArgs::desktop},
    {"--window", &ToolingArgs::window},
    {"--strip", &ToolingArgs::strip},
    {"--every", read_count_at_least_one<&ToolingArgs::every>},
    {"--cols", read_count_at_least_one<&ToolingArgs::cols>},
    {"--tree", &ToolingArgs::tree},
    {"--html", &ToolingArgs::html},
    {"--html-widths", read_html_widths},
    {"--html-template", &ToolingArgs::html_template},
    {"--trace", &ToolingArgs::trace},
    {"--trace-all", &ToolingArgs::trace_all},
    {"--native", &ToolingArgs::native},
    {"--realtime", &ToolingArgs::realtime},
    {"--first-pixels", &ToolingArgs::first_pixels},
    {"--list-windows", &ToolingArgs::list_windows},
    {"--list-scenes", &ToolingArgs::list_scenes},
    {"--chrome", &ToolingArgs::chrome},
    {"--cpu-boot", &ToolingArgs::cpu_boot},
    {"--cpu-boot-threads", read_count_at_least_one<&ToolingArgs::cpu_boot_threads>},
};

// Runs on the finished record, so the order of options on the command line doesn't matter. The
// first rule that fails gives the message.
Failure cross_checks(const ToolingArgs& t) {
  if (t.variant && !t.playground) return "--variant needs --playground";
  if (t.crop_key && !t.snap) return "--crop KEY needs --snap";
  if (t.whole_window && (!t.playground || !t.snap))
    return "--whole-window needs --playground and --snap";
  if (t.cpu_boot && !t.snap) return "--cpu-boot needs --snap";
  // Refused rather than run to no output: nothing would be written, or written elsewhere.
  if (t.out && t.out->empty()) return "zarn: --out needs a folder, not an empty text";
  if (t.out && t.frames && *t.frames < 1) return "zarn: --frames needs at least 1 frame with --out";
  if (!t.crop_rects.empty() && t.snap && !t.strip)
    return "zarn: --crop x,y,w,h cuts --strip tiles; --snap crops by an element's key or path";
  return std::nullopt;
}

// Stops at the first help request or error in argument order: "--fps abc --help" reports the bad
// rate, "--help --fps abc" asks for help.
ToolingScan scan(const std::vector<std::string>& args) {
  ParsedTooling out;
  ToolingArgs& t = out.args;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i++];
    if (a == "-h" || a == "--help") return HelpAsked{};
    if (a == "--hot" || a == "--hot-control" || a == "--snap-on-patch")
      return UsageError{std::string(kLiveEditing)};
    // --keys and --playground take the next argument only when it fits.
    if (a == "--keys") {
      // The corner used when no corner name follows. In "--keys --tree f" the next argument
      // matches no name and is left for the next round.
      t.keys = OverlayCorner::BottomLeft;
      for (const CornerName& c : kCorners) {
        if (i < args.size() && args[i] == c.name) {
          t.keys = c.corner;
          ++i;
          // i has moved past the corner name, so going on would test the following argument
          // against the remaining names and could take that one as well.
          break;
        }
      }
      continue;
    }
    if (a == "--playground") {
      PlaygroundAsk ask;
      // Whatever doesn't begin with "--" becomes the story, including an empty text or "-x", so an
      // application's own argument can't directly follow a bare --playground.
      if (i < args.size() && args[i].compare(0, 2, "--") != 0) ask.story = args[i++];
      t.playground = std::move(ask);
      continue;
    }
    const Option* found = nullptr;
    for (const Option& o : kOptions) {
      if (o.name == a) found = &o;
    }
    if (!found) {
      // The value of an unknown option is not recognised either, so "--foo bar" puts both texts
      // here, in order.
      out.extra.push_back(a);
      continue;
    }
    if (const FlagField* flag = std::get_if<FlagField>(&found->what)) {
      t.*(*flag) = true;
      continue;
    }
    if (i >= args.size()) return UsageError{a + " needs a value"};
    // The next argument is taken whatever it looks like: "--scene --tree" stores "--tree" as the
    // scene.
    const std::string& v = args[i++];
    if (const TextField* text = std::get_if<TextField>(&found->what)) {
      t.*(*text) = v;
    } else if (Failure f = std::get<ValueReader>(found->what)(t, v)) {
      return UsageError{std::move(*f)};
    }
  }
  if (Failure f = cross_checks(t)) return UsageError{std::move(*f)};
  return out;
}

// Guards both the flag and the store below.
std::mutex g_extra_lock;
bool g_extra_filled = false;

// Allocated once and never deleted, so references handed out stay valid even while other static
// objects are destroyed at exit.
std::vector<std::string>& extra_store() {
  static std::vector<std::string>* v = new std::vector<std::string>;
  return *v;
}

}  // namespace

ToolingScan scan_tooling_argv(const std::vector<std::string>& args) { return scan(args); }

ParsedTooling parse_tooling_argv(const std::vector<std::string>& args) {
  ToolingScan scan = scan_tooling_argv(args);
  // Both exit calls must not return: the std::get at the end throws if the scan holds anything but
  // a parsed record.
  if (std::holds_alternative<HelpAsked>(scan)) help_exit();
  if (const auto* e = std::get_if<UsageError>(&scan)) usage_error_exit(e->message);
  return std::get<ParsedTooling>(std::move(scan));
}

ToolingArgs tooling_options_parse(const std::vector<std::string>& args) {
  ParsedTooling parsed = parse_tooling_argv(args);
  {
    std::lock_guard lock(g_extra_lock);
    // Only the first parse fills the store. Callers of extra_args keep a reference after its lock
    // is released, so later parses must leave the contents alone.
    if (!g_extra_filled) {
      extra_store() = std::move(parsed.extra);
      g_extra_filled = true;
    }
  }
  // A member of a local is not moved implicitly on return; without std::move the whole record
  // would be copied.
  return std::move(parsed.args);
}

ToolingArgs tooling_launch_parse(const std::vector<std::string>& argv) {
  // Without a program name there is nothing to skip, and begin() + 1 would pass the end.
  if (argv.empty()) return tooling_options_parse({});
  return tooling_options_parse(std::vector<std::string>(argv.begin() + 1, argv.end()));
}

bool is_tooling_run(const ToolingArgs& t) {
  if (t.snap || t.tree || t.html || t.video || t.strip || t.desktop) return true;
  if (t.list_scenes || t.first_pixels || t.list_windows) return true;
  // --native overrides only the options below it: "--native --trace f" is a windowed run, but
  // "--native --snap f" is still a tooling run.
  if (t.native) return false;
  // The duration counts as soon as it was given, "auto" included; monostate means it was absent.
  return t.script || t.trace || t.frames || !std::holds_alternative<std::monostate>(t.duration) ||
         t.out;
}

bool tooling_requested() {
  // A function-local static is initialised once, even with several threads calling. It uses the
  // parse that leaves the extra store alone, so asking this question first doesn't use up the one
  // fill; a bad option or --help still ends the process here.
  static const bool requested = is_tooling_run(parse_tooling_argv(process_arguments()).args);
  return requested;
}

namespace tooling {
const std::vector<std::string>& extra_args() {
  std::lock_guard lock(g_extra_lock);
  return extra_store();
}
}  // namespace tooling

}  // namespace zarn
