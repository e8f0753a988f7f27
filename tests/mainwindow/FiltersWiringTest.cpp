// SPDX-License-Identifier: GPL-3.0-or-later
// The filters, flat mode and the metadata pane joined to the real window's
// file list.
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/Filters.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/StartupOptions.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

const char ExifToolProgram[] = "/usr/bin/exiftool";

// The ratings a save wrote, by file; read back in place of the name's digit.
std::mutex GWrittenLock;
std::map<QString, int> GWrittenRatings;

// Every image is rated with the digit its name ends with ("b4.jpg": 4),
// unless a save wrote another rating.
void InstallRatingReader()
{
    {
        std::lock_guard guard(GWrittenLock);
        GWrittenRatings.clear();
    }
    SetImageDataReadFunction([](TimageData &record) {
        const QString base = record.GetFileName().section('/', -1).section('.', 0, 0);
        int rating = base.right(1).toInt();
        {
            std::lock_guard guard(GWrittenLock);
            if (const auto found = GWrittenRatings.find(record.GetFileName()); found != GWrittenRatings.end())
                rating = found->second;
        }
        record.AddSourceValue(fiRating, srcXmp, TVariant(int32_t(rating)));
        return true;
    });
}

struct FiltersWiring : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TfrmLodestampMain> Window;
    TFilePane *Files = nullptr;

    void SetUp() override { InstallRatingReader(); }
    void TearDown() override
    {
        Window.reset();
        SetImageDataReadFunction(nullptr);
    }
    void Make(const QStringList &names)
    {
        for (const QString &name : names) {
            QDir().mkpath(QFileInfo(Dir.filePath(name)).path());
            testsupport::writeFile(Dir.filePath(name), "x");
        }
    }
    void Open()
    {
        Window = std::make_unique<TfrmLodestampMain>();
        Files = Window->FilePane;
        Window->ListedFolder = Dir.path();
        QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(rebuilt.wait(10000));
    }
    int Row(const QString &name) const
    {
        return Files->Model()->RowOfPath(Dir.filePath(name));
    }
    QStringList Listed() const
    {
        QStringList names;
        for (int row = 0; row < Files->Model()->rowCount(); ++row)
            names << QDir(Dir.path()).relativeFilePath(Files->Model()->PathOf(row));
        return names;
    }
    QString Focused() const { return QDir(Dir.path()).relativeFilePath(Files->GetFocusedPath()); }
    // Two small JPEGs listed and the window shown, the metadata pane on the
    // real ExifTool; false when ExifTool is not installed.
    bool OpenTwoImagesWithExifTool()
    {
        if (!QFile::exists(QLatin1String(ExifToolProgram)))
            return false;
        for (const char *name : {"a1.jpg", "b2.jpg"})
            EXPECT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(Dir.filePath(QLatin1String(name)), "JPEG"));
        Open();
        Window->MetadataPane->ExifTool()->SetPath(QLatin1String(ExifToolProgram));
        Window->resize(1000, 700);
        Window->show();
        return true;
    }
    // The "File Name" the pane's tree shows, in any group.
    static QString ShownFileName(const TImageDataModel &model, const QModelIndex &parent = {})
    {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            if (model.index(row, 0, parent).data().toString() == "File Name")
                return model.index(row, 1, parent).data().toString();
            if (const QString inner = ShownFileName(model, model.index(row, 0, parent)); !inner.isEmpty())
                return inner;
        }
        return {};
    }
};

} // namespace

