// SPDX-License-Identifier: GPL-3.0-or-later
// Assigning positions to the selected images and the view direction.

#include "mainwindow/MapPane.h"

#include "dialogs/QtLocationDialogs.h"
#include "dialogs/ufrmMovePositionOrAddDirection.h"
#include "dialogs/ufrmOverwriteHeightValue.h"
#include "dialogs/ufrmTimeZoneSelection.h"
#include "geodata/CoordinateInfoItems.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/StringRoutines.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/GeoNames.h"
#include "geodata/GoogleMap.h"
#include "geodata/LocationFavorites.h"
#include "geodata/RetrieveLocationInfo.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "settings/Settings.h"

#include <QAction>
#include <QFileInfo>
#include <QProgressBar>

#include <bitset>
#include <cmath>
#include <optional>

namespace {

// An undo set that tolerates a missing history.
struct TUndoSet {
    // The set opens here and closes in the destructor, so a block's braces decide how long it
    // lasts and a break or return inside the block still closes it.
    explicit TUndoSet(TChangesHistory *history) : History(history)
    {
        if (History)
            History->BeginChange();
    }
    ~TUndoSet()
    {
        if (History)
            History->EndChange();
    }
    // Callers add an image before they change it, while it still holds its old values. Keep that
    // order in new code.
    void Add(TimageData *image)
    {
        if (History)
            History->AddChange(image);
    }
    // A copy would run EndChange a second time for a single BeginChange.
    TUndoSet(const TUndoSet &) = delete;
    TUndoSet &operator=(const TUndoSet &) = delete;
    TChangesHistory *History;
};

// The value for "none" is -10000, so the limit lies just above it. An altitude of 0 or below sea
// level, such as -400, counts as given; NaN does not.
bool IsAltitudeGiven(double altitude)
{
    return altitude > -9999.999;
}

// Altitudes from different sources agree when they meet as single-precision numbers.
bool SameAltitude(double a, double b)
{
    // One side may have been stored in single precision, so both are narrowed before comparing.
    // 120.4 read back from a float matches 120.4 as a double, while 120.4 and 120.5 differ.
    return std::abs(float(a) - float(b)) <= 0.001f;
}

// Each field's number is its bit position, so these field numbers must stay below 64; bitset::set
// throws beyond that. The place look-up and the final keyword update both use this mask and so
// agree on the fields.
std::bitset<64> LocationKeywordFields(const TSettings &s)
{
    std::bitset<64> fields;
    fields.set(size_t(fiCountryCode), s.AutoAddCountryCode2Keywords);
    fields.set(size_t(fiCountry), s.AutoAddCountry2Keywords);
    fields.set(size_t(fiState), s.AutoAddState2Keywords);
    fields.set(size_t(fiCity), s.AutoAddCity2Keywords);
    fields.set(size_t(fiSublocation), s.AutoAddSublocation2Keywords);
    return fields;
}

} // namespace

// PositionMarkerImage does not own the record, and AssignPositionToFiles reads values through it.
// This must run before the record is freed, or the next assignment from the marker would read a
// dangling pointer.
void TMapPane::ImageDestroying(TimageData *image)
{
    if (PositionMarkerImage == image)
        PositionMarkerImage = nullptr;
}

