/*
 * Turns script input into keycap labels and ripples and runs a separate runtime that draws them.
 * Pushes only add to or merge into the lists of a ToolOverlay; overlay_input_tick then drops what
 * has expired, compares the rest with the state last shown and asks for a rebuild when they
 * differ. The view reads that shown state through a pointer to the ToolOverlay. Pushes and ticks
 * must use the same script clock, since merging and expiry both compare times.
 */
#include "zarn/src/tooling/overlay.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <utility>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/el/recording_overlay.h"
#include "zarn/src/runtime/frame_turn.h"

namespace zarn {
namespace {

std::string modifier_symbols(bool ctrl, bool alt, bool shift, bool logo) {
  std::string s;
  if (ctrl) s += "⌃";
  if (alt) s += "⌥";
  if (shift) s += "⇧";
  if (logo) s += "⌘";
  return s;
}

// The first character upper-cased (its simple mapping), the rest unchanged.
std::string capitalised(std::string_view s) {
  if (s.empty()) return {};
  size_t i = 0;
  const char32_t first = utf8_next(s, i);
  std::string out;
  append_utf8(out, char32_t(u_toupper(UChar32(first))));
  out += s.substr(i);
  return out;
}

// Empty for a key without a label of its own, which includes key::Text: keycap_label handles typed
// text before it calls this.
std::string key_text(const Key& k) {
  if (std::holds_alternative<key::Enter>(k)) return "↩";
  if (std::holds_alternative<key::Backspace>(k)) return "⌫";
  if (std::holds_alternative<key::Delete>(k)) return "⌦";
  if (std::holds_alternative<key::Left>(k)) return "←";
  if (std::holds_alternative<key::Right>(k)) return "→";
  if (std::holds_alternative<key::Up>(k)) return "↑";
  if (std::holds_alternative<key::Down>(k)) return "↓";
  if (std::holds_alternative<key::Home>(k)) return "↖";
  if (std::holds_alternative<key::End>(k)) return "↘";
  if (std::holds_alternative<key::PageUp>(k)) return "⇞";
  if (std::holds_alternative<key::PageDown>(k)) return "⇟";
  if (std::holds_alternative<key::Insert>(k)) return "Ins";
  if (std::holds_alternative<key::PrintScreen>(k)) return "PrtSc";
  if (std::holds_alternative<key::ScrollLock>(k)) return "ScrLk";
  if (std::holds_alternative<key::Pause>(k)) return "Pause";
  if (std::holds_alternative<key::Escape>(k)) return "⎋";
  if (std::holds_alternative<key::Tab>(k)) return "⇥";
  if (std::holds_alternative<key::ContextMenu>(k)) return "≣";
  if (const auto* f = std::get_if<key::Function>(&k)) return "F" + std::to_string(f->number);
  if (const auto* c = std::get_if<key::Command>(&k)) {
    if (c->character == U' ') return "␣";
    std::string s;
    append_utf8(s, c->character);
    return capitalised(s);
  }
  // Modifiers other than Fn add no text, as their symbols come from the event's modifier set.
  if (const auto* m = std::get_if<key::Modifier>(&k)) return m->modifier == ModifierKey::Fn ? "fn" : "";
  return {};
}

size_t characters(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) utf8_next(s, i);
  return n;
}

std::string repeated(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Ids are compared too, so a new keycap with the same text counts as a change. The size test comes
// first because this form of std::equal would read past the end of a shorter b.
bool same_labels(const std::vector<KeyCapEntry>& a, const std::vector<KeyCapEntry>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const KeyCapEntry& x, const KeyCapEntry& y) {
           return x.id == y.id && x.label == y.label;
         });
}

bool same_ripples(const std::vector<RippleEntry>& a, const std::vector<RippleEntry>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const RippleEntry& x, const RippleEntry& y) {
           return x.id == y.id && x.x == y.x && x.y == y.y;
         });
}

}  // namespace

