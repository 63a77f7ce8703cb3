/*
 * Turns an edit state into what its field draws: its own text, or bullets while it is secure and
 * not revealed. edit_shows_mask makes that choice for the display text, the range mapping and,
 * outside a composition, the caret, so they agree. Offsets come in as bytes of the real text and
 * leave as bytes of the shown one, where a bullet takes three.
 */
#include "zarn/src/edit/secure_display.h"

#include <algorithm>

namespace zarn {

namespace {

constexpr std::string_view kBullet = "\xE2\x80\xA2";
constexpr uint64_t kFixedMaskBytes = 12 * kBullet.size();

size_t code_points(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Characters before `offset` (clamped to the text), three bytes of bullets each.
uint64_t masked_offset(const EditState& e, uint64_t offset) {
  const std::string_view t = e.text.view();
  // The fixed mask has two caret places, 0 and its end at 12 * 3 = 36 bytes.
  if (e.mask_mode == kMaskFixed) return t.empty() || offset == 0 ? 0 : kFixedMaskBytes;
  offset = std::min<uint64_t>(offset, t.size());
  return code_points(t.substr(0, offset)) * kBullet.size();
}

uint64_t char_start(std::string_view t, uint64_t i) {
  i = std::min<uint64_t>(i, t.size());
  while (i > 0 && i < t.size() && (uint8_t(t[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string secure_bullets(size_t n) {
  std::string s;
  s.reserve(n * kBullet.size());
  for (size_t i = 0; i < n; ++i) s.append(kBullet);
  return s;
}

std::string secure_mask_of(std::string_view text, uint8_t mask_mode) {
  if (mask_mode == kMaskFixed) return text.empty() ? std::string() : secure_bullets(12);
  return secure_bullets(code_points(text));
}

WipingString secure_display_text(const EditState& e) {
  if (!edit_shows_mask(e)) return e.text;
  return WipingString(secure_mask_of(e.text, e.mask_mode));
}

void edit_conceal_secure(EditState& e) {
  if (!e.secure) return;
  // Must be cleared first: while it is set, secure_display_text returns the plain text, and that
  // would be kept.
  e.reveal = 0;
  e.text = secure_display_text(e);
}

bool edit_shows_mask(const EditState& e) { return e.secure && !e.reveal; }

uint64_t edit_secure_display_offset(const EditState& e, uint64_t display_len) {
  const std::string_view t = e.text.view();
  uint64_t at;
  if (e.composition) {
    const uint64_t start = char_start(t, std::min(e.anchor, e.caret));
    // Without a caret of its own the composition puts it at its end; with length 6, a caret of 9
    // is cut to 6.
    const uint64_t inside = e.composition->caret ? std::min(*e.composition->caret, e.composition->length)
                                                 : e.composition->length;
    at = start + inside;
  } else if (edit_shows_mask(e)) {
    at = masked_offset(e, e.caret);
  } else {
    at = std::min<uint64_t>(e.caret, t.size());
  }
  return std::min(at, display_len);
}

std::pair<uint64_t, uint64_t> edit_secure_mask_range(const EditState& e, uint64_t start, uint64_t end) {
  if (!edit_shows_mask(e)) return {start, end};
  if (e.mask_mode == kMaskFixed) {
    // Twelve bullets stand for the whole text: any part of it selects all of them.
    return start < end && !e.text.view().empty() ? std::pair<uint64_t, uint64_t>{0, kFixedMaskBytes}
                                                  : std::pair<uint64_t, uint64_t>{0, 0};
  }
  // In "aéb", bytes 1 to 3 (the "é") follow one and two code points, so they map to 3 and 6.
  return {masked_offset(e, start), masked_offset(e, end)};
}

}  // namespace zarn
