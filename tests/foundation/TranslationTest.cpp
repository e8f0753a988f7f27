// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/Translation.h"
#include "foundation/VuskLogger.h"
#include "platform/DelphiFormat.h"

#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const QString Sentinel = QStringLiteral("***STRING NOT DEFINED***");

// A .po text with the entries, escaped for msgfmt.
QByteArray poText(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    const auto escape = [](const QByteArray &s) {
        QByteArray out;
        for (const char c : s) {
            switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\x1F': out += "\\037"; break;
            default: out += c;
            }
        }
        return out;
    };
    QByteArray po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    for (const auto &[id, str] : entries)
        po += "msgid \"" + escape(id) + "\"\nmsgstr \"" + escape(str) + "\"\n\n";
    return po;
}

// Compiles entries with msgfmt into <folder>/<language>/LC_MESSAGES/<domain>.mo.
void makeCatalogue(const QString &folder, const QString &language, const QString &domain,
                   const QList<std::pair<QByteArray, QByteArray>> &entries, const char *endianness = "little")
{
    const QString dir = folder + u'/' + language + QStringLiteral("/LC_MESSAGES");
    testsupport::writeFile(dir + u'/' + domain + QStringLiteral(".po"), poText(entries));
    QProcess msgfmt;
    msgfmt.start(QStringLiteral("msgfmt"),
                 {QStringLiteral("--endianness=") + QLatin1String(endianness), QStringLiteral("-o"),
                  dir + u'/' + domain + QStringLiteral(".mo"), dir + u'/' + domain + QStringLiteral(".po")});
    ASSERT_TRUE(msgfmt.waitForFinished(30000));
    ASSERT_EQ(msgfmt.exitCode(), 0) << msgfmt.readAllStandardError().toStdString();
}

// Every test leaves the layer unbound and in English.
class Translation : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FLocale.isValid()); }
    void TearDown() override
    {
        BindTextDomain(QStringLiteral("default"), {});
        BindTextDomain(QStringLiteral("tzdata"), {});
        UseLanguage("en");
    }
    QString folder() const { return FLocale.path(); }

    QTemporaryDir FLocale;
};

} // namespace

TEST(UiTexts, EntriesAsTheTablesGiveThem)
{
    UseLanguage("en");
    struct Case { int table; quint16 id; QString expected; };
    const Case cases[] = {
        {1, 0, "Synchronize with Data File"},
        {1, 13, "Synchronize with GPS Data Files"},
        {1, 62, "Synchronize with GPS Data Files"},
        {1, 76, "100%"},
        {1, 77, "100%"},
        {1, 1075, "="},
        {1, 1081, "="},
        {1, 1089, "="},
        {1, 1163, "Search && Filter"},
        {1, 189, QStringLiteral("The check for an update failed.\r\n\x1F\nPerhaps your internet connection is not available.")},
        {1, 3, "Adjust Image Date and Time for Synchronization (for correcting difference between camera clock "
               "and GPS time. You can also use the button \"%s\" or \"%s\" above)"},
        {1, 25, "Some data has been changed.\r\n\r\nWould you like to save the changes?"},
        {1, 1241, "Upload to " LODESTAMP_MAVELO_WEB_ADDRESS},
        {1, 50, Sentinel},
        {1, 1242, Sentinel},
        {1, 65535, Sentinel},
        {2, 144, "Would you like to go to " LODESTAMP_MAVELO_WEB_ADDRESS " now?"},
        {2, 141, Sentinel},
        {2, 483, Sentinel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << " id " << c.id);
        EXPECT_EQ(c.table == 1 ? GetUiText(c.id) : GetUiText2(c.id), c.expected);
    }
    EXPECT_TRUE(GetUiText2(221).contains(u"ExifTool by Phil Harvey. Many thanks to Phil for"));
    EXPECT_TRUE(GetUiText2(436).endsWith(u"can be send to " LODESTAMP_SUPPORT_EMAIL "."));

    // The tables hold exactly the ids the lists give, ending at 1241 and 482.
    const auto defined = [](auto text, int top) {
        int count = 0;
        for (int id = 0; id <= top + 1; ++id)
            count += text(quint16(id), "en") != Sentinel;
        return count;
    };
    EXPECT_EQ(defined(qOverload<quint16, const QByteArray &>(GetUiText), 1241), 1217);
    EXPECT_EQ(defined(qOverload<quint16, const QByteArray &>(GetUiText2), 482), 480);
    EXPECT_NE(GetUiText(1241, "en"), Sentinel);
    EXPECT_NE(GetUiText2(482, "en"), Sentinel);
}

