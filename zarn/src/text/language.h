#pragma once
// Locales of text: the user's locale from the process environment and the locale a text is
// shaped with (it decides the Han glyph forms).
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

// A language tag from LC_ALL, LC_CTYPE or LANG, the first that is set and not empty
// ("ja_JP.UTF-8" gives "ja-jp"); none for "C", "POSIX" or a value that is no tag. Tags
// longer than 12 bytes are cut to their language subtag.
std::optional<std::string> locale_from_env(const char* lc_all, const char* lc_ctype, const char* lang);

// The process's locale, read once.
const std::optional<std::string>& process_locale();

// The locale a text is shaped with: Kana decides "ja", Hangul "ko", Bopomofo "zh-TW", Han
// alone "zh-CN". The user's locale takes the place of a decided locale of the same language,
// of the Han default when it is Japanese, Korean or Chinese, and is the locale of text
// without such characters.
std::optional<std::string> text_locale(std::string_view text, const std::optional<std::string>& user_locale);

}  // namespace zarn
