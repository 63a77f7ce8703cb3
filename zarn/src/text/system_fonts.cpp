/*
 * Loads system fonts for characters the registered fonts may lack, and orders them as fallbacks.
 * run_fallback_pass scans a text once, sorts its characters into script rows, CJK, symbols, emoji
 * and the rest, and then runs a loader for whichever groups asked. The loaders search files by
 * key, register them in the collection and record the outcome in state.fallback. The scan reads
 * those records, so a group that was already tried is not searched again for every text. CJK
 * families are also ranked per script and locale, so that shared ideographs take the regional
 * shapes.
 */
#include "zarn/src/text/system_fonts.h"

#include <hb.h>

#include <algorithm>
#include <array>

#include "text_engine/src/fonts/sfnt.h"
#include "text_engine/src/shape/shaper.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/family_names.h"
#include "zarn/src/text/font_discovery.h"
#include "zarn/src/text/language.h"
#include "zarn/src/text/monospace.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

using text_engine::FamilyId;
using text_engine::tag;

namespace {

// Keys go to the file search, while names are looked up in the collection after registration; the
// two lists need not match one to one.
constexpr std::array<std::string_view, 3> kGeneralKeys = {"dejavusans", "notosanssymbols", "notocoloremoji"};
constexpr std::array<std::string_view, 5> kGeneralNames = {"DejaVu Sans", "Noto Sans Symbols2", "Noto Sans Symbols",
                                                           "DejaVu Sans Mono", "Noto Color Emoji"};

// Patterns are substrings of family names, best first. A family takes the rank of the earliest
// pattern it contains, so moving an entry changes which font wins.
constexpr std::array<std::string_view, 6> kSc = {"PingFang SC",  "Microsoft YaHei",    "CJK SC",
                                                 "Noto Sans SC", "Source Han Sans SC", "Hiragino Sans GB"};
constexpr std::array<std::string_view, 8> kJp = {"Hiragino Sans", "Hiragino Kaku Gothic", "ヒラギノ角ゴ",
                                                 "Yu Gothic",     "Meiryo",               "CJK JP",
                                                 "Noto Sans JP",  "Source Han Sans JP"};
// "Hiragino Sans GB" contains "Hiragino Sans" and would otherwise take first rank for Japanese,
// although it is a Simplified Chinese font.
constexpr std::array<std::string_view, 1> kJpExclusions = {" GB"};
// The broad " KR" comes after the precise names, so it only ranks families that none of the
// earlier patterns caught.
constexpr std::array<std::string_view, 7> kKr = {"SD Gothic", "Malgun", "CJK KR", "Noto Sans KR",
                                                 " KR",       "AppleGothic", "Nanum"};
constexpr std::array<std::string_view, 5> kTc = {"PingFang TC", "Microsoft JhengHei", "CJK TC", "Noto Sans TC",
                                                 "Source Han Sans TC"};
// Hong Kong patterns come first, and the Traditional Chinese ones follow as second choice.
constexpr std::array<std::string_view, 8> kHk = {"PingFang HK", "CJK HK",        "Noto Sans HK",
                                                 "Source Han Sans HC", "PingFang TC", "Microsoft JhengHei",
                                                 "CJK TC",      "Noto Sans TC"};

constexpr std::array<std::string_view, 4> kSymbolKeys = {"notosansmath", "stixtwomath", "notomusic", "symbola"};
constexpr std::array<std::string_view, 4> kSymbolNames = {"Noto Sans Math", "STIX Two Math", "Noto Music", "Symbola"};
constexpr std::array<std::string_view, 1> kHebrewArabicMonoKeys = {"dejavusansmono"};
constexpr std::array<std::string_view, 1> kHebrewArabicMonoNames = {"DejaVu Sans Mono"};

// The Hiragino names appear in files both composed and with each voiced kana decomposed.
constexpr std::array<std::string_view, 30> kCjkKeys = {
    "notosanscjk",      "notosanssc",       "notosansjp",
    "notosanstc",       "notosanshk",       "notosanskr",
    "sourcehansans",    "notoserifcjk",     "sourcehanserif",
    "pingfang",         "hiragino",         "ヒラギノ角ゴシックw3",
    "ヒラキ\u3099ノ角コ\u3099シックw3", "ヒラギノ角ゴシックw6", "ヒラキ\u3099ノ角コ\u3099シックw6",
    "applesdgothicneo", "msyh",             "yugoth",
    "meiryo",           "malgun",           "msjh",
    "wqy",              "wenquanyi",        "droidsansfallback",
    "sarasa",           "lxgw",             "ukai",
    "uming",            "simsun",           "applegothic"};

struct ScriptRow {
  uint32_t tag;
  std::array<std::pair<char32_t, char32_t>, 5> ranges;
  std::array<std::string_view, 3> keys;
};

// Fills unused range slots: its start lies above its end, so no character can fall inside.
constexpr std::pair<char32_t, char32_t> kNone{1, 0};

// A row's index is also its bit in script_bits. The scan narrows that bit to eight bits, so a
// ninth row would never be marked as done.
const std::array<ScriptRow, 5> kScriptRows = {{
    {text_engine::tag('H', 'e', 'b', 'r'), {{{0x0590, 0x05ff}, {0xfb1d, 0xfb4f}, kNone, kNone, kNone}},
     {"notosanshebrew", "freesans", ""}},
    {text_engine::tag('A', 'r', 'a', 'b'),
     {{{0x0600, 0x06ff}, {0x0750, 0x077f}, {0x0870, 0x08ff}, {0xfb50, 0xfdff}, {0xfe70, 0xfeff}}},
     {"notosansarabic", "notonaskharabic", "freesans"}},
    {text_engine::tag('D', 'e', 'v', 'a'), {{{0x0900, 0x097f}, {0xa8e0, 0xa8ff}, kNone, kNone, kNone}},
     {"notosansdevanagari", "lohitdevanagari", "freesans"}},
    {text_engine::tag('B', 'e', 'n', 'g'), {{{0x0980, 0x09ff}, kNone, kNone, kNone, kNone}},
     {"notosansbengali", "lohitbengali", "freesans"}},
    {text_engine::tag('T', 'h', 'a', 'i'), {{{0x0e00, 0x0e7f}, kNone, kNone, kNone, kNone}},
     {"notosansthai", "tlwg", "freesans"}},
}};

bool in(char32_t c, char32_t a, char32_t b) { return c >= a && c <= b; }

int script_row(char32_t c) {
  for (size_t r = 0; r < kScriptRows.size(); ++r) {
    for (auto [a, b] : kScriptRows[r].ranges) {
      if (in(c, a, b)) return int(r);
    }
  }
  return -1;
}

// Besides ideographs and kana, this takes in Hangul, CJK punctuation and fullwidth forms. The scan
// tests it before the symbol class, so these characters do not ask for symbol or general fonts.
bool cjk_class(char32_t c) {
  return in(c, 0x1100, 0x11ff) || in(c, 0x2e80, 0x2fdf) || in(c, 0x2ff0, 0x303f) || in(c, 0x3040, 0x31ff) ||
         in(c, 0x3200, 0x4dbf) || in(c, 0x4e00, 0x9fff) || in(c, 0xa960, 0xa97f) || in(c, 0xac00, 0xd7ff) ||
         in(c, 0xf900, 0xfaff) || in(c, 0xfe30, 0xfe4f) || in(c, 0xff00, 0xffef) || in(c, 0x20000, 0x3ffff);
}

// The range ending at 0x1f1e5 stops just before the regional indicators that form flags, and the
// main emoji blocks from 0x1f300 to 0x1f64f are left out.
bool symbol_class(char32_t c) {
  return in(c, 0x2100, 0x2bff) || in(c, 0x2e00, 0x2e7f) || in(c, 0x1d000, 0x1d7ff) || in(c, 0x1f000, 0x1f0ff) ||
         in(c, 0x1fb00, 0x1fbff) || in(c, 0x1f100, 0x1f1e5) || in(c, 0x1f650, 0x1f67f) || in(c, 0x1f700, 0x1f8ff) ||
         in(c, 0x1fa00, 0x1fa6f);
}

// Controls, joiners, variation selectors and private use characters: a font without them is no
// reason to load the general fallback.
bool ignorable(char32_t c) {
  return c < 0x20 || in(c, 0x7f, 0x9f) || in(c, 0x200b, 0x200f) || in(c, 0x2028, 0x202e) || in(c, 0x2060, 0x206f) ||
         in(c, 0xfe00, 0xfe0f) || c == 0xfeff || in(c, 0xe000, 0xf8ff) || in(c, 0xe0000, 0xe0fff) || c >= 0xf0000;
}

bool maps(hb_font_t* font, char32_t c) {
  hb_codepoint_t g = 0;
  return font && hb_font_get_nominal_glyph(font, c, &g);
}

// The character maps of the fonts registered from memory (face 0 of each).
struct Coverage {
  std::vector<hb_font_t*> fonts;
  bool covers(char32_t c) const {
    return std::any_of(fonts.begin(), fonts.end(), [&](hb_font_t* f) { return maps(f, c); });
  }
};

// One face that maps the character is enough for the family to count as covering it.
bool family_covers(TextState& state, text_engine::FamilyId id, char32_t c) {
  for (uint32_t face : state.collection.family_faces(id)) {
    const text_engine::FaceInfo& f = state.collection.face(face);
    if (maps(state.layout_context.shaping->cmaps.font(f.blob, f.index), c)) return true;
  }
  return false;
}

template <class T>
void push_unique(std::vector<T>& v, const T& x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// What the coverage scan of one text asks to load.
struct FallbackScan {
  std::vector<int> rows;  // in the order the text first asked for them
  bool symbols = false;
  bool emoji = false;
  std::vector<char32_t> missing_cjk;  // at most 64
  std::vector<char32_t> missing_other;
  bool any() const { return !rows.empty() || symbols || emoji || !missing_cjk.empty() || !missing_other.empty(); }
};

// Decides what to load without loading it. Script rows and symbols are requested by the mere
// presence of a character; CJK and other characters are requested when no font in
// registered_font_data maps them.
FallbackScan scan_coverage(TextState& state, std::string_view text) {
  Coverage cov;
  for (const text_engine::FontBlob& blob : state.registered_font_data) {
    if (hb_font_t* f = state.layout_context.shaping->cmaps.font(blob, 0)) cov.fonts.push_back(f);
  }
  FallbackState& fb = state.fallback;
  FallbackScan scan;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = utf8_next(text, i);
    if (const int row = script_row(c); row >= 0) {
      if (!(fb.script_bits & (1u << row))) {
        // The bit is set before any file is searched, so a row without matching fonts is not tried
        // again. The caller must therefore load each row it gets back.
        fb.script_bits |= uint8_t(1u << row);
        scan.rows.push_back(row);
      }
      continue;
    }
    if (cjk_class(c)) {
      // The cheap tests come first because covers() may ask every registered font. With 64
      // characters collected, further ones are not looked at.
      if (fb.cjk_marker.empty() && scan.missing_cjk.size() < 64 &&
          std::find(scan.missing_cjk.begin(), scan.missing_cjk.end(), c) == scan.missing_cjk.end() && !cov.covers(c)) {
        scan.missing_cjk.push_back(c);
      }
      continue;
    }
    if (!fb.symbol_names && symbol_class(c)) scan.symbols = true;
    // U+FE0F in `attempted` stands for the whole emoji search. The general test below skips that
    // character as ignorable, so the entry has no second meaning there. The emoji test sees one
    // character at a time, not a joined sequence.
    if (!fb.emoji_family && !fb.attempted.count(0xfe0f) &&
        (c == 0xfe0f || is_emoji_grapheme(text.substr(at, i - at)))) {
      scan.emoji = true;
    }
    // A symbol or emoji character also gets here, so it can request the general fonts as well as
    // its own group.
    if (!fb.general_loaded && !ignorable(c) && !fb.attempted.count(uint32_t(c)) &&
        std::find(scan.missing_other.begin(), scan.missing_other.end(), c) == scan.missing_other.end() &&
        !cov.covers(c)) {
      scan.missing_other.push_back(c);
    }
  }
  return scan;
}

void load_script_row(TextState& state, int row) {
  const ScriptRow& r = kScriptRows[size_t(row)];
  std::vector<std::string_view> keys;
  for (std::string_view k : r.keys) {
    if (!k.empty()) keys.push_back(k);
  }
  const std::vector<std::string> files = find_system_font_files(keys);
  const std::vector<FamilyId> ids = register_font_files(state.collection, state.registered_files, files);
  const bool rtl_row = r.tag == tag('A', 'r', 'a', 'b') || r.tag == tag('H', 'e', 'b', 'r');
  // When the search registers nothing, the script's existing fallbacks stay as they are.
  if (!ids.empty()) {
    // Hebrew and Arabic also follow Latin text (a name, a path), whose item script is Latin.
    if (rtl_row) state.collection.append_fallbacks(tag('L', 'a', 't', 'n'), "", ids);
    state.collection.set_fallbacks(r.tag, "", ids);
  }
  // Hebrew and Arabic share one monospace result. Whichever row loads first fills it, and even an
  // empty list counts as filled.
  if (rtl_row && !state.fallback.hebrew_arabic_mono) {
    state.fallback.hebrew_arabic_mono = load_fallback_families(state, kHebrewArabicMonoKeys, kHebrewArabicMonoNames);
  }
}

// Registers CJK families key by key in rank order, stopping once the missing characters are
// covered: collection files run to tens of megabytes, so only what the text needs is mapped.
void load_cjk(TextState& state, std::span<const char32_t> missing) {
  // The marker is set before the search, and the scan collects no CJK characters while it is
  // present. Later texts thus live with the families this one call found.
  state.fallback.cjk_marker.push_back(0);
  std::vector<char32_t> uncovered(missing.begin(), missing.end());
  std::vector<FamilyId> added;
  size_t registered = 0;
  for (std::string_view key : kCjkKeys) {
    if (uncovered.empty() || registered >= kMaxCjkFiles) break;
    std::vector<std::string> files;
    for (std::string& f : find_system_font_files(std::span(&key, 1))) {
      // Files already registered are removed before the limit is applied, so they do not use up
      // the allowance.
      if (!state.registered_files.count(path_identity(f))) files.push_back(std::move(f));
    }
    // The loop stops once `registered` reaches the limit, so this difference cannot wrap below
    // zero. If one file is still allowed and a key finds three, the first is kept.
    if (files.size() > kMaxCjkFiles - registered) files.resize(kMaxCjkFiles - registered);
    if (files.empty()) continue;
    registered += files.size();
    const std::vector<FamilyId> ids = register_font_files(state.collection, state.registered_files, files);
    for (FamilyId id : ids) push_unique(added, id);
    // Only the families this key brought in are asked, since the earlier ones have already struck
    // out what they cover.
    std::erase_if(uncovered, [&](char32_t c) {
      return std::any_of(ids.begin(), ids.end(), [&](FamilyId id) { return family_covers(state, id, c); });
    });
  }
  const auto sans = state.collection.family_by_name(state.sans_families);
  const auto mono = state.collection.family_by_name(state.mono_families);
  std::vector<FamilyId>& cands = state.fallback.cjk_candidate_families;
  const size_t before = cands.size();
  for (FamilyId id : added) {
    // The main sans and monospace families are not offered as their own fallbacks.
    if ((sans && id == *sans) || (mono && id == *mono)) continue;
    push_unique(cands, id);
  }
  // The lists are rebuilt from all candidates, old and new, and only if at least one was added.
  if (cands.size() > before) set_cjk_fallbacks(state.collection, cands);
}

}  // namespace

