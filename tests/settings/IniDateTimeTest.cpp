// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniDateTime.h"
#include "common/TestSupport.h"

#include "platform/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

// Checks how dates are turned into ini text and back. Writing uses one fixed form, year first with
// a 24-hour clock, while reading accepts that form under either locale and also the locale's own
// date style. Impossible dates and times are refused, and the caller's value then stays as it was.
// The second test takes the same path through an ini file, where a missing or unreadable entry
// yields the default passed in.
TEST(IniDateTime, WrittenInTheFixedFormReadInBothForms)
{
    EXPECT_EQ(IniDateTimeToText(testsupport::EncodeDateTime(2026, 12, 16, 19, 5, 7, 0)), "2026-12-16 19:05:07");
    // Zero is the origin of the day count, so it must come out as a real date and not as an empty
    // text.
    EXPECT_EQ(IniDateTimeToText(0), "1899-12-30 00:00:00");

    const platform::FormatSettings german = platform::formatSettingsForLocale("de_DE");
    const platform::FormatSettings american = platform::formatSettingsForLocale("en_US");
    const TDateTime evening = testsupport::EncodeDateTime(2026, 12, 16, 19, 5, 7, 0);
    const TDateTime midnight = platform::EncodeDate(2026, 12, 16);
    struct Case
    {
        const char *text;
        const platform::FormatSettings *settings;
        double expected; // NAN: refused
    };
    // A missing time means midnight and missing seconds mean zero, hence seven seconds less than
    // evening. The same dotted text is accepted with German settings and refused with American
    // ones.
    const Case cases[] = {
        {"2026-12-16 19:05:07", &german, evening},
        {"2026-12-16 19:05:07", &american, evening},
        {"2026-12-16", &german, midnight},
        {"2026-12-16 19:05", &german, evening - 7 * platform::OneSecond},
        {"16.12.2026 19:05:07", &german, evening},
        {"16.12.2026", &german, midnight},
        {"16.12.26 19:05:07", &german, evening},
        {"12/16/2026 7:05:07 PM", &american, evening},
        {"12/16/2026 12:00:00 AM", &american, midnight},
        {"12/16/2026", &american, midnight},
        {"1899-12-30 00:00:00", &german, 0},
        {"2026-02-30 10:00:00", &german, NAN},
        {"2026-12-16 24:00:00", &german, NAN},
        {"16.12.2026 19:05:07", &american, NAN},
        {"12/16/2026 13:05:07 PM", &american, NAN},
        {"", &german, NAN},
        {"yesterday", &german, NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so finding it afterwards proves that a refused text left the
        // variable alone.
        TDateTime value = -1;
        const bool read = IniTextToDateTime(QString::fromLatin1(c.text), value, *c.settings);
        // NAN compares unequal even to itself, so the refused cases have to be recognised with
        // isnan.
        EXPECT_EQ(read, !std::isnan(c.expected));
        if (read)
            EXPECT_NEAR(value, c.expected, platform::OneMillisecond);
        else
            EXPECT_EQ(value, -1);
    }
}

TEST(IniDateTime, IniRoundTripAndDefaults)
{
    QTemporaryDir dir;
    platform::IniFile ini(dir.filePath("config.ini"));
    const TDateTime checked = testsupport::EncodeDateTime(2026, 3, 1, 8, 30, 0, 0);
    WriteIniDateTime(ini, "Misc", "LastAutocheckForUpdate", checked);
    EXPECT_EQ(ini.ReadString("Misc", "LastAutocheckForUpdate", ""), "2026-03-01 08:30:00");
    EXPECT_NEAR(ReadIniDateTime(ini, "Misc", "LastAutocheckForUpdate", 0), checked, platform::OneMillisecond);
    EXPECT_EQ(ReadIniDateTime(ini, "Misc", "Missing", 42.5), 42.5);
    ini.WriteString("Misc", "Broken", "not a date");
    EXPECT_EQ(ReadIniDateTime(ini, "Misc", "Broken", 42.5), 42.5);
}
