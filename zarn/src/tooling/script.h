#pragma once
// The --script events: the file's JSON (an array, or an object with "events") becomes timed
// input records sorted by time. One entry may stand for several records (a tap is a move, a
// press and a release; a drag, a scroll, a resize and typed text are sampled at 120 steps per
// second of gesture time); the headless run replays each record when its virtual clock gets
// there.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zarn-base/src/result.h"
#include "zarn/src/clipboard/content.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/tooling/frame_plan.h"
#include "zarn/src/tooling/key_names.h"

namespace zarn {

namespace script_target {
struct At {  // window points of the output, as the script gives them
  float x = 0, y = 0;
};
struct Key {  // an element key or key path
  std::string name;
};
struct Relative {  // from the replay's last press point
  float dx = 0, dy = 0;
};
}  // namespace script_target
using ScriptTarget = std::variant<script_target::At, script_target::Key, script_target::Relative>;

enum class GesturePhase : uint8_t { Began, Moved, Ended };

// A physical key going down or up, or the set of held modifiers becoming exactly this set.
struct RawKeyPress {
  Modifiers modifiers;
  bool pressed = false;
  bool repeat = false;
  uint8_t code = key_code::kNone;
};
struct RawModifiers {
  Modifiers modifiers;
};
using RawKeyEvent = std::variant<RawKeyPress, RawModifiers>;

namespace script_kind {
struct Mark { std::string name; };
struct Focus { bool focused = false; };
struct Reopen {};
struct OpenUrl { std::string url; };
struct Menu { std::string id; };
struct MenuAnswer { std::optional<std::string> id; };  // none: cancelled
struct FileDialogAnswer { std::optional<std::string> path; };
struct RawKey { RawKeyEvent raw; };
struct Chord { KeyChord chord; };
struct PointerMove {};
struct PrimaryDown {};
struct PrimaryUp {};
struct SecondaryDown {};
struct SecondaryUp {};
struct KeyDown {
  Key key;
  Modifiers modifiers;
  bool repeat = false;
};
struct KeyWithCode {
  Key key;
  Modifiers modifiers;
  RawKeyPress raw;
  std::optional<char32_t> base;
};
struct Paste { ClipboardContent content; };
struct ImePreedit {
  std::string text;
  std::optional<std::pair<uint64_t, uint64_t>> cursor;
};
struct ImeCommit { std::string text; };
struct ScrollStep { float dx = 0, dy = 0; };
struct Fling { float vx = 0, vy = 0; };
struct FileHover { std::vector<std::string> paths; };
struct FileDrop { std::vector<std::string> paths; };  // the hovered paths, dropped
struct FileLeave {};
struct Wheel {
  float dx = 0, dy = 0;
  GesturePhase phase = GesturePhase::Moved;
  Modifiers modifiers;
  bool precise = true;
};
struct Magnify {
  float delta = 0;
  GesturePhase phase = GesturePhase::Moved;
};
struct Rotate {
  float degrees = 0;
  GesturePhase phase = GesturePhase::Moved;
};
struct SmartMagnify {};
struct ButtonDown { uint16_t button = 2; };  // 2 middle, 3 back, 4 forward
struct ButtonUp { uint16_t button = 2; };
struct KeyUp {
  Key key;
  Modifiers modifiers;
};
struct WindowResize { float dw = 0, dh = 0; };  // from the size the resize began with
// A request to the run's microphone recorder; a start names the WAV file it records to.
enum class MicrophoneRequest : uint8_t { Start, Pause, Resume, Stop, Cancel };
struct Microphone {
  MicrophoneRequest request = MicrophoneRequest::Start;
  std::string path;
};
}  // namespace script_kind

using ScriptEventKind =
    std::variant<script_kind::Mark, script_kind::Focus, script_kind::Reopen, script_kind::OpenUrl, script_kind::Menu,
                 script_kind::MenuAnswer, script_kind::FileDialogAnswer, script_kind::RawKey, script_kind::Chord,
                 script_kind::PointerMove, script_kind::PrimaryDown, script_kind::PrimaryUp,
                 script_kind::SecondaryDown, script_kind::SecondaryUp, script_kind::KeyDown,
                 script_kind::KeyWithCode, script_kind::Paste, script_kind::ImePreedit, script_kind::ImeCommit,
                 script_kind::ScrollStep, script_kind::Fling, script_kind::FileHover, script_kind::FileDrop,
                 script_kind::FileLeave, script_kind::Wheel, script_kind::Magnify, script_kind::Rotate,
                 script_kind::SmartMagnify, script_kind::ButtonDown, script_kind::ButtonUp, script_kind::KeyUp,
                 script_kind::WindowResize, script_kind::Microphone>;

struct ScriptEvent {
  ScriptTarget target = script_target::Relative{};
  ScriptEventKind kind;
  double t = 0;  // virtual seconds from the start of the run
};

// A gesture that would expand into more records than this is refused.
inline constexpr uint64_t kMaxGestureSteps = 1'000'000;
// So is one that would take the whole script past this many records: a small file of long
// gestures would otherwise ask for gigabytes.
inline constexpr uint64_t kMaxScriptRecords = 2'000'000;
// A pasted picture's file is refused above this size before it is read.
inline constexpr uint64_t kMaxPasteImageBytes = 32ull << 20;

// An object's "events" member (whatever it holds), an empty array for an object without one,
// anything else as it is.
nlohmann::json script_events_value(const nlohmann::json& doc);

// The records, stably sorted by time; the first problem's one-line message otherwise.
Result<std::vector<ScriptEvent>> parse_script(const nlohmann::json& events);

// What the frame plan reads of the records: times, and names of marks.
std::vector<ScriptMoment> script_moments(const std::vector<ScriptEvent>& events);

// Whether the record is input (anything but a mark or a microphone request).
bool script_event_is_input(const ScriptEvent& e);

}  // namespace zarn
