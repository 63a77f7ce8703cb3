#version 450
// The uber shader's fragment stage: every kind of instance, then its clip.
#extension GL_EXT_samplerless_texture_functions : require
#include "uber_io.glsl"
#include "clip.glsl"

layout(set = 0, binding = 1) uniform texture2D atlas;
layout(set = 0, binding = 2) uniform texture2D images;

layout(location = 0) in vec2 p;
layout(location = 1) flat in vec4 rect;
layout(location = 2) flat in vec4 radii;
layout(location = 3) flat in vec4 fill;
layout(location = 4) flat in vec4 border;
layout(location = 5) flat in vec4 params;
layout(location = 6) flat in vec4 uv;
layout(location = 7) flat in vec4 clip;
layout(location = 8) flat in uvec4 fade;
layout(location = 9) flat in vec4 clip_fades_in;
layout(location = 10) flat in vec4 clip_outsets_in;
layout(location = 11) flat in vec4 clip_radii_in;

// The record's clip at `at`.
float record_clip_alpha(vec2 at) {
  return clip_alpha_of(at, clip, clip_fades_in, clip_outsets_in, fade.w != 0u, clip_radii_in);
}

// The kinds this pipeline draws, a bit each. A CPU device runs every branch of the shader for
// every pixel, so it draws each kind through a pipeline made for that kind alone; a kind left
// out is never given to it. A build of the stage for fixed kinds names them in ZARN_KINDS, and
// each test below puts them first so that the compiler drops every other branch.
#ifdef ZARN_KINDS
const uint KINDS = ZARN_KINDS;
#else
layout(constant_id = 0) const uint KINDS = 0xffffffffu;
#endif
bool drawn(uint k) { return (KINDS & (1u << k)) != 0u; }

const float SHADOW_INSIDE = 0.99863125;
const float PI = 3.14159265;

// Float to int as WGSL does it: saturating, NaN to 0. A plain conversion of an
// out-of-range float is undefined here.
int sat_i(float x) {
  if (!(x > -2147483648.0)) return x != x ? 0 : -2147483647 - 1;
  if (x >= 2147483520.0) return 2147483647;
  return int(x);
}
uint sat_u(float x) {
  if (!(x > 0.0)) return 0u;
  if (x >= 4294967040.0) return 0xffffffffu;
  return uint(x);
}
ivec2 texel_of(vec2 t) { return ivec2(sat_i(t.x), sat_i(t.y)); }

// Texel loads are robust, as WGSL's are: outside the texture they read 0.
vec4 load(texture2D t, ivec2 at) {
  ivec2 size = textureSize(t, 0);
  if (at.x < 0 || at.y < 0 || at.x >= size.x || at.y >= size.y) return vec4(0.0);
  return texelFetch(t, at, 0);
}

#ifdef OUTLINE
#include "outline.glsl"
#endif

float gaussian(float x, float s) { return exp(-x * x / (2.0 * s * s)) / (sqrt(2.0 * PI) * s); }

vec2 erf2(vec2 x) {
  vec2 s = sign(x);
  vec2 a = abs(x);
  vec2 r = 1.0 + (0.278393 + (0.230389 + 0.078108 * a * a) * a) * a;
  r = r * r;
  return s - s / (r * r);
}

float shadow_x(float x, float y, float s, float corner, vec2 hs) {
  float delta = min(hs.y - corner - abs(y), 0.0);
  float curved = hs.x - corner + sqrt(max(0.0, corner * corner - delta * delta));
  vec2 i = 0.5 + 0.5 * erf2(vec2(x - curved, x + curved) * sqrt(0.5) / s);
  return i.y - i.x;
}

float shadow(vec2 q, vec2 hs, float s, float corner) {
  if (abs(q.x) <= hs.x - 6.0 * s && abs(q.y) <= hs.y - corner - 6.0 * s) return SHADOW_INSIDE;
  float lo = q.y - hs.y, hi = q.y + hs.y;
  float start = clamp(-3.0 * s, lo, hi), end = clamp(3.0 * s, lo, hi);
  float step_y = (end - start) / 4.0;
  float sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    float y = start + step_y * (float(i) + 0.5);
    sum += shadow_x(q.x, q.y - y, s, corner, hs) * gaussian(y, s) * step_y;
  }
  return sum;
}