// Works in passes over the same images: position, altitude, date and zone; then auto-assigned
// favourites; then the place look-up; then the passed favourite; and last the keywords. The passes
// that write directly open an undo set of their own. Cancelling the altitude question ends the run
// after the first pass.
void TMapPane::AssignPositionToFiles(const QString &zoneId, bool fromPositionMarker, double latitude, double longitude,
                                     double altitude, double date, double offset, const TLocationFavorite *favorite,
                                     bool withDirection)
{
    std::vector<int> selected;
    // A failed or cancelled read stops here, before anything is written.
    if (!Files || !Settings || !Files->ReadSelectedFilesData(selected))
        return;
    std::vector<TimageData *> images;
    // Items without an image and images that cannot be processed drop out here, so the later
    // passes use the pointers without checking them again.
    for (int index : selected)
        if (TimageData *image = Files->Item(index).Image; image && image->CanProcess())
            images.push_back(image);
    if (!IsPositionSet(latitude, longitude) || !std::isfinite(latitude) || !std::isfinite(longitude))
        return;

    // Held in an optional so that it can be ended by hand before the focus marker is updated, on
    // both ways out.
    std::optional<TWaitCursor> hourglass(std::in_place);
    // All images get the same position, so one test serves them all. When true, it turns off the
    // copy from the reference image and the web look-ups of altitude and zone in the first pass.
    const bool autoFavoriteHere = Settings->LocationFavorites->HasAutoAssignAt(latitude, longitude);
    const bool dst = Settings->TimeZoneConsiderDst;
    // Carries over from image to image. 6 and 10 let a found altitude replace an old one, 7 and 9
    // keep the old one, and after 9 or 10 no further question comes up. Any other value cancels
    // the run. Starting at 6 means that a found altitude replaces the old one when the settings
    // ask for no confirmation.
    int answer = 6;
    bool emptyOnly = false;
    // A failed altitude or zone look-up turns its flag off, which skips that look-up for the
    // remaining images, so an unreachable server costs one wait and one message instead of one per
    // image. All three flags must still hold before a reference image is remembered at the end.
    bool altitudeOk = true, zoneOk = true, locationOk = true;
    {
        TUndoSet undo(History);
        for (size_t i = 0; i < images.size(); ++i) {
            TimageData &image = *images[i];
            undo.Add(&image);
            // Only the position changes: the direction, its reference and the target point (index
            // 1) are passed back as they were.
            image.SetPosition(false, image.GetDirectionRef(), latitude, longitude, image.GetDirection(),
                              image.GetLatitude(1), image.GetLongitude(1), true);
            if (Settings->AutoAddFlickrKeywords)
                image.AddGeoTagKeywords();

            // The reference image supplies altitude and place names, so no altitude or place
            // look-up is made. An altitude passed by the caller is not used in this case.
            if (fromPositionMarker && PositionMarkerImage && !autoFavoriteHere) {
                for (int field : {fiAltitude, fiCountryCode, fiCountry, fiState, fiCity, fiSublocation})
                    image.SetItemValue(field, PositionMarkerImage->GetItemValue(field));
            } else if (IsAltitudeGiven(altitude)) {
                // Written without a question, even over an existing altitude.
                image.SetItemValue(fiAltitude, altitude);
            } else if (!autoFavoriteHere && !favorite && Settings->AutoAddAltitude && altitudeOk &&
                       !(image.HasAltitude() && emptyOnly)) {
                // Stays at NoAltitude when the service answers without a value. Such an answer
                // leaves the image alone and shows no error, since only a failed call clears
                // altitudeOk.
                double found = NoAltitude;
                altitudeOk = GetAltitudeFromWeb(found, Settings->ElevationService, true, latitude, longitude);
                if (altitudeOk && found > NoAltitude) {
                    const double old = ImageDataVariantNumber(image.GetItemValue(fiAltitude));
                    if (image.HasAltitude() && !SameAltitude(old, found) && Settings->AutoAddAltitudeAskForOverwrite &&
                        answer != 10 && answer != 9) {
                        TfrmOverwriteHeightValue dialog(&Window, old, found);
                        dialog.ShowImage(image.GetFileName());
                        // True while more images follow: with three images, for the first two but
                        // not for the last.
                        dialog.SetMultipleImages(i + 1 < images.size());
                        dialog.SetSetEmptyFieldsOnly(emptyOnly);
                        answer = Window.ShowModal(dialog);
                        if (answer != 6 && answer != 7 && answer != 9 && answer != 10) {
                            // Cancel: what was written so far stays in the closed undo set.
                            break;
                        }
                        emptyOnly = dialog.GetSetEmptyFieldsOnly();
                    }
                    // An empty altitude is filled whatever the answer was. An existing one is
                    // replaced only after 6 or 10 and without "empty only". If the user answers 6
                    // with "empty only" at an image holding 120, that image keeps 120 and the next
                    // image without an altitude gets the found one.
                    if (!image.HasAltitude() || (!emptyOnly && (answer == 6 || answer == 10)))
                        image.SetItemValue(fiAltitude, found);
                } else if (!altitudeOk) {
                    QString url;
                    if (TGeoNamesSettings *geoNames = GetGeoNamesSettings())
                        url = QString::fromUtf8(RemoveTrailingSlash(geoNames->GetServerUrl()));
                    ShowMessageDialog(&Window,
                                      url + QStringLiteral("\r\n\r\n") +
                                          GetText("An error or timeout occured while retrieving\r\naltitude "
                                                  "information from the web.\r\n\r\nMaybe there's no response from "
                                                  "the webserver\r\nat the moment. Please retry later..."),
                                      mtError, mbOK);
                }
            }

            // A date written here brings its own offset and zone, so the zone look-up below must
            // not replace them.
            bool dateGiven = false;
            if (!image.HasTakenDate() && date != 0) {
                image.SetItemValue(fiTakenDate, date);
                image.SetTakenDateOffset(offset);
                image.TimeZoneId = zoneId;
                dateGiven = true;
            }
            if (!dateGiven && !autoFavoriteHere && !favorite && Settings->AutoAddTimezone && zoneOk) {
                // The offset at a place can depend on the date, so the look-up is made for each
                // image with its shifted taken date.
                const double when = ImageDataVariantNumber(image.GetItemValue(fiTakenDate)) + image.GetTakenDateShift();
                QByteArray zone;
                double found = NoTimeZoneOffset;
                zoneOk = GetTimeZoneFromWeb(dst, zone, found, when, latitude, longitude, true);
                if (zoneOk && IsTimeZoneOffsetSet(found))
                    image.SetTakenDateOffset(found);
            }
            // Inside the loop, so that the list shows each changed image while slow look-ups go on
            // for the rest.
            if (image.IsModified())
                Files->Repaint();
        }
        if (answer != 6 && answer != 7 && answer != 9 && answer != 10) {
            // The undo set closes here; nothing after the loop runs.
            answer = -1;
        }
    }
    if (answer == -1) {
        hourglass.reset();
        UpdateFocusMarker(false, false);
        return;
    }

    // Gathers what the auto-assigned favourites supply. If that makes a complete location, the
    // place look-up below is skipped.
    TLocationFavorite collector;
    if (autoFavoriteHere) {
        TUndoSet undo(History);
        for (TimageData *image : images) {
            undo.Add(image);
            Settings->LocationFavorites->ApplyToImage(*image, dst, &collector);
        }
    }
    // Also skipped when the marker has a reference image or the caller passed a favourite, as
    // these are the sources of the place names then.
    if ((!fromPositionMarker || !PositionMarkerImage) && !favorite && !collector.HasCompleteLocation() &&
        Settings->AutoAddLocationInfo && !images.empty()) {
        TQtLocationDialogs windowDialogs(&Window);
        TLocationDialogs &dialogs = LocationDialogs ? *LocationDialogs : windowDialogs;
        TRetrieveLocationOptions options;
        options.KeywordFields = LocationKeywordFields(*Settings);
        options.AskBeforeOverwrite = Settings->AutoAddLocationInfoAskForOverwrite;
        options.AllowChoice = Settings->AutoAddLocationInfoShowSelection;
        options.History = History;
        // Passed as a pointer, so a cancel that comes during the look-up can be noticed while it
        // runs.
        options.Cancel = &Window.Busy.Cancelled;
        if (QProgressBar *bar = Window.pbFiles) {
            bar->setRange(0, int(images.size()));
            bar->setValue(0);
            options.AdvanceProgress = [bar] { bar->setValue(bar->value() + 1); };
        }
        options.CountryNamesLanguage = Settings->GetCountryNamesLanguage().toLatin1();
        options.SettingsFile = Settings->ConfigFileName;
        options.UseMiles = Imperial();
        QString error;
        const int handled = RetrieveLocationInfo(dialogs, images, options, error);
        // Fewer handled images than given, say 2 of 3, means that the look-up was incomplete, and
        // no reference image is remembered.
        locationOk = handled == int(images.size());
        Files->Repaint();
    }
    if (favorite) {
        TUndoSet undo(History);
        for (TimageData *image : images) {
            undo.Add(image);
            TLocationFavorite::ApplyToImage(*favorite, *image, dst, false, nullptr);
        }
    }
    {
        // Comes last because the keywords follow the place names, which any earlier pass may have
        // changed.
        TUndoSet undo(History);
        const std::bitset<64> fields = LocationKeywordFields(*Settings);
        for (TimageData *image : images) {
            undo.Add(image);
            image->UpdateLocationKeywords(fields);
        }
    }
    // From now on the focused image is the reference, and the next assignment from the marker
    // copies its altitude and place names. It is set only when no look-up failed, so that
    // incomplete data does not spread to other images.
    if (fromPositionMarker && !PositionMarkerImage && altitudeOk && zoneOk && locationOk) {
        const int focused = Files->FocusedIndex();
        if (focused >= 0)
            PositionMarkerImage = Files->Item(focused).Image;
    }
    // No target is passed, so images that already have a direction keep it. SetImageDirection
    // refreshes the map and the list itself, hence the else.
    if (withDirection) {
        SetImageDirection(false, LastDirection, NoCoordinate, NoCoordinate);
    } else {
        ShowSelectionOnMap(false);
        Files->AfterBatchEdit();
    }
    hourglass.reset();
    UpdateFocusMarker(false, false);
}

