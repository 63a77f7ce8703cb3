/*
 * Turns the JSON of a script into a flat, time-sorted list of ScriptEvent records. parse_script
 * makes one short-lived Entry for each array element, and all of them append to the same vector.
 * Entry::parse looks first for keys that name an event by themselves, such as "focus" or "paste",
 * and hands the rest to typed, which goes by "type". The first failing entry ends the parse with
 * its message. The sort comes last, so entries may stand in any order and their records may
 * interleave.
 */
#include "zarn/src/tooling/script.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/saturate.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn-base/src/file_read.h"
#include "zarn/src/clipboard/image.h"
#include "zarn/src/tooling/total_order.h"

namespace zarn {
namespace {

using nlohmann::json;
using namespace script_kind;
using script_target::At;
using script_target::Relative;

constexpr const char* kNotArray = "script must be an array of events or {\"events\": [...]}";

// A value that is not an object has no members, so the readers built on this one need no check of
// their own.
const json* member(const json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// A member of the wrong type counts as missing: "dur": "1" gives the fallback in number_or, not an
// error.
std::optional<double> number(const json& o, const char* key) {
  const json* v = member(o, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

double number_or(const json& o, const char* key, double fallback) { return number(o, key).value_or(fallback); }

// The pointer leads into the JSON document itself, so it is good only while that document lives
// unchanged.
const std::string* text(const json& o, const char* key) {
  const json* v = member(o, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::optional<bool> boolean(const json& o, const char* key) {
  const json* v = member(o, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Press and release of one button, chosen together so that a gesture cannot mix two buttons.
struct ButtonPair {
  ScriptEventKind down, up;
};

// One entry's records, appended in the order they are made.
struct Entry {
  const json& o;
  double t;
  // Shared by all entries of the script; gesture_steps reads its size to hold the limit on the
  // whole script.
  std::vector<ScriptEvent>& out;

  // Without a target the record gets a zero offset from the last press point, which is how a
  // release lands where its press was.
  void add(ScriptEventKind kind, double at, ScriptTarget target = Relative{}) {
    out.push_back(ScriptEvent{std::move(target), std::move(kind), at});
  }
  void add(ScriptEventKind kind) { add(std::move(kind), t); }

  Status parse();
  Status physical(const std::string& chord_text);
  Status hold(const std::string& parts);
  Status file_drag();
  Status typed();
  Status key_entry(const std::string& type);
  Status ime();
  Result<ScriptTarget> target() const;
  Result<ButtonPair> button() const;
  Result<GesturePhase> phase() const;
  // An entry without a position makes no move, so the gesture happens wherever the pointer already
  // is.
  void move_to(const ScriptTarget& target) {
    if (!std::holds_alternative<Relative>(target)) add(PointerMove{}, t, target);
  }
  Status gesture_steps(std::string_view type, double dur, uint64_t& n) const;
};

Status chord_failure(const Result<KeyChord>& r) { return error(r.error()); }

// Fills only the formats that are given. The picture is read here, while parsing, so a bad path
// fails the script before any record is replayed.
Result<ClipboardContent> paste_content(const json& v) {
  ClipboardContent c;
  if (const std::string* s = text(v, "text")) c.text = *s;
  if (const std::string* s = text(v, "html")) c.html = *s;
  if (const std::string* s = text(v, "rtf")) c.rtf = *s;
  if (const std::string* path = text(v, "png")) {
    // The size is looked at before anything is read, so a huge file or a FIFO cannot stall the run.
    FileRead r = read_regular_file(*path, kMaxPasteImageBytes);
    if (const std::string* e = std::get_if<std::string>(&r)) return error("paste png " + *path + ": " + *e);
    const auto* bytes = std::get_if<std::vector<uint8_t>>(&r);
    // Decoding is only a check; the content keeps the file's own PNG bytes.
    if (!bytes || !clipboard_image_from_png(*bytes))
      return error("paste png " + *path + ": not a PNG, or over clipboard::MAX_IMAGE_BYTES");
    c.png = std::move(*bytes);
  }
  return c;
}

// The first matching key wins and the others are not looked at: an entry with both "focus" and
// "type" is a focus event. A key whose value has the wrong type is mostly passed over, so the
// search goes on to the next one.
Status Entry::parse() {
  if (std::optional<bool> f = boolean(o, "focus")) {
    add(Focus{*f});
    return {};
  }
  if (const std::string* m = text(o, "menu")) {
    add(Menu{*m});
    return {};
  }
  if (boolean(o, "reopen") == std::optional<bool>(true)) {
    add(Reopen{});
    return {};
  }
  if (const std::string* u = text(o, "open_url")) {
    add(OpenUrl{*u});
    return {};
  }
  if (const std::string* p = text(o, "physical")) return physical(*p);
  if (const std::string* h = text(o, "hold")) return hold(*h);
  if (const std::string* s = text(o, "shortcut")) {
    Result<KeyChord> chord = key_by_name(*s);
    if (!chord) return chord_failure(chord);
    add(Chord{*chord});
    return {};
  }
  // Takes a plain string as text or an object with several formats; null counts as no paste at
  // all.
  if (const json* p = member(o, "paste"); p && !p->is_null()) {
    ClipboardContent c;
    if (p->is_string()) {
      c.text = p->get<std::string>();
    } else {
      Result<ClipboardContent> r = paste_content(*p);
      if (!r) return error(r.error());
      c = std::move(*r);
    }
    add(Paste{std::move(c)});
    return {};
  }
  if (member(o, "drag_files") || member(o, "drop_files")) return file_drag();
  return typed();
}

// "cmd+space" makes three records at one time: the press, the release and an empty modifier set.
// Without the last one the replay would be left with the modifiers held. Only the press can be a
// repeat.
Status Entry::physical(const std::string& chord_text) {
  Result<KeyChord> chord = key_by_name(chord_text);
  if (!chord) return chord_failure(chord);
  const bool repeat = boolean(o, "repeat").value_or(false);
  const Modifiers m = chord_modifiers(chord->modifiers);
  add(RawKey{RawKeyPress{m, true, repeat, chord->key}});
  add(RawKey{RawKeyPress{m, false, false, chord->key}});
  if (chord->modifiers != 0) add(RawKey{RawModifiers{}});
  return {};
}

// The set replaces what was held before instead of adding to it, so "hold": "" releases
// everything. Empty parts are skipped.
Status Entry::hold(const std::string& parts) {
  Modifiers m;
  size_t start = 0;
  for (;;) {
    const size_t plus = parts.find('+', start);
    // For the last part plus is npos; the count is then far too long and substr cuts it at the end
    // of the text. After a trailing '+' start equals the size, which substr still accepts.
    const std::string_view part = std::string_view(parts).substr(start, plus - start);
    if (part.empty()) {
    } else if (part == "shift") {
      m.shift = true;
    } else if (part == "ctrl" || part == "control") {
      m.control = true;
    } else if (part == "alt" || part == "option") {
      m.alt = true;
    } else if (part == "super" || part == "win" || part == "logo") {
      m.super = true;
    } else if (part == "cmd") {
      m.command = true;
    } else {
      return error("unknown modifier " + quoted_text(part) + " in hold");
    }
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  add(RawKey{RawModifiers{m}});
  return {};
}

Status Entry::file_drag() {
  const json* drag = member(o, "drag_files");
  // Leaving needs neither paths nor a place, so it is settled before both are demanded.
  if (drag && drag->is_string() && drag->get_ref<const std::string&>() == "leave") {
    add(FileLeave{});
    return {};
  }
  const std::string name = drag ? "drag_files" : "drop_files";
  const json* paths = member(o, "paths");
  if (!paths || !paths->is_array()) return error(name + " needs \"paths\": [\"a file\", …]");
  std::vector<std::string> list;
  for (const json& p : *paths) {
    if (!p.is_string()) return error(name + ": paths are strings");
    list.push_back(p.get<std::string>());
  }
  ScriptTarget where;
  // An element key wins over "at" when both are given.
  if (const std::string* k = text(o, "key")) {
    where = script_target::Key{*k};
  } else if (const json* at = member(o, "at"); at && at->is_array() && at->size() == 2 && (*at)[0].is_number() &&
                                                  (*at)[1].is_number()) {
    where = At{(*at)[0].get<float>(), (*at)[1].get<float>()};
  } else {
    return error(name + " needs \"at\": [x, y] or \"key\"");
  }
  add(FileHover{list}, t, where);
  // A drop is a hover first and then the release of the same paths at the same place, "hover"
  // seconds later. A negative delay becomes 0, and the stable sort then still keeps the hover in
  // front. With "drag_files" present there is no drop.
  if (!drag) add(FileDrop{std::move(list)}, t + std::max(number_or(o, "hover", 0), 0.0), where);
  return {};
}

// A key wins over coordinates, and x without y counts as no position. There is no failing branch,
// which is why typed takes the value unchecked.
Result<ScriptTarget> Entry::target() const {
  if (const std::string* k = text(o, "key")) return ScriptTarget{script_target::Key{*k}};
  std::optional<double> x = number(o, "x"), y = number(o, "y");
  if (x && y) return ScriptTarget{At{float(*x), float(*y)}};
  return ScriptTarget{Relative{}};
}

// Primary and secondary have record types of their own; the other buttons share ButtonDown and
// ButtonUp with a number.
Result<ButtonPair> Entry::button() const {
  const std::string* b = text(o, "button");
  const std::string name = b ? *b : "primary";
  if (name == "primary") return ButtonPair{PrimaryDown{}, PrimaryUp{}};
  if (name == "secondary") return ButtonPair{SecondaryDown{}, SecondaryUp{}};
  if (name == "middle") return ButtonPair{ButtonDown{2}, ButtonUp{2}};
  if (name == "back") return ButtonPair{ButtonDown{3}, ButtonUp{3}};
  if (name == "forward") return ButtonPair{ButtonDown{4}, ButtonUp{4}};
  return error("unknown button " + name);
}

// Without a phase the step counts as one in the middle of a gesture.
Result<GesturePhase> Entry::phase() const {
  const std::string* p = text(o, "phase");
  const std::string name = p ? *p : "moved";
  if (name == "began") return GesturePhase::Began;
  if (name == "moved") return GesturePhase::Moved;
  if (name == "ended") return GesturePhase::Ended;
  return error("unknown gesture phase " + name + "; use began, moved or ended");
}

// ⌈120 × dur⌉ steps, refused past the limits before anything is made.
Status Entry::gesture_steps(std::string_view type, double dur, uint64_t& n) const {
  // 0.3 s gives 36 steps, 0.01 s gives ⌈1.2⌉ = 2. The limit is compared as a double, before the
  // cast, so a huge duration is refused rather than cut to the integer range.
  const double steps = std::ceil(120.0 * dur);
  if (!(steps <= double(kMaxGestureSteps)))
    return error("a \"" + std::string(type) + "\" of " + shortest_text(dur) + " s would make more than " +
                 std::to_string(kMaxGestureSteps) + " steps");
  n = saturate_cast<uint64_t>(steps);
  // out already holds the records of the earlier entries, so many gestures that are each allowed
  // can still be refused together.
  if (out.size() + n > kMaxScriptRecords)
    return error("a \"" + std::string(type) + "\" of " + shortest_text(dur) + " s would take the script past " +
                 std::to_string(kMaxScriptRecords) + " records");
  return {};
}

// Keeps dur above zero and the step count at 2 or more, so the gestures can divide by both.
double at_least_10ms(double dur) { return dur >= 0.01 ? dur : 0.01; }  // NaN too

// Eases in and out: 0.25 gives 0.15625, 0.5 gives 0.5, and 1 gives exactly 1, so a gesture ends on
// its full distance.
float smoothstep(float p) { return p * p * (3 - 2 * p); }

// Without a "type" the entry is a tap, so {} is a primary tap at time 0 at the last press point.
Status Entry::typed() {
  const std::string* type_text = text(o, "type");
  const std::string type = type_text ? *type_text : "tap";
  if (type == "shortcut") {
    const std::string* chord = text(o, "chord");
    if (!chord) return error("a \"shortcut\" event needs a \"chord\", like \"cmd+space\"");
    Result<KeyChord> c = key_by_name(*chord);
    if (!c) return chord_failure(c);
    add(Chord{*c});
    return {};
  }
  Result<ScriptTarget> where_r = target();
  const ScriptTarget where = *where_r;
  Result<ButtonPair> pair = button();
  // Checked ahead of the types below, so an unknown button refuses even an entry that uses none,
  // such as a scroll.
  if (!pair) return error(pair.error());
  const ButtonPair& b = *pair;

  if (type == "tap" || type == "click") {
    // Move and press share one time; the stable sort keeps the move first, so the pointer is in
    // place when the button goes down.
    add(PointerMove{}, t, where);
    add(b.down, t, where);
    add(b.up, t + number_or(o, "hold", 0.08));
    return {};
  }
  if (type == "down") {
    add(PointerMove{}, t, where);
    add(b.down, t, where);
    return {};
  }
  if (type == "up") {
    add(b.up, t, where);
    return {};
  }
  if (type == "move") {
    add(PointerMove{}, t, where);
    return {};
  }
  if (type == "drag") {
    const double dx = number_or(o, "dx", 0), dy = number_or(o, "dy", 0);
    const double dur = at_least_10ms(number_or(o, "dur", 0.3));
    uint64_t n = 0;
    if (Status s = gesture_steps(type, dur, n); !s) return s;
    add(PointerMove{}, t, where);
    add(b.down, t, where);
    // Each move gives the whole offset from the press point, not the change since the last move.
    // With dx 100 and dur 0.3, step 9 of 36 comes at t + 0.075 with an offset of 15.625.
    for (uint64_t i = 1; i <= n; ++i) {
      const float s = smoothstep(float(i) / float(n));
      add(PointerMove{}, t + dur * double(i) / double(n), Relative{float(dx * s), float(dy * s)});
    }
    // Let go 20 ms after the last move, at the same offset.
    add(b.up, t + dur + 0.02, Relative{float(dx), float(dy)});
    return {};
  }
  if (type == "double-tap" || type == "double-click" || type == "triple-click") {
    const int clicks = type == "triple-click" ? 3 : 2;
    const double hold = number_or(o, "hold", 0.06), gap = number_or(o, "gap", 0.15);
    // Each press must come after the release before it. The defaults put the presses 0.15 s apart;
    // a hold of 0.3 stretches that to 0.31.
    const double step = std::max(gap, hold + 0.01);
    for (int k = 0; k < clicks; ++k) {
      const double at = t + k * step;
      add(PointerMove{}, at, where);
      add(PrimaryDown{}, at, where);
      add(PrimaryUp{}, at + hold);
    }
    return {};
  }
  if (type == "secondary-down") {
    add(SecondaryDown{}, t, where);
    return {};
  }
  if (type == "secondary-up") {
    add(SecondaryUp{}, t, where);
    return {};
  }
  if (type == "secondary-click") {
    add(SecondaryDown{}, t, where);
    // Unlike a tap's release this one names the place again, as no move record comes first.
    add(SecondaryUp{}, t + number_or(o, "hold", 0.08), where);
    return {};
  }
  if (type == "scroll") {
    const float dx = float(number_or(o, "dx", 0)), dy = float(number_or(o, "dy", 0));
    const double dur = at_least_10ms(number_or(o, "dur", 0.2));
    uint64_t n = 0;
    if (Status s = gesture_steps(type, dur, n); !s) return s;
    add(PointerMove{}, t, where);
    float px = 0, py = 0;
    for (uint64_t i = 1; i <= n; ++i) {
      const float p = float(i) / float(n);
      // Fast at first and slowing to a stop: halfway through the time 0.75 of the distance is
      // done.
      const float e = (2 - p) * p;
      const float cx = e * dx, cy = e * dy;
      // Scroll records are changes, unlike those of a drag, so the previous total is taken off.
      // With dy 100 over 24 steps the first is about 8.16 and the last about 0.17.
      add(ScrollStep{cx - px, cy - py}, t + dur * double(i) / double(n), where);
      px = cx;
      py = cy;
    }
    // The fling starts at half the mean speed of the scroll: dy 100 in 0.2 s gives 250 per second.
    // The extra 0.0001 s sorts it behind the last step.
    if (boolean(o, "fling").value_or(false))
      add(Fling{0.5f * dx / float(dur), 0.5f * dy / float(dur)}, t + dur + 0.0001, where);
    return {};
  }
  if (type == "fling") {
    // The vertical speed is read from "v", the horizontal one from "vx".
    add(Fling{float(number_or(o, "vx", 0)), float(number_or(o, "v", 0))}, t, where);
    return {};
  }
  if (type == "wheel") {
    Result<GesturePhase> p = phase();
    if (!p) return error(p.error());
    move_to(where);
    add(Wheel{float(number_or(o, "dx", 0)), float(number_or(o, "dy", 0)), *p, script_modifiers(o),
              boolean(o, "precise").value_or(true)},
        t, where);
    return {};
  }
  if (type == "magnify" || type == "rotate") {
    Result<GesturePhase> p = phase();
    if (!p) return error(p.error());
    move_to(where);
    if (type == "magnify")
      add(Magnify{float(number_or(o, "delta", 0)), *p}, t, where);
    else
      add(Rotate{float(number_or(o, "degrees", 0)), *p}, t, where);
    return {};
  }
  if (type == "smart-magnify") {
    move_to(where);
    add(SmartMagnify{}, t, where);
    return {};
  }
  if (type == "resize") {
    const double dw = number_or(o, "dw", 0), dh = number_or(o, "dh", 0);
    const double dur = at_least_10ms(number_or(o, "dur", 0.3));
    uint64_t n = 0;
    if (Status s = gesture_steps(type, dur, n); !s) return s;
    // Starts at 0, unlike drag and scroll, so a resize makes n + 1 records, the first with no
    // change in size. Each one holds the total change so far.
    for (uint64_t i = 0; i <= n; ++i) {
      const float s = smoothstep(float(i) / float(n));
      add(WindowResize{float(dw * s), float(dh * s)}, t + dur * double(i) / double(n));
    }
    return {};
  }
  if (type == "key" || type == "key-up") return key_entry(type);
  if (type == "type") {
    const std::string* s = text(o, "text");
    const double every = number_or(o, "every", 0.035);
    // No text to type makes no records and is not an error.
    if (!s) return {};
    size_t k = 0;
    // i counts bytes and k characters, so a character of several bytes is one key press and takes
    // one interval. In "é!" the first press holds two bytes and the second comes at t + 0.035.
    for (size_t i = 0; i < s->size(); ++k) {
      const size_t from = i;
      utf8_next(*s, i);
      add(KeyDown{key::Text{WipingString(s->substr(from, i - from))}, Modifiers{}, false}, t + double(k) * every);
    }
    return {};
  }
  if (type == "ime") return ime();
  if (type == "paste") {
    // The formats are read from the entry itself here, where the "paste" key has them in an object
    // of its own.
    Result<ClipboardContent> c = paste_content(o);
    if (!c) return error(c.error());
    add(Paste{std::move(*c)});
    return {};
  }
  if (type == "mark") {
    const std::string* name = text(o, "name");
    if (!name || name->empty()) return error("a mark needs a \"name\"");
    add(Mark{*name}, t, where);
    return {};
  }
  if (type == "menu-pick") {
    const std::string* id = text(o, "id");
    if (!id) return error("menu-pick needs an \"id\"");
    add(MenuAnswer{*id});
    return {};
  }
  if (type == "menu-cancel") {
    add(MenuAnswer{});
    return {};
  }
  if (type == "file-dialog") {
    const std::string* path = text(o, "path");
    // A missing path is an error and not a cancel, so a forgotten member cannot pass for the
    // user's refusal.
    if (!path) return error("file-dialog needs a \"path\" (file-dialog-cancel cancels)");
    add(script_kind::FileDialogAnswer{*path});
    return {};
  }
  if (type == "file-dialog-cancel") {
    add(script_kind::FileDialogAnswer{});
    return {};
  }
  if (type == "microphone") {
    const std::string* path = text(o, "path");
    if (!path || path->empty()) return error("a \"microphone\" event needs a \"path\" to record to");
    add(Microphone{MicrophoneRequest::Start, *path});
    return {};
  }
  // Requests that need no file; only the start, handled above, names one.
  static constexpr std::pair<const char*, MicrophoneRequest> kMicrophoneRequests[] = {
      {"microphone-pause", MicrophoneRequest::Pause},
      {"microphone-resume", MicrophoneRequest::Resume},
      {"microphone-stop", MicrophoneRequest::Stop},
      {"microphone-cancel", MicrophoneRequest::Cancel}};
  for (const auto& [name, request] : kMicrophoneRequests) {
    if (type != name) continue;
    add(Microphone{request, {}});
    return {};
  }
  return error("unknown event type " + type);
}

// With "code" the record carries the logical and the physical key together, and "key" adds the
// physical release at the same time. Without it "key" makes just a press, and the release needs a
// "key-up" entry.
Status Entry::key_entry(const std::string& type) {
  const std::string* name_text = text(o, "name");
  const std::string name = name_text ? *name_text : "";
  const Modifiers m = script_modifiers(o);
  Key k;
  // With command held, a name of one byte becomes a Command key in lower case: "S" (83) becomes
  // "s" (115). Longer names, including a single non-ASCII character, go through the name lookup.
  if (name.size() == 1 && m.command) {
    char c = name[0];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    k = key::Command{char32_t(static_cast<unsigned char>(c))};
  } else if (std::optional<Key> named = logical_key_by_name(name)) {
    k = std::move(*named);
  } else {
    return error("unknown key " + name);
  }
  const bool repeat = boolean(o, "repeat").value_or(false);
  if (const std::string* code_text = text(o, "code")) {
    Result<KeyChord> code = key_by_name(*code_text);
    if (!code) return chord_failure(code);
    const std::optional<char32_t> base = script_base_char(o, name, m);
    if (type == "key") {
      add(KeyWithCode{k, m, RawKeyPress{m, true, repeat, code->key}, base});
      add(RawKey{RawKeyPress{m, false, false, code->key}});
    } else {
      add(KeyWithCode{k, m, RawKeyPress{m, false, false, code->key}, base});
    }
    return {};
  }
  if (type == "key")
    add(KeyDown{std::move(k), m, repeat});
  else
    add(KeyUp{std::move(k), m});
  return {};
}

// A cursor element: a non-negative integer (a fraction or a negative number counts as missing).
std::optional<uint64_t> ime_cursor_entry(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  // The JSON parser stores non-negative integers as unsigned, but a document built in code may
  // hold them as signed.
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return uint64_t(v.get<int64_t>());
  return std::nullopt;
}

// A commit wins over a preedit in the same entry.
Status Entry::ime() {
  if (const std::string* c = text(o, "commit")) {
    add(ImeCommit{*c});
    return {};
  }
  if (const std::string* p = text(o, "preedit")) {
    std::optional<std::pair<uint64_t, uint64_t>> cursor;
    // The cursor is taken whole or not at all: [1, 2.5] leaves the preedit without one and is no
    // error. Elements past the second are ignored.
    if (const json* c = member(o, "cursor"); c && c->is_array() && c->size() >= 2) {
      std::optional<uint64_t> a = ime_cursor_entry((*c)[0]), b = ime_cursor_entry((*c)[1]);
      if (a && b) cursor = std::pair{*a, *b};
    }
    add(ImePreedit{*p, cursor});
    return {};
  }
  return error("an ime event needs a \"commit\" or a \"preedit\" (\"\" ends a composition)");
}

}  // namespace

// Whatever is not an array in the end is refused by parse_script, not here.
json script_events_value(const json& doc) {
  if (!doc.is_object()) return doc;
  auto it = doc.find("events");
  return it == doc.end() ? json::array() : *it;
}

Result<std::vector<ScriptEvent>> parse_script(const json& events) {
  if (!events.is_array()) return error(kNotArray);
  std::vector<ScriptEvent> out;
  for (const json& e : events) {
    // The entry refers to e and out and lives for one pass of the loop. A missing "t" means the
    // start of the run.
    Entry entry{e, number_or(e, "t", 0), out};
    if (Status s = entry.parse(); !s) return error(s.error());
  }
  // Must be stable: a move, a press and a release made for one time depend on the order they were
  // added in. A total order also gives the sort a consistent comparison for every double.
  std::stable_sort(out.begin(), out.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return total_order_less(a.t, b.t); });
  return out;
}

// One moment per record, in the same order, so an index into one list fits the other.
std::vector<ScriptMoment> script_moments(const std::vector<ScriptEvent>& events) {
  std::vector<ScriptMoment> out;
  out.reserve(events.size());
  for (const ScriptEvent& e : events) {
    ScriptMoment m{e.t, std::nullopt};
    if (const auto* mark = std::get_if<Mark>(&e.kind)) m.mark = mark->name;
    out.push_back(std::move(m));
  }
  return out;
}

bool script_event_is_input(const ScriptEvent& e) {
  return !std::holds_alternative<Mark>(e.kind) && !std::holds_alternative<Microphone>(e.kind);
}

}  // namespace zarn
