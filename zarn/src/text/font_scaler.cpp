/*
 * Opens font faces through FreeType and answers questions about their glyphs: outlines, advances,
 * character lookup, names and colour bitmaps. The query functions start at scaler_ft_face, which
 * finds or opens the face in the scaler's cache and brings its variation coordinates up to date. A
 * face is shared mutable state: its size, coordinates, character map and glyph slot are
 * overwritten by later calls, so each query sets what it depends on and copies its result out
 * before returning. Failures come back as an empty optional, zero, false or an empty string.
 */
#include "zarn/src/text/font_scaler.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "zarn/src/text/face_key.h"
#include "zarn/src/text/freetype_library.h"

#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

namespace zarn {

// Owns the FreeType library and the faces opened from it. Copying is disabled because two owners
// would close the same faces twice.
struct FontScaler {
  struct Entry {
    text_engine::FontBlob blob;  // the bytes FreeType reads from
    FT_Face face = nullptr;      // null: FreeType refused the data
    // Coordinates last given to the face, in 2.14; compared on each lookup so that unchanged ones
    // cost no FreeType call.
    std::vector<int16_t> coords;
    // Tells "nothing applied yet" from "an empty list applied", which coords alone cannot.
    bool coords_set = false;
  };
  // The scaler's own library: its faces live exactly as long as the scaler, whichever thread
  // made it or ends first.
  FT_Library lib = nullptr;
  // Keyed by blob id and face index, without coordinates: instances of one variable font share a
  // single face, which is switched between them.
  std::unordered_map<FaceKey, Entry, FaceKeyHash> faces;

  FontScaler() { FT_Init_FreeType(&lib); }
  FontScaler(const FontScaler&) = delete;
  FontScaler& operator=(const FontScaler&) = delete;
  // Order matters: FT_Done_FreeType also destroys the library's remaining faces, so closing them
  // afterwards would touch freed memory. The map, and with it the font bytes, goes last, after the
  // destructor body.
  ~FontScaler() {
    for (auto& [k, e] : faces) {
      if (e.face) FT_Done_Face(e.face);
    }
    if (lib) FT_Done_FreeType(lib);
  }
};

// Defined here because FontScaler is complete only in this file; users of the header see a forward
// declaration.
void FontScalerDeleter::operator()(FontScaler* s) const { delete s; }

FontScalerPtr font_scaler_new() { return FontScalerPtr(new FontScaler()); }

namespace {

// Faces kept open at once; past it the cache starts again.
constexpr size_t kMaxOpenFaces = 64;

// Collects the path while FreeType walks an outline. scale turns outline units into the caller's:
// with 1/64, an x of 160 becomes 2.5 pixels; with 1, font units pass through.
struct Decomposer {
  Path path;
  double scale = 1.0;
  bool open = false;
  PathPoint p(const FT_Vector* v) const { return {double(float(v->x)) * scale, double(float(v->y)) * scale}; }
};

// FreeType reports no end of contour, so a new start closes the contour before it; scaler_outline
// closes the last one. Returning 0 lets the walk go on, as any other value would stop it.
int move_to(const FT_Vector* to, void* u) {
  auto* d = static_cast<Decomposer*>(u);
  if (d->open) d->path.push_back(path_close());
  d->path.push_back(PathElement{PathVerb::Move, {d->p(to)}});
  d->open = true;
  return 0;
}
int line_to(const FT_Vector* to, void* u) {
  auto* d = static_cast<Decomposer*>(u);
  d->path.push_back(PathElement{PathVerb::Line, {d->p(to)}});
  return 0;
}
int conic_to(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* d = static_cast<Decomposer*>(u);
  d->path.push_back(PathElement{PathVerb::Quad, {d->p(c), d->p(to)}});
  return 0;
}
int cubic_to(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
  auto* d = static_cast<Decomposer*>(u);
  d->path.push_back(PathElement{PathVerb::Cubic, {d->p(a), d->p(b), d->p(to)}});
  return 0;
}

// The negated comparison also refuses NaN. FreeType takes the size in 26.6 points, and at 72 dpi a
// point is a pixel: 12.5 becomes 800. The width of 0 means "same as the height".
bool set_size(FT_Face f, float size) {
  if (!(size > 0) || size > 16384.0f) return false;
  return FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(double(size) * 64.0)), 72, 72) == 0;
}

