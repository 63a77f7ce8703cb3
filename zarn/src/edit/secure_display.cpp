#include "zarn/src/edit/secure_display.h"

namespace zarn {

namespace {

constexpr std::string_view kBullet = "\xE2\x80\xA2";

size_t code_points(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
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
  if (!e.secure || e.reveal) return e.text;
  return WipingString(secure_mask_of(e.text, e.mask_mode));
}

void edit_conceal_secure(EditState& e) {
  if (!e.secure) return;
  e.reveal = 0;
  e.text = secure_display_text(e);
}

}  // namespace zarn
