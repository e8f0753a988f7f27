// SPDX-License-Identifier: GPL-3.0-or-later
// Very long values (a title of tens of thousands of characters, hundreds of
// keywords): the editor and the field choice keep their size, the values
// travel whole through the editor, its history, Copy Data and the save.
#include "WindowJourneySupport.h"

#include "dialogs/FieldControls.h"
#include "dialogs/ufrmEditDataSelectFields.h"
#include "dialogs/ufrmEditLocation.h"
#include "foundation/ui/MessageDialog.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

using windowjourney::WindowJourney;

namespace {

// Wider than any screen the tests run on.
constexpr int TooWide = 2000;
// The history section of the title (its display position).
const QString TitleHistory = QStringLiteral("Edit\\History\\24");

} // namespace

// The title is longer than a line edit holds by default; an earlier session
// left a title as long in the field's history.
TEST_F(WindowJourney, LongTitleKeepsTheEditorsSizeAndReachesTheFileWhole)
{
    const QString longTitle(40000, u'T');
    const QString typedTitle(40000, u'U');
    MakeJpeg(QStringLiteral("long.jpg"), {"-XMP:Title=" + longTitle.toUtf8()});
    MakeJpeg(QStringLiteral("other.jpg"));
    {
        platform::IniFile ini(Settings->ConfigFileName);
        ini.WriteString(TitleHistory, QStringLiteral("001u"), longTitle);
        ini.UpdateFile();
    }
    OpenFolder();
    int editors = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *editor = dynamic_cast<TfrmEditLocation *>(&dialog);
        if (!editor)
            return int(mrOk); // the save report of ExifTool's warnings
        ++editors;
        editor->show();
        EXPECT_LT(editor->minimumSizeHint().width(), TooWide);
        EXPECT_LT(editor->sizeHint().width(), TooWide);
        EXPECT_LT(editor->width(), TooWide);
        auto *title = qobject_cast<QComboBox *>(FindFieldControl(editor, fiObjectName));
        EXPECT_NE(title, nullptr);
        if (!title)
            return int(mrCancel);
        // The history keeps the entry whole.
        EXPECT_GE(title->count(), 1);
        EXPECT_EQ(title->itemText(0), longTitle);
        if (editors == 1) {
            EXPECT_EQ(title->currentText(), longTitle);
            title->setCurrentText(typedTitle);
        }
        editor->accept();
        return editor->result();
    };
    SelectFiles({QStringLiteral("long.jpg")});
    Window->Action(QStringLiteral("acFilesEditLocation"))->trigger();
    ASSERT_EQ(editors, 1);
    EXPECT_EQ(ImageDataVariantText(Record(QStringLiteral("long.jpg")).GetItemValue(fiObjectName)), typedTitle);

    // A later editor window, over another image, opens as wide as ever.
    SelectFiles({QStringLiteral("other.jpg")});
    Window->Action(QStringLiteral("acFilesEditLocation"))->trigger();
    EXPECT_EQ(editors, 2);

    ASSERT_TRUE(Edits->SaveChanges(false));
    EXPECT_EQ(Tag(QStringLiteral("long.jpg"), QStringLiteral("XMP:Title")), typedTitle);
    platform::IniFile ini(Settings->ConfigFileName);
    EXPECT_EQ(ini.ReadString(TitleHistory, QStringLiteral("001u"), {}), longTitle);
}

TEST_F(WindowJourney, CopyDataWithALongTitleAndManyKeywordsPastesWhole)
{
    const QByteArray title(10000, 'T');
    QByteArray keywords;
    QStringList keywordList;
    for (int i = 0; i < 500; ++i) {
        keywords += (i ? "," : "") + QByteArray("keyword") + QByteArray::number(i);
        keywordList << QStringLiteral("keyword%1").arg(i);
    }
    MakeJpeg(QStringLiteral("long.jpg"), {"-sep", ",", "-XMP:Title=" + title, "-XMP:Subject=" + keywords});
    MakeJpeg(QStringLiteral("other.jpg"));
    OpenFolder();

    // Without a selection there is nothing to copy from: the command is off.
    Files->Selection()->clearSelection();
    Files->Selection()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    Files->UpdateFileCounts();
    {
        TMessageDialogScript script{mrOk};
        Window->Action(QStringLiteral("acImageDataCopy"))->trigger();
        EXPECT_FALSE(Window->Action(QStringLiteral("acImageDataCopy"))->isEnabled());
        EXPECT_TRUE(script.Texts().isEmpty());
        EXPECT_EQ(Edits->DataClipboard(), nullptr);
    }

    SelectFiles({QStringLiteral("long.jpg")});
    Window->Action(QStringLiteral("acImageDataCopy"))->trigger();
    ASSERT_NE(Edits->DataClipboard(), nullptr);
    SelectFiles({QStringLiteral("other.jpg")});
    bool chosen = false;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        auto *fields = dynamic_cast<TfrmEditDataSelectFields *>(&dialog);
        if (!fields)
            return int(mrOk);
        chosen = true;
        fields->cbtnShowValues->click();
        EXPECT_TRUE(fields->cbtnShowValues->isChecked());
        fields->show();
        EXPECT_LT(fields->sizeHint().width(), TooWide);
        EXPECT_LT(fields->width(), TooWide);
        for (int fieldId : {int(fiObjectName), int(fiKeywords)}) {
            EXPECT_LT(fields->FieldBoxes.at(fieldId)->text().size(), 100) << fieldId;
            EXPECT_LT(fields->FieldBoxes.at(fieldId)->toolTip().size(), 2000) << fieldId;
        }
        fields->btnAll->click();
        fields->accept();
        return fields->result();
    };
    Window->Action(QStringLiteral("acImageDataPaste"))->trigger();
    ASSERT_TRUE(chosen);
    TimageData &other = Record(QStringLiteral("other.jpg"));
    EXPECT_EQ(ImageDataVariantText(other.GetItemValue(fiObjectName)), QString::fromLatin1(title));
    ASSERT_TRUE(Edits->SaveChanges(false));
    const QJsonObject tags = savetest::ReadTags(Dir.filePath(QStringLiteral("other.jpg")));
    EXPECT_EQ(tags.value(QStringLiteral("XMP:Title")).toString(), QString::fromLatin1(title));
    QStringList saved;
    for (const QJsonValue &keyword : tags.value(QStringLiteral("XMP:Subject")).toArray())
        saved << keyword.toString();
    saved.sort();
    keywordList.sort();
    EXPECT_EQ(saved, keywordList);
}