// Assigns the position marker's place. Images without a taken date can also get the time of the
// focused track point, provided that the marker stands on that point; images with a date keep
// theirs, as AssignPositionToFiles checks each one.
void TMapPane::SetMarkerToFiles(bool withDirection)
{
    std::vector<int> selected;
    if (!FMap || !Files || !Settings || !Files->ReadSelectedFilesData(selected))
        return;
    bool anyWithoutDate = false;
    for (int index : selected)
        if (TimageData *image = Files->Item(index).Image; image && !image->HasTakenDate())
            anyWithoutDate = true;
    const double markerLat = FMap->GetMarkerLatitude(), markerLng = FMap->GetMarkerLongitude();
    double date = 0, offset = 0;
    QString zoneId;
    double pointTime = 0, pointLat = NoCoordinate, pointLng = NoCoordinate;
    if (anyWithoutDate && GetFocusedTrackPoint && GetFocusedTrackPoint(pointTime, pointLat, pointLng) &&
        IsSamePosition(pointLat, markerLat, pointLng, markerLng))
        date = pointTime;
    // The track point's time is UTC, so a zone is needed to get local time. The web is tried
    // first, then the user is asked; Cancel assigns nothing at all, not even the position.
    if (IsDateTimeSet(date)) {
        QByteArray zone;
        double found = NoTimeZoneOffset;
        if (GetTimeZoneFromWeb(Settings->TimeZoneConsiderDst, zone, found, date, markerLat, markerLng, false) &&
            IsTimeZoneOffsetSet(found)) {
            zoneId = QString::fromLatin1(zone);
            offset = found;
        } else if (SelectTimeZoneForDate ? !SelectTimeZoneForDate(offset, zoneId, date)
                                         : !::SelectTimeZoneForDate(
                                               &Window, offset, zoneId, date, *Settings,
                                               GCoordinateInfoItems->GetTimeZoneDatabase(),
                                               [this](QDialog &dialog) { return Window.ShowModal(dialog); })) {
            return;
        }
        // The local time at that place.
        date += offset;
    }
    AssignPositionToFiles(zoneId, true, markerLat, markerLng, NoAltitude, date, offset, nullptr, withDirection);
}

