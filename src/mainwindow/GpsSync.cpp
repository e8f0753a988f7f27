// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/GpsSync.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Whether the tracks hold a point with a time that was read from the file.
bool HasTimedPointsOf(const TGpsTracks &tracks, const QString &fileName)
{
    // The name is compared exactly, and the search ends at the first point whose time is above 0.
    // Run uses the answer to tell a chosen file without any timed points from the other ways of
    // getting no result.
    for (int i = 0; i < tracks.GetCount(); ++i)
        if (const TGpsTrack *track = tracks.GetTrack(i); track && track->FileName == fileName)
            for (int p = 0; p < track->GetPointCount(); ++p)
                if (track->GetPoint(p)->Time > 0)
                    return true;
    return false;
}


// A field that holds no number counts as 0. Run adds the image's shift and leaves out an image
// whose sum is 0 or less, so a missing date without a shift is skipped.
TDateTime TakenDate(TimageData &image)
{
    const std::optional<double> taken = image.GetItemValue(fiTakenDate).ToNumber();
    return taken ? *taken : 0;
}

// Closes an undo group however the block is left.
class TUndoGroup {
public:
    TUndoGroup(TChangesHistory &history, int &count) : FHistory(history)
    {
        // The group opens before the owner touches an image. The count goes up once per group and
        // never comes down, so it tells how many groups were opened, not how many are open.
        FHistory.BeginChange();
        ++count;
    }
    ~TUndoGroup() { FHistory.EndChange(); }
    // A copy would call EndChange a second time for a single BeginChange.
    TUndoGroup(const TUndoGroup &) = delete;
    TUndoGroup &operator=(const TUndoGroup &) = delete;

private:
    TChangesHistory &FHistory;
};

// Shows every track of the file. Showing one that is not loaded yet loads
// the file, which may replace its tracks: the list is taken anew each time.
void ShowTracksOfFile(TGpsTracks &tracks, const QString &path)
{
    // Each round shows one hidden track and then looks again. With three hidden tracks in a list
    // of three, rounds 0 to 2 show them and round 3 finds none hidden and returns. The bound also
    // ends the loop when a track stays hidden after SetVisible; it is read anew each round because
    // loading can change the count.
    for (int round = 0; round <= tracks.GetCount(); ++round) {
        std::vector<TGpsTrack *> fileTracks;
        tracks.GetFileTracks(path, fileTracks);
        const auto hidden =
            std::find_if(fileTracks.begin(), fileTracks.end(), [](const TGpsTrack *track) { return !track->Visible; });
        if (hidden == fileTracks.end())
            return;
        (*hidden)->SetVisible(true);
    }
}

} // namespace

// Only the file's own folder counts, not a folder above it: /a/b/t.gpx is in /a/b but not in /a.
// Both sides are cleaned and compared without regard to case, so /Photos/trip/ matches
// /photos/trip/day1.gpx.
bool TrackFileInFolder(const QString &trackFile, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    return QDir::cleanPath(QFileInfo(trackFile).absolutePath())
               .compare(QDir::cleanPath(folder), Qt::CaseInsensitive) == 0;
}

TGpsSyncRun::TGpsSyncRun(TGpsTracks &windowTracks, TChangesHistory &history, TGpsSyncItems &results,
                         TGpsSyncHooks hooks, TGpsSyncOptions options)
    : FWindowTracks(windowTracks), FHistory(history), FResults(results), FHooks(std::move(hooks)),
      FOptions(std::move(options))
{
}

