// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "imagedata/ImageInfoFields.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/FilePaneRules.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "TestSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks that the five rating stars of a thumbnail stay inside its caption box and that a click
// gives the star it points at. The first test takes the geometry alone, over several cell widths
// and row heights. The second draws one image in a real window, finds the stars by their colour in
// a picture of the view and clicks at the centres found there, so that drawing and hit testing are
// held to the same positions.
TEST(ThumbnailStarRow, FiveStarsStayInsideTheCaptionBoxAtAnyFontAndCellSize)
{
    for (const int cell : {100, 120, 200, 300}) {
        for (const int height : {8, 13, 16, 24, 31, 48}) {
            SCOPED_TRACE(testing::Message() << cell << " wide, rows " << height << " high");
            const TThumbnailStarRow row = ThumbnailStarRow(cell, height);
            EXPECT_GE(row.Left, 3);
            EXPECT_LE(row.Left + row.Width(), cell - 3);
            EXPECT_GE(row.Step, 10) << "stars never overlap";
            // For rows lower than 11 pixels the height can't be the upper bound, since the step
            // must still be at least 10: a height of 8 allows 10 or 11.
            EXPECT_LE(row.Step, std::max(height, 11));
            // Left and right margin may differ by one pixel, because an odd remainder can't be
            // halved.
            EXPECT_LE(std::abs(row.Left - (cell - row.Left - row.Width())), 1) << "centred";
        }
    }
    EXPECT_EQ(ThumbnailStarRow(120, 16).Step, 16) << "a row's height apart where it fits";
}

// One image in a cell of 100 pixels with a large font, its caption a long
// city and the rating: the stars stay inside the caption box, nothing of the
// cell (long name, long caption) reaches beyond it, and a click on each star
// drawn gives that star's rating.
TEST(ThumbnailTile, StarsTextsAndNameKeepToTheirCellAndTheStarsDrawnAreTheStarsHit)
{
    testsupport::TestSettings settings;
    GSettings = settings.Settings.get();
    // Read values, so that the stars are drawn in the unchanged colours.
    SetImageDataReadFunction([](TimageData &record) {
        record.AddSourceValue(fiRating, srcExif, TVariant(int32_t(5)));
        record.AddSourceValue(fiCity, srcExif,
                              TVariant(QStringLiteral("Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch")));
        return true;
    });
    // Declared before the folder and the window, so it is destroyed after them: the window still
    // finds the settings and the read function while it closes, and both are reset even when an
    // ASSERT leaves the test early.
    struct TCleanUp {
        ~TCleanUp()
        {
            SetImageDataReadFunction(nullptr);
            GSettings = nullptr;
        }
    } cleanUp;
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("a very long file name of a holiday picture.jpg"), "x");
    auto window = std::make_unique<TfrmLodestampMain>();
    TFilePane *pane = window->FilePane;
    window->ListedFolder = dir.path();
    QSignalSpy rebuilt(pane, &TFilePane::FilesRebuilt);
    ASSERT_TRUE(rebuilt.wait(10000));
    ASSERT_TRUE(pane->ReadAllFilesData());
    // The model may hold rows that are no files, so the row is searched for; -1 stays if there is
    // none and is caught by the ASSERT below.
    int row = -1;
    for (int r = 0; r < pane->Model()->rowCount(); ++r)
        if (IsExplorerFileItem(pane->Model()->Item(r)))
            row = r;
    ASSERT_GE(row, 0);
    TimageData *record = GetExplorerItemImageData(pane->Model()->Item(row));
    ASSERT_FALSE(record->IsModified());
    TImageInfoFields &captions = pane->ThumbFields();
    // Counts down because hiding a field shortens the visible list; the indexes still to come stay
    // valid that way.
    for (int i = captions.GetVisibleCount(); i-- > 0;)
        captions.SetFieldVisible(captions.GetVisibleField(i)->GetFieldId(), false);
    captions.SetFieldVisible(fiCity, true);
    captions.SetFieldVisible(fiRating, true);
    GSettings->ThumbnailSize = 100;
    QFont font = pane->ThumbnailView->font();
    font.setPixelSize(26);
    pane->ThumbnailView->setFont(font);
    pane->ApplyThumbnailSize();
    pane->SetViewMode(1);
    window->resize(900, 600);
    window->show();
    // Lets the pending show, layout and paint events run, so that the cell's rectangle and the
    // picture below belong to the final state.
    QApplication::processEvents();

    const QImage shot = pane->ThumbnailView->viewport()->grab().toImage();
    const QRect cell = pane->ThumbnailView->visualRect(pane->Model()->index(row, 0));
    ASSERT_EQ(cell.width(), 100);
    // The bottom right corner serves as the background colour. This needs a view larger than its
    // contents, hence the window of 900 by 600 for one cell of 100.
    const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
    const QRgb filledStar = pane->Palette()[20].rgb();
    const int starTop = cell.top() + pane->RatingStarOrigin.y();
    ASSERT_GT(pane->RatingRowHeight, 0);
    // Marks the columns of the picture that hold a star pixel in the rating row; the height is
    // dropped, since only the horizontal positions are wanted.
    std::vector<bool> starColumn(size_t(shot.width()), false);
    int outside = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (!cell.contains(x, y) && pixel != background)
                ++outside;
            // The focus frame has the colour too.
            if (pixel == filledStar && y >= starTop && y < starTop + pane->RatingRowHeight) {
                starColumn[size_t(x)] = true;
                EXPECT_TRUE(x >= cell.left() + 3 && x <= cell.right() - 3) << "a star pixel at " << x;
            }
        }
    EXPECT_EQ(outside, 0) << "pixels drawn beyond the cell";

    // The star centres as drawn, left to right.
    std::vector<int> centres;
    for (int x = 0; x < shot.width();) {
        if (!starColumn[size_t(x)]) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < shot.width() && starColumn[size_t(x)])
            ++x;
        // x is already one past the run here: columns 10 to 18 end with x = 19 and give (10 + 19 -
        // 1) / 2 = 14.
        centres.push_back((start + x - 1) / 2);
    }
    // The record's rating of 5 fills all the stars, so each gives one run of columns. Stars that
    // touched would merge and give fewer than five.
    ASSERT_EQ(centres.size(), 5u);
    const int starY = starTop + pane->RatingRowHeight / 2;
    for (int star = 0; star < 4; ++star) {
        SCOPED_TRACE(star);
        EXPECT_TRUE(pane->RatingClick(row, QPoint(centres[size_t(star)], starY)));
        EXPECT_EQ(record->GetItemValue(fiRating).ToNumber().value_or(0), star + 1);
    }
    // The fifth star comes last on purpose: the record started with 5, and only after the fourth
    // star has set 4 does this click have to change something.
    EXPECT_TRUE(pane->RatingClick(row, QPoint(centres[4], starY)));
    EXPECT_EQ(record->GetItemValue(fiRating).ToNumber().value_or(0), 5);
}

} // namespace
