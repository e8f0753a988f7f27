// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ufrmSetColumnsAndCaptions.h"

#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageInfoFields.h"
#include "platform/IniFile.h"
#include "settings/ImageInfoFieldSets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace {

// Runs the dialog for columns, thumbnails and hints on settings held by a fixture, without showing
// it. The form works directly on the fixture's field sets and values through the pointers in
// "settings", so the tests can see a change at once, before the dialog is accepted or rejected.
// Names for templates come from a queue and message boxes from a script. The fixture must outlive
// the form, so each test declares it first.
struct TColumnsFixture {
    TColumnsFixture()
    {
        SetDefaultImageInfoFields(sets[0], sets[1], sets[2], sets[3], sets[4]);
        sets[4].SetEnabled(true);
        // Takes the addresses of the members, so a fixture must not be copied or moved.
        settings = {&sets[0], &sets[1], &sets[2], &sets[3], &sets[4], &size, &caption, &layoutName,
                    dir.filePath("config.ini")};
    }
    std::unique_ptr<TfrmSetColumnsAndCaptions> Open()
    {
        auto form = std::make_unique<TfrmSetColumnsAndCaptions>(nullptr, settings);
        // Set after construction, so only changes made later are counted.
        form->OnChange = [this](TfrmSetColumnsAndCaptions *) { ++changes; };
        return form;
    }
    // One byte for each field in its present order, so that two orders can be compared as a whole.
    QByteArray Order(int set) const
    {
        QByteArray order;
        for (int i = 0; i < sets[set].GetCount(); ++i)
            order += char(sets[set].GetField(i)->GetFieldId());
        return order;
    }
    QTemporaryDir dir;
    TImageInfoFields sets[5];
    int size = 120;
    bool caption = true;
    QString layoutName;
    TColumnsAndCaptionsSettings settings;
    int changes = 0;
};

std::function<bool(QString &)> answers(std::deque<QString> *names)
{
    // Holds a pointer to the queue, so a test can refill it later without setting AskName again.
    // An empty queue answers false, as if no name were given.
    return [names](QString &name) {
        if (names->empty())
            return false;
        name = names->front();
        names->pop_front();
        return true;
    };
}

} // namespace

TEST(ColumnsAndCaptions, HintListsMoveAndKeepTheNameRow)
{
    TColumnsFixture f;
    auto form = f.Open();
    form->SetActivePage(2);
    form->pcHints->setCurrentIndex(2);
    QListWidget *map = form->lbHintsMap;
    // Row 0 is the "Name" row, which stands for the whole set being enabled; the fields begin at
    // row 1.
    EXPECT_EQ(map->item(0)->checkState(), Qt::Checked);
    map->setCurrentRow(0);
    EXPECT_FALSE(form->findChild<QPushButton *>("btnHintsMapDown")->isEnabled());
    map->setCurrentRow(1);
    // The first field can't move above the "Name" row.
    EXPECT_FALSE(form->findChild<QPushButton *>("btnHintsMapUp")->isEnabled());
    const int first = f.sets[4].GetField(0)->GetFieldId();
    // Takes the field from row 1 to the last row: with 5 rows, three moves lead to row 4.
    for (int i = 1; i < map->count() - 1; ++i)
        form->OnUpOrDown(false);
    EXPECT_EQ(map->currentRow(), map->count() - 1);
    EXPECT_GT(f.changes, 0);
    EXPECT_EQ(f.layoutName, "");
    form->accept();
    EXPECT_EQ(f.sets[4].GetField(f.sets[4].GetCount() - 1)->GetFieldId(), first);
    EXPECT_TRUE(f.sets[4].IsEnabled());
}

TEST(ColumnsAndCaptions, CancelRestoresEverything)
{
    TColumnsFixture f;
    const QByteArray before = f.Order(0);
    auto form = f.Open();
    form->SetActivePage(0);
    form->lbListViewColumns->setCurrentRow(3);
    form->OnUpOrDown(true);
    form->OnCheckOrUncheckAll(true);
    form->tbThumbnailSize->setValue(180);
    form->cbtnShowThumbnailCaption->setChecked(false);
    form->SetActivePage(1);
    form->acAddOrRemoveGroupExecute();
    // The changes have reached the settings while the dialog is still open, so reject has
    // something to undo.
    EXPECT_NE(f.Order(0), before);
    EXPECT_EQ(f.size, 180);
    form->reject();
    EXPECT_EQ(f.Order(0), before);
    EXPECT_EQ(f.size, 120);
    EXPECT_TRUE(f.caption);
    // The group mark set on page 1 is undone too, not only the page shown first.
    EXPECT_FALSE(f.sets[1].GetField(0)->GroupStart);
}

