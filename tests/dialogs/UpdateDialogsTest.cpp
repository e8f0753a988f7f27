// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsCommands.h"
#include "dialogs/UpdateRules.h"
#include "dialogs/ufrmUpdateInfo.h"
#include "dialogs/ufrmUpdatedLanguages.h"

#include "ArchiveFixtures.h"
#include "FakeHttpServer.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "settings/Languages.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using testsupport::FakeHttpServer;
using testsupport::writeFile;

// Checks the update notice and the language pack dialog, from their text rules to downloads from a
// fake HTTPS site. The first two tests call the rules directly. The others share a fixture that
// prepares settings, one installed language and the site's replies, and each test then replaces
// single replies to bring about its case. Dialogs are driven through their widgets or an injected
// runner, and message boxes through a script, so no test waits for a user. Installed packs are
// checked both in the list and on disk.
TEST(UpdateRules, LinksTextsAndWidth)
{
    // The region is cut from the language code, and a missing slash after the site is added.
    EXPECT_EQ(ProductLinks("https://p.org", "de_AT", 0).Home, "https://p.org/de/");
    EXPECT_EQ(ProductLinks("https://p.org/", "en", 0).History, "https://p.org/en/history");
    EXPECT_EQ(ProductLinks("https://p.org/", "", 1).Home, "https://p.org/en/");
    EXPECT_TRUE(ProductLinks("https://p.org/", "de", 2).History.isEmpty());

    const TProductLinks links = ProductLinks("https://p.org/", "en", 0);
    const TUpdateInfoTexts none = BuildUpdateInfoTexts(false, "0.0.1", 0, "0.1.0", links);
    EXPECT_EQ(none.Headline, GetUiText(185));
    EXPECT_EQ(none.CurrentVersion, "Your current version of Lodestamp is 0.1.0");
    EXPECT_TRUE(none.NewVersion.isEmpty());
    const TUpdateInfoTexts newer = BuildUpdateInfoTexts(true, "<b>2.0</b>", 0, "0.1.0", links);
    EXPECT_EQ(newer.Headline, GetUiText(183));
    // A date that could not be read is day 0.
    EXPECT_EQ(newer.NewVersion, "<b>2.0</b> (Released on " + platform::DateToStr(0) + ")");
    // Day 0 of the date count is 30 December 1899, so an unread date is shown as that day.
    EXPECT_EQ(platform::DateToStr(0), platform::DateToStr(platform::EncodeDate(1899, 12, 30)));
    EXPECT_EQ(newer.LanguagesButton, "Check For Updated Languages...");

    // A content width of 400 gains 30 and gives 430; 100 would give only 130 and is raised to the
    // minimum of 300.
    EXPECT_EQ(UpdateInfoClientWidth(100), 300);
    EXPECT_EQ(UpdateInfoClientWidth(400), 430);
}

TEST(UpdateRules, LanguagePackTextsAndTheCurrentLanguage)
{
    std::vector<std::unique_ptr<TLanguage>> list;
    list.push_back(std::make_unique<TLanguage>(true, "1.0", "x", "fr", 0, QImage()));
    list.push_back(std::make_unique<TLanguage>(false, "2.0", "x", "de", platform::EncodeDate(2024, 2, 1), QImage()));
    list.push_back(std::make_unique<TLanguage>(true, "1.0", "x", "pt_BR", 0, QImage()));
    EXPECT_EQ(LanguagePackText(*list[0]), "French");
    EXPECT_EQ(LanguagePackText(*list[1]),
              "German (updated on " + platform::DateToStr(platform::EncodeDate(2024, 2, 1)) + ")");
    const struct {
        const char *Current;
        int Index;
    } cases[] = {{"de", 1}, {"DE_at", 1}, {"pt_BR", 2}, {"fr_FR", 0}, {"it", -1}, {"", -1}};
    // Matching ignores case and falls back from a region to its bare language: "DE_at" finds "de"
    // and "fr_FR" finds "fr", while "pt_BR" matches its own entry. A language without a pack gives
    // -1.
    for (const auto &c : cases)
        EXPECT_EQ(IndexOfCurrentLanguage(list, c.Current), c.Index) << c.Current;
}

