// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Numbers.h"

#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

using platform::EncodeTime;

TEST(Numbers, RandomPermutations)
{
    // Both ends are included: 1500 + 500 + 1 = 2001 numbers. Sorting makes the random order
    // checkable, as element i must then be i - 500, with no gap or duplicate.
    TIntegerArray big = MakeRandomPermutation(-500, 1500);
    std::sort(big.begin(), big.end());
    ASSERT_EQ(big.size(), 2001);
    for (int i = 0; i < big.size(); ++i)
        ASSERT_EQ(big[i], i - 500);

    EXPECT_EQ(MakeRandomPermutation(1, 1), TIntegerArray{1});
    // A range whose end lies before its start gives an empty array, not an error.
    EXPECT_TRUE(MakeRandomPermutation(5, 4).isEmpty());
}

TEST(Numbers, Fractions)
{
    struct Case { int64_t n, d; bool snap; int64_t rn, rd; };
    // With snap set, 3333/1000000 is close enough to 1/300 to become it, while 333/100000 is ten
    // times further off and stays. A zero on either side leaves the pair alone, and a negative
    // denominator keeps its sign.
    const Case cases[] = {
        {10, 1250, false, 1, 125},
        {0, 5, false, 0, 5},
        {5, 0, true, 5, 0},
        {3333, 1000000, true, 1, 300},
        {333, 100000, true, 333, 100000},
        {-10, 1250, false, -1, 125},
        {10, -4, false, 5, -2},
        {std::numeric_limits<int64_t>::min(), 2, false, std::numeric_limits<int64_t>::min() / 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.d));
        int64_t n = c.n, d = c.d;
        ReduceFraction(n, d, c.snap);
        EXPECT_EQ(n, c.rn);
        EXPECT_EQ(d, c.rd);
    }

    struct FracCase { long double x; int64_t n, d; };
    // A third has no exact binary form, yet must come out as 1/3. The sign goes to the numerator,
    // and zero becomes 0/1.
    const FracCase fracs[] = {{0.004L, 1, 250}, {0.5L, 1, 2}, {-0.25L, -1, 4}, {0, 0, 1}, {3, 3, 1},
                              {1.0L / 3, 1, 3}, {-2.5L, -5, 2}};
    for (const FracCase &c : fracs) {
        SCOPED_TRACE(double(c.x));
        int64_t n = 0, d = 0;
        FloatToFrac(c.x, n, d);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(d, c.d);
    }
    EXPECT_EQ(FloatToFracText(0.004), "1/250");
    int64_t n = 0, d = 0;
    // 1e30 is beyond int64_t, which ends near 9.2e18. NaN raises the same exception.
    EXPECT_THROW(FloatToFrac(1e30L, n, d), std::overflow_error);
    EXPECT_THROW(FloatToFrac(std::numeric_limits<long double>::quiet_NaN(), n, d), std::overflow_error);
}

TEST(Numbers, SameVariantValue)
{
    const TVariant date = TVariant::FromDateTime(45000.5);
    struct Case { TVariant a, b; double tolerance; bool same; const char *what; };
    // A tolerance of 0 still allows a small difference between doubles. Null equals the integer 0
    // but not the double 0 or an empty text.
    const Case cases[] = {
        {1.0, 1.0 + 5e-9, 0, true, "doubles within the minimum tolerance"},
        {1.0, 1.1, 0, false, "doubles apart"},
        {1.0, 1.05, 0.1, true, "doubles within a given tolerance"},
        {"a", "A", 0, false, "texts are case-sensitive"},
        {"a", "a", 0, true, "same texts"},
        {TVariant::Null(), int32_t(0), 0, true, "Null and 0"},
        {int32_t(0), TVariant::Null(), 0, true, "0 and Null"},
        {TVariant::Null(), TVariant::Null(), 0, true, "Null and Null"},
        {TVariant::Null(), "", 0, false, "Null and an empty text"},
        {TVariant::Null(), 0.0, 0, false, "Null and the double 0"},
        {date, 45000.5 + 1e-9, 0, true, "date-time and double within tolerance"},
        {date, TVariant::FromDateTime(45000.5 + 1e-9), 0, false, "two date-times compare exactly"},
        {int32_t(3), int32_t(3), 0, true, "integers"},
        {int32_t(3), 3.0, 0, true, "integer and double by value"},
        {int32_t(3), 3.0 + 1e-9, 0, false, "integer and double exactly"},
        {"12", int32_t(12), 0, true, "text converted to a number"},
        {" 1.5 ", 1.5, 0, true, "text with blanks converted"},
        {"abc", int32_t(0), 0, false, "text that is no number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameVariantValue(c.a, c.b, c.tolerance), c.same);
    }
}

TEST(Numbers, TimesOfDay)
{
    // The 45000 whole days drop out: 10 * 3600 + 14 * 60 + 59.25 = 36899.25.
    EXPECT_DOUBLE_EQ(TimeOfDayInSeconds(45000 + EncodeTime(10, 14, 59, 250)), 36899.25);

    struct Case { TDateTime in, out; };
    // Exact halves go to the even multiple of 1800 seconds: 10:15 is 20.5 steps and becomes 20,
    // 10:45 is 21.5 and becomes 22. Rounding up near midnight moves on to the next day.
    const Case cases[] = {
        {EncodeTime(10, 14, 59, 0), EncodeTime(10, 0, 0, 0)},
        {EncodeTime(10, 15, 1, 0), EncodeTime(10, 30, 0, 0)},
        {EncodeTime(10, 15, 0, 0), EncodeTime(10, 0, 0, 0)},
        {EncodeTime(10, 45, 0, 0), EncodeTime(11, 0, 0, 0)},
        {45000 + EncodeTime(23, 50, 0, 0), 45001},
        {-EncodeTime(1, 20, 0, 0), -EncodeTime(1, 30, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(RoundTimeToSeconds(1800, c.in), c.out, 1e-9);
    }
}

TEST(Numbers, DistanceTexts)
{
    // The format settings are shared by the process, so they are put back at the end. The checks
    // are EXPECT, not ASSERT, which would return early and leave the changed separator to later
    // tests.
    const platform::FormatSettings saved = platform::userFormatSettings();
    platform::FormatSettings settings = saved;
    settings.decimalSeparator = u'.';
    platform::setUserFormatSettings(settings);
    EXPECT_EQ(FormatDistanceMetric(999), "999 m");
    EXPECT_EQ(FormatDistanceMetric(1500), "1.50 km");
    // Half a mile is 804.672 m. A millimetre less is still given in feet, 804.671 / 0.3048
    // rounding to 2640.00; from the half on it is miles.
    EXPECT_EQ(FormatDistanceImperial("mi", 804.671), "2640.00 ft");
    EXPECT_EQ(FormatDistanceImperial("mi", 804.672), "0.50 mi");
    EXPECT_TRUE(SameVariantValue("1.5", 1.5, 0));

    settings.decimalSeparator = u',';
    platform::setUserFormatSettings(settings);
    EXPECT_EQ(FormatDistanceMetric(1500), "1,50 km");
    EXPECT_TRUE(SameVariantValue("1,5", 1.5, 0));
    // Texts are read with the user's separator, so with a comma set "1.5" is no longer the number
    // 1.5.
    EXPECT_FALSE(SameVariantValue("1.5", 1.5, 0));
    platform::setUserFormatSettings(saved);
}
