#pragma once
// The font collection: families of registered faces, matching by width, weight and style,
// fallback lists per (script, locale) and the generic families. It never enumerates the
// system's fonts itself: it holds exactly what was registered.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text_engine/src/fonts/blob.h"

namespace text_engine {

using FamilyId = uint64_t;

enum class FontStyle : uint8_t { Normal = 0, Italic = 1, Oblique = 2 };

// CSS generic families, numbered as the family-list parser reports them.
enum class GenericFamily : uint8_t {
  Serif = 0,
  SansSerif = 1,
  Monospace = 2,
  Cursive = 3,
  Fantasy = 4,
  SystemUi = 5,
  UiSerif = 6,
  UiSansSerif = 7,
  UiMonospace = 8,
  UiRounded = 9,
  Emoji = 10,
  Math = 11,
  FangSong = 12,
};
constexpr int kGenericFamilyCount = 13;

struct FontAttributes {
  float width = 1.0f;  // 1.0 normal, 0.5 ultra-condensed … 2.0 ultra-expanded
  float weight = 400.0f;
  FontStyle style = FontStyle::Normal;
  bool operator==(const FontAttributes&) const = default;
};

// What the renderer or shaper must add because the face lacks it.
struct FontSynthesis {
  bool embolden = false;
  bool skew = false;        // oblique by shearing an upright face
  float wght = 0.0f;        // weight axis value to set on a variable face; 0 = none
  bool operator==(const FontSynthesis&) const = default;
};

struct FaceInfo {
  FontBlob blob;
  uint32_t index = 0;
  FamilyId family = 0;
  float width = 1.0f;
  float weight_min = 400.0f, weight_max = 400.0f;  // equal for a static face
  FontStyle style = FontStyle::Normal;
  bool weight_axis = false;
};

struct FontMatch {
  FontBlob blob;
  uint32_t index = 0;
  FontAttributes attributes;  // the face's own
  FontSynthesis synthesis;
};

class FontCollection {
 public:
  // Registers every face of the file under the family its name table gives (typographic
  // family, else the family name). Returns, per registered face in file order, its family
  // id (the same id repeats for faces of one family). A blob that holds no font gives none.
  std::vector<FamilyId> register_blob(const FontBlob& blob);

  size_t family_count() const { return families_.size(); }
  size_t face_count() const { return faces_.size(); }
  // Family names compare ASCII case-insensitively.
  std::optional<FamilyId> family_by_name(std::string_view name) const;
  std::string_view family_name(FamilyId id) const;
  std::span<const uint32_t> family_faces(FamilyId id) const;
  const FaceInfo& face(uint32_t face) const { return faces_.at(face); }

  // The faces of a family in CSS font-matching order for the attributes (width first,
  // then style, then weight); the first is the best match.
  std::vector<uint32_t> faces_matching(FamilyId family, const FontAttributes& attrs) const;
  FontMatch match_face(uint32_t face, const FontAttributes& attrs) const;
  // The best face of the first family of the list that has one.
  std::optional<FontMatch> query(std::span<const FamilyId> families, const FontAttributes& attrs) const;

  // Fallback lists keyed by (script tag, locale); an empty locale means none.
  void set_fallbacks(uint32_t script, std::string_view locale, std::vector<FamilyId> families);
  void append_fallbacks(uint32_t script, std::string_view locale, std::span<const FamilyId> families);
  std::span<const FamilyId> fallbacks_exact(uint32_t script, std::string_view locale) const;
  // The list for (script, locale), else for (script, the locale's language), then the list for
  // (script, no locale); each family once.
  std::vector<FamilyId> fallback_families(uint32_t script, std::string_view locale) const;

  void set_generic(GenericFamily g, std::vector<FamilyId> families);
  std::span<const FamilyId> generic(GenericFamily g) const;

  // Rises with every change of the fallback lists, generic families or registered faces.
  uint64_t version() const { return version_; }

 private:
  struct Family {
    std::string name;
    std::string folded;
    std::vector<uint32_t> faces;
  };
  std::vector<Family> families_;
  std::vector<FaceInfo> faces_;
  std::map<std::string, FamilyId, std::less<>> by_name_;
  std::map<std::pair<uint32_t, std::string>, std::vector<FamilyId>> fallbacks_;
  std::vector<FamilyId> generic_[kGenericFamilyCount];
  uint64_t version_ = 0;
};

// Lower-cases a locale and turns '_' into '-'; empty when it is not a well-formed tag
// (letters, digits and '-', subtags of 1 to 8, the first one of 2 or 3 letters).
std::string normalize_locale(std::string_view locale);

}  // namespace text_engine