TEST_F(Translation, CatalogueTranslatesAndEnglishComesBack)
{
    makeCatalogue(folder(), "de", "default",
                  {{"Synchronize with Data File", "Mit Datendatei synchronisieren"},
                   {"Synchronize with GPS Data Files", "Mit GPS-Dateien synchronisieren"},
                   {GetUiText(189, "en").toUtf8(), "Aktualisierung fehlgeschlagen \xC3\xA4"},
                   {"Search && Filter", "Suchen && Filtern"}});
    makeCatalogue(folder(), "de", "tzdata", {{"Europe", "Europa"}});

    // Bound, but the language has no catalogue: English.
    BindTextDomain(QStringLiteral("Default"), folder());
    UseLanguage("fr");
    EXPECT_EQ(GetUiText(0), "Synchronize with Data File");

    UseLanguage("de");
    EXPECT_EQ(GetCurrentLanguage(), "de");
    EXPECT_EQ(GetUiText(0), "Mit Datendatei synchronisieren");
    EXPECT_EQ(GetUiText(13), GetUiText(62)); // shared ids share the key
    EXPECT_EQ(GetUiText(62), "Mit GPS-Dateien synchronisieren");
    EXPECT_EQ(GetUiText(189), QString::fromUtf8("Aktualisierung fehlgeschlagen \xC3\xA4"));
    EXPECT_EQ(GetUiText(1163), "Suchen && Filtern");
    EXPECT_EQ(GetUiText(1), "Synchronize with a Directory containing Data Files"); // no entry
    EXPECT_EQ(GetUiText(50), Sentinel);
    EXPECT_EQ(GetUiText2(141), Sentinel);
    // "tzdata" has no binding of its own and uses the folder of "default".
    EXPECT_EQ(DGetText(QString::fromUtf16(TextDomainTzData), QStringLiteral("Europe")), "Europa");
    EXPECT_EQ(DGetText(QString::fromUtf16(TextDomainTzData), QStringLiteral("Africa")), "Africa");

    UseLanguage("en");
    EXPECT_EQ(GetUiText(0), "Synchronize with Data File");
    EXPECT_EQ(DGetText(QStringLiteral("tzdata"), QStringLiteral("Europe")), "Europe");

    // A regional code falls back to its language's catalogue.
    UseLanguage("de_AT");
    EXPECT_EQ(GetUiText(0), "Mit Datendatei synchronisieren");

    // Unbinding returns to English.
    BindTextDomain(QStringLiteral("default"), {});
    EXPECT_EQ(GetUiText(0), "Synchronize with Data File");
}

TEST_F(Translation, ExplicitLanguageLeavesTheCurrentOneAlone)
{
    makeCatalogue(folder(), "de", "default", {{"Germany", "Deutschland"}});
    makeCatalogue(folder(), "nl", "default", {{"Germany", "Duitsland"}});
    BindTextDomain(QStringLiteral("default"), folder());
    UseLanguage("nl");
    const quint16 germany = [] {
        for (quint16 id = 457; id <= 701; ++id)
            if (GetUiText(id, "en") == "Germany")
                return id;
        return quint16(0);
    }();
    ASSERT_NE(germany, 0);
    EXPECT_EQ(GetUiText(germany, "de"), "Deutschland");
    EXPECT_EQ(GetUiText(germany, "en"), "Germany");
    EXPECT_EQ(GetUiText(germany, ""), "Duitsland");
    EXPECT_EQ(GetCurrentLanguage(), "nl");
    EXPECT_EQ(GetUiText(germany), "Duitsland");
    EXPECT_EQ(GetUiText(1242, "de"), Sentinel);
}

