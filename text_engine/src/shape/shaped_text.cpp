/*
 * Turns the glyphs HarfBuzz made for one segment into records appended to a LayoutData, and reads
 * such records back as byte ranges, grapheme counts and atoms. build_shaped_text writes the
 * characters first, since a cluster takes its style, line break and whitespace kind from its first
 * character; the run goes in last, once its ranges are known. Font metrics stay in font units
 * until they are scaled to a font size. On the reading side atom_cursor starts a walk over a run,
 * and next_atom moves it on by one grapheme per call.
 */
#include "text_engine/src/shape/shaped_text.h"

#include "text_engine/src/shape/shaped_segment.h"

#include <hb-ot.h>

#include <algorithm>

#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/src/utf8.h"
#include "zarn-base/src/log.h"

namespace text_engine {

// Answers 0 for a character that is not whitespace. Kinds must stay within 0 to 7, as clusters and
// atoms keep them in three bits, and kind 6 makes build_shaped_text drop a cluster's glyphs.
uint8_t whitespace_kind(uint32_t cp) {
  switch (cp) {
    case 0x20:
      return 1;
    case 0xa0:
      return 2;
    case 0x3000:
      return 3;
    case 0x09:
      return 5;
    case 0x0a:
    case 0x0d:
    case 0x2028:
    case 0x2029:
      return 6;
    case 0x0b:
    case 0x0c:
    case 0x85:
      return 7;
    default:
      if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) || cp == 0x202f || cp == 0x205f) return 4;
      return 0;
  }
}

namespace {

// Decides bit 2 of a character's bits. The gap from U+1F650 to U+1F67F answers false.
bool emoji_block(uint32_t cp) {
  return (cp >= 0x2600 && cp <= 0x27bf) || (cp >= 0x1f300 && cp <= 0x1f64f) || (cp >= 0x1f680 && cp <= 0x1f6ff);
}

}  // namespace

