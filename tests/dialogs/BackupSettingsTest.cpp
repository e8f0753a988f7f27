// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SettingsCommands.h"
#include "dialogs/ufrmBackupSettings.h"

#include "TestSettings.h"
#include "TestSupport.h"
#include "foundation/Strings.h"
#include "foundation/ui/MessageDialog.h"
#include "platform/DelphiFormat.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Answers a file dialog with the file, or cancels it when empty.
int ChooseFile(QDialog &dialog, const QString &file)
{
    // The runner callbacks hand over a plain QDialog, so the cast checks that a file dialog really
    // came. Any other dialog fails the expectation and is answered Rejected, which lets the
    // command under test end instead of the test using a null pointer.
    auto *files = qobject_cast<QFileDialog *>(&dialog);
    EXPECT_NE(files, nullptr);
    if (!files || file.isEmpty())
        return QDialog::Rejected;
    files->selectFile(file);
    return QDialog::Accepted;
}

// The order matters to the caller: index 0 must be the configuration box, because the test treats
// it as the available one and loops over 1 to 4 as the boxes with nothing to restore.
QList<QCheckBox *> Boxes(const TfrmBackupSettings &form)
{
    return {form.cbtnRestoreConfiguration, form.cbtnRestoreLayouts, form.cbtnRestoreLocationFavorites,
            form.cbtnRestoreSearchConditions, form.cbtnRestoreDataTemplates};
}

} // namespace

// The folder holds a config.ini and a templates folder whose single file is not an .xmp. The
// readme must not count as a template, so that box has to show "(0 items)" like the ones whose
// data is missing altogether.
TEST(BackupSettingsDialog, OnlyConfigurationDisablesTheOtherBoxes)
{
    QTemporaryDir folder;
    writeFile(folder.filePath("config.ini"), "[Misc]\n");
    writeFile(folder.filePath("templates/readme.txt"), "no template");
    // QTemporaryDir::path() has no trailing slash, so one is added to pass the folder in the same
    // form as DataFolder, to which file names are appended directly.
    TfrmBackupSettings form(nullptr, folder.path() + '/');
    const QList<QCheckBox *> boxes = Boxes(form);
    EXPECT_TRUE(boxes[0]->isEnabled() && boxes[0]->isChecked());
    for (int i = 1; i < 5; ++i) {
        EXPECT_FALSE(boxes[i]->isEnabled()) << i;
        EXPECT_FALSE(boxes[i]->isChecked()) << i;
        EXPECT_TRUE(boxes[i]->text().contains("(0 items)")) << boxes[i]->text().toStdString();
    }
    EXPECT_TRUE(form.lstCommands->isHidden()); // nothing that runs programs differs
    EXPECT_EQ(form.windowTitle(), "Restore Settings");
    EXPECT_TRUE(form.btnHelp->isHidden());
    EXPECT_TRUE(form.btnOk->isEnabled());
    // With the other boxes disabled, unticking this one leaves nothing to restore, so OK goes off;
    // the second click ticks it again and OK must come back.
    boxes[0]->click();
    EXPECT_FALSE(form.btnOk->isEnabled());
    boxes[0]->click();
    EXPECT_TRUE(form.btnOk->isEnabled());

    // Nothing at all: only Cancel leaves.
    QTemporaryDir empty;
    TfrmBackupSettings none(nullptr, empty.path() + '/');
    EXPECT_FALSE(none.btnOk->isEnabled());
}

namespace {

// GoogleTest builds a new fixture for each test, so settings, data folder and output folder are
// not shared between tests. The seeded favourite and template are what a backup carries over.
class BackupAndRestore : public ::testing::Test
{
protected:
    // Adds the favourite "Rome" and the template trip.xmp, which the merge test later looks for in
    // another installation. BackupPath points to the temporary folder, so the file dialog opens
    // there.
    void SetUp() override
    {
        S.LoadFromIni();
        S.LocationFavorites->AddPosition(QStringLiteral("Rome"), 41.9, 12.5);
        writeFile(S.DataFolder + "templates/trip.xmp", "trip");
        S.BackupPath = Out.path();
    }

    testsupport::TestSettings Test;
    // Bound to the settings inside Test, which must stay declared above it, because members are
    // initialised in declaration order.
    TSettings &S = *Test.Settings;
    QTemporaryDir Out;
};

} // namespace

