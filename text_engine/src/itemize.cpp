/*
 * Turns an analysed text into shaped glyph runs and an ordered list of runs and inline boxes.
 * itemize_and_shape cuts the text into groups at boxes and style changes that affect shaping, then
 * into items of one bidi level and script; process_item picks a font per cluster and passes
 * stretches of one font to shape_item, which appends to out.data. The LayoutContext remembers work
 * at several depths: the last layout or its unedited start, single items, and candidate fonts with
 * their scores. Afterwards the new runs get their line metrics, and boxes are merged in by byte
 * position.
 */
#include "text_engine/src/itemize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/src/props.h"
#include "text_engine/src/shape/shaper.h"
#include "zarn-base/src/log.h"
#include "zarn-base/src/thread_spare.h"

namespace text_engine {

namespace {

// Four letters per script number, in number order: script 2 starts at letter 8 and reads "Arab".
// An entry put in the middle would renumber all those after it.
constexpr std::string_view kScriptTags =
    "ZyyyZinhArabArmnBengBopoCherCoptCyrlDsrtDevaEthiGeorGothGrekGujrGuruHaniHangHebrHiraKndaKanaKhmrLaoo"
    "LatnMlymMongMymrOgamItalOryaRunrSinhSyrcTamlTeluThaaThaiTibtCansYiiiTglgHanoBuhdTagbBraiCprtLimbLinb"
    "OsmaShawTaleUgarHrktBugiGlagKharSyloTaluTfngXpeoBaliBatkBlisBrahChamCirtCyrsEgydEgyhEgypGeokHansHant"
    "HmngHungIndsJavaKaliLatfLatgLepcLinaMandMayaMeroNkooOrkhPermPhagPhnxPlrdRoroSaraSyreSyrjSyrnTengVaii"
    "VispXsuxZxxxZzzzCariJpanLanaLyciLydiOlckRjngSaurSgnwSundMoonMteiArmiAvstCakmKoreKthiManiPhliPhlpPhlv"
    "PrtiSamrTavtZmthZsymBamuLisuNkgbSarbBassDuplElbaGranKpelLomaMendMercNarbNbatPalmSindWaraAfakJurcMroo"
    "NshuShrdSoraTakrTangWoleHluwKhojTirhAghbMahjAhomHatrModiMultPaucSiddAdlmBhksMarcNewaOsgeHanbJamoZsye"
    "GonmSoyoZanbDogrGongMakaMedfRohgSogdSogoElymHmnpNandWchoChrsDiakKitsYeziCpmnOugrTnsaTotoVithKawiNagm"
    "AranGaraGukhKraiOnaoSunuTodrTutgBerfSidtTayoTolsHntlPcunSeal";
static_assert(kScriptTags.size() == 215 * 4);

// The float epsilon as an absolute tolerance: sizes and spacings closer than this count as equal,
// and a letter spacing below it counts as none.
constexpr float kEpsilon = 1.1920929e-07f;

// Common, inherited and unknown characters do not end an item by their script; they take the
// script in force before them.
bool neutral_script(uint16_t s) { return s == kZyyy || s == kZinh || s == kZzzz; }

// The view must hold at least four letters, as they are read without a length check.
uint32_t tag_of(std::string_view t) { return tag(t[0], t[1], t[2], t[3]); }

// Tells whether two neighbouring styles may share an item. Families and attributes are left out on
// purpose of the comparison's scope: process_item asks for candidates again at a style change and
// splits the item there if the font differs.
bool same_shaping(const ResolvedStyle& a, const ResolvedStyle& b) {
  return std::fabs(a.font_size - b.font_size) < kEpsilon && a.language == b.language &&
         a.variations == b.variations && a.features == b.features &&
         std::fabs(a.letter_spacing - b.letter_spacing) < kEpsilon &&
         std::fabs(a.word_spacing - b.word_spacing) < kEpsilon;
}

// Appends one candidate per matching face. The order matters: candidates are tried front to back,
// and the search ends at the first that scores as done.
void add_family(const FontCollection& fonts, CmapCache& cmaps, FamilyId fam, const FontAttributes& attrs,
                std::vector<FontCandidate>& out) {
  for (uint32_t face : fonts.faces_matching(fam, attrs)) {
    FontCandidate c;
    c.match = fonts.match_face(face, attrs);
    c.cmap = cmaps.font(c.match.blob, c.match.index);
    out.push_back(std::move(c));
  }
}

// The memo of (families, attributes, emoji) for this collection, made when missing.
CandidateMemo& candidate_memo(ShapingState& st, const FontCollection& fonts, const ResolvedStyle& rs, bool emoji) {
  CandidateMemo* oldest = nullptr;
  for (CandidateMemo& m : st.candidates) {
    // The collection's version is part of the key, so a changed collection misses here and its old
    // memos are in time written over.
    if (m.fonts == &fonts && m.version == fonts.version() && m.emoji == emoji && m.attributes == rs.attributes &&
        m.families == rs.families) {
      m.stamp = ++st.candidate_clock;
      return m;
    }
    // Keeps track of the least recently used memo, the one to overwrite when all slots are taken.
    if (!oldest || m.stamp < oldest->stamp) oldest = &m;
  }
  if (st.candidates.size() < ShapingState::kCandidateMemos) {
    // Reserved once, so that a memo in use keeps its address while others are made.
    st.candidates.reserve(ShapingState::kCandidateMemos);
    // While there is room a new slot is taken instead of the oldest memo's.
    oldest = &st.candidates.emplace_back();
  }
  CandidateMemo& m = *oldest;
  m.fonts = &fonts;
  m.version = fonts.version();
  m.families = rs.families;
  m.attributes = rs.attributes;
  m.emoji = emoji;
  m.primary.clear();
  // Scores name fonts by their index in the candidate list, so they must go when the list is
  // rebuilt.
  m.scored.fill({});
  for (FamilyId f : rs.families) add_family(fonts, st.cmaps, f, rs.attributes, m.primary);
  // Emoji families come after the style's own, so a family the style names is tried first even for
  // emoji.
  if (emoji) {
    for (FamilyId f : fonts.generic(GenericFamily::Emoji)) add_family(fonts, st.cmaps, f, rs.attributes, m.primary);
  }
  // The fallback list is left unmade: it depends on script and language, which are not in this
  // memo's key, and it is needed only when no primary candidate is good enough.
  m.fallback_ready = false;
  m.fallback.clear();
  m.stamp = ++st.candidate_clock;
  return m;
}

}  // namespace

// A new context takes the bidi scratch of the thread's last dropped one, emptied, and its
// analysis' arrays, marked as analysing nothing: their sizes stay, so that the next text's
// analysis writes them over rather than filling fresh memory with zeros first. The item marks
// come the same way, so a first layout does not fault in fresh pages for them.
LayoutContext::LayoutContext() : shaping(std::make_unique<ShapingState>()) {
  if (std::unique_ptr<BidiScratch> spare = zarn::ThreadSpare<BidiScratch>::take()) bidi = std::move(*spare);
  if (std::unique_ptr<TextAnalysis> spare = zarn::ThreadSpare<TextAnalysis>::take()) analysis = std::move(*spare);
  if (auto spare = zarn::ThreadSpare<std::vector<LastLayout::ItemMark>>::take()) shaping->item_marks = std::move(*spare);
}
LayoutContext::~LayoutContext() {
  // A context that was moved from has no shaping state left, hence the null check.
  if (shaping && shaping->item_marks.capacity() != 0) {
    shaping->item_marks.clear();
    zarn::ThreadSpare<std::vector<LastLayout::ItemMark>>::give(
        std::make_unique<std::vector<LastLayout::ItemMark>>(std::move(shaping->item_marks)));
  }
  if (analysis.chars.capacity() != 0) {
    // The arrays keep their size but describe a text that is gone, so the flag must be cleared
    // before another context takes them.
    analysis.analysed = false;
    analysis.segmenters.reset();
    zarn::ThreadSpare<TextAnalysis>::give(std::make_unique<TextAnalysis>(std::move(analysis)));
  }
  if (bidi.classes.capacity() == 0) return;
  bidi.clear();
  zarn::ThreadSpare<BidiScratch>::give(std::make_unique<BidiScratch>(std::move(bidi)));
}
LayoutContext::LayoutContext(LayoutContext&&) noexcept = default;
LayoutContext& LayoutContext::operator=(LayoutContext&&) noexcept = default;

// A number past the table gives "Zzzz"; otherwise the number times four is the place of its
// letters, so script 3 reads letters 12 to 15, "Armn".
uint32_t script_tag(uint16_t script) {
  if (script >= 215) return tag('Z', 'z', 'z', 'z');
  return tag_of(kScriptTags.substr(size_t(script) * 4, 4));
}

// Fixes the case letter by letter and only then looks up aliases, which are spelled in title case:
// "hANS" becomes "Hans" and then "Hani". One character that is not an ASCII letter makes the whole
// tag "Zzzz". No alias leads to another alias, so normalizing a second time changes nothing.
uint32_t normalize_script_tag(uint32_t t) {
  char c[4] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
  for (int i = 0; i < 4; ++i) {
    const bool upper = c[i] >= 'A' && c[i] <= 'Z', lower = c[i] >= 'a' && c[i] <= 'z';
    if (!upper && !lower) return tag('Z', 'z', 'z', 'z');
    if (i == 0 && lower) c[i] = char(c[i] - 'a' + 'A');
    if (i > 0 && upper) c[i] = char(c[i] - 'A' + 'a');
  }
  std::string_view s(c, 4);
  static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
      {"Aran", "Arab"}, {"Cyrs", "Cyrl"}, {"Geok", "Geor"}, {"Hans", "Hani"}, {"Hant", "Hani"}, {"Jamo", "Hang"},
      {"Latf", "Latn"}, {"Latg", "Latn"}, {"Qaai", "Zinh"}, {"Qaac", "Copt"}, {"Syre", "Syrc"}, {"Syrj", "Syrc"},
      {"Syrn", "Syrc"}};
  for (const auto& [from, to] : aliases) {
    if (s == from) return tag_of(to);
  }
  return tag_of(s);
}

