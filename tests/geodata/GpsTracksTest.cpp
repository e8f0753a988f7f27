// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/GpsTracks.h"
#include "foundation/GeoCoordinate.h"
#include "geodata/TrackImages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace {

// Ownership of the new track passes to the collection, so the returned pointer is only borrowed
// and is good for as long as the collection holds the track. Both flags are set before the append,
// so the track is already in its final state when AppendTrack receives it.
TGpsTrack *AddTrack(TGpsTracks &tracks, const QString &fileName, bool folder = false)
{
    auto t = std::make_unique<TGpsTrack>(&tracks, fileName);
    t->IsFolderTrack = folder;
    t->Loaded = true;
    return tracks.AppendTrack(std::move(t));
}

} // namespace

// AddPoint has three outcomes here: a point is added, it is refused silently as unset or too close
// to zero, or it is refused and counted in SkippedPoints as out of range or not finite. For
// example 0.005/0.004 is dropped without a count, 0.005/12 is accepted, and 95/11.5 is dropped and
// counted.
TEST(GpsTrackModel, AddPointRefusesUnsetAndNullIslandPositions)
{
    struct Case {
        double lat, lon;
        bool accepted;
        bool counted; // as a damaged position
    } cases[] = {
        {0.005, 0.004, false, false}, // both within 0.01 of 0
        {0.5, 0, false, false},       // longitude 0 within 1e-6
        {0.0000005, 12, false, false},
        {0.005, 12, true, false},
        {48.1, 11.5, true, false},
        {-33.9, -70.6, true, false},
        {90, -180, true, false},
        {-90, 180, true, false},
        {NoCoordinate, 11.5, false, false}, // not set
        {48.1, NoCoordinate, false, false},
        {999.999999, 11.5, false, true},
        {999.99999, 11.5, false, true},
        {95, 11.5, false, true},
        {-91, 11.5, false, true},
        {48.1, 190, false, true},
        {48.1, -500, false, true},
        {-1e300, 11.5, false, true},
        {std::nan(""), 11.5, false, true},
        {48.1, std::numeric_limits<double>::infinity(), false, true},
    };
    TGpsTrack track(nullptr, QString());
    int counted = 0;
    for (const Case &c : cases) {
        // All rows fail on the same source lines, so the trace adds the coordinates that tell
        // which row it was.
        SCOPED_TRACE(testing::Message() << c.lat << "/" << c.lon);
        EXPECT_EQ(track.AddPoint(0, c.lat, c.lon) != nullptr, c.accepted);
        // The running total is compared after each row, so an accepted or unset position that
        // wrongly raised the counter shows up at its own row.
        counted += c.counted ? 1 : 0;
        EXPECT_EQ(track.SkippedPoints, counted);
    }
    track.Clear(false);
    EXPECT_EQ(track.SkippedPoints, 0);
}

// Times are in days: 1e-5 is about 0.86 seconds and 2e-5 about 1.73, so the threshold lies between
// them. One point above it is enough to make the whole track timed.
TEST(GpsTrackModel, TimedNeedsATimeAboveTheThreshold)
{
    TGpsTrack track(nullptr, QString());
    track.AddPoint(1e-5, 48, 11);
    EXPECT_FALSE(track.Timed);
    track.AddPoint(2e-5, 48, 11);
    EXPECT_TRUE(track.Timed);
}

TEST(GpsTrackModel, IdsGrowAndCopiesKeepTheirGroup)
{
    TGpsTracks tracks;
    TGpsTrack *a = AddTrack(tracks, "a.gpx");
    TGpsTrack *b = AddTrack(tracks, "b.gpx");
    TGpsTrack *c = AddTrack(tracks, "c.gpx");
    EXPECT_EQ(b->Id, a->Id + 1);
    EXPECT_EQ(c->Id, b->Id + 1);
    c->AddPoint(40000, 48, 11)->Name = "p";
    c->GetPoint(0)->SetCourse(90);
    // CreateCopy hands back an owning pointer and does not need the copy to be in the collection.
    // The copy gets an Id of its own, while CopyGroupId is what still ties it to its source.
    auto copy = TGpsTrack::CreateCopy(&tracks, *c);
    EXPECT_GT(copy->Id, c->Id);
    EXPECT_EQ(copy->CopyGroupId, c->CopyGroupId);
    ASSERT_EQ(copy->GetPointCount(), 1);
    EXPECT_EQ(copy->GetPoint(0)->Name, "p");
    EXPECT_EQ(copy->GetPoint(0)->GetCourse(), NoCourse); // the course is not copied
    // Each point refers back to its track, so a copied point has to be pointed at the new track
    // and not left on the old one.
    EXPECT_EQ(copy->GetPoint(0)->Track, copy.get());
}

