/*
 * Keeps registered font faces grouped by family and picks the face that best fits a request.
 * Registering reads names through HarfBuzz and attributes straight from the font tables, then
 * appends to families_ and faces_, whose positions serve as the ids that the rest of the class
 * passes around. A query ranks the faces of one family at a time and reports what must be
 * synthesised. Fallback and generic lists hold family ids, and each change to the collection
 * raises version_.
 */
#include "text_engine/src/fonts/collection.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "text_engine/src/fonts/sfnt.h"

namespace text_engine {

namespace {

// Touches A to Z alone, so the bytes of non-ASCII UTF-8 names pass through unchanged.
std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// Asks twice: the first call, without a buffer, returns the length, and the second fills a buffer
// with one extra byte for the terminator. size comes back as the length written, without that
// terminator.
std::string face_name(hb_face_t* face, hb_ot_name_id_t id) {
  unsigned len = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
  if (len == 0) return {};
  std::string s(len + 1, '\0');
  unsigned size = len + 1;
  hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, s.data());
  s.resize(size);
  return s;
}

// Classes run from 1 to 9, so class 5 gives 1.0 and class 3 gives 0.75; a value outside them
// counts as normal width.
float width_from_class(uint16_t c) {
  static const float widths[] = {0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.125f, 1.25f, 1.5f, 2.0f};
  if (c < 1 || c > 9) return 1.0f;
  return widths[c - 1];
}

// Reads the face's attributes from OS/2 (weight class, width class, selection flags),
// 'head' (style bits without OS/2) and 'fvar' (the weight axis range).
void read_attributes(std::span<const uint8_t> data, uint32_t dir, FaceInfo& info) {
  // 64 bytes are enough to reach the selection flags at offset 62, the furthest field read here.
  if (auto os2 = find_table(data, dir, tag('O', 'S', '/', '2')); os2 && os2->size() >= 64) {
    uint16_t w = read_u16(*os2, 4);
    if (w >= 1 && w <= 1000) info.weight_min = info.weight_max = float(w);
    info.width = width_from_class(read_u16(*os2, 6));
    uint16_t sel = read_u16(*os2, 62);
    // Tested before the italic bit, so a face that sets both is Oblique.
    if (sel & (1u << 9)) {
      info.style = FontStyle::Oblique;
    } else if (sel & 1u) {
      info.style = FontStyle::Italic;
    }
  } else if (auto head = find_table(data, dir, tag('h', 'e', 'a', 'd')); head && head->size() >= 54) {
    uint16_t mac = read_u16(*head, 44);
    if (mac & 1u) info.weight_min = info.weight_max = 700.0f;
    if (mac & 2u) info.style = FontStyle::Italic;
  }
  // Runs after the static attributes so that the range of a weight axis replaces the single weight
  // found above.
  if (auto fvar = find_table(data, dir, tag('f', 'v', 'a', 'r')); fvar && fvar->size() >= 16) {
    uint16_t axes_off = read_u16(*fvar, 4);
    uint16_t count = read_u16(*fvar, 8);
    uint16_t size = read_u16(*fvar, 10);
    // The stride comes from the file; below 20 bytes a record could not hold the fields read here.
    if (size >= 20) {
      for (uint32_t i = 0; i < count; ++i) {
        size_t at = size_t(axes_off) + size_t(i) * size;
        if (at + 20 > fvar->size()) break;
        if (read_u32(*fvar, at) == tag('w', 'g', 'h', 't')) {
          float lo = read_fixed(*fvar, at + 4), def = read_fixed(*fvar, at + 8), hi = read_fixed(*fvar, at + 12);
          // match_face passes this range to std::clamp, which needs the minimum not to exceed the
          // maximum.
          if (lo <= def && def <= hi) {
            info.weight_min = lo;
            info.weight_max = hi;
            info.weight_axis = true;
          }
          break;
        }
      }
    }
  }
}

// Ranks for CSS font matching; smaller is better.
std::pair<int, float> width_rank(float want, float have) {
  // The first number is the preferred side, the second the distance. For 0.75, a face of 0.5 gives
  // {0, 0.25} and one of 1.0 gives {1, 0.25}, so the narrower wins; above normal width the wider
  // side is preferred.
  if (want <= 1.0f) return have <= want ? std::pair{0, want - have} : std::pair{1, have - want};
  return have >= want ? std::pair{0, have - want} : std::pair{1, want - have};
}

int style_rank(FontStyle want, FontStyle have) {
  // Rows are indexed by the FontStyle value, so their order must follow the enum.
  static const FontStyle order[3][3] = {
      {FontStyle::Normal, FontStyle::Oblique, FontStyle::Italic},
      {FontStyle::Italic, FontStyle::Oblique, FontStyle::Normal},
      {FontStyle::Oblique, FontStyle::Italic, FontStyle::Normal},
  };
  const auto& row = order[int(want)];
  for (int i = 0; i < 3; ++i) {
    if (row[i] == have) return i;
  }
  return 3;
}

// The side counts before the distance. For 450, a face of 500 gives {1, 50}, one of 400 gives {2,
// 50} and one of 600 gives {3, 150}. For 700, a face of 900 at {1, 200} beats one of 600 at {2,
// 100}, although it is further away.
std::pair<int, float> weight_rank(float want, float lo, float hi) {
  if (want >= lo && want <= hi) return {0, 0.0f};
  if (want >= 400.0f && want <= 500.0f) {
    if (lo > want && lo <= 500.0f) return {1, lo - want};
    if (hi < want) return {2, want - hi};
    return {3, lo - want};
  }
  if (want < 400.0f) return hi < want ? std::pair{1, want - hi} : std::pair{2, lo - want};
  return lo > want ? std::pair{1, lo - want} : std::pair{2, want - hi};
}

bool valid_locale_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string normalize_locale(std::string_view locale) {
  std::string s = fold(locale);
  for (char& c : s) {
    if (c == '_') c = '-';
  }
  if (s.empty()) return {};
  size_t start = 0;
  bool first = true;
  // The bound includes s.size() so that a trailing '-' yields one more, empty subtag and is
  // rejected: "en-" gives an empty result, while "zh_Hant" gives "zh-hant".
  while (start <= s.size()) {
    size_t end = s.find('-', start);
    if (end == std::string::npos) end = s.size();
    size_t n = end - start;
    if (n < 1 || n > 8) return {};
    for (size_t i = start; i < end; ++i) {
      if (!valid_locale_char(s[i])) return {};
      if (first && !(s[i] >= 'a' && s[i] <= 'z')) return {};
    }
    if (first && (n < 2 || n > 3)) return {};
    first = false;
    start = end + 1;
    if (end == s.size()) break;
  }
  return s;
}

std::vector<FamilyId> FontCollection::register_blob(const FontBlob& blob) {
  std::vector<FamilyId> out;
  if (!blob) return out;
  uint32_t count = text_engine::face_count(blob->bytes);
  if (count == 0) return out;
  // HarfBuzz reads the bytes in place; the caller's blob keeps them alive until hb_blob_destroy
  // below.
  hb_blob_t* hb = hb_blob_create(reinterpret_cast<const char*>(blob->bytes.data()), unsigned(blob->bytes.size()),
                                 HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    // A face whose directory is not in the file ends the collection: what follows is damaged.
    auto dir = locate_face(blob->bytes, i);
    if (!dir) break;
    hb_face_t* face = hb_face_create(hb, i);
    std::string name = face_name(face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (name.empty()) name = face_name(face, HB_OT_NAME_ID_FONT_FAMILY);
    hb_face_destroy(face);
    // A face without a family name is left out, so the result can be shorter than the file's face
    // count.
    if (name.empty()) continue;
    FaceInfo info;
    info.blob = blob;
    info.index = i;
    read_attributes(blob->bytes, *dir, info);
    std::string folded = fold(name);
    FamilyId id;
    if (auto it = by_name_.find(folded); it != by_name_.end()) {
      id = it->second;
    } else {
      // The id is the position in families_, so families must not be removed or reordered. The
      // first spelling registered stays the display name.
      id = families_.size();
      families_.push_back(Family{name, folded, {}});
      by_name_.emplace(folded, id);
    }
    info.family = id;
    // Must come before the push below: the current size is the index the new face will get.
    families_[id].faces.push_back(uint32_t(faces_.size()));
    faces_.push_back(std::move(info));
    out.push_back(id);
  }
  hb_blob_destroy(hb);
  if (!out.empty()) ++version_;
  return out;
}

std::optional<FamilyId> FontCollection::family_by_name(std::string_view name) const {
  auto it = by_name_.find(fold(name));
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

std::string_view FontCollection::family_name(FamilyId id) const {
  if (id >= families_.size()) return {};
  // The view points into the stored family, so registering another blob may invalidate it.
  return families_[id].name;
}

std::span<const uint32_t> FontCollection::family_faces(FamilyId id) const {
  if (id >= families_.size()) return {};
  return families_[id].faces;
}

std::vector<uint32_t> FontCollection::faces_matching(FamilyId family, const FontAttributes& a) const {
  std::vector<uint32_t> out(family_faces(family).begin(), family_faces(family).end());
  auto key = [&](uint32_t f) {
    const FaceInfo& fi = faces_[f];
    return std::tuple{width_rank(a.width, fi.width), style_rank(a.style, fi.style),
                      weight_rank(a.weight, fi.weight_min, fi.weight_max)};
  };
  // Tuples compare left to right, so style matters only between equal widths and weight only
  // between equal styles. The stable sort leaves full ties in registration order.
  std::stable_sort(out.begin(), out.end(), [&](uint32_t x, uint32_t y) { return key(x) < key(y); });
  return out;
}

FontMatch FontCollection::match_face(uint32_t f, const FontAttributes& a) const {
  const FaceInfo& fi = faces_.at(f);
  FontMatch m;
  m.blob = fi.blob;
  m.index = fi.index;
  m.attributes.width = fi.width;
  m.attributes.style = fi.style;
  // Asking for 700 gives 400 on a static regular face, which is then emboldened; a face with an
  // axis from 100 to 900 gives 700 through wght and needs no emboldening.
  m.attributes.weight = std::clamp(a.weight, fi.weight_min, fi.weight_max);
  if (fi.weight_axis) m.synthesis.wght = m.attributes.weight;
  m.synthesis.embolden = a.weight >= 600.0f && fi.weight_max < 600.0f;
  // An oblique face serves an italic request, and the reverse, without shearing.
  m.synthesis.skew = a.style != FontStyle::Normal && fi.style == FontStyle::Normal;
  return m;
}

std::optional<FontMatch> FontCollection::query(std::span<const FamilyId> families, const FontAttributes& a) const {
  for (FamilyId id : families) {
    auto faces = faces_matching(id, a);
    // The order of families outranks the fit: a poor match in the first family with faces beats an
    // exact one in a later family.
    if (!faces.empty()) return match_face(faces.front(), a);
  }
  return std::nullopt;
}

void FontCollection::set_fallbacks(uint32_t script, std::string_view locale, std::vector<FamilyId> families) {
  // Lookups normalise the locale the same way, so "zh_TW" and "zh-tw" share one list.
  fallbacks_[{script, normalize_locale(locale)}] = std::move(families);
  ++version_;
}

void FontCollection::append_fallbacks(uint32_t script, std::string_view locale, std::span<const FamilyId> families) {
  auto& list = fallbacks_[{script, normalize_locale(locale)}];
  list.insert(list.end(), families.begin(), families.end());
  ++version_;
}

std::span<const FamilyId> FontCollection::fallbacks_exact(uint32_t script, std::string_view locale) const {
  auto it = fallbacks_.find({script, normalize_locale(locale)});
  if (it == fallbacks_.end()) return {};
  // Points into the stored list; setting or appending to the same key may invalidate it.
  return it->second;
}

std::vector<FamilyId> FontCollection::fallback_families(uint32_t script, std::string_view locale) const {
  std::vector<FamilyId> out;
  auto add = [&](std::span<const FamilyId> list) {
    for (FamilyId id : list) {
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
  };
  std::string loc = normalize_locale(locale);
  if (!loc.empty()) {
    auto it = fallbacks_.find({script, loc});
    // Tried only when the full locale has no list, and then with the language alone: "zh-hant-tw"
    // falls to "zh", not to "zh-hant". A list that is present but empty still counts as found.
    if (it == fallbacks_.end()) {
      std::string lang = loc.substr(0, loc.find('-'));
      it = fallbacks_.find({script, lang});
    }
    if (it != fallbacks_.end()) add(it->second);
  }
  if (auto it = fallbacks_.find({script, std::string()}); it != fallbacks_.end()) add(it->second);
  return out;
}

void FontCollection::set_generic(GenericFamily g, std::vector<FamilyId> families) {
  generic_[int(g)] = std::move(families);
  ++version_;
}

std::span<const FamilyId> FontCollection::generic(GenericFamily g) const { return generic_[int(g)]; }

}  // namespace text_engine