namespace {

// The product's site over HTTPS with the version texts and language packs.
class UpdateDialogs : public ::testing::Test
{
protected:
    // German 1.0 is installed while the site lists German 2.0 plus French and Italian, so three
    // packs are on offer. The zips carry version 9.0 in info.txt, unlike the site's list, so a
    // test can tell which of the two a version was read from.
    void SetUp() override
    {
        S.ProductSite = QString::fromLatin1(Site.Base());
        S.LocaleFolder = Test.Dir.filePath("locale") + '/';
        writeFile(S.LocaleFolder + "de/info.txt", "Deutsch\n1.0\n");
        S.Languages->LoadFromDir(S.LocaleFolder);
        Site.On("version", "0.0.1");
        Site.On("version_release_date", "15.03.2009");
        Site.On("languages/versions", "de,Deutsch,2.0,01.02.2024\nfr,Francais,1.0,01.01.2024\n"
                                      "it,Italiano,1.0,01.01.2024\n");
        Catalogue = testsupport::compileCatalogue({{"Ok", "Va bene"}});
        for (const char *code : {"de", "fr", "it"})
            Site.On(std::string("languages/") + code + ".zip",
                    testsupport::zipBytes({{"LC_MESSAGES/default.mo", Catalogue}, {"info.txt", "x\n9.0\n"}}),
                    "application/zip");
        UseLanguage("de");
    }
    // The interface language outlives the fixture, so it is set back to English for the tests that
    // follow.
    void TearDown() override { UseLanguage("en"); }

    // The visible labels and buttons of the dialog.
    static int VisibleControls(const QWidget &dialog)
    {
        int count = 0;
        // The search covers nested children too. isVisibleTo asks whether a child would show along
        // with the dialog, so controls inside a hidden parent are not counted.
        for (const QWidget *child : dialog.findChildren<QWidget *>())
            count += (qobject_cast<const QLabel *>(child) || qobject_cast<const QPushButton *>(child))
                     && child->isVisibleTo(&dialog);
        return count;
    }

    testsupport::TestSettings Test;
    // Refers into Test, so Test has to be declared, and thereby constructed, before it.
    TSettings &S = *Test.Settings;
    FakeHttpServer Site{testsupport::Transport::Https};
    QByteArray Catalogue;
};

QStringList Items(const TfrmUpdatedLanguages &form)
{
    QStringList items;
    for (int i = 0; i < form.TntListBox1->count(); ++i)
        items << form.TntListBox1->item(i)->text();
    return items;
}

} // namespace

TEST_F(UpdateDialogs, NoNewerVersionLeavesFourControlsAtLeast300PixelsWide)
{
    TfrmUpdateInfo form(nullptr, S, 46000.25);
    EXPECT_FALSE(form.FetchFailed);
    EXPECT_FALSE(form.NewerAvailable);
    // A successful check stores the time passed in, including its fraction of a day, even when no
    // newer version was found.
    EXPECT_DOUBLE_EQ(S.LastAutocheckForUpdate, 46000.25);
    form.show();
    EXPECT_EQ(VisibleControls(form), 4);
    EXPECT_FALSE(form.Label1->isHidden() || form.Label2->isHidden()
                 || form.btnCheckForNewOrUpdatedLanguages->isHidden() || form.btnOk->isHidden());
    EXPECT_GE(form.width(), 300);
}

TEST_F(UpdateDialogs, ANewerVersionShowsItsTextsPlainAndABadDateAsDayZero)
{
    // This replaces the fixture's reply for the same path. The markup in the version must reach
    // the label as literal characters, hence the plain text format checked below.
    Site.On("version", "99.0.0 <i>beta</i>");
    Site.On("version_release_date", "15.3");
    TfrmUpdateInfo form(nullptr, S, 46000);
    ASSERT_TRUE(form.NewerAvailable);
    EXPECT_DOUBLE_EQ(form.NewReleaseDate, 0);
    EXPECT_EQ(form.Label4->text(), "99.0.0 <i>beta</i> (Released on " + platform::DateToStr(0) + ")");
    EXPECT_EQ(form.Label4->textFormat(), Qt::PlainText);
    EXPECT_TRUE(form.Label4->font().bold());
    EXPECT_TRUE(form.lblLink->text().contains(S.ProductSite + "de/"));
    EXPECT_TRUE(form.lblLinkChanges->text().contains(S.ProductSite + "de/history"));
    form.show();
    EXPECT_EQ(VisibleControls(form), 8);

    // Nothing from the site: the caller decides, the check date stays.
    Site.On("version", "", 500);
    // The form above has already stored its own time, so a distinct value is set to reveal a write
    // by the failed check.
    S.LastAutocheckForUpdate = 1;
    // The runner would show the dialog, so reaching it is itself a failure.
    const TUpdateInfoOutcome outcome = ShowUpdateInfo(nullptr, S, [](QDialog &) {
        ADD_FAILURE() << "shown";
        return 1;
    }, true);
    EXPECT_TRUE(outcome.FetchFailed);
    EXPECT_FALSE(outcome.Shown);
    EXPECT_DOUBLE_EQ(S.LastAutocheckForUpdate, 1);
}

