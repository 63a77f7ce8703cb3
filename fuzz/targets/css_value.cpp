// One CSS declaration, "name:value", applied to a style as the layout reader does, and the
// same value read as a font family list.
#include <cstdint>
#include <string_view>

#include "text_engine/src/fonts/family_list.h"
#include "zarn-layout/src/engine/css.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return 0;
  zarn::layout::FullStyle style;
  (void)zarn::layout::css_apply(style, text.substr(0, colon), text.substr(colon + 1));
  (void)text_engine::parse_family_list(text.substr(colon + 1), text_engine::OnMalformed::Stop);
  (void)text_engine::parse_family_list(text.substr(colon + 1), text_engine::OnMalformed::Skip);
  return 0;
}
