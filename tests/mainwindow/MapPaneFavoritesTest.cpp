// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapPaneTestSupport.h"

#include "foundation/GeoCoordinate.h"
#include "geodata/LocationFavorites.h"
#include "imagedata/ImageDataItem.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using mappanetest::MapPaneFixture;

namespace {

// Tests favorites around the map: the combo box and info line, dragging, assignment to nearby
// images, radius circles, the toolbar above the map, typed coordinates and the marker history. The
// map page is a fake that records the script calls it receives and reports values set by the test.
// A typical test therefore fills the favorites, loads the page, changes a reported value, polls,
// and compares calls, widgets and settings. Message boxes are answered from a script and their
// texts are kept.
class MapPaneFavorites : public MapPaneFixture {
protected:
    TLocationFavorite &Favorite(const QString &name)
    {
        // The name has to exist, as the result is dereferenced without a check.
        return *Settings->LocationFavorites->GetFavorite(Settings->LocationFavorites->IndexOfName(name));
    }
};

} // namespace

TEST_F(MapPaneFavorites, MarkerOnAFavoriteSelectsItInTheBoxAndTheInfoLineListsIt)
{
    Settings->LocationFavorites->Add("Home", 100, 47.5, 8.25, false, false, FavoriteNoAltitude, "", "", "", "", "", "",
                                     nullptr);
    Pane->FillFavoritesCombo();
    LoadPage("ok", 47.5, 8.25);
    EXPECT_EQ(Pane->coMapFavorites->currentText(), "Home");
    EXPECT_EQ(Pane->lblTrackPointDistanceInfo->text(), "Nearby Favorites: Home (0 m)");

    // The shift is 2e-8 degrees, a few millimetres. That is far inside the 100 m radius, yet the
    // box drops its selection, because it matches the position itself and not the radius.
    Page.Set("drag_mrk_lat", "47.50000002"); // more than 1e-8 away
    Map.PollPage();
    EXPECT_EQ(Pane->coMapFavorites->currentIndex(), -1);
}

// Names are shown as typed under the map, in the line and in its tool tip:
// markup in a name is text, not an image that runs a script.
TEST_F(MapPaneFavorites, TheInfoLineShowsAFavouritesNameAsText)
{
    const QString name = QStringLiteral("<img src=x onerror=alert(1)>");
    Settings->LocationFavorites->Add(name, 100, 47.5, 8.25, false, false, FavoriteNoAltitude, "", "", "", "", "", "",
                                     nullptr);
    Pane->FillFavoritesCombo();
    LoadPage("ok", 47.5, 8.25);
    const QLabel *line = Pane->lblTrackPointDistanceInfo;
    EXPECT_EQ(line->text(), "Nearby Favorites: " + name + " (0 m)");
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    // The tool tip is read as HTML, so it is rendered here: its plain text equals the label's text
    // only if the markup in the name was escaped.
    QTextDocument tip;
    tip.setHtml(line->toolTip());
    EXPECT_EQ(tip.toPlainText(), line->text());
}

TEST_F(MapPaneFavorites, CoordinatesTypedMoveTheMarkerOrShowTheFormatMessage)
{
    LoadPage();
    // Discards the calls made while loading, so the count below covers just the typed input.
    Page.Calls.clear();
    // Degrees, minutes and seconds: 52 + 33/60 + 7.76/3600 is about 52.55216 north, and 13 + 24/60
    // + 40.92/3600 about 13.41137 east.
    Pane->edMapCoordinatesInput->setText("N52 33 7.76 E13 24 40.92");
    Pane->CoordinatesEntered();
    // Accepts either spelling of the script function, but one call in total.
    EXPECT_EQ(CallsOf("setDragMarkerToPosition").size() + CallsOf("SetDragMarkerToPosition").size(), 1)
        << Page.Calls.join('\n').toStdString();
    EXPECT_TRUE(Boxes.Texts().isEmpty());
    Pane->edMapCoordinatesInput->setText("somewhere");
    Pane->CoordinatesEntered();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    // The message shows a sample of the accepted format, which starts like the input used above.
    EXPECT_TRUE(Boxes.Texts()[0].contains("N52 33 7"));
}

