// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tracks pane's rules without widgets: what a tree node is, how nodes
// sort, the texts of track, file, waypoint and point rows, the enabled states
// of the track commands, and the waypoint info window's HTML.

#include "geodata/GpsTracks.h"

#include <QString>
#include <QStringList>

// One node of the tracks tree. A file node has neither a track nor a point;
// a track node has the track; a waypoint node has the track and the index of
// its point (points are addressed by index, which outlives changes of the
// track's point list).
struct TTrackNode {
    QString FilePath;
    TGpsTrack *Track = nullptr;
    int PointIndex = -1;

    [[nodiscard]] TGpsTrackItem *Point() const
    {
        return Track && PointIndex >= 0 ? Track->GetPoint(PointIndex) : nullptr;
    }
    [[nodiscard]] bool IsFile() const { return !Track; }
    [[nodiscard]] bool IsPoint() const { return Track && PointIndex >= 0; }
    [[nodiscard]] bool IsTrack() const { return Track && PointIndex < 0; }
    [[nodiscard]] bool IsLineTrack() const { return IsTrack() && !Track->DrawsAsWaypoints(); }
    [[nodiscard]] bool IsWaypointLike() const { return IsPoint() || (IsTrack() && Track->DrawsAsWaypoints()); }
};

// Negative, zero or positive: the tree's order of two sibling nodes.
[[nodiscard]] int CompareTrackNodes(const TTrackNode &a, const TTrackNode &b, bool sortByDate,
                                    const TGpsTracks &tracks);

// Lengths in the user's unit: "%.2f km", or with imperial (1) "%.2f m" of miles.
[[nodiscard]] QString FormatTrackLength(double meters, int lengthUnit);

// The row texts of the tracks tree.
[[nodiscard]] QString TrackNodeText(const TGpsTrack &track, bool topLevel, int lengthUnit);
[[nodiscard]] QString FileNodeText(const TGpsTracks &tracks, const QString &filePath, int lengthUnit);
[[nodiscard]] QString WaypointNodeText(const TGpsTrackItem &point);

// The five values of a point, each empty when the point does not hold it.
struct TTrackPointValues {
    QString Time, Distance, Course, Speed, Altitude;
};
[[nodiscard]] TTrackPointValues FormatTrackPointValues(const TGpsTrackItem &point, int lengthUnit);

// How the point list writes coordinates: the user's notation (CoordFormat 1)
// or eight decimals.
struct TTrackPointFormat {
    int LengthUnit = 0;
    int CoordFormat = 0;
    QString LanguageCode;
    bool SexagesimalSeconds = true;
};
// "007: 12:00:00 (47.1; 8.2; 1.00 km; …)", the index padded to the digits of Count.
[[nodiscard]] QString TrackPointRowText(const TGpsTrackItem &point, int row, int count,
                                        const TTrackPointFormat &format);
[[nodiscard]] QString TrackPointHint(const TGpsTrackItem &point, int lengthUnit);

// What the enabled states of the track commands depend on.
struct TTrackActionInput {
    bool Working = false;
    bool TracksPaneShown = false;
    bool MapPaneShown = false;
    bool MapLoaded = false;
    bool NodeFocused = false;
    bool FocusedIsWaypoint = false;
    bool SelectedTrackExists = false;
};
// The names of the enabled track commands (and controls).
[[nodiscard]] QStringList EnabledTrackActions(const TTrackActionInput &input);
// Every name EnabledTrackActions may give.
[[nodiscard]] const QStringList &TrackActionNames();

// The waypoint info window. Order14/24/28 are the display orders of the
// coordinates, sublocation and object-name fields; captions of the latter two.
struct TWaypointInfoTexts {
    QString AssignPosition = QStringLiteral("Assign Position to Selected Images");
    QString AssignName = QStringLiteral("Assign Name to Selected Images:");
    QString SublocationCaption;
    QString ObjectNameCaption;
};
[[nodiscard]] QString WaypointInfoHtml(const QString &pointName, const QString &id, int order14, int order24,
                                       int order28, const TWaypointInfoTexts &texts);

// The message for the names of the files that gave no track (empty when none
// failed); its wording follows how many files were opened.
[[nodiscard]] QString FailedTrackFilesMessage(const QStringList &fileNames, int pathCount);