// Works in two passes over the same images. Preview only matches and fills the result rows, and
// can be repeated while the user changes settings in the dialog; WritePass then matches again and
// edits the images. FollowUps needs the Synced list that WritePass fills, and HandleUsedTracks
// needs the track indexes it returns. Every return before WritePass leaves the images unchanged.
void TGpsSyncRun::Run(const std::vector<TGpsSyncCandidate> &selected, const TimageData *focused,
                      double markerLatitude, double markerLongitude)
{
    if (selected.empty() || !FHooks.CreateDialog)
        return;
    // Dialog and matching work on a copy, so a track reaches the window's list only through
    // HandleUsedTracks. The copy is declared before the dialog that receives it and so outlives
    // it.
    auto syncTracks = TGpsTracks::CreateCopy(FWindowTracks);
    std::vector<TimageData *> images;
    int skipped = 0;
    int focusIndex = 0;
    for (const TGpsSyncCandidate &candidate : selected) {
        // These entries are dropped silently; only processable images without a usable date count
        // as skipped.
        if (!candidate.IsFile || !candidate.Data || !candidate.Data->CanProcess())
            continue;
        // The same sum that Match uses as the photo time, so the shift counts here too.
        if (TakenDate(*candidate.Data) + candidate.Data->GetTakenDateShift() <= 0) {
            ++skipped;
            continue;
        }
        // The index refers to the filtered list, not the selection: if the first of three images
        // is skipped and the third is focused, the index is 1. It stays 0 when the focused image
        // was left out.
        if (candidate.Data == focused)
            focusIndex = int(images.size());
        images.push_back(candidate.Data);
    }
    if (images.empty()) {
        ShowMessageDialog(nullptr,
                          GetText("None of your selected images contains a date time value.\r\n\r\n"
                                  "The synchronization can't be done"),
                          mtInformation, mbOK);
        return;
    }
    if (skipped > 0) {
        QString text = GetText("Not all of your selected images contains a date time value.\r\n\r\n"
                               "The synchronization can only be done for %d/%d images.\r\n\r\nContinue?");
        // Only the first placeholder is replaced by position; the next call replaces all that
        // remain, so it must come second. With 5 usable and 2 skipped images the text reads 5/7.
        text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(images.size()));
        text.replace(QLatin1String("%d"), QString::number(images.size() + size_t(skipped)));
        if (ShowMessageDialog(nullptr, text, mtConfirmation, mbOKCancel) != mrOk)
            return;
    }
    double distance = 0;
    TDateTime trackPointTime = 0;
    if (!FindNearestPoint(FWindowTracks, markerLatitude, markerLongitude, true, distance, trackPointTime))
        trackPointTime = 0;

    std::unique_ptr<IGpsSyncDialog> dialog = FHooks.CreateDialog(images, focusIndex, *syncTracks, trackPointTime);
    // The same dialog object is shown again each round, and WritePass still reads its settings
    // after the loop.
    for (;;) {
        const int result = dialog->ShowModal();
        // Retry ends this run without writing anything.
        if (result == mrRetry) {
            if (FHooks.ShowTrackPointsForChoice)
                FHooks.ShowTrackPointsForChoice();
            return;
        }
        if (result != mrOk)
            return;
        const int found = Preview(*dialog, images, *syncTracks);
        // Stays at No when there are rows but no summary hook: the run then ends without a match,
        // or returns to the dialog with one.
        int answer = mrNo;
        const QString file = dialog->GetTrackFile();
        if (FResults.GetCount() == 0 && !file.isEmpty() && QFileInfo(file).isFile() && !HasTimedPointsOf(*syncTracks, file))
            // The file was chosen: what it lacks is a track in a form we read.
            answer = ShowMessageDialog(nullptr,
                                       GetText("No track points with a date and time were found in a form this "
                                               "program reads (GPX, KML placemarks or gx:Track, NMEA, and what "
                                               "GPSBabel converts):")
                                           + QStringLiteral("\r\n\r\n") + QDir::toNativeSeparators(file)
                                           + QStringLiteral("\r\n\r\n") + GetText("Would you like to try again?"),
                                       mtConfirmation, mbYesNo);
        else if (FResults.GetCount() == 0)
            answer = ShowMessageDialog(nullptr,
                                       GetText("You didn't select a track file or your selected track file "
                                               "doesn't\r\ncontain any coordinates including date time "
                                               "information.\r\n\r\nWould you like to try again?"),
                                       mtConfirmation, mbYesNo);
        else if (FHooks.ShowSummary)
            answer = FHooks.ShowSummary(FResults);
        // Cancel always ends the run. No ends it when nothing matched, but returns to the dialog
        // when something did. Yes writes when something matched and otherwise means another try.
        if (answer == mrCancel || (answer == mrNo && found == 0))
            return;
        if (answer == mrYes && found > 0)
            break;
    }
    const std::vector<int> used = WritePass(*dialog, images, *syncTracks);
    // The indexes go before HandleUsedTracks, which may move tracks out of the list they were
    // built for.
    FIndexes.reset();
    FollowUps();
    if (!used.empty())
        HandleUsedTracks(used, *syncTracks);
}

