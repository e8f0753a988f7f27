// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/GeoCoordinate.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TGpsTrack;
class TGpsTracks;

// Which reader loads a track file; the values are stored, so they are fixed
// (6 was never used).
enum TTrackFileFormat : int {
    tffUnknown = 0,
    tffNmea = 1,
    tffGpx = 2,
    tffOziExplorer = 3,
    tffMagellan = 4,
    tffTrackText = 5,
    tffKml = 7,
    tffNmeaTagged = 8,
    tffDbf = 9,
    tffIgc = 10,
    tffMapSource = 11,
    tffOziWaypoints = 12,
    tffGarminGdb = 13,
    tffGpsBabel = 14,
};

// A course is a direction: 1000 means none.
inline constexpr double NoCourse = NoDirection;
// A track colour that means "the collection's default for this kind of track".
inline constexpr uint32_t TrackColorDefault = 0x1FFFFFFF;
// 9999-12-31 23:59:59.999 and 0100-01-01, the extremes of a date-time.
inline constexpr TDateTime MaxDateTime = 2958465.99999999;
inline constexpr TDateTime MinDateTime = -693593.0;

// The name of a point, with what few points have: a course, a number (a
// point standing alone) and for a point of an NMEA log the sentence it came
// from; and the point's checked flag. Most points of a track have none of
// them: those are kept out of line, and such a point holds one word, an
// empty pointer with the flag in its lowest bit. Reads as the QString it
// holds (empty for none); a copy or an assignment of a name takes the text
// alone and leaves the rest as it was; a move takes everything.
class TPointName {
public:
    TPointName() = default;
    TPointName(const QString &text) { Assign(text); }
    TPointName(QString &&text) { Assign(std::move(text)); }
    TPointName(const char *text) { Assign(QString::fromUtf8(text)); }
    TPointName(const TPointName &other) { Assign(other.Text()); }
    TPointName(TPointName &&other) noexcept : FBits(other.FBits) { other.FBits = 0; }
    ~TPointName() { delete Details(); }
    TPointName &operator=(const TPointName &other)
    {
        if (this != &other)
            Assign(other.Text());
        return *this;
    }
    TPointName &operator=(TPointName &&other) noexcept
    {
        if (this != &other) {
            delete Details();
            FBits = other.FBits;
            other.FBits = 0;
        }
        return *this;
    }
    TPointName &operator=(const QString &text)
    {
        Assign(text);
        return *this;
    }
    TPointName &operator=(QString &&text)
    {
        Assign(std::move(text));
        return *this;
    }
    TPointName &operator=(const char *text)
    {
        Assign(QString::fromUtf8(text));
        return *this;
    }

    [[nodiscard]] const QString &Text() const;
    operator const QString &() const { return Text(); }
    [[nodiscard]] bool isEmpty() const { return !Details() || Details()->Text.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return Details() ? Details()->Text.size() : 0; }
    [[nodiscard]] QByteArray toUtf8() const { return Text().toUtf8(); }

    // The 0-based line of the sentence and the number of fixes before it
    // (both 0 for a point of any other source).
    [[nodiscard]] int SourceLineIndex() const { return Details() ? Details()->SourceLineIndex : 0; }
    [[nodiscard]] int FixNumber() const { return Details() ? Details()->FixNumber : 0; }
    void SetSentence(int sourceLineIndex, int fixNumber);
    // -1 for none.
    [[nodiscard]] int Number() const { return Details() ? Details()->Number : -1; }
    void SetNumber(int number);
    [[nodiscard]] double Course() const { return Details() ? Details()->Course : NoCourse; }
    void SetCourse(double course);
    [[nodiscard]] bool Flag() const { return (FBits & FlagBit) != 0; }
    void SetFlag(bool value) { FBits = value ? FBits | FlagBit : FBits & ~FlagBit; }

    friend bool operator==(const TPointName &a, const TPointName &b) { return a.Text() == b.Text(); }
    friend bool operator==(const TPointName &a, const QString &b) { return a.Text() == b; }
    friend bool operator==(const TPointName &a, const char *b) { return a.Text() == QString::fromUtf8(b); }

private:
    struct alignas(8) TDetails {
        QString Text;
        double Course = NoCourse;
        int SourceLineIndex = 0;
        int FixNumber = 0;
        int Number = -1;
    };
    static constexpr uintptr_t FlagBit = 1;
    [[nodiscard]] TDetails *Details() const { return reinterpret_cast<TDetails *>(FBits & ~FlagBit); }
    // The details, made when there are none yet.
    TDetails &MakeDetails();
    void Assign(QString text);
    void DropIfEmpty();

