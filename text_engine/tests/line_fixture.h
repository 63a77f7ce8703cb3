#pragma once
// Layouts for the line, cursor and query tests: DejaVu Sans (and Noto Hebrew) from the
// system, the built-in Inter faces, and a builder per text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text_engine/src/fonts/collection.h"
#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/src/line/line_break.h"
#include "text_engine/src/line/style_builder.h"
#include "zarn-base/src/builtin_fonts.h"

namespace text_engine::testing {

inline const char* kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kHebrewPath = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";

struct LineEngine {
  FontCollection fonts;
  LayoutContext ctx;
  FamilyId dejavu = 0, hebrew = 0, inter = 0;

  LineEngine() {
    auto d = blob_from_file(kDejaVuPath);
    EXPECT_TRUE(d.ok());
    dejavu = fonts.register_blob(*d).at(0);
    auto h = blob_from_file(kHebrewPath);
    EXPECT_TRUE(h.ok());
    hebrew = fonts.register_blob(*h).at(0);
    for (const auto& f : zarn::builtin_faces()) inter = fonts.register_blob(blob_from_static(f.bytes)).at(0);
    fonts.set_fallbacks(tag('H', 'e', 'b', 'r'), "", {hebrew});
  }

  StyleBuilder builder(std::string text, float size = 10.0f, FamilyId family = ~FamilyId(0)) const {
    StyleBuilder b;
    b.text = std::move(text);
    b.push_families({family == ~FamilyId(0) ? dejavu : family});
    b.push_font_size(size);
    return b;
  }

  TextLayout layout(const StyleBuilder& b, std::optional<float> width = std::nullopt, uint8_t align = 0) {
    return build_layout(fonts, ctx, b, width, align);
  }
  TextLayout layout(std::string text, std::optional<float> width = std::nullopt, uint8_t align = 0) {
    return layout(builder(std::move(text)), width, align);
  }

  // The advance of a text shaped alone on one line.
  float advance(std::string text, float size = 10.0f) {
    TextLayout l = layout(builder(std::move(text), size));
    return l.lines.at(0).advance;
  }
};

// The text of each line, from its byte range.
inline std::vector<std::string> line_texts(const TextLayout& l, const std::string& text) {
  std::vector<std::string> out;
  for (const LineRecord& line : l.lines) {
    if (line.text_start >= line.text_end) {
      out.emplace_back();
    } else {
      out.push_back(text.substr(line.text_start, line.text_end - line.text_start));
    }
  }
  return out;
}

}  // namespace text_engine::testing