// Both passes come through here and read the dialog's settings afresh, so the write follows the
// same rules as the preview. Returns the index of the matching sync track, or -1; the match can
// still name a point when the result is -1.
int TGpsSyncRun::Match(IGpsSyncDialog &dialog, TimageData &image, TGpsTracks &syncTracks,
                       TGpsMatchIndexes &indexes, bool &useWebService, TTrackMatchRequest &request,
                       TTrackMatch &match) const
{
    useWebService = dialog.GetUseWebServiceTimeZone();
    request = {};
    request.ChosenZoneId = dialog.GetTimeZoneId();
    request.PhotoTime = TakenDate(image) + image.GetTakenDateShift();
    const double own = image.GetTakenDateOffset();
    // 1000 takes the place of the image's own offset when the user ignores existing time zones or
    // the image has none set.
    request.ImageOffset = dialog.GetIgnoreExistingTimeZone() || !IsTimeZoneOffsetSet(own) ? 1000 : own;
    request.Shift = dialog.GetTimeOffset();
    request.UseComputerZone = dialog.IsLocalTimeMode();
    request.Dst = FOptions.ConsiderDst;
    request.MaxDiff = dialog.GetMaxTimeDifference();
    request.Interpolate = dialog.GetInterpolate();
    return FindPositionForTime(syncTracks, request, useWebService, match, &indexes);
}

// Returns the number of images matched to a track, which can be lower than the number of rows: an
// image with a reported point but no match also gets a row, marked as not assigned.
int TGpsSyncRun::Preview(IGpsSyncDialog &dialog, const std::vector<TimageData *> &images, TGpsTracks &syncTracks)
{
    ++PreviewCount;
    int found = 0;
    // Each round starts afresh, or a second try would add its rows to those of the first.
    FResults.Clear();
    // A reopened dialog may have loaded other tracks.
    FIndexes = std::make_unique<TGpsMatchIndexes>();
    TGpsMatchIndexes &indexes = *FIndexes;
    for (TimageData *image : images) {
        bool useWebService = false;
        TTrackMatchRequest request;
        TTrackMatch match;
        const int trackIndex = Match(dialog, *image, syncTracks, indexes, useWebService, request, match);
        if (trackIndex != -1)
            ++found;
        if (!match.Point || !match.Point->Track)
            continue;
        const TGpsTrack &track = *match.Point->Track;
        TGpsSyncItem row;
        row.Assigned = trackIndex != -1;
        row.FileName = image->GetFileName();
        row.TakenDate = request.PhotoTime;
        row.TrackFileName = track.FileName;
        row.TrackName = track.DisplayName;
        row.TrackStart = track.GetStartTime();
        row.TrackEnd = track.GetEndTime();
        row.TrackPointCount = track.GetPointCount();
        row.PointIndex = match.Point->GetIndex();
        row.PointTime = match.Point->Time;
        row.PointLatitude = match.Point->Latitude;
        row.PointLongitude = match.Point->Longitude;
        row.Latitude = match.Latitude;
        row.Longitude = match.Longitude;
        row.TimeDifference = match.TimeDifference;
        // The image's own value, not the 1000 that Match may have put into the request.
        row.ImageOffset = image->GetTakenDateOffset();
        row.ZoneIdUsed = match.ZoneIdUsed;
        row.UseTrackZone = useWebService;
        row.UsedTrackZone = match.UsedTrackZone;
        row.Offset = match.Offset;
        row.Shift = request.Shift;
        row.UtcTime = match.UtcTime;
        FResults.Add(row);
    }
    return found;
}

