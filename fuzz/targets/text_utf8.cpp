// The text engine over any UTF-8: analysed, shaped with the built-in faces (what they lack
// falls back or becomes missing glyphs), broken into lines at a width from the first byte and
// aligned. Bytes that are not UTF-8 are replaced first, as the framework does with outside text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text_engine/src/fonts/collection.h"
#include "text_engine/src/line/style_builder.h"
#include "zarn-base/src/builtin_fonts.h"
#include "zarn-base/src/unicode_text.h"

namespace {

struct Engine {
  text_engine::FontCollection fonts;
  text_engine::LayoutContext ctx;
  std::vector<text_engine::FamilyId> families;
  Engine() {
    for (const auto& f : zarn::builtin_faces())
      for (text_engine::FamilyId id : fonts.register_blob(text_engine::blob_from_static(f.bytes))) families = {id};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine engine;
  if (size == 0) return 0;
  const uint8_t knobs = data[0];
  std::string text = zarn::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  text_engine::StyleBuilder b;
  b.text = std::move(text);
  b.push_families(engine.families);
  b.push_font_size(float(4 + (knobs & 15) * 3));
  // A second span in the middle, so that runs split inside the text.
  b.push_font_size(11.0f, b.text.size() / 3, 2 * b.text.size() / 3);
  std::optional<float> width;
  if (knobs & 0x30) width = float((knobs >> 4) & 3) * 40.0f;
  (void)text_engine::build_layout(engine.fonts, engine.ctx, b, width, uint8_t(knobs >> 6));
  return 0;
}
