/*
 * Encodes the three colour channels, leaves alpha linear and writes each as two hex digits.
 */
#include "zarn/src/base/color_text.h"

#include <cmath>

#include "zarn/src/base/number_text.h"
#include "zarn/src/base/saturate.h"

namespace zarn {

float srgb_encode(float c) {
  // Negative input takes this branch too, so pow never gets a negative base.
  if (c <= 0.0031308f) return 12.92f * c;
  return 1.055f * std::pow(c, 0.41666666f) - 0.055f;
}

namespace {
void append_byte(std::string& out, float v) {
  static const char kHex[] = "0123456789abcdef";
  float scaled = round_half_away(v * 255.0f);
  // fmax turns a NaN into 0. A linear 0.5 arrives as about 0.735, scales to 187.5, rounds to 188
  // and prints "bc".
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