// A copy that takes the points over is the same as one that copies them.
TEST(GpsTrackModel, CopyTakingThePointsEqualsACopy)
{
    TGpsTracks source, copied, taken;
    TGpsTrack *t = AddTrack(source, "t.gpx");
    // The points lie a minute apart and differ in name and altitude, and only the middle one is
    // checked, so points swapped or mixed up on the way would be noticed.
    for (int i = 0; i < 3; ++i) {
        TGpsTrackItem *p = t->AddPoint(40000 + i / 1440.0, 48 + i * 0.01, 11);
        p->Name = QStringLiteral("p%1").arg(i);
        p->SetCourse(90);
        p->Altitude = 500 + i;
        p->MarkChecked(i == 1);
    }
    // Distances are filled in before copying, so that the comparison below covers computed values
    // as well.
    t->ComputeDistances();
    // The plain copy has to come first: the next line empties t, and there would be nothing left
    // to compare with.
    const TGpsTrack *a = copied.AddCopy(*t);
    TGpsTrack *b = taken.AddCopy(std::move(*t));
    // Only the points are taken. The source track itself stays, with its Id and CopyGroupId still
    // readable for the next two checks.
    EXPECT_EQ(t->GetPointCount(), 0);
    EXPECT_NE(b->Id, t->Id);
    EXPECT_EQ(b->CopyGroupId, t->CopyGroupId);
    EXPECT_EQ(b->FileName, a->FileName);
    ASSERT_EQ(b->GetPointCount(), a->GetPointCount());
    for (int i = 0; i < a->GetPointCount(); ++i) {
        const TGpsTrackItem &x = *a->GetPoint(i), &y = *b->GetPoint(i);
        EXPECT_EQ(y.Track, b);
        EXPECT_EQ(std::forward_as_tuple(x.Time, x.Latitude, x.Longitude, x.Altitude, x.Speed, x.GetCourse(),
                                        x.Distance, x.Name, x.GetNumber(), x.IsChecked()),
                  std::forward_as_tuple(y.Time, y.Latitude, y.Longitude, y.Altitude, y.Speed, y.GetCourse(),
                                        y.Distance, y.Name, y.GetNumber(), y.IsChecked()));
    }
    // A track already in the collection is returned as it is.
    EXPECT_EQ(taken.AddCopy(std::move(*b)), b);
    // Passing b as an rvalue must not empty it when it already belongs to the collection: its 3
    // points stay, whereas t above went down to 0.
    EXPECT_EQ(b->GetPointCount(), 3);
}

