// The backdrop blur's level passes: what they read and the level's uniforms.
layout(set = 0, binding = 0) uniform texture2D src;
layout(set = 0, binding = 1) uniform texture2D fine;
layout(set = 0, binding = 2) uniform sampler smp;
layout(set = 0, binding = 3) uniform Level {
  vec4 w;       // x: the coarser level's share in an up pass
  vec4 region;  // what may be read, in the source's uv
  vec4 map;     // source uv = uv × xy + zw
  vec4 place;   // the pyramid's window origin and extent
} u;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_color;

// Taps never reach outside the copied region: its edges repeat instead of darkening.
vec4 tap(texture2D t, vec2 at) { return textureLod(sampler2D(t, smp), clamp(at, u.region.xy, u.region.zw), 0.0); }