FallbackOutcome run_fallback_pass(TextState& state, std::string_view text) {
  FallbackOutcome out;
  // Ranges and locale are filled in for every text, including those that need no fonts and return
  // early below.
  out.ranges = mark_emoji_math_ranges(text);
  out.locale = text_locale(text, state.locale);
  const FallbackScan scan = scan_coverage(state, text);
  if (!scan.any()) return out;
  trace_mark("text.fallback.begin");
  for (int row : scan.rows) load_script_row(state, row);
  if (scan.symbols) state.fallback.symbol_names = load_fallback_families(state, kSymbolKeys, kSymbolNames);
  if (!scan.missing_cjk.empty()) load_cjk(state, scan.missing_cjk);
  if (scan.emoji || !scan.missing_other.empty()) {
    // Recorded before loading, so if no emoji font turns up, the next emoji does not start the
    // search again.
    if (scan.emoji) state.fallback.attempted.insert(0xfe0f);
    load_general_fallback(state);
  }
  trace_mark("text.fallback.loaded");
  return out;
}

// Returns those of `names` that the collection holds after registration, in the order of `names`.
// A family that was there before counts too, and a registered family not listed in `names` is left
// out of the result.
std::vector<std::string> load_fallback_families(TextState& state, std::span<const std::string_view> keys,
                                                std::span<const std::string_view> names) {
  std::vector<std::string> files = find_system_font_files(keys);
  register_font_files(state.collection, state.registered_files, files);
  std::vector<std::string> present;
  for (std::string_view n : names) {
    if (state.collection.family_by_name(n)) present.emplace_back(n);
  }
  return present;
}