// Runs the question loop once round: the first file dialog gives taken.zip, the question about it
// is answered No, the dialog opens again and gives fresh.zip, and only that file is written.
TEST_F(BackupAndRestore, AnExistingBackupAnsweredNoAsksAgain)
{
    const QString taken = Out.filePath("taken.zip");
    writeFile(taken, "older backup");
    const QString fresh = Out.filePath("fresh.zip");
    QStringList asked;
    int stored = 0;
    // Holds the answer for the one question expected and records its text for the check below.
    TMessageDialogScript script{mrNo};
    const bool written = BackupSettings(nullptr, S, [&](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        // Recorded before the choice is made, so the size is 1 during the first run and 2 during
        // the second. The title check and the choice between the two files both depend on that.
        asked << files.directory().path();
        if (asked.size() == 1) {
            EXPECT_EQ(files.windowTitle(), "Backup Settings");
            EXPECT_TRUE(files.selectedFiles().value(0).endsWith("lodestamp_settings.zip"));
        }
        return ChooseFile(dialog, asked.size() == 1 ? taken : fresh);
    }, [&] { ++stored; });
    EXPECT_TRUE(written);
    EXPECT_EQ(asked, (QStringList{Out.path(), Out.path()}));
    // Exactly one question, naming taken.zip; fresh.zip does not exist yet and so raises none.
    EXPECT_EQ(script.Texts(), QStringList{platform::DelphiFormat(GetUiText(750), {taken})});
    EXPECT_EQ(readFile(taken), "older backup");
    // ZIP archives start with the letters PK, which shows that an archive was written without
    // unpacking it.
    EXPECT_TRUE(readFile(fresh).startsWith("PK"));
    // The callback runs once for the written backup, not once for each file dialog.
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(S.BackupPath, Out.path());

    // Cancel in the question ends it; so does Cancel in the file dialog.
    TMessageDialogScript cancel{mrCancel};
    EXPECT_FALSE(BackupSettings(nullptr, S, [&](QDialog &dialog) { return ChooseFile(dialog, taken); }));
    // The empty name makes ChooseFile answer Rejected, so this call ends before a question comes
    // up; the one scripted Cancel was for the call above.
    EXPECT_FALSE(BackupSettings(nullptr, S, [&](QDialog &dialog) { return ChooseFile(dialog, {}); }));
    EXPECT_EQ(readFile(taken), "older backup");
}

// Restores the fixture's backup into a second installation that has the favourite "Home" and a
// different trip.xmp. Favourites must end up as the union of both, and neither template may
// replace the other.
TEST_F(BackupAndRestore, RestoreMergesAndTheFolderIsGoneAfterwards)
{
    const QString zip = Out.filePath("lodestamp_settings.zip");
    S.BackupToFile(zip);

    // Another installation with a favourite and a template of its own.
    testsupport::TestSettings other;
    TSettings &O = *other.Settings;
    O.LoadFromIni();
    O.LocationFavorites->AddPosition(QStringLiteral("Home"), 47, 11);
    writeFile(O.DataFolder + "templates/trip.xmp", "my own trip");
    O.BackupPath = Out.path();

    // Filled inside the callback while the choice dialog exists, so that the unpacked folder can
    // still be looked up after RestoreSettings has returned.
    QString folder;
    int favoritesChanged = 0;
    TRestoreHooks hooks;
    hooks.FavoritesChanged = [&] { ++favoritesChanged; };
    // One callback serves both dialogs of a restore: the file dialog comes first and gets the zip,
    // then the choice dialog is recognised by its type and accepted or cancelled as asked.
    const auto restore = [&](bool accept) {
        return RestoreSettings(nullptr, O, [&](QDialog &dialog) {
            if (auto *choice = dynamic_cast<TfrmBackupSettings *>(&dialog)) {
                folder = choice->Folder();
                EXPECT_TRUE(QFileInfo(folder).isDir());
                // Leaves the configuration out, so this restore covers only the other kinds of
                // data.
                choice->cbtnRestoreConfiguration->setChecked(false);
                return accept ? int(mrOk) : int(mrCancel);
            }
            EXPECT_EQ(dialog.windowTitle(), "Restore Settings");
            return ChooseFile(dialog, zip);
        }, hooks);
    };

    // The cancelled run has to come first, since "Rome" would already be there after an accepted
    // one. A non-empty folder proves that the choice dialog was reached, and the folder must be
    // gone even after Cancel.
    EXPECT_FALSE(restore(false));
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(O.LocationFavorites->IndexOfName("Rome"), -1);

    EXPECT_TRUE(restore(true));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_GE(O.LocationFavorites->IndexOfName("Rome"), 0);
    EXPECT_GE(O.LocationFavorites->IndexOfName("Home"), 0);
    // The count spans both runs, so the cancelled one must not have called the hook.
    EXPECT_EQ(favoritesChanged, 1);
    // On a name clash the installation's own file keeps its name and content, and the one from the
    // backup is stored beside it as trip_1.xmp.
    EXPECT_EQ(readFile(O.DataFolder + "templates/trip.xmp"), "my own trip");
    EXPECT_EQ(readFile(O.DataFolder + "templates/trip_1.xmp"), "trip");

    // A file that is no backup is reported.
    writeFile(Out.filePath("broken.zip"), "not a zip");
    TMessageDialogScript script{mrOk};
    EXPECT_FALSE(RestoreSettings(nullptr, O, [&](QDialog &dialog) {
        return ChooseFile(dialog, Out.filePath("broken.zip"));
    }));
    // Stops the test when no message came, because the next line reads the first request.
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Type, mtError);
}

