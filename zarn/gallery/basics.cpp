// Basics: a button in its three looks with a press count, a long page that scrolls inside a
// stage of its own size, one drawing in its own units stretched over boxes of three shapes, and
// a volume bar that tells assistive technologies its level, bounds and step.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/el/edit_display.h"
#include "zarn/src/el/edit_text.h"
#include "zarn/src/el/input_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/records/cx.h"

namespace zarn::gallery {
namespace basics {
namespace {

// The values are the variant indices: buttons_new casts the index straight to a Look, so the order
// must match the variant names given in basics_stories.
enum class Look : uint64_t { Filled = 0, Outlined = 1, Disabled = 2 };

struct Buttons {
  Look look = Look::Filled;
  uint32_t presses = 0;
  EditState label;  // the button's text, edited in the side column
  bool loading = false;
};

// An index past the last look falls back to Filled: 2 gives Disabled, 3 gives Filled.
Buttons buttons_new(uint64_t variant) {
  Buttons b;
  b.look = variant <= 2 ? Look(variant) : Look::Filled;
  edit_set_text(b.label, "Press me");
  return b;
}

// The one rule for whether the button reacts. Pointer, keyboard and trigger presses all go through
// it, so a new reason to block presses belongs here.
bool can_press(const Buttons& b) { return b.look != Look::Disabled && !b.loading; }

void press(Buttons& b) {
  if (can_press(b)) ++b.presses;
}

// Builds the button from the current state. The look picks the colours, and an inactive button
// returns early, before it gets focus, hover and press colours or a handler. The handler holds the
// shared pointer and not the local reference, so the state is still there when a press arrives
// after this function has returned.
El button(const std::shared_ptr<Buttons>& live, const StoryColors& c) {
  const Buttons& b = *live;
  // Used both as the visible text and as the accessible label, so the two change together while
  // loading.
  const std::string shown = b.loading ? "Loading…" : std::string(b.label.text.view());
  Color fill = c.accent, ink = c.on_accent;
  // A fill with zero alpha lets the surface show through, and the accent moves to the text and the
  // border.
  if (b.look == Look::Outlined) fill = {0, 0, 0, 0}, ink = c.accent;
  if (b.look == Look::Disabled) fill = c.disabled, ink = c.muted;
  El e = keyed(center(pad(min_width(height(row(), 36), 96), 16, 16, 0, 0)), "buttons-button");
  e = el_corner_radius(el_fill(std::move(e), fill), 8);
  if (b.look == Look::Outlined) e = el_border(std::move(e), c.accent, 1.5f);
  e = el_child(std::move(e), text(shown, 14, 500, ink));
  e = el_label(el_role(std::move(e), "button"), shown);
  if (!can_press(b)) return el_disabled(std::move(e), true);
  e = el_press_fill(el_hover_fill(el_focusable(std::move(e), true), c.hover), c.press);
  return el_on_press(std::move(e), Handler::make([live](Cx&, const Interaction&) { press(*live); }));
}

// Space or Enter: a key press, from a key interaction of either form.
bool is_press_key(const Interaction& i) {
  const Key* k = nullptr;
  // The event pointer may be null, in which case no key is found and the answer is false.
  if (const auto* in = i.get_if<interaction::KeyboardInput>()) k = in->event ? &in->event->event.key : nullptr;
  if (const auto* s = i.get_if<interaction::KeyStroke>()) k = &s->event.key;
  const auto* t = k ? std::get_if<key::Text>(k) : nullptr;
  // Space arrives as text and Enter as a kind of its own, so each needs its own test.
  return (t && t->text.view() == " ") || (k && std::holds_alternative<key::Enter>(*k));
}

El buttons_stage(std::shared_ptr<Buttons> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  // Read once for this build, so the number and the choice between singular and plural agree.
  const uint32_t n = live->presses;
  El page = gap(center(el_fill(column(), c.surface)), 12);
  // Space and Enter on the stage press the button, also when they come from the side column.
  page = el_on_key(std::move(page), Handler::make([live](Cx&, const Interaction& i) {
                     // Declining leaves the key to others: this happens for other keys, and for
                     // Space and Enter while the button is disabled or loading.
                     if (!is_press_key(i) || !can_press(*live)) return kDeclined;
                     press(*live);
                     return kTaken;
                   }));
  page = el_child(std::move(page), button(live, c));
  // Only 1 takes the singular; 0 reads "Pressed 0 times".
  const std::string count = n == 1 ? "Pressed 1 time" : "Pressed " + std::to_string(n) + " times";
  return el_child(std::move(page), keyed(text(count, 13, 400, c.muted), "buttons-count"));
}

// Builds the one-line editor for the button's text. The text field is made from the story's own
// label state, then the state inside the element gets its hint text and colours before the field
// moves into the bordered box.
El label_field(const std::shared_ptr<Buttons>& live, const StoryColors& c) {
  El field = el_text_color(text_field_single_line(text_field_el(live->label, text_style(13, 400))), c.text);
  field = el_label(keyed(grow(min_width(std::move(field), 0)), "buttons-label"), "Label");
  // A reference into the field's own properties, so the changes through it must be done before the
  // field is moved at the end.
  EditState& edit = *field.props.mut().edit_state;
  edit.second_text = "Label";
  edit.colors[0] = c.muted;
  edit.colors[1] = c.text;
  edit.colors[2] = c.accent;
  // Takes the accent colour at 30 percent opacity; the accent itself stays as it was, since the
  // colour was copied in the line above.
  edit.colors[2].a = 0.3f;
  // The field edits the story's own buffer, whatever state the window's handlers run on.
  edit.owner = edit_owner_kept(live, live->label);
  El box = el_corner_radius(items_center(pad(height(width_pct(row(), 1), 28), 8, 8, 0, 0)), 6);
  box = el_border(el_fill(std::move(box), c.raised), c.border, 1);
  return el_child(std::move(box), std::move(field));
}

// Draws the switch from its current state and flips that state on a press. The knob has no
// position of its own: it follows from the loading flag each time the switch is built.
El loading_switch(const std::shared_ptr<Buttons>& live, const StoryColors& c) {
  const bool on = live->loading;
  El track = el_corner_radius(el_fill(items_center(size(row(), 30, 18)), on ? c.accent : c.disabled), 9);
  // The track is 30 wide and the knob 14, so a left margin of 14 leaves 2 on the right, mirroring
  // the margin of 2 when off.
  track = el_child(std::move(track), margin_left(el_corner_radius(el_fill(size(El{}, 14, 14), c.on_accent), 7), on ? 14 : 2));
  El e = keyed(items_center(space_between(height(width_pct(row(), 1), 28))), "buttons-loading");
  e = el_child(std::move(e), text("Loading", 13, 400, c.text));
  e = el_child(std::move(e), std::move(track));
  e = el_checked(el_label(el_role(el_focusable(std::move(e), true), "switch"), "Loading"), on ? 1 : 0);
  // Flips the live value and not the captured on, so a press acts on the state as it is then, even
  // if the arrow keys changed it after this build.
  return el_on_press(std::move(e), Handler::make([live](Cx&, const Interaction&) { live->loading = !live->loading; }));
}

// Stacks the label editor and the loading switch. Both work on the same Buttons as the stage, so
// an edit here shows on the button.
std::optional<El> buttons_side(std::shared_ptr<Buttons> live, bool, ViewCx& cx) {
  // The side panel keeps the shell's look: its own context says which.
  const StoryColors c = story_colors(cx.dark != 0);
  El col = gap(width_pct(column(), 1), 6);
  col = el_child(std::move(col), text("Label", 12, 500, c.muted));
  col = el_child(std::move(col), label_field(live, c));
  return el_child(std::move(col), loading_switch(live, c));
}

// While the slot holds the keys: Up and Down switch Loading; the others go on to the stage.
bool buttons_key(Buttons& b, const KeyEvent& event, Cx&) {
  // Both arrows flip the flag, so neither stands for on or off, and pressing Up twice returns to
  // where it started.
  if (std::holds_alternative<key::Up>(event.key) || std::holds_alternative<key::Down>(event.key)) {
    b.loading = !b.loading;
    return true;
  }
  return false;
}

// Holds nothing, because the page has no state of its own; the type is there for the story
// definition to name.
struct LongPage {};

constexpr const char* kParagraphs[] = {
    "A page story shows its content in a column that scrolls inside the stage, with a margin of "
    "24 points on every side, so a view that is longer than the window can be read to its end.",
    "This story asks for a stage of its own size, 360 by 480 points. The playground draws that "
    "stage with a dashed frame: the preferred size of a story wins over the size chosen in the "
    "footer, and the frame says so.",
    "Scroll with the wheel or the trackpad over the page. The text wraps at the width the stage "
    "leaves it, and the page keeps its own scroll offset until the story is built again.",
    "Replay builds the story from scratch: the page starts again at its top. Choosing another "
    "entry and coming back keeps it where it was, since a live story survives a selection.",
    "The stage clips what it holds. Whatever a view draws outside the stage's box is cut off at "
    "its edge, and presses outside it reach the playground's own panels instead.",
    "The appearance toggle in the footer switches the stage between light and dark. The page "
    "reads the stage's appearance from its build context and draws itself in those colours.",
    "That is all there is to it: the last paragraph of a long page.",
};

// Lays the title and paragraphs in one column at full width. Wrapping is turned on for each
// paragraph, which lets the long lines break at the width of the stage.
El long_page(std::shared_ptr<LongPage>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El page = keyed(gap(width_pct(column(), 1), 14), "long-page");
  page = el_child(std::move(page), text("A long page", 20, 600, c.text));
  for (const char* p : kParagraphs) page = el_child(std::move(page), el_wrap(text(p, 14, 400, c.text), true));
  return page;
}

struct Drawings {};

// A pennant drawn on a 24-unit square: it fills whatever box it is given, each axis on its own.
El pennant(const std::string& key, float w, float h, const StoryColors& c) {
  std::vector<VectorShape> shapes;
  // The filled triangle covers the upper left half of the square, with its corners at (0,0),
  // (24,0) and (0,24).
  shapes.push_back(FilledPolygon{{{0, 0}, {24, 0}, {0, 24}}, c.accent});
  // The stroke runs along the triangle's slanted edge and is added after the fill.
  shapes = el_push_stroke(std::move(shapes), {0, 24}, {24, 0}, 1.5f, c.text, 1);
  El e = keyed(size(row(), w, h), key);
  // The view box ties the 24 units to the element's size. In the 120 by 48 box a unit is 5 wide
  // and 2 high; in the 48 by 96 box it is 2 wide and 4 high.
  e = el_border(el_set_path_in(std::move(e), std::move(shapes), ViewBox{24, 24}), c.border, 1);
  return e;
}

// Shows the same shapes three times, so differences between the boxes come from their sizes alone.
// Each one has its own key.
El drawings_stage(std::shared_ptr<Drawings>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El row_of = gap(items_center(row()), 16);
  row_of = el_child(std::move(row_of), pennant("pennant-square", 48, 48, c));
  row_of = el_child(std::move(row_of), pennant("pennant-wide", 120, 48, c));
  row_of = el_child(std::move(row_of), pennant("pennant-tall", 48, 96, c));
  El page = gap(center(el_fill(column(), c.surface)), 12);
  page = el_child(std::move(page), std::move(row_of));
  return el_child(std::move(page), text("One drawing, 24 units square, in three boxes", 13, 400, c.muted));
}

// A volume bar read out as "40 percent" between 0 and 100 in steps of 10; the arrows, the
// buttons and an assistive technology's increment all move it.
struct Volume {
  // Stays between 0 and 100 as long as changes go through volume_step. Starting at 40 with steps
  // of 10, it is also always a multiple of 10.
  int level = 40;
};

constexpr int kVolumeStep = 10;

// Takes a signed number of steps and stops at the ends: 7 steps up from 40 would be 110 and gives
// 100.
void volume_step(Volume& v, int steps) { v.level = std::clamp(v.level + steps * kVolumeStep, 0, 100); }

El volume_bar(const std::shared_ptr<Volume>& live, const StoryColors& c) {
  // The bar is 240 wide, so level 40 fills 96 and level 0 gives an empty bar.
  const float filled = 240.0f * float(live->level) / 100.0f;
  El bar = keyed(el_corner_radius(el_fill(size(row(), 240, 12), c.disabled), 6), "volume-bar");
  bar = el_child(std::move(bar), el_corner_radius(el_fill(size(El{}, filled, 12), c.accent), 6));
  bar = el_focusable(el_label(el_role(std::move(bar), "slider"), "Alert volume"), true);
  StateExtra about;
  about.description = "How loud the alerts are";
  // The spoken text and the numeric range below both come from the live level, so they can't
  // disagree within one build.
  about.value_text = std::to_string(live->level) + " percent";
  about.range = A11yRange{double(live->level), 0, 100, double(kVolumeStep)};
  bar = el_accessibility(std::move(bar), std::move(about));
  // Passes on the signed step count, so these changes get the same step size and limits as the two
  // buttons.
  return el_value_steps(std::move(bar), [live](Cx&, int32_t n) { volume_step(*live, n); });
}

// Puts the bar, the two buttons and the caption on one page. All three share the same Volume: the
// buttons move it by one step down or up, and the bar and caption are drawn from the new level at
// the next build.
El volume_stage(std::shared_ptr<Volume> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El buttons = gap(row(), 8);
  buttons = el_child(std::move(buttons), accent_button("volume-down", "Quieter", c, Handler::make([live](Cx&, const Interaction&) {
                                                  volume_step(*live, -1);
                                                })));
  buttons = el_child(std::move(buttons), accent_button("volume-up", "Louder", c, Handler::make([live](Cx&, const Interaction&) {
                                                  volume_step(*live, 1);
                                                })));
  El p = el_child(page(c), volume_bar(live, c));
  p = el_child(std::move(p), std::move(buttons));
  return el_child(std::move(p), caption("Volume " + std::to_string(live->level) + "%", "volume-level", c));
}

}  // namespace
}  // namespace basics

// Appends the four stories to the caller's list in the order shown and leaves entries already
// there alone.
void basics_stories(std::vector<PlaygroundStory>& out) {
  using namespace basics;
  // The trigger calls press, so it is refused in the disabled look and while loading, as a click
  // is. The variant names must stay in the order of Look.
  out.push_back(live_story(LiveStoryDef<Buttons>{
      .name = "Zarn/Basics/Buttons",
      .variants = {"Filled", "Outlined", "Disabled"},
      .triggers = {{U'p', "Press"}},
      .side_column_takes_keys = true,
      .create = buttons_new,
      .render = buttons_stage,
      .side_column = buttons_side,
      .fire_trigger = [](Buttons& b, char32_t key, double) { if (key == U'p') press(b); },
      .key = buttons_key,
  }));
  // The stage size is also spelled out in the page's second paragraph, so a change here needs one
  // there.
  out.push_back(live_story(LiveStoryDef<LongPage>{
      .name = "Zarn/Basics/Long page",
      .stage_size = StageBox{360, 480},
      .stage_kind = kStagePage,
      .render = long_page,
  }));
  out.push_back(live_story(LiveStoryDef<Drawings>{
      .name = "Zarn/Basics/Drawing in its own units",
      .render = drawings_stage,
  }));
  out.push_back(live_story(LiveStoryDef<Volume>{.name = "Zarn/Basics/Volume", .render = volume_stage}));
}

}  // namespace zarn::gallery
