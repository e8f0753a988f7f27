// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ExifToolUpdateRules.h"
#include "dialogs/SettingsCommands.h"
#include "dialogs/ufrmExifToolUpdate.h"

#include "ArchiveFixtures.h"
#include "FakeHttpServer.h"
#include "TestSettings.h"
#include "TestSupport.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "platform/DelphiFormat.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

using platform::DelphiFormat;
using testsupport::FakeHttpServer;
using testsupport::TarEntry;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Builds a feed entry for the rule tests without any server. The date is the same for all entries,
// and the history test passes a formatter that ignores it, so it never shows up in an expected
// text.
TExifToolVersionItem Release(const QByteArray &version, QStringList notes = {})
{
    TExifToolVersionItem item;
    item.Version = version;
    item.Date = 45000.5;
    item.Description = notes;
    item.DownloadUrl = "https://e.org/Image-ExifTool-" + version + ".tar.gz";
    return item;
}

// Paragraphs of the document, bold runs in "*...*".
QStringList Paragraphs(const QTextDocument &document)
{
    QStringList paragraphs;
    // A block without text has no fragments, so it still adds an empty string. The history test
    // relies on this to see the blank paragraphs between releases.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString text;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A fragment is a run of one character format, so the stars enclose exactly the bold
            // text, including a trailing space: "13.01 " in bold becomes "*13.01 *".
            text += fragment.charFormat().fontWeight() == QFont::Bold ? '*' + fragment.text() + '*' : fragment.text();
        }
        paragraphs << text;
    }
    return paragraphs;
}

} // namespace

TEST(ExifToolUpdateRules, StatusAndStatesByInstalledVersion)
{
    // An empty installed version reads as "not found" and makes every newest version an update. An
    // empty newest version means that the feed gave nothing, so there is no update to offer and
    // FeedRead is false.
    const struct {
        const char *Installed;
        const char *Newest;
        QString Text;
        bool Newer;
        bool FeedRead;
    } cases[] = {
        {"12.00", "13.01", DelphiFormat(GetUiText2(222), {"12.00", "13.01"}), true, true},
        {"13.01", "13.01", DelphiFormat(GetUiText2(223), {"13.01"}), false, true},
        {"13.10", "13.01", DelphiFormat(GetUiText2(223), {"13.10"}), false, true}, // 13.10 is the newer
        {"", "13.01", DelphiFormat(GetUiText2(222), {"not found", "13.01"}), true, true},
        {"12.00", "", DelphiFormat(GetUiText2(230), {"12.00"}), false, false},
    };
    for (const auto &c : cases) {
        const TExifToolUpdateStatus status = ExifToolUpdateStatus(c.Installed, c.Newest);
        EXPECT_EQ(status.Text, c.Text) << c.Installed << " " << c.Newest;
        EXPECT_EQ(status.Newer, c.Newer) << c.Installed;
        EXPECT_EQ(status.FeedRead, c.FeedRead) << c.Installed;
    }
    EXPECT_EQ(ExifToolUpdateStatus("12.00", "13.01").InstallNewestCaption, "Install Version 13.01");

    // "Install Selected": a listed version other than the installed one.
    EXPECT_FALSE(ExifToolUpdateStates(false, 3, "13.01", "13.01").InstallSelectedEnabled);
    EXPECT_TRUE(ExifToolUpdateStates(false, 3, "12.00", "13.01").InstallSelectedEnabled);
    // With nothing installed, the selected release cannot be the installed one, so it may be
    // installed.
    EXPECT_TRUE(ExifToolUpdateStates(false, 3, "12.00", "").InstallSelectedEnabled);
    // No releases, hence no selection: the list itself is disabled.
    EXPECT_FALSE(ExifToolUpdateStates(false, 0, "", "13.01").ListEnabled);
    const TExifToolUpdateStates installing = ExifToolUpdateStates(true, 3, "12.00", "13.01");
    // The four states are joined with "or", so the check passes only if every one of them is off
    // while an installation runs.
    EXPECT_FALSE(installing.ControlsEnabled || installing.ListEnabled || installing.InstallSelectedEnabled
                 || installing.OkEnabled);
}