std::unique_ptr<ToolOverlay> construct_overlay_runtime(std::optional<OverlayCorner> corner, KeysTheme theme,
                                                      bool ripples, float width, float height, float scale) {
  auto o = std::make_unique<ToolOverlay>();
  o->text = std::make_unique<TextState>(register_text_fonts({}, FamilyPair{"Inter", "Inter"}));
  o->text->locale.reset();
  o->runtime = std::make_unique<Runtime>();
  Runtime& rt = *o->runtime;
  // A plain pointer into the overlay. ToolOverlay declares text before runtime, so the runtime is
  // destroyed first.
  rt.build.text = o->text.get();
  rt.request.viewport_w = width;
  rt.request.viewport_h = height;
  rt.request.scale = scale < 1 ? 1 : scale;
  rt.request.caption.caption_mode = 2;  // no window frame of its own
  rt.painting.linear_blend = true;      // as the window's frame it is drawn over
  o->theme = theme;
  if (corner) {
    o->keycaps.emplace();
    o->shown.corner = *corner;
  }
  if (ripples) o->ripples.emplace();
  // The view keeps this address, so the ToolOverlay must stay in its heap allocation: moving the
  // unique_ptr is fine, moving the object out is not.
  ToolOverlay* self = o.get();
  rt.request.root_view = [self](void*, ViewCx& cx) { return recording_overlay_view(self->shown, &cx); };
  return o;
}

// Only the last keycap can take a merge, and only when it is of the same kind and at most 1 s old.
// A merge keeps the id and renews the time, so text typed at 0, 0.8 and 1.7 s stays one keycap
// although it spans more than a second.
void keycap_list_push(KeycapList& list, std::string label, bool is_text, double at) {
  if (!list.caps.empty()) {
    Keycap& last = list.caps.back();
    if (at - last.at <= kKeycapMerge && last.is_text == is_text) {
      if (is_text) {
        last.label += label;
        last.at = at;
        return;
      }
      // A different label falls through to a keycap of its own: ⌃C, ⌃V, ⌃C makes three, while ⌃C
      // twice makes one with count 2.
      if (label == last.label) {
        ++last.count;
        last.at = at;
        return;
      }
    }
  }
  list.caps.push_back(Keycap{std::move(label), list.next_id++, at, 1, is_text});
}

std::optional<std::pair<std::string, bool>> keycap_label(const KeyEvent& e) {
  const Modifiers& m = e.modifiers;
  if (const auto* mod = std::get_if<key::Modifier>(&e.key); mod && !mod->pressed) return std::nullopt;
  // The command modifier is drawn as ⌃, the same as control; ⌘ stands for super alone. A
  // key::Command press of s with shift therefore reads ⌃⇧S.
  const bool command = m.command || std::holds_alternative<key::Command>(e.key);
  const std::string symbols = modifier_symbols(command || m.control, m.alt, m.shift, m.super);
  if (const auto* t = std::get_if<key::Text>(&e.key)) {
    const std::string text(t->text.view());
    // Shift is left out of the test because the text already carries its effect: a typed A stays
    // text, without ⇧.
    if (!m.command && !m.alt && !m.control && !m.super) return std::pair{text, true};
    return std::pair{symbols + (text == " " ? std::string("␣") : capitalised(text)), false};
  }
  return std::pair{symbols + key_text(e.key), false};
}