void load_general_fallback(TextState& state) {
  // Set whether or not a font is found: the scan and ensure_general_fallback both take it to mean
  // that the search has been made.
  state.fallback.general_loaded = true;
  state.fallback.general_names = load_fallback_families(state, kGeneralKeys, kGeneralNames);
  state.fallback.emoji_family.reset();
  for (const std::string& n : state.fallback.general_names) {
    if (n.find("Emoji") != std::string::npos) {
      state.fallback.emoji_family = n;
      break;
    }
  }
  // The generic emoji family is changed only when an emoji font was found; otherwise the
  // collection keeps its current setting.
  if (state.fallback.emoji_family) {
    if (auto id = state.collection.family_by_name(*state.fallback.emoji_family)) {
      state.collection.set_generic(text_engine::GenericFamily::Emoji, {*id});
    }
  }
}

// A list counts as available if it names the UI monospace font or at least one family in the
// collection. Generic entries do not count, so a list of nothing but "sans-serif" is not
// available.
bool family_available(TextState& state, std::string_view family_list) {
  if (names_ui_monospace(family_list)) return true;
  for (const FamilyEntry& e : split_family_names(family_list)) {
    if (!e.generic && state.collection.family_by_name(e.name)) return true;
  }
  return false;
}

void ensure_general_fallback(TextState& state) {
  // Both lists must be available to skip loading; one missing list is enough to bring in the
  // general fonts.
  if (family_available(state, state.sans_families) && family_available(state, state.mono_families)) return;
  if (!state.fallback.general_loaded) load_general_fallback(state);
}