// A million points of a track file are held at once: a point is 64 bytes,
// its name, course, number and the sentence of an NMEA log kept out of line
// and its checked flag beside them, and all go with the point wherever it
// is copied, moved or renamed.
TEST(GpsTrackModel, APointIsSixtyFourBytesAndKeepsEveryField)
{
    EXPECT_LE(sizeof(TGpsTrackItem), 64u);
    TGpsTracks tracks;
    TGpsTrack *t = AddTrack(tracks, "t.nmea");
    // Adding a point may move the others: each is looked up after the adds.
    t->AddPoint(40000, 48, 11);
    t->AddPoint(40001, 48.1, 11);
    TGpsTrackItem *plain = t->GetPoint(0);
    TGpsTrackItem *p = t->GetPoint(1);
    EXPECT_EQ(plain->SourceLineIndex(), 0);
    EXPECT_EQ(plain->FixNumber(), 0);
    EXPECT_TRUE(plain->Name.isEmpty());
    EXPECT_EQ(plain->GetCourse(), NoCourse);
    EXPECT_EQ(plain->GetNumber(), -1);
    EXPECT_FALSE(plain->IsChecked());
    // The point has no name yet, so storing sentence data alone must not make the name look set.
    p->SetSentence(7, 3);
    EXPECT_TRUE(p->Name.isEmpty());
    p->Name = QStringLiteral("Hut");
    // Clearing the name must not throw away the sentence data, which the check of 7 and 3 below
    // confirms.
    p->Name = QString();
    EXPECT_TRUE(p->Name.isEmpty());
    EXPECT_EQ(std::pair(p->SourceLineIndex(), p->FixNumber()), std::pair(7, 3));
    p->Name = QStringLiteral("Hut");
    const TGpsTrackItem copy = TGpsTrackItem::CreateCopy(t, *p);
    EXPECT_EQ(copy.Name, "Hut");
    EXPECT_EQ(std::pair(copy.SourceLineIndex(), copy.FixNumber()), std::pair(7, 3));
    // A name given from another point is its text alone.
    plain->Name = p->Name;
    EXPECT_EQ(plain->Name, "Hut");
    EXPECT_EQ(plain->SourceLineIndex(), 0);
    // Two zeros clear the sentence, the same values a point without one reports, and the name has
    // to survive that.
    p->SetSentence(0, 0);
    EXPECT_EQ(p->Name, "Hut");
    EXPECT_EQ(p->FixNumber(), 0);

    // The flag, the course and the number each stand on their own: setting
    // or clearing one leaves the others, and the name, as they were.
    TGpsTrackItem w(nullptr, 40002, 47.5, 8.5);
    w.MarkChecked(true);
    EXPECT_TRUE(w.Name.isEmpty());
    w.SetCourse(271.25);
    w.SetNumber(12);
    w.Name = QStringLiteral("Peak");
    w.SetSentence(4, 2);
    EXPECT_TRUE(w.IsChecked());
    w.Name = QString();
    w.SetSentence(0, 0);
    EXPECT_EQ(std::tuple(w.GetCourse(), w.GetNumber(), w.IsChecked()), std::tuple(271.25, 12, true));
    // NoCourse and -1 are the unset values. With name, sentence, course and number all cleared,
    // the checked flag must still hold.
    w.SetCourse(NoCourse);
    w.SetNumber(-1);
    EXPECT_TRUE(w.IsChecked());
    w.MarkChecked(false);
    // A negative course is kept as a real value and is not mistaken for an unset one.
    w.SetCourse(-0.5);
    EXPECT_EQ(std::tuple(w.GetCourse(), w.GetNumber(), w.IsChecked()), std::tuple(-0.5, -1, false));

    // A copy of a point, made or assigned, takes every field but the
    // sentence; a move takes everything; CreateCopy leaves out the course.
    TGpsTrackItem full(7, 47.25, 8.75, QStringLiteral("Favourite"));
    full.Time = 40003;
    full.Altitude = 512.5;
    full.Speed = 3.25;
    full.Distance = 1234.5;
    full.SetCourse(90.5);
    full.MarkChecked(true);
    full.SetSentence(9, 4);
    EXPECT_EQ(full.GetNumber(), 7);
    // Collects the fields that a copy and a move must both carry over. The sentence is left out
    // because the two treat it differently, so it is checked separately each time.
    auto fields = [](const TGpsTrackItem &x) {
        return std::tuple(x.Time, x.Latitude, x.Longitude, x.Altitude, x.Speed, x.Distance, x.GetCourse(),
            x.GetNumber(), x.IsChecked(), x.Name.Text());
    };
    // The fractions used are exact in binary, even in single precision, so the tuples can be
    // compared for equality without a tolerance.
    const auto expected =
        std::tuple(TDateTime(40003), 47.25, 8.75, 512.5, 3.25, 1234.5, 90.5, 7, true, QStringLiteral("Favourite"));
    EXPECT_EQ(fields(full), expected);
    const TGpsTrackItem made(full);
    EXPECT_EQ(fields(made), expected);
    EXPECT_EQ(made.SourceLineIndex(), 0);
    TGpsTrackItem assigned(nullptr, 0, 1, 1);
    // The target starts with a sentence of its own, 5 and 5, to show that assignment neither
    // clears it nor replaces it with the 9 and 4 of full.
    assigned.SetSentence(5, 5);
    assigned = full;
    EXPECT_EQ(fields(assigned), expected);
    EXPECT_EQ(std::pair(assigned.SourceLineIndex(), assigned.FixNumber()), std::pair(5, 5));
    TGpsTrackItem moved(std::move(assigned));
    EXPECT_EQ(fields(moved), expected);
    TGpsTrackItem moveAssigned(nullptr, 0, 1, 1);
    moveAssigned.MarkChecked(false);
    moveAssigned = std::move(moved);
    EXPECT_EQ(fields(moveAssigned), expected);
    // The 5 and 5 began in assigned and arrived here through a move construction and a move
    // assignment, so both kinds of move carry the sentence.
    EXPECT_EQ(std::pair(moveAssigned.SourceLineIndex(), moveAssigned.FixNumber()), std::pair(5, 5));
    // CreateCopy is the reverse of the copy constructor in two respects: it keeps the sentence, 9
    // and 4, but drops the course.
    const TGpsTrackItem created = TGpsTrackItem::CreateCopy(t, full);
    EXPECT_EQ(created.GetCourse(), NoCourse);
    EXPECT_TRUE(created.IsChecked());
    EXPECT_EQ(std::pair(created.SourceLineIndex(), created.FixNumber()), std::pair(9, 4));
    EXPECT_EQ(created.Name, "Favourite");
    // Points moved about in their list keep their own fields.
    std::vector<TGpsTrackItem> list;
    // The divisors 3, 5, 7 and 2 share no factor, so the points carry many different mixes of set
    // and unset fields. Point 35 has no number, is checked, has course 35 and is named n35.
    // Growing the vector relocates the points added so far.
    for (int i = 0; i < 100; ++i) {
        list.emplace_back(i % 3 == 0 ? i : -1, 47, 8, i % 2 ? QStringLiteral("n%1").arg(i) : QString());
        list.back().MarkChecked(i % 5 == 0);
        list.back().SetCourse(i % 7 == 0 ? double(i) : NoCourse);
    }
    // Erasing at the front move-assigns the remaining 90 points ten places down, onto points that
    // hold other values. Place k then has to show exactly the fields of point k + 10, with nothing
    // left over from the point it replaced.
    list.erase(list.begin(), list.begin() + 10);
    for (int k = 0; k < 90; ++k) {
        const int i = k + 10;
        const TGpsTrackItem &x = list[size_t(k)];
        EXPECT_EQ(x.GetNumber(), i % 3 == 0 ? i : -1);
        EXPECT_EQ(x.IsChecked(), i % 5 == 0);
        EXPECT_EQ(x.GetCourse(), i % 7 == 0 ? double(i) : NoCourse);
        EXPECT_EQ(x.Name, i % 2 ? QStringLiteral("n%1").arg(i) : QString());
    }
}

