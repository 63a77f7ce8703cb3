// Glyph coverage from outline records (the outline variant of the uber shader). Every
// expression of the box filter has its twin in zarn/src/text/outline/coverage.cpp, in the same
// order: the atlas fill must store the byte the CPU filler stores. Every value is precise, so
// that no multiply and add are fused and nothing is reordered.
layout(set = 0, binding = 4) uniform utexture2D outlines;

const float OUTLINE_HINT_REACH = 1.5;
const float COVERAGE_FIXED_ONE = 1048576.0;
const uint OUTLINE_CONNECTOR = 256u;

// Loads past the texture read as zeros.
uvec4 outline_texel(uint i) {
  ivec2 size = textureSize(outlines, 0);
  uint x = i % 1024u, y = i / 1024u;
  if (y >= uint(size.y) || x >= uint(size.x)) return uvec4(0u);
  return texelFetch(outlines, ivec2(int(x), int(y)), 0);
}

float tf(uint bits) { return uintBitsToFloat(bits); }

struct OutlineHint {
  vec4 a, b, c;
};

OutlineHint outline_hint_at(uint hint) {
  OutlineHint h;
  h.a = uintBitsToFloat(outline_texel(hint));
  h.b = uintBitsToFloat(outline_texel(hint + 1u));
  h.c = uintBitsToFloat(outline_texel(hint + 2u));
  return h;
}

float outline_hint(float y, OutlineHint h) {
  precise float r;
  if (y < h.a.y) r = y;
  else if (y <= h.a.z) r = (y - h.a.y) * h.c.x + h.a.y;
  else if (y <= h.b.x) r = (y - h.a.z) * h.c.y + h.a.w;
  else if (y <= h.b.z) r = y + (h.b.y - h.b.x);
  else r = (y - h.b.z) * h.c.z + h.b.w;
  return r;
}

uint outline_band_index(float v, uint bands) {
  if (!(v > 0.0)) return 0u;
  if (v >= float(bands - 1u)) return bands - 1u;
  return uint(v);
}

uint outline_band_low(uint bands, float y0, float inv_h, float ly, float hw, float r, float reach, float scale) {
  if (bands <= 1u) return 0u;
  precise float v = floor(((ly - hw - 2.0 * r - reach) / scale - y0) * inv_h);
  return outline_band_index(v, bands);
}

uint outline_band_high(uint bands, float y0, float inv_h, float ly, float hw, float reach, float scale) {
  if (bands <= 1u) return 0u;
  precise float v = floor(((ly + hw + reach) / scale - y0) * inv_h);
  return outline_band_index(v, bands);
}

float outline_level_t(float a2, float a1, float q1, float q3, float v, bool rising) {
  precise float g = rising ? 1.0 : -1.0;
  precise float c = q1 - v;
  precise float at_start = c * g;
  if (at_start >= 0.0) return 0.0;
  precise float at_end = (q3 - v) * g;
  if (at_end <= 0.0) return 1.0;
  precise float disc = max(a1 * a1 - 4.0 * a2 * c, 0.0);
  precise float sq = sqrt(disc);
  precise float qq = -0.5 * (a1 + (a1 >= 0.0 ? sq : -sq));
  bool use_r1 = (a1 < 0.0) == rising;
  precise float num = use_r1 ? qq : c;
  precise float den = use_r1 ? a2 : qq;
  if (den == 0.0) return 0.0;
  precise float t = clamp(num / den, 0.0, 1.0);
  return t;
}

float outline_right_part(float a2y, float a1y, float ra, float rb, float hx) {
  precise float len = max(rb - ra, 0.0);
  precise float rm = (ra + rb) * 0.5;
  precise float part = len * (2.0 * a2y * rm + a1y) * (2.0 * hx);
  return part;
}

