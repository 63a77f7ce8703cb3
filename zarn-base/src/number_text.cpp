/*
 * Turns floating-point values into text and reads unsigned 32-bit decimals. The JSON and shortest
 * forms both split a finite value into sign, digits and point with shortest_digits and lay these
 * out again, while the fixed form goes straight to std::to_chars. Non-finite values must be
 * handled before shortest_digits, which would take the letters of "inf" for digits.
 */
#include "zarn-base/src/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace zarn {

namespace {

// A finite value as its shortest decimal digits d1 d2 ... dn and the position of the decimal
// point: value = 0.d1d2...dn × 10^point.
struct Digits {
  bool negative = false;
  char buf[32];
  int len = 0;
  int point = 0;
  std::string_view digits() const { return {buf, static_cast<size_t>(len)}; }
};

// 1234.5 prints as "1.2345e+03", so the digits become 12345 and the point 3 + 1 = 4, meaning
// 0.12345 × 10^4.
template <class F>
Digits shortest_digits(F v) {
  char sci[48];
  auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  Digits d;
  const char* p = sci;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  const char* end = res.ptr;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') d.buf[d.len++] = *p;
  }
  int exp = 0;
  // std::from_chars takes a minus sign but no plus, so the plus is stepped over.
  if (p < end) std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exp);
  d.point = exp + 1;
  return d;
}

void append_zeros(std::string& out, int n) {
  if (n > 0) out.append(static_cast<size_t>(n), '0');
}

// Positional notation; `point_zero` adds ".0" to an integral value.
void append_positional(std::string& out, const Digits& d, bool point_zero) {
  if (d.negative) out.push_back('-');
  std::string_view digits = d.digits();
  int n = d.len;
  // 0.05 has the digit 5 and point -1, which gives "0.", one zero, then "5".
  if (d.point <= 0) {
    out.append("0.");
    append_zeros(out, -d.point);
    out.append(digits);
  } else if (d.point >= n) {
    out.append(digits);
    append_zeros(out, d.point - n);
    if (point_zero) out.append(".0");
  } else {
    out.append(digits.substr(0, static_cast<size_t>(d.point)));
    out.push_back('.');
    out.append(digits.substr(static_cast<size_t>(d.point)));
  }
}

void append_not_finite(std::string& out, double v) {
  if (std::isnan(v)) {
    out.append("NaN");
  } else {
    out.append(v < 0 ? "-inf" : "inf");
  }
}

}  // namespace

void append_json_number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  Digits d = shortest_digits(v);
  // Zero has the single digit 0 at point 1, which the positional branch covers.
  if (d.point > -5 && d.point <= 16) {
    // 1e-5 has point -4 and lands here; 1e-6 with point -5 and 1e16 with point 17 take the
    // exponent form below.
    append_positional(out, d, true);
    return;
  }
  if (d.negative) out.push_back('-');
  out.push_back(d.buf[0]);
  if (d.len > 1) {
    out.push_back('.');
    out.append(d.digits().substr(1));
  }
  out.push_back('e');
  char exp[8];
  // The exponent is one less than the point because one digit now stands before the point: 1.5e16
  // is held as 0.15 × 10^17.
  auto res = std::to_chars(exp, exp + sizeof exp, d.point - 1);
  out.append(exp, res.ptr);
}

std::string json_number(double v) {
  std::string out;
  append_json_number(out, v);
  return out;
}

void append_shortest_text(std::string& out, double v) {
  if (!std::isfinite(v)) {
    append_not_finite(out, v);
    return;
  }
  append_positional(out, shortest_digits(v), false);
}

void append_shortest_text(std::string& out, float v) {
  if (!std::isfinite(v)) {
    append_not_finite(out, v);
    return;
  }
  // The digits come from the float itself: 0.1f gives "0.1", where widening it first would give
  // "0.10000000149011612".
  append_positional(out, shortest_digits(v), false);
}

std::string shortest_text(double v) {
  std::string out;
  append_shortest_text(out, v);
  return out;
}

std::string shortest_text(float v) {
  std::string out;
  append_shortest_text(out, v);
  return out;
}

void append_fixed_text(std::string& out, double v, int decimals) {
  if (!std::isfinite(v)) {
    append_not_finite(out, v);
    return;
  }
  // 1e308 in fixed notation with a few decimals needs a little over 330 characters.
  char buf[400];
  // With decimals held to 0..60, the longest text is a sign, 309 digits, the point and 60
  // decimals, 371 characters in all, so it fits.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals < 0 ? 0 : (decimals > 60 ? 60 : decimals));
  if (res.ec == std::errc()) out.append(buf, res.ptr);
}

std::string fixed_text(double v, int decimals) {
  std::string out;
  append_fixed_text(out, v, decimals);
  return out;
}

std::optional<uint32_t> read_u32_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so v is below 2^32 before the next multiplication and cannot wrap
    // in 64 bits, however long the text is.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace zarn