// Color holds what was set and GetColor what is to be drawn. Setting 0 stores TrackColorDefault,
// which a folder track resolves through the FolderColor of its collection.
TEST(GpsTrackModel, ColorDefaultsFollowTheKindOfTrack)
{
    TGpsTracks tracks;
    std::vector<TGpsTrack *> changed;
    tracks.OnTrackChanged = [&](TGpsTrack *t) { changed.push_back(t); };
    TGpsTrack *folder = AddTrack(tracks, "f.gpx", true);
    folder->SetColor(0x00FF00);
    EXPECT_EQ(folder->Color, 0x00FF00u);
    folder->SetColor(0);
    EXPECT_EQ(folder->Color, TrackColorDefault);
    EXPECT_EQ(folder->GetColor(), tracks.FolderColor);
    EXPECT_EQ(changed.size(), 2u);

    TGpsTrack *opened = AddTrack(tracks, "o.gpx");
    opened->SetColor(0xFFFFFF); // same as the default it stands for: nothing happens
    EXPECT_EQ(changed.size(), 2u);
    // While this flag is set the new colour is stored but OnTrackChanged stays quiet, so the count
    // remains at 2.
    opened->SettingColorFromFile = true;
    opened->SetColor(0x123456);
    EXPECT_EQ(opened->GetColor(), 0x123456u);
    EXPECT_EQ(changed.size(), 2u);

    // A track without a collection has no defaults to look up and falls back to colour 0 and
    // opacity 50.
    TGpsTrack loose(nullptr, QString());
    EXPECT_EQ(loose.GetColor(), 0u);
    EXPECT_EQ(loose.GetOpacity(), 50);
}

TEST(GpsTrackModel, WaypointTracksDrawAsMarkersBelowAThousandPoints)
{
    TGpsTrack track(nullptr, QString());
    track.IsWaypointTrack = true;
    for (int i = 0; i < 999; ++i)
        track.AddPoint(0, 48 + i * 1e-4, 11);
    EXPECT_TRUE(track.DrawsAsWaypoints());
    // This is the thousandth point: 999 still draw as markers, 1000 no longer do.
    track.AddPoint(0, 47, 11);
    EXPECT_FALSE(track.DrawsAsWaypoints());
}

