// Text: a paragraph with two links that open in the desktop's browser, by a click or by Tab
// and Enter, each lit while hovered, pressed or focused; a numbered list that copies as bullets
// with a blank line between items and without its numbers; notes whose copy is a quote; a note
// field whose menu turns its spellcheck on and off; pictures in a line with rounded corners; a
// stopwatch that ticks through a live text; figures drawn with the font's own features on.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "zarn/gallery/kit.h"
#include "zarn/src/app/live_story.h"
#include "zarn/src/app/view_extras.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/edit_text.h"
#include "zarn/src/el/input_builders.h"
#include "zarn/src/el/live_builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/text_builders.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/cx_requests.h"

namespace zarn::gallery {
namespace linked {
namespace {

struct Opened {
  uint32_t count = 0;
  std::string last;
};

struct LinkTarget {
  std::string_view words;
  std::string_view target;
};

constexpr LinkTarget kLinks[] = {
    {"the setup guide", "https://example.com/guide"},
    {"the release notes", "https://example.com/notes?from=gallery"},
};

TextColor rgba(Color c) { return {c.r, c.g, c.b, c.a}; }

El linked_paragraph(const std::shared_ptr<Opened>& live, const StoryColors& c) {
  std::string s = "Before you start, read ";
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (size_t i = 0; i < std::size(kLinks); ++i) {
    if (i > 0) s += ", then ";
    const uint32_t start = uint32_t(s.size());
    s += kLinks[i].words;
    ranges.emplace_back(start, uint32_t(s.size()));
  }
  s += ". Both open in your browser.";

  El e = keyed(width(text(std::move(s), 15, 400, c.text), 240), "linked-text");
  // Tab reaches the text, then steps through its links; Enter opens the focused one.
  e = el_focusable(el_wrap(std::move(e), true), true);
  LinkLooks looks;
  looks.hover = LinkLook{.text = std::nullopt, .fill = c.hover, .ring = std::nullopt};
  looks.pressed = LinkLook{.text = c.on_accent, .fill = c.accent, .ring = std::nullopt};
  looks.focus = LinkLook{.text = std::nullopt, .fill = std::nullopt, .ring = c.accent, .ring_width = 2};
  for (size_t i = 0; i < ranges.size(); ++i) {
    TextSpan span;
    span.start = ranges[i].first;
    span.end = ranges[i].second;
    span.color = rgba(c.accent);
    span.underline = rgba(c.accent);
    e = el_text_span(std::move(e), span);
    e = el_text_link(std::move(e), ranges[i].first, ranges[i].second, std::string(kLinks[i].target), looks);
  }
  return el_on_link(std::move(e), Handler::make([live](Cx& cx, const Interaction& i) {
                      const auto* link = i.get_if<interaction::Link>();
                      if (!link) return kDeclined;
                      ++live->count;
                      live->last = link->url;
                      request_open_url(cx, link->url);
                      return kTaken;
                    }));
}

El linked_text(std::shared_ptr<Opened> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El page = gap(center(el_fill(column(), c.surface)), 16);
  page = el_child(std::move(page), linked_paragraph(live, c));
  const std::string line = live->count == 0 ? std::string("No link opened yet")
                                            : "Opened " + std::to_string(live->count) +
                                                  (live->count == 1 ? " time" : " times") + " · last " + live->last;
  // Room for two lines from the start, so that the links stay where they are once one opened.
  El status = el_wrap(height(width(text(line, 13, 400, c.muted), 240), 34), true);
  return el_child(std::move(page), keyed(std::move(status), "links-opened"));
}

}  // namespace
}  // namespace linked

namespace copy_options {
namespace {

struct Pasted {
  EditState field;
};

constexpr std::string_view kItems[] = {"first", "second", "third"};

// "1.  first": the number stays on screen but out of copies, which give "• first" and a blank
// line before the next item instead.
El list_item(size_t i, const StoryColors& c) {
  const std::string number = std::to_string(i + 1) + ".  ";
  El e = el_selectable(text(number + std::string(kItems[i]), 15, 400, c.text), true);
  TextSpan muted;
  muted.start = 0;
  muted.end = uint32_t(number.size());
  muted.color = linked::rgba(c.muted);
  e = el_text_span(std::move(e), muted);
  TextCopyOptions copy;
  copy.excluded.push_back(ByteRange{0, uint32_t(number.size())});
  copy.prefix = "• ";
  copy.newlines_after = 2;
  return keyed(el_text_copy(std::move(e), std::move(copy)), "copy-item-" + std::to_string(i));
}

El copy_list(std::shared_ptr<Pasted> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El page = gap(center(el_fill(column(), c.surface)), 16);
  El list = el_selection_scope(keyed(width(gap(column(), 6), 240), "copy-list"), true);
  for (size_t i = 0; i < std::size(kItems); ++i) list = el_child(std::move(list), list_item(i, c));
  page = el_child(std::move(page), std::move(list));
  page = el_child(std::move(page), width(el_wrap(text("Select the items, copy them and paste them here:", 13, 400,
                                                      c.muted), true), 240));
  El f = field(live, live->field, "copy-paste-field", "Paste here", c, 5);
  return el_child(std::move(page), std::move(f));
}

}  // namespace
}  // namespace copy_options

namespace copy_handler {
namespace {

struct Pasted {
  EditState field;
};

constexpr std::string_view kNotes[] = {"Pairing codes last ten minutes.", "The tray shows the connection.",
                                       "Logs rotate at one megabyte."};
constexpr std::string_view kSource = "— Release notes 2.4";

// A copy of the notes is a quote: each selected line behind "> ", then where it came from.
std::optional<std::string> quoted(const SelectionContent& content) {
  std::string out;
  for (const SelectedBlock& b : content.blocks) {
    if (!b.copy_text || b.copy_text->empty()) continue;
    out += "> " + *b.copy_text + "\n";
  }
  if (out.empty()) return std::nullopt;  // nothing of ours selected: the plain copy stands
  return out + std::string(kSource);
}

El notes(std::shared_ptr<Pasted> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El page = gap(center(el_fill(column(), c.surface)), 16);
  El list = el_selection_scope(keyed(width(gap(column(), 6), 260), "quoted-notes"), true);
  for (size_t i = 0; i < std::size(kNotes); ++i)
    list = el_child(std::move(list), keyed(el_selectable(text(std::string(kNotes[i]), 15, 400, c.text), true),
                                           "quoted-note-" + std::to_string(i)));
  list = el_on_copy(std::move(list), CopyHandler::make(quoted));
  page = el_child(std::move(page), std::move(list));
  page = el_child(std::move(page), width(el_wrap(text("Copy some of the notes and paste them here:", 13, 400, c.muted),
                                                 true), 260));
  El f = field(live, live->field, "quoted-paste-field", "Paste here", c, 5);
  return el_child(std::move(page), std::move(f));
}

}  // namespace
}  // namespace copy_handler

namespace rich {
namespace {

struct Rich {
  EditState field;
};

struct Line {
  std::string_view text;
  EditBlockKind kind;
  uint8_t level;
};

constexpr Line kLines[] = {
    {"Ship 2.4 on Friday with --pair: read the docs and ask Ana.", EditBlockKind::Paragraph, 0},
    {"Pairing codes", EditBlockKind::Bullet, 0},
    {"Tray icon", EditBlockKind::Bullet, 1},
    {"Check the logs", EditBlockKind::Numbered, 0},
    {"and note the time", EditBlockKind::Numbered, 0},  // goes on with the item above: kContinued
    {"Rotate the keys", EditBlockKind::Numbered, 0},
    {"Small steps, often.", EditBlockKind::Quote, 0},
    {"vantorell-connect --demo", EditBlockKind::CodeBlock, 0},
};

// The line that a Shift+Enter broke off the item before it: it keeps that item's number.
constexpr uint32_t kContinued = 4;

struct Marked {
  std::string_view words;
  EditMarkTag tag;
  std::string_view value;
};

constexpr Marked kMarks[] = {
    {"2.4", EditMarkTag::Bold, ""},         {"Friday", EditMarkTag::Italic, ""},
    {"read", EditMarkTag::Underline, ""},   {"--pair", EditMarkTag::Code, ""},
    {"the docs", EditMarkTag::Link, "https://example.com/docs"}, {"Ana", EditMarkTag::Pill, "user:ana"},
};

Rich create(uint64_t) {
  Rich r;
  std::string text;
  for (const Line& l : kLines) text += std::string(l.text) + "\n";
  text.pop_back();
  edit_set_text(r.field, text);
  r.field.rich = true;
  r.field.blocks.clear();
  for (const Line& l : kLines) r.field.blocks.push_back(EditBlock{l.kind, l.level});
  r.field.soft_breaks = {kContinued};
  for (const Marked& m : kMarks) {
    const size_t at = text.find(m.words);
    r.field.marks.push_back(EditMark{EditMarkKind{m.tag, std::string(m.value)}, at, at + m.words.size()});
  }
  edit_normalize(r.field);
  return r;
}

El rich_field(std::shared_ptr<Rich> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El page = gap(center(el_fill(column(), c.surface)), 12);
  page = el_child(std::move(page), width(el_wrap(text("Select a word and press Control+B; Tab indents a list line.", 13,
                                                      400, c.muted), true), 260));
  El f = field(live, live->field, "rich-field", "Write here", c, 10);
  return el_child(std::move(page), width(std::move(f), 260));
}

}  // namespace
}  // namespace rich

namespace spelling {
namespace {

struct Note {
  EditState field;
  bool spellcheck = true;
};

// The field's menu (a right-click) offers Spellcheck under Select All; choosing it turns the
// setting the other way.
El note(std::shared_ptr<Note> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El page = gap(center(el_fill(column(), c.surface)), 12);
  El f = field(live, live->field, "spelling-field", "Write a note", c);
  f = el_spellcheck(std::move(f), live->spellcheck, [live](Cx&, bool on) { live->spellcheck = on; });
  page = el_child(std::move(page), width(std::move(f), 260));
  return el_child(std::move(page), caption(live->spellcheck ? "Spellcheck is on" : "Spellcheck is off",
                                           "spelling-state", c));
}

}  // namespace
}  // namespace spelling

namespace render_modes {
namespace {

// The variants in the order they are listed: the classic modes, the outline modes, subpixel.
constexpr uint8_t kModes[] = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8};
constexpr float kSizes[] = {11, 14, 24};

struct Modes {
  uint8_t asked = 0;
};

std::string kind_of(uint8_t mode) {
  if (mode == 8) return "subpixel";
  if (mode >= 3 && mode <= 7) return "outline";
  return "classic";
}

std::vector<std::string> variant_names() {
  std::vector<std::string> names;
  for (uint8_t m : kModes) names.push_back("Mode " + std::to_string(m) + " · " + kind_of(m));
  return names;
}

Modes create(uint64_t variant) { return Modes{kModes[variant < std::size(kModes) ? variant : 0]}; }

El paragraphs(std::shared_ptr<Modes>, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El col = gap(pad_all(el_fill(column(), c.surface), 16), 12);
  for (float pt : kSizes) {
    const std::string size = std::to_string(int(pt));
    El p = width(el_wrap(text("At " + size + " points: the quick brown fox jumps over the lazy dog, 0123456789.", pt,
                              400, c.text),
                         true),
                 260);
    col = el_child(std::move(col), keyed(std::move(p), "render-mode-" + size));
  }
  return col;
}

std::optional<El> side(std::shared_ptr<Modes> live, bool, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  const uint8_t now = text_render_mode_in_effect();
  El col = gap(width_pct(column(), 1), 6);
  col = el_child(std::move(col), text("Render mode", 12, 500, c.muted));
  col = el_child(std::move(col), keyed(text("In effect: " + std::to_string(now) + " · " + kind_of(now), 13, 500, c.text),
                                       "render-mode-in-effect"));
  return el_child(std::move(col), caption("Asked for: " + std::to_string(live->asked), "render-mode-asked", c));
}

}  // namespace
}  // namespace render_modes