    uintptr_t FBits = 0; // the details (null for none) | FlagBit
};

// One point or waypoint. Points of a track are values in its point list: a
// pointer to one stays valid until that list changes; the map names points
// by their index (GetIdText), which is what outlives changes. A large track
// holds a million of them, so the point is kept to 64 bytes: the course, the
// number and the checked flag live with the name.
class TGpsTrackItem {
public:
    // A point that stands alone (Number >= 0) or is waiting to join a track.
    TGpsTrackItem(int number, double latitude, double longitude, const QString &name);
    // A point of a track: Number -1, not checked.
    TGpsTrackItem(TGpsTrack *track, TDateTime time, double latitude, double longitude);
    // A copy takes the name's text, the course, the number and the flag,
    // not the sentence (an assigned point keeps its own).
    TGpsTrackItem(const TGpsTrackItem &other);
    TGpsTrackItem(TGpsTrackItem &&) noexcept = default;
    TGpsTrackItem &operator=(const TGpsTrackItem &other);
    TGpsTrackItem &operator=(TGpsTrackItem &&) noexcept = default;
    ~TGpsTrackItem() = default;
    // Copies everything but the course (the copy's course is not set).
    static TGpsTrackItem CreateCopy(TGpsTrack *track, const TGpsTrackItem &source);

    [[nodiscard]] bool HasTime() const { return Time > 0; }
    [[nodiscard]] int GetIndex() const;
    // "trackId-index" for a track point; "0-index" or the number for a point
    // outside a track.
    [[nodiscard]] QString GetIdText() const;
    void SetName(const QString &name) { Name = name; }
    // A direction in degrees, NoCourse for none.
    [[nodiscard]] double GetCourse() const { return Name.Course(); }
    void SetCourse(double course) { Name.SetCourse(course); }
    // The number of a point that stands alone, -1 for a point of a track.
    [[nodiscard]] int GetNumber() const { return Name.Number(); }
    void SetNumber(int number) { Name.SetNumber(number); }
    // Shown on the map (a waypoint) or kept by the last simplification (a
    // point of a line).
    [[nodiscard]] bool IsChecked() const { return Name.Flag(); }
    // Fires the collection's visibility event for a point of a waypoint track.
    void SetChecked(bool value);
    // The same without the event.
    void MarkChecked(bool value) { Name.SetFlag(value); }
    // Set by the NMEA reader only: the line of the point's sentence in the
    // file and the running number of the accepted fix; 0 otherwise.
    [[nodiscard]] int SourceLineIndex() const { return Name.SourceLineIndex(); }
    [[nodiscard]] int FixNumber() const { return Name.FixNumber(); }
    void SetSentence(int sourceLineIndex, int fixNumber) { Name.SetSentence(sourceLineIndex, fixNumber); }

    TDateTime Time = 0;
    double Latitude = NoCoordinate;
    double Longitude = NoCoordinate;
    double Altitude = NoAltitude;
    double Speed = NoSpeed;
    double Distance = -1;
    TGpsTrack *Track = nullptr;
    TPointName Name;
};
static_assert(sizeof(TGpsTrackItem) <= 64);

using TGpsTrackItemList = std::vector<TGpsTrackItem>;

// One track line or one waypoint list of a file. A track in a collection is
// owned by it; a track that a reader builds before handing it over has an
// Owner but is not yet in the Owner's list.
class TGpsTrack {
public:
    TGpsTrack(TGpsTracks *owner, const QString &fileName);
    // A copy of Source with ids of its own (CopyGroupId is kept).
    static std::unique_ptr<TGpsTrack> CreateCopy(TGpsTracks *owner, const TGpsTrack &source);
    // Fires the owner's OnTrackRemoved first.
    ~TGpsTrack();
    TGpsTrack(const TGpsTrack &) = delete;
    TGpsTrack &operator=(const TGpsTrack &) = delete;

    void Assign(const TGpsTrack &source);
    void Clear(bool dropOtherTracksOfFile);

