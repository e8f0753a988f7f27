// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Numeric routines of the whole system: integer lists, fractions for
// exposure times and other rationals, tolerant comparison of metadata
// values, times of day in seconds and distance texts. Free functions.

#include "foundation/Variant.h"
#include "platform/DateTime.h"

#include <QList>
#include <QString>
#include <cstdint>

// --- Integer lists ----------------------------------------------------------

using TIntegerArray = QList<int32_t>;

// The integers low to high, each once, in random order (empty when high < low).
[[nodiscard]] TIntegerArray MakeRandomPermutation(int32_t low, int32_t high);

// --- Fractions and numbers --------------------------------------------------

// Divides both by their greatest common divisor (nothing when one is 0);
// with snap, a value within 1e-6 of some 1/(5k), k = 1 .. 1000, becomes it.
void ReduceFraction(int64_t &numerator, int64_t &denominator, bool snap);
// The closest fraction by continued fractions; raises std::overflow_error
// "FloatToFrac: Integer conversion overflow." when it does not fit 64 bits.
void FloatToFrac(long double x, int64_t &numerator, int64_t &denominator);
// "%d/%d" of FloatToFrac, for exposure times.
[[nodiscard]] QString FloatToFracText(double x);
// Equality of metadata values: doubles (also against date-times) within the
// tolerance (at least 1e-8), texts exactly, Null equal to the integer 0,
// everything else by variant equality; never raises.
[[nodiscard]] bool SameVariantValue(const TVariant &a, const TVariant &b, double tolerance);

// --- Times and distances ----------------------------------------------------

[[nodiscard]] double TimeOfDayInSeconds(TDateTime dateTime);
// The whole days plus the day fraction rounded to a multiple of stepSeconds
// (halves to even); works for signed time differences as well.
[[nodiscard]] TDateTime RoundTimeToSeconds(int stepSeconds, TDateTime dateTime);
// "999 m", or kilometres with two decimals in the user's format ("1.50 km").
[[nodiscard]] QString FormatDistanceMetric(int metres);
// Feet below half a mile ("%0f ft"), else miles with the given unit text.
[[nodiscard]] QString FormatDistanceImperial(const QString &milesUnit, double metres);