TEST_F(Translation, BigEndianCatalogue)
{
    makeCatalogue(folder(), "de", "default", {{"Synchronize with Data File", "Abgleichen"}}, "big");
    const auto catalogue = TMoCatalogue::FromFile(folder() + QStringLiteral("/de/LC_MESSAGES/default.mo"));
    ASSERT_NE(catalogue, nullptr);
    ASSERT_NE(catalogue->Find("Synchronize with Data File"), nullptr);
    EXPECT_EQ(*catalogue->Find("Synchronize with Data File"), "Abgleichen");
    EXPECT_EQ(catalogue->Find("Other"), nullptr);
}

TEST_F(Translation, DamagedCataloguesAreIgnored)
{
    makeCatalogue(folder(), "de", "default", {{"Synchronize with Data File", "Abgleichen"}});
    const QString path = folder() + QStringLiteral("/de/LC_MESSAGES/default.mo");
    const QByteArray good = testsupport::readFile(path);
    ASSERT_NE(TMoCatalogue::FromBytes(good), nullptr);
    testsupport::writeFile(LODESTAMP_BINARY_DIR "/fuzz-corpus/mocatalogue/small.mo", good);

    const auto patched = [&](int offset, quint32 value) {
        QByteArray bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = char(value >> (8 * i));
        return bytes;
    };
    const struct { const char *what; QByteArray bytes; } damaged[] = {
        {"empty", {}},
        {"header cut", good.left(12)},
        {"bad magic", patched(0, 0x12345678)},
        {"major revision 2", patched(4, 0x00020000)},
        {"huge count", patched(8, 0x7FFFFFFF)},
        {"originals table outside", patched(12, 0xFFFFFFF0)},
        {"string beyond the end", patched(0x1C + 8 + 4, quint32(good.size()))},
        {"strings cut off", good.left(good.size() - 4)},
    };
    for (const auto &d : damaged) {
        SCOPED_TRACE(d.what);
        EXPECT_EQ(TMoCatalogue::FromBytes(d.bytes), nullptr);
    }

    // A damaged file on disk gives English, quietly.
    testsupport::writeFile(path, patched(12, 0xFFFFFFF0));
    BindTextDomain(QStringLiteral("default"), folder());
    UseLanguage("de");
    EXPECT_EQ(GetUiText(0), "Synchronize with Data File");
}

TEST_F(Translation, LanguageCodesCannotLeaveTheLocaleFolder)
{
    makeCatalogue(folder(), "evil", "default", {{"Synchronize with Data File", "Planted"}});
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("locale")));
    BindTextDomain(QStringLiteral("default"), folder() + QStringLiteral("/locale"));
    for (const QByteArray &code : {QByteArray("../evil"), QByteArray(".."), QByteArray("de/../../evil")}) {
        SCOPED_TRACE(code.constData());
        UseLanguage(code);
        EXPECT_EQ(GetUiText(0), "Synchronize with Data File");
    }
}