// The text is the track Id, a dash and the place of the point in its track. With 13 points the
// last is 12, so "-13" is the first one past the end, and a text without a dash or with a track
// part that is no number finds nothing.
TEST(GpsTrackModel, WaypointIdTextRoundTrip)
{
    TGpsTracks tracks;
    TGpsTrack *t = AddTrack(tracks, "w.gpx");
    for (int i = 0; i < 13; ++i)
        t->AddPoint(0, 48 + i * 0.01, 11);
    TGpsTrackItem *p12 = t->GetPoint(12);
    const QString id = p12->GetIdText();
    EXPECT_EQ(id, QStringLiteral("%1-12").arg(t->Id));
    EXPECT_EQ(tracks.FindPointByIdText(id), p12);
    EXPECT_EQ(tracks.FindPointByIdText(QString::number(t->Id)), nullptr);
    EXPECT_EQ(tracks.FindPointByIdText(QStringLiteral("%1-13").arg(t->Id)), nullptr);
    EXPECT_EQ(tracks.FindPointByIdText(QStringLiteral("x-1")), nullptr);

    // A point with a number of its own uses that number alone as its text.
    TGpsTrackItem alone(7, 48, 11, "x");
    EXPECT_EQ(alone.GetIdText(), "7");
    // Without a number the usual form is built, with 0 for the missing track and -1 for the
    // missing place, hence the two dashes.
    TGpsTrackItem unnumbered(-1, 48, 11, "x");
    EXPECT_EQ(unnumbered.GetIdText(), "0--1");
}

TEST(GpsTrackModel, FileStatisticsOfWaypointsOnly)
{
    TGpsTracks tracks;
    TGpsTrack *w = AddTrack(tracks, "W.gpx");
    w->IsWaypointTrack = true;
    w->AddPoint(40000, 48, 11);
    w->AddPoint(40001, 48.1, 11);
    // All results start at -1, so a 0 afterwards proves that the call wrote it. The name is asked
    // for in another case than the track has, which must still match.
    TDateTime start = -1, end = -1;
    int length = -1, waypoints = -1, points = -1, count = -1;
    tracks.GetFileStatistics("w.GPX", start, end, length, waypoints, points, count);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(waypoints, 2);
    EXPECT_EQ(points, 0);
    EXPECT_EQ(count, 0);

    // Once the file has a line track as well, the times come from that track and not from the
    // waypoints, which start earlier at 40000. The waypoint track is not counted, so count is 1.
    TGpsTrack *line = AddTrack(tracks, "w.gpx");
    line->AddPoint(40002, 48, 11);
    line->AddPoint(40003, 48.1, 11);
    // The length is set by hand and comes back unchanged, so the statistics use the stored value
    // and do not measure the points again.
    line->Length = 11;
    tracks.GetFileStatistics("w.gpx", start, end, length, waypoints, points, count);
    EXPECT_EQ(start, 40002);
    EXPECT_EQ(end, 40003);
    EXPECT_EQ(length, 11);
    EXPECT_EQ(count, 1);
}

// The events served while asking may end the work that set the flag.
TEST(GpsTrackModel, CancelFlagDroppedWhileAskingMeansNotCancelled)
{
    TGpsTracks tracks;
    bool cancel = true;
    tracks.CancelFlag = &cancel;
    // The lambda is only queued here and runs when IsCancelled serves events. By then cancel is
    // still true, so the result is false only if CancelFlag is read again after the events and its
    // null value is respected.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&tracks] { tracks.CancelFlag = nullptr; }, Qt::QueuedConnection);
    EXPECT_FALSE(tracks.IsCancelled());
}

