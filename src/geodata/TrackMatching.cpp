// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/TrackMatching.h"

#include "foundation/GeoCoordinate.h"
#include "foundation/Geometry.h"
#include "geodata/TimeZoneList.h"
#include "geodata/TrackLoading.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Turns a photo's taken time into UTC, finds the track point nearest to it in time, and takes or
// interpolates a position from that point. The search over a collection runs the single-track
// match on each timed track and keeps the smallest time difference. Both work with a prebuilt time
// index or, without one, with a linear scan that settles ties the same way. A separate search
// starts from a map position and works out the time along the track there. The result rows are
// kept by time, with lookups by file name and by track that must follow each change to the rows.
std::function<bool(const QByteArray &, bool, double &, TDateTime)> TrackZoneOffset;

// The lambda keeps only the raw pointer. Passing null unbinds the look-up, after which ZoneOffset
// reports every zone as unset.
void UseTimeZoneDatabase(const TOlsonTZData *data)
{
    if (!data) {
        TrackZoneOffset = nullptr;
        return;
    }
    TrackZoneOffset = [data](const QByteArray &zoneId, bool dst, double &offset, TDateTime date) {
        return GetTimeZoneOffset(*data, QString::fromLatin1(zoneId), dst, offset, date);
    };
}

namespace {

// The search for the nearest point starts from the number of 2100-01-01:
// a point further away than that in time is never the nearest.
constexpr double NearestLimit = 73051;

double ZoneOffset(const QByteArray &zoneId, bool dst, TDateTime date)
{
    // 1000 lies outside the range of a set offset (below 1 day in magnitude). The look-up leaves
    // it alone for an unknown zone, so its return value need not be checked here.
    double offset = 1000;
    if (TrackZoneOffset && !zoneId.isEmpty())
        TrackZoneOffset(zoneId, dst, offset, date);
    return offset;
}

// The neighbour in time on one side of the photo, whatever the order in
// which the track lists its points.
int FindNeighbourLinear(const TGpsTrack &track, TDateTime time, bool after)
{
    int index = -1;
    for (size_t i = 0; i < track.Points.size(); ++i) {
        const TDateTime t = track.Points[i].Time;
        if (after ? !(t > time) : !(t < time))
            continue;
        // The strict comparison keeps the first in track order of points with equal times, as the
        // index's FindNeighbour does.
        if (index < 0 || (after ? t < track.Points[size_t(index)].Time : t > track.Points[size_t(index)].Time))
            index = int(i);
    }
    return index;
}

int FindNearestLinear(const TGpsTrack &track, TDateTime time, double &difference)
{
    double best = NearestLimit;
    int index = -1;
    for (size_t i = 0; i < track.Points.size(); ++i) {
        const double d = std::fabs(time - track.Points[i].Time);
        // Strictly less, so the first of equally near points wins, and a point whose time is not a
        // number is passed over because its difference compares false.
        if (d < best) {
            best = d;
            index = int(i);
        }
    }
    difference = best;
    return index;
}

// Values are interpolated only between two set values: an unset one (a
// large negative marker) would drag the result far off.
double Between(double from, double to, double ratio, bool (*isSet)(double))
{
    // From is the value of the nearest point, so that point decides: if its value is unset the
    // result is unset too, even when the neighbour has one.
    if (!isSet(to) || !isSet(from))
        return from;
    return from + ratio * (to - from);
}

// A direction is interpolated along the shorter arc: from 350° toward 10°
// the way passes 0°, not 180°.
double CourseBetween(double from, double to, double ratio)
{
    if (!IsDirectionSet(to) || !IsDirectionSet(from))
        return from;
    // From 350 to 10 the difference is -340, which becomes +20. A ratio of 0.25 then gives 355,
    // and 0.75 gives 365, reduced to 5 below.
    double delta = std::fmod(to - from, 360.0);
    if (delta > 180)
        delta -= 360;
    else if (delta < -180)
        delta += 360;
    double c = std::fmod(from + ratio * delta, 360.0);
    // fmod keeps the sign of its first operand: from 10 toward 350 at ratio 0.75 the sum is -5,
    // which must become 355.
    if (c < 0)
        c += 360;
    return c;
}

} // namespace

