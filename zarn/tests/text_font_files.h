/*
 * Opens font files by absolute path and wraps a blob as the font part of a glyph run. A file that
 * can't be opened records a non-fatal failure and yields null, so the test goes on; run_font
 * accepts that null and sets font id 0.
 */
#pragma once
// System font files the glyph tests read (Debian's fonts-dejavu-core, fonts-noto-core,
// fonts-noto-cjk and fonts-noto-color-emoji), opened once per test process.
#include <gtest/gtest.h>

#include <string>

#include "text_engine/src/fonts/blob.h"
#include "zarn/src/text/glyph_run_font.h"

namespace zarn::testing {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const char* kNotoEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// This is a collection, so the face index given to run_font picks the face.
inline const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline text_engine::FontBlob font_file(const std::string& path) {
  auto blob = text_engine::blob_from_file(path);
  EXPECT_TRUE(blob.ok()) << path << ": " << (blob.ok() ? "" : blob.error());
  return blob.ok() ? *blob : nullptr;
}

inline GlyphRunFont run_font(const text_engine::FontBlob& blob, float size = 16, uint32_t index = 0) {
  GlyphRunFont run;
  run.font = blob;
  run.font_id = blob ? blob->id : 0;
  run.font_index = index;
  run.font_size = size;
  return run;
}

}  // namespace zarn::testing