float outline_integrate_x(float q1x, float q2x, float q3x, float a2y, float a1y, float tx, float ty, float hx) {
  if (ty <= tx) return 0.0;
  precise float a2x = q1x - 2.0 * q2x + q3x;
  precise float a1x = 2.0 * (q2x - q1x);
  bool xr = q3x >= q1x;
  precise float tl = clamp(outline_level_t(a2x, a1x, q1x, q3x, -hx, xr), tx, ty);
  precise float th = clamp(outline_level_t(a2x, a1x, q1x, q3x, hx, xr), tx, ty);
  precise float t1 = xr ? tl : th;
  precise float t2 = max(xr ? th : tl, t1);
  precise float inside = 0.0;
  if (t2 > t1) {
    precise float tm = (t1 + t2) * 0.5;
    precise float d = (t2 - t1) * 0.5;
    precise float xm = (a2x * tm + a1x) * tm + q1x + hx;
    precise float dx = 2.0 * a2x * tm + a1x;
    precise float dy = 2.0 * a2y * tm + a1y;
    inside = 2.0 * d * xm * dy + (2.0 * d * d * d / 3.0) * (a2x * dy + 2.0 * a2y * dx);
  }
  precise float right = outline_right_part(a2y, a1y, xr ? t2 : tx, xr ? ty : t1, hx);
  precise float total = inside + right;
  return total;
}

float outline_integrate(vec2 q1, vec2 q2, vec2 q3, float lo, float hi, float hx) {
  precise float a2y = q1.y - 2.0 * q2.y + q3.y;
  precise float a1y = 2.0 * (q2.y - q1.y);
  bool yr = q3.y >= q1.y;
  precise float tx = outline_level_t(a2y, a1y, q1.y, q3.y, yr ? lo : hi, yr);
  precise float ty = outline_level_t(a2y, a1y, q1.y, q3.y, yr ? hi : lo, yr);
  precise float r = outline_integrate_x(q1.x, q2.x, q3.x, a2y, a1y, tx, ty, hx);
  return r;
}

int coverage_fixed(float term) {
  precise float v = clamp(term * COVERAGE_FIXED_ONE, -1073741824.0, 1073741824.0);
  if (!(v == v)) return 0;
  return int(roundEven(v));
}

float coverage_from_fixed(uint sum, float hx, float hw) {
  precise float acc = abs(float(int(sum))) / COVERAGE_FIXED_ONE;
  precise float cov = min(acc / (4.0 * hx * hw), 1.0);
  return cov;
}

// One piece of a band in pixels: moves, then the hint, then a connector's midpoint.
struct MovedPiece {
  vec2 p0, p1, p2;
  float be0, be1;
  bool connector;
};

vec2 outline_move(uint code) { return vec2(float(int(code & 3u) - 1), float((code >> 2) & 3u)); }

MovedPiece outline_moved_piece(uint at, float scale, float r, float e0, float e1, bool hinted, OutlineHint h) {
  uvec4 t0 = outline_texel(at), t1 = outline_texel(at + 1u);
  uint code = t1.z;
  precise vec2 oa = outline_move(code & 15u) * r;
  precise vec2 ob = outline_move((code >> 4) & 15u) * r;
  MovedPiece m;
  precise vec2 p0 = vec2(tf(t0.x), tf(t0.y)) * scale + oa;
  precise vec2 p1 = vec2(tf(t0.z), tf(t0.w)) * scale + oa;
  precise vec2 p2 = vec2(tf(t1.x), tf(t1.y)) * scale + ob;
  precise float be0 = e0 + oa.y, be1 = e1 + oa.y;
  if (hinted) {
    p0.y = outline_hint(p0.y, h);
    p1.y = outline_hint(p1.y, h);
    p2.y = outline_hint(p2.y, h);
    be0 = outline_hint(be0, h);
    be1 = outline_hint(be1, h);
  }
  m.connector = (code & OUTLINE_CONNECTOR) != 0u;
  if (m.connector) p1 = (p0 + p2) * 0.5;
  m.p0 = p0;
  m.p1 = p1;
  m.p2 = p2;
  m.be0 = be0;
  m.be1 = be1;
  return m;
}

// A record's head, its hint and the bands a box about row ly reads.
struct OutlineRead {
  uint bands_at, bands;
  float y0, inv_h;
  bool hinted;
  OutlineHint h;
  uint b0, b1;
};