float segment(vec2 q, vec2 a, vec2 b, float hw, bool round_caps) {
  float w = max(hw, 0.5);
  float weight = min(2.0 * hw, 1.0);
  vec2 ab = b - a;
  float len = length(ab);
  vec2 ap = q - a;
  float d;
  if (len < 1e-4) {
    if (!round_caps) return 0.0;
    d = length(ap) - w;
  } else {
    vec2 dir = ab / len;
    float along = dot(ap, dir);
    if (round_caps) {
      d = length(ap - dir * clamp(along, 0.0, len)) - w;
    } else {
      float across = abs(dir.x * ap.y - dir.y * ap.x);
      vec2 k = vec2(abs(along - len / 2.0) - len / 2.0, across - w);
      d = min(max(k.x, k.y), 0.0) + length(max(k, vec2(0.0)));
    }
  }
  return clamp01(0.5 - d) * weight;
}

float edge(vec2 q, vec2 a, vec2 b, vec2 c) {
  vec2 e = b - a;
  vec2 n = vec2(-e.y, e.x) / max(length(e), 1e-6);
  float d = dot(q - a, n);
  return dot(c - a, n) >= 0.0 ? d : -d;
}

float soft(vec2 q, vec2 a, vec2 b, vec2 c) {
  float d = edge(q, a, b, c);
  vec2 e = b - a;
  float t = dot(q - a, e) / max(dot(e, e), 1e-6);
  if (t < 0.0 || t > 1.0) return d >= 0.0 ? 1.0 : 0.0;
  return clamp01(d + 0.5);
}

// Two triangles sharing an edge compute the same v with opposite sides: exactly one owns
// each pixel. No fused multiply-add may change v between them.
bool owns(vec2 q, vec2 a, vec2 b, vec2 c) {
  bool swap_ends = a.x > b.x || (a.x == b.x && a.y > b.y);
  vec2 lo = swap_ends ? b : a;
  vec2 hi = swap_ends ? a : b;
  precise vec2 e = hi - lo;
  precise float side = e.x * (c.y - lo.y) - e.y * (c.x - lo.x);
  precise float v = e.x * (q.y - lo.y) - e.y * (q.x - lo.x);
  return (side > 0.0 && v >= 0.0) || (side <= 0.0 && v < 0.0);
}

float triangle_cov(vec2 q, vec2 a, vec2 b, vec2 c, uint aa) {
  float cov = 1.0;
  if ((aa & 1u) != 0u) cov *= soft(q, a, b, c); else if (!owns(q, a, b, c)) return 0.0;
  if ((aa & 2u) != 0u) cov *= soft(q, b, c, a); else if (!owns(q, b, c, a)) return 0.0;
  if ((aa & 4u) != 0u) cov *= soft(q, c, a, b); else if (!owns(q, c, a, b)) return 0.0;
  return cov;
}

float srgb_encode(float x) {
  x = clamp01(x);
  return x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1.0 / 2.4) - 0.055;
}

// Selects, not branches, on the uniform flag: a driver that folds uniform values into the code
// (lavapipe) would otherwise compile the stage again each time its bindings are set.
vec4 image_texel(ivec2 t, bool premultiplied) {
  vec4 c = load(images, t);
  vec4 stored = premultiplied ? c : vec4(c.rgb * c.a, c.a);
  vec3 straight = premultiplied ? c.rgb / c.a : c.rgb;
  vec4 encoded = vec4(vec3(srgb_encode(straight.r), srgb_encode(straight.g), srgb_encode(straight.b)) * c.a, c.a);
  encoded = mix(encoded, vec4(0.0), bvec4(c.a <= 0.0));
  return mix(stored, encoded, bvec4(g.flags.x > 0.5));
}