// A track already in time order is used in place through a pointer to its points, so adding or
// removing points invalidates the index. Otherwise the times are copied with their positions and
// sorted. In both cases entries of equal time stand in track order, which the searches rely on for
// ties.
TGpsTrackTimeIndex::TGpsTrackTimeIndex(const TGpsTrack &track)
{
    const std::vector<TGpsTrackItem> &points = track.Points;
    bool ordered = true;
    for (size_t i = 1; i < points.size() && ordered; ++i)
        ordered = points[i - 1].Time <= points[i].Time;
    if (ordered && !points.empty() && !std::isnan(points.front().Time)) {
        FPoints = points.data();
        FCount = points.size();
        return;
    }
    FEntries.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        FEntries.emplace_back(points[i].Time, int(i));
    std::sort(FEntries.begin(), FEntries.end());
}

// Halves the range until it is empty, and returns To when every entry is below the key. Callers
// pass -1 as the index to land before all entries of a given time, since real indexes start at 0.
size_t TGpsTrackTimeIndex::LowerBound(size_t from, size_t to, const TEntry &key) const
{
    while (from < to) {
        const size_t middle = from + (to - from) / 2;
        if (At(middle) < key)
            from = middle + 1;
        else
            to = middle;
    }
    return from;
}

// Called with the largest int as the index, it steps past the whole run of entries that share the
// key's time.
size_t TGpsTrackTimeIndex::UpperBound(const TEntry &key) const
{
    size_t from = 0, to = Size();
    while (from < to) {
        const size_t middle = from + (to - from) / 2;
        if (!(key < At(middle)))
            from = middle + 1;
        else
            to = middle;
    }
    return from;
}

int TGpsTrackTimeIndex::FindNearest(TDateTime time, double limit, double &difference) const
{
    // The limit doubles as the starting best, so only a smaller difference is accepted, and the
    // caller reads the limit back when nothing is found.
    difference = limit;
    const size_t count = Size();
    if (count == 0)
        return -1;
    // The first entry at or after the time, and the first entry of the run
    // of equal times just before it: within a run the lowest index comes
    // first, so these two are the only candidates.
    const size_t after = LowerBound(0, count, {time, -1});
    int best = -1;
    auto consider = [&](const TEntry &e) {
        const double d = std::fabs(time - e.first);
        // On a tie the lower track index wins, to agree with the linear search. For times 10 and
        // 14 and a photo at 12, the later entry is considered first, and the earlier one replaces
        // it if it comes first in the track.
        if (d < difference || (d == difference && best >= 0 && e.second < best)) {
            difference = d;
            best = e.second;
        }
    };
    if (after != count)
        consider(At(after));
    // The entry just before may be the last of several with the same time; the second search goes
    // back to the first. With times 5, 5, 8 and a photo at 6, this yields index 0, not 1.
    if (after != 0)
        consider(At(LowerBound(0, after, {At(after - 1).first, -1})));
    return best;
}

// Entries at exactly the given time are skipped in both directions. With times 5, 5, 8 and the
// time 5, the point after is 8 and there is none before.
int TGpsTrackTimeIndex::FindNeighbour(TDateTime time, bool after) const
{
    const size_t count = Size();
    if (after) {
        const size_t k = UpperBound({time, std::numeric_limits<int>::max()});
        return k != count ? At(k).second : -1;
    }
    const size_t k = LowerBound(0, count, {time, -1});
    if (k == 0)
        return -1;
    return At(LowerBound(0, k, {At(k - 1).first, -1})).second;
}