TEST(ExifToolUpdateRules, ReleaseLookAndConfirmation)
{
    // Row 0 and the installed version are bold. The installed one is green at the top of the list
    // and red further down, but a selected row keeps the normal colour. At index 0 the installed
    // note wins over the newest note. A running installation turns the row grey.
    const struct {
        int Index;
        const char *Version;
        const char *Installed;
        bool Selected, Installing;
        bool Bold;
        TReleaseColour Colour;
        QString Note;
    } cases[] = {
        {0, "13.01", "13.01", false, false, true, TReleaseColour::Green, "(Installed Version)"},
        {0, "13.01", "12.00", false, false, true, TReleaseColour::Normal, "(Newest Available Version)"},
        {2, "12.00", "12.00", false, false, true, TReleaseColour::Red, "(Installed Version)"},
        {2, "12.00", "12.00", true, false, true, TReleaseColour::Normal, "(Installed Version)"},
        {1, "12.50", "12.00", false, true, false, TReleaseColour::Grey, ""},
        {1, "12.50", "", false, false, false, TReleaseColour::Normal, ""},
    };
    for (const auto &c : cases) {
        const TReleaseLook look = ReleaseLook(c.Index, c.Version, c.Installed, c.Selected, c.Installing);
        EXPECT_EQ(look.Bold, c.Bold) << c.Index << c.Version;
        EXPECT_EQ(look.Colour, c.Colour) << c.Index << c.Version;
        EXPECT_EQ(look.Note, c.Note) << c.Index << c.Version;
    }
    const QList<TExifToolVersionItem> releases{Release("13.01"), Release("12.50")};
    // Index 0 is the newest release and needs no question; the one below it does.
    EXPECT_FALSE(NeedsOlderReleaseConfirmation(releases, 0));
    EXPECT_TRUE(NeedsOlderReleaseConfirmation(releases, 1));
    // A missing program counts as older than even 0.1, while equal versions are not older than
    // each other.
    EXPECT_TRUE(IsOlderExifTool("", "0.1"));
    EXPECT_FALSE(IsOlderExifTool("13.01", "13.01"));
}

