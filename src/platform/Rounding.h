// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

namespace platform {

// A whole double as int64_t. Values past the type's range (which Delphi
// answers with an exception) saturate and NaN gives 0, so numbers read from
// a file can never reach an undefined conversion.
[[nodiscard]] inline int64_t saturatingInt64(double whole)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(whole))
        return 0;
    if (whole >= limit)
        return INT64_MAX;
    if (whole < -limit)
        return INT64_MIN;
    return static_cast<int64_t>(whole);
}

// Delphi's Round: halves go to the even neighbour (banker's rounding).
[[nodiscard]] inline int64_t delphiRound(double value)
{
    return saturatingInt64(std::nearbyint(value));
}

// Delphi's Trunc: toward zero.
[[nodiscard]] inline int64_t delphiTrunc(double value)
{
    return saturatingInt64(std::trunc(value));
}

// Delphi's Frac: the part after the decimal point, with the value's sign.
[[nodiscard]] inline double delphiFrac(double value)
{
    return value - std::trunc(value);
}

} // namespace platform