TEST_F(MapPaneFavorites, DraggedFavoriteMovesOnlyWhenConfirmed)
{
    Settings->LocationFavorites->AddPosition("Work", 47.5, 8.25);
    const int id = Favorite("Work").GetId();
    LoadPage();
    Page.Calls.clear();
    Pane->OnMapFavoriteClicked(id, 47.6, 8.3); // answered Cancel: put back
    EXPECT_NEAR(Favorite("Work").Latitude, 47.5, 1e-12);
    // The page has already moved its marker, so after a cancel the favorite is sent again to put
    // it back at the stored position.
    EXPECT_EQ(Page.Calls.filter("addFavorite").size(), 1);
    Boxes.Answer(mrYes);
    Pane->OnMapFavoriteClicked(id, 47.6, 8.3);
    EXPECT_NEAR(Favorite("Work").Latitude, 47.6, 1e-12);
    // An unknown id does nothing.
    const int boxes = int(Boxes.Texts().size());
    Pane->OnMapFavoriteClicked(id + 1000, 1, 2);
    EXPECT_EQ(int(Boxes.Texts().size()), boxes);
}

TEST_F(MapPaneFavorites, NearbyAssignmentReachesFilteredButNotUnreadImagesAndSnapNoKeepsPositions)
{
    Settings->LocationFavorites->Add("Zoo", 200, 47.5, 8.25, false, true, 400, "", "CHE", "Schweiz", "", "Zurich", "",
                                     nullptr);
    const int id = Favorite("Zoo").GetId();
    double lat = 0, lng = 0;
    // A point 150 m to the north-east, inside the favorite's radius of 200 m. The third image, 0.1
    // degrees further north, is about 11 km away.
    CalcDestinationPoint(lat, lng, 47.5, 8.25, 150, 45);
    Files.Add(lat, lng).Visible = false; // filtered out: still reached
    Files.Add(0, 0, false);              // not read: not reached
    Files.Add(47.6, 8.25);               // outside the radius
    // Answers are used in the order they are queued: first the question about moving images onto
    // the favorite, then the closing report.
    Boxes.Answer(mrNo);                  // keep the images' own positions
    Boxes.Answer(mrOk);
    Pane->OnMapAssignFavoriteToNearbyImages(id);
    TimageData &near = *Files.Items[0].Image;
    EXPECT_EQ(ImageDataVariantText(near.GetItemValue(fiCity)), "Zurich");
    // The city was filled in while the position stayed 150 m from the favorite, which is the
    // effect of answering No.
    EXPECT_NEAR(near.GetLatitude(0), lat, 1e-9);
    EXPECT_FALSE(Files.Items[2].Image->IsModified());
    ASSERT_EQ(Boxes.Texts().size(), 2);
    EXPECT_EQ(Boxes.Texts()[1], "1 images has been updated nearby the selected favorite (radius 200m).");
    EXPECT_EQ(Files.BatchEdits, 1);
}

TEST_F(MapPaneFavorites, CircleMenuDrawsCirclesUpToTheChosenLimit)
{
    Settings->LocationFavorites->Add("Small", 50, 47.5, 8.25, true, false, FavoriteNoAltitude, "", "", "", "", "", "",
                                     nullptr);
    Settings->LocationFavorites->Add("Large", 5000, 47.5, 8.25, false, false, FavoriteNoAltitude, "", "", "", "", "",
                                     "", nullptr);
    Window->Action("acMapShowFavorites")->setChecked(true);
    LoadPage("ok", 47.5, 8.25);
    // Refills the menu, triggers the entry with this caption and counts the circles drawn. The
    // count covers the calls recorded since Page.Calls was last cleared, so each use clears it
    // first.
    const auto circlesAfter = [this](const QString &caption) {
        Pane->FillCircleMenu(Pane->subMapShowFavorites);
        for (QAction *action : Pane->subMapShowFavorites->actions())
            if (action->text() == caption)
                action->trigger();
        return CallsOf("addFavoriteCircle2").size();
    };
    Page.Calls.clear();
    EXPECT_EQ(circlesAfter("Show None"), 0);
    // No circles would also be counted if no caption matched, so the stored limit is checked too.
    EXPECT_EQ(Settings->ShowFavoritesAutoCirclesMaxRadius, 0);
    Page.Calls.clear();
    // The 50 m radius is within the limit of 100 m, the 5000 m one is not.
    EXPECT_EQ(circlesAfter("Radius <= 100 m"), 1);
    Page.Calls.clear();
    EXPECT_EQ(circlesAfter("Show All"), 2);
    // The menu shows the stored choice checked.
    Pane->FillCircleMenu(Pane->subMapShowFavorites);
    QStringList checked;
    for (QAction *action : Pane->subMapShowFavorites->actions())
        if (action->isChecked() && action != Window->Action("acMapShowFavorites"))
            checked << action->text();
    EXPECT_EQ(checked, QStringList{"Show All"});
}

