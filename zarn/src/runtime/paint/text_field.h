#pragma once
// What an editable field paints besides its glyphs: the sideways scroll that keeps a one-line
// field's caret in view, its selection as rounded boxes per line piece, and the red wavy marks
// under ranges a text checker flags, kept off the word being typed until typing pauses.
// UI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "zarn/src/edit/edit_state.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/text/layout_data.h"
#include "zarn/src/text/paragraph_set.h"

namespace zarn {

// Element key → the field's scroll offset (logical px, negative for right-to-left fields). An
// entry lives while its field is painted active.
using FieldScrollMap = std::unordered_map<std::string, float>;

// The ordered selection, each end clamped to the text and moved back to a character start.
std::pair<uint64_t, uint64_t> snap_range_to_char_boundaries(const EditState& e);

// The scroll that keeps the caret in view, from the stored offset `prev` (logical px, signed),
// in layout units signed by direction; what the caret's geometry reads without storing it.
float text_field_scroll_step(float prev, const EditState& e, uint64_t display_len, float s, float w,
                             const TextLayoutData& layout);

// The field's scroll offset in layout units (signed by direction): s is the layout's scale
// (layout units per logical px), w the content box's width in layout units.
float text_field_scroll_x(FieldScrollMap& map, std::string_view key, const EditState& e, uint64_t display_len,
                          float s, float w, const TextLayoutData& layout);

// One kind-0 box, rounded by 2 × s × z, per line piece of [start, end) (inline object boxes
// included), at origin (ox, oy) and zoom z. `color` is premultiplied.
void push_range_highlight(InstanceStream& stream, const ElementTextLayout& geometry, uint64_t start, uint64_t end,
                          float ox, float oy, float z, float s, const Vec4& color, const Vec4& clip,
                          const EdgeFades& fades);

// A text selection: rounded kind-0 boxes line piece by line piece; a piece that continues a band
// of the same colour and clip among the last 256 records (beside it on its line, at most 40
// logical px away) extends that band, so a selection reads as a few solid bands. `z` is the
// layout-to-device factor, `scale` the window's device pixels per logical pixel.
void paint_selection_highlight(InstanceStream& stream, const ElementTextLayout& geometry, uint64_t start, uint64_t end,
                               float ox, float oy, const Vec4& color, float z, float s, const Vec4& clip,
                               const EdgeFades& fades);

// Follows the last active field with check marks that was painted: while its text has just
// changed and the caret stays put, the word at the caret is not marked.
struct TypingTracker {
  enum class State : uint8_t { Typing = 0, Settled = 1, Empty = 2 };
  State state = State::Empty;
  uint64_t typing_caret = 0;
  double deadline = 0;  // the last change + 1 s
  bool wake_requested = false;
  double wake_time = 0;
  std::string key;
  uint64_t text_hash = 0;
  uint64_t selection_start = 0, selection_end = 0;
  bool repaint = false;
};

inline constexpr double kTypingPause = 1.0;

struct TypingExemption {
  bool exempt = false;
  uint64_t caret = 0;  // whose word is not marked, when exempt
};
TypingExemption typing_tracker_update(TypingTracker& t, std::string_view key, std::string_view text,
                                      uint64_t selection_start, uint64_t selection_end, double now);

// The frame turn's service, once per turn: typing turns settled once the deadline has passed.
// Answers whether to repaint, and the time to wake at when one is due.
struct TypingService {
  bool repaint = false;
  std::optional<double> wake_at;
};
TypingService typing_tracker_service(TypingTracker& t, double now);

// A red-mark line under [x0, x1) at y: a triangle wave of period 6t and height 2t + h, one
// pixel column per instance, only for the columns inside the clip. `color` is premultiplied.
void push_wavy_underline(InstanceStream& stream, const Vec4& color, const Vec4& clip, const EdgeFades& fades, float x0,
                         float x1, float y, float t);

}  // namespace zarn
