#pragma once
// The input overlay of a headless run: keycaps naming the script's keys, chords and typed text,
// and a short ripple where it presses, drawn by a runtime of their own over the window's frame.
// Times are script times; a keycap lives 1.5 s after its latest key, a ripple 0.12 s.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/recorder/overlay_state.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/tool_core/args.h"
#include "zarn/src/tooling/key_names.h"

namespace zarn {

inline constexpr double kKeycapLife = 1.5;
inline constexpr double kRippleLife = 0.12;
inline constexpr double kKeycapMerge = 1.0;
inline constexpr size_t kKeycapsShown = 3;
inline constexpr size_t kTypedChars = 24;

struct Keycap {
  std::string label;
  uint64_t id = 0;
  double at = 0;       // script time of the latest key merged in
  uint32_t count = 1;  // the same label pushed in a row
  bool is_text = false;
};

struct KeycapList {
  std::vector<Keycap> caps;
  uint64_t next_id = 0;
};

struct Ripple {
  uint64_t id = 0;
  float x = 0, y = 0;  // window points
  double at = 0;
};

struct ToolOverlay {
  std::unique_ptr<TextState> text;
  std::unique_ptr<Runtime> runtime;
  std::optional<KeycapList> keycaps;  // with --keys
  std::optional<std::vector<Ripple>> ripples;  // with --pointer
  uint64_t next_ripple = 0;
  KeysTheme theme = KeysTheme::Auto;
  RecordingOverlayState shown;  // what the view was last given
};

// The overlay's runtime: the built-in faces only, the output's size in points and the run's
// scale (never below 1).
std::unique_ptr<ToolOverlay> construct_overlay_runtime(std::optional<OverlayCorner> corner, KeysTheme theme,
                                                      bool ripples, float width, float height, float scale);

void keycap_list_push(KeycapList& list, std::string label, bool is_text, double at);
// The label a key press shows (nothing for a released modifier).
std::optional<std::pair<std::string, bool>> keycap_label(const KeyEvent& e);
std::string chord_label(const KeyChord& chord);
void keycaps_push_key(ToolOverlay& o, const KeyEvent& e, double at);
void keycaps_push_chord(ToolOverlay& o, const KeyChord& chord, double at);
void ripple_push(ToolOverlay& o, float x, float y, double at);

// What a keycap shows: typed text cut to its last 24 characters, blanks as ␣, repeats as ×n.
std::string keycap_display_text(const Keycap& cap);

// Ages keycaps and ripples out, hands the view what changed and runs the overlay's frame turn.
// `frame_dark`: the window frame's tone (0 light, 1 dark, 2 undecided: the run's appearance).
Runtime& overlay_input_tick(ToolOverlay& o, uint8_t frame_dark, double time, double step);

}  // namespace zarn
