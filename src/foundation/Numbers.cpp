// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Numbers.h"

#include "platform/DelphiFormat.h"
#include "platform/Rounding.h"

#include <QRandomGenerator>
#include <cmath>
#include <numeric>
#include <stdexcept>

// Does the arithmetic for shuffled integer ranges, fractions, tolerant comparison of values, time
// rounding and distance texts. The functions share no state; the shuffle draws from Qt's global
// random generator. The fraction routines return their results through reference parameters, and
// the fraction text is built on the continued-fraction search.
TIntegerArray MakeRandomPermutation(int32_t low, int32_t high)
{
    TIntegerArray result;
    if (high < low)
        return result;
    const int64_t count = int64_t(high) - low + 1;
    result.reserve(count);
    // The counter has 64 bits because a 32-bit one could not step past a high of 2147483647 to end
    // the loop.
    for (int64_t v = low; v <= high; ++v)
        result.append(static_cast<int32_t>(v));
    // Fisher-Yates.
    auto *random = QRandomGenerator::global();
    // Position i swaps with one drawn from 0 to i. bounded excludes its argument, hence the + 1,
    // which lets a value stay where it is.
    for (qsizetype i = result.size() - 1; i > 0; --i)
        std::swap(result[i], result[static_cast<qsizetype>(random->bounded(quint64(i) + 1))]);
    return result;
}

void ReduceFraction(int64_t &numerator, int64_t &denominator, bool snap)
{
    if (numerator == 0 || denominator == 0)
        return;
    // Euclid on the magnitudes, so each value keeps its own sign (and the
    // most negative 64-bit value cannot overflow).
    const auto magnitude = [](int64_t v) { return v < 0 ? 0 - uint64_t(v) : uint64_t(v); };
    // For -10 and 4 the divisor is 2, which gives -5 and 2.
    const uint64_t divisor = std::gcd(magnitude(numerator), magnitude(denominator));
    const auto divide = [divisor, &magnitude](int64_t v) {
        const uint64_t m = magnitude(v) / divisor;
        return v < 0 ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
    };
    numerator = divide(numerator);
    denominator = divide(denominator);
    if (!snap)
        return;
    const double value = double(numerator) / double(denominator);
    for (int k = 1; k <= 1000; ++k) {
        // For example 33333/1000000 lies about 3.3e-7 from 1/30, so k = 6 turns it into 1/30.
        if (std::fabs(value - 1.0 / (5.0 * k)) < 1e-6) {
            numerator = 1;
            denominator = 5 * k;
            return;
        }
    }
}

void FloatToFrac(long double x, int64_t &numerator, int64_t &denominator)
{
    static const char *const overflow = "FloatToFrac: Integer conversion overflow.";
    if (!std::isfinite(x))
        throw std::overflow_error(overflow);
    long double h = 1, hPrev = 0, k = 0, kPrev = 1, y = x;
    // Each step adds at least one correct digit; the cap only guards against
    // a value that never settles in floating point.
    for (int step = 0; step < 200; ++step) {
        // Rounding to the nearest integer leaves a remainder of at most a half, which may be
        // negative. For 0.75 the first step takes 1 and leaves -0.25; its reciprocal -4 ends the
        // search with h = -3 and k = -4.
        const long double a = std::nearbyintl(y);
        y -= a;
        const long double hNext = h * a + hPrev;
        const long double kNext = k * a + kPrev;
        hPrev = h;
        h = hNext;
        kPrev = k;
        k = kNext;
        const long double error = std::fabs(h / k - x);
        // An exact remainder of 0 has to stop here, before 1 / y. Otherwise the search ends when
        // the error is below 1e-12 or too small beside x to matter.
        if (y == 0 || error < 1e-12L || x + error / 4 == x)
            break;
        y = 1 / y;
    }
    constexpr long double limit = 9223372036854775808.0L; // 2^63
    // Tested before the casts, since converting a floating value outside the integer's range is
    // undefined.
    if (!std::isfinite(h) || !std::isfinite(k) || h >= limit || k >= limit || h < -limit || k < -limit)
        throw std::overflow_error(overflow);
    const int64_t kk = static_cast<int64_t>(k);
    const int64_t hh = static_cast<int64_t>(h);
    // The sign moves to the numerator, so -3/-4 comes out as 3/4.
    denominator = kk < 0 ? -kk : kk;
    numerator = kk < 0 ? -hh : hh;
}

