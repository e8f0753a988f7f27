// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpsTracks.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Parts.h"
#include "foundation/VuskLogger.h"
#include "geodata/DouglasPeucker.h"
#include "geodata/TrackCache.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

// Holds recorded tracks in memory: points are checked as they come in, merged, measured,
// simplified and searched, and a collection owns the tracks and reports changes through callbacks.
// Points link to their track and tracks to their collection, so code that moves or copies them
// must reset these links. File reading is left to the ReplaceTrack callback, which runs when a
// track is shown or compared before it is loaded; it can change the list of tracks, so indexes and
// iterators held across it go stale. A point's text, number, course and sentence sit in a side
// record that exists only while needed.
QString GpsBabelPath;

namespace {

// Both counters are process-wide and never reset, so an id stays unique for
// the whole run even after its track is gone.
std::atomic<int> GTrackIdCounter{0};
// A copy takes over its source's group number but gets an Id of its own, so copies of one track
// can be recognised as belonging together.
std::atomic<int> GTrackCopyGroupCounter{0};

// A track of this many points has its steps measured on several threads.
constexpr size_t ParallelDistancePoints = 100000;
constexpr size_t MaxDistanceThreads = 8;

bool SameFileName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TPointName

const QString &TPointName::Text() const
{
    // A reference is returned, so the empty text needs a lifetime of its own.
    static const QString none;
    return Details() ? Details()->Text : none;
}

// FBits packs the address of the side record and the flag into one word, so the flag has to be
// carried over when the address is put in. A point without a record costs no allocation.
TPointName::TDetails &TPointName::MakeDetails()
{
    if (!Details())
        FBits = reinterpret_cast<uintptr_t>(new TDetails) | (FBits & FlagBit);
    return *Details();
}

// An empty text allocates nothing, but it does overwrite an existing one, after which the record
// may have nothing left to hold and is freed.
void TPointName::Assign(QString text)
{
    if (Details())
        Details()->Text = std::move(text);
    else if (!text.isEmpty())
        MakeDetails().Text = std::move(text);
    DropIfEmpty();
}

void TPointName::SetSentence(int sourceLineIndex, int fixNumber)
{
    // Storing defaults where there is no record would allocate one only for DropIfEmpty to free it
    // again.
    if (!Details() && sourceLineIndex == 0 && fixNumber == 0)
        return;
    TDetails &details = MakeDetails();
    details.SourceLineIndex = sourceLineIndex;
    details.FixNumber = fixNumber;
    DropIfEmpty();
}

// SetNumber(7) on a bare point allocates a record; a later SetNumber(-1) frees it, unless a text,
// a course or a sentence still needs it.
void TPointName::SetNumber(int number)
{
    if (!Details() && number == -1)
        return;
    MakeDetails().Number = number;
    DropIfEmpty();
}

void TPointName::SetCourse(double course)
{
    if (!Details() && course == NoCourse)
        return;
    MakeDetails().Course = course;
    DropIfEmpty();
}

void TPointName::DropIfEmpty()
{
    // The setters above end here, so a record stays only while at least one field differs from its
    // default. A field added to the record needs its default in this test, or its value is lost
    // when the others are empty. A reference from MakeDetails must not be used after this call.
    const TDetails *details = Details();
    if (details && details->Text.isEmpty() && details->SourceLineIndex == 0 && details->FixNumber == 0
        && details->Number == -1 && details->Course == NoCourse) {
        delete details;
        // Clears the address and keeps the flag, which lives outside the record.
        FBits &= FlagBit;
    }
}

// ---------------------------------------------------------------------------
// TGpsTrackItem

TGpsTrackItem::TGpsTrackItem(int number, double latitude, double longitude, const QString &name)
    : Latitude(latitude), Longitude(longitude), Name(name)
{
    Name.SetNumber(number);
}

TGpsTrackItem::TGpsTrackItem(TGpsTrack *track, TDateTime time, double latitude, double longitude)
    : Time(time), Latitude(latitude), Longitude(longitude), Track(track)
{
}

// Unlike CreateCopy, this keeps the link to the source's track as well as its distance, course and
// number.
TGpsTrackItem::TGpsTrackItem(const TGpsTrackItem &other)
    : Time(other.Time), Latitude(other.Latitude), Longitude(other.Longitude), Altitude(other.Altitude),
      Speed(other.Speed), Distance(other.Distance), Track(other.Track), Name(other.Name)
{
    Name.SetCourse(other.GetCourse());
    Name.SetNumber(other.GetNumber());
    Name.SetFlag(other.IsChecked());
}

TGpsTrackItem &TGpsTrackItem::operator=(const TGpsTrackItem &other)
{
    if (this == &other)
        return *this;
    Time = other.Time;
    Latitude = other.Latitude;
    Longitude = other.Longitude;
    Altitude = other.Altitude;
    Speed = other.Speed;
    Distance = other.Distance;
    Track = other.Track;
    // The text, the course, the number and the flag; the sentence stays
    // this point's.
    Name = other.Name;
    Name.SetCourse(other.GetCourse());
    Name.SetNumber(other.GetNumber());
    Name.SetFlag(other.IsChecked());
    return *this;
}

// Makes a point that belongs to another track. The sentence comes along, while the distance, the
// course and the number stay unset, so the new track needs ComputeDistances before its points'
// distances can be read.
TGpsTrackItem TGpsTrackItem::CreateCopy(TGpsTrack *track, const TGpsTrackItem &source)
{
    TGpsTrackItem item(track, source.Time, source.Latitude, source.Longitude);
    item.MarkChecked(source.IsChecked());
    item.Altitude = source.Altitude;
    item.Speed = source.Speed;
    item.Name = source.Name;
    item.SetSentence(source.SourceLineIndex(), source.FixNumber());
    return item;
}

int TGpsTrackItem::GetIndex() const
{
    // Worked out from the point's address in the track's list: the index changes when points
    // before it are removed, and a copy held outside the list has none (-1).
    return Track ? Track->IndexOfPoint(this) : -1;
}

QString TGpsTrackItem::GetIdText() const
{
    if (Track)
        return Track->GetIdText() + u'-' + QString::number(GetIndex());
    if (GetNumber() < 0)
        return QStringLiteral("0-%1").arg(GetIndex());
    return QString::number(GetNumber());
}

// The flag means "shown" for a waypoint and "kept by Simplify" for a point of an ordinary track,
// so only a change on a waypoint track is reported.
void TGpsTrackItem::SetChecked(bool value)
{
    if (IsChecked() == value)
        return;
    MarkChecked(value);
    if (Track && Track->IsWaypointTrack && Track->Owner && Track->Owner->OnTrackVisibilityChanged)
        Track->Owner->OnTrackVisibilityChanged(Track, this);
}

// ---------------------------------------------------------------------------
// TGpsTrack

TGpsTrack::TGpsTrack(TGpsTracks *owner, const QString &fileName)
    : Id(++GTrackIdCounter), CopyGroupId(++GTrackCopyGroupCounter), Owner(owner), FileName(fileName)
{
    // A colour remembered under the current key applies from the start. SetNameFromFile asks
    // again, because the track's name is part of the key.
    ApplyCachedColor();
}

std::unique_ptr<TGpsTrack> TGpsTrack::CreateCopy(TGpsTracks *owner, const TGpsTrack &source)
{
    auto track = std::make_unique<TGpsTrack>(owner, source.FileName);
    track->Assign(source);
    return track;
}

TGpsTrack::~TGpsTrack()
{
    // The track's fields are still intact here, so a handler can read them, but Remove and Clear
    // have already taken the track out of the collection's list.
    if (Owner && Owner->OnTrackRemoved)
        Owner->OnTrackRemoved(this);
}

void TGpsTrack::Assign(const TGpsTrack &source)
{
    // Clearing the points below would empty the source too.
    if (&source == this)
        return;
    Points.clear();
    ErrorText.clear();
    FormatCode = source.FormatCode;
    Visible = source.Visible;
    Loaded = source.Loaded;
    CopyGroupId = source.CopyGroupId;
    KeptCount = source.KeptCount;
    FileName = source.FileName;
    NameInFile = source.NameInFile;
    DisplayName = source.DisplayName;
    IsFolderTrack = source.IsFolderTrack;
    TimeZoneId = source.TimeZoneId;
    TimeZoneAsked = source.TimeZoneAsked;
    Timed = source.Timed;
    IsWaypointTrack = source.IsWaypointTrack;
    Length = source.Length;
    // Points are copied one by one so that each links to this track instead of the source. Id and
    // Owner stay this track's own.
    Points.reserve(source.Points.size());
    for (const TGpsTrackItem &p : source.Points)
        Points.push_back(TGpsTrackItem::CreateCopy(this, p));
    Simplified = source.Simplified;
    // The raw value is copied, so a track on the default colour follows the default of its new
    // owner.
    Color = source.Color;
}

// Empties the track for a fresh read and keeps its file name and format. With the flag set, the
// file's other tracks leave the collection, so reading the file again does not list them twice.
void TGpsTrack::Clear(bool dropOtherTracksOfFile)
{
    ErrorText.clear();
    Points.clear();
    SkippedPoints = 0;
    Length = 0;
    KeptCount = 0;
    if (dropOtherTracksOfFile && Owner)
        Owner->RemoveOtherTracksOfFile(FileName, this);
}

void LogSkippedTrackPoints(const QString &fileName, int count)
{
    if (count > 0)
        LogWriteLine(lcDataRead, QStringLiteral("%1: %2 point(s) with coordinates out of range skipped")
                                     .arg(fileName)
                                     .arg(count));
}

void LogTrackFileDamage(const QString &fileName, const QString &what)
{
    LogWriteLine(lcDataRead, QStringLiteral("%1: the file is damaged: %2").arg(fileName, what));
}

TGpsTrackItem *TGpsTrack::AddPoint(TDateTime time, double latitude, double longitude)
{
    // An unset position is no point; anything else off the globe is a
    // damaged one.
    if (latitude == NoCoordinate || longitude == NoCoordinate)
        return nullptr;
    // The isfinite tests are needed for NaN, which compares false with everything and would pass
    // both range checks.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90
        || std::fabs(longitude) > 180) {
        ++SkippedPoints;
        return nullptr;
    }
    // Receivers without a fix report 0/0, and empty fields read as 0: such
    // points would draw lines to the Gulf of Guinea.
    if (std::fabs(latitude) <= 1e-6 || std::fabs(longitude) <= 1e-6)
        return nullptr;
    // Both values must be near zero here: 0.005/0.005 is dropped, 0.005/7.2 is kept.
    if (std::fabs(latitude) <= 0.01 && std::fabs(longitude) <= 0.01)
        return nullptr;
    // A time of 1e-5 or less counts as none. One timed point is enough to make the whole track
    // timed.
    if (time > 1e-5)
        Timed = true;
    // The pointer is good only until the list changes: adding the next point may move the storage.
    return &Points.emplace_back(this, time, latitude, longitude);
}