TEST_F(Translation, SystemLanguageFromTheEnvironment)
{
    const QByteArray saved[] = {qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    const auto set = [](const char *language, const char *all, const char *messages, const char *lang) {
        qputenv("LANGUAGE", language);
        qputenv("LC_ALL", all);
        qputenv("LC_MESSAGES", messages);
        qputenv("LANG", lang);
    };
    set("", "", "", "de_DE.UTF-8");
    EXPECT_EQ(GetSystemLanguage(), "de_DE");
    set("", "C.UTF-8", "", "de_DE.UTF-8");
    EXPECT_EQ(GetSystemLanguage(), "en");
    set("fr:de", "", "nl_NL@euro", "");
    EXPECT_EQ(GetSystemLanguage(), "fr");
    set("fr", "POSIX", "", "");
    EXPECT_EQ(GetSystemLanguage(), "en");
    set(saved[0], saved[1], saved[2], saved[3]);
}

TEST_F(Translation, SwitchingWhileOtherThreadsLookUp)
{
    makeCatalogue(folder(), "de", "default", {{"Synchronize with Data File", "Abgleichen"}});
    BindTextDomain(QStringLiteral("default"), folder());
    std::atomic<bool> stop = false;
    std::atomic<int> odd = 0;
    std::thread reader([&] {
        while (!stop) {
            const QString text = GetUiText(0);
            if (text != u"Abgleichen" && text != u"Synchronize with Data File")
                ++odd;
        }
    });
    for (int i = 0; i < 2000; ++i)
        UseLanguage(i % 2 ? "de" : "en");
    stop = true;
    reader.join();
    EXPECT_EQ(odd, 0);
}

TEST(TranslatedFormats, ATranslationAsksForNothingItsOriginalDoesNot)
{
    const struct {
        const char *Original;
        const char *Translation;
        bool Keeps;
    } cases[] = {
        {"%s files", "%s Dateien", true},
        {"%d of %d", "%1:d von %0:d", true},
        {"%s", "nichts", true}, // fewer arguments are fine
        {"%.1f km", "%.1f km", true},
        {"%.1f km", "%f km", true}, // a precision left out
        {"%8.3f of %5d", "%1:5d von %0:8.3f", true},
        {"%d%%", "%d %%", true},
        {"Opacity", "Deckkraft (%)", true}, // no format: a percent sign of its own
        {"The file \"%1\" cannot be read.", "Die Datei \"%1\" ist nicht lesbar.", true}, // filled by QString::arg
        {"%s files", "%s %s Dateien", false}, // one %s too many
        {"%s files", "%d Dateien", false},
        {"%d files", "%1:d Dateien", false}, // an argument the original does not have
        {"%d%%", "%d %", false},             // a stray "%" in a format
        {"%s", "%*s", false},
        {"Opacity", "Deckkraft %s", false},
        {"%d files", "%6666666666666666666:d Dateien", false}, // an index past every integer
        // Widths and precisions the original does not have: a text of any size.
        {"%s files", "%99999999999999999999s Dateien", false},
        {"%d files", "%.100000d Dateien", false},
        {"%d files", "%100000d Dateien", false},
        {"%.1f km", "%.2f km", false},
        {"%5d files", "%50d Dateien", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranslationKeepsFormat(c.Original, c.Translation), c.Keeps) << c.Original << " -> " << c.Translation;
}

TEST_F(Translation, ATranslationThatBreaksItsFormatGivesTheOriginalLoggedOnce)
{
    const QString exists = GetUiText(750, "en"); // "The file \"%s\" exists already. ..."
    makeCatalogue(folder(), "de", "default",
                  {{"%s files", "%s %s Dateien"},
                   {exists.toUtf8(), "Die Datei %d gibt es schon."},
                   {"Open %s", "%s \xC3\xB6" "ffnen"}});
    TVuskLogger logger(QByteArray{});
    QByteArrayList lines;
    logger.SetDebugOutput([&lines](const QByteArray &line) { lines << line; });
    logger.SetAllEnabled(true);
    logger.SetActive(true);
    TVuskLogger *const saved = GLogger;
    GLogger = &logger;
    const auto restore = qScopeGuard([saved] { GLogger = saved; });

    BindTextDomain(QStringLiteral("default"), folder());
    UseLanguage("de");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(platform::DelphiFormat(GetText("%s files"), {"3"}), "3 files");
        EXPECT_EQ(platform::DelphiFormat(GetUiText(750), {"a.zip"}), platform::DelphiFormat(exists, {"a.zip"}));
        EXPECT_EQ(platform::DelphiFormat(GetText("Open %s"), {"x"}), QString::fromUtf8("x \xC3\xB6" "ffnen"));
        UseLanguage("en"); // the catalogue is read again after the switch back
        EXPECT_EQ(GetText("Open %s"), "Open %s");
        UseLanguage("de");
    }
    const auto count = [&lines](const char *text) {
        return std::count_if(lines.cbegin(), lines.cend(), [text](const QByteArray &line) { return line.contains(text); });
    };
    EXPECT_EQ(count("\"%s files\""), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(count("exists already"), 1);
    EXPECT_EQ(count("Open %s"), 0);
}

// A German UI gets Qt's own buttons and dialogs in German too, and back.
TEST(QtTranslation, QtsOwnTextsFollowTheLanguage)
{
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    UseQtTranslations("de");
    EXPECT_EQ(cancel(), QStringLiteral("Abbrechen"));
    UseQtTranslations("fr");
    EXPECT_EQ(cancel(), QStringLiteral("Annuler"));
    UseQtTranslations("en");
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    UseQtTranslations("xx");
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
}