vec2 ring_arc(vec2 q, vec2 size, vec4 rad, float bw) {
  float h = bw / 2.0;
  float m = min(size.x, size.y) / 2.0;
  vec4 rc = max(min(abs(rad), vec4(m)) - h, vec4(0.0));
  vec4 e = rc + h;
  vec4 arc = rc * 1.5707964;
  float s_tr = max(size.x - bw - rc.x - rc.y, 0.0);
  float s_right = s_tr + arc.y;
  float s_br = s_right + max(size.y - bw - rc.y - rc.z, 0.0);
  float s_bottom = s_br + arc.z;
  float s_bl = s_bottom + max(size.x - bw - rc.z - rc.w, 0.0);
  float s_left = s_bl + arc.w;
  float s_tl = s_left + max(size.y - bw - rc.w - rc.x, 0.0);
  float total = s_tl + arc.x;
  float top = q.x - e.x;
  float right = s_right + q.y - e.y;
  float bottom = s_bottom + size.x - e.z - q.x;
  float left = s_left + size.y - e.w - q.y;
  vec2 hs = size / 2.0;
  float s;
  if (q.x > hs.x && q.y > hs.y) {
    vec2 v = q - (size - e.z);
    if (v.x > 0.0 && v.y > 0.0) s = s_br + atan(v.y, v.x) * rc.z;
    else s = size.x - q.x < size.y - q.y ? right : bottom;
  } else if (q.x > hs.x) {
    vec2 v = q - vec2(size.x - e.y, e.y);
    if (v.x > 0.0 && v.y < 0.0) s = s_tr + atan(v.x, -v.y) * rc.y;
    else s = size.x - q.x < q.y ? right : top;
  } else if (q.y > hs.y) {
    vec2 v = q - vec2(e.w, size.y - e.w);
    if (v.x < 0.0 && v.y > 0.0) s = s_bl + atan(-v.x, v.y) * rc.w;
    else s = q.x < size.y - q.y ? left : bottom;
  } else {
    vec2 v = q - vec2(e.x, e.x);
    if (v.x < 0.0 && v.y < 0.0) s = s_tl + atan(-v.y, -v.x) * rc.x;
    else s = q.x < q.y ? left : top;
  }
  return vec2(s, total);
}

float dash_cov(float s, float total, vec3 pattern) {
  float nominal = pattern.x + pattern.y;
  float k = max(total, 0.001) / (max(floor(total / nominal + 0.5), 1.0) * nominal);
  float period = nominal * k;
  float dash = pattern.x * k;
  float a = s + pattern.z * k - dash / 2.0;
  float m = a - period * floor(a / period + 0.5);
  return clamp01(dash / 2.0 - abs(m) + 0.5);
}

vec4 border_over(vec4 f, vec4 edge_color, float d, float inner_d, float sft, float bw, float opacity, bool shrink) {
  float cov = clamp01(0.5 - d / (2.0 * sft));
  float ring = max(cov - clamp01(0.5 - inner_d / (2.0 * sft)), 0.0);
  float hide = clamp01(edge_color.a / clamp(opacity, 1e-6, 1.0));
  float s = (shrink && hide > 0.999) ? bw / 2.0 : 0.0;
  float under = clamp01(0.5 - (d + s) / (2.0 * sft));
  return edge_color * ring + f * under * (1.0 - hide * ring);
}

float box_cov(vec2 q, vec2 hs, vec4 rad) {
  float r = q.x > 0.0 ? (q.y > 0.0 ? rad.z : rad.y) : (q.y > 0.0 ? rad.w : rad.x);
  if (r == 0.0) {
    vec2 e = clamp(min(hs, q + 0.5) - max(-hs, q - 0.5), vec2(0.0), vec2(1.0));
    return e.x * e.y;
  }
  return clamp01(0.5 - sd_rounded(q, hs, rad));
}

float hole_alpha(vec2 q, vec4 h) {
  if (h.w <= 0.0) return 1.0;
  return clamp01((length(q - h.xy) - (h.z + h.w) / 2.0) / max(h.w - h.z, 1.0) + 0.5);
}