TGpsTrackItem *TGpsTrack::GetPoint(int index) const
{
    if (index < 0 || index >= int(Points.size()))
        return nullptr;
    return const_cast<TGpsTrackItem *>(&Points[size_t(index)]);
}

int TGpsTrack::IndexOfPoint(const TGpsTrackItem *point) const
{
    // A point of this track lies inside the list's storage.
    const std::less<const TGpsTrackItem *> before;
    // std::less orders any two pointers, while a plain "<" between pointers into different objects
    // has no specified result. The end of the storage is excluded.
    if (Points.empty() || before(point, Points.data()) || !before(point, Points.data() + Points.size()))
        return -1;
    return int(point - Points.data());
}

TGpsTrackItem *TGpsTrack::GetNextPoint(const TGpsTrackItem *point) const
{
    const int i = IndexOfPoint(point);
    // -1 has to be caught first, or a point of another track would yield this track's first point.
    return i < 0 ? nullptr : GetPoint(i + 1);
}

TGpsTrackItem *TGpsTrack::GetPreviousPoint(const TGpsTrackItem *point) const
{
    const int i = IndexOfPoint(point);
    return i < 1 ? nullptr : GetPoint(i - 1);
}

void TGpsTrack::MovePoints(TGpsTrack &destination, int fromIndex, int count)
{
    if (fromIndex < 0 || fromIndex >= int(Points.size()) || &destination == this)
        return;
    // A negative count means everything from fromIndex on, and too large a count is cut: with 10
    // points, fromIndex 7 and count 5 move 3.
    const int available = int(Points.size()) - fromIndex;
    if (count < 0 || count > available)
        count = available;
    bool timed = false;
    auto first = Points.begin() + fromIndex;
    auto last = first + count;
    for (auto it = first; it != last; ++it) {
        // The link must change along with the point, or the point would look itself up in its old
        // track.
        it->Track = &destination;
        timed = timed || it->Time > 1e-5;
        destination.Points.push_back(std::move(*it));
    }
    // The emptied places go in one step after the loop; erasing inside it would shift the points
    // still to come.
    Points.erase(first, last);
    destination.Timed = timed;
}