TEST_F(UpdateDialogs, TheLanguageButtonOpensThePacksOrSaysThereAreNone)
{
    TfrmUpdateInfo form(nullptr, S);
    int opened = 0;
    // The runner takes the place of showing the dialog. Casting to a reference throws if a
    // different dialog arrives, so the type is checked as well.
    form.DialogRunner = [&](QDialog &dialog) {
        auto &languages = dynamic_cast<TfrmUpdatedLanguages &>(dialog);
        EXPECT_EQ(languages.GetCount(), 3);
        ++opened;
        return 1;
    };
    form.btnCheckForNewOrUpdatedLanguages->click();
    EXPECT_EQ(opened, 1);

    // The list is fetched again on each click. Version 1.0 equals the installed one, so nothing is
    // left to offer and a message appears in place of the dialog.
    Site.On("languages/versions", "de,Deutsch,1.0,01.02.2024\n"); // as installed
    TMessageDialogScript script{mrOk};
    form.btnCheckForNewOrUpdatedLanguages->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(script.Texts(), QStringList{GetUiText(326)});
}

TEST_F(UpdateDialogs, TheCurrentLanguageIsPreselectedAndSelectedPacksInstall)
{
    TfrmUpdatedLanguages form(nullptr, S);
    ASSERT_EQ(form.GetCount(), 3);
    EXPECT_TRUE(form.HasCurrentLanguage());
    QListWidget *list = form.TntListBox1;
    ASSERT_EQ(list->selectedItems().size(), 1);
    // The item keeps the language code in its user data, because its text is a display name.
    EXPECT_EQ(list->selectedItems()[0]->data(Qt::UserRole).toByteArray(), "de");
    EXPECT_TRUE(form.btnInstall->isEnabled());
    list->clearSelection();
    EXPECT_FALSE(form.btnInstall->isEnabled());

    // The first and the last entry (sorted by name); the one between stays.
    const QStringList before = Items(form);
    // Sorted by name the rows are French, German and Italian, so these two selections leave
    // German, the middle one.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    form.btnInstall->click();
    EXPECT_EQ(Items(form), QStringList{before[1]});
    EXPECT_EQ(form.GetCount(), 1);
    EXPECT_EQ(testsupport::readFile(S.LocaleFolder + "fr/LC_MESSAGES/default.mo"), Catalogue);
    EXPECT_EQ(testsupport::readFile(S.LocaleFolder + "it/LC_MESSAGES/default.mo"), Catalogue);
    EXPECT_EQ(S.Languages->GetCount(), 3); // read again from the folder
    // Version 9.0 comes from the info.txt inside the pack, not from the 1.0 in the site's list,
    // which shows that the installed files were read.
    EXPECT_EQ(S.Languages->GetItem(S.Languages->IndexOfCode("fr"))->Version, "9.0");
    // The remaining German row is not selected, so there is nothing to install.
    EXPECT_FALSE(form.btnInstall->isEnabled());

    // A pack whose catalogue does not load is reported and changes nothing.
    Site.On("languages/de.zip", testsupport::zipBytes({{"LC_MESSAGES/default.mo", "broken"}}), "application/zip");
    list->item(0)->setSelected(true);
    TMessageDialogScript script{mrOk};
    form.btnInstall->click();
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Type, mtError);
    EXPECT_EQ(form.GetCount(), 1);
    // The de folder itself exists from the set-up, so only the subfolder can show whether the
    // broken pack left something behind.
    EXPECT_FALSE(QFileInfo::exists(S.LocaleFolder + "de/LC_MESSAGES"));
}

