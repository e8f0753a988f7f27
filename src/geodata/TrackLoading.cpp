// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/TrackLoading.h"

#include "foundation/FileRoutines.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "geodata/GeoNames.h"
#include "geodata/GpsBabel.h"
#include "geodata/TrackReaders.h"
#include "platform/DelphiFormat.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <list>

// When set, this replaces the GeoNames look-up in DetermineTimeZone, and its result is stored
// directly as the track's TimeZoneId.
std::function<QByteArray(bool, TDateTime, double, double)> TrackTimeZoneFromWeb;

namespace {

QByteArray GeoNamesTimeZone(bool withDaylightSaving, TDateTime time, double latitude, double longitude)
{
    QByteArray zoneId;
    // The call needs an offset variable, but its value is dropped here; the caller gets the zone
    // id alone.
    double offset = 1000;
    // The track asks whether or not web look-ups are enabled.
    GetTimeZoneFromWeb(withDaylightSaving, zoneId, offset, time, latitude, longitude, false);
    return zoneId;
}

} // namespace

namespace {

QString NonameText()
{
    return GetUiText(878);
}

// The dot is kept because the table in TrackFormatOfExtension has it: "Trip.GPX" gives ".gpx". A
// name without a suffix gives an empty string rather than a lone dot.
QString LowerExtension(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix.toLower();
}

// Whole seconds between two date-times; half a millisecond of tolerance so
// that a difference stored as 3600.9999999 s still counts as 3601.
qint64 WholeSecondsBetween(TDateTime a, TDateTime b)
{
    // The sign is dropped, so a step back in time counts like a step forward. Fractions are cut:
    // 60.9 s counts as 60.
    return qint64(std::floor(std::fabs(a - b) * 86400.0 + 0.0005));
}

// Every catalogue entry for the extension (without dot), in order.
std::vector<TGpsBabelItem *> CatalogueEntries(const QString &extension)
{
    // The pointers still belong to GpsBabelItems. Without a catalogue or an extension the result
    // is empty, so callers can loop over it unchecked.
    std::vector<TGpsBabelItem *> entries;
    if (!GpsBabelItems || extension.isEmpty())
        return entries;
    const QByteArray ext = extension.toUtf8();
    for (TGpsBabelItem *item = GpsBabelItems->FindByExtension(ext); item;
         item = GpsBabelItems->FindNextByExtension(ext, item))
        entries.push_back(item);
    return entries;
}

// Several entries can share an extension, so each is tried in catalogue order until one succeeds.
// The result is false when there is no entry or all of them fail.
bool LoadWithCatalogue(TGpsTrack &track, const QString &extension)
{
    for (TGpsBabelItem *item : CatalogueEntries(extension))
        if (LoadWithGpsBabel(track, track.FileName, item->FormatName, item->Options))
            return true;
    return false;
}

// Runs the reader of a format code on the track's file.
void RunReader(TGpsTrack &track, TTrackFileFormat format)
{
    const QString fileName = track.FileName;
    switch (format) {
    case tffNmea:
    case tffNmeaTagged:
        LoadFromNmeaFile(track, fileName);
        break;
    case tffGpx:
        track.LoadFromGpxFile(fileName);
        break;
    case tffOziExplorer:
        LoadFromPltFile(track, fileName);
        break;
    case tffMagellan:
        LoadFromMagellanFile(track, fileName);
        break;
    case tffTrackText:
        track.LoadFromTrackTextFile(fileName);
        break;
    case tffKml:
        LoadFromKmlFile(track, fileName);
        break;
    case tffDbf:
        LoadFromDbfFile(track, fileName);
        break;
    case tffIgc:
        LoadFromIgcFile(track, fileName);
        break;
    case tffMapSource:
        LoadWithGpsBabel(track, fileName, "mapsource", QByteArray());
        break;
    case tffOziWaypoints:
        LoadWithGpsBabel(track, fileName, "ozi", QByteArray());
        break;
    case tffGarminGdb:
        LoadWithGpsBabel(track, fileName, "gdb", QByteArray());
        break;
    // The catalogue is searched by extension without the dot, unlike the table in
    // TrackFormatOfExtension.
    case tffGpsBabel:
        LoadWithCatalogue(track, QFileInfo(fileName).suffix().toLower());
        break;
    // A format code without a reader leaves the track as it is.
    default:
        break;
    }
}

// Reports all tracks the file now has in the collection, not just the one appended, because
// splitting may have added pieces. It must therefore run after PrepareLoadedFile.
void Announce(TGpsTracks &tracks, const QString &fileName, TGpsTrackList *list)
{
    if (!list && !tracks.OnTrackAdded)
        return;
    TGpsTrackList fileTracks;
    tracks.GetFileTracks(fileName, fileTracks);
    for (TGpsTrack *t : fileTracks) {
        if (list)
            list->push_back(t);
        if (tracks.OnTrackAdded)
            tracks.OnTrackAdded(t);
    }
}

// A lone point gets the bare text; several are numbered from 1 in list order, such as "X 1", "X 2"
// for a text X.
void NameUnnamed(const std::vector<TGpsTrackItem *> &points)
{
    const QString noname = NonameText();
    int counter = 0;
    const bool single = points.size() == 1;
    for (TGpsTrackItem *p : points)
        p->Name = single ? noname : QStringLiteral("%1 %2").arg(noname).arg(++counter);
}

} // namespace