// Orders the families by the first pattern their name contains and stores the list for one script
// and locale. No family is dropped: those unmatched, excluded or without a name follow in their
// given order. With the Japanese patterns, "Noto Sans CJK JP", "Hiragino Sans GB", "Meiryo"
// becomes "Meiryo" (rank 4), "Noto Sans CJK JP" (rank 5), "Hiragino Sans GB".
void set_ranked_fallbacks(text_engine::FontCollection& collection, std::span<const RankedFamily> families,
                          uint32_t script, std::optional<std::string_view> locale,
                          std::span<const std::string_view> patterns, std::span<const std::string_view> exclusions) {
  std::string loc = locale ? text_engine::normalize_locale(*locale) : std::string();
  struct Ranked {
    size_t rank;
    size_t pos;
    FamilyId id;
  };
  std::vector<Ranked> ranked;
  std::vector<FamilyId> rest;
  for (size_t i = 0; i < families.size(); ++i) {
    const RankedFamily& f = families[i];
    std::optional<size_t> rank;
    if (f.name) {
      bool excluded = false;
      for (std::string_view x : exclusions) excluded = excluded || f.name->find(x) != std::string::npos;
      for (size_t p = 0; !excluded && p < patterns.size() && !rank; ++p) {
        if (f.name->find(patterns[p]) != std::string::npos) rank = p;
      }
    }
    if (rank) {
      ranked.push_back({*rank, i, f.id});
    } else {
      rest.push_back(f.id);
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    // Equal ranks keep the caller's order through `pos`.
    return a.rank != b.rank ? a.rank < b.rank : a.pos < b.pos;
  });
  std::vector<FamilyId> out;
  for (const Ranked& r : ranked) out.push_back(r.id);
  out.insert(out.end(), rest.begin(), rest.end());
  collection.set_fallbacks(script, loc, std::move(out));
}

