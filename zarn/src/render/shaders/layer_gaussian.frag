#version 450
// Layer blur passes in place on a layer target: a separable Gaussian pass with bilinear taps
// (MODE 0), the exact area prefilter of a reduced blur (MODE 2) and its scale back (MODE 3).
// Outside the used region the picture is transparent, whatever padding the texture has.
#extension GL_EXT_samplerless_texture_functions : require

layout(constant_id = 0) const uint MODE = 0;
layout(constant_id = 1) const bool ADDITIVE = false;

layout(set = 0, binding = 0) uniform texture2D source;
layout(set = 0, binding = 1) uniform sampler linear_taps;
layout(set = 0, binding = 2) uniform Uniforms {
  vec4 config;   // source size, axis (0 across, 1 down), tap count
  vec4 mapping;  // source texels per output pixel (prefilter) or the inverse (scale)
  vec4 taps[128];
} u;

layout(location = 0) out vec4 out_color;

vec4 bounded_load(ivec2 p) {
  if (p.x < 0 || p.y < 0 || float(p.x) >= u.config.x || float(p.y) >= u.config.y) return vec4(0.0);
  vec4 c = texelFetch(source, p, 0);
  // Plus-lighter groups may hold sums above one: each texel is clamped before it is mixed.
  return ADDITIVE ? clamp(c, vec4(0.0), vec4(1.0)) : c;
}

vec4 sample_zero(vec2 p) {
  if (ADDITIVE) {
    vec2 q = p - 0.5;
    vec2 b = floor(q);
    vec2 f = q - b;
    ivec2 i = ivec2(b);
    vec4 a0 = mix(bounded_load(i), bounded_load(i + ivec2(1, 0)), f.x);
    vec4 a1 = mix(bounded_load(i + ivec2(0, 1)), bounded_load(i + ivec2(1, 1)), f.x);
    return mix(a0, a1, f.y);
  }
  vec2 size = vec2(textureSize(source, 0));
  vec2 c = clamp(p, vec2(0.5), u.config.xy - 0.5);
  vec4 s = textureLod(sampler2D(source, linear_taps), c / size, 0.0);
  vec2 e = clamp(p + 0.5, vec2(0.0), vec2(1.0)) * clamp(u.config.xy + 0.5 - p, vec2(0.0), vec2(1.0));
  return s * e.x * e.y;
}

vec4 area(vec2 p) {
  vec2 a = (p - 0.5) * u.mapping.xy, b = (p + 0.5) * u.mapping.xy;
  ivec2 lo = ivec2(floor(a)), hi = ivec2(ceil(b));
  vec4 sum = vec4(0.0);
  for (int y = lo.y; y < hi.y; ++y) {
    float wy = min(b.y, float(y + 1)) - max(a.y, float(y));
    for (int x = lo.x; x < hi.x; ++x) {
      float wx = min(b.x, float(x + 1)) - max(a.x, float(x));
      sum += bounded_load(ivec2(x, y)) * (wx * wy);
    }
  }
  return sum / (u.mapping.x * u.mapping.y);
}

void main() {
  vec2 p = gl_FragCoord.xy;
  if (MODE == 2u) {
    out_color = area(p);
  } else if (MODE == 3u) {
    out_color = sample_zero(p * u.mapping.xy);
  } else {
    vec2 axis = u.config.z <= 0.5 ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec4 c = sample_zero(p) * u.taps[0].y;
    int n = int(u.config.w);
    for (int i = 1; i < n; ++i) {
      vec2 d = axis * u.taps[i].x;
      c += (sample_zero(p + d) + sample_zero(p - d)) * u.taps[i].y;
    }
    out_color = c;
  }
}