// Expects the leading dot and ignores case. Extensions missing from the table, such as ".log" and
// ".pgs", give tffUnknown, which makes LoadTrackFile look at the file's first bytes.
TTrackFileFormat TrackFormatOfExtension(const QString &extension)
{
    static const struct {
        const char *Extension;
        TTrackFileFormat Format;
    } table[] = {
        {".gpx", tffGpx},      {".tcx", tffGpx},          {".nmea", tffNmea},          {".gps", tffNmea},
        {".nma", tffNmea},     {".plt", tffOziExplorer},  {".ltk", tffTrackText},      {".dbf", tffDbf},
        {".igc", tffIgc},      {".mps", tffMapSource},    {".gdb", tffGarminGdb},      {".wpt", tffOziWaypoints},
        {".kml", tffKml},      {".kmz", tffKml},
    };
    for (const auto &row : table)
        if (extension.compare(QLatin1String(row.Extension), Qt::CaseInsensitive) == 0)
            return row.Format;
    return tffUnknown;
}

TTrackFileFormat TrackFormatOfFirstBytes(QByteArrayView b)
{
    // Shorter input is never matched, so the checks below can rely on six bytes being there.
    if (b.size() < 6)
        return tffUnknown;
    b = b.first(6);
    if (b.startsWith("@Sonyg") || b.startsWith("$ADVER"))
        return tffNmea;
    // "$GPRMC", and the other talkers of multi-system receivers ("$GNGGA").
    static constexpr const char *NmeaTalkers[] = {"$GP", "$GN", "$GL", "$GA", "$GB", "$BD", "$GQ", "$GI"};
    // The three characters after the talker must all be capital letters: "$GNGGA" passes, "$GP123"
    // does not.
    for (const char *talker : NmeaTalkers)
        if (b.startsWith(talker) && std::all_of(b.begin() + 3, b.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            return tffNmea;
    // The view was cut to six bytes, so this equality acts as a prefix test. Whatever XML follows,
    // the file goes to the GPX reader.
    if (b == "<?xml ")
        return tffGpx;
    if (b.startsWith("OziExp"))
        return tffOziExplorer;
    if (b.startsWith("$PMGNT") || b.startsWith("$PMGNF"))
        return tffMagellan;
    return tffUnknown;
}

// Adds one file to the collection, or reads it again if it is there already. The format comes from
// the GpsBabel catalogue, then the extension table, then the first bytes. With loadNow false only
// the format code is set and the points stay unread; LoadTrackByFormat can use that code to read
// them.
void LoadTrackFile(TGpsTracks &tracks, const QString &fileName, TGpsTrackList *list, bool isFolder, bool loadNow)
{
    if (tracks.CountFileTracks(fileName) > 0) {
        // A file already in the collection is read again in place.
        if (!tracks.ReplaceTrack)
            InstallTrackLoading(tracks);
        tracks.ReloadFile(fileName);
        // Fetched after the reload, because reading a file again can drop some of its tracks and
        // create others.
        TGpsTrackList present;
        tracks.GetFileTracks(fileName, present);
        for (TGpsTrack *t : present) {
            t->IsFolderTrack = isFolder;
            if (list)
                list->push_back(t);
        }
        return;
    }

    // The new track belongs to this function until AppendTrack takes it, so an early return or an
    // exception destroys it.
    auto track = std::make_unique<TGpsTrack>(&tracks, fileName);
    track->IsFolderTrack = isFolder;
    const QString ext = LowerExtension(fileName);
    try {
        // The code is set before the first attempt, so an extension found in the catalogue counts
        // as a GpsBabel one even when every attempt fails, and the block below is then skipped.
        // Without loadNow, knowing that an entry exists is enough. mid(1) removes the dot.
        for (TGpsBabelItem *item : CatalogueEntries(ext.mid(1))) {
            track->FormatCode = tffGpsBabel;
            if (!loadNow)
                break;
            if (LoadWithGpsBabel(*track, fileName, item->FormatName, item->Options))
                break;
        }
        if (track->FormatCode != tffGpsBabel && track->Points.empty()) {
            TTrackFileFormat format = TrackFormatOfExtension(ext);
            if (format == tffUnknown) {
                // The descriptor belongs to the opened RegularFile. QFile only borrows it, hence
                // DontCloseHandle, and "opened" is declared first so that it outlives the QFile.
                const platform::Result<platform::RegularFile> opened = platform::RegularFile::open(fileName);
                QFile file;
                if (!opened || !file.open(opened.value().fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
                    return;
                format = TrackFormatOfFirstBytes(file.read(6));
            }
            track->FormatCode = format;
            if (format != tffUnknown && loadNow)
                RunReader(*track, format);
        }
    } catch (const ETrackFileOpenError &) {
        // A reader may have put further tracks of this file into the collection before failing;
        // passing null spares none of them. An open error ends quietly here, while other
        // exceptions are passed on after the same clean-up.
        tracks.RemoveOtherTracksOfFile(fileName, nullptr);
        return;
    } catch (...) {
        tracks.RemoveOtherTracksOfFile(fileName, nullptr);
        throw;
    }

    // Missing points are a failure only when reading was requested; with loadNow false an empty
    // track with a known format is kept. A cancelled load is dropped whole, including what was
    // read so far.
    if (tracks.IsCancelled() || track->FormatCode == tffUnknown || (loadNow && track->Points.empty())) {
        tracks.RemoveOtherTracksOfFile(fileName, nullptr);
        return;
    }
    if (loadNow)
        track->MergeDuplicatePoints();
    // The order matters from here on. PrepareLoadedFile looks up the file's tracks in the
    // collection, so the track must be appended first, and it may split or remove tracks, so
    // announcing comes after it. The local pointer is empty after the move; only "added" may be
    // used.
    TGpsTrack *added = tracks.AppendTrack(std::move(track));
    PrepareLoadedFile(tracks, *added);
    Announce(tracks, fileName, list);
    tracks.Sort();
}

// Reads a file again into one of its existing tracks, which keeps its address. The file's other
// tracks are removed first, since reading creates them anew.
void ReplaceTrack(TGpsTracks &tracks, TGpsTrack &track)
{
    // Running backwards keeps the positions still to be visited valid when a track is removed.
    for (int i = tracks.GetCount() - 1; i >= 0; --i) {
        TGpsTrack *t = tracks.GetTrack(i);
        if (t != &track && t->FileName == track.FileName)
            tracks.Remove(t);
    }
    LoadTrackByFormat(track);
    PrepareLoadedFile(tracks, track);
    // The surviving track is reported as changed, and all others of the file as added, because
    // they are new objects.
    if (tracks.OnTrackChanged)
        tracks.OnTrackChanged(&track);
    if (tracks.OnTrackAdded) {
        TGpsTrackList fileTracks;
        tracks.GetFileTracks(track.FileName, fileTracks);
        for (TGpsTrack *t : fileTracks)
            if (t != &track)
                tracks.OnTrackAdded(t);
    }
}

void LoadTrackByFormat(TGpsTrack &track)
{
    // A track that was already loaded is reported as removed while its old points are still in
    // place, so this must come before RunReader.
    if (track.Loaded && track.Owner && track.Owner->OnTrackRemoved)
        track.Owner->OnTrackRemoved(&track);
    RunReader(track, track.FormatCode);
    track.Simplified = false;
    track.Loaded = true;
    track.MergeDuplicatePoints();
    // Counted after merging, so a track whose duplicates collapse into one point also becomes a
    // waypoint track. A flag that is already set stays set.
    track.IsWaypointTrack = track.IsWaypointTrack || track.GetPointCount() == 1;
}

// Finishes all tracks of a file together: shared format code, names, splitting, distances, and
// single points gathered into one waypoint track. Names come before splitting because the pieces
// build theirs from NameInFile. A file whose first track is not loaded yet is left untouched.
void PrepareLoadedFile(TGpsTracks &tracks, TGpsTrack &track)
{
    TGpsTrackList list;
    tracks.GetFileTracks(track.FileName, list);
    if (list.empty() || !list.front()->Loaded)
        return;
    for (TGpsTrack *t : list)
        t->FormatCode = track.FormatCode;

    // Naming, then splitting.
    std::vector<TGpsTrack *> unnamed;
    for (TGpsTrack *t : list)
        if (!t->IsWaypointTrack && t->NameInFile.isEmpty())
            unnamed.push_back(t);
    const QString noname = NonameText();
    int counter = 0;
    for (TGpsTrack *t : unnamed) {
        // The number is added only when several tracks lack a name. The cached colour is applied
        // again after the new name is set, as SplitTrackAtGaps also does.
        t->NameInFile = unnamed.size() == 1 ? noname : QStringLiteral("%1 %2").arg(noname).arg(++counter);
        t->DisplayName = t->NameInFile;
        t->ApplyCachedColor();
    }
    // The count is fixed before the loop because pieces are appended to the same list; they need
    // no second splitting.
    const size_t original = list.size();
    for (size_t i = 0; i < original; ++i) {
        TGpsTrackList pieces;
        SplitTrackAtGaps(tracks, *list[i], pieces);
        list.insert(list.end(), pieces.begin(), pieces.end());
    }

    // The waypoint track collects the single points.
    TGpsTrack *waypoints = nullptr;
    // The first track is preferred as the collector if it is flagged or has a single point;
    // otherwise the first flagged track is taken. The loop below starts at 1, so the first track
    // is never removed.
    TGpsTrack *first = list.front();
    if (first->IsWaypointTrack || first->GetPointCount() == 1) {
        first->IsWaypointTrack = true;
        waypoints = first;
    } else {
        for (TGpsTrack *t : list)
            if (t->IsWaypointTrack) {
                waypoints = t;
                break;
            }
    }
    first->ComputeDistances();
    for (size_t i = 1; i < list.size(); ++i) {
        TGpsTrack *t = list[i];
        if (t->GetPointCount() != 1) {
            t->ComputeDistances();
        } else if (!waypoints) {
            // With no collector so far, the first single-point track becomes it, and later ones
            // are moved into it.
            waypoints = t;
            t->IsWaypointTrack = true;
            t->Points.front().MarkChecked(false);
        } else if (t != waypoints) {
            // The point is copied with its altitude, speed and name before its own track is
            // removed. An unnamed point takes the track's display name, which would otherwise be
            // lost. The list still holds the removed track's pointer, so that entry must not be
            // used again.
            const TGpsTrackItem p = t->Points.front();
            if (TGpsTrackItem *w = waypoints->AddPoint(p.Time, p.Latitude, p.Longitude)) {
                w->Altitude = p.Altitude;
                w->Speed = p.Speed;
                w->Name = p.Name.isEmpty() ? t->DisplayName : p.Name.Text();
            }
            tracks.Remove(t);
        }
    }
    if (waypoints) {
        // These pointers refer to elements of the collector's Points, so no point may be added or
        // removed until they are named.
        std::vector<TGpsTrackItem *> unnamedPoints;
        for (auto &p : waypoints->Points)
            if (p.Name.isEmpty())
                unnamedPoints.push_back(&p);
        NameUnnamed(unnamedPoints);
    }
}

// Cuts a track at large gaps, sets aside pieces of one point, then rejoins neighbours that only a
// stray point had separated. With SplitMeters 1000 and points at 0, 10, 5000, 20 and 30 m, cuts
// fall before the third and fourth points. The 5000 m point is set aside, and as 10 m and 20 m are
// close, the rest becomes one track again. The stray point stays in "pieces" for PrepareLoadedFile
// to collect.
void SplitTrackAtGaps(TGpsTracks &tracks, TGpsTrack &track, TGpsTrackList &pieces)
{
    const int splitSeconds = tracks.SplitSeconds;
    const int splitMeters = tracks.SplitMeters;
    // A limit of zero turns its test off, and with both off nothing is cut. Waypoint tracks hold
    // unrelated points, so gaps mean nothing there.
    if (track.IsWaypointTrack || (splitSeconds <= 0 && splitMeters <= 0))
        return;
    auto distance = [](const TGpsTrackItem &a, const TGpsTrackItem &b) {
        return GetDistanceInMeters(true, a.Latitude, a.Longitude, b.Latitude, b.Longitude);
    };
    // Each entry is the index of a piece's first point. The smallest possible is 1, so the
    // original track keeps at least one point. A gap must exceed the limit: with 300 s, a gap of
    // exactly 300 s does not cut.
    std::vector<int> splits;
    for (int i = 1; i < track.GetPointCount(); ++i) {
        const TGpsTrackItem &p = track.Points[size_t(i)];
        const TGpsTrackItem &q = track.Points[size_t(i - 1)];
        if (splitSeconds > 0 && WholeSecondsBetween(p.Time, q.Time) > splitSeconds)
            splits.push_back(i);
        else if (splitMeters > 0 && distance(p, q) > splitMeters)
            splits.push_back(i);
    }
    if (splits.empty())
        return;

    std::list<TGpsTrack *> chain;
    // Cutting from the last index backwards moves only the tail each time, so the earlier indexes
    // stay valid. With cuts at 2 and 3, points from 3 on go first, then point 2 alone.
    for (auto it = splits.rbegin(); it != splits.rend(); ++it) {
        auto piece = std::make_unique<TGpsTrack>(&tracks, track.FileName);
        piece->CopyGroupId = track.CopyGroupId;
        piece->FormatCode = track.FormatCode;
        piece->IsFolderTrack = track.IsFolderTrack;
        piece->Color = track.Color;
        piece->Loaded = true;
        track.MovePoints(*piece, *it, -1);
        TGpsTrack *added = tracks.AppendTrack(std::move(piece));
        // push_front leaves the chain in track order, which the joining and numbering below need,
        // while "pieces" receives the last stretch first.
        chain.push_front(added);
        pieces.push_back(added);
    }
    const QString noname = NonameText();
    for (auto it = chain.begin(); it != chain.end();) {
        // A single-point piece leaves only the chain; it stays in the collection and in "pieces".
        if ((*it)->GetPointCount() == 1) {
            if ((*it)->Points.front().Name.isEmpty())
                (*it)->Points.front().Name = noname;
            it = chain.erase(it);
        } else {
            ++it;
        }
    }

    // Each remaining piece is compared with the end of the last one kept. After a join "current"
    // stays the same, so the next comparison uses its new last point.
    TGpsTrack *current = &track;
    for (auto it = chain.begin(); it != chain.end();) {
        TGpsTrack *next = *it;
        const TGpsTrackItem &last = current->Points.back();
        const TGpsTrackItem &firstOfNext = next->Points.front();
        const bool gap = (splitMeters != 0 && distance(last, firstOfNext) > splitMeters)
            || (splitSeconds != 0 && WholeSecondsBetween(last.Time, firstOfNext.Time) > splitSeconds);
        if (gap) {
            current = next;
            ++it;
            continue;
        }
        // The points are moved first, then both lists drop the emptied piece, and only then is it
        // removed from the collection. That way no caller receives a pointer to a removed track.
        next->MovePoints(*current, 0, -1);
        pieces.erase(std::find(pieces.begin(), pieces.end(), next));
        it = chain.erase(it);
        tracks.Remove(next);
    }
    // When everything was joined again, the track is whole and keeps its plain name.
    if (chain.empty())
        return;
    int k = 0;
    for (TGpsTrack *piece : chain) {
        // Numbering starts at 2 because the original track becomes number 1: "Trip" turns into
        // "Trip - 1", "Trip - 2", "Trip - 3".
        piece->DisplayName = QStringLiteral("%1 - %2").arg(track.NameInFile).arg(k + 2);
        piece->ApplyCachedColor();
        ++k;
    }
    track.DisplayName = track.NameInFile + QStringLiteral(" - 1");
    track.ApplyCachedColor();
}

void InstallTrackLoading(TGpsTracks &tracks)
{
    // The lambda is stored in the same object it refers to, so the collection must stay at its
    // address while the handler is in use.
    tracks.ReplaceTrack = [&tracks](TGpsTrack *track) { ReplaceTrack(tracks, *track); };
}

QStringList ListTrackFilesOfDirectory(const QString &folder, const QString &mask)
{
    QStringList masks;
    if (!mask.isEmpty()) {
        // A given mask replaces the whole default list, including the catalogue's extensions.
        masks << mask;
    } else {
        masks = QStringList{"*.ltk", "*.gpx", "*.nmea", "*.nma", "*.plt", "*.log", "*.tcx", "*.kml",
                            "*.kmz", "*.gps", "*.dbf", "*.igc", "*.mps", "*.gdb", "*.pgs"};
        if (GpsBabelItems)
            for (int i = 0; i < GpsBabelItems->GetCount(); ++i) {
                const QString m = QStringLiteral("*.") + QString::fromUtf8(GpsBabelItems->GetItem(i)->Extension);
                if (!masks.contains(m, Qt::CaseInsensitive))
                    masks << m;
            }
    }
    QDir dir(folder);
    QStringList names = dir.entryList(masks, QDir::Files | QDir::NoDotAndDotDot);
    // The sorting puts names with a common beginning next to each other, which the loop below
    // depends on, as it compares only neighbours.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList files;
    for (const QString &n : names)
        files << dir.filePath(n);
    // A logger that writes "track.gps" and then "track2.gps" keeps adding to
    // the second: only the later file is read.
    for (qsizetype i = 0; i + 1 < files.size();) {
        // After a removal the index stays, so the next pair starts with the file that was kept.
        // With track.gps, track2.gps and track3.gps the first is dropped; "track3" does not begin
        // with "track2", so both of those remain.
        const QFileInfo a(files[i]);
        const QFileInfo b(files[i + 1]);
        if (a.suffix().compare(QLatin1String("gps"), Qt::CaseInsensitive) == 0
            && b.suffix().compare(QLatin1String("gps"), Qt::CaseInsensitive) == 0
            && b.completeBaseName().startsWith(a.completeBaseName(), Qt::CaseSensitive))
            files.removeAt(i);
        else
            ++i;
    }
    return files;
}

namespace {

void LoadFileList(TGpsTracks &tracks, const QStringList &files, TGpsTrackList *list, bool isFolder, bool loadNow)
{
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Cancelling takes effect between files here; tracks already added stay in the collection.
        if (tracks.IsCancelled())
            break;
        // Called before the file is loaded, with an index from 0: the first of five files reports
        // 0 and 5.
        if (tracks.OnFileProgress)
            tracks.OnFileProgress(files[i], int(i), int(files.size()));
        LoadTrackFile(tracks, files[i], list, isFolder, loadNow);
    }
}

} // namespace

void AddTracksFromDirectory(TGpsTracks &tracks, const QString &folder, TGpsTrackList *list, bool isFolder,
                            const QString &mask, bool loadNow)
{
    LoadFileList(tracks, ListTrackFilesOfDirectory(folder, mask), list, isFolder, loadNow);
}

void LoadRemovableDriveLogs(TGpsTracks &tracks, TGpsTrackList *list, bool loadNow)
{
    QList<QByteArray> drives;
    GetDrivesOfType(DRIVE_REMOVABLE, drives);
    QStringList files;
    for (const QByteArray &drive : drives) {
        QList<QByteArray> folders;
        ListSubfolders(folders, drive);
        for (const QByteArray &f : folders) {
            QDir dir(QFile::decodeName(f));
            for (const QString &n : dir.entryList({QStringLiteral("*.log")}, QDir::Files))
                files << dir.filePath(n);
        }
    }
    // Sorted by file name without the folder, so logs from several drives and folders are loaded
    // in one common name order.
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) < 0;
    });
    LoadFileList(tracks, files, list, true, loadNow);
}