// The opened face with the coordinates applied, or null when FreeType does not read the data.
FT_Face scaler_ft_face(FontScaler& s, const ScalerFace& face) {
  if (!face.blob) return nullptr;
  const std::pair<uint64_t, uint32_t> key{face.blob->id, face.index};
  auto it = s.faces.find(key);
  if (it == s.faces.end()) {
    // Dropping everything at once keeps the cache simple, but it invalidates every FT_Face handed
    // out earlier. A caller must not hold one across a lookup of another face.
    if (s.faces.size() >= kMaxOpenFaces) {
      for (auto& [k, e] : s.faces) {
        if (e.face) FT_Done_Face(e.face);
      }
      s.faces.clear();
    }
    FontScaler::Entry e;
    // FreeType reads memory faces in place without copying, so the entry has to keep the blob for
    // as long as the face is open.
    e.blob = face.blob;
    const auto bytes = face.blob->bytes;
    // FreeType reads the bits above the low 16 of a face index as a named instance, so larger
    // indexes are refused rather than misread.
    if (!s.lib || face.index > 0xffff ||
        FT_New_Memory_Face(s.lib, bytes.data(), FT_Long(bytes.size()), FT_Long(face.index), &e.face)) {
      e.face = nullptr;
    }
    // A refused font is stored too, with a null face, so later lookups do not parse the same data
    // again until the cache is emptied.
    it = s.faces.emplace(key, std::move(e)).first;
  }
  FontScaler::Entry& e = it->second;
  if (!e.face) return nullptr;
  if (FT_HAS_MULTIPLE_MASTERS(e.face)) {
    // The four-iterator std::equal also compares lengths, so a shorter list is not taken for a
    // matching prefix.
    const bool same = e.coords_set && std::equal(e.coords.begin(), e.coords.end(), face.coords.begin(), face.coords.end());
    if (!same) {
      std::vector<FT_Fixed> fixed(face.coords.size());
      // Both formats are fixed point and differ by two fraction bits: 0.5 is 8192 in 2.14 and
      // 32768 in 16.16.
      for (size_t i = 0; i < fixed.size(); ++i) fixed[i] = FT_Fixed(face.coords[i]) * 4;  // 2.14 → 16.16
      FT_Set_Var_Blend_Coordinates(e.face, FT_UInt(fixed.size()), fixed.empty() ? nullptr : fixed.data());
      e.coords.assign(face.coords.begin(), face.coords.end());
      e.coords_set = true;
    }
  }
  return e.face;
}

}  // namespace

// A glyph with an empty outline, such as a space, yields an empty path rather than nullopt.
std::optional<Path> scaler_outline(FontScaler& s, const ScalerFace& face, uint32_t glyph, float size,
                                   ScalerHinting hinting) {
  FT_Face f = scaler_ft_face(s, face);
  if (!f || !FT_IS_SCALABLE(f)) return std::nullopt;
  FT_Int32 flags = FT_LOAD_NO_BITMAP;
  double scale = 1.0;
  if (size == 0) {
    // Unscaled loading implies no hinting, so the hinting argument has no effect at size 0.
    flags |= FT_LOAD_NO_SCALE;
  } else {
    if (!set_size(f, size)) return std::nullopt;
    scale = 1.0 / 64.0;
    if (hinting == ScalerHinting::None) flags |= FT_LOAD_NO_HINTING;
    if (hinting == ScalerHinting::Auto) flags |= FT_LOAD_FORCE_AUTOHINT;
    // Keeps FreeType from falling back to its auto-hinter, leaving the font's own instructions as
    // the sole source of hinting.
    if (hinting == ScalerHinting::Native) flags |= FT_LOAD_NO_AUTOHINT;
  }
  if (FT_Load_Glyph(f, glyph, flags)) return std::nullopt;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
  FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
  Decomposer d;
  d.scale = scale;
  if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &d)) return std::nullopt;
  if (d.open) d.path.push_back(path_close());
  // A member of a local is not moved implicitly on return; without std::move the path would be
  // copied.
  return std::move(d.path);
}

uint16_t scaler_units_per_em(FontScaler& s, const ScalerFace& face) {
  FT_Face f = scaler_ft_face(s, face);
  return f ? f->units_per_EM : 0;
}

// Loads the advance in font units and scales it here, unrounded and without touching the face's
// size: 512 units of 2048 at size 16 give 4 pixels. A face with no units per em is refused before
// the division.
std::optional<float> scaler_advance(FontScaler& s, const ScalerFace& face, uint32_t glyph, float size) {
  FT_Face f = scaler_ft_face(s, face);
  if (!f || !f->units_per_EM) return std::nullopt;
  if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) return std::nullopt;
  return float(double(f->glyph->advance.x) * double(size) / double(f->units_per_EM));
}

// The fallback map stays selected on the cached face, so later lookups go straight to it.
uint32_t scaler_glyph_for_char(FontScaler& s, const ScalerFace& face, uint32_t cp) {
  FT_Face f = scaler_ft_face(s, face);
  if (!f) return 0;
  // Without a Unicode map FreeType selects none; a symbol font's own map serves.
  if (!f->charmap && f->num_charmaps > 0) FT_Set_Charmap(f, f->charmaps[0]);
  return FT_Get_Char_Index(f, cp);
}