TEST(ExifToolUpdateRules, HistoryAsEscapedRtfReadBackAsPlainText)
{
    // The notes mix HTML tags, an entity, umlauts and RTF control words, so that both the HTML
    // clean-up and the RTF escaping have something to get wrong.
    const QList<TExifToolVersionItem> releases{
        Release("13.01", {"Added <b>Größe</b> &amp; more", "Fixed {\\b injected} \\par braces"}),
        Release("12.50", {"Only one"}), Release("12.00", {"Installed"}), Release("11.00", {"Old"})};
    // A fixed date text keeps the expected output independent of the locale.
    const auto date = [](TDateTime) { return QStringLiteral("1/2/2023 12:00:00"); };

    // From the newest down to the installed version; the installed alone.
    QList<THistoryEntry> entries = HistoryEntries(releases, 0, "12.00", date);
    // Starting at 13.01 with 12.00 installed gives 13.01 and 12.50; the installed release ends the
    // range and is not part of it.
    ASSERT_EQ(entries.size(), 2);
    // The tags are dropped and "&amp;" is decoded, but braces and backslashes stay in the lines as
    // they are. Escaping them is left to BuildHistoryRtf.
    EXPECT_EQ(entries[0].Lines, (QStringList{"Added Größe & more", "Fixed {\\b injected} \\par braces"}));
    EXPECT_EQ(HistoryEntries(releases, 2, "12.00", date).size(), 1);
    // 11.00 lies below the installed 12.00, so there is no range to walk and it stands alone.
    EXPECT_EQ(HistoryEntries(releases, 3, "12.00", date).size(), 1);
    EXPECT_EQ(HistoryEntries(releases, 0, "", date).size(), 4); // nothing installed: every release

    const QByteArray rtf = BuildHistoryRtf({entries[1]});
    // The whole byte sequence is compared, so a change to the header, the bullet or the spacing
    // fails here even if the reader would still accept it.
    EXPECT_EQ(rtf, "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031\\deflangfe1031\\deftab708{\\fonttbl{\\f0\\fswiss\\fprq2"
                   "\\fcharset0 Tahoma;}{\\f1\\froman\\fprq2\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset2 Symbol;}}"
                   "{\\*\\generator Msftedit 5.41.15.1515;}\\viewkind4\\uc1\\pard\\lang2057\\fs20"
                   "\\b\\f0 12.50 \\b0(1/2/2023 12:00:00)\\par\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2"
                   "\\pnindent0{\\pntxtb\\'B7}}\\fi-142\\li284 Only one\\f1\\par\\pard\\par\r\n}");

    QTextDocument document;
    // Writing and reading back shows that the escaping holds: the note with "{\\b injected}" must
    // return as text, neither as bold nor as a paragraph break.
    ReadHistoryRtf(BuildHistoryRtf(entries), document);
    // Each release ends with two \par: the first closes its last bullet, the second leaves the
    // empty paragraph.
    EXPECT_EQ(Paragraphs(document), (QStringList{"*13.01 *(1/2/2023 12:00:00)",
                                                 QString::fromUtf8("\u2022 Added Größe & more"),
                                                 "\u2022 Fixed {\\b injected} \\par braces", "",
                                                 "*12.50 *(1/2/2023 12:00:00)", "\u2022 Only one", ""}));
    // RTF measures in twips, 1440 to the inch, which is 15 to a pixel at 96 dpi. The 284 of \li
    // thus becomes about 18.93 pixels, and the -142 of \fi about -9.47, which pulls the bullet out
    // to the left.
    EXPECT_NEAR(document.begin().next().blockFormat().leftMargin(), 284 / 15.0, 0.01);
    EXPECT_NEAR(document.begin().next().blockFormat().textIndent(), -142 / 15.0, 0.01);
    // The heading comes before the indent is set and must stay at the margin.
    EXPECT_NEAR(document.begin().blockFormat().leftMargin(), 0, 0.01);
}

namespace {

// The installed ExifTool (a script that prints its version), the release
// feed and the HTTPS release site with the archives and their checksums.
class ExifToolUpdateDialog : public ::testing::Test
{
protected:
    // Each test starts with 12.00 installed and 13.01 as the newest release in the feed. The URLs
    // are set here because the addresses of the servers are known only once they run.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Tools = FDir.filePath("data/tools");
        Install("12.00");
        Runner.FeedUrl = Feed.Base() + "rss.xml";
        Runner.ChecksumsUrl = Site.Base() + "checksums.txt";
        ServeFeed({"13.01", "12.50", "12.00", "11.00"});
        // The packed script prints 13.01, so asking the installed program for its version
        // afterwards proves that the file from the archive is in place.
        const QByteArray archive = testsupport::tarGz({
            {"Image-ExifTool-13.01/exiftool", "#!/usr/bin/perl -w\nprint \"13.01\\n\";\n", TarEntry::File, 0755},
            {"Image-ExifTool-13.01/lib/Image/ExifTool.pm", "1;\n"},
        });
        // Only 13.01 has an archive; the other listed releases cannot be downloaded from this
        // site.
        Site.On("Image-ExifTool-13.01.tar.gz", archive, "application/gzip");
        // The digest is taken from the very bytes served, so the checksum matches until a test
        // replaces this answer.
        Site.On("checksums.txt",
                "SHA256(Image-ExifTool-13.01.tar.gz)= "
                    + QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex().toStdString() + "\n");
    }