namespace inline_pictures {
namespace {

constexpr float kRadii[] = {0, 4, 10};

// An opaque square in two tones: its corners show whether the text rounds them.
Pixels square_picture(uint32_t n) {
  std::vector<uint8_t> rgba(size_t(n) * n * 4);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      uint8_t* p = &rgba[(size_t(y) * n + x) * 4];
      const bool top = y < n / 2;
      p[0] = top ? 236 : 200, p[1] = top ? 72 : 40, p[2] = top ? 40 : 24, p[3] = 255;
    }
  Pixels px = pixels_new();
  pixels_set_rgba(px, n, n, std::move(rgba));
  return px;
}

struct Thumbs {
  Pixels picture = square_picture(40);
};

El thumbs(std::shared_ptr<Thumbs> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  El col = gap(center(el_fill(column(), c.surface)), 14);
  for (float r : kRadii) {
    const std::string radius = std::to_string(int(r));
    const std::string line = "\xEF\xBF\xBC  A picture in the line, corners of " + radius;
    El e = el_text_inline_picture(text(line, 14, 400, c.text), 0, 3, live->picture, 20, r);
    col = el_child(std::move(col), keyed(std::move(e), "inline-picture-" + radius));
  }
  return col;
}

}  // namespace
}  // namespace inline_pictures