// A face that cannot be located gives default metrics: zero ascent and descent and no optional
// values.
FontMetrics read_font_metrics(std::span<const uint8_t> data, uint32_t index, hb_font_t* font, bool varied) {
  FontMetrics m;
  auto dir = locate_face(data, index);
  if (!dir) return m;
  auto os2 = find_table(data, *dir, tag('O', 'S', '/', '2'));
  auto hhea = find_table(data, *dir, tag('h', 'h', 'e', 'a'));
  auto post = find_table(data, *dir, tag('p', 'o', 's', 't'));
  float asc = 0, desc = 0, gap = 0;
  bool have = false;
  // Bit 7 of fsSelection asks for the typographic metrics; without it hhea comes first. The length
  // of 78 bytes also covers the Windows metrics read further down.
  if (os2 && os2->size() >= 78 && (read_u16(*os2, 62) & (1u << 7))) {
    asc = read_i16(*os2, 68), desc = read_i16(*os2, 70), gap = read_i16(*os2, 72);
    have = true;
  } else if (hhea && hhea->size() >= 36) {
    asc = read_i16(*hhea, 4), desc = read_i16(*hhea, 6), gap = read_i16(*hhea, 8);
    have = true;
  }
  // Both are zero when the chosen table holds zeros or no table was usable. The typographic values
  // are then tried whatever bit 7 says, and after them the Windows ones.
  if (asc == 0 && desc == 0 && os2 && os2->size() >= 78) {
    float ta = read_i16(*os2, 68), td = read_i16(*os2, 70);
    if (ta != 0 || td != 0) {
      asc = ta, desc = td, gap = read_i16(*os2, 72);
    } else {
      // The Windows descent is unsigned and counts downwards, so it is negated to match the other
      // sources: 200 becomes -200 here and 200 again in m.descent.
      asc = read_u16(*os2, 74), desc = -float(read_u16(*os2, 76)), gap = 0;
    }
    have = true;
  }
  std::optional<float> cap, xh, uo, us, so, ss;
  // The length checks reach the end of the field read: the x-height at 86 takes two bytes, hence
  // 88. Underline offset and size are set together, as is the strikeout pair, and
  // build_shaped_text relies on that when it tests just the offset.
  if (os2 && os2->size() >= 88) xh = read_i16(*os2, 86);
  if (os2 && os2->size() >= 90) cap = read_i16(*os2, 88);
  if (post && post->size() >= 32) uo = read_i16(*post, 8), us = read_i16(*post, 10);
  if (os2 && os2->size() >= 30) ss = read_i16(*os2, 26), so = read_i16(*os2, 28);
  auto mvar = find_table(data, *dir, tag('M', 'V', 'A', 'R'));
  if (varied && font && mvar && mvar->size() >= 12) {
    auto delta = [&](hb_ot_metrics_tag_t t) { return hb_ot_metrics_get_variation(font, t); };
    // Deltas only make sense on top of values read from a table; with none read, the zeros stay.
    if (have) {
      asc += delta(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
      desc += delta(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
      gap += delta(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
    }
    if (cap) *cap += delta(HB_OT_METRICS_TAG_CAP_HEIGHT);
    if (xh) *xh += delta(HB_OT_METRICS_TAG_X_HEIGHT);
    if (uo) *uo += delta(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
    if (us) *us += delta(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
    if (so) *so += delta(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
    if (ss) *ss += delta(HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
  }
  m.ascent = asc;
  m.descent = -desc;
  m.leading = gap;
  m.cap_height = cap;
  m.x_height = xh;
  m.underline_offset = uo;
  m.underline_size = us;
  m.strikeout_offset = so;
  m.strikeout_size = ss;
  return m;
}

// The character, offset, style and property spans are indexed by position in the whole text, while
// chars_start, clusters_start and glyph_start are positions in data's own arrays. Records already
// in data are left as they are, so segments can be appended one after another.
void build_shaped_text(LayoutData& data, const ShapedSegment& seg) {
  RunRecord run;
  run.byte_start = seg.byte_start;
  run.byte_end = seg.byte_end;
  run.char_start = seg.first_char;
  run.char_end = seg.end_char;
  run.font_size = seg.font_size;
  run.level = seg.level;

  run.coord_start = data.coords.size();
  data.coords.insert(data.coords.end(), seg.coords.begin(), seg.coords.end());
  run.coord_end = data.coords.size();

  size_t font_index = data.fonts.size();
  // Runs of the same font share one entry; an unseen font is appended, and its index is then the
  // old size.
  for (size_t i = 0; i < data.fonts.size(); ++i) {
    if (data.fonts[i].same(*seg.font)) {
      font_index = i;
      break;
    }
  }
  if (font_index == data.fonts.size()) data.fonts.push_back(*seg.font);
  run.font = font_index;

  // At size 16 with 1000 units per em the scale is 0.016, so an ascent of 800 becomes 12.8. Zero
  // units per em cannot be divided by and leaves the values unscaled.
  const float scale = seg.upem ? seg.font_size / float(seg.upem) : 1.0f;
  const FontMetrics& m = *seg.metrics;
  run.ascent = m.ascent * scale;
  run.descent = m.descent * scale;
  run.leading = m.leading * scale;
  if (m.cap_height) run.cap_height = *m.cap_height * scale;
  if (m.x_height) run.x_height = *m.x_height * scale;
  if (m.underline_offset) {
    run.underline_offset = *m.underline_offset * scale;
    run.underline_size = *m.underline_size * scale;
  } else {
    // A negative offset lies below the baseline: at size 18 the underline sits at -1 and is 1
    // thick.
    run.underline_offset = -seg.font_size / 18.0f;
    run.underline_size = seg.font_size / 18.0f;
  }
  if (m.strikeout_offset) {
    run.strikeout_offset = *m.strikeout_offset * scale;
    run.strikeout_size = *m.strikeout_size * scale;
  } else {
    run.strikeout_offset = run.ascent / 2.0f;
    run.strikeout_size = seg.font_size / 18.0f;
  }

  // Sized once and written in place: a segment adds one record per character.
  run.chars_start = uint32_t(data.chars.size());
  const uint32_t seg_chars = seg.end_char - seg.first_char;
  data.chars.resize(data.chars.size() + seg_chars);
  TextChar* chars = data.chars.data() + run.chars_start;
  // The segment's arrays through plain pointers: each record's byte fields may alias the spans'
  // pointers, which would otherwise be loaded again for every character.
  const uint32_t* const cps = seg.chars.data();
  const CharProps* const props = seg.props.data();
  const uint32_t* const offsets = seg.offsets.data();
  const uint32_t* const styles = seg.styles.data();
  for (uint32_t k = seg.first_char; k < seg.end_char; ++k) {
    const uint32_t cp = cps[k];
    const uint16_t f = props[k].flags;
    TextChar& tc = *chars++;
    tc.offset = offsets[k];
    tc.style = styles[k];
    // The low two bits hold the UTF-8 length less one, from which cluster_byte_range finds a
    // character's end. U+1F600 at a word start without a line break gives 3 | 4 | 8 = 15.
    tc.bits = uint8_t((utf8_length(cp) - 1) | (emoji_block(cp) ? 4 : 0) | ((f & kWordStart) ? 8 : 0) |
                      ((f & kLineBreakBefore) ? 16 : 0));
    // No whitespace lies between the ASCII space and U+0085, nor between U+00A0 and U+1680.
    tc.space = cp == 0x20                                                  ? 1
               : (cp > 0x20 && cp < 0x85) || (cp > 0xa0 && cp < 0x1680) ? 0
                                                                          : whitespace_kind(cp);
    tc.grapheme_start = (f & kGraphemeStart) ? 1 : 0;
  }
  // Even if the segment begins inside a grapheme, its run has to start one, so that the first
  // cluster carries the grapheme start flag.
  if (seg.end_char > seg.first_char) data.chars[run.chars_start].grapheme_start = 1;
  run.chars_end = uint32_t(data.chars.size());

  run.glyph_start = data.glyphs.size();
  run.clusters_start = uint32_t(data.clusters.size());
  const bool rtl = seg.level & 1;
  const size_t n = seg.infos.size();
  // Glyphs in logical order: the shaper's order reversed for right-to-left text.
  auto glyph_at = [&](size_t j) {
    const size_t i = rtl ? n - 1 - j : j;
    const hb_glyph_position_t& p = seg.positions[i];
    // HarfBuzz offsets grow upwards and the records' downwards, hence the sign. A zero y may turn
    // into -0.0, which still equals 0 in the inline test below.
    return GlyphRecord{seg.infos[i].codepoint, float(p.x_offset) * scale, -float(p.y_offset) * scale,
                       float(p.x_advance) * scale};
  };
  // The cluster of characters [start, end) holds the glyphs [j0, j1) in logical order; they are
  // stored in the shaper's order.
  // Inlined: called once per cluster, an out-of-line call reloads every capture.
  auto finish = [&](uint32_t start, uint32_t end, size_t j0, size_t j1) __attribute__((always_inline)) {
    // The last call can have start equal to end, when a cluster value was clamped to the segment's
    // length; no record is made then.
    if (end <= start) return;
    // The reference stays valid because only clusters and glyphs grow below, not chars.
    const TextChar& first = data.chars[run.chars_start + start];
    // Filled where it is stored: a record put together aside and copied in whole waits on
    // its own field by field writes.
    ClusterRecord& c = data.clusters.emplace_back();
    c.char_start = run.chars_start + start;
    c.char_end = run.chars_start + end;
    c.style = first.style;
    c.flags = uint16_t((first.grapheme_start ? kClusterGraphemeStart : 0) |
                       ((first.bits & 16) ? kClusterLineBreakBefore : 0) | (uint16_t(first.space & 7) << 12));
    const size_t count = j1 - j0;
    // Kind 6, a line or paragraph break, takes no width and keeps no glyphs, whatever the font has
    // for it.
    if (first.space == 6) {
      c.glyph_count = 0;
      c.advance = 0;
    } else if (const GlyphRecord g = glyph_at(j0); count == 1 && g.x == 0 && g.y == 0) {
      // Here c.glyph is the glyph's id itself, while in the branch below it is an index into
      // data.glyphs. A reader has to test kClusterInline before using it.
      c.flags |= kClusterInline;
      c.glyph = g.id;
      c.advance = g.advance;
      c.glyph_count = 1;
    } else {
      c.glyph = uint32_t(data.glyphs.size());
      c.glyph_count = uint32_t(count);
      data.glyphs.resize(data.glyphs.size() + count);
      GlyphRecord* out = data.glyphs.data() + c.glyph;
      for (size_t j = j0; j < j1; ++j) {
        const GlyphRecord gj = glyph_at(j);
        c.advance += gj.advance;
        // Undoes the reversal of glyph_at: for right-to-left glyphs [2, 5), j = 2 goes to place 2
        // and j = 4 to place 0.
        out[rtl ? j1 - 1 - j : j - j0] = gj;
      }
    }
    run.advance += c.advance;
  };
  uint32_t cluster_char = 0;
  size_t cluster_glyph = 0;
  for (size_t j = 0; j < n; ++j) {
    const size_t i = rtl ? n - 1 - j : j;
    // HarfBuzz cluster values count from the start of the text, so they are made relative to the
    // segment. A value below first_char wraps to a large number, and the minimum holds it within
    // the segment.
    const uint32_t cv = std::min(seg.infos[i].cluster - seg.first_char, seg_chars);
    // The first glyph opens the cluster at the segment's start; a glyph of a lower cluster
    // joins the open one.
    if (j > 0 && cv > cluster_char) {
      // With first_char 10, four characters and cluster values 10, 10, 12, the third glyph closes
      // characters [0, 2) with glyphs [0, 2), and the call after the loop closes [2, 4) with the
      // last glyph.
      finish(cluster_char, cv, cluster_glyph, j);
      cluster_char = cv;
      cluster_glyph = j;
    }
  }
  if (n > 0) finish(cluster_char, seg_chars, cluster_glyph, n);
  run.clusters_end = uint32_t(data.clusters.size());
  // Inline glyphs are not in data.glyphs, so a run made only of them has an empty glyph range.
  run.glyph_end = data.glyphs.size();
  data.runs.push_back(run);
}

// Passes no font and no variation, so the values are those of the default instance. Data that does
// not parse gives zeros and no x-height.
FaceMetrics face_metrics(std::span<const uint8_t> data, uint32_t index, float font_size) {
  const FontMetrics m = read_font_metrics(data, index, nullptr, false);
  FaceMetrics out;
  auto dir = locate_face(data, index);
  const unsigned upem = dir ? units_per_em(data, *dir) : 0;
  const float scale = upem ? font_size / float(upem) : 1.0f;
  out.ascent = m.ascent * scale;
  out.descent = m.descent * scale;
  out.leading = m.leading * scale;
  if (m.x_height) out.x_height = *m.x_height * scale;
  return out;
}

std::pair<uint64_t, uint64_t> cluster_byte_range(const LayoutData& data, const RunRecord& run, uint32_t s, uint32_t e,
                                                 uint64_t text_len) {
  // A character at offset 5 whose low bits are 1 is two bytes long and ends at 7.
  auto end_of = [&](uint32_t k) { return uint64_t(data.chars[k].offset) + (data.chars[k].bits & 3) + 1; };
  if (s < e) return {data.chars[s].offset, end_of(e - 1)};
  // An empty range at the run's end takes the end of the character before it, not the start of the
  // next one, which may belong to another run or not exist.
  const bool at_end = run.clusters_end > run.clusters_start && s == data.clusters[run.clusters_end - 1].char_end;
  if (at_end && s > 0) {
    const uint64_t b = end_of(s - 1);
    return {b, b};
  }
  const uint64_t b = s < data.chars.size() ? data.chars[s].offset : text_len;
  return {b, b};
}

// The first character counts as one even if its grapheme began in an earlier cluster, so the
// answer is at least 1 and next_atom can divide by it.
uint32_t cluster_grapheme_count(const LayoutData& data, const ClusterRecord& c) {
  if (c.char_end <= c.char_start) zarn::fatal("a cluster without characters");
  uint32_t n = 1;
  for (uint32_t k = c.char_start + 1; k < c.char_end; ++k) n += data.chars[k].grapheme_start;
  return n;
}

// The current character stays unset, since finding it needs the clusters; the first next_atom call
// fills it in.
AtomCursor atom_cursor(const RunRecord& run) {
  AtomCursor c;
  c.cluster_start = run.clusters_start;
  c.cluster_end = run.clusters_end;
  c.cluster = run.clusters_start;
  return c;
}

// Answers nullopt once the run's clusters are used up or when it has none. The cursor must be used
// with the data its run belongs to.
std::optional<Atom> next_atom(const LayoutData& data, AtomCursor& cur) {
  if (cur.cluster >= cur.cluster_end) return std::nullopt;
  if (!cur.entered) {
    cur.ch = data.clusters[cur.cluster].char_start;
    cur.entered = true;
  }
  const uint32_t run_end = data.clusters[cur.cluster_end - 1].char_end;
  if (cur.ch >= run_end) return std::nullopt;
  Atom a;
  a.first_char = cur.ch;
  // The grapheme may run on over several clusters but stops at the run's last character.
  uint32_t end = cur.ch + 1;
  while (end < run_end && !data.chars[end].grapheme_start) ++end;
  a.end_char = end;
  const TextChar& first = data.chars[cur.ch];
  a.flags = uint16_t(((first.bits & 16) ? 1 : 0) | (uint16_t(first.space & 7) << 1));
  if (cur.ch == data.clusters[cur.cluster].char_start) a.flags |= 1u << 4;
  // Sum the per-atom share of every cluster the grapheme touches.
  uint32_t c = cur.cluster;
  while (c < cur.cluster_end && data.clusters[c].char_start < end) {
    const ClusterRecord& cl = data.clusters[c];
    // A ligature of three graphemes with advance 18 gives 6 to each atom. One grapheme spread over
    // two clusters of 7 and 2 gets 9, as both count one grapheme.
    a.advance += cl.advance / float(cluster_grapheme_count(data, cl));
    if (cl.char_end > end) break;
    ++c;
  }
  // The character moves on first, because the loop below skips clusters by comparing their ends
  // with it. Within a ligature the cluster therefore stays the same for the next atom.
  cur.ch = end;
  while (cur.cluster < cur.cluster_end && data.clusters[cur.cluster].char_end <= cur.ch) ++cur.cluster;
  // Has to follow the cluster's move: a cluster that still starts before end has characters left,
  // so this atom does not end it.
  const bool other_cluster = cur.cluster >= cur.cluster_end || end >= run_end ||
                             data.clusters[cur.cluster].char_start >= end;
  if (other_cluster) a.flags |= 1u << 5;
  return a;
}

}  // namespace text_engine
