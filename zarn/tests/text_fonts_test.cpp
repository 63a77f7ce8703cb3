/*
 * Checks how a text state is built from registered fonts and how faces, fallback lists, locales,
 * tracking and hidden variation axes are resolved. Many tests build tiny fonts in memory or take
 * the built-in faces, pass them to register_text_fonts and then query the resulting state. Queries
 * can change that state: they may load system fonts and fill caches, so several tests repeat a
 * request and compare pointers, counts or versions to show that nothing is done twice. Tests that
 * name DejaVu or Noto families, or ask fontconfig, depend on the fonts installed on the machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "text_engine/src/fonts/sfnt.h"
#include "zarn-base/src/builtin_fonts.h"
#include "zarn/src/text/face_selection.h"
#include "zarn/src/text/family_names.h"
#include "zarn/src/text/hidden_axes.h"
#include "zarn/src/text/language.h"
#include "zarn/src/text/font_discovery.h"
#include "zarn/src/text/monospace.h"
#include "zarn/src/text/system_fonts.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/text/trak.h"
#include "text_engine/tests/font_fixture.h"

namespace zarn::text_fonts_test {
namespace {

using namespace text_engine::testing;
using text_engine::FamilyEntry;
using text_engine::GenericFamily;

FamilyPair inter() { return FamilyPair{"Inter", "Inter"}; }

// Fixture fonts live for the whole test process, as registered font data must.
std::span<const uint8_t> keep(Bytes b) {
  // Each buffer sits behind its own pointer, so growth of the list never moves it and spans handed
  // out earlier stay valid. Nothing is ever removed.
  static std::vector<std::unique_ptr<Bytes>> kept;
  kept.push_back(std::make_unique<Bytes>(std::move(b)));
  return *kept.back();
}

std::span<const uint8_t> simple_font(const std::string& family, uint16_t weight = 400) {
  // The font has only a weight, an em of 1000 units and a family name. That is enough to register
  // and select it, but it has no glyphs to shape.
  return keep(build_font({{"OS/2", os2_table(weight)}, {"head", head_table(1000)}, {"name", name_table(family)}}));
}

TEST(TextContext, EmptyListRegistersTheThreeBuiltInFaces) {
  TextState s = register_text_fonts({}, inter());
  ASSERT_EQ(s.registered_font_data.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Comparing addresses rather than contents shows that the state refers to the built-in bytes
    // themselves.
    EXPECT_EQ(s.registered_font_data[i]->bytes.data(), builtin_faces()[i].bytes.data()) << "not copied";
  }
  ASSERT_EQ(s.collection.family_count(), 1u);
  EXPECT_EQ(s.collection.family_name(0), "Inter");
  auto faces = s.collection.family_faces(0);
  ASSERT_EQ(faces.size(), 3u);
  const float weights[] = {400, 500, 600};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(s.collection.face(faces[i]).weight_min, weights[i]);
  EXPECT_TRUE(s.fallback.cjk_candidate_families.empty());
  EXPECT_FALSE(s.fallback.general_loaded) << "Inter resolves: no general fallback";

  auto medium = select_font_face(s, FontFamilyKind{}, 0, 500.0f);
  ASSERT_TRUE(medium);
  EXPECT_EQ(medium->data->bytes.data(), builtin_faces()[1].bytes.data());
  // The heaviest built-in face is 600, so a request for 700 settles on it; in the same way 300
  // gets the 400 face, the lightest there is.
  auto bold = select_font_face(s, FontFamilyKind{}, 0, 700.0f);
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->data->bytes.data(), builtin_faces()[2].bytes.data());
  auto light = select_font_face(s, FontFamilyKind{}, 0, 300.0f);
  EXPECT_EQ(light->data->bytes.data(), builtin_faces()[0].bytes.data());
  // The fourth face request asks for style 1. No built-in face is italic, so the upright one is
  // returned with a skew to be applied.
  auto italic = select_font_face(s, FontFamilyKind{}, 1, 400.0f);
  EXPECT_TRUE(italic->synthesis.skew);
}

TEST(TextContext, OtherFamiliesBecomeCjkCandidatesOnce) {
  Bytes a = build_font({{"head", head_table(1000)}, {"name", name_table("Extra Sans")}, {"OS/2", os2_table(400)}});
  // Two weights of Extra Sans form one family and so one candidate. Inter is the configured family
  // and is left out of the candidates.
  TextState s = register_text_fonts({simple_font("Inter"), simple_font("Extra Sans"), simple_font("Extra Sans", 700)},
                                    inter());
  ASSERT_EQ(s.fallback.cjk_candidate_families.size(), 1u);
  EXPECT_EQ(s.collection.family_name(s.fallback.cjk_candidate_families[0]), "Extra Sans");
  auto hani = s.collection.fallbacks_exact(text_engine::tag('H', 'a', 'n', 'i'), "");
  ASSERT_EQ(hani.size(), 1u);
}

TEST(TextContext, BlobIdsAreUniqueAcrossThreads) {
  std::vector<uint64_t> a, b;
  std::thread t([&] {
    for (int i = 0; i < 1000; ++i) a.push_back(text_engine::next_blob_id());
  });
  for (int i = 0; i < 1000; ++i) b.push_back(text_engine::next_blob_id());
  // The join must come before `a` is read. Each thread fills its own vector, so the loops need no
  // lock.
  t.join();
  // A set drops duplicates: 1000 ids from each thread give 2000 entries only if none is repeated
  // within or across threads.
  std::set<uint64_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 2000u);
}

TEST(FamilyNames, Split) {
  auto named = [](std::string n) { return FamilyEntry{false, {}, std::move(n)}; };
  auto generic = [](GenericFamily g) { return FamilyEntry{true, g, {}}; };
  struct Case {
    const char* text;
    std::vector<FamilyEntry> want;
  };
  // Text without a comma is one name kept as it stands, spaces included. With a comma, each entry
  // is trimmed, inner spaces collapse outside quotes, and an unquoted generic word matches in any
  // case. Quotes keep the text literal. The first malformed entry, such as an unclosed quote, an
  // empty entry or text after a closing quote, ends the list, and the names before it are kept.
  const Case cases[] = {
      {" Inter ", {named(" Inter ")}},
      {"Fira Code, monospace", {named("Fira Code"), generic(GenericFamily::Monospace)}},
      {"monospace", {named("monospace")}},
      {"", {named("")}},
      {"'Noto Sans',  \"DejaVu  Sans\" , Ubuntu   Mono", {named("Noto Sans"), named("DejaVu  Sans"), named("Ubuntu Mono")}},
      {"'monospace', SERIF", {named("monospace"), generic(GenericFamily::Serif)}},
      {"A, 'unclosed, B", {named("A")}},
      {"A,, B", {named("A")}},
      {"A, 'x' y, B", {named("A")}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_family_names(c.text), c.want) << c.text;
}

TEST(FamilyNames, UiMonospace) {
  EXPECT_TRUE(names_ui_monospace("ui-monospace"));
  EXPECT_TRUE(names_ui_monospace("Menlo, UI-MONOSPACE"));
  // Unlike split_family_names, this search goes on past a malformed entry and still finds the word
  // behind it.
  EXPECT_TRUE(names_ui_monospace("'a' b, ui-monospace"));
  // In quotes it is an ordinary family name and not the keyword.
  EXPECT_FALSE(names_ui_monospace("'ui-monospace'"));
  EXPECT_FALSE(names_ui_monospace("monospace"));
}

TEST(FaceSelection, ExpandFamilyList) {
  const std::vector<std::string> mono = {"DejaVu Sans Mono", "Noto Sans Mono"};
  // The ui-monospace entry is replaced in place by the whole monospace list, while the generic
  // monospace entry contributes no name.
  EXPECT_EQ(expand_family_list("Menlo, ui-monospace, monospace", mono, "Inter"),
            (std::vector<std::string>{"Menlo", "DejaVu Sans Mono", "Noto Sans Mono"}));
  // With no system monospace known, the third argument stands in, and its own generic entry is
  // dropped too.
  EXPECT_EQ(expand_family_list("ui-monospace", {}, "Inter, sans-serif"), (std::vector<std::string>{"Inter"}));
  // Here a lone generic word yields nothing, although split_family_names reads the same text as a
  // family name.
  EXPECT_TRUE(expand_family_list("monospace", mono, "Inter").empty());
  EXPECT_EQ(expand_family_list("'ui-monospace'", mono, "Inter"), (std::vector<std::string>{"ui-monospace"}));
}

TEST(FaceSelection, RegisterFilesOncePerPath) {
  TextState s = register_text_fonts({}, inter());
  const std::string a = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const std::string b = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
  // The same file as `a` in another spelling. Paths are normalized before the lookup, so three
  // paths register two faces, and the one family id is returned once.
  const std::string a2 = "/usr/share/fonts//truetype/./dejavu/DejaVuSansMono.ttf";
  auto ids = register_font_files(s.collection, s.registered_files, std::vector{a, b, a2});
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(s.collection.family_name(ids[0]), "DejaVu Sans Mono");
  EXPECT_EQ(s.collection.family_faces(ids[0]).size(), 2u);
  // A path already registered still returns its family ids, so a caller need not know whether the
  // file was new.
  auto again = register_font_files(s.collection, s.registered_files, std::vector{a});
  EXPECT_EQ(again, ids);
  EXPECT_EQ(s.collection.family_faces(ids[0]).size(), 2u);
  auto missing = register_font_files(s.collection, s.registered_files, std::vector<std::string>{"/nope/X.ttf"});
  EXPECT_TRUE(missing.empty());
  // A file that can't be opened gives no family but still leaves an entry under its path.
  EXPECT_TRUE(s.registered_files.count("/nope/X.ttf"));
}

TEST(FaceSelection, NamedFamiliesLoadFromTheSystemOnce) {
  TextState s = register_text_fonts({}, inter());
  // The family is not in the collection yet; selecting it by name is what loads it from the
  // system.
  auto face = select_font_face(s, FontFamilyKind{FamilyKind::Named, "DejaVu Serif"}, 0, 700.0f);
  ASSERT_TRUE(face);
  // The lookup by name ignores case.
  auto serif = s.collection.family_by_name("dejavu serif");
  ASSERT_TRUE(serif);
  EXPECT_GE(s.collection.family_faces(*serif).size(), 2u);
  // The chosen face must be the one the collection itself ranks first for weight 700, which ties
  // selection to faces_matching.
  EXPECT_EQ(face->data->bytes.data(), s.collection.face(s.collection.faces_matching(*serif, {1.0f, 700.0f, {}})[0]).blob->bytes.data());

  auto unknown = select_font_face(s, FontFamilyKind{FamilyKind::Named, "No Such Family 123"}, 0, 400.0f);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->data->bytes.data(), builtin_faces()[0].bytes.data()) << "falls back to the sans families";
  EXPECT_TRUE(s.looked_up_names.count("No Such Family 123"));
  // Taken after the first failed lookup, so the repeated request has to leave the count as it is.
  const size_t families = s.collection.family_count();
  select_font_face(s, FontFamilyKind{FamilyKind::Named, "No Such Family 123"}, 0, 400.0f);
  EXPECT_EQ(s.collection.family_count(), families);

  // Without a comma the whole text is one name: "monospace" is a family called monospace.
  auto mono_word = select_font_face(s, FontFamilyKind{FamilyKind::Named, "monospace"}, 0, 400.0f);
  EXPECT_EQ(mono_word->data->bytes.data(), builtin_faces()[0].bytes.data());
}

// The system's monospace comes first, whichever one fontconfig prefers on this machine; the
// known families follow, each once.
TEST(Monospace, ResolvesWhatFontconfigPrefers) {
  const std::optional<MonospaceMatch> preferred = match_monospace(kFontProgramLimit);
  ASSERT_TRUE(preferred) << "fc-match names no monospace";
  TextState s = register_text_fonts({}, inter());
  // Registration alone does not ask the system for its monospace; the list stays unset until it is
  // resolved.
  EXPECT_FALSE(s.system_mono_names);
  resolve_system_monospace(s);
  ASSERT_TRUE(s.system_mono_names);
  const auto& names = *s.system_mono_names;
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], preferred->family);
  // The preferred family may also be one of the known ones, so the list must drop the second
  // mention. Where fontconfig prefers DejaVu Sans Mono, this check and the next look at the same
  // entry.
  EXPECT_EQ(std::count(names.begin(), names.end(), preferred->family), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "DejaVu Sans Mono"), 1) << "installed with the test fonts";
  for (const auto& n : names) EXPECT_TRUE(s.collection.family_by_name(n)) << n;
  const size_t files = s.registered_files.size();
  resolve_system_monospace(s);
  EXPECT_EQ(s.registered_files.size(), files);

  auto face = select_font_face(s, FontFamilyKind{FamilyKind::SystemMono, ""}, 0, 400.0f);
  ASSERT_TRUE(face);
  auto family = s.collection.family_by_name(preferred->family);
  ASSERT_TRUE(family);
  // Which file of the family serves weight 400 depends on the machine, so any face of the
  // preferred family is accepted.
  bool in_family = false;
  for (uint32_t f : s.collection.family_faces(*family)) in_family |= s.collection.face(f).blob->id == face->blob_id;
  EXPECT_TRUE(in_family);
}

TEST(TextContext, UiMonospaceFamiliesResolveThroughTheSystem) {
  TextState s = register_text_fonts({}, FamilyPair{"Inter", "ui-monospace"});
  EXPECT_TRUE(s.prefers_ui_monospace);
  // No explicit resolve comes before this: after a Mono face has been selected, the system list
  // must be filled.
  auto face = select_font_face(s, FontFamilyKind{FamilyKind::Mono, ""}, 0, 400.0f);
  ASSERT_TRUE(face);
  EXPECT_TRUE(s.system_mono_names);
  // A built-in Inter face here would mean that ui-monospace had fallen through to the sans
  // families.
  EXPECT_NE(face->data->bytes.data(), builtin_faces()[0].bytes.data());
}

TEST(TextContext, UnresolvedFamiliesLoadTheGeneralFallback) {
  TextState s = register_text_fonts({}, FamilyPair{"No Such Sans 9", "No Such Mono 9"});
  // Neither name can be found, which is what brings in the general fallback; with Inter resolved
  // the flag stays false.
  EXPECT_TRUE(s.fallback.general_loaded);
  EXPECT_NE(std::find(s.fallback.general_names.begin(), s.fallback.general_names.end(), "DejaVu Sans"),
            s.fallback.general_names.end());
  ASSERT_TRUE(s.fallback.emoji_family);
  EXPECT_EQ(*s.fallback.emoji_family, "Noto Color Emoji");
  EXPECT_EQ(s.collection.generic(GenericFamily::Emoji).size(), 1u);
}

TEST(TextContext, OverrideAndSync) {
  // The generations expected below count up from 0, so no earlier override may be visible on the
  // thread that runs this.
  std::thread([] {
    TextState s = init_text_context({}, inter());
    EXPECT_EQ(s.applied_override_generation, 0u);
    EXPECT_FALSE(text_families_pending(s));
    set_font_family_override("Inter", "Inter");
    EXPECT_EQ(font_family_override().generation, 1u);
    // Setting the same pair again must not advance the generation, or each state would see a
    // change that is none.
    set_font_family_override("Inter", "Inter");
    EXPECT_EQ(font_family_override().generation, 1u);
    // Pending compares generations and not names: the state has applied 0 and the override is at
    // 1, although both name Inter.
    EXPECT_TRUE(text_families_pending(s));
    // A null entry planted as a marker, to show whether a sync clears the cached styles.
    s.style_tracking[style_key({}, 0, 400.0f)] = nullptr;
    // The names equal those in effect, so sync only records generation 1 as applied and returns
    // false.
    EXPECT_FALSE(sync_text_families(s));
    EXPECT_EQ(s.applied_override_generation, 1u);
    EXPECT_EQ(s.style_tracking.size(), 1u) << "nothing cleared";

    set_font_family_override("Inter", "DejaVu Sans Mono");
    // Now the monospace family differs: sync loads it, returns true and drops the cached styles,
    // since they were computed for the old families.
    EXPECT_TRUE(sync_text_families(s));
    EXPECT_EQ(s.mono_families, "DejaVu Sans Mono");
    EXPECT_TRUE(s.collection.family_by_name("DejaVu Sans Mono"));
    EXPECT_TRUE(s.style_tracking.empty());

    // A context made after the override takes its families over the ones passed in and starts at
    // generation 2, so it has nothing left to sync.
    TextState later = init_text_context({}, inter());
    EXPECT_EQ(later.mono_families, "DejaVu Sans Mono");
    EXPECT_EQ(later.applied_override_generation, 2u);
    EXPECT_FALSE(sync_text_families(later));
  }).join();
}

TEST(TextContext, SpareRecordKeepsTheLargestWithinTheBound) {
  // The bound is on the glyph list's bytes: 37,449 glyphs of 56 bytes fit in 2 MiB, one more does not.
  auto record = [](size_t glyphs) {
    LayoutGlyphs r;
    // The records stay empty and only reserve space, because the capacity is what gets compared
    // and bounded.
    r.glyphs.reserve(glyphs);
    return r;
  };
  std::optional<LayoutGlyphs> slot;
  // 37,449 glyphs take 2,097,144 bytes, 8 short of 2 MiB; one more makes 2,097,200, so the record
  // is refused and the slot stays empty.
  glyph_cache_recycle(slot, record(kGlyphCacheRebuildGlyphs + 1));
  EXPECT_FALSE(slot);
  glyph_cache_recycle(slot, record(1000));
  ASSERT_TRUE(slot);
  glyph_cache_recycle(slot, record(kGlyphCacheRebuildGlyphs));
  EXPECT_EQ(slot->glyphs.capacity(), kGlyphCacheRebuildGlyphs);
  LayoutGlyphs same = record(kGlyphCacheRebuildGlyphs);
  // The space is already reserved, so this keeps the capacity equal to that of the held record.
  // The glyph itself marks the newcomer.
  same.glyphs.push_back(PreparedGlyph{});
  glyph_cache_recycle(slot, std::move(same));
  EXPECT_TRUE(slot->glyphs.empty()) << "an equal record does not replace the one held";
}

// A face with STAT and trak tables under its own family.
TextState tracked_state(const Bytes& trak) {
  // The STAT table is 8 zero bytes: its presence is what counts, as the case without it below
  // shows. All fonts made here share the family name, so each needs its own state.
  auto font = keep(build_font({{"OS/2", os2_table(400)},
                               {"STAT", Bytes(8, 0)},
                               {"head", head_table(1000)},
                               {"name", name_table("Tracked")},
                               {"trak", trak}}));
  return register_text_fonts({font}, FamilyPair{"Tracked", "Tracked"});
}

TEST(Tracking, TableReadingAndInterpolation) {
  {
    // Sizes 13 and 26 on tracks -1 and 1. The wanted track is 0, which the font lacks, so it is
    // interpolated at each size: (-10 + 30) / 2 = 10 and (-20 + 40) / 2 = 10.
    TextState s = tracked_state(trak_table({13, 26}, {{-1, {-10, -20}}, {1, {30, 40}}}));
    auto t = style_tracking_table(s, {}, 0, 400.0f);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->points.size(), 2u);
    EXPECT_FLOAT_EQ(t->points[0].second, 10.0f);  // halfway between -10 and 30
    EXPECT_FLOAT_EQ(t->points[1].second, 10.0f);
    // Pointer equality: the second request returns the stored table instead of reading the font
    // again.
    EXPECT_EQ(style_tracking_table(s, {}, 0, 400.0f), t) << "cached";
  }
  {
    TextState s = tracked_state(trak_table({13, 26}, {{0, {12, 4}}}));
    auto t = style_tracking_table(s, {}, 0, 400.0f);
    ASSERT_TRUE(t);
    // Sizes below the first point or above the last take the value at that end. Between them the
    // value is linear: 19.5 is halfway from 13 to 26, so 12 and 4 give 8.
    EXPECT_FLOAT_EQ(tracking_value_at(*t, 5), 12);
    EXPECT_FLOAT_EQ(tracking_value_at(*t, 19.5f), 8);
    EXPECT_FLOAT_EQ(tracking_value_at(*t, 40), 4);
    // At scale 2 the device size is 26, with value 4, while the reference size 13 has 12. The
    // difference of 8 units adds 13 * 8 / 1000 = 0.104 to the base of 0.5.
    EXPECT_NEAR(tracking_adjustment(13, 2, 13, std::nullopt, 0.5f, true, t.get()), 0.5f + 0.104f, 1e-6);
    // With the flag off the reference value drops out, leaving 13 * -4 / 1000 = -0.052.
    EXPECT_NEAR(tracking_adjustment(13, 2, 13, std::nullopt, 0.5f, false, t.get()), 0.5f - 0.052f, 1e-6);
    // Without a table the base spacing is returned unchanged.
    EXPECT_EQ(tracking_adjustment(13, 2, 13, std::nullopt, 0.5f, true, nullptr), 0.5f);
  }
  {
    TextState s = tracked_state(trak_table({13}, {{0, {0}}}, 0));  // no horizontal data
    EXPECT_FALSE(style_tracking_table(s, {}, 0, 400.0f));
  }
  {
    // trak without STAT: no table.
    auto font = keep(build_font({{"head", head_table(1000)},
                                 {"name", name_table("Tracked")},
                                 {"trak", trak_table({13}, {{0, {5}}})}}));
    TextState s = register_text_fonts({font}, FamilyPair{"Tracked", "Tracked"});
    EXPECT_FALSE(style_tracking_table(s, {}, 0, 400.0f));
  }
}

TEST(Tracking, RoundingOfTheTwoValues) {
  TrackingTable t{{{10, 2.5f}, {20, 2.9f}}, 1000};
  // At the device size (10 px) 2.5 rounds to 3; at the reference size 20 (optical size) 2.9 truncates to 2.
  EXPECT_NEAR(tracking_adjustment(10, 1, 10, 20.0f, 0, true, &t), 10.0f * (2 - 3) / 1000, 1e-7);
  // The negative mirror: -2.5 rounds away from zero to -3 and -2.9 truncates to -2, so the result
  // is +0.01 where the positive table gives -0.01. Rounding both values alike would make the two
  // sizes cancel out.
  TrackingTable n{{{10, -2.5f}, {20, -2.9f}}, 1000};
  EXPECT_NEAR(tracking_adjustment(10, 1, 10, 20.0f, 0, true, &n), 10.0f * (-2 + 3) / 1000, 1e-7);
}

// Each instance lists one coordinate per axis, in the order of `axes`.
Bytes variable_font(const std::vector<FvarAxis>& axes, const std::vector<std::vector<float>>& instances) {
  return build_font({{"OS/2", os2_table(400)},
                     {"fvar", fvar_table(axes, instances)},
                     {"head", head_table(1000)},
                     {"name", name_table("Var")}});
}

TEST(HiddenAxes, InterpolatesAlongWeight) {
  // Axis fields are tag, minimum, default, maximum and the hidden flag. The tests expect values
  // for hidden axes only, never for the weight itself.
  const std::vector<FvarAxis> axes = {{"wght", 100, 400, 900, false}, {"XHGT", 0, 10, 100, true}};
  Bytes font = variable_font(axes, {{400, 10}, {700, 40}});
  struct Case {
    float weight;
    std::optional<float> value;
  };
  // 550 lies halfway between the instances at 400 and 700, so XHGT is 10 + 0.5 * 30 = 25. Above
  // 700 the last instance holds. At 400 and below the value is 10, the axis default, and a default
  // is left out of the result.
  const Case cases[] = {{550, 25.0f}, {300, std::nullopt}, {400, std::nullopt}, {900, 40.0f}, {700, 40.0f}};
  for (const Case& c : cases) {
    auto v = hidden_axes_for_weight(font, 0, c.weight);
    if (!c.value) {
      EXPECT_TRUE(v.empty()) << c.weight << " stays at the default";
      continue;
    }
    ASSERT_EQ(v.size(), 1u) << c.weight;
    EXPECT_EQ(v[0].tag, text_engine::tag('X', 'H', 'G', 'T'));
    EXPECT_FLOAT_EQ(v[0].value, *c.value);
  }
}

TEST(HiddenAxes, CandidateChoice) {
  // Two instances at weight 700: the one closer to the hidden defaults wins.
  const std::vector<FvarAxis> axes = {{"wght", 100, 400, 900, false}, {"HIDN", 0, 0, 100, true}};
  // The hidden default is 0, so 20 is nearer than 80, although the instance with 80 is listed
  // first.
  auto v = hidden_axes_for_weight(variable_font(axes, {{400, 0}, {700, 80}, {700, 20}}), 0, 700);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_FLOAT_EQ(v[0].value, 20);

  // Only non-default optical sizes: every instance is used instead of none.
  const std::vector<FvarAxis> opsz = {
      {"wght", 100, 400, 900, false}, {"opsz", 8, 14, 32, false}, {"HIDN", 0, 0, 100, true}};
  // Both instances have optical size 20 while the default is 14. Using them anyway, weight 600 is
  // halfway from 400 to 800 and gives 25.
  auto w = hidden_axes_for_weight(variable_font(opsz, {{400, 20, 0}, {800, 20, 50}}), 0, 600);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_FLOAT_EQ(w[0].value, 25);

  // Only the weight axis hidden, and a static font: nothing.
  EXPECT_TRUE(hidden_axes_for_weight(variable_font({{"wght", 100, 400, 900, true}}, {{400}, {700}}), 0, 550).empty());
  // A font without an fvar table has no axes, which gives an empty list and no error.
  EXPECT_TRUE(hidden_axes_for_weight(simple_font("Static"), 0, 550).empty());
}

TEST(HiddenAxes, CachedPerStyleKey) {
  const std::vector<FvarAxis> axes = {{"wght", 100, 400, 900, false}, {"XHGT", 0, 10, 100, true}};
  TextState s = register_text_fonts({keep(variable_font(axes, {{400, 10}, {700, 40}}))}, FamilyPair{"Var", "Var"});
  auto a = hidden_axis_settings(s, {}, 0, 550.0f);
  ASSERT_EQ(a->size(), 1u);
  EXPECT_FLOAT_EQ((*a)[0].value, 25);
  // The same style returns the same stored list, compared by pointer.
  EXPECT_EQ(hidden_axis_settings(s, {}, 0, 550.0f), a);
  // The weight enters the key exactly: the next float above 550 already gets an entry of its own,
  // hence two entries.
  EXPECT_NE(hidden_axis_settings(s, {}, 0, std::nextafter(550.0f, 1000.0f)), a);
  EXPECT_EQ(s.hidden_axes.size(), 2u);
  TextState plain = register_text_fonts({}, inter());
  // A static font still gets a list, only an empty one, so the pointer can be read.
  EXPECT_TRUE(hidden_axis_settings(plain, {}, 0, 550.0f)->empty()) << "static Inter";
}

TEST(FaceSelection, VerticalMetricsAndCollections) {
  TextState s = register_text_fonts({}, inter());
  auto m = face_vertical_metrics(s, {}, 0, 400.0f);
  ASSERT_TRUE(m);
  // Both metrics come as positive fractions of the em; the second is the descent with its sign
  // turned.
  EXPECT_GT(m->first, 0.8f);
  EXPECT_GT(m->second, 0.1f);

  // A collection of two faces: index 2 is out of range.
  Bytes single = build_font({{"head", head_table(0)}, {"hhea", [] {
                                Bytes h(36, 0);
                                h[4] = 0x03, h[5] = 0x20;  // ascender 800
                                h[6] = 0xff, h[7] = 0x38;  // descender -200
                                return h;
                              }()}});
  // The collection header is the tag, the version, the face count and one offset per face: 12 + 2
  // * 4 = 20 bytes. Both offsets are 20, so both faces share the one font that follows.
  Bytes ttc;
  put32(ttc, tag4("ttcf"));
  put32(ttc, 0x00010000);
  put32(ttc, 2);
  put32(ttc, 20);
  put32(ttc, 20);
  for (size_t i = 0; i < single.size(); ++i) ttc.push_back(single[i]);
  // Table offsets inside `single` are relative to its own start: shift them by 20.
  for (size_t r = 0; r < 2; ++r) {
    // Past the 20-byte collection header come the font's own 12-byte header and then 16-byte table
    // records, with the table offset at byte 8 of each. For r = 1 that is 20 + 12 + 16 + 8 = 56.
    size_t at = 20 + 12 + 16 * r + 8;
    uint32_t off = text_engine::read_u32(ttc, at) + 20;
    // Font data is big-endian, so the high byte goes first.
    ttc[at] = uint8_t(off >> 24), ttc[at + 1] = uint8_t(off >> 16), ttc[at + 2] = uint8_t(off >> 8), ttc[at + 3] = uint8_t(off);
  }
  auto face1 = font_vertical_metrics(ttc, 1);
  ASSERT_TRUE(face1);
  EXPECT_FLOAT_EQ(face1->first, 800.0f) << "units per em 0 counts as 1";
  EXPECT_FLOAT_EQ(face1->second, 200.0f);
  EXPECT_FALSE(font_vertical_metrics(ttc, 2));
  // A plain font has only face 0, so index 1 is refused just as index 2 is for the collection.
  EXPECT_FALSE(font_vertical_metrics(single, 1));
}

TEST(Language, LocaleFromEnvironment) {
  // The first argument that is set wins. Charset and modifier are cut off, the underscore becomes
  // a hyphen and letters are lowered.
  EXPECT_EQ(locale_from_env("ja_JP.UTF-8", "de_DE.UTF-8", "fr_FR"), "ja-jp");
  // An empty value is passed over like a null one.
  EXPECT_EQ(locale_from_env("", "ko_KR.UTF-8", nullptr), "ko-kr");
  EXPECT_EQ(locale_from_env(nullptr, nullptr, "zh_TW.UTF-8@stroke"), "zh-tw");
  // "C" is set, so it settles the matter: the result is no locale, and the ja_JP behind it is not
  // consulted.
  EXPECT_EQ(locale_from_env("C", "ja_JP", nullptr), std::nullopt);
  EXPECT_EQ(locale_from_env(nullptr, nullptr, "POSIX"), std::nullopt);
  EXPECT_EQ(locale_from_env(nullptr, nullptr, "not a locale!"), std::nullopt);
  EXPECT_EQ(locale_from_env(nullptr, nullptr, nullptr), std::nullopt);
}

TEST(Language, TextLocale) {
  const std::optional<std::string> none;
  struct Case {
    const char* text;
    std::optional<std::string> user;
    std::optional<std::string> want;
  };
  // Kana and hangul decide by themselves; kana gives ja even for a zh-tw user. Han alone fits
  // several languages, so a ja, ko or zh user locale is kept and any other, such as de-de, gives
  // zh-CN. Bopomofo keeps zh-hk and otherwise gives zh-TW. Text with none of these passes the
  // user's locale through.
  const Case cases[] = {
      {"hello", none, none},
      {"hello", "ja-jp", "ja-jp"},
      {"漢字", none, "zh-CN"},
      {"漢字", "ja-jp", "ja-jp"},
      {"漢字", "ko-kr", "ko-kr"},
      {"漢字", "zh-hk", "zh-hk"},
      {"漢字", "de-de", "zh-CN"},
      {"漢字かな", none, "ja"},
      {"漢字かな", "zh-tw", "ja"},
      {"한국어", none, "ko"},
      {"ㄅㄆ", "zh-hk", "zh-hk"},
      {"ㄅㄆ", none, "zh-TW"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_locale(c.text, c.user), c.want) << c.text;
}

TEST(FontCollection, FallbackListsByScriptAndLocale) {
  text_engine::FontCollection c;
  const uint32_t hani = text_engine::tag('H', 'a', 'n', 'i');
  c.set_fallbacks(hani, "", {1, 2});
  c.set_fallbacks(hani, "ja", {3});
  c.set_fallbacks(hani, "zh-TW", {4});
  // The locale's own list comes first, then the default one stored under "". "ja-JP" finds the
  // list for "ja", and an underscore works like a hyphen. A locale with no list, or one that can't
  // be parsed, gets the default list alone.
  EXPECT_EQ(c.fallback_families(hani, "ja-JP"), (std::vector<text_engine::FamilyId>{3, 1, 2}));
  EXPECT_EQ(c.fallback_families(hani, "zh_TW"), (std::vector<text_engine::FamilyId>{4, 1, 2}));
  EXPECT_EQ(c.fallback_families(hani, "zh-CN"), (std::vector<text_engine::FamilyId>{1, 2}));
  EXPECT_EQ(c.fallback_families(hani, "!!"), (std::vector<text_engine::FamilyId>{1, 2}));
  const uint64_t v = c.version();
  c.append_fallbacks(hani, "", std::vector<text_engine::FamilyId>{5});
  // Other tests read the version to see whether anything was loaded, so a change to a fallback
  // list has to raise it.
  EXPECT_GT(c.version(), v);
  // The exact lookup returns only the list stored under that key, here 1, 2 and the appended 5,
  // without the lists of ja or zh-TW.
  EXPECT_EQ(c.fallbacks_exact(hani, "").size(), 3u);
}

TEST(Fallback, RankedListsWithExclusions) {
  text_engine::FontCollection c;
  // Each font holds a single family, so the first id is the only one.
  auto reg = [&](const char* name) { return c.register_blob(text_engine::blob_from_static(simple_font(name)))[0]; };
  const auto gb = reg("Hiragino Sans GB"), jp = reg("Noto Sans CJK JP"), sc = reg("Noto Sans CJK SC"), other = reg("Other");
  // Passed with the unranked family first, so that the ranking has to reorder them.
  set_cjk_fallbacks(c, std::vector{other, gb, jp, sc});
  const uint32_t hani = text_engine::tag('H', 'a', 'n', 'i');
  // The default list favours Simplified Chinese: sc and gb lead, and the others follow in the
  // order they were passed. No family is dropped, only moved back, so each list still holds all
  // four.
  auto sc_list = c.fallbacks_exact(hani, "");
  EXPECT_EQ(std::vector<text_engine::FamilyId>(sc_list.begin(), sc_list.end()),
            (std::vector<text_engine::FamilyId>{sc, gb, other, jp}));
  // " GB" is excluded from the Japanese list and comes after the ranked families.
  auto ja = c.fallbacks_exact(hani, "ja");
  EXPECT_EQ(std::vector<text_engine::FamilyId>(ja.begin(), ja.end()),
            (std::vector<text_engine::FamilyId>{jp, other, gb, sc}));
}

}  // namespace
}  // namespace zarn::text_fonts_test
