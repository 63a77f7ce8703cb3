#pragma once
// The tooling options: every launch scans its arguments for them before any window exists.
// The scan yields one ToolingArgs record and the arguments that are no tooling option (the
// application's own); --help prints the usage and a malformed option ends the process with one
// line and status 2. Texts are kept exactly as typed.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn-motion/src/geometry.h"
#include "zarn/src/recorder/overlay_state.h"

namespace zarn {

enum class KeysTheme : uint8_t { Light, Dark, Auto };
enum class ScrollBarsMode : uint8_t { Automatic, WhenScrolling, Always };

// --duration: absent, "auto", or seconds.
struct DurationAuto {
  bool operator==(const DurationAuto&) const = default;
};
using DurationSpec = std::variant<std::monostate, DurationAuto, double>;

// --playground with or without a story name (which may be empty).
struct PlaygroundAsk {
  std::optional<std::string> story;
  bool operator==(const PlaygroundAsk&) const = default;
};

// Frame plans stop here: a run past it is refused with a usage error instead of rendering for
// days (and the frame arithmetic stays far from overflow).
inline constexpr uint64_t kMaxPlanFrames = 1'000'000;
// Times beyond this many seconds always lie past the last allowed frame.
inline constexpr double kMaxOptionSeconds = 1'000'000;
inline constexpr double kMaxFps = 1000;

struct ToolingArgs {
  std::optional<std::string> snap;
  std::optional<std::string> scene;
  std::optional<PlaygroundAsk> playground;
  std::optional<std::string> variant;
  bool whole_window = false;
  std::optional<std::string> crop_key;
  std::vector<motion::Rect> crop_rects;  // points, in command-line order
  std::optional<double> at_seconds;
  std::optional<std::string> at_mark;           // what followed "mark:"
  std::optional<std::pair<float, float>> size;  // points
  std::optional<float> scale;
  std::optional<std::string> theme;
  std::optional<ScrollBarsMode> scroll_bars;
  std::optional<std::string> script;
  std::optional<uint64_t> frames;
  double fps = 60;
  double start_seconds = 0;
  std::optional<std::string> start_mark;
  std::optional<std::string> out;
  std::optional<std::string> video;
  DurationSpec duration;
  std::optional<OverlayCorner> keys;
  KeysTheme keys_theme = KeysTheme::Auto;
  bool pointer = false;
  std::optional<std::string> desktop;
  std::optional<std::string> window;
  std::optional<std::string> strip;
  uint64_t every = 1;
  uint64_t cols = 10;
  std::optional<std::string> tree;
  std::optional<std::string> html;
  std::vector<float> html_widths;
  std::optional<std::string> html_template;
  std::optional<std::string> trace;
  bool trace_all = false;
  bool native = false;
  bool realtime = false;
  bool first_pixels = false;
  bool list_windows = false;
  bool list_scenes = false;
  bool chrome = false;
  std::optional<std::string> cpu_boot;
  uint64_t cpu_boot_threads = 6;

  bool operator==(const ToolingArgs&) const = default;
};

struct ParsedTooling {
  ToolingArgs args;
  std::vector<std::string> extra;  // the other arguments, in order
};
struct HelpAsked {};
struct UsageError {
  std::string message;
};
using ToolingScan = std::variant<ParsedTooling, HelpAsked, UsageError>;

// The scan and the cross-option checks, without ending the process.
ToolingScan scan_tooling_argv(const std::vector<std::string>& args);

// The arguments after the program name. Returns only a complete record; --help and errors end
// the process.
ParsedTooling parse_tooling_argv(const std::vector<std::string>& args);

// Parses afresh; the first call's extra arguments fill the process-wide store.
ToolingArgs tooling_options_parse(const std::vector<std::string>& args);

// Whether the options ask for a tooling run rather than the windowed one.
bool is_tooling_run(const ToolingArgs& args);

// Whether the process's own arguments ask for a tooling run: parsed once, on first use, and
// kept for the life of the process.
bool tooling_requested();

// The application's entry calls this first with its whole command line (program name
// included): it records the arguments, parses the tooling options (printing the usage or ending
// the process on a bad one) and returns the record.
ToolingArgs tooling_launch_parse(const std::vector<std::string>& argv);

namespace tooling {
// The arguments that were no tooling option, stored by the first parse; empty before it.
const std::vector<std::string>& extra_args();
}  // namespace tooling

}  // namespace zarn