void TGpsTrack::AppendPointsOf(const TGpsTrack &other)
{
    // Waypoints and ordinary track points are not mixed in one list; an empty track takes either
    // kind.
    if (!Points.empty() && IsWaypointTrack != other.IsWaypointTrack)
        return;
    Points.reserve(Points.size() + other.Points.size());
    for (const TGpsTrackItem &p : other.Points) {
        Points.push_back(TGpsTrackItem::CreateCopy(this, p));
        if (p.Time > 1e-5)
            Timed = true;
    }
}

std::unique_ptr<TGpsTrack> TGpsTrack::MakeCompanionTrack() const
{
    // Without an owner the track raises no events; AppendTrack gives it one.
    auto t = std::make_unique<TGpsTrack>(nullptr, FileName);
    t->IsFolderTrack = IsFolderTrack;
    t->FormatCode = FormatCode;
    // Counts as loaded from the start, otherwise showing it would read the file again.
    t->Loaded = true;
    return t;
}

void TGpsTrack::MergeDuplicatePoints()
{
    // One compacting pass: the same result as deleting each duplicate in
    // place and looking at the same index again, without the quadratic cost.
    if (Points.size() < 2)
        return;
    // kept is the index of the last point that stays, and each point is compared with that one.
    // For A, A, A, B the second and third merge into index 0, B moves from index 3 to 1, and
    // everything from index 2 on is erased.
    size_t kept = 0;
    for (size_t i = 1; i < Points.size(); ++i) {
        TGpsTrackItem &prev = Points[kept];
        TGpsTrackItem &cur = Points[i];
        const bool same = std::fabs(prev.Latitude - cur.Latitude) <= 1e-9
            && std::fabs(prev.Longitude - cur.Longitude) <= 1e-9
            && std::fabs(prev.Time - cur.Time) <= platform::OneMillisecond;
        if (same) {
            // The first of the duplicates stays and only has its gaps filled: a speed below 0 is
            // an unset one, and a value already present is not overwritten.
            if (prev.Speed < 0 && cur.Speed >= 0)
                prev.Speed = cur.Speed;
            if (!IsAltitudeSet(prev.Altitude) && IsAltitudeSet(cur.Altitude))
                prev.Altitude = cur.Altitude;
        } else {
            ++kept;
            if (kept != i)
                Points[kept] = std::move(Points[i]);
        }
    }
    Points.erase(Points.begin() + std::ptrdiff_t(kept + 1), Points.end());
}

