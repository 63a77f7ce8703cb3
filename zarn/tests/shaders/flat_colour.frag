#version 450
// One colour, picked by a constant: red or green, or with OTHER blue or white.
layout(constant_id = 0) const uint kPick = 0;
layout(location = 0) out vec4 out_color;

void main() {
  const float second = float(kPick);
#ifdef OTHER
  out_color = mix(vec4(0.0, 0.0, 1.0, 1.0), vec4(1.0), second);
#else
  out_color = mix(vec4(1.0, 0.0, 0.0, 1.0), vec4(0.0, 1.0, 0.0, 1.0), second);
#endif
}
