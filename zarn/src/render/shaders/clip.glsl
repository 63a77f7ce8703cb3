// Clip maths shared by the uber shader and the backdrop composite.
const float CONTINUOUS_K = 1.52866483;

float clamp01(float x) { return clamp(x, 0.0, 1.0); }

// A curvature-continuous corner: each quadrant uses its own corner's whole curve.
float sd_continuous(vec2 p, vec2 hs, float r) {
  float e = CONTINUOUS_K * r;
  vec2 q = hs - abs(p);
  vec2 v = vec2(e) - q;
  if (v.x <= 0.0 || v.y <= 0.0) return max(-q.x, -q.y);
  float u = atan(v.y, v.x) * (4.0 / 3.14159265) - 1.0;
  float u2 = u * u;
  return length(v) - e * (1.14602295 + u2 * (-0.37573161 + u2 * (0.30796609 - 0.07724354 * u2)));
}

// Signed distance from p (relative to the centre) to a box of half-size hs; radii tl, tr, br, bl.
float sd_rounded(vec2 p, vec2 hs, vec4 radii) {
  float r = p.x > 0.0 ? (p.y > 0.0 ? radii.z : radii.y) : (p.y > 0.0 ? radii.w : radii.x);
  float m = min(hs.x, hs.y);
  if (r < 0.0) return sd_continuous(p, hs, min(-r, m));
  r = min(r, m);
  vec2 q = abs(p) - hs + r;
  return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
}

float ramp(float d, float fade) {
  if (fade == 0.0) return clamp01(d + 0.5);
  float x = clamp01(d / abs(fade));
  if (fade < 0.0) return x;
  return x * x * (3.0 - 2.0 * x);
}

vec4 unpack_clip_radii(uint w) {
  if (w == 0u) return vec4(0.0);
  if ((w & 0x60000000u) != 0x60000000u) return vec4(uintBitsToFloat(w));
  float step_px = (w & 0x10000000u) != 0u ? 2.0 : 0.5;
  float sgn = (w & 0x80000000u) != 0u ? -1.0 : 1.0;
  return vec4(float(w & 127u), float((w >> 7) & 127u), float((w >> 14) & 127u), float((w >> 21) & 127u)) *
         step_px * sgn;
}

// The fade widths of a clip's left, top, right and bottom edges.
vec4 clip_fades(uvec4 packed) {
  vec2 lt = unpackHalf2x16(packed.x);
  vec2 rb = unpackHalf2x16(packed.y);
  return vec4(lt.x, lt.y, rb.x, rb.y);
}

// A clip unpacked: its fade widths `f`, the outsets `o` of its edges and, when `rounded`, its
// corner radii. The uber stages unpack once per record, in the vertex stage.
float clip_alpha_of(vec2 p, vec4 c, vec4 f, vec4 o, bool rounded, vec4 radii) {
  vec4 hard = vec4(p.x - c.x, p.y - c.y, c.z - p.x, c.w - p.y);
  float a = 1.0;
  for (int i = 0; i < 4; ++i) {
    // An edge outset by all of its fade is hard; by part of it, hard and the fade moved out that
    // far, whichever is less. One fade ramp each: a CPU device runs every branch.
    float hard_ramp = ramp(hard[i], 0.0);
    float faded = ramp(o[i] > 0.0 ? hard[i] + o[i] * abs(f[i]) : hard[i], f[i]);
    a *= o[i] >= 1.0 ? hard_ramp : o[i] > 0.0 ? min(hard_ramp, faded) : faded;
  }
  if (rounded) {
    vec2 hs = (c.zw - c.xy) / 2.0;
    a *= clamp01(0.5 - sd_rounded(p - c.xy - hs, hs, radii));
  }
  return a;
}

float clip_alpha(vec2 p, vec4 c, uvec4 packed) {
  return clip_alpha_of(p, c, clip_fades(packed), unpackUnorm4x8(packed.z), packed.w != 0u, unpack_clip_radii(packed.w));
}
