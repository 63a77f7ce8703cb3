/*
 * Splits UTF-8 text into grapheme clusters with an ICU character iterator kept per thread. ICU
 * walks the bytes through a UText, so the positions it gives are already byte offsets and need no
 * conversion.
 */
#include "text_engine/src/graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace text_engine {

namespace {

// Making an iterator loads ICU's rules: one per thread, reused.
std::unique_ptr<icu::BreakIterator>& thread_iterator() {
  thread_local std::unique_ptr<icu::BreakIterator> it;
  return it;
}

}  // namespace

void graphemes_thread_warm() { (void)thread_iterator(); }

std::vector<uint32_t> grapheme_starts(std::string_view text) {
  std::vector<uint32_t> out;
  std::unique_ptr<icu::BreakIterator>& it = thread_iterator();
  UErrorCode status = U_ZERO_ERROR;
  if (!it) it.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
  if (U_SUCCESS(status) && it) {
    it->setText(ut, status);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE && uint32_t(p) < text.size(); p = it->next()) {
      out.push_back(uint32_t(p));
    }
  }
  utext_close(ut);
  // When ICU fails, the whole text counts as one cluster, so a non-empty text still has a start at
  // 0.
  if (out.empty() && !text.empty()) out.push_back(0);
  return out;
}

}  // namespace text_engine
