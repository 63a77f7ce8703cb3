#pragma once
// The number forms of every text output (traces, tree dumps, reports, CSS, JSON, log lines).
// Each output picks one of these; none formats numbers on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

// JSON number: the shortest digits that read back to the same double, with ".0" when integral
// ("12.0", "-0.0"), positional from 1e-5 up to below 1e16 and with an exponent outside
// ("1e-7", "1.5e16", "1e-6"). Non-finite values are written as "null".
void append_json_number(std::string& out, double v);
std::string json_number(double v);

// Shortest digits that read back to the same value, always positional, no fraction when
// integral ("2", "0.5", "-0", "10000000000000000"). "inf", "-inf" and "NaN" when not finite.
void append_shortest_text(std::string& out, double v);
void append_shortest_text(std::string& out, float v);
std::string shortest_text(double v);
std::string shortest_text(float v);

// Fixed notation with `decimals` digits after the point, from the exact binary value (ties go
// to even, as printf does): fixed_text(23.46, 1) is "23.5". "inf", "-inf", "NaN" when not finite.
void append_fixed_text(std::string& out, double v, int decimals);
std::string fixed_text(double v, int decimals);

// Rounding half away from zero.
inline double round_half_away(double v) { return __builtin_round(v); }
inline float round_half_away(float v) { return __builtin_roundf(v); }

// round(v × scale) / scale, halves away from zero, in the precision of the argument:
// round_scaled(100.125, 100.0) is 100.13; in single precision round_scaled(0.123f, 1000.0f)
// stays a float (0.123f, which widens to 0.12300000339746475).
inline double round_scaled(double v, double scale) { return round_half_away(v * scale) / scale; }
inline float round_scaled(float v, float scale) { return round_half_away(v * scale) / scale; }

// Reading: an unsigned 32-bit decimal, one leading "+" allowed, nothing else around it.
std::optional<uint32_t> read_u32_decimal(std::string_view text);

}  // namespace zarn