TEST(GpsTrackModel, ShowFolderTracksStopsAfterMaxFilesAndSkipsKmz)
{
    TGpsTracks tracks;
    TGpsTrack *a1 = AddTrack(tracks, "a.gpx", true);
    TGpsTrack *a2 = AddTrack(tracks, "a.gpx", true);
    TGpsTrack *b = AddTrack(tracks, "b.gpx", true);
    std::vector<TGpsTrack *> passed;
    tracks.OnTracksProgress = [&](TGpsTrack *t) { passed.push_back(t); };
    bool cancel = false;
    // The limit counts files, not tracks: both tracks of a.gpx are shown under a limit of 1, and
    // b.gpx is not reached.
    tracks.ShowFolderTracks(&cancel, 1);
    EXPECT_TRUE(a1->Visible);
    EXPECT_TRUE(a2->Visible);
    EXPECT_FALSE(b->Visible);
    EXPECT_EQ(passed.size(), 2u);
    // The flag is a local of the caller, so the collection must not keep its address after the
    // call.
    EXPECT_EQ(tracks.CancelFlag, nullptr);

    TGpsTracks kmz;
    TGpsTrack *k = AddTrack(kmz, "c.KMZ", true);
    int progress = 0;
    kmz.OnTracksProgress = [&](TGpsTrack *) { ++progress; };
    // The extension is matched whatever its case. The skipped track stays hidden but still counts
    // as progress.
    kmz.ShowFolderTracks(&cancel, 1);
    EXPECT_FALSE(k->Visible);
    EXPECT_EQ(progress, 1);
}

TEST(GpsTrackModel, RemovalAndClearFireRemovedFirst)
{
    TGpsTracks tracks;
    int removed = 0;
    // When the event fires the track is already out of the list, so a handler can no longer find
    // it by IndexOf.
    tracks.OnTrackRemoved = [&](TGpsTrack *t) {
        EXPECT_EQ(tracks.IndexOf(t), -1);
        ++removed;
    };
    TGpsTrack *a = AddTrack(tracks, "a.gpx");
    AddTrack(tracks, "A.GPX");
    AddTrack(tracks, "b.gpx");
    // Only this one track leaves, although A.GPX names the same file apart from case. Clearing the
    // collection then reports the other two, which brings the total to 3.
    a->Clear(true);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(tracks.GetCount(), 2);
    tracks.Clear();
    EXPECT_EQ(removed, 3);
}

// The tracks are added in exactly the reverse of the expected order. The folder track leads in
// spite of the latest start, and the track without points comes before those that have a start
// time.
TEST(GpsTrackModel, SortPutsFolderTracksFirstThenByStartAndName)
{
    TGpsTracks tracks;
    TGpsTrack *late = AddTrack(tracks, "z.gpx");
    late->AddPoint(40010, 48, 11);
    TGpsTrack *early = AddTrack(tracks, "y.gpx");
    early->AddPoint(40000, 48, 11);
    TGpsTrack *empty = AddTrack(tracks, "x.gpx");
    TGpsTrack *folder = AddTrack(tracks, "w.gpx", true);
    folder->AddPoint(40020, 48, 11);
    tracks.Sort();
    EXPECT_EQ(tracks.GetTrack(0), folder);
    EXPECT_EQ(tracks.GetTrack(1), empty);
    EXPECT_EQ(tracks.GetTrack(2), early);
    EXPECT_EQ(tracks.GetTrack(3), late);
}

// A point's name is held out of line: copies are independent, an empty text
// is no name, and the text reads back as it was set.
TEST(GpsTrackModel, PointNamesReadBackAsSet)
{
    TGpsTrack track(nullptr, QString());
    TGpsTrackItem *p = track.AddPoint(40000, 48, 11);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Name.isEmpty());
    EXPECT_EQ(p->Name.Text(), QString());
    p->Name = QStringLiteral("Caf\u00e9 \"Hut\"");
    EXPECT_EQ(QString(p->Name), QStringLiteral("Caf\u00e9 \"Hut\""));
    // The size counts UTF-16 units: four for the word, one space and five for the quoted part. In
    // UTF-8 the accented letter takes two bytes, so that form has 11.
    EXPECT_EQ(p->Name.size(), 10);
    EXPECT_EQ(p->Name.toUtf8(), QByteArray("Caf\xC3\xA9 \"Hut\""));

    TGpsTrackItem copy = *p;
    copy.Name = "Other";
    EXPECT_EQ(p->Name, QStringLiteral("Caf\u00e9 \"Hut\""));
    EXPECT_EQ(copy.Name, "Other");
    TGpsTrackItem moved = std::move(copy);
    EXPECT_EQ(moved.Name, "Other");
    moved.Name = p->Name;
    EXPECT_EQ(moved.Name, p->Name);

    // A null and an empty string must both clear the name, also when one was set before.
    for (const QString &none : {QString(), QStringLiteral("")}) {
        moved.Name = none;
        EXPECT_TRUE(moved.Name.isEmpty());
        EXPECT_EQ(moved.Name, QString());
    }
    // Names go along when the list grows and when duplicates merge.
    for (int i = 1; i < 1000; ++i)
        track.AddPoint(40000 + i / 86400.0, 48 + i * 1e-4, 11)->Name = QString::number(i);
    // The same expressions as in the loop at i = 999 give identical bits, so this point duplicates
    // the last one. Merging takes 1001 points to 1000 and keeps the earlier name, "999". The
    // points are fetched anew afterwards, since p may have been left behind when the list grew.
    track.AddPoint(40000 + 999 / 86400.0, 48 + 999 * 1e-4, 11)->Name = "duplicate";
    track.MergeDuplicatePoints();
    ASSERT_EQ(track.GetPointCount(), 1000);
    EXPECT_EQ(track.GetPoint(0)->Name, QStringLiteral("Caf\u00e9 \"Hut\""));
    EXPECT_EQ(track.GetPoint(500)->Name, "500");
    EXPECT_EQ(track.GetPoint(999)->Name, "999");
}