TEST_F(FiltersWiring, RatingFilterHidesImagesAndSearchNextSkipsThem)
{
    Make({"a1.jpg", "b4.jpg", "c2.jpg", "d5.jpg"});
    Open();
    Window->MetadataPane->Filters().RatingClicked(3); // ">= 3"
    for (const auto &[name, shown] : {std::pair{"a1.jpg", false}, {"b4.jpg", true}, {"c2.jpg", false},
                                      {"d5.jpg", true}}) {
        EXPECT_EQ(Files->Model()->IsRowVisible(Row(name)), shown) << name;
        EXPECT_EQ(Files->ReportView->isRowHidden(Row(name), {}), !shown) << name;
    }
    EXPECT_TRUE(Window->Action("acFilesFilterEnabled")->isChecked());
    EXPECT_TRUE(Window->lblFilesStatus->text().startsWith("2/4 Images")) << Window->lblFilesStatus->text().toStdString();

    Files->FocusItemAt(Row("b4.jpg"));
    // Without a search condition F3 is off; the search itself takes every
    // visible image as a match.
    Window->UpdateActionStates();
    EXPECT_FALSE(Window->Action("acFilesSearchNext")->isEnabled());
    Window->MetadataPane->Filters().Search(false);
    EXPECT_EQ(Focused(), "d5.jpg");

    // The same rating again clears the group and shows every image.
    Window->MetadataPane->Filters().RatingClicked(3);
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("a1.jpg")));
}

// An edit leaves the filter alone until the image is saved: the saved image,
// read again from its file, is filtered anew.
TEST_F(FiltersWiring, SavedImageIsFilteredAgain)
{
    Make({"a1.jpg", "b4.jpg", "c5.jpg"});
    Open();
    Window->MetadataPane->Filters().RatingClicked(3); // ">= 3"
    ASSERT_TRUE(Files->ReadAllFilesData());
    TimageData *b4 = GetExplorerItemImageData(Files->Model()->Item(Row("b4.jpg")));
    ASSERT_NE(b4, nullptr);
    b4->SetItemValue(fiRating, TVariant(int32_t(1)));
    Files->UpdateFileCounts();
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("b4.jpg")));

    TEditCommands &edits = *Window->Edits;
    edits.WorkerCount = 1;
    edits.Simulate = [](TimageData &, TImageDataLogItems &) {};
    edits.SaveFunction = [](TimageData &image, TImageDataLogItems &, TExifToolSession &) {
        // The record's own lock is taken before the table's, as the reader does.
        const QString name = image.GetFileName();
        const int rating = image.GetItemValue(fiRating).AsInteger();
        std::lock_guard guard(GWrittenLock);
        GWrittenRatings[name] = rating;
        return true;
    };
    EXPECT_TRUE(edits.SaveChanges(false));
    EXPECT_FALSE(b4->IsModified());
    EXPECT_FALSE(Files->Model()->IsRowVisible(Row("b4.jpg")));
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("c5.jpg")));
    EXPECT_TRUE(Window->lblFilesStatus->text().startsWith("1/3 Images")) << Window->lblFilesStatus->text().toStdString();
}

// While a filter is on, an edited image waits for "Update Filter After
// Changes", which filters it anew; undo makes every image wait. The metadata
// pane says at once that the focused image has changes.
TEST_F(FiltersWiring, EditedImagesWaitForUpdateFilterAfterChanges)
{
    Make({"a1.jpg", "b4.jpg", "c5.jpg"});
    Open();
    Window->resize(1000, 700);
    Window->show();
    Window->Pane(QStringLiteral("aqdockMetadata"))->show();
    Window->MetadataPane->Filters().RatingClicked(3); // ">= 3"
    ASSERT_TRUE(Files->ReadAllFilesData());
    QAction *update = Window->Action("acFilesUpdateFilterAfterChanges");
    Window->UpdateActionStates();
    EXPECT_FALSE(update->isEnabled());
    QLabel *changed = Window->MetadataPane->lblChangedInfo;
    EXPECT_FALSE(changed->isVisible());

    const QModelIndex b4 = Files->Model()->index(Row("b4.jpg"), 0);
    Files->Selection()->setCurrentIndex(b4, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Files->UpdateFileCounts();
    Window->Edits->SetRating(1);
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("b4.jpg"))) << "the edit alone does not filter";
    EXPECT_TRUE(changed->isVisible());
    Window->UpdateActionStates();
    ASSERT_TRUE(update->isEnabled());
    update->trigger();
    EXPECT_FALSE(Files->Model()->IsRowVisible(Row("b4.jpg")));
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("c5.jpg")));
    Window->UpdateActionStates();
    EXPECT_FALSE(update->isEnabled()) << "nothing waits any more";

    // Undo brings the rating back; every listed image waits for the filter.
    Window->Edits->Undo();
    Window->UpdateActionStates();
    ASSERT_TRUE(update->isEnabled());
    update->trigger();
    EXPECT_TRUE(Files->Model()->IsRowVisible(Row("b4.jpg")));
    EXPECT_FALSE(Files->Model()->IsRowVisible(Row("a1.jpg")));

    // Without the filter nothing is kept for it.
    Window->MetadataPane->Filters().RatingClicked(3);
    Files->Selection()->setCurrentIndex(b4, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Files->UpdateFileCounts();
    Window->Edits->SetRating(2);
    EXPECT_TRUE(Window->MetadataPane->Filters().FilterUpdatePaths.isEmpty());
}