QString FloatToFracText(double x)
{
    int64_t numerator = 0;
    int64_t denominator = 1;
    FloatToFrac(x, numerator, denominator);
    return QString::number(numerator) + u'/' + QString::number(denominator);
}

bool SameVariantValue(const TVariant &a, const TVariant &b, double tolerance)
{
    using Kind = TVariant::Kind;
    // A tolerance of 0 becomes 1e-8, so doubles that differ by mere rounding noise still match.
    if (std::fabs(tolerance) <= 1e-8)
        tolerance = 1e-8;
    const Kind ka = a.GetKind();
    const Kind kb = b.GetKind();
    if (ka == Kind::Text && kb == Kind::Text)
        return a.AsText() == b.AsText();
    const bool aFloat = ka == Kind::Double || ka == Kind::DateTime;
    const bool bFloat = kb == Kind::Double || kb == Kind::DateTime;
    // Two date-times skip the tolerance and are compared by variant equality at the end.
    if (aFloat && bFloat && !(ka == Kind::DateTime && kb == Kind::DateTime))
        return std::fabs(a.AsDouble() - b.AsDouble()) <= tolerance;
    const auto isZero = [](const TVariant &v) { return v.GetKind() == Kind::Integer && v.AsInteger() == 0; };
    if ((a.IsNull() && isZero(b)) || (isZero(a) && b.IsNull()))
        return true;
    return a == b;
}

double TimeOfDayInSeconds(TDateTime dateTime)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    platform::DecodeTime(dateTime, hour, minute, second, msec);
    // 01:02:03.500 gives 3600 + 120 + 3 + 0.5 = 3723.5.
    return hour * 3600.0 + minute * 60.0 + second + msec / 1000.0;
}

TDateTime RoundTimeToSeconds(int stepSeconds, TDateTime dateTime)
{
    // trunc goes towards zero, so both parts of a negative difference keep its sign: -1.25 splits
    // into -1 and -0.25.
    const double days = std::trunc(dateTime);
    // Whole milliseconds first, so that 10:45:00 stored a hair below is
    // still the exact half it stands for.
    const double seconds = std::nearbyint((dateTime - days) * platform::MSecsPerDay) / 1000.0;
    if (stepSeconds <= 0)
        return days + seconds / platform::SecsPerDay;
    // With a step of 30, 75 seconds are 2.5 steps, which go to the even 2 and give 60. With a step
    // of 60, 23:59:59 rounds up to 86400 seconds and so carries into the next day.
    const double rounded = double(platform::delphiRound(seconds / stepSeconds)) * stepSeconds;
    return days + rounded / platform::SecsPerDay;
}

QString FormatDistanceMetric(int metres)
{
    if (metres < 1000)
        return QString::number(metres) + QStringLiteral(" m");
    return platform::DelphiFormat(QStringLiteral("%0f km"), {metres / 1000.0}, platform::userFormatSettings());
}

QString FormatDistanceImperial(const QString &milesUnit, double metres)
{
    const auto &settings = platform::userFormatSettings();
    // 804.672 metres are half of a 1609.344 metre mile; exactly half a mile is already given in
    // miles.
    if (metres < 804.672)
        return platform::DelphiFormat(QStringLiteral("%0f ft"), {metres / 0.3048}, settings);
    return platform::DelphiFormat(QStringLiteral("%0f %s"), {metres / 1609.344, milesUnit}, settings);
}