vec4 layer_texel(ivec2 t, ivec2 size) {
  if (t.x < 0 || t.y < 0 || t.x >= size.x || t.y >= size.y) return vec4(0.0);
  return texelFetch(images, t, 0);
}

vec4 bilinear_layer(vec2 at, ivec2 size) {
  vec2 base = floor(at);
  vec2 f = at - base;
  ivec2 b = texel_of(base);
  vec4 a0 = mix(layer_texel(b, size), layer_texel(b + ivec2(1, 0), size), f.x);
  vec4 a1 = mix(layer_texel(b + ivec2(0, 1), size), layer_texel(b + ivec2(1, 1), size), f.x);
  return mix(a0, a1, f.y);
}

// Kind 8's own pipeline copies the picture as it stands; one that turns or stretches it draws
// through a pipeline of its own (bit 12), so that every other copy pays for none of that.
bool composite_moves() { return drawn(12u); }

vec4 layer_composite() {
  vec2 screen = gl_FragCoord.xy + projection.xy;
  vec2 q = screen - rect.xy;
  ivec2 size = texel_of(rect.zw);
  vec4 c;
  if (composite_moves() && border.y != 0.0) {
    vec2 d = screen - border.zw;
    float co = cos(border.y), si = sin(border.y);
    q = border.zw + vec2(co * d.x + si * d.y, co * d.y - si * d.x) - rect.xy;
    c = bilinear_layer(q - 0.5, size);
  } else if (q.x < 0.0 || q.y < 0.0 || q.x >= rect.z || q.y >= rect.w) {
    discard;
  } else if (composite_moves() && uv.z > 0.0) {
    vec2 local = q * uv.zw / rect.zw - 0.5;
    vec2 base = floor(local);
    vec2 f = local - base;
    vec2 top = uv.zw - 1.0;
    ivec2 t0 = texel_of(clamp(base, vec2(0.0), top));
    ivec2 t1 = texel_of(clamp(base + 1.0, vec2(0.0), top));
    vec4 a0 = mix(load(images, t0), load(images, ivec2(t1.x, t0.y)), f.x);
    vec4 a1 = mix(load(images, ivec2(t0.x, t1.y)), load(images, t1), f.x);
    c = mix(a0, a1, f.y);
  } else {
    c = load(images, texel_of(floor(q)));
  }
  if (params.x == 1.0) c = clamp(c, vec4(0.0), vec4(1.0));
  return c * fill.a * record_clip_alpha(screen) * hole_alpha(screen, radii);
}