// Files of several folders become one list; a refresh builds it again and
// another folder ends it once the user agrees.
TEST_F(FiltersWiring, CollectionListsTheGivenFilesUntilAnotherFolderIsOpened)
{
    Make({"x/one/a1.jpg", "x/one/a2.jpg", "x/two/b3.jpg", "x/two/notes.txt", "x/two/b4.jpg"});
    Open();
    QList<QByteArray> words;
    for (const char *name : {"x/one/a1.jpg", "x/two/b3.jpg", "x/two/notes.txt"})
        words << Dir.filePath(QLatin1String(name)).toUtf8();
    words << "/COLLECTION";
    Window->StartupOptions = TStartupOptions(words);
    Window->ProcessStartupOptions();
    const QStringList collection{"x/one/a1.jpg", "x/two/b3.jpg"};
    EXPECT_EQ(Listed(), collection);
    EXPECT_EQ(Window->Busy.Max, 3);
    EXPECT_FALSE(Window->CollectionFiles.isEmpty());
    EXPECT_EQ(Window->MetadataPane->lblFilterFlatModeInfo->text(), "Collection Mode activated");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window->lblFilesStatus->text().startsWith("2 Images"); }))
        << Window->lblFilesStatus->text().toStdString();

    Files->Refresh();
    EXPECT_NE(Listed(), collection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed() == collection; }));

    TMessageDialogScript script{mrNo, mrYes};
    EXPECT_FALSE(Files->BrowseTo(Dir.filePath("x/one")));
    EXPECT_EQ(Listed(), collection);
    EXPECT_TRUE(Files->BrowseTo(Dir.filePath("x/one")));
    EXPECT_EQ(Listed(), (QStringList{"x/one/a1.jpg", "x/one/a2.jpg"}));
    EXPECT_TRUE(Window->CollectionFiles.isEmpty());
    EXPECT_EQ(script.Requests().size(), 2u);
    // Out of the collection, folder changes ask nothing.
    EXPECT_TRUE(Files->BrowseTo(Dir.filePath("x/two")));
    EXPECT_EQ(script.Requests().size(), 2u);
}

TEST_F(FiltersWiring, CollectionFromTheStartListsOnlyItsFiles)
{
    Make({"one/a1.jpg", "one/a2.jpg", "two/b3.jpg"});
    Window = std::make_unique<TfrmLodestampMain>();
    Files = Window->FilePane;
    Window->StartupOptions = TStartupOptions(
        {Dir.filePath("one/a1.jpg").toUtf8(), Dir.filePath("two/b3.jpg").toUtf8(), QByteArray("/COLLECTION")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed() == QStringList({"one/a1.jpg", "two/b3.jpg"}); }))
        << Listed().join(' ').toStdString();
    EXPECT_EQ(Files->GetCurrentFolder(), Dir.path() + '/');
}

