/*
 * Reads decimal text in two stages: well_formed decides whether the whole text fits the accepted
 * grammar, and only then does the C library convert it in the "C" locale. Since that gate has
 * already checked the text to its end, the conversions don't ask where strtod_l or strtof_l
 * stopped.
 */
#include "zarn-base/src/number_read.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace zarn {
namespace {

bool ascii_equal_nocase(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The grammar above; strtod takes more (hexadecimal, "nan(...)", leading blanks).
bool well_formed(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string_view rest = s.substr(i);
  if (ascii_equal_nocase(rest, "inf") || ascii_equal_nocase(rest, "infinity") ||
      ascii_equal_nocase(rest, "nan"))
    return true;
  size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
  }
  // "5." and ".5" each count one digit and pass; "", "+" and "." count none.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

locale_t c_locale() {
  // Made once on first use and kept; under a locale with a decimal comma, reading "0.5" would stop
  // at the point.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::optional<double> read_decimal(std::string_view s) {
  if (!well_formed(s)) return std::nullopt;
  const std::string text(s);
  return strtod_l(text.c_str(), nullptr, c_locale());
}

std::optional<float> read_decimal_f32(std::string_view s) {
  if (!well_formed(s)) return std::nullopt;
  const std::string text(s);
  // Converts straight to float, as going through double could round twice.
  return strtof_l(text.c_str(), nullptr, c_locale());
}

}  // namespace zarn
