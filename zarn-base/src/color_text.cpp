/*
 * Writes linear colours as #rrggbbaa text and reads CSS hex, rgb() and rgba() text into linear
 * colours. The sRGB curve is applied to red, green and blue on the way out and undone on the way
 * in, while alpha skips it. Reading is all or nothing: a channel that does not parse gives no
 * colour, but numbers out of range are clamped.
 */
#include "zarn-base/src/color_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zarn-base/src/color.h"
#include "zarn-base/src/number_read.h"
#include "zarn-base/src/number_text.h"
#include "zarn-base/src/saturate.h"

namespace zarn {

namespace {
void append_byte(std::string& out, float v) {
  static const char kHex[] = "0123456789abcdef";
  float scaled = round_half_away(v * 255.0f);
  // fmax returns the other operand for a NaN, so a NaN ends as 0 and the digits below come from a
  // value of 0 to 255. For 0.2 that is 51, written as 33.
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

namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A channel as a fraction of its whole: `whole` for a bare number, 100 for a percentage.
std::optional<float> read_channel(std::string_view s, float whole) {
  s = trim_blanks(s);
  if (!s.empty() && s.back() == '%') {
    s.remove_suffix(1);
    whole = 100;
  }
  std::optional<float> v = read_decimal_f32(s);
  // Infinity is turned down here, as the clamp would make it a plain 0 or 1. Otherwise 127.5 of
  // 255 and 50% both give 0.5, and 300 of 255 gives 1.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return std::clamp(*v / whole, 0.0f, 1.0f);
}

}  // namespace

std::optional<Color> css_color_read(std::string_view text) {
  std::string_view s = trim_blanks(text);
  if (!s.empty() && s.front() == '#') {
    s.remove_prefix(1);
    if (s.size() != 6 && s.size() != 8) return std::nullopt;
    // Alpha stays 1 when only six digits are given: #ff8000 reads as 1, 128 / 255 and 0 before
    // decoding.
    float ch[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < s.size(); i += 2) {
      const int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      ch[i / 2] = float(hi * 16 + lo) / 255.0f;
    }
    return Color{srgb_decode(ch[0]), srgb_decode(ch[1]), srgb_decode(ch[2]), ch[3]};
  }
  std::string_view body;
  if (s.starts_with("rgba(")) {
    body = s.substr(5);
  } else if (s.starts_with("rgb(")) {
    body = s.substr(4);
  } else {
    return std::nullopt;
  }
  if (body.empty() || body.back() != ')') return std::nullopt;
  body.remove_suffix(1);
  // Either four parts split by commas, or spaces with the alpha after a slash.
  std::vector<std::string_view> parts;
  const bool commas = body.find(',') != std::string_view::npos;
  std::string_view rest = body;
  std::string_view alpha;
  if (!commas) {
    if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
      alpha = rest.substr(slash + 1);
      rest = rest.substr(0, slash);
      // An empty alpha means further down that no slash was given, so "rgb(1 2 3 /)" has to fail
      // here.
      if (trim_blanks(alpha).empty()) return std::nullopt;
    }
  }
  const char sep = commas ? ',' : ' ';
  size_t start = 0;
  // Runs one step past the last character so that the final part is closed too.
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == sep) {
      std::string_view part = trim_blanks(rest.substr(start, i - start));
      start = i + 1;
      if (part.empty()) {
        // Two commas in a row leave out a channel, while a run of spaces is a single gap.
        if (commas) return std::nullopt;
        continue;
      }
      parts.push_back(part);
    }
  }
  if (!alpha.empty()) parts.push_back(alpha);
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  float ch[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < parts.size(); ++i) {
    std::optional<float> v = read_channel(parts[i], i < 3 ? 255.0f : 1.0f);
    if (!v) return std::nullopt;
    ch[i] = *v;
  }
  return Color{srgb_decode(ch[0]), srgb_decode(ch[1]), srgb_decode(ch[2]), ch[3]};
}

}  // namespace zarn
