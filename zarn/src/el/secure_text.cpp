#include "zarn/src/el/secure_text.h"

#include <string.h>

namespace zarn {

void wipe_string(std::string& s) {
  explicit_bzero(s.data(), s.capacity());
  s.clear();
}

void mask_secure_text(Cow<TextContent>& text) {
  const TextContent* t = text.get();
  if (!t || t->secure != 1 || t->text.empty()) return;
  TextContent& m = text.mut();
  wipe_string(m.text);
  for (int i = 0; i < 12; ++i) m.text.append("\xE2\x80\xA2");
  m.cached_key.tag = 0;
}

}  // namespace zarn
