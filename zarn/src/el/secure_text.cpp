/*
 * Masks secure text in place, wiping the old bytes before the bullets go in and clearing the
 * records whose offsets belonged to the old text.
 */
#include "zarn/src/el/secure_text.h"

#include <string.h>

#include "zarn/src/edit/secure_display.h"

namespace zarn {

void wipe_string(std::string& s) {
  // A plain memset before clear() could be optimised away; the capacity also covers bytes left by
  // a longer earlier text.
  explicit_bzero(s.data(), s.capacity());
  s.clear();
}

// `text` must not view into `t.text`, which is zeroed before the copy.
void text_content_replace_text(TextContent& t, std::string_view text) {
  wipe_string(t.text);
  t.text.assign(text.data(), text.size());
  t.cached_key.tag = 0;
}

void mask_secure_text(Cow<TextContent>& text) {
  const TextContent* t = text.get();
  if (!t || t->secure != 1) return;
  const bool masked = t->text == secure_bullets(12) || t->text.empty();
  const TextExtras* x = t->extras.get();
  const bool runs = x && (!x->inline_runs.empty() || !x->isolate_requests.empty() || !x->marks.empty() ||
                          !x->ranges.empty() || !x->protected_ranges.empty() ||
                          !x->copy.excluded.empty());
  // Leaving before mut() keeps an already masked block shared instead of copying it.
  if (masked && t->spans.empty() && t->wrap_a == 0 && !runs && t->cached_key.tag == 0) return;
  TextContent& m = text.mut();
  if (!m.text.empty()) text_content_replace_text(m, secure_bullets(12));
  m.cached_key.tag = 0;
  m.spans.clear();
  m.wrap_a = 0;
  if (runs) {
    TextExtras& e = m.extras.mut();
    e.inline_runs.clear();
    e.isolate_requests.clear();
    e.marks.clear();
    e.ranges.clear();
    e.protected_ranges.clear();
    e.copy.excluded.clear();
  }
}

}  // namespace zarn