const TGpsTrackTimeIndex &TGpsMatchIndexes::For(const TGpsTrack &track)
{
    // The key is the track's address and an index is never rebuilt, so this object must not be
    // used past a change to the tracks' points.
    auto &slot = FIndexes[&track];
    if (!slot)
        slot = std::make_unique<TGpsTrackTimeIndex>(track);
    return *slot;
}

// Returns false both when no point was found and when the nearest is too far away. In the second
// case Point and TimeDifference are still filled in, so that a caller can report how close the
// track came.
bool FindPositionForTime(TGpsTrack &track, const TTrackMatchRequest &r, bool &useTrackZone, TTrackMatch &m,
                         const TGpsTrackTimeIndex *index)
{
    // Only the fields that describe the attempt are reset. The position values keep what the
    // caller had unless the track accepts the photo.
    m.Point = nullptr;
    m.Offset = 1000;
    m.UsedTrackZone = false;
    m.ZoneIdUsed.clear();
    m.UtcTime = r.PhotoTime + r.Shift;
    const bool imageOffsetSet = IsTimeZoneOffsetSet(r.ImageOffset);
    // The track's zone may have to be asked for over the web, so this is skipped when the image's
    // own offset settles the matter.
    if (useTrackZone && !imageOffsetSet)
        DetermineTimeZone(track);

    // Zone offsets are looked up at the shifted local time.
    if (imageOffsetSet) {
        // Offset is what was added to the local time to reach UTC, hence the reversed sign: 14:00
        // with an image offset of +2 hours gives 12:00 UTC and an Offset of -2 hours. The branches
        // below follow the same convention.
        m.UtcTime -= r.ImageOffset;
        m.Offset = -r.ImageOffset;
        useTrackZone = false;
    } else if (useTrackZone && !track.TimeZoneId.isEmpty()) {
        m.UsedTrackZone = true;
        m.ZoneIdUsed = track.TimeZoneId;
        m.Offset = ZoneOffset(track.TimeZoneId, r.Dst, m.UtcTime);
        // An unknown zone leaves 1000 here. Applying it would move the photo by 1000 days, so the
        // shifted time is then matched as if it were UTC already.
        if (IsTimeZoneOffsetSet(m.Offset)) {
            m.Offset = -m.Offset;
            m.UtcTime += m.Offset;
        }
    } else if (r.UseComputerZone) {
        m.Offset = -GetLocalTimeZoneOffset(r.Dst, m.UtcTime);
        // The test goes by magnitude, so it works on the offset with its sign already reversed.
        if (IsTimeZoneOffsetSet(m.Offset))
            m.UtcTime += m.Offset;
    } else {
        m.Offset = ZoneOffset(r.ChosenZoneId, r.Dst, m.UtcTime);
        if (IsTimeZoneOffsetSet(m.Offset)) {
            m.Offset = -m.Offset;
            m.UtcTime += m.Offset;
        }
    }

    double difference = MaxDateTime;
    const int nearest = index ? index->FindNearest(m.UtcTime, NearestLimit, difference)
                              : FindNearestLinear(track, m.UtcTime, difference);
    if (nearest < 0) {
        // This equals the starting value of a fresh match, so the search over all tracks, which
        // wants a strictly smaller difference, passes over this track.
        m.TimeDifference = MaxDateTime;
        return false;
    }
    m.TimeDifference = difference;
    TGpsTrackItem *p = &track.Points[size_t(nearest)];
    m.Point = p;
    // Date-times near today carry about a microsecond of rounding: a photo
    // exactly MaxDiff away must not be refused for it.
    if (m.TimeDifference > r.MaxDiff + platform::OneMillisecond)
        return false;

    // The values of the nearest point as they are.
    const auto takePoint = [&m, p] {
        m.Latitude = p->Latitude;
        m.Longitude = p->Longitude;
        m.Altitude = p->Altitude;
        m.Speed = p->Speed;
        m.Course = p->GetCourse();
    };
    if (!r.Interpolate) {
        takePoint();
        m.PointTime = p->Time;
        return true;
    }
    // The other side of the photo's time: a track need not list its points
    // in time order.
    const TGpsTrackItem *n = nullptr;
    if (m.UtcTime != p->Time) {
        // The neighbour is sought on the far side of the photo's time, so that the photo lies
        // between the two points. An exact hit needs no neighbour.
        const bool after = m.UtcTime > p->Time;
        const int other = index ? index->FindNeighbour(m.UtcTime, after) : FindNeighbourLinear(track, m.UtcTime, after);
        if (other >= 0)
            n = &track.Points[size_t(other)];
    }
    // With interpolation the reported time is the photo's own, even when there is no neighbour and
    // the values come from the nearest point unchanged.
    m.PointTime = m.UtcTime;
    if (!n) {
        takePoint();
        return true;
    }
    const double span = n->Time - p->Time;
    // The share of the way from the nearest point to the neighbour: points at 12:00:00 and
    // 12:00:40 with a photo at 12:00:10 give 0.25. For an earlier neighbour both differences are
    // negative, so the ratio stays positive.
    double ratio = span != 0 ? (m.UtcTime - p->Time) / span : 0.5;
    if (!std::isfinite(ratio))
        ratio = 0.5;
    double latitude = p->Latitude;
    double longitude = p->Longitude;
    // Across 180° the way round is the shorter one: between 179.9° and
    // -179.9° lies 180°, not 0°.
    // The result is in [-180°, 180°), 180° itself written as -180° (as
    // ExifTool's geotagging does).
    double otherLongitude = n->Longitude;
    const bool across = std::fabs(otherLongitude - longitude) > 180;
    // Moves the neighbour onto the same side as the nearest point: from 179.9 the neighbour at
    // -179.9 becomes 180.1. The result can then lie beyond 180 and is brought back after the
    // interpolation, for example 180.05 to -179.95.
    if (across)
        otherLongitude += otherLongitude > longitude ? -360 : 360;
    InterpolateBetweenPoints(latitude, longitude, QPointF(p->Latitude, p->Longitude),
                             QPointF(n->Latitude, otherLongitude), ratio);
    if (across && longitude >= 180)
        longitude -= 360;
    else if (across && longitude < -180)
        longitude += 360;
    m.Latitude = latitude;
    m.Longitude = longitude;
    m.Altitude = Between(p->Altitude, n->Altitude, ratio, IsAltitudeSet);
    m.Speed = Between(p->Speed, n->Speed, ratio, IsSpeedSet);
    m.Course = CourseBetween(p->GetCourse(), n->GetCourse(), ratio);
    return true;
}

