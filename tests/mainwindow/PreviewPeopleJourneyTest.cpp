// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the people in the preview go to the window's status bar while
// the mouse is over their faces, and to the preview's tool tip as they stand.
#include "WindowJourneySupport.h"

#include "views/ImageView.h"
#include "views/ImageViewWidget.h"

#include <QStatusBar>
#include <QTextDocument>

using windowjourney::WindowJourney;

TEST_F(WindowJourney, PeopleUnderTheMouseInThePreviewAreNamedInTheStatusBar)
{
    MakeJpeg(QStringLiteral("group.jpg"),
             {"-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ann <Lee>,Rectangle=0.1|, 0.2|, 0.3|, 0.4},"
              "{PersonDisplayName=Bob,Rectangle=0.3|, 0.3|, 0.2|, 0.2}]}"});
    OpenFolder();
    SelectFiles({QStringLiteral("group.jpg")});
    TImageView *view = Files->ImageView();
    ASSERT_NE(view, nullptr);
    // The preview and the image's data are both loaded by threads of their own.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return view->ShownFileName() == Dir.filePath(QStringLiteral("group.jpg"))
                   && Record(QStringLiteral("group.jpg")).IsRead();
        },
        30000));
    ASSERT_EQ(Record(QStringLiteral("group.jpg")).GetPersonCount(), 2);
    QStatusBar *status = Window->findChild<QStatusBar *>(QStringLiteral("HintStatusBar1"));
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(view->OnMouseMove && view->OnMouseLeave);

    struct Case {
        double X, Y;
        const char *Names;
    };
    for (const Case &c : {Case{0.35, 0.35, "Ann <Lee>; Bob"}, Case{0.15, 0.25, "Ann <Lee>"}, Case{0.9, 0.9, ""}}) {
        view->OnMouseMove(c.X, c.Y);
        EXPECT_EQ(status->currentMessage(), QLatin1String(c.Names)) << c.X << ' ' << c.Y;
        // A name is no markup in the tool tip either.
        QTextDocument tip;
        tip.setHtml(view->ShownView()->toolTip());
        EXPECT_EQ(tip.toPlainText(), QLatin1String(c.Names)) << c.X << ' ' << c.Y;
    }
    view->OnMouseMove(0.15, 0.25);
    view->OnMouseLeave(view);
    EXPECT_TRUE(status->currentMessage().isEmpty());
}