// Edits the matched images within one undo group and returns the tracks used, each once and in
// order of first use: matches on tracks 2, 0, 2 give 2, 0.
std::vector<int> TGpsSyncRun::WritePass(IGpsSyncDialog &dialog, const std::vector<TimageData *> &images,
                                        TGpsTracks &syncTracks)
{
    std::vector<int> used;
    TUndoGroup group(FHistory, UndoGroups);
    // Normally the indexes of the last preview are reused, since the dialog has not been shown
    // again since then.
    if (!FIndexes)
        FIndexes = std::make_unique<TGpsMatchIndexes>();
    TGpsMatchIndexes &indexes = *FIndexes;
    for (TimageData *image : images) {
        bool useWebService = false;
        TTrackMatchRequest request;
        TTrackMatch match;
        const int trackIndex = Match(dialog, *image, syncTracks, indexes, useWebService, request, match);
        if (trackIndex == -1)
            continue;
        if (std::find(used.begin(), used.end(), trackIndex) == used.end())
            used.push_back(trackIndex);
        // The image is handed to the history before its first field changes, as in FollowUps.
        FHistory.AddChange(image);
        // Only the position changes: direction and destination stay.
        image->SetPosition(false, image->GetDirectionRef(), match.Latitude, match.Longitude,
                           image->HasDirection() ? image->GetDirection() : NoDirection, image->GetLatitude(1),
                           image->GetLongitude(1), true);
        image->SetItemValue(fiGpsDate, TVariant::FromDateTime(match.PointTime));
        image->SetItemValue(fiAltitude, match.Altitude);
        image->SetItemValue(fiSpeed, match.Speed);
        // The sign is turned: a match offset of 0.25 is stored as -0.25. An offset of 1 or more
        // either way is not written.
        if (dialog.GetAddTimeZoneToTakenDate() && std::abs(match.Offset) < 1)
            image->SetTakenDateOffset(-match.Offset);
        // Must come after Match, which adds the image's shift to the photo time; otherwise the
        // dialog's offset would count twice. A shift of 0.5 and an offset of 0.25 give 0.75.
        if (dialog.GetAddOffsetToTakenDate())
            image->SetTakenDateShift(image->GetTakenDateShift() + dialog.GetTimeOffset());
        if (FOptions.AutoAddFlickrKeywords)
            image->AddGeoTagKeywords();
        Synced.push_back(image);
    }
    // Once for the pass: a repaint per image announces every row each time.
    if (!used.empty() && FHooks.RepaintList)
        FHooks.RepaintList();
    return used;
}

// Runs the steps that build on the new positions, in a fixed order: location info first, then
// favorites, then location keywords. Each of the last two has an undo group of its own, closed at
// the end of its block, so AfterBatchEdits runs with both closed.
void TGpsSyncRun::FollowUps()
{
    if (FHooks.UpdateFocusMarker)
        FHooks.UpdateFocusMarker();
    std::vector<TimageData *> images;
    for (TimageData *image : Synced)
        if (image->CanProcess())
            images.push_back(image);
    if (FOptions.AutoAddLocationInfo && FHooks.RetrieveLocationInfo)
        FHooks.RetrieveLocationInfo(images);
    {
        TUndoGroup group(FHistory, UndoGroups);
        for (TimageData *image : images)
            FHistory.AddChange(image);
        if (FHooks.ApplyFavorites)
            FHooks.ApplyFavorites(images);
    }
    {
        TUndoGroup group(FHistory, UndoGroups);
        for (TimageData *image : images) {
            FHistory.AddChange(image);
            if (FHooks.UpdateLocationKeywords)
                FHooks.UpdateLocationKeywords(*image);
        }
    }
    if (FHooks.AfterBatchEdits)
        FHooks.AfterBatchEdits();
}