TDateTime TGpsTrack::GetStartTime() const
{
    // The first point's time, not the smallest one: this and GetEndTime rely on the points being
    // in time order.
    return Points.empty() ? 0 : Points.front().Time;
}

TDateTime TGpsTrack::GetEndTime() const
{
    return Points.empty() ? 0 : Points.back().Time;
}

TDateTime TGpsTrack::GetSortTime() const
{
    const TDateTime t = GetStartTime();
    // An untimed track gets the largest date, so it lands behind the timed ones when sorted by
    // this value.
    return t > 0 ? t : MaxDateTime;
}

void TGpsTrack::GetBounds(double &minLatitude, double &minLongitude, double &maxLatitude, double &maxLongitude,
                          bool reset) const
{
    // Without reset the box grows from what the caller passes in, so calling this for one track
    // after another gives the box around them all. 1000 and -1000 lie outside every valid
    // coordinate, so the first point replaces them; an empty track leaves them standing.
    if (reset) {
        minLatitude = minLongitude = 1000;
        maxLatitude = maxLongitude = -1000;
    }
    for (const TGpsTrackItem &p : Points) {
        minLatitude = std::min(minLatitude, p.Latitude);
        maxLatitude = std::max(maxLatitude, p.Latitude);
        minLongitude = std::min(minLongitude, p.Longitude);
        maxLongitude = std::max(maxLongitude, p.Longitude);
    }
}

uint32_t TGpsTrack::KindDefaultColor() const
{
    if (!Owner)
        return 0;
    return IsFolderTrack ? Owner->FolderColor : Owner->DefaultColor;
}

uint32_t TGpsTrack::GetColor() const
{
    return Color != TrackColorDefault ? Color : KindDefaultColor();
}

void TGpsTrack::SetColor(uint32_t value)
{
    // Black, white and the default marker all select the default colour of the track's kind. A
    // track without an owner keeps its colour unchanged.
    if (value == 0 || value == 0xFFFFFF || value == TrackColorDefault)
        value = KindDefaultColor();
    if (value == GetColor() || !Owner)
        return;
    // A colour equal to the default is stored as the marker, not as a number, so the track follows
    // later changes of the default. The cache gets the number itself.
    Color = value == KindDefaultColor() ? TrackColorDefault : value;
    if (GpsTrackCache)
        GpsTrackCache->SetCachedColor(ColorKey(), value);
    // While SettingColorFromFile is on, a new colour is stored and cached but not announced.
    if (!SettingColorFromFile && Owner->OnTrackChanged)
        Owner->OnTrackChanged(this);
}

QString TGpsTrack::ColorKey() const
{
    // The folder is left out, so a file keeps its colours when it is moved: "walk.gpx" with the
    // name "Day 1" gives "walk.gpxDay 1". Files of the same name in different folders share their
    // entries.
    return QFileInfo(FileName).fileName() + DisplayName;
}

void TGpsTrack::ApplyCachedColor()
{
    if (!GpsTrackCache)
        return;
    const uint32_t cached = GpsTrackCache->GetCachedColor(ColorKey());
    if (cached != TrackColorDefault)
        Color = cached;
}

void TGpsTrack::SetNameFromFile(const QString &name)
{
    NameInFile = name;
    DisplayName = name;
    ApplyCachedColor();
}

int TGpsTrack::GetLineWidth() const
{
    return Owner ? Owner->LineWidth : 0;
}

int TGpsTrack::GetOpacity() const
{
    return Owner ? Owner->Opacity : 50;
}

void TGpsTrack::SetVisible(bool value)
{
    if (Visible == value)
        return;
    if (value && !Loaded) {
        // Loading brings in the file's other tracks too; showing them all
        // runs through the branch below for each.
        Load();
        if (Owner)
            Owner->ShowFileTracks(FileName);
        return;
    }
    Visible = value;
    // The waypoints follow their track, and the single event below, with a null point, covers them
    // all.
    if (IsWaypointTrack)
        for (TGpsTrackItem &p : Points)
            p.MarkChecked(value);
    if (Owner && Owner->OnTrackVisibilityChanged)
        Owner->OnTrackVisibilityChanged(this, nullptr);
}

void TGpsTrack::SetOnMap(bool value)
{
    // Putting a track on the map does not make it visible. Taking it off hides it, without the
    // event that SetVisible raises.
    OnMap = value;
    if (!value)
        Visible = false;
}

