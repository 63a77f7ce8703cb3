/*
 * Chooses the locale that text is shaped with. process_locale takes the user's from the
 * environment once; text_locale scans a text for characters that reveal its language and weighs
 * that against the user's locale.
 */
#include "zarn/src/text/language.h"

#include <cstdint>
#include <cstdlib>

#include "text_engine/src/fonts/collection.h"

namespace zarn {

namespace {

// Decodes one UTF-8 character at i (invalid bytes give U+FFFD and advance by one).
uint32_t next_char(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The number of bytes that follow the lead byte, or 99 if it cannot start a character.
  size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
  if (n == 99 || s.size() - i <= n) {
    ++i;
    return c < 0x80 ? c : 0xfffd;
  }
  // Keeps the lead byte's payload bits: E3 81 82 starts with 3 and ends as U+3042.
  uint32_t cp = n == 0 ? c : c & (0x3f >> n);
  for (size_t k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  i += n + 1;
  return cp;
}

bool in(uint32_t c, uint32_t a, uint32_t b) { return c >= a && c <= b; }

std::string_view language_of(std::string_view tag) { return tag.substr(0, tag.find('-')); }

}  // namespace

std::optional<std::string> locale_from_env(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* v = nullptr;
  for (const char* c : {lc_all, lc_ctype, lang}) {
    if (c && *c) {
      v = c;
      break;
    }
  }
  if (!v) return std::nullopt;
  std::string_view s = v;
  // Drops the encoding and modifier first, so "C.UTF-8" is recognised as "C" below.
  s = s.substr(0, s.find_first_of(".@"));
  if (s == "C" || s == "POSIX" || s.empty()) return std::nullopt;
  std::string tag = text_engine::normalize_locale(s);
  if (tag.empty()) return std::nullopt;
  if (tag.size() > 12) tag = std::string(language_of(tag));
  return tag;
}

const std::optional<std::string>& process_locale() {
  // Later changes to the environment are not seen.
  static const std::optional<std::string> locale =
      locale_from_env(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return locale;
}

std::optional<std::string> text_locale(std::string_view text, const std::optional<std::string>& user) {
  std::optional<std::string> decided;
  bool han = false;
  // Stops at the first deciding character. Han does not stop it, because Kana or Hangul may still
  // follow.
  for (size_t i = 0; i < text.size() && !decided;) {
    uint32_t c = next_char(text, i);
    if (c < 0x80) continue;
    if (in(c, 0x3041, 0x30ff) || in(c, 0x31f0, 0x31ff) || in(c, 0xff66, 0xff9f)) {
      decided = "ja";
    } else if (in(c, 0x1100, 0x11ff) || in(c, 0x3130, 0x318f) || in(c, 0xa960, 0xa97f) || in(c, 0xac00, 0xd7af) ||
               in(c, 0xd7b0, 0xd7ff)) {
      decided = "ko";
    } else if (in(c, 0x3100, 0x312f) || in(c, 0x31a0, 0x31bf)) {
      decided = "zh-TW";
    } else if (in(c, 0x3400, 0x4dbf) || in(c, 0x4e00, 0x9fff) || in(c, 0xf900, 0xfaff) || in(c, 0x20000, 0x3ffff)) {
      han = true;
    }
  }
  std::string_view user_lang = user ? language_of(*user) : std::string_view();
  if (decided) {
    // Keeps the user's more specific tag: "ja-jp" is returned where the text decided "ja".
    if (!user_lang.empty() && user_lang == language_of(*decided)) return user;
    return decided;
  }
  if (han) {
    if (user_lang == "ja" || user_lang == "ko" || user_lang == "zh") return user;
    return std::string("zh-CN");
  }
  return user;
}

}  // namespace zarn