TEST_F(UpdateDialogs, TheLanguagesAreShownOnlyWhenTheyHoldTheCurrentOne)
{
    int shown = 0;
    const TDialogRunner runner = [&](QDialog &) { return ++shown, 1; };
    // The last argument makes the dialog depend on the current language, here German, being among
    // the packs.
    EXPECT_TRUE(ShowUpdatedLanguages(nullptr, S, runner, true));
    Site.On("languages/versions", "fr,Francais,1.0,01.01.2024\n");
    EXPECT_FALSE(ShowUpdatedLanguages(nullptr, S, runner, true));
    // The same French-only list is shown once that condition is dropped.
    EXPECT_TRUE(ShowUpdatedLanguages(nullptr, S, runner, false));
    Site.On("languages/versions", "", 404);
    EXPECT_FALSE(ShowUpdatedLanguages(nullptr, S, runner, false));
    // Only the first and third calls ran the dialog; a failed fetch shows nothing even without the
    // condition.
    EXPECT_EQ(shown, 2);
}

TEST_F(UpdateDialogs, AFailedPackIsShownAndTheDialogStaysUsable)
{
    const QString site = S.ProductSite;
    struct Case {
        const char *What;
        // Each step is stored as a function so that it can run after the dialog has loaded its
        // list; the failure then hits the installation alone.
        std::function<void()> Break;
    };
    const Case cases[] = {
        {"the site answers 500", [&] { Site.On("languages/fr.zip", "", 500); }},
        {"the site is no longer there", [&] { S.ProductSite = QStringLiteral("https://127.0.0.1:1/"); }},
        {"plain HTTP", [&] { S.ProductSite = QString(site).replace(QStringLiteral("https:"), QStringLiteral("http:")); }},
        {"no zip", [&] { Site.On("languages/fr.zip", "not a zip", "application/zip"); }},
        {"an entry outside the pack",
         [&] {
             Site.On("languages/fr.zip", testsupport::zipBytes({{"../escaped.mo", Catalogue}}), "application/zip");
         }},
        {"a locale folder that cannot be made",
         [&] {
             // A regular file takes the place of a parent folder, so no folder can be created
             // beneath it.
             writeFile(Test.Dir.filePath("plain"), "x");
             S.LocaleFolder = Test.Dir.filePath("plain/locale") + '/';
         }},
    };
    const QString locale = S.LocaleFolder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // The fixture is set up once per test, not per row, so the site, folder and reply changed
        // by the previous row are restored here.
        S.ProductSite = site;
        S.LocaleFolder = locale;
        Site.On("languages/fr.zip", testsupport::zipBytes({{"LC_MESSAGES/default.mo", Catalogue}}), "application/zip");
        TfrmUpdatedLanguages form(nullptr, S);
        ASSERT_EQ(form.GetCount(), 3);
        const QStringList items = Items(form);
        QListWidget *list = form.TntListBox1;
        list->clearSelection();
        // The row is found by its code, so the test does not depend on the sort order.
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(list->item(row)->data(Qt::UserRole).toByteArray() == "fr");
        c.Break();
        {
            // The script lives only in this block, so the later, successful installation runs
            // without a prepared answer.
            TMessageDialogScript script{mrOk};
            // An exception must not escape from the button's handler: the failure has to arrive as
            // exactly one error message.
            EXPECT_NO_THROW(form.btnInstall->click());
            ASSERT_EQ(script.Requests().size(), 1u);
            EXPECT_EQ(script.Requests()[0].Type, mtError);
        }
        // The list and the selection both survive the failure, which is why the second click below
        // needs no new selection.
        EXPECT_EQ(Items(form), items);
        EXPECT_TRUE(form.btnInstall->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(locale + "fr"));
        EXPECT_FALSE(QFileInfo::exists(Test.Dir.filePath("escaped.mo")));

        // Mended, the same dialog installs the pack.
        S.ProductSite = site;
        S.LocaleFolder = locale;
        Site.On("languages/fr.zip", testsupport::zipBytes({{"LC_MESSAGES/default.mo", Catalogue}}), "application/zip");
        form.btnInstall->click();
        // French leaves the list once installed, so three packs become two.
        EXPECT_EQ(form.GetCount(), 2);
        EXPECT_EQ(testsupport::readFile(locale + "fr/LC_MESSAGES/default.mo"), Catalogue);
        // Every row expects no fr folder after its failed attempt, so the one just installed is
        // removed before the next row.
        QDir(locale + "fr").removeRecursively();
    }
}