namespace {

// The normalized tag of each script number, made once: every item asks for its script's.
uint32_t shaper_script_tag(uint16_t script) {
  // There is one slot more than there are scripts: slot 215 holds "Zzzz", and the clamp below
  // sends every larger number to it.
  static const std::array<uint32_t, 216> tags = [] {
    std::array<uint32_t, 216> t{};
    for (uint16_t s = 0; s < t.size(); ++s) t[s] = normalize_script_tag(script_tag(s));
    return t;
  }();
  return tags[std::min<size_t>(script, tags.size() - 1)];
}

// How many of the `available` characters on one side of an item its shaping reads, `next` the
// one beside it: the run cache keys the item with just those, so that a word is found again
// beside other neighbours. The shaper reads the text beside an item only to join letters (Arabic
// and the scripts shaped like it): Latin and Hebrew items read none of it, and an Arabic item
// reads up to the first character not transparent to joining, so a space beside it (which never
// is, and joins nothing) is all it reads on that side.
uint32_t context_read(uint16_t script, uint32_t next, uint32_t available, uint32_t most) {
  if (script == kLatn || script == kHebr) return 0;
  if (script == kArab && available > 0 && next == 0x20) return 1;
  // At the edge of the text fewer characters may be left than `most`: with 2 available and a limit
  // of 5, 2 are read.
  return std::min(available, most);
}

}  // namespace