std::string chord_label(const KeyChord& chord) {
  const std::string trigger = chord_trigger_text(chord);
  // The part after the last plus is the key's name: "ctrl+shift+pageup" gives "pageup", and the
  // label becomes ⌃⇧⇞.
  const size_t plus = trigger.rfind('+');
  const std::string name = plus == std::string::npos ? trigger : trigger.substr(plus + 1);
  static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
      {"up", "↑"},        {"down", "↓"},        {"left", "←"},          {"right", "→"},
      {"home", "↖"},      {"end", "↘"},         {"insert", "Ins"},      {"space", "␣"},
      {"pageup", "⇞"},    {"pagedown", "⇟"},    {"tab", "⇥"},           {"enter", "↩"},
      {"escape", "⎋"},    {"backspace", "⌫"},   {"delete", "⌦"}};
  const std::string_view shown = key_display_name(name);
  std::string text = shown != name ? std::string(shown) : capitalised(name);
  for (const auto& [n, t] : kTexts)
    if (n == name) text = std::string(t);
  const uint8_t b = chord.modifiers;
  return modifier_symbols(b & chord_bit::kCtrl, b & chord_bit::kAlt, b & chord_bit::kShift, b & chord_bit::kSuper) +
         text;
}

void keycaps_push_key(ToolOverlay& o, const KeyEvent& e, double at) {
  if (!o.keycaps) return;
  if (std::optional<std::pair<std::string, bool>> l = keycap_label(e))
    keycap_list_push(*o.keycaps, std::move(l->first), l->second, at);
}

void keycaps_push_chord(ToolOverlay& o, const KeyChord& chord, double at) {
  if (o.keycaps) keycap_list_push(*o.keycaps, chord_label(chord), false, at);
}

void ripple_push(ToolOverlay& o, float x, float y, double at) {
  if (o.ripples) o.ripples->push_back(Ripple{o.next_ripple++, x, y, at});
}

std::string keycap_display_text(const Keycap& cap) {
  if (cap.is_text) {
    const size_t n = characters(cap.label);
    // Only text made up entirely of blanks turns into ␣; a space between letters is kept as it is.
    if (trim_white_space(cap.label).empty()) return repeated("␣", std::min(n, kTypedChars));
    if (n > kTypedChars) {
      size_t i = 0;
      // Skips whole characters so the cut cannot split a UTF-8 sequence: of 30 characters, 6 are
      // passed over and the last 24 follow the ellipsis.
      for (size_t skip = n - kTypedChars; skip > 0; --skip) utf8_next(cap.label, i);
      return "…" + cap.label.substr(i);
    }
    return cap.label;
  }
  if (cap.count >= 2) return cap.label + " ×" + std::to_string(cap.count);
  return cap.label;
}

Runtime& overlay_input_tick(ToolOverlay& o, uint8_t frame_dark, double time, double step) {
  // An explicit theme overrides the frame's tone; otherwise frame_dark is passed on, including 2
  // for undecided.
  const uint8_t dark = o.theme == KeysTheme::Light ? 0 : o.theme == KeysTheme::Dark ? 1 : frame_dark;
  std::vector<KeyCapEntry> labels;
  if (o.keycaps) {
    std::erase_if(o.keycaps->caps, [&](const Keycap& c) { return time - c.at >= kKeycapLife; });
    const auto& caps = o.keycaps->caps;
    // Starts at the third keycap from the end: with 5 it starts at index 2. The min keeps the
    // unsigned subtraction from wrapping when there are fewer than 3.
    for (size_t i = caps.size() - std::min(caps.size(), kKeycapsShown); i < caps.size(); ++i)
      labels.push_back(KeyCapEntry{caps[i].id, keycap_display_text(caps[i])});
  }
  std::vector<RippleEntry> ripples;
  if (o.ripples) {
    std::erase_if(*o.ripples, [&](const Ripple& r) { return time - r.at >= kRippleLife; });
    for (const Ripple& r : *o.ripples) ripples.push_back(RippleEntry{r.id, r.x, r.y});
  }
  if (!same_labels(labels, o.shown.key_caps) || !same_ripples(ripples, o.shown.ripples) || dark != o.shown.dark) {
    o.shown.key_caps = std::move(labels);
    o.shown.ripples = std::move(ripples);
    o.shown.dark = dark;
    o.runtime->rebuild_needed = true;  // the next turn builds the view from the new state
  }
  frame_turn(*o.runtime, 0, step);
  return *o.runtime;
}

}  // namespace zarn
