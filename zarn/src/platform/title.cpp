#include "zarn/src/platform/title.h"

#include "zarn-base/src/unicode_text.h"

namespace zarn {

std::string window_title_clean(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (size_t i = 0; i < title.size();) {
    char32_t c = utf8_next(title, i);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) continue;
    append_utf8(out, c);
  }
  return out;
}

}  // namespace zarn