OutlineRead outline_read(uint rec, uint hint, float ly, float scale, float r, float hw) {
  OutlineRead o;
  uvec4 head = outline_texel(rec);
  o.bands_at = head.x;
  o.bands = head.y;
  o.y0 = tf(head.z);
  o.inv_h = tf(head.w);
  o.hinted = hint != 0u;
  o.h.a = vec4(0.0);
  o.h.b = vec4(0.0);
  o.h.c = vec4(0.0);
  if (o.hinted) o.h = outline_hint_at(hint);
  float reach = o.hinted ? OUTLINE_HINT_REACH : 0.0;
  o.b0 = outline_band_low(o.bands, o.y0, o.inv_h, ly, hw, r, reach, scale);
  o.b1 = outline_band_high(o.bands, o.y0, o.inv_h, ly, hw, reach, scale);
  return o;
}

// The band's rows in pixels before the moves: unbounded for a record of one band.
void outline_band_edges(OutlineRead o, uint band, float scale, out float e0, out float e1) {
  precise float lo = -3.0e38, hi = 3.0e38;
  if (o.bands > 1u) {
    lo = (o.y0 + float(band) / o.inv_h) * scale;
    hi = (o.y0 + float(band + 1u) / o.inv_h) * scale;
  }
  e0 = lo;
  e1 = hi;
}

// How much of the box 2hx × 2hw about `local` (pixels from the pen, y up) the glyph covers.
float outline_coverage(uint rec, uint hint, vec2 local, float scale, float r, float hw, float hx) {
  OutlineRead o = outline_read(rec, hint, local.y, scale, r, hw);
  uint acc = 0u;
  for (uint band = o.b0; band <= o.b1; ++band) {
    precise float e0, e1;
    outline_band_edges(o, band, scale, e0, e1);
    uvec4 entry = outline_texel(o.bands_at + band);
    bool sorted = entry.y > 4u;
    for (uint k = 0u; k < entry.y; ++k) {
      uint at = entry.x + 2u * k;
      precise float right_edge = tf(outline_texel(at + 1u).w) * scale + r - local.x;
      if (right_edge <= -hx) {
        if (sorted) break;
        continue;
      }
      MovedPiece m = outline_moved_piece(at, scale, r, e0, e1, o.hinted, o.h);
      precise float wlo = -hw, whi = hw;
      if (!m.connector) {
        wlo = max(wlo, m.be0 - local.y);
        whi = min(whi, m.be1 - local.y);
      }
      precise vec2 q1 = m.p0 - local, q3 = m.p2 - local;
      precise float lo = max(wlo, min(q1.y, q3.y));
      precise float hi = min(whi, max(q1.y, q3.y));
      if (hi <= lo || max(q1.x, q3.x) <= -hx) continue;
      precise float term;
      if (min(q1.x, q3.x) >= hx) {
        term = 2.0 * hx * (clamp(q3.y, wlo, whi) - clamp(q1.y, wlo, whi));
      } else {
        term = outline_integrate(q1, m.p1 - local, q3, lo, hi, hx);
      }
      acc += uint(coverage_fixed(term));
    }
  }
  return coverage_from_fixed(acc, hx, hw);
}

// Where a monotone quadratic along one axis reaches c, from 0 to 1.
float outline_root(float p0, float p1, float p2, float c) {
  float a2 = p0 - 2.0 * p1 + p2, a1 = 2.0 * (p1 - p0), a0 = p0 - c;
  if (abs(a2) < 1.0e-6) {
    float a1s = abs(a1) < 1.0e-6 ? 1.0e-6 : a1;
    return clamp(-a0 / a1s, 0.0, 1.0);
  }
  float sq = sqrt(max(a1 * a1 - 4.0 * a2 * a0, 0.0));
  float t0 = (-a1 - sq) / (2.0 * a2), t1 = (-a1 + sq) / (2.0 * a2);
  return (t0 >= -1.0e-4 && t0 <= 1.0 + 1.0e-4) ? clamp(t0, 0.0, 1.0) : clamp(t1, 0.0, 1.0);
}