void TGpsTrack::SetLoaded(bool value)
{
    // Works one way only: false is ignored, and a track already loaded is not read again.
    if (value && !Loaded)
        Load();
}

void TGpsTrack::Load()
{
    // The reading itself is the callback's work. With no owner, no callback or no such file on
    // disk, nothing happens.
    if (Owner && Owner->ReplaceTrack && QFileInfo(FileName).isFile())
        Owner->ReplaceTrack(this);
}

bool TGpsTrack::SameTrackAs(TGpsTrack &other)
{
    // Only this track is loaded on demand; the other is taken as it is. The comparison covers
    // positions in order, so tracks that differ just in times or names count as the same.
    if (!Loaded)
        Load();
    if (Points.size() != other.Points.size())
        return false;
    for (size_t i = 0; i < Points.size(); ++i) {
        const TGpsTrackItem &a = Points[i];
        const TGpsTrackItem &b = other.Points[i];
        if (!IsSamePosition(a.Latitude, b.Latitude, a.Longitude, b.Longitude))
            return false;
    }
    return true;
}

void TGpsTrack::ComputeDistances()
{
    // Each step's length first, the terms of every point worked out once;
    // a long track has its steps measured in parts on up to eight threads.
    // Then the running sum, in order, as one walk would add it up.
    const size_t count = Points.size();
    // Each part first works out the terms of the point before its range, so it needs nothing from
    // the other parts. Parts read positions and write only the Distance of their own points, so
    // they can run side by side without a lock. from must be at least 1.
    auto measureSteps = [this](size_t from, size_t to) {
        TDistanceTerms prev = GetDistanceTerms(Points[from - 1].Latitude, Points[from - 1].Longitude);
        for (size_t i = from; i < to; ++i) {
            const TDistanceTerms cur = GetDistanceTerms(Points[i].Latitude, Points[i].Longitude);
            Points[i].Distance = GetDistanceInMeters(prev, cur);
            prev = cur;
        }
    };
    if (count >= 2) {
        const size_t parts = count < ParallelDistancePoints
            ? 1
            : std::clamp<size_t>(size_t(QThread::idealThreadCount()), 2, MaxDistanceThreads);
        // Part k covers the steps into points [k * count / parts, (k + 1) * count / parts).
        auto partBegin = [count, parts](size_t k) { return std::max<size_t>(1, k * count / parts); };
        // With 250000 points in 4 parts the borders are 1, 62500, 125000, 187500 and 250000: every
        // step is measured once, and index 0, which no step leads to, is left out.
        RunInParts(parts, [&](size_t k) { measureSteps(partBegin(k), partBegin(k + 1)); });
    }
    // Distance turns from the length of a step into the distance from the start: steps of 10, 20
    // and 5 m become 10, 30 and 35, and Length is 35. Adding up in one thread keeps the rounding
    // the same whatever the number of parts.
    double sum = 0;
    for (size_t i = 1; i < count; ++i) {
        sum += Points[i].Distance;
        Points[i].Distance = sum;
    }
    Length = int(std::nearbyint(sum));
}

bool TGpsTrack::IsCancelled() const
{
    return Owner && Owner->IsCancelled();
}

TGpsTrackItem *TGpsTrack::FindNearestPointTo(double latitude, double longitude, double &distance,
                                             bool shownOnly) const
{
    TGpsTrackItem *best = nullptr;
    // Stays this large when no point qualifies, so test the returned pointer before using the
    // distance. Of points equally near, the first wins.
    distance = 1.7e308;
    // In an ordinary track the unchecked points are those Simplify left out; they still belong to
    // the track and are searched in any case.
    const bool skipHidden = shownOnly && IsWaypointTrack;
    for (const TGpsTrackItem &p : Points) {
        if (skipHidden && !p.IsChecked())
            continue;
        const double d = GetDistanceInMeters(true, latitude, longitude, p.Latitude, p.Longitude);
        if (d < distance) {
            distance = d;
            best = const_cast<TGpsTrackItem *>(&p);
        }
    }
    return best;
}

TGpsTrackItem *TGpsTrack::FindPointAtPosition(bool timedOnly, double latitude, double longitude) const
{
    for (const TGpsTrackItem &p : Points) {
        if (timedOnly && !p.HasTime())
            continue;
        if (IsSamePosition(p.Latitude, latitude, p.Longitude, longitude))
            return const_cast<TGpsTrackItem *>(&p);
    }
    return nullptr;
}

void TGpsTrack::CompleteWaypointsFrom(TGpsTracks &tracks)
{
    if (!IsWaypointTrack)
        return;
    // An untimed waypoint takes the time of the first timed point found at its place, going
    // through the tracks in list order. Each search is linear, so the cost grows with the
    // waypoints times the points of the tracks.
    for (TGpsTrackItem &p : Points) {
        if (p.HasTime())
            continue;
        for (int i = 0; i < tracks.GetCount(); ++i) {
            TGpsTrack *t = tracks.GetTrack(i);
            if (t == this)
                continue;
            if (TGpsTrackItem *found = t->FindPointAtPosition(true, p.Latitude, p.Longitude)) {
                p.Time = found->Time;
                break;
            }
        }
    }
}

