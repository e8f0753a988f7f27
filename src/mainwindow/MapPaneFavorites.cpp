// SPDX-License-Identifier: GPL-3.0-or-later
// The favourite markers on the map and the links of their info windows.

#include "mainwindow/MapPane.h"

#include "dialogs/ufrmLocationFavorites.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/CoordinateInfoItems.h"
#include "geodata/GoogleMap.h"
#include "geodata/LocationFavorites.h"
#include "geodata/TimeZoneList.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageData.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DelphiFormat.h"
#include "settings/Settings.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>

// Reacts to what the user does with favourite markers: clicking or dragging them, using the links
// of their info windows and editing them in the dialog. The click, assign and edit handlers look
// the id up afresh in Settings->LocationFavorites and end quietly when it is not found. A click
// that carries a set position is treated as a move and, once confirmed, written straight into the
// record; without a position the info window is built and shown. The zoom and hint-closed handlers
// share the one-shot flag IgnoreNextFavoriteHintClosed, which has to be set before the hint is
// hidden.
void TMapPane::OnMapFavoriteClicked(int id, double latitude, double longitude)
{
    if (!FMap || !Settings)
        return;
    TLocationFavorite *f = Settings->LocationFavorites->FindById(id);
    if (!f)
        return;
    if (IsPositionSet(latitude, longitude)) {
        // The marker is still on its stored spot, so there is nothing to ask or to write.
        if (IsSamePosition(latitude, f->Latitude, longitude, f->Longitude))
            return;
        const int answer = ShowMessageDialog(
            &Window,
            platform::DelphiFormat(GetText("Would you like to move the favorite item \"%s\" to the new position?"),
                                   {f->Name}),
            mtConfirmation, mbYesNo);
        if (answer == mrYes) {
            f->Latitude = latitude;
            f->Longitude = longitude;
            SyncFavoritesCombo();
            UpdateMapInfoLine(false, true);
        } else {
            // The record still holds the old coordinates here; adding the favourite again with
            // them takes the marker back from where it was dropped.
            FMap->AddFavorite(f->GetId(), f->Name, f->Latitude, f->Longitude);
        }
        return;
    }
    TFavoriteInfoInput in;
    in.FormattedCoordinates = Settings->CoordFormat == 1;
    in.LanguageCode = QString::fromLatin1(GetCurrentLanguage());
    in.SexagesimalSeconds = Settings->DisplaySexagesimalSeconds;
    in.Imperial = Imperial();
    in.AnySelectedFile = GetSelectedFileCount() > 0;
    // Without a zone in the favourite or without the time zone database the caption stays empty,
    // and BuildFavoriteInfoHtml then leaves out its row.
    if (!f->TimeZone.isEmpty() && GCoordinateInfoItems)
        GetTimeZoneCaption(GCoordinateInfoItems->GetTimeZoneDatabase(), QString::fromLatin1(f->TimeZone),
                           Settings->TimeZoneConsiderDst, true, in.TimeZoneCaption, platform::Now());
    const QString html = BuildFavoriteInfoHtml(*f, in);
    UpdateMapInfoLine(false, true);
    // The clicked favourite's own circle whatever the circle limit.
    FMap->AddFavoriteCircle(f->GetId(), CircleColor(f->AutoAssign), f->Latitude, f->Longitude, f->Radius);
    FMap->ShowFavoriteHint(f->GetId(), html);
}

void TMapPane::OnMapAssignFavorite(int id)
{
    if (!Settings)
        return;
    if (TLocationFavorite *f = Settings->LocationFavorites->FindById(id))
        AssignPositionToFiles(QString(), false, f->Latitude, f->Longitude, f->Altitude, 0, 0, f, false);
}