// Slug's coverage: the winding along a horizontal and a vertical ray through the pixel centre,
// each crossing spread over the pixel, the two averaged.
float outline_slug(uint rec, uint hint, vec2 local, float scale, float r, float hw) {
  OutlineRead o = outline_read(rec, hint, local.y, scale, r, hw);
  float across = 0.0, winding = 0.0, down = 0.0;
  for (uint band = o.b0; band <= o.b1; ++band) {
    precise float e0, e1;
    outline_band_edges(o, band, scale, e0, e1);
    uvec4 entry = outline_texel(o.bands_at + band);
    for (uint k = 0u; k < entry.y; ++k) {
      MovedPiece m = outline_moved_piece(entry.x + 2u * k, scale, r, e0, e1, o.hinted, o.h);
      float be0 = m.be0, be1 = m.be1;
      if (m.connector) {
        be0 = -3.0e38;
        be1 = 3.0e38;
      }
      vec2 q0 = m.p0 - local, q1 = m.p1 - local, q2 = m.p2 - local;
      float ylo = max(min(q0.y, q2.y), be0 - local.y);
      float yhi = min(max(q0.y, q2.y), be1 - local.y);
      if (q0.y != q2.y && ylo <= 0.0 && 0.0 < yhi) {
        float t = outline_root(q0.y, q1.y, q2.y, 0.0);
        float x = mix(mix(q0.x, q1.x, t), mix(q1.x, q2.x, t), t);
        float s = sign(q2.y - q0.y);
        across += s * clamp(x / (2.0 * hw) + 0.5, 0.0, 1.0);
        if (x > 0.0) winding += s;
      }
      if (q0.x != q2.x && min(q0.x, q2.x) <= 0.0 && 0.0 < max(q0.x, q2.x)) {
        float t = outline_root(q0.x, q1.x, q2.x, 0.0);
        float y = mix(mix(q0.y, q1.y, t), mix(q1.y, q2.y, t), t);
        if (abs(y) < hw && be0 - local.y <= y && y < be1 - local.y) {
          down -= sign(q2.x - q0.x) * (clamp(y / (2.0 * hw) + 0.5, 0.0, 1.0) - (y > 0.0 ? 1.0 : 0.0));
        }
      }
    }
  }
  return 0.5 * (min(abs(across), 1.0) + min(abs(winding + down), 1.0));
}

vec4 lcd_cov = vec4(0.0);

// Three box coverages, each a pixel wide about its subpixel's centre.
float outline_rgb(uint rec, uint hint, vec2 local, float scale, float r, float hw) {
  float red = outline_coverage(rec, hint, local - vec2(2.0 * hw / 3.0, 0.0), scale, r, hw, hw);
  float green = outline_coverage(rec, hint, local, scale, r, hw, hw);
  float blue = outline_coverage(rec, hint, local + vec2(2.0 * hw / 3.0, 0.0), scale, r, hw, hw);
  lcd_cov = vec4(red, green, blue, 1.0);
  return (red + green + blue) / 3.0;
}

// A subpixel atlas mask, three texels a pixel, red to blue.
float lcd_mask(vec2 screen) {
  ivec2 p = texel_of(floor(screen - rect.xy));
  ivec2 t = texel_of(uv.xy) + ivec2(3 * p.x, p.y);
  float red = load(atlas, t).r, green = load(atlas, t + ivec2(1, 0)).r, blue = load(atlas, t + ivec2(2, 0)).r;
  lcd_cov = vec4(red, green, blue, 1.0);
  return (red + green + blue) / 3.0;
}

float outline_glyph(vec2 screen) {
  float z = radii.w;
  uint rec = sat_u(border.x), hint = sat_u(border.y);
  float hw = 0.5 / z;
  uint mode = sat_u(border.w + 0.5);
  precise float dx = screen.x - radii.x;
  if (mode == 3u) dx = dx / 3.0;
  precise vec2 local = vec2(dx, radii.y - screen.y) / z;
  if (mode == 1u) return outline_slug(rec, hint, local, radii.z, border.z, hw);
#ifdef SUBPIXEL
  if (mode == 2u) return outline_rgb(rec, hint, local, radii.z, border.z, hw);
#endif
  return outline_coverage(rec, hint, local, radii.z, border.z, hw, hw);
}
