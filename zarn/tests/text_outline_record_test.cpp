/*
 * Checks the texel records that hold the curve pieces of a path or glyph, grouped into horizontal
 * bands. A record is unpacked into Decoded by decode, and the other helpers work from that form:
 * one flattens it, one prints it, and one counts the crossings of a ray within a single band. The
 * first tests hand pieces straight to the band builder, the middle ones start from paths, and the
 * last builds glyphs from a font file. That last test compares their text with stored files and
 * their enclosed region with a rendered coverage mask. Because decode has expectations of its own
 * on the header and the total size, a test that decodes a record also checks its layout.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "zarn/src/text/font_scaler.h"
#include "zarn/src/text/outline/build.h"
#include "zarn/src/text/path_raster.h"
#include "zarn/tests/png_write.h"
#include "zarn/tests/text_font_files.h"

namespace zarn::text_outline_record_test {
namespace {

using namespace zarn::testing;

// Texel channels are 32-bit integers that carry float bit patterns, so the bits are reinterpreted
// here; a numeric conversion would give a different value.
float f32(uint32_t bits) { return std::bit_cast<float>(bits); }

// A quadratic from (x0, y0) to (x2, y2) with control point (x1, y1). Straight lines use the same
// form, and so do connectors, which are told apart by kConnectorBit in code. The field right is
// the edge by which longer bands are sorted.
struct Piece {
  float x0, y0, x1, y1, x2, y2;
  uint32_t code;
  float right;
};

// Holds one list per band, so a piece that spans several bands appears once in each of their
// lists. A height y belongs to band floor((y - y0) * inv_h).
struct Decoded {
  uint32_t bands = 0;
  float y0 = 0, inv_h = 0;
  std::vector<std::vector<Piece>> band_pieces;
};

// Reads a record back the way the shader and the filler do.
Decoded decode(const std::vector<Texel>& t) {
  // The first texel is the header: the constant 1, the band count, then the bits of y0 and inv_h.
  // One entry per band follows it, and the pieces come after the entries.
  Decoded d;
  d.bands = t.at(0).y;
  d.y0 = f32(t[0].z);
  d.inv_h = f32(t[0].w);
  EXPECT_EQ(t[0].x, 1u);
  size_t written = 0;
  for (uint32_t b = 0; b < d.bands; ++b) {
    // A band entry gives the index of its first piece texel in x and its piece count in y. Each
    // piece takes two texels, hence the stride of 2. The bounds-checked at() makes a bad index
    // throw rather than read past the record.
    const Texel& entry = t.at(1 + b);
    std::vector<Piece> list;
    for (uint32_t i = 0; i < entry.y; ++i) {
      const Texel& a = t.at(entry.x + 2 * i);
      const Texel& c = t.at(entry.x + 2 * i + 1);
      list.push_back({f32(a.x), f32(a.y), f32(a.z), f32(a.w), f32(c.x), f32(c.y), c.z, f32(c.w)});
    }
    written += entry.y;
    d.band_pieces.push_back(std::move(list));
  }
  // Bands do not share storage: a piece counted in two bands must account for four texels, and
  // nothing may be left over at the end.
  EXPECT_EQ(t.size(), 1 + d.bands + 2 * written);
  return d;
}

// Joins the bands in order without removing repeats. Tests that count pieces through it rely on
// the record having a single band.
std::vector<Piece> all_pieces(const Decoded& d) {
  std::vector<Piece> out;
  for (const auto& b : d.band_pieces) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Floats are printed with nine significant digits, which is enough to tell any two different float
// values apart, so equal text means equal numbers and not just close ones.
std::string dump(const OutlineRecordResult& r) {
  const Decoded d = decode(r.texels);
  std::ostringstream o;
  char buf[200];
  std::snprintf(buf, sizeof buf, "bounds %.9g %.9g %.9g %.9g\nbands %u y0 %.9g inv_h %.9g\n", r.xmin, r.ymin, r.xmax,
                r.ymax, d.bands, d.y0, d.inv_h);
  o << buf;
  for (uint32_t b = 0; b < d.bands; ++b) {
    o << "band " << b << " pieces " << d.band_pieces[b].size() << "\n";
    for (const Piece& p : d.band_pieces[b]) {
      std::snprintf(buf, sizeof buf, "  %.9g,%.9g %.9g,%.9g %.9g,%.9g code %03x right %.9g\n", p.x0, p.y0, p.x1, p.y1,
                    p.x2, p.y2, p.code, p.right);
      o << buf;
    }
  }
  return o.str();
}

// Crossings of a horizontal ray to the right of (x, y) through the pieces of y's band, signed
// by direction: the winding number the record describes.
int winding(const Decoded& d, double x, double y) {
  // Heights below y0 go to band 0 and heights past the end to the last band. Testing b > 0 before
  // the cast also keeps a negative value from being turned into size_t. With one band inv_h is 0,
  // so every height lands in band 0.
  const double b = std::floor((y - d.y0) * d.inv_h);
  const size_t band = std::min<size_t>(d.bands - 1, b > 0 ? size_t(b) : 0);
  int w = 0;
  for (const Piece& p : d.band_pieces[band]) {
    if (p.code & kConnectorBit) continue;
    const double lo = std::min(p.y0, p.y2), hi = std::max(p.y0, p.y2);
    // The range is half open, so a height exactly on the joint of two stacked pieces is counted by
    // one of them, not both. A horizontal piece has lo equal to hi and is skipped.
    if (!(y >= lo && y < hi)) continue;
    // Solve y(t) = y on the monotone quadratic.
    const double a = p.y0 - 2 * p.y1 + p.y2, b = 2 * (p.y1 - p.y0), c = p.y0 - y;
    double t;
    // With a near zero the equation is linear. The division by b is possible because lo < hi was
    // just established, so y does change along the piece.
    if (std::abs(a) < 1e-12) {
      t = -c / b;
    } else {
      // Rounding can push the discriminant slightly below zero near an extremum; clamping it keeps
      // sqrt from returning NaN.
      const double disc = std::max(b * b - 4 * a * c, 0.0);
      const double r1 = (-b + std::sqrt(disc)) / (2 * a), r2 = (-b - std::sqrt(disc)) / (2 * a);
      // The piece is monotone in y, so one root in [0, 1] is the crossing. The small tolerance
      // accepts a root that rounding moved just past an end.
      t = (r1 >= -1e-9 && r1 <= 1 + 1e-9) ? r1 : r2;
    }
    const double xt = (1 - t) * (1 - t) * p.x0 + 2 * (1 - t) * t * p.x1 + t * t * p.x2;
    // An upward piece adds 1 and a downward one subtracts 1. Inside a counter-clockwise contour
    // the side to the right runs upward, which gives 1.
    if (xt > x) w += p.y2 > p.y0 ? 1 : -1;
  }
  return w;
}

TEST(OutlineRecord, BandCountsAndOrder) {
  struct Case {
    size_t pieces;
    double ymin, ymax;
    uint32_t bands;
  };
  // The expected counts fit one band for each ten pieces, rounded up and capped at 64: 11 pieces
  // give 2, 631 give 64, and 5000 would give 500 but stop at 64. A shape without height gets one
  // band however many pieces it has.
  const Case cases[] = {{10, 0, 100, 1}, {11, 0, 100, 2}, {630, 0, 100, 63}, {631, 0, 100, 64}, {5000, 0, 100, 64},
                        {40, 5, 5, 1}};
  for (const Case& c : cases) {
    std::vector<OutlinePiece> pieces;
    for (size_t i = 0; i < c.pieces; ++i) {
      const double y = c.ymin + (c.ymax - c.ymin) * double(i % 7) / 7;
      pieces.push_back({double(i), y, double(i), y + 1, double(i), y + 2, 0x66});
    }
    auto t = build_outline_bands(pieces, c.ymin, c.ymax);
    EXPECT_EQ(t[0].y, c.bands) << c.pieces;
    if (c.bands == 1) {
      EXPECT_EQ(f32(t[0].w), 0.0f) << c.pieces;
    }
    // The decoded value is dropped; the call is made for the expectations inside decode.
    decode(t);
  }
}

TEST(OutlineRecord, BandsOfFiveOrMoreAreSortedByRightEdge) {
  // The control point has the greatest x of the three, so the right edge is taken from it and not
  // from an end point. The code serves as a label that shows where each piece ended up.
  auto piece = [](double right, uint32_t tagged) {
    return OutlinePiece{right - 1, 0, right, 1, right - 2, 2, tagged};
  };
  // Four pieces keep their order; five sort descending, equal edges in insertion order.
  std::vector<OutlinePiece> four = {piece(1, 1), piece(3, 2), piece(2, 3), piece(5, 4)};
  // Right edges are 1, 3, 3, 2, 5 for labels 1 to 5. Descending order gives label 5, then 2 and 3
  // (both at 3, kept in insertion order), then 4, then 1.
  std::vector<OutlinePiece> five = {piece(1, 1), piece(3, 2), piece(3, 3), piece(2, 4), piece(5, 5)};
  auto codes = [](const std::vector<Texel>& t) {
    std::vector<uint32_t> out;
    const Decoded d = decode(t);
    for (const Piece& p : d.band_pieces[0]) out.push_back(p.code);
    return out;
  };
  EXPECT_EQ(codes(build_outline_bands(four, 0, 2)), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(codes(build_outline_bands(five, 0, 2)), (std::vector<uint32_t>{5, 2, 3, 4, 1}));
}

TEST(OutlineRecord, APieceIsWrittenInEveryBandItSpansAConnectorOnce) {
  std::vector<OutlinePiece> pieces;
  for (int i = 0; i < 10; ++i) pieces.push_back({0, double(i), 0, double(i) + 0.5, 0, double(i) + 1, 0x66});
  pieces.push_back({5, 0, 5, 15, 5, 30, 0x66});                              // spans all three bands
  pieces.push_back({7, 25, 7, 25, 7, 25, 0x66 | kConnectorBit});              // top band only
  pieces.push_back({8, 1, 8, 1, 8, 1, 0x16 | kConnectorBit});
  // Two bands over 0 to 30 meet at 15. The ten short pieces end at 10 and stay in the lower band,
  // the tall one reaches both, and the connectors at 25 and 1 fall into one band each.
  auto d = decode(build_outline_bands(pieces, 0, 30));  // 13 pieces: 2 bands
  ASSERT_EQ(d.bands, 2u);
  int tall = 0, connectors = 0;
  for (const auto& b : d.band_pieces) {
    for (const Piece& p : b) {
      // Only the tall piece starts at x = 5, so the x coordinate identifies it.
      tall += p.x0 == 5;
      connectors += (p.code & kConnectorBit) != 0;
    }
  }
  EXPECT_EQ(tall, 2);
  EXPECT_EQ(connectors, 2);
}

// Builds at scale 1 and lists the codes in record order. On a failed build it records the failure
// and returns an empty list, so the caller's comparison fails as well instead of dereferencing
// nothing.
std::vector<uint32_t> codes_of(const Path& path, uint8_t oblique = 0) {
  auto r = build_outline_from_path(path, 1.0, oblique);
  EXPECT_TRUE(r);
  std::vector<uint32_t> out;
  if (!r) return out;
  for (const Piece& p : all_pieces(decode(r->texels))) out.push_back(p.code);
  return out;
}

TEST(OutlineRecord, SquareMoveCodesAndConnectors) {
  const Path ccw = {path_move(0, 0), path_line(10, 0), path_line(10, 10), path_line(0, 10), path_close()};
  const Path cw = {path_move(0, 0), path_line(0, 10), path_line(10, 10), path_line(10, 0), path_close()};
  // Bottom (not written) 1, right 6, top (not written) 9, left 4: only the sides are pieces,
  // and a connector sits at each corner between two codes.
  const std::vector<uint32_t> want = {0x161, 0x66, 0x196, 0x149, 0x44, 0x114};
  EXPECT_EQ(codes_of(ccw), want);
  EXPECT_EQ(codes_of(cw), want);  // reversed first, so the same
  auto r = build_outline_from_path(ccw, 1.0, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->xmin, 0);
  EXPECT_EQ(r->ymax, 10);
  // A straight line's control point is its midpoint.
  auto pieces = all_pieces(decode(r->texels));
  // Index 0 is the connector at the bottom right corner, so index 1 is the right side from (10, 0)
  // to (10, 10), whose midpoint is (10, 5).
  EXPECT_EQ(pieces[1].x1, 10);
  EXPECT_EQ(pieces[1].y1, 5);
}

TEST(OutlineRecord, ZeroLengthClosingSegmentTakesPartInTheChain) {
  // The last point is the start: the closing line has zero length and code 5.
  const Path tri = {path_move(0, 0), path_line(10, 5), path_line(0, 10), path_line(0, 0), path_close()};
  auto codes = codes_of(tri);
  // right-up 2, left-up 10 (0xa), down 4, the closing line 5 (horizontal, so not written).
  const std::vector<uint32_t> want = {0x22, 0x1a2, 0xaa, 0x14a, 0x44, 0x154, 0x125};
  EXPECT_EQ(codes, want);
}

TEST(OutlineRecord, MonotoneSplitting) {
  struct Case {
    const char* name;
    Path path;
    size_t curve_pieces;  // pieces that are not connectors and not horizontal
  };
  const Case cases[] = {
      // x extremum at t = 0.5: two pieces, plus the closing line.
      {"x extremum", {path_move(0, 0), path_quad(10, 5, 0, 10), path_close()}, 3},
      // x and y extrema at the same t: split once.
      {"coinciding extrema", {path_move(0, 0), path_quad(10, 10, 2, 2), path_close()}, 3},
      {"cubic in quadratic form", {path_move(0, 0), path_cubic(0, 20.0 / 3, 20.0 / 3, 10, 20, 10), path_close()}, 2},
  };
  for (const Case& c : cases) {
    auto r = build_outline_from_path(c.path, 1.0, 0);
    ASSERT_TRUE(r) << c.name;
    size_t n = 0;
    for (const Piece& p : all_pieces(decode(r->texels))) {
      if (p.code & kConnectorBit) continue;
      // Each piece is counted once because these paths have too few pieces for a second band.
      ++n;
      // Monotone: the control point lies between the ends on both axes.
      EXPECT_GE(p.x1, std::min(p.x0, p.x2) - 1e-4) << c.name;
      EXPECT_LE(p.x1, std::max(p.x0, p.x2) + 1e-4) << c.name;
      EXPECT_GE(p.y1, std::min(p.y0, p.y2) - 1e-4) << c.name;
      EXPECT_LE(p.y1, std::max(p.y0, p.y2) + 1e-4) << c.name;
    }
    EXPECT_EQ(n, c.curve_pieces) << c.name;
  }
  OutlineContour quads;
  cubic_to_quads({0, 0}, {0, 20.0 / 3}, {20.0 / 3, 10}, {20, 10}, quads);
  EXPECT_EQ(quads.size(), 1u);
  quads.clear();
  cubic_to_quads({0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, quads);
  EXPECT_GT(quads.size(), 4u);
  EXPECT_LE(quads.size(), 16u);
  // The ends are compared exactly: splitting a curve must not move the points where it joins its
  // neighbours.
  EXPECT_EQ(quads.front().p0, (PathPoint{0, 0}));
  EXPECT_EQ(quads.back().p2, (PathPoint{1000, 0}));
}

TEST(OutlineRecord, ObliqueLeansRight) {
  const Path box = {path_move(0, 0), path_line(10, 0), path_line(10, 100), path_line(0, 100), path_close()};
  auto r = build_outline_from_path(box, 1.0, 12);
  ASSERT_TRUE(r);
  // The top edge at y = 100 moves right by 100 * tan(12°), about 21.26, so xmax is about 31.26.
  // Points at y = 0 stay in place, which leaves xmin at 0.
  EXPECT_NEAR(r->xmax, 10 + 100 * std::tan(12 * M_PI / 180), 1e-4);
  EXPECT_EQ(r->xmin, 0);
  // An empty path and one that only moves the pen have no segments, so there is no record to
  // return.
  EXPECT_FALSE(build_outline_from_path(Path{}, 1.0, 0));
  EXPECT_FALSE(build_outline_from_path(Path{path_move(3, 3)}, 1.0, 0));
}

// Records of real glyphs: their text form against the file beside this test, and the region
// they enclose against FreeType's own rendering of the outline.
TEST(OutlineRecord, DejaVuGlyphs) {
  FontScalerPtr scaler = font_scaler_new();
  auto blob = font_file(kDejaVuSans);
  ASSERT_TRUE(blob);
  const ScalerFace face{blob, 0, {}};
  const bool update = std::getenv("ZARN_UPDATE_GOLDENS") != nullptr;
  for (char ch : {'O', 'g'}) {
    const uint32_t glyph = scaler_glyph_for_char(*scaler, face, uint32_t(ch));
    ASSERT_NE(glyph, 0u);
    auto rec = build_glyph_outline(*scaler, face, glyph, 0, 0, OutlineHinting::FontUnits);
    ASSERT_TRUE(rec) << ch;
    const std::string text = dump(*rec);
    const std::string file = std::string(TEST_SOURCE_DIR) + "/tests/data/outline/DejaVuSans_" + ch + ".txt";
    // The temporary stream is destroyed at the end of this statement, which closes the file and
    // flushes it before it is opened for reading. In an update run the comparison below therefore
    // reads the text just written.
    if (update) std::ofstream(file) << text;
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text, want.str()) << ch;

    const Decoded d = decode(rec->texels);
    for (const auto& band : d.band_pieces) {
      // Bands of fewer than five pieces keep their insertion order, so the descending rule does
      // not apply to them.
      if (band.size() < 5) continue;
      for (size_t i = 1; i < band.size(); ++i) EXPECT_GE(band[i - 1].right, band[i].right) << ch;
    }
    // 128 px: FreeType's coverage, fully in or fully out, must agree with the record's winding.
    const double size = 128, s = size / 2048;
    auto path = scaler_outline(*scaler, face, glyph, 0, ScalerHinting::None);
    ASSERT_TRUE(path);
    for (auto& e : *path) {
      for (auto& p : e.pts) p = {p.x * s, p.y * s};
    }
    CoverageMask mask = fill_path_fitted(*path, FillRule::NonZero);
    ASSERT_FALSE(mask.empty());
    int inside = 0, checked = 0;
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < mask.height; ++y) {
      for (uint32_t x = 0; x < mask.width; ++x) {
        const uint8_t cov = mask.pixels[y * mask.width + x];
        // Takes the pixel's centre and divides by s to get back to font units. Mask rows run
        // downward from top while outline y runs upward, hence the subtraction.
        const double fx = (double(mask.left) + x + 0.5) / s, fy = (double(mask.top) - y - 0.5) / s;
        const int w = winding(d, fx, fy);
        if (cov == 255) {
          EXPECT_EQ(w, 1) << ch << " at " << x << "," << y;  // outer contours counter-clockwise
          ++inside;
        }
        if (cov == 0) {
          EXPECT_EQ(w, 0) << ch << " at " << x << "," << y;
        }
        checked += cov == 0 || cov == 255;
        const uint8_t v = w ? 255 : 0;
        // Red shows the record's winding and green the mask's coverage, so agreement looks yellow
        // or black and a difference stands out as pure red or green.
        rgba.insert(rgba.end(), {v, uint8_t(cov), 0, 255});
      }
    }
    // Makes sure the loop met plenty of fully covered pixels; with an almost blank mask the checks
    // above would pass without proving much.
    EXPECT_GT(inside, 1000) << ch;
    if (const char* dir = std::getenv("ZARN_TEST_PNG_DIR")) {
      write_png(std::string(dir) + "/outline_" + ch + ".png", rgba, mask.width, mask.height);
    }
  }
}

}  // namespace
}  // namespace zarn::text_outline_record_test
