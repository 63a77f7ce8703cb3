#pragma once
// The rewind tape: a delta log of where every named element was painted and how opaque it was,
// frame by frame, that tools scrub back through. Its owner reads it from elsewhere, so it lives
// behind a lock. Words: a header (field flags in bits 0-4: 1 x, 2 y, 4 width, 8 height,
// 16 opacity; the slot in bits 5-31) followed by one value per set flag; a header without flags
// marks a slot present in the previous frame and gone now. The tape keeps a time window of frames
// within a memory budget: older frames fold into each slot's base state.
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarn {

inline constexpr uint32_t kRewindAllFields = 31;
inline constexpr int32_t kRewindUnset = int32_t(0x80000000u);  // no recorded value equals it

inline constexpr double kRewindWindow = 20.0;                 // seconds kept by default
inline constexpr uint64_t kRewindBudget = 8ull * 1024 * 1024;  // bytes

// One recorded frame: its runtime time and its words' range in the ring, counted from the first
// word ever recorded.
struct RewindFrame {
  uint32_t stamp = 0;
  double time = 0;
  uint64_t start = 0;
  uint64_t end = 0;
};

struct RewindTape {
  std::mutex lock;
  bool paused = false;
  uint32_t frame = 0;  // never 0 once a frame was recorded
  float viewport[2] = {0, 0};
  bool header_present = false;
  double header_time = 0;
  uint64_t header_start = 0;
  std::unordered_map<uint64_t, uint32_t> slots;  // node id -> slot
  std::vector<std::string> names;
  uint64_t name_bytes = 0;
  std::vector<std::array<int32_t, 5>> last;  // x, y, width, height, opacity
  std::vector<uint32_t> last_seen;           // frame stamp; 0 never
  std::vector<uint32_t> present;             // the slots of the frame being recorded
  std::vector<uint32_t> previous_present;    // the slots of the frame before it
  std::deque<uint32_t> words;
  std::deque<RewindFrame> frames;
  uint64_t words_folded = 0;  // words dropped from the front of the ring
  // Per slot: its state as of the oldest kept frame; none when it was not on screen then.
  std::vector<std::optional<std::array<int32_t, 5>>> base;
  double window = kRewindWindow;  // seconds
  uint64_t budget = kRewindBudget;  // bytes of the estimate below
};

// The tape's size as its budget counts it: 80 bytes a slot, the names, 16 bytes a frame and 4 a
// word.
uint64_t rewind_tape_bytes(const RewindTape& tape);

// Opens a frame under the held lock: the next stamp (0 is skipped), the viewport, the header.
void rewind_tape_begin(RewindTape& tape, float width, float height, double time);

// Records one element of the open frame; the values are quantised already.
void rewind_tape_element(RewindTape& tape, uint64_t node, const std::string& name, const std::array<int32_t, 5>& v);

// Closes the frame: removal words for slots of the previous frame that are absent now, then the
// frame entry; then folds the oldest frames into the base states while they are older than the
// window or the tape is over its budget, always keeping at least one frame.
void rewind_tape_record(RewindTape& tape);

}  // namespace zarn
