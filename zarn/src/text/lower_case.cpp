/*
 * Lower-cases UTF-8 text through ICU's UTF-16 string, using the root locale so that no language's
 * special casing rules apply.
 */
#include "zarn/src/text/lower_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace zarn {

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace zarn