TEST(GpsTrackModel, MergeDuplicatePointsKeepsTheFirstWithTheOthersValues)
{
    TGpsTrack track(nullptr, QString());
    const TDateTime t = 40000.5;
    track.AddPoint(t, 48, 11)->Name = "first";
    // Duplicates need not be identical: half a millisecond and 1e-10 degrees, about a hundredth of
    // a millimetre, still count as the same point. The altitude found only here moves to the first
    // point.
    track.AddPoint(t + 0.5 * platform::OneMillisecond, 48 + 1e-10, 11)->Altitude = 500;
    track.AddPoint(t, 48, 11)->Speed = 3;
    track.AddPoint(t + platform::OneSecond, 48, 11);
    // This equals the first point again but follows one that is a second later. Only neighbours
    // are merged, so it stays and 5 points become 3.
    track.AddPoint(t, 48, 11);
    track.MergeDuplicatePoints();
    ASSERT_EQ(track.GetPointCount(), 3);
    EXPECT_EQ(track.GetPoint(0)->Name, "first");
    EXPECT_EQ(track.GetPoint(0)->Altitude, 500);
    EXPECT_EQ(track.GetPoint(0)->Speed, 3);
}

// A long track is measured in parts; the distances are the running sums of
// one walk from the first point, the same to the last bit.
TEST(GpsTrackModel, DistancesOfALongTrackAreTheSumsOfOneWalk)
{
    // Equal points, steps of a few centimetres and of a kilometre.
    const double steps[][2] = {{48, 11},          {48.01, 11},          {48.01, 11},
                               {48.010001, 11.00001}, {48.010002, 11.00002}, {48.0100021, 11.00002},
                               {47.995, 11.01},   {47.995, 11.01},      {48.0000001, 11}};
    TGpsTrack track(nullptr, QString());
    const int count = 250001;
    for (int i = 0; i < count; ++i) {
        const auto &s = steps[size_t(i) % std::size(steps)];
        ASSERT_NE(track.AddPoint(0, s[0] + (i % 7) * 1e-6, s[1]), nullptr);
    }
    track.ComputeDistances();
    EXPECT_EQ(track.GetPoint(0)->Distance, -1);
    double sum = 0;
    // Mismatches are counted, since an expectation per point could print a quarter of a million
    // failures.
    int wrong = 0;
    for (int i = 1; i < count; ++i) {
        const TGpsTrackItem &a = *track.GetPoint(i - 1), &b = *track.GetPoint(i);
        sum += GetDistanceInMeters(true, a.Latitude, a.Longitude, b.Latitude, b.Longitude);
        // The exact comparison is intended. Floating-point addition depends on its order, so
        // adding up subtotals of the parts could differ from this walk in the last bits.
        wrong += b.Distance == sum ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(track.Length, int(std::nearbyint(sum)));
}

TEST(GpsTrackModel, DistancesAndPointLookups)
{
    TGpsTrack one(nullptr, QString());
    one.AddPoint(0, 48, 11);
    one.ComputeDistances();
    EXPECT_EQ(one.Length, 0);
    EXPECT_EQ(one.GetPoint(0)->Distance, -1);

    TGpsTrack line(nullptr, QString());
    line.AddPoint(0, 48, 11);
    line.AddPoint(0, 48.01, 11);
    line.AddPoint(0, 48.02, 11);
    line.ComputeDistances();
    // A hundredth of a degree of latitude is about 1113 metres, so the two steps make about 2226.
    EXPECT_NEAR(line.Length, 2226, 2);
    EXPECT_NEAR(line.GetPoint(1)->Distance, 1113, 1);
    double d = 0;
    // The position is 0.001 degrees from the middle point and 0.009 from the last.
    EXPECT_EQ(line.FindNearestPointTo(48.011, 11, d), line.GetPoint(1));
    EXPECT_NEAR(d, GetDistanceInMeters(true, 48.011, 11, 48.01, 11), 1e-6);
    EXPECT_EQ(TGpsTrack(nullptr, QString()).FindNearestPointTo(48, 11, d), nullptr);
    EXPECT_EQ(line.GetNextPoint(line.GetPoint(2)), nullptr);
    EXPECT_EQ(line.GetNextPoint(line.GetPoint(0)), line.GetPoint(1));
    EXPECT_EQ(line.GetPreviousPoint(line.GetPoint(1)), line.GetPoint(0));
    EXPECT_EQ(line.GetPreviousPoint(line.GetPoint(0)), nullptr);
    EXPECT_EQ(line.GetNextPoint(one.GetPoint(0)), nullptr) << "a point of another track";

    // Points a waypoint track hides are passed over only when asked.
    line.IsWaypointTrack = true;
    // Only the middle point stays unchecked and so hidden. When hidden points are passed over, the
    // last point wins at 0.009 degrees against 0.011 for the first.
    for (int i : {0, 2})
        line.GetPoint(i)->MarkChecked(true);
    EXPECT_EQ(line.FindNearestPointTo(48.011, 11, d), line.GetPoint(1));
    EXPECT_EQ(line.FindNearestPointTo(48.011, 11, d, true), line.GetPoint(2));
}

TEST(GpsTrackModel, VisibilityOfWaypointTracksChecksTheirPoints)
{
    TGpsTracks tracks;
    int events = 0;
    tracks.OnTrackVisibilityChanged = [&](TGpsTrack *, TGpsTrackItem *) { ++events; };
    TGpsTrack *w = AddTrack(tracks, "w.gpx");
    w->IsWaypointTrack = true;
    w->AddPoint(0, 48, 11);
    w->AddPoint(0, 49, 11);
    // Showing a waypoint track checks its points but fires one event for the whole track, not one
    // for each point.
    w->SetVisible(true);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(w->GetPoint(0)->IsChecked());
    w->GetPoint(1)->SetChecked(false);
    EXPECT_EQ(events, 2);
    w->SetOnMap(false);
    EXPECT_FALSE(w->Visible);
}

TEST(TrackImages, OneSwatchPerColourAfterTheListsOwnImages)
{
    QList<QImage> list(5, QImage(16, 16, QImage::Format_ARGB32));
    TTrackImages images(&list);
    // The list already holds 5 images, so the first swatch is appended at 5. Asking for the same
    // colour again returns that index without adding another, and a new colour gets 6.
    EXPECT_EQ(images.GetImageIndex(0x123456), 5);
    EXPECT_EQ(images.GetImageIndex(0x123456), 5);
    EXPECT_EQ(images.GetImageIndex(255), 6);
    ASSERT_EQ(list.size(), 7);

    const QImage red = list[6];
    // Colours carry red in the lowest byte, so 255 is pure red and 0x123456 has red 0x56, green
    // 0x34 and blue 0x12. The swatch is a horizontal bar across the full width: rows 7 and 8 are
    // opaque, rows 5 and 9 transparent.
    EXPECT_EQ(red.pixel(0, 7), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(red.pixel(0, 5)), 0);
    EXPECT_EQ(qAlpha(red.pixel(15, 9)), 0);
    EXPECT_EQ(qGreen(red.pixel(0, 0)), 0x80); // green background under pure red
    const QImage other = list[5];
    EXPECT_EQ(other.pixel(15, 8), qRgba(0x56, 0x34, 0x12, 255));
    // The background depends on the swatch colour: this one has full red in it, while the pure red
    // swatch has a green of 0x80.
    EXPECT_EQ(qRed(other.pixel(0, 0)), 255);
}