// Appends to `out`, which may already hold runs. `in.styles` holds one index into `in.resolved`
// per character, and `in.box_positions` must be sorted, as it is searched by bisection and later
// merged in one pass.
void itemize_and_shape(const FontCollection& fonts, LayoutContext& ctx, const ItemizeInput& in, ShapedLayout& out) {
  const TextAnalysis& an = *in.analysis;
  const auto& chars = an.chars;
  const auto& offsets = an.offsets;
  const uint32_t n = uint32_t(chars.size());
  const uint64_t text_len = in.text.size();
  // With no characters or no styles nothing can be shaped, but the inline boxes must still appear
  // in the item list.
  if (n == 0 || in.resolved.empty()) {
    for (size_t i = 0; i < in.box_positions.size(); ++i) out.items.push_back(LayoutItem{i, 0, 1});
    return;
  }
  // Characters, properties and styles are all indexed by the same character number, so unequal
  // lengths would read past an array's end.
  if (an.props.size() != n || in.styles.size() != n) {
    zarn::fatal("The passed in `text` was not of the same length as the text used to generate `Analysis`");
  }
  std::vector<std::vector<Feature>> style_features(in.resolved.size());
  for (size_t i = 0; i < in.resolved.size(); ++i) {
    const ResolvedStyle& r = in.resolved[i];
    // Ligatures would hold some letters together while spacing moves the others apart, so they are
    // switched off. The style's own features follow in the list.
    if (std::fabs(r.letter_spacing) >= kEpsilon) {
      for (const char* t : {"liga", "clig", "dlig", "hlig"}) style_features[i].push_back({tag_of(t), 0});
    }
    style_features[i].insert(style_features[i].end(), r.features.begin(), r.features.end());
  }
  // Only ever grown: entries from earlier texts stay, and fallback_list compares language, script
  // and version before it trusts one.
  if (ctx.fallback_memo.size() < in.resolved.size()) ctx.fallback_memo.resize(in.resolved.size());
  // One record per character at most, nearly always: grow once instead of by doubling.
  out.data.chars.reserve(out.data.chars.size() + n);
  out.data.clusters.reserve(out.data.clusters.size() + n);
  out.data.glyphs.reserve(out.data.glyphs.size() + n / 4);
  out.data.runs.reserve(out.data.runs.size() + n / 8 + 1);

  // Neutral characters at the start, such as an opening quote, have no script before them, so they
  // take the first real one in the text, or Latin when there is none.
  uint16_t initial_script = kLatn;
  for (const CharProps& p : an.props) {
    if (!neutral_script(p.script)) {
      initial_script = p.script;
      break;
    }
  }
  // An empty level array stands for a text whose characters all have the paragraph's level.
  auto level_at = [&](uint32_t k) { return an.levels.empty() ? an.paragraph_level : an.levels[k]; };
  auto box_at = [&](uint32_t k) {
    return std::binary_search(in.box_positions.begin(), in.box_positions.end(), uint64_t(offsets[k]));
  };

  const size_t first_run = out.data.runs.size();
  ShapingState& shaping = *ctx.shaping;
  const uint32_t hani = tag('H', 'a', 'n', 'i');

  // Families for a script and language, followed by those for Han that are not yet in the list.
  // Each style remembers just its latest answer, so a text that alternates scripts asks the
  // collection again at each change.
  auto fallback_list = [&](uint32_t style, uint32_t script) -> const std::vector<FamilyId>& {
    auto& memo = ctx.fallback_memo[style];
    const std::string& lang = in.resolved[style].language;
    if (memo.script != script || memo.language != lang || memo.version != fonts.version()) {
      memo.script = script;
      memo.language = lang;
      memo.version = fonts.version();
      memo.families = fonts.fallback_families(script, lang);
      for (FamilyId f : fonts.fallback_families(hani, lang)) {
        if (std::find(memo.families.begin(), memo.families.end(), f) == memo.families.end()) memo.families.push_back(f);
      }
    }
    return memo.families;
  };
  // The fallback faces of a memo for one script and the style's language.
  auto fallback_of = [&](CandidateMemo& m, uint32_t style, uint32_t script) -> const std::vector<FontCandidate>& {
    const std::string& lang = in.resolved[style].language;
    // Script and language are checked here since the memo's own key lacks them; the list is
    // rebuilt in place when either differs.
    if (!m.fallback_ready || m.fallback_script != script || m.fallback_language != lang) {
      m.fallback.clear();
      for (FamilyId f : fallback_list(style, script)) add_family(fonts, shaping.cmaps, f, m.attributes, m.fallback);
      m.fallback_ready = true;
      m.fallback_script = script;
      m.fallback_language = lang;
    }
    return m.fallback;
  };

  // Walks the item cluster by cluster and keeps an open segment with one font. When a cluster's
  // font differs, the segment so far is shaped and a new one opens at that cluster; the last is
  // shaped after the loop. One item can therefore give several runs, in text order.
  auto process_item = [&](uint32_t start, uint32_t end, uint8_t level, uint16_t script) {
    const uint32_t item_tag = script_tag(script);
    const uint32_t shaper_tag = shaper_script_tag(script);
    bool have_seg = false;
    LayoutFont seg_font;
    uint32_t seg_start = start, seg_style = in.styles[start];
    auto shape_segment = [&](uint32_t s, uint32_t e) {
      // No segment is open until a cluster has found a font.
      if (!have_seg || e <= s) return;
      // Size, language and features come from the segment's first style. Grouping by same_shaping
      // lets them stand for the other styles in the segment.
      const ResolvedStyle& rs = in.resolved[seg_style];
      FontSegment fs;
      fs.text = in.text;
      fs.chars = chars;
      fs.offsets = offsets;
      fs.first_char = s;
      fs.end_char = e;
      fs.font = &seg_font;
      fs.font_size = rs.font_size;
      fs.script = shaper_tag;
      fs.rtl = level & 1;
      fs.language = rs.language;
      fs.features = style_features[seg_style];
      fs.level = level;
      fs.styles = in.styles;
      fs.props = an.props;
      shape_item(shaping.caches, shaping.buffers, fs, out.data);
    };
    CandidateMemo* query = nullptr;
    const std::vector<FontCandidate>* fallback = nullptr;
    // Matches no style index, so the first cluster never counts as having the style of the one
    // before.
    uint32_t prev_style = ~0u;
    uint32_t query_style = 0;
    // The candidate of the query that gave the segment's font, while the query stands.
    bool choice_valid = false;
    size_t choice = 0;
    for (uint32_t c = start; c < end;) {
      const uint32_t st = in.styles[c];
      const uint16_t flags = an.props[c].flags;
      // A character alone in its cluster that cannot begin an emoji sequence, with the memo's
      // choice for it that of the segment's font, keeps the segment going: parsing and
      // scoring it would find just that.
      if (choice_valid && st == prev_style && !(flags & kPotentialEmoji) &&
          (c + 1 == end || (an.props[c + 1].flags & kGraphemeStart))) {
        const ClusterChar ch{chars[c], st, uint8_t((flags & kControl) ? 1 : 0),
                             uint8_t((flags & kContributes) ? 1 : 0)};
        // A valid choice means `query` is set. Scores are stored only for primary candidates, so
        // characters drawn from a fallback font go through the full search each time.
        const CandidateMemo::ScoredChar& memo = query->scored_slot(ch.cp);
        if (memo.key == CandidateMemo::scored_key(ch, flags & kMark) && memo.score.font == choice) {
          ++c;
          continue;
        }
      }
      const uint32_t ce = parse_cluster(ctx.cluster, chars, offsets, uint32_t(text_len), an.props, in.styles, c, end);
      const ResolvedStyle& rs = in.resolved[st];
      const bool emoji = ctx.cluster.emoji_kind == 2;
      // A plain cluster after an emoji of the same style stays with the emoji list, which begins
      // with the same families. Changing the list drops `choice`, an index that has meaning only
      // within the old one.
      if (!query || emoji || st != prev_style) {
        query = &candidate_memo(shaping, fonts, rs, emoji);
        fallback = nullptr;
        query_style = st;
        choice_valid = false;
      }
      const std::vector<FontCandidate>& primary = query->primary;
      ClusterScore best;
      bool done = false;
      CandidateMemo::ScoredChar* scored = nullptr;
      uint32_t scored_key = 0;
      // Only clusters of one character are remembered; a longer one would need all its characters
      // in the key.
      if (ctx.cluster.chars.size() == 1) {
        scored_key = CandidateMemo::scored_key(ctx.cluster.chars[0], ctx.cluster.has_mark);
        scored = &query->scored_slot(ctx.cluster.chars[0].cp);
        if (scored->key == scored_key) {
          best = scored->score;
          done = true;
        }
      }
      // `best` is carried from candidate to candidate and on into the fallback loop, so when none
      // scores as done, what was chosen on the way still stands.
      for (size_t i = 0; i < primary.size() && !done; ++i) {
        done = score_font_for_cluster(ctx.cluster, best, i, primary[i].cmap);
        if (done && scored) *scored = {scored_key, best};
      }
      if (!done) {
        if (!fallback) fallback = &fallback_of(*query, query_style, item_tag);
        // Fallback candidates are numbered on from the primary ones: with 3 primaries, fallback 1
        // is font 4, and the lookup below subtracts the 3 again.
        for (size_t i = 0; i < fallback->size() && !done; ++i) {
          done = score_font_for_cluster(ctx.cluster, best, primary.size() + i, (*fallback)[i].cmap);
        }
      }
      if (best.chosen) {
        const FontMatch& m = best.font < primary.size() ? primary[best.font].match
                                                        : (*fallback)[best.font - primary.size()].match;
        const uint32_t wght = tag('w', 'g', 'h', 't');
        bool add_wght = m.synthesis.wght != 0.0f;
        // A weight axis the style sets itself wins over the synthesized one. The synthesized value
        // is always added last, which is why the comparison below may look for it at the back.
        // Sizes are compared before std::equal, which would otherwise run past a shorter list.
        for (size_t v = 0; v < rs.variations.size() && add_wght; ++v) add_wght = rs.variations[v].tag != wght;
        // Most clusters keep the segment's font: compared in place, not built and copied.
        const bool same_font = have_seg && seg_font.blob && m.blob && seg_font.blob->id == m.blob->id &&
                               seg_font.index == m.index && seg_font.attributes == m.attributes &&
                               seg_font.synthesis == m.synthesis &&
                               seg_font.variations.size() == rs.variations.size() + (add_wght ? 1 : 0) &&
                               std::equal(rs.variations.begin(), rs.variations.end(), seg_font.variations.begin()) &&
                               (!add_wght || seg_font.variations.back() == Variation{wght, m.synthesis.wght});
        // Either way the segment's font is now the one this candidate gives.
        choice_valid = m.blob != nullptr;
        choice = best.font;
        // The segment just grows: its start and style stay those of its first cluster.
        if (same_font) {
          prev_style = st;
          c = ce;
          continue;
        }
        LayoutFont lf{m.blob, m.index, m.attributes, m.synthesis, rs.variations};
        if (add_wght) lf.variations.push_back({wght, m.synthesis.wght});
        // The old font must be used for shaping before seg_font is replaced, because shape_segment
        // reads it by reference.
        if (have_seg && !seg_font.same(lf)) {
          shape_segment(seg_start, c);
          seg_start = c;
          seg_style = st;
        } else if (!have_seg) {
          seg_start = c;
          seg_style = st;
        }
        seg_font = std::move(lf);
        have_seg = true;
      }
      prev_style = st;
      c = ce;
    }
    shape_segment(seg_start, end);
  };

  // The shaper reads up to five characters on each side of what it shapes.
  constexpr uint32_t kContext = 5;
  const bool use_cache = shaping.runs.style_ids(in.resolved, shaping.style_ids);
  // The whole result of the same input laid out again into an empty output is the last one's.
  const bool whole = use_cache && n <= ShapedRunCache::kGenerationChars && out.data.runs.empty() &&
                     out.data.chars.empty() && out.data.clusters.empty() && out.data.glyphs.empty() &&
                     out.data.fonts.empty() && out.data.coords.empty() && out.run_styles.empty() &&
                     out.items.empty();
  // One record of the input serves the reuse of the whole layout, the reuse of its start, and the
  // keeping of the new result at the end.
  LastLayout::Input last_input;
  if (whole) {
    last_input.fonts = &fonts;
    last_input.version = fonts.version();
    last_input.epoch = shaping.runs.epoch();
    last_input.text = in.text;
    last_input.analysis = &an;
    last_input.styles = in.styles;
    last_input.style_ids = shaping.style_ids;
    last_input.box_positions = in.box_positions;
    last_input.round_metrics = in.round_metrics;
    if (shaping.last.reuse(last_input, out)) return;
  }
  // An edited text: the items before the edit are the kept layout's.
  LastLayout::Prefix prefix;
  // kContext is passed because shaping reads that far past an item's end, so an edit shortly after
  // an item can still change its glyphs.
  if (whole) prefix = shaping.last.reuse_prefix(last_input, kContext, out);
  std::vector<LastLayout::ItemMark>& marks = shaping.item_marks;
  marks.clear();
  marks.reserve(n / 8 + 1);
  if (use_cache) shaping.runs.expect(n);
  // Looks an item up by its content and not by its place: bytes, context, level, script, styles,
  // properties and collection version form the view, while `start` and `first_byte` are given
  // apart from it. The same word further on in the text can thus be found again.
  auto shape_item_cached = [&](uint32_t start, uint32_t end, uint8_t level, uint16_t script) {
    if (!use_cache) return process_item(start, end, level, script);
    const uint64_t first_byte = offsets[start];
    const uint64_t end_byte = end < n ? offsets[end] : text_len;
    ShapedItemView view;
    view.fonts = &fonts;
    view.version = fonts.version();
    view.level = level;
    view.script = script;
    view.bytes = in.text.substr(first_byte, end_byte - first_byte);
    const uint32_t before = context_read(script, start > 0 ? chars[start - 1] : 0, start, kContext);
    const uint32_t after = context_read(script, end < n ? chars[end] : 0, n - end, kContext);
    // An item starting at character 12 with 2 characters of context before it gets characters 10
    // and 11.
    view.before = std::span(chars).subspan(start - before, before);
    view.after = std::span(chars).subspan(end, after);
    view.styles = in.styles.subspan(start, end - start);
    view.props = std::span(an.props).subspan(start, end - start);
    view.style_ids = shaping.style_ids;
    if (shaping.runs.append_cached(view, start, first_byte, out.data)) return;
    // Taken before shaping, so that `keep` can tell what this item appended from what was there.
    const ShapedRunCache::Mark since = ShapedRunCache::mark(out.data);
    process_item(start, end, level, script);
    shaping.runs.keep(start, first_byte, out.data, since);
  };

  // After a reused start, neutral characters must go on with the script of its last item, just as
  // if the items before had been made here.
  uint16_t prev_script = prefix.items > 0 ? prefix.script : initial_script;
  uint32_t last_end = prefix.end;
  // One style and no boxes: the whole text is one group.
  const bool one_group = in.resolved.size() == 1 && in.box_positions.empty();
  // Each character is compared with its left neighbour only. A group ends at an inline box, so
  // that no item runs across it, or where the style changes something that shaping depends on.
  for (uint32_t g = prefix.end; g < n;) {
    uint32_t ge = one_group ? n : g + 1;
    while (ge < n && !box_at(ge) &&
           (in.styles[ge] == in.styles[ge - 1] ||
            same_shaping(in.resolved[in.styles[ge]], in.resolved[in.styles[ge - 1]]))) {
      ++ge;
    }
    for (uint32_t it = g; it < ge;) {
      uint16_t script = an.props[it].script;
      // Comes up when a box, a style or a level change makes an item begin with a neutral
      // character.
      if (neutral_script(script)) script = prev_script;
      const uint8_t lvl = level_at(it);
      uint32_t ie = it + 1;
      // Neutral characters extend the item they follow: two Latin letters, a comma, a space and
      // two Cyrillic letters, all at one level, give a Latin item of characters 0 to 3 and a
      // Cyrillic one of 4 and 5.
      while (ie < ge && level_at(ie) == lvl &&
             (an.props[ie].script == script || neutral_script(an.props[ie].script))) {
        ++ie;
      }
      if (ie <= last_end && last_end != 0) zarn::fatal("item ends must be strictly increasing");
      if (ie > n) zarn::fatal("items must not span past the text");
      shape_item_cached(it, ie, lvl, script);
      if (whole) {
        const LayoutData& d = out.data;
        // The sizes of the output arrays after this item show where its records end; they are
        // handed to `keep` with the layout.
        marks.push_back(LastLayout::ItemMark{ie, script, d.runs.size(), d.chars.size(), d.clusters.size(),
                                             d.glyphs.size(), d.coords.size(), d.fonts.size()});
      }
      last_end = ie;
      prev_script = script;
      it = ie;
    }
    g = ge;
  }
  if (last_end != n) zarn::fatal("`items` does not cover the entire source text");
  if (use_cache) shaping.runs.commit(out.data);

  // Run styles and the item list with the inline boxes in text order.
  const bool one_style = in.resolved.size() == 1;
  // An edit's kept runs brought their styles, and their items where the layout has no boxes.
  const size_t first_styled = first_run + prefix.styled_runs;
  const size_t first_itemized = prefix.runs_itemized ? first_styled : first_run;
  out.run_styles.reserve(out.run_styles.size() + (out.data.runs.size() - first_styled));
  out.items.reserve(out.items.size() + (out.data.runs.size() - first_itemized) + in.box_positions.size());
  for (size_t r = first_styled; r < out.data.runs.size(); ++r) {
    const RunRecord& run = out.data.runs[r];
    const TextChar& first = out.data.chars[run.chars_start];
    // A run may span several styles; its first character's style speaks for the run.
    const ResolvedStyle& rs = in.resolved[first.style];
    const LayoutFont& font = out.data.fonts[run.font];
    RunStyle s;
    s.slant = rs.attributes.style;
    s.slant_angle = rs.slant_angle;
    s.width = rs.attributes.width;
    s.weight = rs.attributes.weight;
    s.font_attributes = font.attributes;
    s.synthesis = font.synthesis;
    s.word_spacing = rs.word_spacing;
    s.letter_spacing = rs.letter_spacing;
    float a = run.ascent, d = run.descent, l = run.leading;
    // Rounded before the line height is worked out, so that a metrics-relative height builds on
    // whole numbers: 14.4 and 3.6 with no leading become 14 and 4, and a factor of 1.5 gives 27.
    if (in.round_metrics) a = std::round(a), d = std::round(d), l = std::round(l);
    switch (rs.line_height.kind) {
      case LineHeightKind::Absolute:
        s.line_height = rs.line_height.value;
        break;
      case LineHeightKind::FontSizeRelative:
        s.line_height = rs.line_height.value * rs.font_size;
        break;
      case LineHeightKind::MetricsRelative:
        s.line_height = rs.line_height.value * (a + d + l);
        break;
    }
    // Baseline metrics for the run as a whole make sense only if all its characters ask for the
    // same metrics-relative height; otherwise metrics_valid stays false and the fields stay 0.
    bool uniform = rs.line_height.kind == LineHeightKind::MetricsRelative;
    // With one style every character has it.
    for (uint32_t k = run.chars_start; k < run.chars_end && uniform && !one_style; ++k) {
      uniform = in.resolved[out.data.chars[k].style].line_height == rs.line_height;
    }
    if (uniform) {
      // Half the space left over goes above the text. Continuing with 14, 4 and 27, half is 4.5,
      // floored to 4, so the baseline lies at 18 and 9 remain below it.
      float half = (s.line_height - (a + d)) / 2.0f;
      if (in.round_metrics) half = std::floor(half);
      s.metrics_valid = true;
      s.ascent = a;
      s.descent = d;
      s.baseline = half + a;
      s.below = s.line_height - s.baseline;
    }
    // Looks for a cluster, such as a letter with its mark, whose later characters have another
    // style than the cluster record; one is enough to set the flag.
    for (uint32_t c = run.clusters_start; c < run.clusters_end && !s.mid_cluster_style_change && !one_style; ++c) {
      const ClusterRecord& cl = out.data.clusters[c];
      for (uint32_t k = cl.char_start + 1; k < cl.char_end; ++k) {
        if (out.data.chars[k].style != cl.style) s.mid_cluster_style_change = true;
      }
    }
    out.run_styles.push_back(s);
  }
  size_t b = 0;
  uint8_t last_level = 0;
  for (size_t r = first_itemized; r < out.data.runs.size(); ++r) {
    const RunRecord& run = out.data.runs[r];
    // A box at the very byte where a run starts goes before that run. It takes the level of the
    // run before it, or 0 when there is none.
    while (b < in.box_positions.size() && in.box_positions[b] <= run.byte_start) {
      out.items.push_back(LayoutItem{b++, last_level, 1});
    }
    out.items.push_back(LayoutItem{r, run.level, 0});
    last_level = run.level;
  }
  while (b < in.box_positions.size()) out.items.push_back(LayoutItem{b++, last_level, 1});
  if (whole) shaping.last.keep(last_input, out, prefix, marks);
}

}  // namespace text_engine