int FindPositionForTime(TGpsTracks &tracks, const TTrackMatchRequest &r, bool &useTrackZone, TTrackMatch &m,
                        TGpsMatchIndexes *indexes)
{
    m = TTrackMatch{};
    int result = -1;
    // The single-track match clears its zone flag when the image has its own offset, so each track
    // starts again from the caller's value.
    const bool callerChoice = useTrackZone;
    for (int i = 0; i < tracks.GetCount(); ++i) {
        TGpsTrack *track = tracks.GetTrack(i);
        if (!track->Timed)
            continue;
        bool useZone = callerChoice;
        TTrackMatch candidate;
        // Matching into a separate candidate keeps a more distant track from overwriting the best
        // match so far.
        const bool accepted =
            FindPositionForTime(*track, r, useZone, candidate, indexes ? &indexes->For(*track) : nullptr);
        // Equal differences keep the earlier track. As all tracks share one MaxDiff, a track
        // nearer than an accepted one is accepted too, so the point, the position and the returned
        // index stay those of the same track.
        if (!(candidate.TimeDifference < m.TimeDifference))
            continue;
        m.UtcTime = candidate.UtcTime;
        m.Offset = candidate.Offset;
        m.ZoneIdUsed = candidate.ZoneIdUsed;
        m.UsedTrackZone = candidate.UsedTrackZone;
        useTrackZone = useZone;
        m.TimeDifference = candidate.TimeDifference;
        m.Point = candidate.Point;
        // A refused track still leaves its time difference and point in the match, which tells the
        // caller how near the closest track was when -1 is returned.
        if (!accepted)
            continue;
        m.Latitude = candidate.Latitude;
        m.Longitude = candidate.Longitude;
        m.Altitude = candidate.Altitude;
        m.Speed = candidate.Speed;
        m.Course = candidate.Course;
        m.PointTime = candidate.PointTime;
        result = i;
        if (m.TimeDifference == 0)
            break;
    }
    return result;
}

