// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The GPS synchronisation run: the selected images that have a taken date
// are matched against a private copy of tracks chosen in the options dialog,
// previewed until the user accepts or gives up, then positioned in one undo
// group, followed by the location look-up, favourites and location keywords
// (an undo group each), and the tracks that were used are offered for saving
// and shown. The run reaches the dialogs and the window through the
// interface and hooks below, so a test scripts them.

#include "geodata/GpsTracks.h"
#include "geodata/TrackMatching.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TChangesHistory;
class TimageData;

// The options dialog as the run uses it.
class IGpsSyncDialog {
public:
    virtual ~IGpsSyncDialog() = default;
    // 1 OK (tracks loaded), 2 Cancel, 4 "Go Back and Select Track Point".
    virtual int ShowModal() = 0;
    [[nodiscard]] virtual QByteArray GetTimeZoneId() const = 0;
    [[nodiscard]] virtual double GetTimeOffset() const = 0;
    [[nodiscard]] virtual bool GetUseWebServiceTimeZone() const = 0;
    [[nodiscard]] virtual bool GetIgnoreExistingTimeZone() const = 0;
    [[nodiscard]] virtual bool IsLocalTimeMode() const = 0;
    [[nodiscard]] virtual bool GetInterpolate() const = 0;
    [[nodiscard]] virtual double GetMaxTimeDifference() const = 0;
    [[nodiscard]] virtual bool GetAddOffsetToTakenDate() const = 0;
    [[nodiscard]] virtual bool GetAddTimeZoneToTakenDate() const = 0;
    // The one track file the user chose; empty for a folder or the window's tracks.
    [[nodiscard]] virtual QString GetTrackFile() const { return {}; }
};

// One selected file item of the list.
struct TGpsSyncCandidate {
    TimageData *Data = nullptr;
    bool IsFile = true;
};

struct TGpsSyncOptions {
    bool ConsiderDst = true;
    bool AutoAddFlickrKeywords = false;
    bool AutoAddLocationInfo = false;
    bool ShowSyncTracks = true;
    QString CurrentFolder; // the listed folder
};

struct TGpsSyncHooks {
    std::function<std::unique_ptr<IGpsSyncDialog>(const std::vector<TimageData *> &images, int focusIndex,
                                                  TGpsTracks &syncTracks, TDateTime trackPointTime)>
        CreateDialog;
    // The summary over the rows: Yes 6, No 7, Cancel 2.
    std::function<int(const TGpsSyncItems &rows)> ShowSummary;
    std::function<void()> ShowTrackPointsForChoice;
    std::function<void()> RepaintList;
    std::function<void()> UpdateFocusMarker;
    // The follow-up edits; each runs inside its own undo group.
    std::function<void(const std::vector<TimageData *> &images)> RetrieveLocationInfo;
    std::function<void(const std::vector<TimageData *> &images)> ApplyFavorites;
    std::function<void(TimageData &image)> UpdateLocationKeywords;
    std::function<void()> AfterBatchEdits;
    // The name question for saving the used tracks (false: cancelled).
    std::function<bool(QString &name)> AskTrackFileName;
    std::function<bool(const std::vector<TGpsTracks::SaveItem> &items, const QString &path)> SaveTracks;
};

class TGpsSyncRun {
public:
    TGpsSyncRun(TGpsTracks &windowTracks, TChangesHistory &history, TGpsSyncItems &results, TGpsSyncHooks hooks,
                TGpsSyncOptions options);

    // The whole run over the selected items (in batch order); Focused is the
    // focused record; the marker position finds the track-point time.
    void Run(const std::vector<TGpsSyncCandidate> &selected, const TimageData *focused, double markerLatitude,
             double markerLongitude);

    // What the run did, for the caller and the tests.
    std::vector<TimageData *> Synced;
    int PreviewCount = 0;
    int UndoGroups = 0;

private:
    // One image against the sync tracks, the same way in the preview and
    // the write pass: the winning track's index or -1.
    int Match(IGpsSyncDialog &dialog, TimageData &image, TGpsTracks &syncTracks, TGpsMatchIndexes &indexes,
              bool &useWebService, TTrackMatchRequest &request, TTrackMatch &match) const;
    int Preview(IGpsSyncDialog &dialog, const std::vector<TimageData *> &images, TGpsTracks &syncTracks);
    std::vector<int> WritePass(IGpsSyncDialog &dialog, const std::vector<TimageData *> &images,
                               TGpsTracks &syncTracks);
    void FollowUps();
    void HandleUsedTracks(const std::vector<int> &used, TGpsTracks &syncTracks);

    TGpsTracks &FWindowTracks;
    TChangesHistory &FHistory;
    TGpsSyncItems &FResults;
    TGpsSyncHooks FHooks;
    TGpsSyncOptions FOptions;
    // Built by the last preview: the write pass that follows it matches
    // against the same, unchanged tracks.
    std::unique_ptr<TGpsMatchIndexes> FIndexes;
};

// Whether a track file lies in the folder (comparing folders ignoring case).
[[nodiscard]] bool TrackFileInFolder(const QString &trackFile, const QString &folder);
