#include "zarn-base/src/color_text.h"

#include <cmath>

#include "zarn-base/src/color.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/saturate.h"

namespace zarn {

namespace {
void append_byte(std::string& out, float v) {
  static const char kHex[] = "0123456789abcdef";
  float scaled = round_half_away(v * 255.0f);
  unsigned byte = saturate_cast<unsigned>(std::fmin(std::fmax(scaled, 0.0f), 255.0f));
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 15]);
}
}  // namespace

void append_color_hex(std::string& out, float r, float g, float b, float a) {
  out.push_back('#');
  append_byte(out, srgb_encode(r));
  append_byte(out, srgb_encode(g));
  append_byte(out, srgb_encode(b));
  append_byte(out, a);
}

std::string color_hex(float r, float g, float b, float a) {
  std::string out;
  append_color_hex(out, r, g, b, a);
  return out;
}

}  // namespace zarn
