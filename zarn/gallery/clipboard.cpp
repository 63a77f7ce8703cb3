// Clipboard: a secret copied to be taken off again once its time is up, or sooner when asked,
// kept out of clipboard managers' history; a picture copied as PNG, and a pasted one shown with its size.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/picture_story.h"
#include "zarn/src/app/view_extras.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/edit_text.h"
#include "zarn/src/el/input_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/cx_requests.h"
#include "zarn/src/runtime/records/interaction.h"

namespace zarn::gallery {
namespace {

// Wraps at 260, the width the paste field gets too, so a long caption breaks into lines rather
// than widening the centred column.
El wrapped_caption(std::string s, std::string key, const StoryColors& c) {
  return keyed(width(el_wrap(text(std::move(s), 13, 400, c.muted), true), 260), std::move(key));
}

}  // namespace

namespace sensitive {
namespace {

// A stand-in for an access token: what a user copies to paste into a sign-in form.
constexpr const char* kToken = "vz-demo-7Q4F-93XB-K2M8";
// Shared by the story's trigger list and its key handler, so the key offered and the key acted on
// stay the same.
constexpr char32_t kOtherKey = U'o';
constexpr char32_t kEndKey = U'e';

struct Copy {
  double clear_after = 3;  // seconds
  // Null until the first copy. Each further copy replaces it, so the status line and end_copy
  // follow the latest request only.
  std::shared_ptr<CopyStatus> status;
  // Written by view and compared in waiting. It stays empty until a view has run with a status to
  // read.
  std::optional<CopyState> shown;  // what the status line shows
  // Numbers the texts of copy_other, so two copies in a row differ: "Something else 1", then
  // "Something else 2".
  uint32_t others = 0;
  EditState field;
};

// The variant is an index into the story's variants list: 1 is "30 s", and any other value gets
// the 3 second wait.
Copy create(uint64_t variant) {
  Copy c;
  c.clear_after = variant == 1 ? 30 : 3;
  return c;
}

void copy_token(Copy& c, Cx& cx) {
  // The cast is needed because a duration in fractional seconds does not convert to whole
  // nanoseconds by itself; 3 becomes 3,000,000,000.
  c.status = request_sensitive_copy(cx, kToken, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                    std::chrono::duration<double>(c.clear_after)));
}

// The token leaves the clipboard now rather than when its time is up.
void end_copy(Copy& c) {
  // Before the first copy there is nothing to end. The status is kept afterwards, so the view can
  // go on reading how the copy turned out.
  if (c.status) end_sensitive_copy(c.status);
}

// Leaves the token's status alone: what the status line says after this comes from the token's own
// state, not from this request.
void copy_other(Copy& c, Cx& cx) {
  ++c.others;
  ClipboardContent content;
  content.text = "Something else " + std::to_string(c.others);
  request_copy(cx, std::move(content));
}

// Still on its way, or moved on since the line was drawn: another frame shows it. A window is
// woken by its clipboard as the copy moves on, so a copy on the clipboard costs no frames.
bool waiting(const Copy& c) {
  if (!c.status) return false;
  const CopyState now = copy_status_state(*c.status);
  // An empty shown differs from every state, so a copy requested since the last view counts as
  // waiting. Once view has stored the current state and it is no longer Pending, this turns false.
  return now.kind == CopyStateKind::Pending || c.shown != now;
}

// The handlers hold live by value, so the state they change lasts as long as they do, beyond this
// call.
El view(std::shared_ptr<Copy> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El page = gap(center(el_fill(column(), c.surface)), 12);
  // Through int, because to_string on the double itself would give "3.000000".
  const std::string seconds = std::to_string(int(live->clear_after));
  page = el_child(std::move(page), wrapped_caption("The token leaves the clipboard after " + seconds +
                                               " s, and clipboard managers keep no copy of it.",
                                           "copy-note", c));
  El buttons = gap(row(), 10);
  buttons = el_child(std::move(buttons),
                     action_button("copy-token", "Copy token", c, [live](Cx& x) { copy_token(*live, x); }));
  buttons = el_child(std::move(buttons), action_button("copy-end", "Take it off", c, [live](Cx&) { end_copy(*live); }));
  page = el_child(std::move(page), std::move(buttons));
  page = el_child(std::move(page), action_button("copy-other", "Copy something else", c,
                                                 [live](Cx& x) { copy_other(*live, x); }));
  // The state is read once and stored before the text is built, so the words drawn and the value
  // waiting compares against are the same even if the copy moves on meanwhile.
  if (live->status) live->shown = copy_status_state(*live->status);
  const std::string status = live->shown ? "Status: " + copy_state_name(*live->shown) : std::string("Nothing copied yet");
  page = el_child(std::move(page), keyed(text(status, 14, 500, c.text), "copy-status"));
  page = el_child(std::move(page), wrapped_caption("Paste here to see what the clipboard holds:", "copy-paste-note", c));
  El f = field(live, live->field, "copy-paste-field", "Paste here", c);
  return el_child(std::move(page), width(std::move(f), 260));
}

}  // namespace
}  // namespace sensitive