vec4 shade() {
  uint kind = instance_kind(params.y);
  if ((drawn(8u) || drawn(12u)) && kind == 8u) return layer_composite();
  if (kind > 11u) discard;
  vec2 hs = rect.zw / 2.0;
  vec2 center = rect.xy + hs;
  vec2 clip_point = p;
  vec4 color = vec4(0.0);
  if (drawn(0u) && kind == 0u) {
    float d = sd_rounded(p - center, hs, radii);
    float sft = max(params.z, 0.5);
    float bw = params.x;
    if (bw <= 0.0) {
      color = fill * clamp01(0.5 - d / (2.0 * sft));
    } else {
      bool per_side = uv.z >= 0.0 && any(notEqual(uv, vec4(0.0)));
      float inner_d = d + bw;
      if (per_side) {
        vec2 ih = max(hs - vec2(uv.y + uv.w, uv.x + uv.z) / 2.0, vec2(0.0));
        vec2 ic = center + vec2(uv.w - uv.y, uv.x - uv.z) / 2.0;
        vec4 cut = vec4(max(uv.x, uv.w), max(uv.x, uv.y), max(uv.z, uv.y), max(uv.z, uv.w));
        vec4 ir = sign(radii) * max(abs(radii) - cut, vec4(0.0));
        inner_d = sd_rounded(p - ic, ih, ir);
      }
      bool shrink = !per_side && any(notEqual(radii, vec4(0.0)));
      color = border_over(fill, border, d, inner_d, sft, bw, params.w, shrink);
    }
  } else if (drawn(1u) && kind == 1u) {
    float sigma = max(params.z, 0.01);
    float corner = min(abs(radii.x), min(hs.x, hs.y));
    color = fill * shadow(p - center, hs, sigma, corner);
    if (uv.z > 0.0) {
      vec2 h = uv.zw / 2.0;
      color *= clamp01(0.5 + sd_rounded(p - (rect.xy + uv.xy + h), h, vec4(radii.w)));
    }
  } else if (drawn(2u) && kind == 2u) {
    vec2 screen = gl_FragCoord.xy + projection.xy;
    bool rotated = params.x != 0.0;
    if (rotated) clip_point = screen;
    float cov;
#ifdef OUTLINE
    if (radii.w > 0.0)
      cov = outline_glyph(screen);
    else if (radii.x > 0.5 && !(uv.z > 0.0) && !rotated)
      cov = lcd_mask(screen);
    else
#endif
    if (uv.z > 0.0 || rotated) {
      vec2 q = rotated ? p : screen;
      vec2 span = uv.z > 0.0 ? uv.zw : rect.zw;
      vec2 local = (q - rect.xy) * span / rect.zw - 0.5;
      ivec2 t = texel_of(uv.xy + floor(local));
      vec2 f = fract(local);
      float a0 = mix(load(atlas, t).r, load(atlas, t + ivec2(1, 0)).r, f.x);
      float a1 = mix(load(atlas, t + ivec2(0, 1)).r, load(atlas, t + ivec2(1, 1)).r, f.x);
      cov = mix(a0, a1, f.y);
    } else {
      cov = load(atlas, texel_of(uv.xy + floor(screen - rect.xy))).r;
    }
    // The atlas fill: the byte the CPU filler stores.
    if (params.w < 0.0) {
      precise float level = roundEven(cov * 255.0) / 255.0;
      return vec4(level);
    }
    color = fill * pow(cov, params.w);
  } else if (drawn(3u) && kind == 3u) {
    float spread = params.x;
    vec2 ih = max(hs - spread, vec2(0.0));
    vec2 q = p - center - uv.xy;
    float lit;
    if (params.z < 0.3) {
      lit = box_cov(q, ih, sign(radii) * max(abs(radii) - spread, vec4(0.0)));
    } else {
      lit = shadow(q, ih, params.z, max(min(abs(radii.x) - spread, min(ih.x, ih.y)), 0.0));
    }
    color = fill * box_cov(p - center, hs, radii) * (1.0 - clamp01(lit));
  } else if (drawn(4u) && kind == 4u) {
    float d = sd_rounded(p - center, hs, radii);
    float t = clamp01((p.y - rect.y) / max(rect.w, 1.0));
    float sft = max(params.z, 0.5);
    float bw = params.x;
    if (bw > 0.0) {
      color = border_over(fill, mix(border, uv, t), d, d + bw, sft, bw, params.w, any(notEqual(radii, vec4(0.0))));
    } else {
      color = mix(fill, uv, t) * clamp01(0.5 - d / (2.0 * sft));
    }
  } else if (drawn(5u) && kind == 5u) {
    vec2 screen = gl_FragCoord.xy + projection.xy;
    color = fill * segment(screen, radii.xy, radii.zw, params.x, params.z > 0.5);
  } else if (drawn(6u) && kind == 6u) {
    vec2 screen = gl_FragCoord.xy + projection.xy;
    color = fill * triangle_cov(screen, radii.xy, radii.zw, uv.xy, sat_u(params.x + 0.5));
  } else if (drawn(7u) && kind == 7u) {
    float d = sd_rounded(p - center, hs, radii);
    vec2 local = (p - rect.xy) * uv.zw / rect.zw - 0.5;
    vec2 lo = uv.xy, hi = uv.xy + uv.zw - 1.0;
    vec2 base = floor(local);
    vec2 f = local - base;
    ivec2 t0 = texel_of(clamp(lo + base, lo, hi));
    ivec2 t1 = texel_of(clamp(lo + base + 1.0, lo, hi));
    bool pm = params.z > 0.5;
    vec4 a0 = mix(image_texel(t0, pm), image_texel(ivec2(t1.x, t0.y), pm), f.x);
    vec4 a1 = mix(image_texel(ivec2(t0.x, t1.y), pm), image_texel(t1, pm), f.x);
    color = mix(a0, a1, f.y) * fill.a * clamp01(0.5 - d);
  } else if (kind == 9u) {
    discard;  // scope ends are never drawn; composites are handled above
  } else if (drawn(10u) && kind == 10u) {
    float d = sd_rounded(p - center, hs, radii);
    float sft = max(params.z, 0.5);
    float bw = params.x;
    float ring = clamp01(0.5 - d / (2.0 * sft)) - clamp01(0.5 - (d + bw) / (2.0 * sft));
    float t = clamp01((p.y - rect.y) / max(rect.w, 1.0));
    vec2 arc = ring_arc(gl_FragCoord.xy + projection.xy - rect.xy, rect.zw, radii, bw);
    color = mix(fill, border, t) * ring * dash_cov(arc.x, arc.y, uv.xyz);
  } else if (drawn(11u) && kind == 11u) {
    float d = sd_rounded(p - center, hs, radii);
    float sft = max(params.z, 0.5);
    float cov = clamp01(0.5 - d / (2.0 * sft));
    bool lower_open = params.x >= 1.5, upper_open = params.w >= 1.5;
    float t0 = lower_open ? params.x - 2.0 : params.x;
    float t1 = upper_open ? params.w - 2.0 : params.w;
    float t = uv.z > 0.0 ? length((p - rect.xy - uv.xy) / uv.zw) : 0.5 + dot(p - center, uv.xy);
    if ((lower_open && t < t0) || (upper_open && t >= t1)) {
      color = vec4(0.0);
    } else {
      float u = t1 <= t0 + 1e-6 ? (t >= t0 ? 1.0 : 0.0) : clamp01((t - t0) / (t1 - t0));
      color = mix(fill, border, u) * cov;
    }
  } else {
    discard;
  }
  return color * record_clip_alpha(clip_point);
}

