// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a record as a data template through Debian's ExifTool, and the
// template manager's new-template path.
#include "dialogs/ufrmDataTemplates.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "dialogs/ufrmEditLocation.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"

#include "common/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Saves a record as an XMP template through the real ExifTool and reads it back, then drives the
// template manager on a temporary data folder. The saving test answers two modal dialogs in a row,
// first the field selection and then the name. The manager tests replace the editor with a
// callback that notes its title, so no editor has to be operated. Files on disk are checked as
// well as the list.
TEST(DataTemplates, SavedTemplateHoldsExactlyTheChosenFields)
{
    // Without the tool the test is skipped, not failed.
    if (!QFile::exists(QStringLiteral("/usr/bin/exiftool")))
        GTEST_SKIP() << "ExifTool is not installed";
    QTemporaryDir dir;
    TimageData record;
    record.SetItemValue(fiCity, TVariant(QStringLiteral("Bern")));
    record.SetItemValue(fiCountry, TVariant(QStringLiteral("Switzerland")));
    record.SetItemValue(fiCountryCode, TVariant(QStringLiteral("CHE")));
    record.SetItemValue(fiHeadline, TVariant(QStringLiteral("not chosen")));

    // Set up before the save call, because that call blocks in its modal dialogs and the test
    // cannot act until it returns.
    testsupport::answerNextModal([](QWidget *widget) {
        auto *fields = qobject_cast<TfrmEditDataSelectFields *>(widget);
        if (!fields)
            return false;
        fields->FieldBoxes.at(fiCity)->click();
        // Only the country is clicked; its code has to come along without a click of its own.
        fields->FieldBoxes.at(fiCountry)->click();
        // The handler for the name dialog must be in place before accept() below, since that
        // dialog follows while the save call is still running.
        testsupport::answerNextModal([](QWidget *next) {
            auto *name = qobject_cast<TfrmSaveTemplate *>(next);
            if (!name)
                return false;
            // The slash and the colon cannot stay in the file name, so the template is expected as
            // a_b_c.xmp.
            name->edName->setText(QStringLiteral("a/b:c"));
            name->btnOk->click();
            return true;
        });
        fields->accept();
        return true;
    });
    ASSERT_TRUE(SaveImageDataAsTemplate(nullptr, record, dir.filePath(QStringLiteral("config.ini")),
                                        dir.path() + QLatin1Char('/'), QStringLiteral("/usr/bin/exiftool")));
    const QString path = dir.filePath(QStringLiteral("templates/a_b_c.xmp"));
    ASSERT_TRUE(QFile::exists(path));
    TimageData back;
    back.LoadFromXmpFile(path);
    EXPECT_EQ(back.GetItemValue(fiCity).AsText(), QStringLiteral("Bern"));
    EXPECT_EQ(back.GetItemValue(fiCountry).AsText(), QStringLiteral("Switzerland"));
    EXPECT_EQ(back.GetItemValue(fiCountryCode).AsText(), QStringLiteral("CHE")); // follows the country
    // The headline is set in the record but its box was not clicked, so it must not reach the
    // file.
    EXPECT_TRUE(back.IsItemEmpty(fiHeadline));
}

TEST(DataTemplates, NewTemplateIsProposedUnderAFreeNameAndCancelWritesNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("templates"));
    QDir().mkpath(folder);
    for (const char *name : {"Noname.xmp", "Noname_2.xmp"})
        testsupport::writeFile(QDir(folder).filePath(QLatin1String(name)), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    TEditLocationSettings settings;
    settings.DataFolder = dir.path() + QLatin1Char('/');
    TfrmTemplatesEdit manager(nullptr, settings);
    EXPECT_EQ(manager.lbTemplates->count(), 2);
    QString title;
    // Stands in for running the editor: it keeps the title and returns at once, and the file count
    // below shows that nothing was saved.
    manager.OnRunEditor = [&title](QDialog &editor) {
        title = editor.windowTitle();
        return 2;
    };
    // An empty name asks for a new template. Noname and Noname_2 are taken, so the title must
    // propose Noname_3.
    manager.EditTemplate(QString());
    EXPECT_EQ(title, QStringLiteral("Edit Template - Noname_3"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

TEST(DataTemplates, ManagerListTakesEnterAsEditAndDeleteAsDelete)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("templates"));
    QDir().mkpath(folder);
    for (const char *name : {"Beach.xmp", "Harbour.xmp"})
        testsupport::writeFile(QDir(folder).filePath(QLatin1String(name)), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    TEditLocationSettings settings;
    settings.DataFolder = dir.path() + QLatin1Char('/');
    TfrmTemplatesEdit manager(nullptr, settings);
    int closed = 0;
    // Counts each closing of the manager, so an Enter that reached its OK button would show up
    // here.
    QObject::connect(&manager, &QDialog::finished, [&closed] { ++closed; });
    QStringList edited;
    manager.OnRunEditor = [&edited](QDialog &editor) {
        edited << editor.windowTitle();
        return 2;
    };
    // Row 1 is Harbour, as the list has Beach first.
    manager.lbTemplates->setCurrentRow(1);
    // Enter edits the selected template and does not press OK.
    QTest::keyClick(manager.lbTemplates, Qt::Key_Return);
    // Qt reports the keypad's Enter as a key of its own, so it is tested apart from Return.
    QTest::keyClick(manager.lbTemplates, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(edited, QStringList({"Edit Template - Harbour", "Edit Template - Harbour"}));
    EXPECT_EQ(closed, 0);

    // Delete asks first; No keeps the file, Yes removes it.
    TMessageDialogScript script{mrNo, mrYes};
    QTest::keyClick(manager.lbTemplates, Qt::Key_Delete);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("Harbour.xmp"))));
    QTest::keyClick(manager.lbTemplates, Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Harbour.xmp"))));
    // Both presses must have asked, the refused one included.
    EXPECT_EQ(script.Requests().size(), 2u);
    // Stops here if the count is wrong, because the next line needs a current item; after the
    // deletion the selection has to move to Beach.
    ASSERT_EQ(manager.lbTemplates->count(), 1);
    EXPECT_EQ(manager.lbTemplates->currentItem()->text(), QStringLiteral("Beach"));
    EXPECT_EQ(closed, 0);
}