namespace picture {
namespace {

constexpr uint32_t kWidth = 96, kHeight = 64;

struct Picture {
  // Empty until a paste has been decoded. A later paste that fails changes only the note, so the
  // earlier picture stays on the page.
  std::optional<Pixels> pasted;
  std::string note = "Nothing pasted yet";
  uint32_t copies = 0;
};

// A small gradient with a dark stripe: easy to tell apart from an empty picture.
std::string picture_png() {
  // Four bytes a pixel: 96 × 64 × 4 = 24,576 bytes, allocated up front because the loop writes by
  // index.
  RgbaPicture p{kWidth, kHeight, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Rows follow one another without padding, so the pixel at x = 2, y = 1 starts at byte (1 ×
      // 96 + 2) × 4 = 392.
      uint8_t* px = &p.rgba[(size_t(y) * kWidth + x) * 4];
      // Eight rows across the middle: with a height of 64, y from 28 to 35.
      const bool stripe = y >= kHeight / 2 - 4 && y < kHeight / 2 + 4;
      // The ramps must stay within a byte. Red ends at 40 + 95 × 2 = 230 and green at 90 + 63 × 2
      // = 216; a width above 108 or a height above 83 would wrap round to dark values.
      px[0] = stripe ? 20 : uint8_t(40 + x * 2);
      px[1] = stripe ? 20 : uint8_t(90 + y * 2);
      px[2] = stripe ? 40 : 220;
      px[3] = 255;
    }
  Result<std::string> png = png_encode(p);
  // A failed encoding comes back as an empty string, which copy_picture takes as nothing to copy.
  return png ? std::move(*png) : std::string();
}

void copy_picture(Picture& p, Cx& cx) {
  const std::string png = picture_png();
  // Leaves before the count and the request, so a failed encoding changes neither the caption nor
  // the clipboard.
  if (png.empty()) return;
  ++p.copies;
  ClipboardContent content;
  content.png = std::vector<uint8_t>(png.begin(), png.end());
  request_copy(cx, std::move(content));
}

// Returns true on every path, even for a paste without a picture or one that will not decode,
// since the note has then changed to say so.
bool take_paste(Picture& p, const ClipboardContent& content) {
  if (!content.png) {
    p.note = "The clipboard holds no picture";
    return true;
  }
  Result<RgbaPicture> decoded = still_decode(*content.png);
  if (!decoded) {
    p.note = "The pasted picture could not be read";
    return true;
  }
  const uint32_t w = decoded->width, h = decoded->height;
  Pixels px = pixels_new();
  pixels_set_rgba(px, w, h, std::move(decoded->rgba));
  // Stored only once the size and pixels are set, so view never finds a half-filled picture here.
  p.pasted = std::move(px);
  p.note = "Pasted a picture of " + std::to_string(w) + " × " + std::to_string(h);
  return true;
}

El view(std::shared_ptr<Picture> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El page = keyed(gap(center(el_fill(column(), c.surface)), 12), "picture-page");
  page = el_on_window_paste(std::move(page), Handler::make([live](Cx&, const Interaction& i) {
                              const auto* paste = i.get_if<interaction::Paste>();
                              // Interactions of other kinds are declined, leaving the state as it
                              // was.
                              if (!paste) return kDeclined;
                              return take_paste(*live, paste->content) ? kTaken : kDeclined;
                            }));
  page = el_child(std::move(page), action_button("copy-picture", "Copy picture", c,
                                                 [live](Cx& x) { copy_picture(*live, x); }));
  page = el_child(std::move(page), wrapped_caption(live->copies == 0 ? "Copy it, or paste a picture with Control+V."
                                                             : "A " + std::to_string(kWidth) + " × " +
                                                                   std::to_string(kHeight) + " picture is on the clipboard.",
                                           "picture-copied", c));
  if (live->pasted) {
    const auto [w, h] = pixels_size(*live->pasted);
    // Shown at most 200 points wide, in its own proportions.
    const float scale = w > 200 ? 200.0f / float(w) : 1.0f;
    page = el_child(std::move(page), keyed(el_image(size(El{}, float(w) * scale, float(h) * scale), *live->pasted),
                                           "pasted-picture"));
  }
  return el_child(std::move(page), keyed(text(live->note, 14, 500, c.text), "pasted-picture-size"));
}

}  // namespace
}  // namespace picture

void clipboard_stories(std::vector<PlaygroundStory>& out) {
  out.push_back(live_story(LiveStoryDef<sensitive::Copy>{
      .name = "Zarn/Clipboard/Sensitive copy",
      .variants = {"3 s", "30 s"},
      .triggers = {StoryTrigger{U'r', "Replay"}, StoryTrigger{sensitive::kOtherKey, "Copy something else"},
                   StoryTrigger{sensitive::kEndKey, "Take it off"}},
      .create = sensitive::create,
      .render = sensitive::view,
      .active = sensitive::waiting,
      .trigger_requests =
          [](sensitive::Copy& c, char32_t key, Cx& cx) {
            // Only these two keys act here; the Replay key matches neither and makes no clipboard
            // request in this function.
            if (key == sensitive::kOtherKey) sensitive::copy_other(c, cx);
            if (key == sensitive::kEndKey) sensitive::end_copy(c);
          },
  }));
  out.push_back(live_story(LiveStoryDef<picture::Picture>{
      .name = "Zarn/Clipboard/Picture",
      .render = picture::view,
  }));
}

}  // namespace zarn::gallery