void DetermineTimeZone(TGpsTrack &track)
{
    // One look-up per track is enough. The flag is needed besides the id, because a look-up that
    // gave no id would otherwise be repeated on every call.
    if (!track.TimeZoneId.isEmpty() || track.TimeZoneAsked)
        return;
    // The first point with a position decides for the whole track. If there is none, TimeZoneAsked
    // stays false and a later call can try again.
    for (const auto &p : track.Points) {
        if (!IsPositionSet(p.Latitude, p.Longitude))
            continue;
        track.TimeZoneId = TrackTimeZoneFromWeb ? TrackTimeZoneFromWeb(true, p.Time, p.Latitude, p.Longitude)
                                                : GeoNamesTimeZone(true, p.Time, p.Latitude, p.Longitude);
        track.TimeZoneAsked = true;
        return;
    }
}

// Turns pairs of caption and mask separated by bars into Qt's form: "Tracks|*.gpx; *.tcx|All|*.*"
// becomes "Tracks (*.gpx *.tcx);;All (*.*)". A last part without a partner is ignored.
QString QtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString mask = parts[i + 1];
        mask.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts[i], mask.simplified());
    }
    return entries.join(QStringLiteral(";;"));
}

QString GetTrackFileFilter()
{
    // This list becomes the mask of the first filter entry, which covers all known formats at
    // once; catalogue extensions are added to it below.
    QString known = QStringLiteral(
        "*.gpx; *.tcx; *.nmea; *.nma; *.pgs; *.plt; *.ltk; *.log; *.kml; *.kmz; *.gps; *.dbf; *.igc; *.wpt; *.mps; "
        "*.gdb");
    if (GpsBabelItems)
        for (int i = 0; i < GpsBabelItems->GetCount(); ++i) {
            const QString m = QStringLiteral("*.") + QString::fromUtf8(GpsBabelItems->GetItem(i)->Extension);
            if (!known.contains(m))
                known += QStringLiteral("; ") + m;
        }
    const QString format = QStringLiteral("%s|") + known
        + QStringLiteral("|%s (*.gpx)|*.gpx|%s (*.tcx)|*.tcx|%s (*.nmea; *.nma; *.pgs)|*.nmea; *.nma; *.pgs"
                         "|%s (*.plt)|*.plt|%s (*.wpt)|*.wpt|%s (*.log)|*.log|%s (*.kml; *.kmz)|*.kml; *.kmz"
                         "|%s (*.gps)|*.gps|%s (*.dbf)|*.dbf|%s (*.ltk)|*.ltk|%s (*.igc)|*.igc"
                         "|%s (*.mps;*.gdb)|*.mps; *.gdb");
    // The texts fill the placeholders by position, 13 of each, so a new entry in the format needs
    // its text at the same place in this list.
    QString result = platform::DelphiFormat(
        format, {GetUiText(350), GetUiText(352), GetUiText(968), GetUiText(351), GetUiText(353), GetUiText2(213),
                 GetUiText(721), GetUiText(1025), GetUiText(1040), GetUiText(1237), GetUiText(454), GetUiText2(155),
                 GetUiText2(212)});
    // Catalogue entries are added after the formatting, so their captions are not searched for
    // placeholders.
    if (GpsBabelItems)
        for (int i = 0; i < GpsBabelItems->GetCount(); ++i) {
            const TGpsBabelItem *item = GpsBabelItems->GetItem(i);
            const QString ext = QString::fromUtf8(item->Extension);
            result += u'|' + item->Caption + QStringLiteral(" (*.") + ext + QStringLiteral(")|*.") + ext;
        }
    return result + u'|' + GetUiText(354) + QStringLiteral(" (*.*)|*.*");
}

QString FormatTrackTimeRange(TDateTime startTime, TDateTime endTime)
{
    // Times at most a millisecond apart count as one moment and are shown as a single time.
    if (std::fabs(startTime - endTime) > platform::OneMillisecond) {
        // The whole part of a date-time is the day, so equal floors mean the same date, which is
        // then written once: 45000.25 and 45000.5 give the date, then 6:00 to 12:00.
        if (std::floor(startTime) == std::floor(endTime))
            return QStringLiteral("%1, %2 - %3")
                .arg(platform::DateToStr(startTime), platform::TimeToStr(startTime), platform::TimeToStr(endTime));
        // A start of zero means no time is known, so only the end is shown; when both are zero the
        // result is empty.
        if (startTime != 0)
            return QStringLiteral("%1 - %2").arg(platform::DateTimeToStr(startTime), platform::DateTimeToStr(endTime));
        return platform::DateTimeToStr(endTime);
    }
    return startTime == 0 ? QString() : platform::DateTimeToStr(startTime);
}