void TMapPane::OnMapAssignFavoriteToNearbyImages(int id)
{
    if (!Settings || !Files)
        return;
    TLocationFavorite *f = Settings->LocationFavorites->FindById(id);
    if (!f)
        return;
    // A favourite without Snap skips the question and counts as Yes.
    int answer = mrYes;
    if (f->Snap) {
        answer = ShowMessageDialog(
            &Window,
            GetText("The favorite item contains the option that images will be\r\nset exactly to the position of this "
                    "favorite.\r\n\r\nDo you really want to set the position of all found nearby\r\nimages to the "
                    "position of this favorite?"),
            mtConfirmation, mbYesNoCancel);
        // No does not stop the run: it only turns the flag passed to ApplyToImage to true. Cancel
        // or any other answer leaves before work or a history change has begun.
        if (answer != mrYes && answer != mrNo)
            return;
    }
    const int count = Files->Count();
    // Must succeed before the history is opened, so that this early return leaves nothing to
    // close.
    if (!Window.BeginWork(count, GetText("Searching and Updating Nearby Images (press ESC to cancel)"))) {
        ShowMessageDialog(&Window, QStringLiteral("Assigning of Favorite not possible. Application already working!"),
                          mtWarning, mbOK);
        return;
    }
    int updated = 0;
    if (History)
        History->BeginChange();
    // Cancelling takes effect between two items; images updated before it stay updated.
    for (int i = 0; i < count && !Window.Busy.Cancelled; ++i) {
        const TMapFileItem item = Files->Item(i);
        // Filtered-out items take part; an image not read yet has no position.
        TimageData *image = item.Image;
        // The coordinates are read only after HasCoordinates has agreed. The radius is inclusive:
        // with 50, an image 50 m away is updated and one 50.1 m away is not.
        if (image && image->CanProcess() && image->IsRead() && image->HasCoordinates(0) &&
            GetDistanceInMeters(true, f->Latitude, f->Longitude, image->GetLatitude(0), image->GetLongitude(0)) <=
                f->Radius) {
            // Has to come before ApplyToImage, while the image still holds its earlier values.
            if (History)
                History->AddChange(image);
            TLocationFavorite::ApplyToImage(*f, *image, Settings->TimeZoneConsiderDst, answer == mrNo, nullptr);
            Files->Repaint();
            ++updated;
        }
        if (Window.pbFiles)
            Window.pbFiles->setValue(i + 1);
        // The loop runs on the interface thread, so without this neither the progress bar nor the
        // ESC key would be handled until the end.
        QCoreApplication::processEvents();
    }
    // A cancelled run comes through here too, so the history change and the busy state are closed
    // in each case and the images done so far are reported.
    if (History)
        History->EndChange();
    Window.EndWork();
    const QString radius = QStringLiteral("%1m").arg(f->Radius);
    if (updated > 0) {
        ShowMessageDialog(&Window,
                          platform::DelphiFormat(
                              GetText("%d images has been updated nearby the selected favorite (radius %s)."),
                              {updated, radius}),
                          mtInformation, mbOK);
        Files->AfterBatchEdit();
    } else {
        ShowMessageDialog(
            &Window,
            platform::DelphiFormat(GetText("No images found nearby the selected favorite (radius %s)."), {radius}),
            mtInformation, mbOK);
    }
}

void TMapPane::OnMapZoomFavorite(int id)
{
    if (!FMap)
        return;
    // Set before hiding, because the close event of this hint would otherwise refresh the
    // information line in OnMapFavoriteHintClosed.
    IgnoreNextFavoriteHintClosed = true;
    FMap->HideMarkerHint();
    FMap->ZoomFavorite(id);
}

void TMapPane::OnMapEditFavorite(int id)
{
    if (!FMap)
        return;
    // The flag is left alone here, unlike for zooming, so closing this hint refreshes the
    // information line as usual.
    FMap->HideMarkerHint();
    if (!Settings || !OpenFavoritesDialog)
        return;
    if (TLocationFavorite *f = Settings->LocationFavorites->FindById(id))
        OpenFavoritesDialog(f, QString(), NoCoordinate, NoCoordinate);
}

void TMapPane::OnMapFavoriteHintClosed()
{
    // Swallows one close event and rearms itself, so the next hint closed by the user is handled
    // normally.
    if (IgnoreNextFavoriteHintClosed) {
        IgnoreNextFavoriteHintClosed = false;
        return;
    }
    UpdateMapInfoLine(false, true);
}

void TMapPane::ShowAllFavoritesRadius()
{
    if (!FMap || !Settings)
        return;
    SetWaitCursor(true);
    const TLocationFavorites &favorites = *Settings->LocationFavorites;
    for (int i = 0; i < favorites.GetCount(); ++i) {
        const TLocationFavorite *f = favorites.GetFavorite(i);
        // A favourite with radius 0 has no area to draw. The circle limit of the menu is not
        // consulted here.
        if (f->Radius > 0)
            FMap->AddFavoriteCircle(f->GetId(), CircleColor(f->AutoAssign), f->Latitude, f->Longitude, f->Radius);
    }
    SetWaitCursor(false);
}

void TMapPane::OnFavoritesDialogSelect(double latitude, double longitude)
{
    if (FMap && IsPositionSet(latitude, longitude))
        FMap->SetDragMarkerToPosition(true, true, latitude, longitude);
}

void TMapPane::RunFavoritesDialog(TLocationFavorite *favorite, const QString &name, double latitude,
                                  double longitude)
{
    if (!Settings)
        return;
    // Stays null without the coordinate info items, so the dialog settings are built without a
    // zone database.
    const TOlsonTZData *zones = GCoordinateInfoItems ? &GCoordinateInfoItems->GetTimeZoneDatabase() : nullptr;
    TLocationFavoritesSettings settings = LocationFavoritesSettingsFrom(*Settings, zones);
    settings.RunModal = [this](QDialog &dialog) { return Window.ShowModal(dialog); };
    const auto showOnMap = [this](TfrmLocationFavorites &dialog) {
        OnFavoritesDialogSelect(dialog.GetFocusedLatitude(), dialog.GetFocusedLongitude());
    };
    // A false result skips the refresh below; the combo and the markers stay as they were.
    if (!EditLocationFavorites(&Window, *Settings->LocationFavorites, favorite, name, latitude, longitude, settings,
                               showOnMap, settings.RunModal))
        return;
    FillFavoritesCombo();
    // Markers are redrawn only while their layer is switched on; otherwise the information line
    // alone has to follow the edited list.
    if (Checked("acMapShowFavorites"))
        ShowFavoritesOnMap(true);
    else
        UpdateMapInfoLine(false, true);
}