TEST_F(MapPaneFavorites, ToolbarAboveTheMapSwitchesTheTypeAndTheFavouritesWithTheirLimits)
{
    QWidget *dock = Window->Pane(QStringLiteral("aqdockMap"));
    auto *toolbar = dock->findChild<QToolBar *>(QStringLiteral("tbMapTop"));
    ASSERT_NE(toolbar, nullptr);
    auto *content = qobject_cast<QVBoxLayout *>(toolbar->parentWidget()->layout());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->indexOf(toolbar), 0);
    // indexOf returns -1 for a widget that is not in the layout, so this proves both that the map
    // panel is there and that it comes after the toolbar.
    EXPECT_GT(content->indexOf(dock->findChild<QWidget *>(QStringLiteral("pnlMap"))), 0);
    auto *types = toolbar->findChild<QToolButton *>(QStringLiteral("btnMapType2"));
    auto *favorites = toolbar->findChild<QToolButton *>(QStringLiteral("btnMapShowFavorites2"));
    ASSERT_TRUE(types && favorites);
    // Without a page both wait; the page ready enables them.
    Window->UpdateActionStates();
    EXPECT_FALSE(types->isEnabled());
    EXPECT_FALSE(favorites->isEnabled());
    LoadPage("ok", 47.5, 8.25);
    Window->UpdateActionStates();
    EXPECT_TRUE(types->isEnabled());
    EXPECT_TRUE(favorites->isEnabled());

    EXPECT_EQ(types->text(), "Type");
    QStringList typeNames;
    for (QAction *action : types->menu()->actions())
        typeNames << action->objectName();
    EXPECT_EQ(typeNames, QStringList({"acMapTypeNormal", "acMapTypeSatellite", "acMapTypeHybrid", "acMapTypeTerrain",
                                      "acMapTypeOsm", "acMapTypeOsmarender"}));
    Page.Calls.clear();
    // Position 3 in the list above is acMapTypeTerrain, and the page is told the same number.
    types->menu()->actions().at(3)->trigger();
    EXPECT_EQ(CallsOf("SetMapType"), QStringList{"SetMapType(3)"});
    EXPECT_TRUE(Window->Action("acMapTypeTerrain")->isChecked());
    EXPECT_FALSE(Window->Action("acMapTypeNormal")->isChecked());

    // The button itself shows the favourites; its arrow offers the limits,
    // as the Map menu's submenu does.
    const bool shown = Window->Action("acMapShowFavorites")->isChecked();
    favorites->click();
    EXPECT_NE(Window->Action("acMapShowFavorites")->isChecked(), shown);
    EXPECT_EQ(Pane->subMapShowFavorites, Window->Menu(QStringLiteral("subMapShowFavorites1")));
    for (QMenu *menu : {favorites->menu(), Pane->subMapShowFavorites}) {
        // The menus are not opened here, so the signal that normally precedes showing them is sent
        // by hand.
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_EQ(texts.join(" | ").toStdString(),
                  "Show Favorites | - | Auto Show Favorite Radius on Map: | Show None | Radius <= 10 m | "
                  "Radius <= 100 m | Radius <= 1.00 km | Radius <= 10.00 km | Radius <= 100.00 km | Show All | - | "
                  "Show Radius for All Favorites (temporary)");
        // Entry 2 is the caption above the limits and cannot be chosen.
        EXPECT_FALSE(menu->actions().at(2)->isEnabled());
    }
    // Counting from 0 with separators included, entry 5 is "Radius <= 100 m", so the stored limit
    // becomes 100.
    favorites->menu()->actions().at(5)->trigger();
    EXPECT_EQ(Settings->ShowFavoritesAutoCirclesMaxRadius, 100);
}

TEST_F(MapPaneFavorites, HistoryBackMovesTheMarkerWithoutANewEntry)
{
    LoadPage("ok", 47.5, 8.25);
    Page.Set("drag_mrk_lat", "48.5");
    Map.PollPage();
    // Loading the page gave the first history entry and the move to 48.5 the second; going back
    // needs both.
    ASSERT_EQ(Settings->LocationHistory.GetCount(), 2);
    Page.Calls.clear();
    // A disabled action ignores trigger(), so its state has to be brought up to date first.
    Window->UpdateActionStates(); // as the menu opens
    Window->Action("acMapLocationHistoryBack")->trigger();
    ASSERT_EQ(CallsOf("setDragMarkerToPosition").size() + CallsOf("SetDragMarkerToPosition").size(), 1);
    // The fake page does not move its own marker, so the test reports the position a real page
    // would. The poll must recognise it as the result of going back: the count stays at 2 and the
    // index moves to 0.
    Page.Set("drag_mrk_lat", "47.5");
    Map.PollPage();
    EXPECT_EQ(Settings->LocationHistory.GetCount(), 2);
    EXPECT_EQ(Settings->LocationHistory.GetIndex(), 0);
}