namespace live_clock {
namespace {

// A stopwatch whose digits a worker thread writes into a live text as they change; the line
// below says how often the view was built, which the ticking does not change.
struct Clock {
  std::shared_ptr<LiveValue> text = live_text_new("00:00.0");
  uint32_t builds = 0;
  std::jthread worker;
};

std::string clock_text(std::chrono::steady_clock::duration elapsed) {
  const int64_t tenths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
  char out[32];
  std::snprintf(out, sizeof out, "%02lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
  return out;
}

Clock clock_new(uint64_t) {
  Clock c;
  c.worker = std::jthread([text = c.text](std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    std::string shown = "00:00.0";
    while (!stop.stop_requested()) {
      // A frame's length: the digits move on the first frame after they change.
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      std::string now = clock_text(std::chrono::steady_clock::now() - start);
      if (now == shown) continue;
      shown = now;
      live_text_set(*text, std::move(now));
    }
  });
  return c;
}

El clock_view(std::shared_ptr<Clock> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  ++live->builds;
  El page = gap(center(el_fill(column(), c.surface)), 12);
  page = el_child(std::move(page), el_live_text(keyed(text("", 36, 600, c.text), "live-clock"), live->text, "0123456789:."));
  return el_child(std::move(page), keyed(text("View built " + std::to_string(live->builds) + (live->builds == 1 ? " time" : " times"), 12, 400, c.muted), "live-clock-builds"));
}

}  // namespace
}  // namespace live_clock

namespace font_features {
namespace {

// The variants in their listed order, each with the feature settings text it sets.
struct Feature {
  std::string_view name;
  std::string_view settings;
};
constexpr Feature kFeatures[] = {
    {"Tabular figures", "'tnum'"},
    {"Slashed zero", "'zero'"},
    {"Open digits", "'ss01'"},
    {"Fractions", "'frac'"},
};

struct Features {
  size_t variant = 0;
};

std::vector<std::string> variant_names() {
  std::vector<std::string> names;
  for (const Feature& f : kFeatures) names.emplace_back(f.name);
  return names;
}

Features create(uint64_t variant) { return Features{variant < std::size(kFeatures) ? size_t(variant) : 0}; }

// The same figures twice: in the font's own forms, then with the variant's features on.
El lines(std::shared_ptr<Features> live, ViewCx& cx) {
  const StoryColors c = story_colors(cx.dark != 0);
  const Feature& f = kFeatures[live->variant];
  constexpr std::string_view kFigures = "1/2 of 1,000 parts cost $10.69";
  El col = gap(center(el_fill(column(), c.surface)), 14);
  col = el_child(std::move(col), keyed(text(std::string(kFigures), 16, 400, c.text), "font-features-plain"));
  TextStyle style = text_style(16, 400);
  style.set_feature_settings(f.settings);
  El set = el_text_color(el_text_style(text_from_string(std::string(kFigures)), std::move(style)), c.text);
  col = el_child(std::move(col), keyed(std::move(set), "font-features-set"));
  return el_child(std::move(col), caption("Feature settings: " + std::string(f.settings), "font-features-settings", c));
}

}  // namespace
}  // namespace font_features

void text_stories(std::vector<PlaygroundStory>& out) {
  using namespace linked;
  out.push_back(live_story(LiveStoryDef<Opened>{
      .name = "Zarn/Text/Linked text",
      .render = linked_text,
  }));
  out.push_back(live_story(LiveStoryDef<copy_options::Pasted>{
      .name = "Zarn/Text/Copy options",
      .render = copy_options::copy_list,
  }));
  out.push_back(live_story(LiveStoryDef<rich::Rich>{
      .name = "Zarn/Text/Rich field",
      .create = rich::create,
      .render = rich::rich_field,
  }));
  out.push_back(live_story(LiveStoryDef<copy_handler::Pasted>{
      .name = "Zarn/Text/Copy handler",
      .render = copy_handler::notes,
  }));
  out.push_back(live_story(LiveStoryDef<spelling::Note>{
      .name = "Zarn/Text/Spellcheck",
      .render = spelling::note,
  }));
  out.push_back(live_story(LiveStoryDef<render_modes::Modes>{
      .name = "Zarn/Text/Render modes",
      .variants = render_modes::variant_names(),
      .create = render_modes::create,
      .render = render_modes::paragraphs,
      .side_column = render_modes::side,
      // The window draws its text in the story's mode while the story shows, and in its own after.
      .show_requests = [](render_modes::Modes& m, Cx& cx) { request_text_render_mode(cx, m.asked); },
      .leave_requests = [](render_modes::Modes&, Cx& cx) { request_default_text_render_mode(cx); },
  }));
  out.push_back(live_story(LiveStoryDef<inline_pictures::Thumbs>{
      .name = "Zarn/Text/Inline pictures",
      .render = inline_pictures::thumbs,
  }));
  out.push_back(live_story(LiveStoryDef<font_features::Features>{
      .name = "Zarn/Text/Font features",
      .variants = font_features::variant_names(),
      .create = font_features::create,
      .render = font_features::lines,
  }));
  out.push_back(live_story(LiveStoryDef<live_clock::Clock>{
      .name = "Zarn/Text/Live text",
      .create = live_clock::clock_new,
      .render = live_clock::clock_view,
  }));
}

}  // namespace zarn::gallery
