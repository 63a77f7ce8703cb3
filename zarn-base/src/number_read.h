#pragma once
// Decimal numbers as people type them on a command line or in a setting: an optional sign,
// digits with an optional point and an optional exponent ("2", "-0.5", "+1e3", ".5", "5."), or
// the words inf, infinity and nan in any case. No hexadecimal, no locale, no surrounding
// blanks: trim first where blanks are allowed. Values beyond the range read as infinite, values
// below it as zero, both with their sign, each correctly rounded in its own precision.
#include <optional>
#include <string_view>

namespace zarn {

std::optional<double> read_decimal(std::string_view s);
std::optional<float> read_decimal_f32(std::string_view s);

}  // namespace zarn