    // Puts a program in place directly, without the dialog, and points Runner to it. Tests call it
    // again to start from another version.
    void Install(const QByteArray &version)
    {
        // The doubled backslash leaves "\n" in the script for Perl to interpret, so the program
        // prints the version followed by a line break.
        writeFile(Tools + "/exiftool", "#!/usr/bin/perl\nprint \"" + version + "\\n\";\n");
        // The script is run as a program and so needs the execute bit.
        QFile::setPermissions(Tools + "/exiftool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Runner.SetPath(Tools + "/exiftool");
    }

    // Lists the versions in the order given, which the tests expect to be newest first. The
    // enclosures point to Site, so the feed and the archives come from different servers.
    void ServeFeed(const QList<QByteArray> &versions)
    {
        std::string items;
        for (const QByteArray &v : versions)
            items += "<item><title>Version " + v.toStdString() + "</title><description><![CDATA[<ul><li>Notes of "
                     + v.toStdString() + "</ul>]]></description><pubDate>Sat, 10 Apr 2010 02:24:00 GMT</pubDate>"
                     + "<enclosure url=\"" + Site.Base().toStdString() + "Image-ExifTool-" + v.toStdString()
                     + ".tar.gz\" length=\"100\"/></item>";
        Feed.On("rss.xml", "<rss><channel><title>ExifTool Updates</title>" + items + "</channel></rss>");
    }

    // Declared first and therefore destroyed last, so the folder outlasts the servers and Runner.
    QTemporaryDir FDir;
    QString Tools;
    FakeHttpServer Feed;
    FakeHttpServer Site{testsupport::Transport::Https};
    // Runner starts without a path; Install sets it.
    TExifTool Runner{QString(), 1252};
};

} // namespace

TEST_F(ExifToolUpdateDialog, AnOlderProgramOffersTheNewestAndItsHistory)
{
    TfrmExifToolUpdate form(nullptr, Runner, Tools);
    EXPECT_EQ(form.lblExifToolUpdateInfo->text(), DelphiFormat(GetUiText2(222), {"12.00", "13.01"}));
    // The form is never shown, so isVisible() would be false for every control. isHidden() tells
    // only what was hidden explicitly.
    EXPECT_FALSE(form.cbtnIgnoreCurrentUpdateVersion->isHidden());
    EXPECT_FALSE(form.btnInstallCurrentVersion->isHidden());
    EXPECT_EQ(form.btnInstallCurrentVersion->text(), "Install Version 13.01");
    EXPECT_FALSE(form.DetailsShown());
    form.acShowDetails->trigger();
    EXPECT_TRUE(form.DetailsShown());
    EXPECT_EQ(form.ListBox1->count(), 4);
    EXPECT_EQ(form.ListBox1->currentRow(), 0);
    // Row 0 is 13.01, which differs from the installed 12.00.
    EXPECT_TRUE(form.btnInstall->isEnabled());
    // The newest entry's history reaches down to the installed version.
    const QString history = form.RichEdit1->toPlainText();
    EXPECT_TRUE(history.contains("Notes of 13.01") && history.contains("Notes of 12.50"));
    EXPECT_FALSE(history.contains("Notes of 12.00"));
    form.ListBox1->setCurrentRow(2); // the installed one
    EXPECT_FALSE(form.btnInstall->isEnabled());
    // For the installed release the history holds its own notes and nothing else.
    EXPECT_EQ(form.RichEdit1->toPlainText().count("Notes of"), 1);

    // An older release is installed only after a Yes.
    form.ListBox1->setCurrentRow(3);
    {
        // The script answers the message boxes while it is in scope and records their texts. With
        // No the version must remain 12.00.
        TMessageDialogScript script{mrNo};
        form.btnInstall->click();
        EXPECT_EQ(script.Texts(), QStringList{GetUiText2(232)});
    }
    EXPECT_EQ(Runner.GetInstalledVersion(), "12.00");

    // The box stands for the newest version only: 13.01 ticks it, while 12.50 leaves it clear, and
    // the version read back is then empty.
    form.SetIgnoredVersion("13.01");
    EXPECT_TRUE(form.cbtnIgnoreCurrentUpdateVersion->isChecked());
    EXPECT_EQ(form.GetIgnoredVersion(), "13.01");
    form.SetIgnoredVersion("12.50");
    EXPECT_EQ(form.GetIgnoredVersion(), "");
}