// The same settings object plays both machines: it takes the foreign values, is backed up, and
// gets its own values back before the restore. The list can therefore differ only in what is set
// here.
TEST_F(BackupAndRestore, TheBackupsProgramsAndCommandsAreListedAndComeOnlyTicked)
{
    // A backup from a machine where GPSBabel and ExifTool's extra arguments
    // are something else.
    const QString zip = Out.filePath("theirs.zip");
    S.GpsBabelPath = QStringLiteral("/tmp/<b>planted</b>.sh");
    S.AdditionalCommandsBefore = QStringLiteral("-if\r\n\"system('touch /tmp/owned')\"");
    S.UseAdditionalCommandsBefore = true;
    // An ordinary value that differs as well. It must not be listed, yet it comes along with the
    // configuration, so 120 turns into 180 at the end.
    S.ThumbnailSize = 180;
    S.BackupToFile(zip);
    S.GpsBabelPath = QStringLiteral("/usr/bin/gpsbabel");
    S.AdditionalCommandsBefore.clear();
    S.UseAdditionalCommandsBefore = false;
    S.ThumbnailSize = 120;

    QStringList listed;
    const bool restored = RestoreSettings(nullptr, S, [&](QDialog &dialog) {
        auto *choice = dynamic_cast<TfrmBackupSettings *>(&dialog);
        if (!choice)
            return ChooseFile(dialog, zip);
        QListWidget *list = choice->lstCommands;
        // isVisibleTo tells whether the list would show together with the dialog, whether or not
        // the dialog itself is on screen.
        EXPECT_TRUE(list->isVisibleTo(choice));
        EXPECT_TRUE(choice->lblCommands->isVisibleTo(choice));
        EXPECT_TRUE(list->isEnabled());
        for (int i = 0; i < list->count(); ++i) {
            listed << list->item(i)->text();
            // The backup's values as they stand, in the tool tip too.
            QTextDocument tip;
            // The tool tip is read as rich text. The path contains <b> tags, which would vanish
            // from the plain text unless they were escaped, so equal texts show that the value
            // appears literally.
            tip.setHtml(list->item(i)->toolTip());
            EXPECT_EQ(tip.toPlainText(), list->item(i)->text());
            EXPECT_EQ(list->item(i)->checkState(), Qt::Unchecked);
        }
        // Without the configuration there is nothing to tick.
        choice->cbtnRestoreConfiguration->click();
        EXPECT_FALSE(list->isEnabled());
        choice->cbtnRestoreConfiguration->click();
        EXPECT_TRUE(list->isEnabled());
        // An empty list has no item 0 to tick; the size check after the restore then reports the
        // failure.
        if (list->count() > 0)
            list->item(0)->setCheckState(Qt::Checked);
        return int(mrOk);
    });
    EXPECT_TRUE(restored);
    ASSERT_EQ(listed.size(), 3) << listed.join('\n').toStdString();
    EXPECT_EQ(listed[0], "[GpsBabel] Path: \"/tmp/<b>planted</b>.sh\" in place of \"/usr/bin/gpsbabel\"");
    // The stored value has a CR LF after -if, which the list shows as a written-out \n so that the
    // entry stays on one line.
    EXPECT_TRUE(listed[1].startsWith("[ExifTool] AdditionalCommandsBefore: \"-if\\n\"system"));
    EXPECT_TRUE(listed[2].startsWith("[ExifTool] UseAdditionalCommandsBefore: \"1\""));

    // The ticked one came with the configuration; the others stayed.
    EXPECT_EQ(S.ThumbnailSize, 180);
    EXPECT_EQ(S.GpsBabelPath, "/tmp/<b>planted</b>.sh");
    // Still the values set after the backup, because entries 1 and 2 were left unticked.
    EXPECT_TRUE(S.AdditionalCommandsBefore.isEmpty());
    EXPECT_FALSE(S.UseAdditionalCommandsBefore);
}
