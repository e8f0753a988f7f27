// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "geodata/Countries.h"
#include "geodata/GpsBabel.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

// Checks the country table and the list of GPSBabel formats, both of which are searched without
// regard to letter case. Lookups that fail answer with -1, an empty code or a null pointer, and
// the tests pin these down beside the hits. The translation test compiles a small German
// catalogue, builds a table from it and then checks that the process itself still speaks English.
// The format list is tested as one sequence, in which later checks rely on the entries changed or
// added before.
TEST(Countries, LookupsIgnoreCaseAndRowsWithoutAlpha2)
{
    const TCountries countries;
    ASSERT_EQ(countries.GetCount(), 256);
    EXPECT_EQ(countries.IndexOfCode("de"), countries.IndexOfCode("DE"));
    EXPECT_EQ(countries.GetCode3("DE"), "DEU");
    EXPECT_EQ(countries.GetCode3("QQ"), "");
    EXPECT_EQ(countries.IndexOfCode("QQ"), -1);
    // This row has no two-letter code, so only the three-letter search can reach it.
    const TCountry *eu = countries.GetItem(countries.IndexOfCode3("xeu"));
    ASSERT_NE(eu, nullptr);
    EXPECT_EQ(eu->Name, QStringLiteral("European Union"));
    EXPECT_TRUE(eu->Code.isEmpty());
    EXPECT_EQ(countries.IndexOfName(QStringLiteral("united kingdom")), countries.IndexOfCode("GB"));
    EXPECT_EQ(countries.GetItem(-1), nullptr);
    // 256 rows means that 255 is the last index, so 256 is the first one out of range.
    EXPECT_EQ(countries.GetItem(256), nullptr);
    // First, last and the rows that show the text-id mapping.
    EXPECT_EQ(countries.GetItem(0)->Name, QStringLiteral("Andorra"));
    EXPECT_EQ(countries.GetItem(93)->Code3, "GZA");
    EXPECT_EQ(countries.GetItem(93)->Name, QStringLiteral("Gaza"));
    EXPECT_EQ(countries.GetItem(250)->Name, QStringLiteral("Wales"));
    EXPECT_EQ(countries.GetItem(255)->Name, QStringLiteral("Zimbabwe"));
    EXPECT_EQ(countries.GetItem(countries.IndexOfCode("CS"))->Code3, "SCG");
}

TEST(Countries, BuiltInAnotherLanguageLeavesTheUserInterfaceAlone)
{
    QTemporaryDir locale;
    // gettext looks for a catalogue under language/LC_MESSAGES/domain.mo, so both the folder and
    // the file name have to follow that pattern.
    const QString dir = locale.path() + QStringLiteral("/de/LC_MESSAGES");
    testsupport::writeFile(dir + QStringLiteral("/default.po"),
                           "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                           "msgid \"Germany\"\nmsgstr \"Deutschland\"\n");
    QProcess msgfmt;
    msgfmt.start(QStringLiteral("msgfmt"), {QStringLiteral("-o"), dir + QStringLiteral("/default.mo"),
                                            dir + QStringLiteral("/default.po")});
    // Also false when msgfmt could not be started, so the test needs that tool installed.
    ASSERT_TRUE(msgfmt.waitForFinished(30000));
    ASSERT_EQ(msgfmt.exitCode(), 0);
    BindTextDomain(QStringLiteral("default"), locale.path());
    UseLanguage("en");

    const TCountries german("de");
    EXPECT_EQ(german.GetItem(german.IndexOfCode("DE"))->Name, QStringLiteral("Deutschland"));
    EXPECT_EQ(german.IndexOfName(QStringLiteral("deutschland")), german.IndexOfCode("DE"));
    EXPECT_EQ(GetUiText(512), QStringLiteral("Germany")) << "the process keeps its language";
    EXPECT_EQ(GetCurrentLanguage(), "en");
    // The binding holds for the whole process, and the folder it points to is deleted at the end
    // of this test.
    BindTextDomain(QStringLiteral("default"), {});
}

TEST(GpsBabelItems, FindsByExtensionAndUpdatesByExtensionOrFormat)
{
    TGpsBabelItems items;
    items.AddDefaults();
    ASSERT_EQ(items.GetCount(), 3);
    for (const QByteArray ext : {"trl", "TRL", ".Trl"})
        EXPECT_EQ(items.FindByExtension(ext), items.GetItem(0)) << ext.constData();
    EXPECT_EQ(items.GetItem(1)->Options, "-x height,wgs84tomsl");
    // The search begins behind the given entry, so the entry itself is not found again. An entry
    // that is not in the list gives null and does not restart from the top.
    EXPECT_EQ(items.FindNextByExtension("bin", items.GetItem(1)), nullptr);
    TGpsBabelItem stranger;
    EXPECT_EQ(items.FindNextByExtension("bin", &stranger), nullptr);

    TGpsBabelItem *mtk = items.GetItem(1);
    EXPECT_EQ(items.AddOrUpdate(QStringLiteral("Other logger"), "BIN", {}, "other"), mtk);
    EXPECT_EQ(mtk->Extension, "BIN") << "an update keeps the case given";
    EXPECT_EQ(mtk->FormatName, "other");
    // No entry has this extension, so the match comes from the format name "stmsdf", and the third
    // entry is updated instead of a fourth being added.
    EXPECT_EQ(items.AddOrUpdate(QStringLiteral("Suunto"), "xsdf", {}, "stmsdf"), items.GetItem(2));
    EXPECT_EQ(items.GetCount(), 3);

    TGpsBabelItem *added = items.AddOrUpdate(QStringLiteral("New"), "GPX2", {}, "gpx");
    // A new entry gets its extension in lower case, whereas the update above kept "BIN" as given.
    EXPECT_EQ(added->Extension, "gpx2");
    TGpsBabelItem *second = items.AddOrUpdate(QStringLiteral("Second"), "nmea2", {}, "nmea");
    // Set directly because AddOrUpdate with an extension already in the list would update that
    // entry and never create a second one.
    second->Extension = "gpx2"; // two entries may share an extension
    EXPECT_EQ(items.FindNextByExtension(".GPX2", added), second);
    EXPECT_EQ(items.FindNextByExtension("gpx2", second), nullptr);
    EXPECT_EQ(items.GetItem(5), nullptr);
}
