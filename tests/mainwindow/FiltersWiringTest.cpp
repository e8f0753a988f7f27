// SPDX-License-Identifier: GPL-3.0-or-later
// The filters, flat mode and the metadata pane joined to the real window's
// file list.
#include "imagedata/ExifTool.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/Filters.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/ufrmLodestampMain.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

const char ExifToolProgram[] = "/usr/bin/exiftool";

// Every image is rated with the digit its name ends with ("b4.jpg": 4).
void InstallRatingReader()
{
    SetImageDataReadFunction([](TimageData &record) {
        const QString base = record.GetFileName().section('/', -1).section('.', 0, 0);
        record.AddSourceValue(fiRating, srcXmp, TVariant(int32_t(base.right(1).toInt())));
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