void TMapPane::OnMapAssignPosition(double latitude, double longitude)
{
    AssignPositionToFiles(QString(), false, latitude, longitude, NoAltitude, 0, 0, nullptr, false);
}

// Runs when an image marker was dropped or merely clicked. A real move asks whether to move the
// selected images there or to point them at that spot.
void TMapPane::OnMapImageMarkerMoved(int markerId, double latitude, double longitude)
{
    if (!Files || !FMap)
        return;
    MarkerMoveInProgress = true;
    // Clears the flag on every way out, including the early returns below.
    struct TReset {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{MarkerMoveInProgress};
    int index = Files->FocusedIndex();
    const bool wasFocused = index >= 0 && Files->Item(index).MarkerId == markerId;
    // The dragged image must have the focus before the dialog opens, because SetImageDirection
    // works from the focused item.
    if (!wasFocused) {
        index = FindItemByMarkerId(markerId);
        if (index >= 0)
            Files->FocusItemAt(index);
    }
    if (index < 0)
        return;
    const TMapFileItem item = Files->Item(index);
    TimageData *image = item.Image;
    if (image && image->CanProcess() && IsPositionSet(latitude, longitude) &&
        !IsSamePosition(latitude, image->GetLatitude(0), longitude, image->GetLongitude(0))) {
        TfrmMovePositionOrAddDirection dialog(&Window);
        // The choice applies to the whole selection, so a single file name is given only when
        // fewer than two files are selected.
        dialog.SetImageName(GetSelectedFileCount() < 2 ? QFileInfo(image->GetFileName()).fileName() : QString());
        dialog.SetDirectionDefault(Settings && Settings->AddDirectionOnMarkerMove);
        if (Window.ShowModal(dialog) == 1) {
            if (Settings)
                Settings->AddDirectionOnMarkerMove = dialog.AddDirection;
            if (dialog.AddDirection)
                SetImageDirection(false, NoDirection, latitude, longitude);
            else
                AssignPositionToFiles(QString(), false, latitude, longitude, NoAltitude, 0, 0, nullptr, false);
        } else {
            // The marker goes back to the image's position.
            if (HasMarker(item.MarkerId))
                SendMarker(item);
            if (Checked("acMapShowFocusedDirection"))
                FMap->ShowFocusMarker(item.MarkerId, false, image->GetLatitude(0), image->GetLongitude(0),
                                      image->GetDirection(), image->GetFocalLength35mm(), image->IsPortrait(),
                                      image->GetLatitude(1), image->GetLongitude(1), false);
            else
                FMap->ShowPlainFocusMarker(item.MarkerId, false, image->GetLatitude(0), image->GetLongitude(0));
        }
        return;
    }
    // Reached when the marker did not really move or the image cannot take the position. The first
    // click on a marker only focuses its image; a click on the focused one also opens its info
    // window.
    UpdateFocusMarker(Checked("acMapAutoCenterFocused"), false);
    if (wasFocused)
        ShowMarkerInfoWindow(index, false, NoCoordinate, NoCoordinate);
}

// Works in two ways. A direction between -400 and 400 turns the images by angle. Otherwise they
// look at a target point: the one passed, else the focused image's own target, else a point along
// LastDirection. Without a focused image that has a position, nothing happens.
void TMapPane::SetImageDirection(bool onlyFocused, double direction, double targetLat, double targetLng)
{
    if (!Files)
        return;
    const int focusedIndex = Files->FocusedIndex();
    std::vector<int> selected;
    if (focusedIndex < 0 || !Files->ReadSelectedFilesData(selected))
        return;
    TimageData *focused = Files->Item(focusedIndex).Image;
    if (!focused || !focused->HasCoordinates(0))
        return;
    const double fLat = focused->GetLatitude(0), fLng = focused->GetLongitude(0);
    // Distance in metres from the focused image to its target. The tenth of the view's diagonal is
    // a lower limit: with a visible distance of 50 and a diagonal of 2000 the result is 200, so
    // the target does not land almost on the image.
    const auto distanceAlong = [&](double bearing) {
        if (!FMap)
            return 100.0;
        return std::max(FMap->GetVisibleDistance(fLat, fLng, bearing), FMap->GetVisibleDiagonal() / 10);
    };
    bool angleKept = false, recenter = false, lockAngle = false;
    double dist = 0;
    const bool withDirection = std::abs(direction) < 400;
    if (withDirection) {
        dist = distanceAlong(direction);
        double pLat = 0, pLng = 0;
        CalcDestinationPoint(pLat, pLng, fLat, fLng, dist, direction);
        recenter = FMap && !(FMap->IsPositionVisible(fLat, fLng, 0.025) && FMap->IsPositionVisible(pLat, pLng, 0.025));
    } else {
        if (!IsPositionSet(targetLat, targetLng)) {
            targetLat = focused->GetLatitude(1);
            targetLng = focused->GetLongitude(1);
        }
        if (!IsPositionSet(targetLat, targetLng)) {
            dist = distanceAlong(LastDirection);
            CalcDestinationPoint(targetLat, targetLng, fLat, fLng, dist, LastDirection);
            recenter = FMap && !FMap->IsPositionVisible(targetLat, targetLng, 0.025);
        }
        if (!IsPositionSet(targetLat, targetLng))
            return;
        lockAngle = Checked("acMapLockDirectionAngle");
    }
    // In target mode this is true by now. In angle mode without a target it is false, and the loop
    // then skips images that already have a direction.
    const bool targetSet = IsPositionSet(targetLat, targetLng);

    int count = 0;
    {
        const TWaitCursor hourglass;
        TUndoSet undo(History);
        for (int index : selected) {
            // The loop covers selected items only, so a focused item outside the selection is not
            // changed.
            if (onlyFocused && index != focusedIndex)
                continue;
            TimageData *image = Files->Item(index).Image;
            if (!image || !image->CanProcess() || !image->HasCoordinates(0))
                continue;
            if (image->HasDirection() && !targetSet)
                continue;
            const double lat = image->GetLatitude(0), lng = image->GetLongitude(0);
            double dir = 0, destLat = NoCoordinate, destLng = NoCoordinate;
            if (withDirection) {
                // An existing target point wins over the passed angle: the target stays and the
                // direction is worked out from it.
                if (image->HasCoordinates(1)) {
                    destLat = image->GetLatitude(1);
                    destLng = image->GetLongitude(1);
                    dir = CalcBearing(lat, lng, destLat, destLng);
                } else {
                    // Each image gets its own target at the same angle and distance, so the views
                    // run parallel.
                    dir = direction;
                    CalcDestinationPoint(destLat, destLng, lat, lng, dist, direction);
                }
            } else if (!lockAngle || !image->HasDirection() || image->IsDirectionAdded()) {
                // All images look at one point, each with its own bearing: 90 for an image due
                // west of it, 0 for one due south. LastDirection ends up as the bearing of the
                // last image handled here.
                destLat = targetLat;
                destLng = targetLng;
                dir = CalcBearing(lat, lng, targetLat, targetLng);
                LastDirection = dir;
            } else {
                // With the angle locked, the target point only sets the distance. An image facing
                // 0 with the target 300 m to the east keeps 0 and gets a new target 300 m to the
                // north.
                dir = image->GetDirection();
                CalcDestinationPoint(destLat, destLng, lat, lng,
                                     GetDistanceInMeters(true, lat, lng, targetLat, targetLng), dir);
                angleKept = true;
            }
            // Placed after all the skips, so the undo set holds only images that do change.
            undo.Add(image);
            image->SetPosition(false, 1, lat, lng, dir, destLat, destLng, false);
            ++count;
        }
    }
    Files->Repaint();
    // Turns the direction display on, so that the user sees the new direction of the focused
    // image.
    if (count > 0)
        if (QAction *a = Action("acMapShowFocusedDirection"))
            a->setChecked(true);
    ShowSelectionOnMap(false);
    Files->AfterBatchEdit();
    if (recenter)
        UpdateFocusMarker(true, false);
    // At most one hint appears: 4 if a locked angle was kept, else 0, and 2 only when neither was
    // shown and the look-at position is not being saved.
    if (count > 0 && ShowCoachingHint) {
        bool shown = angleKept && ShowCoachingHint(4, QString());
        if (!shown)
            shown = ShowCoachingHint(0, QString());
        if (!shown && Settings && !Settings->SaveLookAtPos)
            ShowCoachingHint(2, QString());
    }
}
