// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/LanguagePacks.h"

#include "ArchiveFixtures.h"
#include "FakeHttpServer.h"
#include "TestSupport.h"
#include "foundation/HttpClient.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using testsupport::ZipEntry;
using testsupport::filesBelow;
using testsupport::readFile;
using testsupport::writeFile;
using testsupport::zipBytes;


// Follows a language pack from its code to the installed files: which codes may form an address or
// folder, how an archive is merged into a locale folder, which archives are refused and over which
// transport they come. The fixture prepares an installed "de" that the packs are applied to. The
// refusal tests compare a snapshot of the whole temporary folder from before with one from after,
// so a partial write counts as a failure. The download test sends the same kind of pack through a
// local server.
TEST(LanguagePacks, OnlyLanguageCodesReachAnAddressOrAFolder)
{
    // The valid codes have two or three lower-case letters, alone or followed by an underscore and
    // two capitals. "de\n" is listed because a pattern ending in "$" can also match before a final
    // newline.
    const struct {
        const char *Code;
        bool Valid;
    } cases[] = {
        {"de", true},      {"pt_BR", true},   {"ast", true},    {"", false},    {"d", false},
        {"deut", false},   {"DE", false},     {"pt_br", false}, {"pt-BR", false}, {"../de", false},
        {"de/x", false},   {"de?x=1", false}, {"de\n", false},  {"pt_BRA", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsLanguagePackCode(c.Code), c.Valid) << c.Code;
        if (c.Valid)
            EXPECT_EQ(LanguagePackUrl(QStringLiteral("https://site.example/"), c.Code),
                      "https://site.example/languages/" + QByteArray(c.Code) + ".zip");
        else
            EXPECT_THROW((void)LanguagePackUrl(QStringLiteral("https://site.example/"), c.Code), ELanguagePackError);
    }
    // A base address without its final slash gives the same form of address as one with it:
    // exactly one slash stands before "languages".
    EXPECT_EQ(LanguagePackUrl(QStringLiteral("https://site.example"), "fr"), "https://site.example/languages/fr.zip");
    // "fr" is a valid code, so the exception here comes from the http scheme alone.
    EXPECT_THROW((void)LanguagePackUrl(QStringLiteral("http://site.example/"), "fr"), ELanguagePackError);
}

class LanguagePackInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Locale = FDir.filePath("locale");
        // Differs from the installed default.mo written below, so a comparison tells whether the
        // file was replaced.
        Catalogue = testsupport::compileCatalogue({{"Cancel", "Abbrechen"}});
        writeFile(Locale + "/de/info.txt", "Deutsch\n1.0\n");
        writeFile(Locale + "/de/LC_MESSAGES/default.mo", testsupport::compileCatalogue({{"Ok", "Gut"}}));
        writeFile(Locale + "/de/LC_MESSAGES/tzdata.mo", testsupport::compileCatalogue({{"Europe", "Europa"}}));
    }

    QTemporaryDir FDir;
    QString Locale;
    QByteArray Catalogue;
};

TEST_F(LanguagePackInstall, AGoodPackReplacesItsFilesAndKeepsTheOthers)
{
    // The pack has a folder entry without content, which must not disturb the installation, and
    // leaves out tzdata.mo to show that installing merges instead of clearing the folder.
    InstallLanguagePack(zipBytes({{"info.txt", "Deutsch\n2.0\n"},
                                  {"LC_MESSAGES/", {}},
                                  {"LC_MESSAGES/default.mo", Catalogue},
                                  {"flag.bmp", "BM"}}),
                        Locale, "de");
    const std::map<QString, QByteArray> files = filesBelow(Locale);
    EXPECT_EQ(files.at("de/info.txt"), "Deutsch\n2.0\n");
    EXPECT_EQ(files.at("de/LC_MESSAGES/default.mo"), Catalogue);
    EXPECT_EQ(files.count("de/LC_MESSAGES/tzdata.mo"), 1); // not in the pack: kept
    EXPECT_EQ(files.at("de/flag.bmp"), "BM");
    EXPECT_EQ(files.size(), 4); // no unpacking folder is left

    // A language not installed yet.
    InstallLanguagePack(zipBytes({{"LC_MESSAGES/default.mo", Catalogue}}), Locale, "pt_BR");
    EXPECT_EQ(readFile(Locale + "/pt_BR/LC_MESSAGES/default.mo"), Catalogue);
}

