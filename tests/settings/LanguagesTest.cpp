// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Languages.h"

#include "TestSupport.h"
#include "foundation/Translation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// A catalogue of plain ASCII or UTF-8 entries, compiled with msgfmt.
void MakeCatalogue(const QString &languageFolder, const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    // The file is named after the "default" domain, which SetUp binds to the folder above the
    // language folders.
    testsupport::writeFile(languageFolder + QStringLiteral("/LC_MESSAGES/default.mo"),
                           testsupport::compileCatalogue(entries));
}

class LanguagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FLocale.isValid());
        // "xx" and "EN" stay empty folders: they have no info file, flag or catalogue, yet must be
        // listed.
        for (const char *code : {"xx", "EN", "de", "fr"})
            ASSERT_TRUE(QDir(FLocale.path()).mkpath(QString::fromLatin1(code)));
        testsupport::writeFile(Path("de/info.txt"), "Deutsch\r\n1.2.3\r\n");
        // Red everywhere, also at the bottom left (0, 2), except for one blue pixel; after
        // loading, red should be transparent and blue stay opaque.
        QImage flag(4, 3, QImage::Format_RGB32);
        flag.fill(Qt::red);
        flag.setPixel(1, 1, qRgb(0, 0, 255));
        ASSERT_TRUE(flag.save(Path("de/flag.bmp"), "BMP"));
        MakeCatalogue(Path("de"), {{"English", "Englisch"}, {"German", "Deutsch"}, {"French", "Französisch"}});
        MakeCatalogue(Path("fr"), {{"French", "Français"}});
        BindTextDomain(QStringLiteral("default"), FLocale.path());
    }
    void TearDown() override
    {
        // The binding and the language are set through free functions and outlast the fixture,
        // while its folder is deleted, so both are put back for the tests that follow.
        BindTextDomain(QStringLiteral("default"), {});
        UseLanguage("en");
    }
    [[nodiscard]] QString Path(const char *relative) const { return FLocale.filePath(QString::fromLatin1(relative)); }

    QTemporaryDir FLocale;
};

TEST_F(LanguagesTest, InstalledLanguagesAndTheirNames)
{
    TLanguages languages;
    languages.LoadFromDir(FLocale.path());
    ASSERT_EQ(languages.GetCount(), 4);
    // The order ignores case: "EN" comes between "de" and "fr", where a comparison of bytes would
    // put it first. Without an info file the version is empty.
    const struct {
        QByteArray code;
        QString name;
        QByteArray version;
    } expected[] = {{"de", "German", "1.2.3"}, {"EN", "unknown", ""}, {"fr", "French", ""}, {"xx", "unknown", ""}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(languages.GetItem(i)->Code, expected[i].code);
        EXPECT_EQ(languages.GetItem(i)->GetName(), expected[i].name);
        EXPECT_EQ(languages.GetItem(i)->Version, expected[i].version);
    }
    EXPECT_EQ(languages.GetItem(4), nullptr);
    // The search ignores case too, so "en" finds the folder "EN".
    EXPECT_EQ(languages.IndexOfCode("en"), 1);
    EXPECT_EQ(languages.IndexOfCode("ru"), -1);

    // The flag's bottom-left colour is its transparent colour.
    const QImage &flag = languages.GetItem(0)->Flag;
    ASSERT_FALSE(flag.isNull());
    EXPECT_EQ(qAlpha(flag.pixel(0, 2)), 0);
    EXPECT_EQ(qAlpha(flag.pixel(3, 0)), 0);
    EXPECT_EQ(flag.pixel(1, 1), qRgba(0, 0, 255, 255));
    EXPECT_TRUE(languages.GetItem(1)->Flag.isNull());

    UseLanguage("de");
    // The names are translated anew after the switch: item 0 goes from "German" to "Deutsch".
    languages.UpdateNames();
    EXPECT_EQ(languages.GetItem(0)->GetName(), QStringLiteral("Deutsch"));
    EXPECT_EQ(languages.GetItem(2)->GetName(), QStringLiteral("Französisch"));
    // The name comes from the code "en" and the language in use; the name passed in does not show.
    const TLanguage offered(true, "2.0", QStringLiteral("ignored"), "en", 45000, QImage());
    EXPECT_EQ(offered.GetName(), QStringLiteral("Englisch"));
}

TEST_F(LanguagesTest, NativeNameLeavesTheLanguageAlone)
{
    UseLanguage("de");
    TLanguages languages;
    languages.LoadFromDir(FLocale.path());
    // Taken from the French catalogue although German is in use, under which GetName gives
    // "Französisch".
    EXPECT_EQ(languages.GetItem(2)->GetNativeName(), QStringLiteral("Français"));
    EXPECT_EQ(languages.GetItem(0)->GetNativeName(), QStringLiteral("Deutsch"));
    EXPECT_EQ(languages.GetItem(3)->GetNativeName(), QStringLiteral("unknown"));
    // Reading another language's catalogue must not leave that language selected.
    EXPECT_EQ(GetCurrentLanguage(), QByteArray("de"));
    EXPECT_EQ(languages.GetItem(2)->GetName(), QStringLiteral("Französisch"));
}

} // namespace
