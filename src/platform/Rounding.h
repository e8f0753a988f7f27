// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

namespace platform {

// Delphi's Round: halves go to the even neighbour (banker's rounding).
[[nodiscard]] inline int64_t delphiRound(double value)
{
    return static_cast<int64_t>(std::nearbyint(value));
}

// Delphi's Trunc: toward zero.
[[nodiscard]] inline int64_t delphiTrunc(double value)
{
    return static_cast<int64_t>(std::trunc(value));
}

// Delphi's Frac: the part after the decimal point, with the value's sign.
[[nodiscard]] inline double delphiFrac(double value)
{
    return value - std::trunc(value);
}

} // namespace platform
