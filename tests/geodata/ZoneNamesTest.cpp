// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TestSupport.h"
#include "geodata/OlsonTZTables.h"
#include "geodata/TimeZoneList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks how zone ids become readable names, country codes, list captions and offsets. The first
// two tests use the built-in tables; the fixture instead writes a tiny tz source file and loads
// it, so its results depend on four zones, one link and one rule set. The last test compiles a
// message catalogue and switches the language, then switches back before it checks anything,
// because the other tests expect English names.
TEST(ZoneTables, RegionAndCity)
{
    // The last slash divides region from city, and an id without a slash becomes the region with
    // "-" as city. Underscores turn into blanks and words are capitalised, also after a hyphen, as
    // in Port-Au-Prince. "St" gains a full stop in St. Johns.
    const struct {
        const char *id, *main, *city;
    } cases[] = {
        {"Africa/Abidjan", "Africa", "Abidjan"},
        {"America/Argentina/Buenos_Aires", "America/Argentina", "Buenos Aires"},
        {"America/North_Dakota/New_Salem", "America/North Dakota", "New Salem"},
        {"America/Inuvik", "America", "Inuvik"},
        {"Africa/Dar_es_Salaam", "Africa", "Dar Es Salaam"},
        {"America/St_Johns", "America", "St. Johns"},
        {"America/Port-au-Prince", "America", "Port-Au-Prince"},
        {"EST5EDT", "EST5EDT", "-"},
        {"Asia/Kolkata", "Asia", "Kolkata"},
        // Zones newer than the name table are named by the same rule.
        {"America/Ciudad_Juarez", "America", "Ciudad Juarez"},
        {"Factory", "Factory", "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        QString main, city;
        GetTimeZoneRegionAndCity(QString::fromLatin1(c.id), main, city);
        EXPECT_EQ(main, QString::fromLatin1(c.main));
        EXPECT_EQ(city, QString::fromLatin1(c.city));
    }
}

TEST(ZoneTables, CountryCodesAreExactAndConsistent)
{
    ASSERT_EQ(olsontz::kZoneCountryCount, 392u);
    const olsontz::TZoneCountry *paris = olsontz::FindZoneCountry("Europe/Paris");
    ASSERT_TRUE(paris);
    EXPECT_STREQ(paris->Alpha2, "FR");
    EXPECT_STREQ(paris->Alpha3, "FRA");
    // The country lookup is case-sensitive, unlike GetTimeZoneOffset, which accepts
    // "europe/busingen" further down.
    EXPECT_EQ(olsontz::FindZoneCountry("europe/paris"), nullptr);
    // The table knows this zone by its older id only, so the newer one has a name but no country.
    EXPECT_EQ(olsontz::FindZoneCountry("Asia/Kolkata"), nullptr);
    EXPECT_STREQ(olsontz::FindZoneCountry("Asia/Calcutta")->Alpha3, "IND");
    // Sorted for the binary search, and one alpha-3 code per alpha-2 code.
    QHash<QString, QString> alpha3;
    for (size_t i = 0; i < olsontz::kZoneCountryCount; ++i) {
        const olsontz::TZoneCountry &row = olsontz::kZoneCountries[i];
        // Strictly ascending by byte value, which also rules out duplicate ids. The first row has
        // no predecessor.
        if (i > 0)
            EXPECT_LT(std::strcmp(olsontz::kZoneCountries[i - 1].ZoneId, row.ZoneId), 0) << row.ZoneId;
        // Comparing addresses shows that the search lands on this very row and not on one with
        // equal content.
        EXPECT_EQ(olsontz::FindZoneCountry(QString::fromLatin1(row.ZoneId)), &row);
        const QString a2 = QString::fromLatin1(row.Alpha2);
        // The first row of a country sets its alpha-3 code and later rows are held against it.
        if (alpha3.contains(a2))
            EXPECT_EQ(alpha3.value(a2), QString::fromLatin1(row.Alpha3)) << row.ZoneId;
        alpha3.insert(a2, QString::fromLatin1(row.Alpha3));
    }
}

class TimeZoneListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Berlin alone follows the EU rules: one hour of summer time from the last Sunday in March
        // to the last Sunday in October. The other zones have a fixed offset, and Busingen is a
        // link to Berlin.
        testsupport::writeFile(dir.filePath("zones"),
                               "Rule\tEU\t1981\tmax\t-\tMar\tlastSun\t 1:00u\t1:00\tS\n"
                               "Rule\tEU\t1996\tmax\t-\tOct\tlastSun\t 1:00u\t0\t-\n"
                               "Zone\tEurope/Berlin\t1:00\tEU\tCE%sT\n"
                               "Zone\tAfrica/Abidjan\t0:00\t-\tGMT\n"
                               "Zone\tEST5EDT\t-5:00\t-\tEST\n"
                               "Zone\tAsia/Kolkata\t5:30\t-\tIST\n"
                               "Link\tEurope/Berlin\tEurope/Busingen\n");
        data.LoadFromFolder(QFile::encodeName(dir.path()));
    }
    QTemporaryDir dir;
    TOlsonTZData data;
    // The two dates fall on either side of the March change, so Berlin has no summer time on the
    // first and one hour on the second.
    const TDateTime winter = EncodeDate(2008, 1, 15);
    const TDateTime summer = EncodeDate(2008, 7, 15);
};

