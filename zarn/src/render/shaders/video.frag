#version 450
// A native surface's frame: converted to RGB, linearised for sRGB targets, resampled with
// bounded supersampling or fetched exactly, cut by the node's corners and the paint clip.
#include "video_io.glsl"
#include "clip.glsl"

layout(set = 0, binding = 1) uniform texture2D plane0;
layout(set = 0, binding = 2) uniform texture2D plane1;
layout(set = 0, binding = 3) uniform sampler smp;
layout(location = 0) out vec4 out_color;

vec3 to_linear(vec3 v) {
  vec3 x = clamp(v, 0.0, 1.0);
  if (u.color.z > 1.5) return x;
  vec3 r;
  for (int i = 0; i < 3; ++i) {
    if (u.color.z < 0.5) {
      r[i] = x[i] <= 0.04045 ? x[i] / 12.92 : pow((x[i] + 0.055) / 1.055, 2.4);
    } else {
      r[i] = x[i] < 0.081 ? x[i] / 4.5 : pow((x[i] + 0.099) / 1.099, 1.0 / 0.45);
    }
  }
  return r;
}

vec4 convert(vec4 a, vec2 chroma) {
  if (u.color.x < 0.5) return vec4(to_linear(a.rgb) * a.a, a.a);
  float y = a.r;
  vec2 c = chroma - 128.0 / 255.0;
  if (u.color.x < 1.5) {
    y = (y - 16.0 / 255.0) * 255.0 / 219.0;
    c = c * 255.0 / 224.0;
  }
  float kr = 0.299, kb = 0.114;
  if (u.color.y > 0.5) {
    kr = 0.2126;
    kb = 0.0722;
  }
  float r = y + 2.0 * (1.0 - kr) * c.y;
  float b = y + 2.0 * (1.0 - kb) * c.x;
  float g = (y - kr * r - kb * b) / (1.0 - kr - kb);
  return vec4(to_linear(vec3(r, g, b)), 1.0);
}

void main() {
  vec2 p = gl_FragCoord.xy + u.viewport.zw;
  vec2 local = p - u.image.xy;
  vec2 f = local / u.image.zw;
  if (f.x < 0.0 || f.y < 0.0 || f.x >= 1.0 || f.y >= 1.0) discard;
  if (u.sampling.w > 0.5) local.x = u.image.z - local.x;
  mat2 m = mat2(vec2(u.orient.x, u.orient.z), vec2(u.orient.y, u.orient.w));
  vec2 size = vec2(abs(u.orient.x) * u.image.z + abs(u.orient.y) * u.image.w,
                   abs(u.orient.z) * u.image.z + abs(u.orient.w) * u.image.w);
  vec2 buf = m * (local - u.image.zw / 2.0) + size / 2.0;
  vec2 uv = buf / size;
  vec4 colour = vec4(0.0);
  if (u.sampling.x > 0.5) {
    ivec2 t = ivec2(floor(buf));
    colour = convert(texelFetch(sampler2D(plane0, smp), t, 0), texelFetch(sampler2D(plane1, smp), t / 2, 0).rg);
  } else {
    vec2 ratio = u.sampling.yz / size;
    ivec2 taps = ivec2(clamp(ceil(ratio), vec2(1.0), vec2(8.0)));
    for (int y = 0; y < taps.y; ++y) {
      for (int x = 0; x < taps.x; ++x) {
        vec2 off = ((vec2(x, y) + 0.5) / vec2(taps) - 0.5) / size;
        colour += convert(textureLod(sampler2D(plane0, smp), uv + off, 0.0), textureLod(sampler2D(plane1, smp), uv + off, 0.0).rg);
      }
    }
    colour /= float(taps.x * taps.y);
  }
  vec2 half_size = u.node.zw / 2.0;
  float coverage = clamp01(0.5 - sd_rounded(p - u.node.xy - half_size, half_size, u.radii));
  out_color = colour * coverage * clip_alpha(p, u.clip, u.fade) * u.color.w;
}