    // Appends a point; refuses (returns null) a position that is not set or
    // lies on the equator or the prime meridian, where broken receivers and
    // empty fields put their points. A position outside ±90°/±180° (or not a
    // number) is refused too and counted in SkippedPoints.
    TGpsTrackItem *AddPoint(TDateTime time, double latitude, double longitude);
    [[nodiscard]] TGpsTrackItem *GetPoint(int index) const;
    [[nodiscard]] int GetItemsCount() const { return int(Points.size()); }
    [[nodiscard]] int GetPointCount() const { return int(Points.size()); }
    [[nodiscard]] int IndexOfPoint(const TGpsTrackItem *point) const;
    [[nodiscard]] TGpsTrackItem *GetNextPoint(const TGpsTrackItem *point) const;
    [[nodiscard]] TGpsTrackItem *GetPreviousPoint(const TGpsTrackItem *point) const;
    void MovePoints(TGpsTrack &destination, int fromIndex, int count);
    void AppendPointsOf(const TGpsTrack &other);
    // Merges runs of equal consecutive points (same position within 1e-9°,
    // same time within 1 ms), keeping the first with the others' altitude
    // and speed where it had none.
    void MergeDuplicatePoints();
    // A further track read from the same file (a second track, a folder, the
    // waypoints): same file, folder flag and format, already loaded.
    [[nodiscard]] std::unique_ptr<TGpsTrack> MakeCompanionTrack() const;

    [[nodiscard]] TDateTime GetStartTime() const;
    [[nodiscard]] TDateTime GetEndTime() const;
    [[nodiscard]] TDateTime GetSortTime() const;
    void GetBounds(double &minLatitude, double &minLongitude, double &maxLatitude, double &maxLongitude,
                   bool reset) const;

    [[nodiscard]] uint32_t GetColor() const;
    void SetColor(uint32_t value);
    void ApplyCachedColor();
    // The name the file gives the track, shown as it is, with the colour
    // kept for the track under that name.
    void SetNameFromFile(const QString &name);
    // The key of this track in the cache's colour list.
    [[nodiscard]] QString ColorKey() const;
    [[nodiscard]] int GetLineWidth() const;
    [[nodiscard]] int GetOpacity() const;
    [[nodiscard]] QString GetIdText() const { return QString::number(Id); }

    void SetVisible(bool value);
    void SetOnMap(bool value);
    void SetLoaded(bool value);
    void Load();
    [[nodiscard]] bool DrawsAsWaypoints() const { return IsWaypointTrack && Points.size() < 1000; }
    bool SameTrackAs(TGpsTrack &other);
    void ComputeDistances();
    [[nodiscard]] bool IsCancelled() const;
    // The first of the points nearest to a position (spherical distance),
    // null for an empty track. With shownOnly the points a waypoint track
    // hides on the map (unchecked) are passed over.
    [[nodiscard]] TGpsTrackItem *FindNearestPointTo(double latitude, double longitude, double &distance,
                                                    bool shownOnly = false) const;
    [[nodiscard]] TGpsTrackItem *FindPointAtPosition(bool timedOnly, double latitude, double longitude) const;
    void CompleteWaypointsFrom(TGpsTracks &tracks);

    // Douglas-Peucker marking of the points needed for the line's shape.
    void Simplify(double tolerance);
    void SimplifyToLimit(int limit);
    [[nodiscard]] int GetKeptPointCount() const { return KeptCount; }

    // Readers: GPX and TCX (through the track cache), the own text format.
    void LoadFromGpxFile(const QString &fileName, const QString &sourceFileName = QString());
    void LoadFromTrackTextFile(const QString &fileName);

    int Length = 0;
    // Points of the file refused for coordinates out of range since Clear.
    int SkippedPoints = 0;
    QByteArray ErrorText;
    bool SettingColorFromFile = false;
    uint32_t Color = TrackColorDefault;
    int Id = 0;
    int CopyGroupId = 0;
    TGpsTracks *Owner = nullptr;
    bool TimeZoneAsked = false;
    QByteArray TimeZoneId;
    bool Simplified = false;
    bool OnMap = false;
    TTrackFileFormat FormatCode = tffUnknown;
    bool Visible = false;
    bool Loaded = false;
    TGpsTrackItemList Points;
    int KeptCount = 0;
    QString FileName;
    QString NameInFile;
    QString DisplayName;
    bool IsFolderTrack = false;
    bool Timed = false;
    bool IsWaypointTrack = false;
    QByteArray GpsBabelKey;

private:
    [[nodiscard]] uint32_t KindDefaultColor() const;
};

// One line in the data-reading log for a file that had points with
// coordinates out of range (none when the count is 0).
void LogSkippedTrackPoints(const QString &fileName, int count);
// One line saying the file is damaged and what of it was kept.
void LogTrackFileDamage(const QString &fileName, const QString &what);