// The name belongs to the face, so it is copied; no face or no name gives an empty string.
std::string scaler_postscript_name(FontScaler& s, const ScalerFace& face) {
  FT_Face f = scaler_ft_face(s, face);
  const char* n = f ? FT_Get_Postscript_Name(f) : nullptr;
  return n ? std::string(n) : std::string();
}

bool scaler_is_symbol_font(FontScaler& s, const ScalerFace& face) {
  FT_Face f = scaler_ft_face(s, face);
  if (!f) return false;
  for (FT_Int i = 0; i < f->num_charmaps; ++i) {
    if (f->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) return true;
  }
  return false;
}

// Needs both properties: colour fonts without strikes and plain monochrome strikes answer false.
bool scaler_has_color_bitmaps(FontScaler& s, const ScalerFace& face) {
  FT_Face f = scaler_ft_face(s, face);
  return f && FT_HAS_COLOR(f) && FT_HAS_FIXED_SIZES(f);
}

namespace {

// Area-weighted resampling of premultiplied BGRA into straight RGBA.
GlyphPicture resample(const FT_Bitmap& bm, double f, int32_t left, int32_t top) {
  GlyphPicture pic;
  pic.left = int32_t(std::lround(left * f));
  pic.top = int32_t(std::lround(top * f));
  RgbaPicture& out = pic.image;
  // At least one pixel each way, so a tiny size cannot produce an empty picture or a division by
  // zero below.
  out.width = uint32_t(std::max<long>(1, std::lround(bm.width * f)));
  out.height = uint32_t(std::max<long>(1, std::lround(bm.rows * f)));
  out.rgba.assign(size_t(out.width) * out.height * 4, 0);
  const double sx = double(bm.width) / out.width, sy = double(bm.rows) / out.height;
  for (uint32_t y = 0; y < out.height; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (uint32_t x = 0; x < out.width; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (uint32_t j = uint32_t(y0); j < bm.rows && j < y1; ++j) {
        const double wy = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
        const uint8_t* row = bm.buffer + ptrdiff_t(j) * bm.pitch;
        for (uint32_t i = uint32_t(x0); i < bm.width && i < x1; ++i) {
          const double w = wy * (std::min<double>(i + 1, x1) - std::max<double>(i, x0));
          for (int c = 0; c < 4; ++c) acc[c] += w * row[i * 4 + c];
          area += w;
        }
      }
      if (area <= 0) continue;
      // Averaging happens on premultiplied values, so transparent pixels do not bleed their colour
      // into the edges.
      const double a = acc[3] / area;
      uint8_t* px = &out.rgba[(size_t(y) * out.width + x) * 4];
      px[3] = uint8_t(std::lround(std::clamp(a, 0.0, 255.0)));
      if (a <= 0) continue;
      // BGRA premultiplied → RGBA straight.
      for (int c = 0; c < 3; ++c) {
        // Divides alpha back out: an averaged colour of 50 under alpha 150 becomes 85. The index 2
        // - c swaps blue and red.
        px[c] = uint8_t(std::lround(std::clamp(acc[2 - c] / area * 255.0 / a, 0.0, 255.0)));
      }
    }
  }
  return pic;
}

}  // namespace

std::optional<GlyphPicture> scaler_color_bitmap(FontScaler& s, const ScalerFace& face, uint32_t glyph, float size) {
  FT_Face f = scaler_ft_face(s, face);
  if (!f || !FT_HAS_COLOR(f) || !FT_HAS_FIXED_SIZES(f) || !(size > 0)) return std::nullopt;
  // The smallest strike at least as large as the size, else the largest.
  int best = -1;
  for (int i = 0; i < f->num_fixed_sizes; ++i) {
    const double ppem = double(f->available_sizes[i].y_ppem) / 64.0;
    const double best_ppem = best < 0 ? 0 : double(f->available_sizes[best].y_ppem) / 64.0;
    // While the best is too small, anything larger wins; after that, only a smaller strike that
    // still covers the size. With strikes 20, 40 and 109, size 32 picks 40 and size 200 picks 109.
    if (best < 0 || (best_ppem < size ? ppem > best_ppem : (ppem >= size && ppem < best_ppem))) best = i;
  }
  if (best < 0 || FT_Select_Size(f, best)) return std::nullopt;
  if (FT_Load_Glyph(f, glyph, FT_LOAD_COLOR)) return std::nullopt;
  const FT_Bitmap& bm = f->glyph->bitmap;
  // resample reads four bytes per pixel from rows stored top down; the pitch test rejects padded
  // and bottom-up bitmaps.
  if (f->glyph->format != FT_GLYPH_FORMAT_BITMAP || bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 ||
      bm.rows == 0 || bm.pitch != int(bm.width * 4)) {
    return std::nullopt;
  }
  const double strike = double(f->available_sizes[best].y_ppem) / 64.0;
  if (!(strike > 0)) return std::nullopt;
  return resample(bm, double(size) / strike, f->glyph->bitmap_left, f->glyph->bitmap_top);
}

}  // namespace zarn
