#include "zarn/src/text/system_fonts.h"

#include <algorithm>
#include <array>

#include "text_engine/src/fonts/sfnt.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/family_names.h"
#include "zarn/src/text/font_discovery.h"
#include "zarn/src/text/monospace.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

using text_engine::FamilyId;
using text_engine::tag;

namespace {

constexpr std::array<std::string_view, 3> kGeneralKeys = {"dejavusans", "notosanssymbols", "notocoloremoji"};
constexpr std::array<std::string_view, 5> kGeneralNames = {"DejaVu Sans", "Noto Sans Symbols2", "Noto Sans Symbols",
                                                           "DejaVu Sans Mono", "Noto Color Emoji"};

constexpr std::array<std::string_view, 6> kSc = {"PingFang SC",  "Microsoft YaHei",    "CJK SC",
                                                 "Noto Sans SC", "Source Han Sans SC", "Hiragino Sans GB"};
constexpr std::array<std::string_view, 8> kJp = {"Hiragino Sans", "Hiragino Kaku Gothic", "ヒラギノ角ゴ",
                                                 "Yu Gothic",     "Meiryo",               "CJK JP",
                                                 "Noto Sans JP",  "Source Han Sans JP"};
constexpr std::array<std::string_view, 1> kJpExclusions = {" GB"};
constexpr std::array<std::string_view, 7> kKr = {"SD Gothic", "Malgun", "CJK KR", "Noto Sans KR",
                                                 " KR",       "AppleGothic", "Nanum"};
constexpr std::array<std::string_view, 5> kTc = {"PingFang TC", "Microsoft JhengHei", "CJK TC", "Noto Sans TC",
                                                 "Source Han Sans TC"};
constexpr std::array<std::string_view, 8> kHk = {"PingFang HK", "CJK HK",        "Noto Sans HK",
                                                 "Source Han Sans HC", "PingFang TC", "Microsoft JhengHei",
                                                 "CJK TC",      "Noto Sans TC"};

}  // namespace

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
  state.fallback.general_loaded = true;
  state.fallback.general_names = load_fallback_families(state, kGeneralKeys, kGeneralNames);
  state.fallback.emoji_family.reset();
  for (const std::string& n : state.fallback.general_names) {
    if (n.find("Emoji") != std::string::npos) {
      state.fallback.emoji_family = n;
      break;
    }
  }
  if (state.fallback.emoji_family) {
    if (auto id = state.collection.family_by_name(*state.fallback.emoji_family)) {
      state.collection.set_generic(text_engine::GenericFamily::Emoji, {*id});
    }
  }
}

bool family_available(TextState& state, std::string_view family_list) {
  if (names_ui_monospace(family_list)) return true;
  for (const FamilyEntry& e : split_family_names(family_list)) {
    if (!e.generic && state.collection.family_by_name(e.name)) return true;
  }
  return false;
}

void ensure_general_fallback(TextState& state) {
  if (family_available(state, state.sans_families) && family_available(state, state.mono_families)) return;
  if (!state.fallback.general_loaded) load_general_fallback(state);
}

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
    return a.rank != b.rank ? a.rank < b.rank : a.pos < b.pos;
  });
  std::vector<FamilyId> out;
  for (const Ranked& r : ranked) out.push_back(r.id);
  out.insert(out.end(), rest.begin(), rest.end());
  collection.set_fallbacks(script, loc, std::move(out));
}

void set_cjk_fallbacks(text_engine::FontCollection& collection, std::span<const FamilyId> ids) {
  std::vector<RankedFamily> families;
  for (FamilyId id : ids) {
    std::string_view n = collection.family_name(id);
    families.push_back({id, n.empty() ? std::nullopt : std::optional<std::string>(std::string(n))});
  }
  const uint32_t hani = tag('H', 'a', 'n', 'i');
  std::span<const std::string_view> none;
  set_ranked_fallbacks(collection, families, hani, std::nullopt, kSc, none);
  set_ranked_fallbacks(collection, families, hani, "ja", kJp, kJpExclusions);
  set_ranked_fallbacks(collection, families, hani, "ko", kKr, none);
  set_ranked_fallbacks(collection, families, hani, "zh-TW", kTc, none);
  set_ranked_fallbacks(collection, families, hani, "zh-HK", kHk, none);
  set_ranked_fallbacks(collection, families, hani, "zh-MO", kHk, none);
  set_ranked_fallbacks(collection, families, tag('H', 'i', 'r', 'a'), std::nullopt, kJp, kJpExclusions);
  set_ranked_fallbacks(collection, families, tag('K', 'a', 'n', 'a'), std::nullopt, kJp, kJpExclusions);
  set_ranked_fallbacks(collection, families, tag('H', 'a', 'n', 'g'), std::nullopt, kKr, none);
  set_ranked_fallbacks(collection, families, tag('B', 'o', 'p', 'o'), std::nullopt, kTc, none);
}

}  // namespace zarn