TEST(ColumnsAndCaptions, TemplatesSaveChooseAndRemove)
{
    TColumnsFixture f;
    auto form = f.Open();
    EXPECT_EQ(form->coTemplates->currentIndex(), -1);
    EXPECT_FALSE(form->btnRemove->isEnabled());
    form->tbThumbnailSize->setValue(160);
    // The blank name and "Wide_2" are each refused with a message; an ending like _2 is kept for
    // continuation keys. The third name is accepted with its blanks trimmed.
    std::deque<QString> names = {"  ", "Wide_2", "  Wide  "};
    form->AskName = answers(&names);
    {
        TMessageDialogScript script({mrOk, mrOk});
        form->btnSaveClick();
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_EQ(script.Texts().at(0), "The name of the template may not be empty.");
    }
    EXPECT_EQ(f.layoutName, "Wide");
    EXPECT_EQ(form->coTemplates->currentText(), "Wide");
    EXPECT_TRUE(form->btnRemove->isEnabled());

    // Saving under the same name in other case asks to replace.
    names = {"wide"};
    {
        // Cancel keeps the existing template. If another name were asked for, the queue would be
        // empty.
        TMessageDialogScript script({mrCancel});
        form->btnSaveClick();
        ASSERT_EQ(script.Texts().size(), 1);
        EXPECT_TRUE(script.Texts().first().startsWith("The name \"wide\" exists already."));
    }

    // The default layout, then the template again: size and selection follow.
    form->coTemplatesClick(0);
    EXPECT_EQ(f.size, 120);
    // "#" is the stored name of the default layout, which is entry 0 of the box.
    EXPECT_EQ(f.layoutName, "#");
    form->coTemplatesClick(1);
    EXPECT_EQ(f.size, 160);
    EXPECT_EQ(form->tbThumbnailSize->value(), 160);
    EXPECT_EQ(form->coTemplates->currentText(), "Wide");

    // Remove deletes the key and its continuations.
    platform::IniFile ini(f.settings.ConfigFileName, platform::IniFile::Mode::WriteThrough);
    // Adds a continuation key by hand, as a long template would have one.
    ini.WriteString("Files\\Layout\\Templates", "Wide_2", "00");
    {
        TMessageDialogScript script({mrOk});
        form->btnRemoveClick();
        EXPECT_EQ(script.Texts().first(), "Delete Template \"Wide\"?");
    }
    // No key may be left, neither "Wide" nor "Wide_2"; the box keeps only the default layout.
    EXPECT_TRUE(ini.keys("Files\\Layout\\Templates").isEmpty());
    EXPECT_EQ(form->coTemplates->count(), 1);
}

TEST(ColumnsAndCaptions, GetFromOtherHintsAndCheckAll)
{
    TColumnsFixture f;
    // The two sets differ in preview flag, first field and enabled state, so it shows which of
    // these are copied.
    f.sets[2].SetShowThumbnail(true);
    f.sets[3].SetShowThumbnail(false);
    f.sets[3].SetEnabled(true);
    f.sets[3].MoveField(fiCity, 0);
    f.sets[3].SetFieldVisible(fiCity, true);
    f.layoutName = "#";
    auto form = f.Open();
    EXPECT_EQ(form->coTemplates->currentIndex(), 0);
    form->SetActivePage(2);
    form->pcHints->setCurrentIndex(0);
    form->btnHintsReportGetFromThumbnails->click();
    EXPECT_EQ(f.sets[2].GetField(0)->GetFieldId(), fiCity);
    EXPECT_TRUE(f.sets[2].IsEnabled());
    EXPECT_TRUE(f.sets[2].GetShowThumbnail()); // keeps its own preview flag
    // Item 1 is the first field, because item 0 is the "Name" row.
    EXPECT_EQ(form->lbHintsReport->item(1)->text(), f.sets[2].GetField(0)->GetCaption());
    // Copying from another hint list doesn't report a change and keeps the chosen template, unlike
    // the unchecking below.
    EXPECT_EQ(f.changes, 0);
    EXPECT_EQ(f.layoutName, "#");

    // "None" unchecks the "Name" row as well.
    form->OnCheckOrUncheckAll(false);
    EXPECT_FALSE(f.sets[2].IsEnabled());
    EXPECT_EQ(f.sets[2].GetVisibleCount(), 0);
    EXPECT_EQ(f.changes, 1);
    // A change by hand no longer matches the chosen layout, so the box shows no selection.
    EXPECT_EQ(form->coTemplates->currentIndex(), -1);
}