TEST_F(TimeZoneListTest, CaptionsOverDates)
{
    TTimeZoneList list;
    // Entries come sorted by offset, from -05:00 to +05:30. Berlin reads "some with DST" because
    // one of the two dates has summer time, and the link gets no entry of its own.
    FillTimeZoneListForDates(data, list, {winter, summer}, true);
    QStringList captions;
    for (const auto &entry : list) {
        captions << entry.Caption;
        // Stops the test before the Item pointers are followed below.
        ASSERT_TRUE(entry.Item);
    }
    EXPECT_EQ(captions, QStringList({"(UTC-05:00) EST5EDT", "(UTC) Africa / Abidjan",
                                     "(UTC+01:00, some with DST+01:00) Europe / Berlin",
                                     "(UTC+05:30) Asia / Kolkata"}));
    EXPECT_EQ(list[2].Item->Id, "Europe/Berlin");

    // Refilling replaces the entries and their summaries.
    FillTimeZoneListForDates(data, list, {summer, summer + 30}, true);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].Caption, "(UTC+01:00, DST+01:00) Europe / Berlin");
    FillTimeZoneList(data, list, false, summer);
    EXPECT_EQ(list[2].Caption, "(UTC+01:00) Europe / Berlin");
    EXPECT_EQ(list[1].Caption, "(UTC) Africa / Abidjan");
    // Both fills before this one covered two dates; a count of 1 shows that nothing was added up
    // across fills.
    EXPECT_EQ(list[2].Item->DateCount, 1);
}

TEST_F(TimeZoneListTest, CaptionAndOffsetOfOneZone)
{
    QString caption;
    // The first flag adds summer time to the offset, the second moves the offset behind the name.
    // Berlin in July is therefore +02:00 with the first flag and +01:00 without it.
    GetTimeZoneCaption(data, "Europe/Berlin", true, false, caption, summer);
    EXPECT_EQ(caption, "(UTC+02:00) Europe / Berlin");
    GetTimeZoneCaption(data, "Europe/Berlin", false, true, caption, summer);
    EXPECT_EQ(caption, "Europe / Berlin (UTC+01:00)");
    GetTimeZoneCaption(data, "Africa/Abidjan", true, false, caption, summer);
    EXPECT_EQ(caption, "(UTC) Africa / Abidjan");
    GetTimeZoneCaption(data, "EST5EDT", true, true, caption, winter);
    EXPECT_EQ(caption, "EST5EDT (UTC-05:00)");

    // An arbitrary start value, there to show that an unknown zone leaves the output untouched.
    double offset = 42;
    EXPECT_FALSE(GetTimeZoneOffset(data, "Mars/Olympus", true, offset, summer));
    EXPECT_EQ(offset, 42);
    ASSERT_TRUE(GetTimeZoneOffset(data, "europe/busingen", true, offset, summer));
    // Offsets are fractions of a day: two hours are 2/24, about 0.0833.
    EXPECT_NEAR(offset, 2.0 / 24, 1e-9);
    ASSERT_TRUE(GetTimeZoneOffset(data, "Europe/Busingen", false, offset, summer));
    EXPECT_NEAR(offset, 1.0 / 24, 1e-9);
}

} // namespace

#include "foundation/Translation.h"

#include <QProcess>

namespace {

TEST(ZoneTables, NamesGoThroughTheTzdataCatalogue)
{
    QTemporaryDir dir;
    // The gettext layout is folder, language, LC_MESSAGES, then the domain name, so the tzdata
    // catalogue has to lie exactly here.
    const QString lc = dir.path() + QStringLiteral("/de/LC_MESSAGES");
    testsupport::writeFile(lc + QStringLiteral("/tzdata.po"),
                           "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                           "msgid \"Europe\"\nmsgstr \"Europa\"\n\n"
                           "msgid \"Vienna\"\nmsgstr \"Wien\"\n");
    // Needs the msgfmt tool. If it cannot be started, execute() returns a negative value and the
    // test fails here.
    ASSERT_EQ(QProcess::execute(QStringLiteral("msgfmt"), {QStringLiteral("-o"), lc + QStringLiteral("/tzdata.mo"),
                                                          lc + QStringLiteral("/tzdata.po")}),
              0);
    BindTextDomain(QStringLiteral("default"), dir.path());
    UseLanguage("de");
    QString main, city;
    // Region and city are looked up as two separate messages, "Europe" and "Vienna".
    GetTimeZoneRegionAndCity(QStringLiteral("Europe/Vienna"), main, city);
    // The language and the binding outlive this test, so both are reset before the results are
    // checked.
    UseLanguage("en");
    BindTextDomain(QStringLiteral("default"), {});
    EXPECT_EQ(main, QStringLiteral("Europa"));
    EXPECT_EQ(city, QStringLiteral("Wien"));
}

} // namespace
