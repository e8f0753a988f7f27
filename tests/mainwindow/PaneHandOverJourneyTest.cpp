// SPDX-License-Identifier: GPL-3.0-or-later
// What the panes hand each other in the real window: the keyboard focus
// between the file list and the map, the favourite the map pane shows to the
// nearby search, and the read timing of a refreshed folder.
#include "WindowJourneySupport.h"

#include "views/ufrmSearchNearby.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStackedWidget>

using windowjourney::WindowJourney;

// The map takes the keys from either view of the file list while the mouse
// is over it, so that the wheel zooms the page, and gives them back after.
TEST_F(WindowJourney, TheMapTakesTheKeysFromTheFileListAndGivesThemBack)
{
    MakeJpeg(QStringLiteral("a.jpg"));
    OpenFolder();
    LoadPage();
    // The page's browser: any control of the map pane that takes the keys.
    auto *browser = new QLineEdit(Window->Pane(QStringLiteral("aqdockMap"))->widget());
    browser->show();
    Pane->MapBrowser = browser;
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    for (const char *mode : {"acFilesViewReport", "acFilesViewThumbnails"}) {
        SCOPED_TRACE(mode);
        Window->Action(QLatin1String(mode))->trigger();
        auto *view = qobject_cast<QAbstractItemView *>(Files->Views->currentWidget());
        ASSERT_NE(view, nullptr);
        view->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
        Page.Set(QStringLiteral("mouseover"), QStringLiteral("1"));
        Map.PollPage();
        EXPECT_TRUE(browser->hasFocus());
        Page.Set(QStringLiteral("mouseover"), QStringLiteral("0"));
        Page.Set(QStringLiteral("mouseout"), QStringLiteral("1"));
        Map.PollPage();
        Page.Set(QStringLiteral("mouseout"), QStringLiteral("0"));
        EXPECT_TRUE(view->hasFocus());
    }
    // Any other control keeps the keys.
    Window->Pane(QStringLiteral("aqdockMap"))->widget()->setFocus();
    QWidget *other = QApplication::focusWidget();
    Page.Set(QStringLiteral("mouseover"), QStringLiteral("1"));
    Map.PollPage();
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_FALSE(browser->hasFocus());
}

// "Search Nearby" offers the favourite the map pane shows.
TEST_F(WindowJourney, NearbySearchOffersTheFavouriteTheMapPaneShows)
{
    MakeJpeg(QStringLiteral("a.jpg"));
    OpenFolder();
    Settings->LocationFavorites->Add(QStringLiteral("Harbour"), 100, 46.0, 7.0, false, false, FavoriteNoAltitude,
                                     {}, {}, {}, {}, {}, {}, nullptr);
    Settings->LocationFavorites->Add(QStringLiteral("Summit"), 100, 46.5, 7.5, false, false, FavoriteNoAltitude,
                                     {}, {}, {}, {}, {}, {}, nullptr);
    Pane->FillFavoritesCombo();
    Pane->coMapFavorites->setCurrentIndex(Pane->coMapFavorites->findText(QStringLiteral("Summit")));
    ASSERT_EQ(Pane->coMapFavorites->currentText(), QStringLiteral("Summit"));
    QStringList offered;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        if (auto *nearby = dynamic_cast<TfrmSearchNearby *>(&dialog))
            offered << nearby->coFavorites->currentText();
        return int(mrCancel);
    };
    Window->Action(QStringLiteral("acFilesSearchNearby"))->trigger();
    // No favourite shown: the first one.
    Pane->coMapFavorites->setCurrentIndex(-1);
    Window->Action(QStringLiteral("acFilesSearchNearby"))->trigger();
    EXPECT_EQ(offered, (QStringList{"Summit", "Harbour"}));
}

// Refresh (F5) times the reading of the folder afresh.
TEST_F(WindowJourney, RefreshRestartsTheReadStatistics)
{
    MakeJpeg(QStringLiteral("a.jpg"));
    MakeJpeg(QStringLiteral("b.jpg"));
    OpenFolder();
    ASSERT_TRUE(Files->ReadAllFilesData());
    Edits->ReadNotifications = 1000;
    Edits->FolderReadSeconds = 4321;
    Edits->FolderReadStart = 1;
    QSignalSpy rebuilt(Files, &TFilePane::FilesRebuilt);
    Window->Action(QStringLiteral("acFilesRefresh"))->trigger();
    if (rebuilt.isEmpty())
        ASSERT_TRUE(rebuilt.wait(10000));
    EXPECT_LT(Edits->ReadNotifications, 1000);
    EXPECT_NE(Edits->FolderReadSeconds, 4321);
    EXPECT_GT(Edits->FolderReadStart, 1);
}
