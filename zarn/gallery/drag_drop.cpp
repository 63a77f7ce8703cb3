// Drag and drop: a zone that takes text files dragged in from other programs (lit while they
// hover, red for files it refuses, a dot under the pointer, the names of a drop), with a link
// in its hint; and an item the user drags out of the window into another program.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn-layout/src/style/convert.h"
#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/drag_out.h"
#include "zarn/src/el/drop_target.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/text_builders.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/cx_requests.h"

namespace zarn::gallery {
namespace drag_drop {
namespace {

constexpr Color kRefused{0.7454f, 0.0513f, 0.0513f, 1};
constexpr std::string_view kNotesUrl = "https://example.com/formats/text";

// Placed at (x, y) of its parent, out of the flow.
El placed_at(El e, float x, float y) {
  namespace L = layout;
  using LPA = L::LengthPercentageAuto;
  // Absolute position keeps the element from taking room among its siblings, so the dot does not
  // push the zone's words aside.
  e.style.set_position(L::PositionCode::Absolute);
  // Only the near edges are fixed; the far ones stay automatic, so the element keeps its own size
  // instead of being stretched.
  L::style_set_inset(e.style, LPA::length(x), LPA::automatic(), LPA::length(y), LPA::automatic());
  return e;
}

// "/home/me/a.txt" gives "a.txt". A path without a slash comes back whole, and one ending in a
// slash gives an empty name.
std::string file_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Judges by name alone, without opening the file. The length test refuses a file called just
// ".txt", and the match is case-sensitive, so "NOTES.TXT" is refused too.
bool is_text_file(const std::string& path) {
  const std::string name = file_name(path);
  return name.size() > 4 && name.ends_with(".txt");
}

struct DropZone {
  // One value rather than two flags, so the zone cannot be lit and refused at once.
  enum class Hover { None, Accepted, Refused } hover = Hover::None;
  std::optional<std::pair<float, float>> dot;  // the pointer over the zone, in its coordinates
  // Grows with each accepted drop and is not cleared here; the same file dropped twice is listed
  // twice.
  std::vector<std::string> dropped;            // names, in drop order
  // Joined with commas for the caption. Replaced by the next refused drop and emptied by an
  // accepted one.
  std::string refused;                         // names of the last refused drop
  bool opened_notes = false;
};

constexpr float kZoneHeight = 150, kDot = 10;

El drop_zone(std::shared_ptr<DropZone> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  const bool lit = live->hover == DropZone::Hover::Accepted, refused = live->hover == DropZone::Hover::Refused;
  El zone = keyed(center(height(width_pct(column(), 1), kZoneHeight)), "drop-zone");
  zone = el_corner_radius(el_fill(std::move(zone), lit ? with_alpha(c.accent, 0.18f) : refused ? with_alpha(kRefused, 0.18f) : c.raised), 10);
  zone = el_border(std::move(zone), lit ? c.accent : refused ? kRefused : c.border, lit || refused ? 2 : 1);
  zone = el_label(el_role(std::move(zone), "group"), "Drop zone");
  const std::string words = refused ? "Only .txt files" : lit ? "Release to drop" : "Drag .txt files here";
  zone = el_child(std::move(zone), keyed(text(words, 14, 500, refused ? kRefused : lit ? c.accent : c.text), "drop-words"));
  // A position alone is not enough: the dot is drawn only while the files are acceptable, so
  // refused files get the red zone without it.
  if (live->dot && lit) {
    El dot = keyed(el_corner_radius(el_fill(size(El{}, kDot, kDot), c.accent), kDot / 2), "drop-dot");
    // Half the dot's size is taken off to centre it on the pointer: at (40, 30) its corner goes to
    // (35, 25).
    zone = el_child(std::move(zone), placed_at(std::move(dot), live->dot->first - kDot / 2, live->dot->second - kDot / 2));
  }
  DropTargetSpec spec;
  spec.accept = is_text_file;
  spec.on_drop_files = [live](Cx&, const std::vector<std::string>& paths) {
    // Adds to the names of earlier drops. Only the part after the last slash is kept, so the full
    // path is gone after this.
    for (const std::string& p : paths) live->dropped.push_back(file_name(p));
    live->refused.clear();
  };
  spec.on_drop_rejected = [live](Cx&, const std::vector<std::string>& paths) {
    // Cleared first so that the list covers this drop alone; the empty string also tells the loop
    // to put no comma before the first name, giving "a.png, b.jpg".
    live->refused.clear();
    for (const std::string& p : paths) live->refused += (live->refused.empty() ? "" : ", ") + file_name(p);
  };
  spec.on_drop_hover = [live](Cx&, bool entered) {
    if (entered) live->hover = DropZone::Hover::Accepted;
    else if (live->hover == DropZone::Hover::Accepted) live->hover = DropZone::Hover::None;
    // Forgets the position, so the next hover draws no dot at the old place before its first move.
    if (!entered) live->dot.reset();
  };
  spec.on_drop_rejected_hover = [live](Cx&, bool entered) {
    if (entered) live->hover = DropZone::Hover::Refused;
    else if (live->hover == DropZone::Hover::Refused) live->hover = DropZone::Hover::None;
  };
  spec.on_drop_move = [live](Cx&, float x, float y, float, float) { live->dot = std::pair{x, y}; };
  zone = el_drop_target(std::move(zone), std::move(spec));

  // The hint's link opens the notes on a click, or on Enter once Tab has reached it.
  static constexpr std::string_view kHint = "Other files are refused; see the format notes.";
  static constexpr std::string_view kLink = "see the format notes";
  // The range is found rather than written out: the link starts at 25 and is 20 long, so it ends
  // at 45, just before the full stop. The link's words must appear in the hint exactly, since a
  // failed find would give a meaningless start.
  const uint32_t start = uint32_t(kHint.find(kLink)), end = start + uint32_t(kLink.size());
  El hint = keyed(text(std::string(kHint), 13, 400, c.muted), "drop-hint");
  TextSpan link_span;
  link_span.start = start;
  link_span.end = end;
  // The text colour is a type of its own, so the accent is copied over channel by channel; the
  // words and their underline share it.
  link_span.color = link_span.underline = TextColor{c.accent.r, c.accent.g, c.accent.b, c.accent.a};
  hint = el_text_span(std::move(hint), link_span);
  LinkLooks looks;
  looks.hover.fill = c.hover;
  looks.focus = LinkLook{c.accent, std::nullopt, c.accent, 2};
  // Takes the same start and end as the coloured span, so the words that look like a link are the
  // ones that act as one.
  hint = el_text_link(std::move(hint), start, end, std::string(kNotesUrl), looks);
  hint = el_label(el_focusable(std::move(hint), true), "Format notes");
  hint = el_on_link(std::move(hint), Handler::make([live](Cx& cx, const Interaction& i) {
                      const auto* l = i.get_if<interaction::Link>();
                      // Other interactions are ignored, so only a link event sets the flag and
                      // asks for the address to be opened.
                      if (!l) return;
                      live->opened_notes = true;
                      request_open_url(cx, l->url);
                    }));

  El list = keyed(gap(column(), 4), "drop-list");
  if (live->dropped.empty()) list = el_child(std::move(list), caption("Nothing dropped yet", "drop-none", c));
  // Keys go by position, counted from 1, because names can repeat: two files called "a.txt" become
  // dropped-1 and dropped-2.
  for (size_t i = 0; i < live->dropped.size(); ++i)
    list = el_child(std::move(list), keyed(text(live->dropped[i], 13, 400, c.text), "dropped-" + std::to_string(i + 1)));

  El p = el_child(page(c), std::move(zone));
  p = el_child(std::move(p), std::move(hint));
  if (!live->refused.empty()) p = el_child(std::move(p), caption("Refused: " + live->refused, "drop-refused", c));
  if (live->opened_notes) p = el_child(std::move(p), caption("Opened the format notes", "drop-notes-opened", c));
  return el_child(std::move(p), std::move(list));
}

// An item that leaves the window as text, with its picture under the pointer.
struct DragOut {
  uint32_t started = 0;
  // Moves from "not yet" to "dragging" when a drag starts, then to the outcome when it ends.
  std::string ended = "not yet";
};

const char* outcome_text(DropOutcome o) {
  switch (o) {
    case DropOutcome::Copied: return "copied";
    case DropOutcome::Moved: return "moved";
    case DropOutcome::Linked: return "linked";
    // Leaves the switch for the return below, which also answers for a value outside the named
    // outcomes. With no default case, compilers can warn when an outcome is added and not handled.
    case DropOutcome::Cancelled: break;
  }
  return "cancelled";
}

El drag_out(std::shared_ptr<DragOut> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El item = keyed(gap(items_center(pad(size(row(), 220, 56), 14, 14, 0, 0)), 10), "drag-item");
  item = el_corner_radius(el_border(el_fill(std::move(item), c.raised), c.border, 1), 8);
  item = el_child(std::move(item), el_corner_radius(el_fill(size(El{}, 24, 24), c.accent), 5));
  item = el_child(std::move(item), text("Release notes.txt", 14, 500, c.text));
  item = el_label(std::move(item), "Release notes, drag it out of the window");
  item = el_drag_out(
      std::move(item),
      [](Cx&) -> std::optional<DragData> {
        // Captures nothing and always returns a value, so every drag offers the same text and name
        // whatever the state.
        return DragData{{"Release notes: the drop zone takes text files."}, std::nullopt, std::string("Release notes.txt")};
      },
      Handler::make([live](Cx&, const Interaction&) {
        // Counts starts, not successful drops: a drag that is then cancelled still adds one.
        ++live->started;
        live->ended = "dragging";
      }),
      Handler::make([live](Cx&, const Interaction& i) {
        // An event of another kind leaves the last text standing. The literal from outcome_text is
        // copied into the string, so nothing needs freeing.
        if (const auto* e = i.get_if<interaction::DragEnd>()) live->ended = outcome_text(e->reason);
      }));
  El p = el_child(page(c), std::move(item));
  p = el_child(std::move(p), text("Drag the item into another program.", 13, 400, c.muted));
  p = el_child(std::move(p), caption("Drags started: " + std::to_string(live->started), "drag-started", c));
  return el_child(std::move(p), caption("Last drag: " + live->ended, "drag-ended", c));
}

}  // namespace
}  // namespace drag_drop

void drag_drop_stories(std::vector<PlaygroundStory>& out) {
  using namespace drag_drop;
  out.push_back(live_story(LiveStoryDef<DropZone>{.name = "Zarn/Drag and drop/Drop zone", .render = drop_zone}));
  out.push_back(live_story(LiveStoryDef<DragOut>{.name = "Zarn/Drag and drop/Drag out", .render = drag_out}));
}

}  // namespace zarn::gallery
