// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Matching photos to track points by time: the photo's taken date is
// corrected to UTC, the track point nearest in time is found, and the
// position is taken from it (or interpolated toward its neighbour). Also the
// nearest point to a map position, and the result rows of a synchronisation.

#include "geodata/GpsTracks.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TOlsonTZData;

// The offset of a zone at a date (days, east positive); false, leaving the
// offset alone, for a zone the database does not know. The main window binds
// its time-zone database here; unbound, no zone is known.
extern std::function<bool(const QByteArray &zoneId, bool withDaylightSaving, double &offset, TDateTime date)>
    TrackZoneOffset;
// Binds TrackZoneOffset to a database that outlives the binding.
void UseTimeZoneDatabase(const TOlsonTZData *data);

// What a match produced. The position values are written only by a track
// that accepts the photo.
struct TTrackMatch {
    TDateTime PointTime = 0;
    double Latitude = NoCoordinate;
    double Longitude = NoCoordinate;
    double Altitude = NoAltitude;
    double Speed = NoSpeed;
    double Course = NoCourse;
    double TimeDifference = MaxDateTime;
    QByteArray ZoneIdUsed;
    bool UsedTrackZone = false;
    double Offset = 1000;
    TDateTime UtcTime = 0;
    TGpsTrackItem *Point = nullptr;
};

// The inputs of a match. Offsets are days, set when below 1 in magnitude.
struct TTrackMatchRequest {
    QByteArray ChosenZoneId;
    TDateTime PhotoTime = 0;
    double ImageOffset = 1000;
    double Shift = 0;
    bool UseComputerZone = false;
    bool Dst = true;
    double MaxDiff = 0; // days
    bool Interpolate = false;
};

// The points of a track ordered by time, for nearest-point searches in
// logarithmic time. Valid while the track's points are unchanged.
class TGpsTrackTimeIndex {
public:
    explicit TGpsTrackTimeIndex(const TGpsTrack &track);
    // The index of the point nearest in time (the first in track order of
    // equally near ones) whose difference is below Limit; -1 if none.
    [[nodiscard]] int FindNearest(TDateTime time, double limit, double &difference) const;
    // The point nearest in time strictly after (or before) the time, the
    // first in track order of equal times; -1 if none.
    [[nodiscard]] int FindNeighbour(TDateTime time, bool after) const;

private:
    using TEntry = std::pair<TDateTime, int>; // (time, index), by time then index
    [[nodiscard]] size_t Size() const { return FPoints ? FCount : FEntries.size(); }
    [[nodiscard]] TEntry At(size_t k) const { return FPoints ? TEntry(FPoints[k].Time, int(k)) : FEntries[k]; }
    // The first entry in [From, To) not below (or above) Key.
    [[nodiscard]] size_t LowerBound(size_t from, size_t to, const TEntry &key) const;
    [[nodiscard]] size_t UpperBound(const TEntry &key) const;

    std::vector<TEntry> FEntries;
    // A track listing its points in time order, the usual case, is its own
    // index: no copy to make and sort.
    const TGpsTrackItem *FPoints = nullptr;
    size_t FCount = 0;
};

// Indexes built on demand for the tracks of a synchronisation run.
class TGpsMatchIndexes {
public:
    [[nodiscard]] const TGpsTrackTimeIndex &For(const TGpsTrack &track);

private:
    std::unordered_map<const TGpsTrack *, std::unique_ptr<TGpsTrackTimeIndex>> FIndexes;
};

// True when the track accepts the photo. UseTrackZone is the caller's
// variable (cleared when the image's own offset is used).
bool FindPositionForTime(TGpsTrack &track, const TTrackMatchRequest &request, bool &useTrackZone, TTrackMatch &match,
                         const TGpsTrackTimeIndex *index = nullptr);
// The index of the accepting track nearest in time (the first of equally
// near ones), or -1; then Match describes the track that came nearest.
int FindPositionForTime(TGpsTracks &tracks, const TTrackMatchRequest &request, bool &useTrackZone,
                        TTrackMatch &match, TGpsMatchIndexes *indexes = nullptr);
// The track point nearest to a position, refined along its segments.
TGpsTrackItem *FindNearestPoint(const TGpsTracks &tracks, double latitude, double longitude, bool visibleOnly,
                                double &distance, TDateTime &time);

// One result row of a synchronisation.
struct TGpsSyncItem {
    bool Assigned = false;
    QString FileName;
    TDateTime TakenDate = 0;
    QString TrackFileName;
    QString TrackName;
    TDateTime TrackStart = 0;
    TDateTime TrackEnd = 0;
    int TrackPointCount = 0;
    int PointIndex = -1;
    TDateTime PointTime = 0;
    double PointLatitude = NoCoordinate;
    double PointLongitude = NoCoordinate;
    double Latitude = NoCoordinate;
    double Longitude = NoCoordinate;
    double TimeDifference = 0;
    double ImageOffset = 1000;
    QByteArray ZoneIdUsed;
    bool UseTrackZone = false;
    bool UsedTrackZone = false;
    double Offset = 1000;
    double Shift = 0;
    TDateTime UtcTime = 0;
};

// The rows of a run, sorted by UtcTime; one row per image file. Groups are
// the rows of one track (file name and track name), numbered in the order
// of their first rows.
class TGpsSyncItems {
public:
    void Clear()
    {
        FItems.clear();
        FByName.clear();
        FLatest = -std::numeric_limits<double>::infinity();
        FGroups.reset();
    }
    // Replaces the image's earlier row.
    void Add(const TGpsSyncItem &item);
    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] int GetAssignedCount() const;
    [[nodiscard]] int GetGroupCount() const;
    [[nodiscard]] int GetGroupItemCount(int group) const;
    [[nodiscard]] const TGpsSyncItem *GetGroupItem(int group, int index) const;
    [[nodiscard]] bool GroupHasUnassigned(int group) const;

private:
    // The rows of each group, worked out once after a change: the report
    // asks for every row of every group.
    [[nodiscard]] const std::vector<std::vector<const TGpsSyncItem *>> &Groups() const;
    std::vector<std::unique_ptr<TGpsSyncItem>> FItems;
    mutable std::optional<std::vector<std::vector<const TGpsSyncItem *>>> FGroups;
    // A run adds a row per image: the rows by case-folded file name, and a
    // bound on their latest UtcTime, keep that linear instead of quadratic.
    std::unordered_multimap<QString, TGpsSyncItem *> FByName;
    TDateTime FLatest = -std::numeric_limits<double>::infinity();
};