void TGpsTrack::Simplify(double tolerance)
{
    // A lone point has no line to reduce and is simply kept. An empty track skips both branches
    // and is only marked as simplified.
    if (Points.size() == 1) {
        Points.front().SetChecked(true);
        KeptCount = 1;
    } else if (Points.size() >= 2) {
        // Longitude serves as x and latitude as y, in plain degrees, so the tolerance is in
        // degrees too. No point is deleted: the outcome is the checked flag of each point, and
        // out[i] has to belong to in[i].
        std::vector<TDouglasPeuckerPoint> in(Points.size());
        for (size_t i = 0; i < Points.size(); ++i)
            in[i] = {Points[i].Longitude, Points[i].Latitude, 0, false};
        std::vector<TDouglasPeuckerPoint> out;
        DouglasPeuckerReduce(in, tolerance, out);
        KeptCount = 0;
        for (size_t i = 0; i < Points.size(); ++i) {
            Points[i].SetChecked(out[i].Keep);
            if (out[i].Keep)
                ++KeptCount;
        }
    }
    Simplified = true;
}

void TGpsTrack::SimplifyToLimit(int limit)
{
    // Doubles the tolerance from 0.0001 until fewer than limit points are kept. The last value
    // tried is 0.4096, since the next, 0.8192, is over 0.5; that result then stands even if it
    // exceeds the limit. Each pass starts again from all points.
    double tolerance = 0.0001;
    for (;;) {
        Simplify(tolerance);
        if (KeptCount < limit)
            return;
        tolerance *= 2;
        if (tolerance > 0.5)
            return;
    }
}

// ---------------------------------------------------------------------------
// TGpsTracks

TGpsTracks::TGpsTracks() = default;

std::unique_ptr<TGpsTracks> TGpsTracks::CreateCopy(const TGpsTracks &source)
{
    // Takes over the settings, but neither tracks nor callbacks; AssignFrom or AddCopy fills the
    // new collection.
    auto c = std::make_unique<TGpsTracks>();
    c->DefaultColor = source.DefaultColor;
    c->FolderColor = source.FolderColor;
    c->SplitSeconds = source.SplitSeconds;
    c->SplitMeters = source.SplitMeters;
    c->LineWidth = source.LineWidth;
    c->Opacity = source.Opacity;
    return c;
}

TGpsTracks::~TGpsTracks()
{
    // Done in the body because the tracks' destructors call OnTrackRemoved, a member that has to
    // be alive at that moment.
    Clear();
}

TGpsTrack *TGpsTracks::GetTrack(int index) const
{
    if (index < 0 || index >= int(FTracks.size()))
        return nullptr;
    return FTracks[size_t(index)].get();
}

int TGpsTracks::GetVisibleCount() const
{
    return int(std::count_if(FTracks.begin(), FTracks.end(), [](const auto &t) { return t->Visible; }));
}

int TGpsTracks::GetWaypointCount() const
{
    int n = 0;
    for (const auto &t : FTracks)
        if (t->IsWaypointTrack)
            n += t->GetPointCount();
    return n;
}

TGpsTrack *TGpsTracks::FindById(int id) const
{
    for (const auto &t : FTracks)
        if (t->Id == id)
            return t.get();
    return nullptr;
}

int TGpsTracks::IndexOf(const TGpsTrack *track) const
{
    for (size_t i = 0; i < FTracks.size(); ++i)
        if (FTracks[i].get() == track)
            return int(i);
    return -1;
}

void TGpsTracks::GetFileTracks(const QString &fileName, std::vector<TGpsTrack *> &list) const
{
    // Adds to the list without emptying it, so the tracks of several files can be gathered.
    for (const auto &t : FTracks)
        if (SameFileName(t->FileName, fileName))
            list.push_back(t.get());
}

int TGpsTracks::CountFileTracks(const QString &fileName) const
{
    return int(std::count_if(FTracks.begin(), FTracks.end(),
                             [&](const auto &t) { return SameFileName(t->FileName, fileName); }));
}

void TGpsTracks::ListFiles(QStringList &files, std::vector<bool> &loaded) const
{
    // Brings loaded to the length of files first, with false for the entries added, so the two
    // lists stay parallel as pairs are appended.
    loaded.resize(size_t(files.size()));
    for (const auto &t : FTracks) {
        if (files.contains(t->FileName))
            continue;
        files.append(t->FileName);
        loaded.push_back(t->Loaded);
    }
}