// The collection of tracks, kept in the order of CompareTracks. Events are
// single handlers of the owner; an empty one is skipped.
class TGpsTracks {
public:
    TGpsTracks();
    // Same options as Source, no tracks and no events.
    static std::unique_ptr<TGpsTracks> CreateCopy(const TGpsTracks &source);
    ~TGpsTracks();
    TGpsTracks(const TGpsTracks &) = delete;
    TGpsTracks &operator=(const TGpsTracks &) = delete;

    [[nodiscard]] int GetCount() const { return int(FTracks.size()); }
    [[nodiscard]] TGpsTrack *GetTrack(int index) const;
    [[nodiscard]] int GetVisibleCount() const;
    [[nodiscard]] int GetWaypointCount() const;
    [[nodiscard]] TGpsTrack *FindById(int id) const;
    [[nodiscard]] int IndexOf(const TGpsTrack *track) const;

    void GetFileTracks(const QString &fileName, std::vector<TGpsTrack *> &list) const;
    [[nodiscard]] int CountFileTracks(const QString &fileName) const;
    // Appends each file name not yet in the list, with that track's Loaded flag.
    void ListFiles(QStringList &files, std::vector<bool> &loaded) const;
    void GetFileStatistics(const QString &fileName, TDateTime &startTime, TDateTime &endTime,
                           int &lengthMeters, int &waypointCount, int &pointCount, int &trackCount) const;
    [[nodiscard]] TGpsTrackItem *FindPointByIdText(const QString &text) const;

    // Takes a track into the list (no event, no sorting).
    TGpsTrack *AppendTrack(std::unique_ptr<TGpsTrack> track);
    void Remove(TGpsTrack *track);
    void Clear();
    void RemoveFolderTracks();
    void RemoveOtherTracksOfFile(const QString &fileName, const TGpsTrack *keep);

    void AssignFrom(const TGpsTracks &other, bool visibleOnly);
    TGpsTrack *AddCopy(const TGpsTrack &track);
    // The same copy, its points taken over from Track (left without points)
    // instead of copied, for a track about to be discarded.
    TGpsTrack *AddCopy(TGpsTrack &&track);
    int IndexOfSameTrack(TGpsTrack &track);
    void CompleteWaypoints(TGpsTracks &other);
    void ShowFileTracks(const QString &fileName);
    void ReloadFile(const QString &fileName);
    void ShowFolderTracks(bool *cancelFlag, int maxFiles);
    void SetDisplayOptions(uint32_t defaultColor, uint32_t folderColor, int splitSeconds, int splitMeters,
                           int lineWidth, int opacity, bool &splitChanged, bool &redrawNeeded);
    [[nodiscard]] bool IsCancelled() const;
    void Sort();

    // Writes tracks in list order to the own text format; KeptOnly leaves out
    // line points the last simplification dropped. Throws on a write failure.
    static void WriteTrackTextFile(const std::vector<TGpsTrack *> &tracks, const QString &fileName,
                                   bool keptOnly);
    // Items are tracks or single points; merged, optionally simplified, written.
    struct SaveItem {
        TGpsTrack *Track = nullptr;
        TGpsTrackItem *Point = nullptr;
    };
    static void SaveTracksToFile(std::vector<SaveItem> items, const QString &fileName, double tolerance);

    bool *CancelFlag = nullptr;
    std::function<void(TGpsTrack *)> OnTrackAdded;
    std::function<void(TGpsTrack *)> OnTrackChanged;
    std::function<void(TGpsTrack *)> OnTrackRemoved;
    // Called with the track, or with the point (and its track) of a waypoint track.
    std::function<void(TGpsTrack *, TGpsTrackItem *)> OnTrackVisibilityChanged;
    std::function<void(TGpsTrack *)> OnTracksProgress;
    std::function<void(const QString &, int, int)> OnFileProgress;
    // Re-reads a track from its file; the loading dispatch installs it.
    std::function<void(TGpsTrack *)> ReplaceTrack;

    uint32_t DefaultColor = 255;
    uint32_t FolderColor = 0xFF0000;
    int SplitSeconds = 0;
    int SplitMeters = 0;
    int LineWidth = 0;
    int Opacity = 0;

private:
    std::vector<std::unique_ptr<TGpsTrack>> FTracks;
};

// CompareTracks: folder tracks first, then by start time, then by file name
// ignoring case. Negative, zero or positive.
[[nodiscard]] int CompareTracks(const TGpsTrack &a, const TGpsTrack &b);

// The path of the GPSBabel program, set from the settings.
extern QString GpsBabelPath;