// Two cases hold a valid default.mo before the bad entry or catalogue, so installing file by file
// while checking would already have replaced the old one.
TEST_F(LanguagePackInstall, ABadPackChangesNothing)
{
    const QByteArray broken = "this is no catalogue";
    const struct {
        const char *Case;
        QByteArray Zip;
        QByteArray Code = "de";
    } cases[] = {
        {"dot-dot entry", zipBytes({{"LC_MESSAGES/default.mo", Catalogue}, {"../../x", "evil"}})},
        {"absolute entry", zipBytes({{"LC_MESSAGES/default.mo", Catalogue}, {FDir.filePath("x"), "evil"}})},
        {"link entry", zipBytes({{"LC_MESSAGES/default.mo", Catalogue}, {"flag.bmp", "/etc/passwd", true}})},
        {"catalogue that does not load", zipBytes({{"LC_MESSAGES/default.mo", broken}})},
        {"second catalogue that does not load",
         zipBytes({{"LC_MESSAGES/default.mo", Catalogue}, {"LC_MESSAGES/tzdata.mo", broken}})},
        {"no catalogue", zipBytes({{"info.txt", "x"}})},
        {"no zip", "PK but not really"},
        {"no language code", zipBytes({{"LC_MESSAGES/default.mo", Catalogue}}), "../de"},
    };
    // Taken from the parent of the locale folder, because "../../x" and the absolute entry aim
    // outside it. One snapshot serves all cases, since each must leave the tree as it was.
    const std::map<QString, QByteArray> before = filesBelow(FDir.path(), true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_THROW(InstallLanguagePack(c.Zip, Locale, c.Code), ELanguagePackError);
        EXPECT_EQ(filesBelow(FDir.path(), true), before);
    }
}

TEST_F(LanguagePackInstall, ATranslationThatBreaksItsFormatIsRefusedByName)
{
    // The catalogue itself loads, but "%s" in place of "%d" would make a formatting call take a
    // number for a string pointer.
    const QByteArray pack = zipBytes({{"LC_MESSAGES/default.mo",
                                       testsupport::compileCatalogue({{"Cancel", "Abbrechen"}, {"%d files", "%s Dateien"}})}});
    const std::map<QString, QByteArray> before = filesBelow(FDir.path(), true);
    try {
        InstallLanguagePack(pack, Locale, "de");
        ADD_FAILURE() << "installed";
    } catch (const ELanguagePackError &e) {
        // The message has to give both the original text and the catalogue it is in, so the bad
        // entry can be found.
        EXPECT_TRUE(e.Message().contains("\"%d files\"")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("LC_MESSAGES/default.mo")) << e.Message().toStdString();
    }
    EXPECT_EQ(filesBelow(FDir.path(), true), before);
}

TEST_F(LanguagePackInstall, DownloadsOnlyOverHttps)
{
    testsupport::FakeHttpServer site(testsupport::Transport::Https);
    const QByteArray pack = zipBytes({{"LC_MESSAGES/default.mo", Catalogue}});
    site.On("languages/fr.zip", pack, "application/zip");
    const std::unique_ptr<THttpClient> client = CreateHttpClient();
    DownloadLanguagePack(*client, QString::fromLatin1(site.Base()), Locale, "fr");
    EXPECT_EQ(readFile(Locale + "/fr/LC_MESSAGES/default.mo"), Catalogue);

    // An http site, and an https one that sends the client to http.
    testsupport::FakeHttpServer plain;
    plain.On("languages/it.zip", pack, "application/zip");
    site.Redirect("languages/it.zip", (plain.Base() + "languages/it.zip").toStdString());
    EXPECT_THROW(DownloadLanguagePack(*client, QString::fromLatin1(plain.Base()), Locale, "it"), ELanguagePackError);
    EXPECT_THROW(DownloadLanguagePack(*client, QString::fromLatin1(site.Base()), Locale, "it"), ELanguagePackError);
    // Covers both attempts above: the http address is refused before a request goes out, and the
    // redirect is not followed.
    EXPECT_EQ(plain.RequestCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(Locale + "/it"));
}
