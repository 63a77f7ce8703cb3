#version 450
// The backdrop, one texel per output pixel.
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 0, binding = 1) uniform texture2D tex;
layout(location = 0) out vec4 out_color;
void main() { out_color = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); }