#ifdef ZARN_KINDS
// A CPU device compiles a pipeline's triangle set-up for the inputs its fragment stage reads,
// at its first draw and without keeping it on disk. So a stage built for fixed kinds reads every
// input, behind a test no fragment passes (fragments lie inside the target), and the kinds'
// pipelines share one set-up: boxes read all the rest themselves. Text keeps a set-up of its
// own: its many small quads would pay for every input at every quad and pixel.
bool every_input_read() { return KINDS != (1u << 2u) && gl_FragCoord.x < 0.0; }
vec4 every_input() {
  if (KINDS == 1u) return gl_FragCoord.xyxy;
  return rect + radii + fill + border + params + uv + clip + vec4(fade) + clip_fades_in + clip_outsets_in +
         clip_radii_in + p.xyxy + gl_FragCoord.xyxy;
}
#endif

#ifdef SUBPIXEL
// Dual-source output: each colour channel blends by its own coverage.
layout(location = 0, index = 0) out vec4 out_color;
layout(location = 0, index = 1) out vec4 out_weight;
void main() {
#ifdef ZARN_KINDS
  if (every_input_read()) {
    out_color = every_input();
    out_weight = out_color;
    return;
  }
#endif
  vec4 c = shade();
  if (lcd_cov.w == 0.0) {
    out_color = c;
    out_weight = vec4(c.a);
    return;
  }
  float e = params.w;
  float mean = pow((lcd_cov.x + lcd_cov.y + lcd_cov.z) / 3.0, e);
  if (mean < 1.0e-5) {
    out_color = vec4(0.0);
    out_weight = vec4(0.0);
    return;
  }
  vec3 k = pow(lcd_cov.rgb, vec3(e)) / mean;
  out_color = vec4(c.rgb * k, c.a);
  out_weight = vec4(c.a * k, c.a);
}
#else
layout(location = 0) out vec4 out_color;
void main() {
#ifdef ZARN_KINDS
  if (every_input_read()) {
    out_color = every_input();
    return;
  }
#endif
  out_color = shade();
}
#endif