// Each call below stores the same families and changes only their order, so a character missing
// from the preferred font can still be found in another region's.
void set_cjk_fallbacks(text_engine::FontCollection& collection, std::span<const FamilyId> ids) {
  std::vector<RankedFamily> families;
  for (FamilyId id : ids) {
    std::string_view n = collection.family_name(id);
    families.push_back({id, n.empty() ? std::nullopt : std::optional<std::string>(std::string(n))});
  }
  const uint32_t hani = tag('H', 'a', 'n', 'i');
  std::span<const std::string_view> none;
  // Han text without a locale takes the Simplified Chinese order; the calls after it set the
  // orders for particular locales.
  set_ranked_fallbacks(collection, families, hani, std::nullopt, kSc, none);
  set_ranked_fallbacks(collection, families, hani, "ja", kJp, kJpExclusions);
  set_ranked_fallbacks(collection, families, hani, "ko", kKr, none);
  set_ranked_fallbacks(collection, families, hani, "zh-TW", kTc, none);
  set_ranked_fallbacks(collection, families, hani, "zh-HK", kHk, none);
  set_ranked_fallbacks(collection, families, hani, "zh-MO", kHk, none);
  // Kana, Hangul and Bopomofo each point to one region by themselves, so they get a single order
  // without a locale.
  set_ranked_fallbacks(collection, families, tag('H', 'i', 'r', 'a'), std::nullopt, kJp, kJpExclusions);
  set_ranked_fallbacks(collection, families, tag('K', 'a', 'n', 'a'), std::nullopt, kJp, kJpExclusions);
  set_ranked_fallbacks(collection, families, tag('H', 'a', 'n', 'g'), std::nullopt, kKr, none);
  set_ranked_fallbacks(collection, families, tag('B', 'o', 'p', 'o'), std::nullopt, kTc, none);
}

}  // namespace zarn