// Finds the nearest point of each track, picks one among them, then projects the position onto the
// segments on either side of it. The returned pointer is that track point, while distance and time
// may describe a place between two points. When nothing is found, both outputs are left untouched.
TGpsTrackItem *FindNearestPoint(const TGpsTracks &tracks, double latitude, double longitude, bool visibleOnly,
                                double &distance, TDateTime &time)
{
    double best = 40000000;
    TGpsTrackItem *found = nullptr;
    const TGpsTrack *track = nullptr;
    for (int i = 0; i < tracks.GetCount(); ++i) {
        const TGpsTrack *candidate = tracks.GetTrack(i);
        if (visibleOnly && !candidate->Visible)
            continue;
        double nearestDistance = 0;
        TGpsTrackItem *nearest = candidate->FindNearestPointTo(latitude, longitude, nearestDistance, true);
        if (!nearest)
            continue;
        // A point with a time replaces one without even when it is farther away: after an untimed
        // point at 5 m, a timed one at 20 m is taken and 20 becomes the distance to beat.
        if (nearestDistance < best || (found && !found->HasTime() && nearest->HasTime())) {
            best = nearestDistance;
            found = nearest;
            track = candidate;
        }
    }
    if (!found)
        return nullptr;
    distance = best;
    time = found->Time;

    struct Candidate {
        const TGpsTrackItem *Neighbour = nullptr;
        double Fraction = 0;
        double FootLatitude = 0;
        double FootLongitude = 0;
        double Distance = 0;
    };
    auto project = [&](const TGpsTrackItem *neighbour) {
        Candidate c;
        c.Neighbour = neighbour;
        // Fraction runs from 0 at the found point to 1 at the neighbour; values outside that range
        // mean the foot lies beyond an end of the segment.
        ProjectPointOntoLine(c.FootLatitude, c.FootLongitude, c.Fraction, QPointF(found->Latitude, found->Longitude),
                             QPointF(neighbour->Latitude, neighbour->Longitude), QPointF(latitude, longitude));
        c.Distance = GetDistanceInMeters(true, latitude, longitude, c.FootLatitude, c.FootLongitude);
        return c;
    };
    const TGpsTrackItem *previous = track->GetPreviousPoint(found);
    const TGpsTrackItem *next = track->GetNextPoint(found);
    Candidate chosen;
    if (previous && next) {
        const Candidate a = project(previous);
        const Candidate b = project(next);
        chosen = a.Distance < b.Distance ? a : b;
    } else if (previous) {
        chosen = project(previous);
    } else if (next) {
        chosen = project(next);
    } else {
        return found;
    }
    // The foot lies behind the found point, so the distance is measured to the point itself and
    // its own time stands.
    if (chosen.Fraction < 0) {
        distance = GetDistanceInMeters(true, latitude, longitude, found->Latitude, found->Longitude);
    } else if (chosen.Fraction > 1) {
        time = chosen.Neighbour->Time;
        distance = GetDistanceInMeters(true, latitude, longitude, chosen.Neighbour->Latitude,
                                       chosen.Neighbour->Longitude);
    } else {
        // With the found point at 12:00:00, the neighbour at 12:01:00 and a fraction of 0.25, the
        // time is 12:00:15. Toward the previous point the difference is negative and the time
        // moves back.
        time = found->Time + chosen.Fraction * (chosen.Neighbour->Time - found->Time);
        distance = chosen.Distance;
    }
    return found;
}