void TGpsTracks::GetFileStatistics(const QString &fileName, TDateTime &startTime, TDateTime &endTime,
                                   int &lengthMeters, int &waypointCount, int &pointCount, int &trackCount) const
{
    // The limits start the wrong way round, so the first ordinary track replaces both.
    startTime = MaxDateTime;
    endTime = MinDateTime;
    lengthMeters = waypointCount = pointCount = trackCount = 0;
    for (const auto &t : FTracks) {
        if (!SameFileName(t->FileName, fileName))
            continue;
        // Waypoints have a count of their own and affect neither the times nor the length.
        if (t->IsWaypointTrack) {
            waypointCount += t->GetPointCount();
            continue;
        }
        startTime = std::min(startTime, t->GetStartTime());
        endTime = std::max(endTime, t->GetEndTime());
        ++trackCount;
        pointCount += t->GetPointCount();
        lengthMeters += t->Length;
    }
    // The start value is still there when the file has no ordinary track: both times are then
    // reported as 0.
    if (startTime == MaxDateTime)
        startTime = endTime = 0;
}

TGpsTrackItem *TGpsTracks::FindPointByIdText(const QString &text) const
{
    // "12-3" means the point at index 3 of the track with Id 12. An unreadable part becomes -1,
    // which matches no track, as Ids start at 1, and no point, so bad text ends in null.
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return nullptr;
    bool ok = false;
    int trackId = text.left(dash).trimmed().toInt(&ok);
    if (!ok)
        trackId = -1;
    int index = text.mid(dash + 1).trimmed().toInt(&ok);
    if (!ok)
        index = -1;
    const TGpsTrack *track = FindById(trackId);
    return track ? track->GetPoint(index) : nullptr;
}

TGpsTrack *TGpsTracks::AppendTrack(std::unique_ptr<TGpsTrack> track)
{
    // Takes ownership and links the track to this collection. It neither sorts nor raises
    // OnTrackAdded; AssignFrom and AddCopy raise the event themselves.
    track->Owner = this;
    FTracks.push_back(std::move(track));
    return FTracks.back().get();
}

void TGpsTracks::Remove(TGpsTrack *track)
{
    const int i = IndexOf(track);
    if (i < 0)
        return;
    // Out of the list first, so a handler of OnTrackRemoved sees a
    // consistent collection; the destructor fires the event.
    std::unique_ptr<TGpsTrack> doomed = std::move(FTracks[size_t(i)]);
    FTracks.erase(FTracks.begin() + i);
}

void TGpsTracks::Clear()
{
    // Each track leaves the list before it is destroyed at the end of the pass, so a handler of
    // OnTrackRemoved no longer finds it there.
    while (!FTracks.empty()) {
        std::unique_ptr<TGpsTrack> doomed = std::move(FTracks.back());
        FTracks.pop_back();
    }
}

void TGpsTracks::RemoveFolderTracks()
{
    // Runs from the back, so a removal does not shift the tracks still to be looked at.
    for (int i = int(FTracks.size()) - 1; i >= 0; --i)
        if (FTracks[size_t(i)]->IsFolderTrack)
            Remove(FTracks[size_t(i)].get());
}

void TGpsTracks::RemoveOtherTracksOfFile(const QString &fileName, const TGpsTrack *keep)
{
    // fileName may refer to the kept track's own name, as when TGpsTrack::Clear calls this. It
    // stays valid because that track is not removed.
    for (int i = int(FTracks.size()) - 1; i >= 0; --i) {
        TGpsTrack *t = FTracks[size_t(i)].get();
        if (t != keep && SameFileName(t->FileName, fileName))
            Remove(t);
    }
}

void TGpsTracks::AssignFrom(const TGpsTracks &other, bool visibleOnly)
{
    Clear();
    for (const auto &t : other.FTracks) {
        if (visibleOnly && !t->Visible)
            continue;
        TGpsTrack *copy = AppendTrack(TGpsTrack::CreateCopy(this, *t));
        if (OnTrackAdded)
            OnTrackAdded(copy);
    }
}

TGpsTrack *TGpsTracks::AddCopy(const TGpsTrack &track)
{
    if (TGpsTrack *present = FindById(track.Id))
        return present;
    TGpsTrack *copy = AppendTrack(TGpsTrack::CreateCopy(this, track));
    // Sorting comes before the event, so a handler sees the final order. The copy's address
    // survives it, because only the owning pointers change places.
    Sort();
    if (OnTrackAdded)
        OnTrackAdded(copy);
    return copy;
}

TGpsTrack *TGpsTracks::AddCopy(TGpsTrack &&track)
{
    if (TGpsTrack *present = FindById(track.Id))
        return present;
    // The points are taken out first so that CreateCopy copies just the track's other fields. The
    // list is then moved in as a whole, which spares a copy of every point; the source is left
    // without points.
    TGpsTrackItemList points = std::move(track.Points);
    track.Points.clear();
    auto copy = TGpsTrack::CreateCopy(this, track);
    // Each point ends as TGpsTrackItem::CreateCopy would leave it.
    for (TGpsTrackItem &p : points) {
        p.Track = copy.get();
        p.SetCourse(NoCourse);
        p.Distance = -1;
        p.SetNumber(-1);
    }
    copy->Points = std::move(points);
    TGpsTrack *added = AppendTrack(std::move(copy));
    Sort();
    if (OnTrackAdded)
        OnTrackAdded(added);
    return added;
}

