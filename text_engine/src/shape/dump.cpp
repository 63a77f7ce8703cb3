/*
 * Prints a text analysis and a shaped layout as plain text, one line per character or per run.
 */
#include "text_engine/src/shape/dump.h"

#include <cstdio>

#include "text_engine/src/fonts/sfnt.h"

namespace text_engine {

namespace {

std::string tag_text(uint32_t t) { return {char(t >> 24), char(t >> 16), char(t >> 8), char(t)}; }

// A linear search over the collection's faces by blob id and face index; "?" when none matches or
// the font has no blob.
std::string family_of(const FontCollection& fonts, const LayoutFont& f) {
  for (uint32_t i = 0; i < fonts.face_count(); ++i) {
    const FaceInfo& fi = fonts.face(i);
    if (fi.blob && f.blob && fi.blob->id == f.blob->id && fi.index == f.index) {
      return std::string(fonts.family_name(fi.family));
    }
  }
  return "?";
}

}  // namespace

std::string dump_char_props(const TextAnalysis& a) {
  // The letter at position n stands for flag bit n, so this string must follow the bit order of
  // the flags; a clear bit prints as a dot.
  static const char letters[] = "vrcesmgwb";
  std::string out;
  char buf[32];
  for (size_t k = 0; k < a.props.size(); ++k) {
    std::snprintf(buf, sizeof buf, "U+%04X ", unsigned(a.chars[k]));
    out += buf;
    out += tag_text(script_tag(a.props[k].script));
    out += ' ';
    for (int bit = 0; bit < 9; ++bit) out += (a.props[k].flags >> bit) & 1 ? letters[bit] : '.';
    // Without per-character levels, the paragraph's level holds for the whole text.
    out += " " + std::to_string(a.levels.empty() ? a.paragraph_level : a.levels[k]) + "\n";
  }
  return out;
}

std::string dump_shaped_runs(const ShapedLayout& l, const FontCollection& fonts) {
  std::string out;
  for (const RunRecord& r : l.data.runs) {
    out += "[" + std::to_string(r.byte_start) + "," + std::to_string(r.byte_end) + ") level " +
           std::to_string(r.level) + " " + family_of(fonts, l.data.fonts[r.font]) + ":";
    for (uint32_t c = r.clusters_start; c < r.clusters_end; ++c) {
      const ClusterRecord& cl = l.data.clusters[c];
      // Character positions count from the run's start: in a run starting at character 10, a
      // cluster over 10 to 12 prints as 0-2.
      out += " " + std::to_string(cl.char_start - r.chars_start) + "-" + std::to_string(cl.char_end - r.chars_start) + ":";
      if (cl.flags & kClusterInline) {
        // An inline cluster stores the glyph id itself; otherwise `glyph` is an index into the
        // glyph records.
        out += std::to_string(cl.glyph);
      } else {
        for (uint32_t g = 0; g < cl.glyph_count; ++g) out += (g ? "," : "") + std::to_string(l.data.glyphs[cl.glyph + g].id);
        if (cl.glyph_count == 0) out += "-";
      }
    }
    out += "\n";
  }
  return out;
}

}  // namespace text_engine
