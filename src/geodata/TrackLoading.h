// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a track file enters a collection: which reader reads it (GPSBabel
// catalogue, extension, first bytes), listing without reading, and the
// preparation of what a reader produced (names, splitting at gaps, the
// waypoint track, distances). Also the folder and removable-drive scans.
// Everything here runs on the user-interface thread.

#include "geodata/GpsTracks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

using TGpsTrackList = std::vector<TGpsTrack *>;

// The reader for a lower-case extension with its dot (".gpx"); tffUnknown
// for one that the table does not hold.
[[nodiscard]] TTrackFileFormat TrackFormatOfExtension(const QString &extension);
// The reader for the first six bytes of a file; tffUnknown when none fits.
[[nodiscard]] TTrackFileFormat TrackFormatOfFirstBytes(QByteArrayView firstBytes);

// Adds the tracks of one file. List (may be null) receives every track of
// the file that is in the collection afterwards. LoadNow false lists the
// file without reading it. A file that cannot be opened ends the call
// quietly; another failure of a reader removes the file's tracks and is
// passed on.
void LoadTrackFile(TGpsTracks &tracks, const QString &fileName, TGpsTrackList *list, bool isFolder, bool loadNow);
// Reads a track's file again by its stored format code.
void ReplaceTrack(TGpsTracks &tracks, TGpsTrack &track);
// The reader switch behind ReplaceTrack.
void LoadTrackByFormat(TGpsTrack &track);
// Names, splits and collects the waypoints of the file's tracks after a read.
void PrepareLoadedFile(TGpsTracks &tracks, TGpsTrack &track);
// Splits a track at time and distance gaps (the collection's SplitSeconds
// and SplitMeters); the new pieces are in the collection and in Pieces
// (from the last to the first).
void SplitTrackAtGaps(TGpsTracks &tracks, TGpsTrack &track, TGpsTrackList &pieces);
// Installs ReplaceTrack as the collection's re-read hook.
void InstallTrackLoading(TGpsTracks &tracks);

// LoadTrackFile for the track files of one folder (not its subfolders).
// Mask empty: every known track extension.
void AddTracksFromDirectory(TGpsTracks &tracks, const QString &folder, TGpsTrackList *list, bool isFolder,
                            const QString &mask, bool loadNow);
// The file list AddTracksFromDirectory loads, in its order.
[[nodiscard]] QStringList ListTrackFilesOfDirectory(const QString &folder, const QString &mask);
// LoadTrackFile for the ".log" files one folder below the root of every
// removable drive, as folder tracks.
void LoadRemovableDriveLogs(TGpsTracks &tracks, TGpsTrackList *list, bool loadNow);

// Asks once per track for the zone id at its first positioned point.
void DetermineTimeZone(TGpsTrack &track);
// The web look-up of a position's zone id; empty when the request fails.
// Empty, the default, asks GeoNames; tests put their own look-up here.
// A plain global of no initialising code, so that programs which never load
// a track do not link the web client.
extern std::function<QByteArray(bool withDaylightSaving, TDateTime time, double latitude, double longitude)>
    TrackTimeZoneFromWeb;

// The open dialog's filter text for track files.
[[nodiscard]] QString GetTrackFileFilter();
// "Text|*.a; *.b|..." as the Qt file dialogs want it: "Text (*.a *.b);;...".
[[nodiscard]] QString QtFileFilter(const QString &filter);
// A display text for a time span, in the user's locale.
[[nodiscard]] QString FormatTrackTimeRange(TDateTime startTime, TDateTime endTime);
