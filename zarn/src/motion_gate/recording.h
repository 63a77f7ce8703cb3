#pragma once
// The motion gate's recording of one headless run: a series of samples per element identity
// (a track), the run's own per-frame entries and a coarse raster per frame, all appended frame
// by frame and read once at the end by the report, the dump, the contact sheet and the checks.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn/src/motion_gate/paint_channels.h"

namespace zarn {

struct Raster;  // motion_gate/check/raster.h

struct GateRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const GateRect&) const = default;
};

// The rectangle's area, a negative side counting as none.
inline float positive_area(const GateRect& r) { return std::max(r.w, 0.0f) * std::max(r.h, 0.0f); }

// Sample flag bits.
namespace sample_flag {
inline constexpr uint8_t kLeaving = 0x01;  // an exiting copy
inline constexpr uint8_t kNoJerk = 0x02;
inline constexpr uint8_t kNoPop = 0x04;
inline constexpr uint8_t kInstant = 0x08;  // the element's instant-transition bits are set
inline constexpr uint8_t kHeld = 0x10;
inline constexpr uint8_t kText = 0x20;   // the role is "text"
inline constexpr uint8_t kShown = 0x80;  // it, or a descendant, paints something
}  // namespace sample_flag

// One element in one frame.
struct Sample {
  uint64_t frame = 0;
  GateRect rect;     // laid out
  GateRect visible;  // `rect` cut by the enclosing clips
  float offset_x = 0, offset_y = 0;  // summed scroll offset of the enclosing scroll views
  float opacity = 1;                 // effective
  float scale = 1;
  float phase = 0;  // progress of a repeating animation; NaN without one
  uint8_t flags = 0;
  bool has(uint8_t flag) const { return (flags & flag) != 0; }
};

struct TextEntry {
  uint64_t frame = 0;
  std::string text;
};

// One element identity, in order of first appearance.
struct Track {
  std::optional<size_t> parent;  // the nearest recorded ancestor's track
  std::string key;               // key path; " (leaving)" for a leaving copy beside a live one
  std::vector<Sample> samples;   // increasing frames, one per frame the element existed
  std::vector<TextEntry> texts;
  std::vector<TextEntry> texts_b;  // the second text history
  std::vector<PaintSample> paint;  // index-aligned with `samples`
  std::optional<std::string> id_text;

  // The sample at `frame`, or none.
  const Sample* sample_at(uint64_t frame) const;
  // Its index in `samples`.
  std::optional<size_t> index_at(uint64_t frame) const;
  // The paint record beside the sample at `frame`, when it is one.
  const PaintSample* paint_at(uint64_t frame) const;
};

struct GateMark {
  uint64_t frame = 0;
  std::string label;
};

struct FrameCauses {
  uint8_t any_active = 0;  // a scroll viewport was in motion
  uint16_t causes = 0;     // the frame's commit causes, low four bits
};

struct GateRecording {
  std::vector<Track> tracks;
  std::vector<GateMark> marks;
  std::vector<uint8_t> frame_flag;  // the frame asked for another frame
  std::vector<FrameCauses> frame_causes;
  std::vector<uint8_t> instant;  // the frame's commit had the instant cause
  std::vector<std::shared_ptr<const Raster>> rasters;
  std::vector<std::optional<GateRect>> title_rects;  // the window title's rectangle per frame
  std::unordered_map<std::string, size_t> track_of_key;
  float viewport_w = 0, viewport_h = 0;  // points
  double fps = 60;
  uint64_t frame_count = 0;
  uint64_t check_from = 0;
  bool strict_text = false;
  std::vector<uint64_t> load_frames;
  std::optional<uint64_t> motion_end;
  // The raster pass's memory of the previous frame.
  std::optional<uint64_t> raster_hash;
  std::shared_ptr<const Raster> last_raster;

  GateRecording();
  ~GateRecording();
  GateRecording(GateRecording&&) noexcept;
  GateRecording& operator=(GateRecording&&) noexcept;
};

GateRecording gate_recording_new(float viewport_w, float viewport_h, double fps);

// One defect report.
struct GateFinding {
  std::string_view kind;  // a static kind name
  std::string element;    // short_key of the element, or a name of its own
  uint64_t frame = 0;
  std::string message;
  bool operator==(const GateFinding&) const = default;
};

// The display name of a key: its segments from the second-last one that does not begin with
// "#" to the end ("app/list/row-3/#dup" is "list/row-3/#dup").
std::string short_key(std::string_view key);

// The text's fields between every `separator`; empty fields count.
std::vector<std::string_view> split_fields(std::string_view text, char separator);


// Frame counts from seconds at the run's rate: ⌊seconds × fps⌋, and rounded half away from
// zero; negative or NaN gives 0, past the range the largest count.
uint64_t frames_floor(double seconds, double fps);
uint64_t frames_round(double seconds, double fps);

// The area of a sample's visible rectangle inside the viewport (a NaN side leaves it uncut).
float on_screen_area(const GateRecording& rec, const Sample& s);
inline bool visible_on_screen(const GateRecording& rec, const Sample& s) { return on_screen_area(rec, s) >= 1.0f; }

}  // namespace zarn
