// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapPaneTestSupport.h"

#include "dialogs/ufrmLocationFavorites.h"
#include "geodata/LocationFavorites.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using mappanetest::MapPaneFixture;

namespace {

// Opens the favorites editor from the map's actions and checks its mode and what it leaves in the
// settings. A replaced DialogRunner plays the user: it edits the dialog's fields, presses OK or
// rejects, and returns the dialog's result to the caller. The destructor clears the runner, which
// is static and holds references to locals of the test.
class MapPaneFavoritesDialog : public MapPaneFixture {
protected:
    ~MapPaneFavoritesDialog() override { TfrmLodestampMain::DialogRunner = nullptr; }
};

} // namespace

TEST_F(MapPaneFavoritesDialog, EditorOpensThroughShowModalAndAppliesItsCopyOnOkOnly)
{
    Settings->LocationFavorites->AddPosition("Home", 47.5, 8.25);
    Pane->FillFavoritesCombo();
    // The marker stands away from Home, so the editor opens for a new favorite, and the latitude
    // of 10 checked later can be traced to the marker.
    LoadPage("ok", 10, 20);
    int shown = 0;
    // Captured by reference, so the same runner cancels the first time and confirms once this is
    // set.
    bool ok = false;
    TfrmLodestampMain::DialogRunner = [&](QDialog &d) {
        auto &dialog = dynamic_cast<TfrmLocationFavorites &>(d);
        ++shown;
        EXPECT_EQ(dialog.Mode(), fmAdd);
        dialog.edName->setText("Lake");
        if (ok)
            dialog.btnOk->click();
        else
            dialog.reject();
        return dialog.result();
    };
    Window->Action("acMapFavoritesEdit")->trigger();
    EXPECT_EQ(shown, 1);
    // The name was typed before rejecting, yet the list still holds just Home.
    EXPECT_EQ(Settings->LocationFavorites->GetCount(), 1);

    ok = true;
    Window->Action("acMapFavoritesEdit")->trigger();
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(Settings->LocationFavorites->GetCount(), 2);
    const TLocationFavorite *lake = Settings->LocationFavorites->GetFavorite(
        Settings->LocationFavorites->IndexOfName("Lake"));
    // Fatal, because the pointer is read next.
    ASSERT_NE(lake, nullptr);
    EXPECT_DOUBLE_EQ(lake->Latitude, 10);
    // The box is refilled and shows the favourite under the marker.
    EXPECT_EQ(Pane->coMapFavorites->count(), 2);
    EXPECT_EQ(Pane->coMapFavorites->currentText(), "Lake");

    // The menu item opens the list.
    TfrmLodestampMain::DialogRunner = [&](QDialog &d) {
        EXPECT_EQ(dynamic_cast<TfrmLocationFavorites &>(d).Mode(), fmList);
        return 2;
    };
    Window->Action("acLocationFavorites")->trigger();
}