TEST_F(FiltersWiring, FlatModeListsSubfolderImagesAndLeavingItFocusesTheSubfoldersImage)
{
    Make({"a1.jpg", "sub/b2.JPG", "sub/deeper/c3.jpg", ".hidden/d4.jpg", "notes.txt"});
    Open();
    QAction *flat = Window->Action("acFilesFlatMode");
    flat->trigger();
    ASSERT_TRUE(flat->isChecked());
    QStringList files;
    for (const QString &name : Listed())
        if (!QFileInfo(Dir.filePath(name)).isDir())
            files << name;
    files.sort();
    EXPECT_EQ(files, QStringList({"a1.jpg", "sub/b2.JPG", "sub/deeper/c3.jpg"}));
    EXPECT_FALSE(Files->ReportView->header()->isSectionHidden(TFileListModel::colFolder));

    // Leaving flat mode lists the focused image's folder with it focused.
    Files->FocusItemAt(Row("sub/b2.JPG"));
    flat->trigger();
    EXPECT_FALSE(flat->isChecked());
    if (Focused() != "sub/b2.JPG") {
        QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
        ASSERT_TRUE(rebuilt.wait(10000));
    }
    EXPECT_EQ(Files->GetCurrentFolder(), Dir.filePath("sub") + '/');
    EXPECT_EQ(Focused(), "sub/b2.JPG");
    EXPECT_TRUE(Files->ReportView->header()->isSectionHidden(TFileListModel::colFolder));
}

TEST_F(FiltersWiring, FilterAndTemplateMenusSitInTheSearchMenu)
{
    Open();
    QMenu *searchMenu = Window->Menu("mnuSearchAndFilter");
    ASSERT_NE(searchMenu, nullptr);
    TMetadataPane &pane = *Window->MetadataPane;
    EXPECT_TRUE(searchMenu->actions().contains(pane.subFilesFilter2->menuAction()));
    EXPECT_TRUE(searchMenu->actions().contains(pane.subSearchTemplates2->menuAction()));
    EXPECT_TRUE(pane.subFilesFilter2->actions().contains(Window->Action("acFilesFilterEnabled")));
    emit pane.subFilesFilterRating1->aboutToShow();
    EXPECT_FALSE(pane.subFilesFilterRating1->actions().isEmpty());
}

TEST_F(FiltersWiring, MetadataPaneShowsTheFocusedImageWithTheRealExifTool)
{
    if (!OpenTwoImagesWithExifTool())
        GTEST_SKIP() << "ExifTool is not installed";
    TMetadataPane &pane = *Window->MetadataPane;
    Window->Action("acImageInfoGroupByNone")->setChecked(true);
    Window->Pane("aqdockMetadata")->show();
    Files->FocusItemAt(Row("b2.jpg"));
    Files->ScrollTick();
    EXPECT_EQ(ShownFileName(*pane.Model()), "b2.jpg");
    EXPECT_TRUE(pane.pnlInfo->isVisible());
}

// The pane opened from the View menu shows the image that already has the
// focus, at a width its tree can be read in.
TEST_F(FiltersWiring, MetadataPaneOpensReadableOnTheFocusedImage)
{
    if (!OpenTwoImagesWithExifTool())
        GTEST_SKIP() << "ExifTool is not installed";
    TMetadataPane &pane = *Window->MetadataPane;
    QDockWidget *dock = Window->Pane("aqdockMetadata");
    ASSERT_FALSE(dock->isVisible());
    // The focus tick has come and gone while the pane was hidden.
    QSignalSpy focused(Files, &TFilePane::FocusChanged);
    Files->FocusItemAt(Row("b2.jpg"));
    ASSERT_TRUE(focused.wait(5000));
    Window->Action("acViewDockMetadata")->trigger();
    ASSERT_TRUE(dock->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShownFileName(*pane.Model()) == "b2.jpg"; }, 10000));
    EXPECT_TRUE(pane.pnlInfo->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock->width() >= 250; }, 5000)) << dock->width();
    EXPECT_GE(pane.tvImageData->width(), 200);
}