// Sorts the used tracks three ways: those the window already has, those whose file lies in the
// current folder, and fresh ones from elsewhere. Only fresh ones raise the question about saving;
// the others are remembered directly.
void TGpsSyncRun::HandleUsedTracks(const std::vector<int> &used, TGpsTracks &syncTracks)
{
    // A remembered entry: a window track, or the id of a sync track.
    struct Entry {
        TGpsTrack *WindowTrack = nullptr;
        // 0 means no sync track; an entry has either this id or the window track.
        int SyncId = 0;
    };
    std::vector<Entry> remembered;
    std::vector<int> fresh;
    for (int index : used) {
        TGpsTrack *track = syncTracks.GetTrack(index);
        if (!track)
            continue;
        const int same = FWindowTracks.IndexOfSameTrack(*track);
        if (same >= 0)
            remembered.push_back({FWindowTracks.GetTrack(same), 0});
        else if (!TrackFileInFolder(track->FileName, FOptions.CurrentFolder))
            fresh.push_back(index);
        else
            remembered.push_back({nullptr, track->Id});
    }
    if (!fresh.empty()) {
        const int answer = ShowMessageDialog(
            nullptr, GetText("Do you want to save the assigned track(s)\r\nin the current directory?"),
            mtConfirmation, mbYesNo);
        if (answer == mrYes) {
            QString name;
            for (;;) {
                // A missing hook counts as a cancelled prompt. The empty name then skips the
                // saving, and the fresh tracks are not taken into the window either.
                if (!FHooks.AskTrackFileName || !FHooks.AskTrackFileName(name)) {
                    name.clear();
                    break;
                }
                name = name.trimmed();
                // A separator would put the file outside the listed folder.
                if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')))
                    break;
                if (ShowMessageDialog(nullptr, GetText("Please specify a filename for the tracks to be saved."),
                                      mtWarning, mbOKCancel) != mrOk) {
                    name.clear();
                    break;
                }
            }
            if (!name.isEmpty() && FHooks.SaveTracks) {
                std::vector<TGpsTracks::SaveItem> items;
                for (int index : fresh)
                    items.push_back({syncTracks.GetTrack(index), nullptr});
                // The extension is added whatever was typed: trip becomes trip.ltk, and trip.gpx
                // becomes trip.gpx.ltk.
                const QString path = QDir(FOptions.CurrentFolder).filePath(name + QStringLiteral(".ltk"));
                // The saved file's tracks stand for the synchronisation's own.
                if (FHooks.SaveTracks(items, path) && FOptions.ShowSyncTracks)
                    ShowTracksOfFile(FWindowTracks, path);
            }
        } else
            for (int index : fresh)
                remembered.push_back({nullptr, syncTracks.GetTrack(index)->Id});
    }
    for (const Entry &entry : remembered) {
        TGpsTrack *track = entry.WindowTrack;
        if (!track && entry.SyncId) {
            // The window is searched by id first, so only a track it lacks is taken over from the
            // sync list.
            track = FWindowTracks.FindById(entry.SyncId);
            // The sync tracks end with the run: the window takes the points over.
            if (!track)
                if (TGpsTrack *sync = syncTracks.FindById(entry.SyncId))
                    track = FWindowTracks.AddCopy(std::move(*sync));
        }
        // Without this option a track taken over still joins the window's list, but its visibility
        // is left alone.
        if (track && FOptions.ShowSyncTracks)
            track->SetVisible(true);
    }
}