int TGpsTracks::IndexOfSameTrack(TGpsTrack &track)
{
    // Two tracks without points would compare as the same, so an empty one is not looked for.
    if (track.Points.empty())
        return -1;
    // Goes by index because the comparison can load a track's file and so change the list.
    for (size_t i = 0; i < FTracks.size(); ++i)
        if (FTracks[i]->SameTrackAs(track))
            return int(i);
    return -1;
}

void TGpsTracks::CompleteWaypoints(TGpsTracks &other)
{
    for (const auto &t : FTracks)
        if (t->IsWaypointTrack)
            t->CompleteWaypointsFrom(other);
}

void TGpsTracks::ShowFileTracks(const QString &fileName)
{
    std::vector<TGpsTrack *> list;
    GetFileTracks(fileName, list);
    for (TGpsTrack *t : list)
        t->SetVisible(true);
}

void TGpsTracks::ReloadFile(const QString &fileName)
{
    for (const auto &t : FTracks)
        if (SameFileName(t->FileName, fileName)) {
            if (ReplaceTrack)
                ReplaceTrack(t.get());
            // One call reads the whole file, and it may have changed the list, so the loop must
            // not go on.
            return;
        }
}

void TGpsTracks::ShowFolderTracks(bool *cancelFlag, int maxFiles)
{
    CancelFlag = cancelFlag;
    int files = 0;
    QString previous;
    // Index-based: a handler may not free the collection, but showing a
    // track can load its file and so change the list.
    for (size_t i = 0; i < FTracks.size(); ++i) {
        TGpsTrack *t = FTracks[i].get();
        // Counts files by changes of name between neighbours: tracks of files A, A, B make two,
        // and with maxFiles 1 the loop ends at B. Tracks that are not folder tracks count as well.
        if (i == 0 || t->FileName != previous)
            ++files;
        previous = t->FileName;
        if (files > maxFiles || IsCancelled())
            break;
        if (t->IsFolderTrack && !t->FileName.endsWith(QLatin1String(".kmz"), Qt::CaseInsensitive))
            t->SetVisible(true);
        if (OnTracksProgress)
            OnTracksProgress(t);
    }
    // The flag belongs to the caller and may be gone once this returns.
    CancelFlag = nullptr;
}

void TGpsTracks::SetDisplayOptions(uint32_t defaultColor, uint32_t folderColor, int splitSeconds, int splitMeters,
                                   int lineWidth, int opacity, bool &splitChanged, bool &redrawNeeded)
{
    // The comparisons have to come before the assignments below, which overwrite the old values.
    splitChanged = splitSeconds != SplitSeconds || splitMeters != SplitMeters;
    redrawNeeded = lineWidth != LineWidth || opacity != Opacity;
    const bool defaultChanged = defaultColor != DefaultColor;
    const bool folderChanged = folderColor != FolderColor;
    DefaultColor = defaultColor;
    FolderColor = folderColor;
    SplitSeconds = splitSeconds;
    SplitMeters = splitMeters;
    LineWidth = lineWidth;
    Opacity = opacity;
    if (splitChanged || redrawNeeded || !(defaultChanged || folderChanged))
        return;
    for (const auto &t : FTracks) {
        const bool kindChanged = t->IsFolderTrack ? folderChanged : defaultChanged;
        if (!kindChanged)
            continue;
        const uint32_t newDefault = t->IsFolderTrack ? folderColor : defaultColor;
        if (t->Color == newDefault && t->Color != TrackColorDefault)
            t->Color = TrackColorDefault;
        redrawNeeded = true;
        break;
    }
}

bool TGpsTracks::IsCancelled() const
{
    // Events are served only while a flag is set; that is how a user's request to stop can reach
    // the flag during a long run on the same thread.
    if (!CancelFlag)
        return false;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    // What ran meanwhile may have ended the work that set the flag.
    return CancelFlag && *CancelFlag;
}

void TGpsTracks::Sort()
{
    // Stable, so tracks that compare equal keep the order they were added in. Track pointers stay
    // valid, indexes do not.
    std::stable_sort(FTracks.begin(), FTracks.end(),
                     [](const auto &a, const auto &b) { return CompareTracks(*a, *b) < 0; });
}

int CompareTracks(const TGpsTrack &a, const TGpsTrack &b)
{
    // Folder tracks come first, then the earlier start, then the file name. A track without a time
    // has a start of 0 and so precedes the timed ones; tracks of one file with the same start
    // compare equal.
    if (a.IsFolderTrack != b.IsFolderTrack)
        return a.IsFolderTrack ? -1 : 1;
    const TDateTime ta = a.GetStartTime();
    const TDateTime tb = b.GetStartTime();
    if (ta < tb)
        return -1;
    if (ta > tb)
        return 1;
    return a.FileName.compare(b.FileName, Qt::CaseInsensitive);
}

// A large track holds a million of these: keep them small.
static_assert(sizeof(TGpsTrackItem) <= 64, "a track point grew");