// ---------------------------------------------------------------------------
// TGpsSyncItems

void TGpsSyncItems::Add(const TGpsSyncItem &item)
{
    // Folding narrows the candidates; the case-insensitive comparison decides.
    const QString key = item.FileName.toCaseFolded();
    // Different names can share a folded key, which is why the map allows several rows per key and
    // each is compared again.
    const auto [first, last] = FByName.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second->FileName.compare(item.FileName, Qt::CaseInsensitive) != 0)
            continue;
        const TGpsSyncItem *earlier = it->second;
        // The map entry goes first because erasing from FItems destroys the row it points to.
        FByName.erase(it);
        FItems.erase(std::find_if(FItems.begin(), FItems.end(), [&](const auto &row) { return row.get() == earlier; }));
        break;
    }
    // Removing a row does not lower FLatest, so it is only an upper bound. Too high a value costs
    // a search but cannot misplace a row; an empty list resets it.
    if (FItems.empty())
        FLatest = -std::numeric_limits<double>::infinity();
    // Equal within a millisecond counts as equal: the new row goes after them.
    // When no row can be later than that (the usual case of images taken in
    // order) the row is appended without a search.
    const TDateTime limit = item.UtcTime + platform::OneMillisecond;
    auto at = FItems.end();
    if (!(FLatest <= limit))
        at = std::find_if(FItems.begin(), FItems.end(), [&](const auto &row) { return row->UtcTime > limit; });
    FLatest = std::max(FLatest, item.UtcTime);
    // Rows are allocated one by one, so the raw pointers in the name map stay valid when the
    // vector moves its elements.
    TGpsSyncItem *row = FItems.insert(at, std::make_unique<TGpsSyncItem>(item))->get();
    FByName.emplace(key, row);
    // The cached groups hold pointers to rows, possibly to the one just removed, and must be
    // rebuilt on the next request.
    FGroups.reset();
}

int TGpsSyncItems::GetAssignedCount() const
{
    return int(std::count_if(FItems.begin(), FItems.end(), [](const auto &row) { return row->Assigned; }));
}

// Builds the groups on first use and returns the cache afterwards; the reference holds until the
// next Add or Clear.
const std::vector<std::vector<const TGpsSyncItem *>> &TGpsSyncItems::Groups() const
{
    if (!FGroups) {
        FGroups.emplace();
        std::unordered_map<QString, size_t> index;
        for (const auto &row : FItems) {
            // The current number of groups is offered as the new group's number and used only if
            // the key is new: rows of tracks A, B, A give group 0 with two rows and group 1 with
            // one.
            const auto [at, added] = index.try_emplace(row->TrackFileName + row->TrackName, FGroups->size());
            if (added)
                FGroups->emplace_back();
            (*FGroups)[at->second].push_back(row.get());
        }
    }
    return *FGroups;
}

int TGpsSyncItems::GetGroupCount() const
{
    return int(Groups().size());
}

int TGpsSyncItems::GetGroupItemCount(int group) const
{
    return group >= 0 && group < GetGroupCount() ? int(Groups()[size_t(group)].size()) : 0;
}

const TGpsSyncItem *TGpsSyncItems::GetGroupItem(int group, int index) const
{
    // An invalid group counts as having no items, so this one check covers both arguments before
    // the rows are indexed.
    if (index < 0 || index >= GetGroupItemCount(group))
        return nullptr;
    return Groups()[size_t(group)][size_t(index)];
}

bool TGpsSyncItems::GroupHasUnassigned(int group) const
{
    if (group < 0 || group >= GetGroupCount())
        return false;
    const auto &rows = Groups()[size_t(group)];
    return std::any_of(rows.begin(), rows.end(), [](const TGpsSyncItem *row) { return !row->Assigned; });
}