TEST_F(ExifToolUpdateDialog, UpToDateOrWithoutFeedNothingIsOffered)
{
    Install("13.01");
    {
        // The form reads the feed when it is constructed, so the changed feed answer below needs a
        // second form.
        TfrmExifToolUpdate form(nullptr, Runner, Tools);
        EXPECT_EQ(form.lblExifToolUpdateInfo->text(), DelphiFormat(GetUiText2(223), {"13.01"}));
        EXPECT_TRUE(form.cbtnIgnoreCurrentUpdateVersion->isHidden());
        EXPECT_TRUE(form.btnInstallCurrentVersion->isHidden());
        EXPECT_FALSE(form.btnShowDetails->isHidden());
        EXPECT_FALSE(form.btnInstall->isEnabled()); // the newest is the installed one
        EXPECT_TRUE(form.btnCancel->isHidden());
        // Escape closes with OK's result.
        form.reject();
        EXPECT_EQ(form.result(), mrOk);
    }
    Feed.On("rss.xml", "gone", 404);
    TfrmExifToolUpdate form(nullptr, Runner, Tools);
    EXPECT_EQ(form.lblExifToolUpdateInfo->text(),
              DelphiFormat(GetUiText2(230), {"13.01"}).replace("\r\n", "\n"));
    EXPECT_TRUE(form.btnShowDetails->isHidden());
    EXPECT_EQ(form.ListBox1->count(), 0);
}

TEST_F(ExifToolUpdateDialog, InstallingTheNewestThroughTheActionStoresTheIgnoredVersion)
{
    testsupport::TestSettings test;
    TSettings &settings = *test.Settings;
    // The data folder must be the parent of Tools, so that the action installs over the program
    // Runner uses.
    settings.DataFolder = FDir.filePath("data") + '/';
    settings.IgnoreUpdateVersion = "12.50";
    TMessageDialogScript script{mrOk};
    bool opened = false;
    // The callback takes the place of the modal loop. The click runs the installation to its end,
    // so the result can be returned straight away.
    const int result = RunExifToolUpdate(nullptr, Runner, settings, [&](QDialog &dialog) {
        auto &form = dynamic_cast<TfrmExifToolUpdate &>(dialog);
        opened = true;
        // 12.50 is ignored but is no longer the newest, so the box starts clear.
        EXPECT_FALSE(form.cbtnIgnoreCurrentUpdateVersion->isChecked());
        form.btnInstallCurrentVersion->click();
        return form.result();
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(script.Texts(), QStringList{DelphiFormat(GetUiText2(231), {"13.01"})});
    EXPECT_EQ(Runner.Path(), Tools + "/exiftool");
    EXPECT_EQ(Runner.GetInstalledVersion(), "13.01");
    // The replaced program is kept in exiftool.bak, byte for byte as Install wrote it.
    EXPECT_EQ(readFile(Tools + "/exiftool.bak/exiftool"), "#!/usr/bin/perl\nprint \"12.00\\n\";\n");
    EXPECT_EQ(settings.IgnoreUpdateVersion, "13.01"); // the newest is the ignored one now

    // A failed installation shows why and keeps the dialog open.
    Install("12.00");
    // The line has the right form and length for a SHA-256 digest but does not match the archive,
    // so the installation fails at the check.
    Site.On("checksums.txt", "SHA256(Image-ExifTool-13.01.tar.gz)= " + std::string(64, '0') + "\n");
    TfrmExifToolUpdate form(nullptr, Runner, Tools);
    TMessageDialogScript failure{mrOk};
    form.btnInstallCurrentVersion->click();
    ASSERT_EQ(failure.Requests().size(), 1u);
    EXPECT_EQ(failure.Requests()[0].Type, mtError);
    // A result of 0 is what a dialog has before it is closed, and OK is enabled again after having
    // been off during the installation.
    EXPECT_EQ(form.result(), 0);
    EXPECT_TRUE(form.btnOk->isEnabled());
    EXPECT_EQ(Runner.GetInstalledVersion(), "12.00");
}
