// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/CommaText.h"
#include "geodata/GpsTracks.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the track text format in both directions: the comma text splitter alone, then tracks
// built in memory, written to a file and compared byte for byte or read back. Tracks to be written
// live in one collection and tracks read from disk in another, so the two cannot be mixed up.
// Reading back takes two calls in order: Read loads the file into a first track, then ReadTracks
// collects that track and the others the loader made for the same path.
class TrackTextFixture : public testing::Test {
protected:
    TGpsTrack *NewTrack(const QString &fileName, bool waypoints = false)
    {
        // The collection owns the track from here on; the raw pointer is good only as long as
        // FTracks keeps it.
        TGpsTrack *t = FTracks.AppendTrack(std::make_unique<TGpsTrack>(&FTracks, fileName));
        t->IsWaypointTrack = waypoints;
        // Nothing is read from disk for this track, its points come from AddPoint, so it is marked
        // as loaded by hand.
        t->Loaded = true;
        return t;
    }
    QString Path(const char *name) const { return FDir.filePath(QString::fromUtf8(name)); }
    // Reads a file into a fresh track of a fresh collection.
    TGpsTrack *Read(const QString &path)
    {
        TGpsTrack *t = FRead.AppendTrack(std::make_unique<TGpsTrack>(&FRead, path));
        // Further header lines in the file put more tracks into FRead, so the returned pointer is
        // just the first of them.
        t->LoadFromTrackTextFile(path);
        return t;
    }
    std::vector<TGpsTrack *> ReadTracks(const QString &path)
    {
        std::vector<TGpsTrack *> list;
        FRead.GetFileTracks(path, list);
        return list;
    }

    QTemporaryDir FDir;
    TGpsTracks FTracks;
    TGpsTracks FRead;
};

} // namespace

TEST(CommaText, FieldsAsTheLineReadersSplitThem)
{
    // A blank separates fields as a comma does, but blanks around a comma add no field. A trailing
    // comma yields one more empty field, while an empty line yields none. A doubled quote inside
    // quotes stands for one, and an unclosed quote runs to the end of the line.
    struct Case {
        const char *line;
        QList<QByteArray> fields;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"  a , b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a b", {"a", "b"}},
        {"\"x, y\",\"say \"\"hi\"\"\"", {"x, y", "say \"hi\""}},
        {"\"open", {"open"}},
        {"", {}},
        {"trk, \"Walk\",536870911", {"trk", "Walk", "536870911"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommaText(c.line), c.fields);
    }
}

TEST_F(TrackTextFixture, GoldenText)
{
    TGpsTrack *walk = NewTrack("w.gpx");
    walk->DisplayName = "Walk";
    // Positions are rounded to eight decimals, so 48.1234567891 is written as 48.12345679. The
    // altitude 520.125 lies halfway between two writable values and goes up to 520.13.
    TGpsTrackItem *p = walk->AddPoint(39994.4244444444, 48.1234567891, 11.5);
    p->Altitude = 520.125;
    // Altitude and speed stay unset here and are expected as -10000.00 and -1.00.
    walk->AddPoint(0, -33.5, -70.25)->Name = "Caf\u00e9 \"Central\", 2";
    TGpsTrack *wpts = NewTrack("w.gpx", true);
    // A line break within a name would split the record, so CR LF is expected as one blank, as is
    // the LF and tab in the point name below.
    wpts->DisplayName = "Line\r\nbreak";
    // The header holds the colour in decimal: 0x00FF00 is 65280. The other track sets no colour
    // and gets 536870911, which reads back as TrackColorDefault.
    wpts->Color = 0x00FF00;
    wpts->AddPoint(0, 47, 8)->Name = "two\n\tlines";
    const QString path = Path("golden.ltk");
    TGpsTracks::WriteTrackTextFile({walk, wpts}, path, false);
    const QByteArray expected = "trk, \"Walk\",536870911\r\n"
                                "48.12345679,11.50000000,39994.4244444444,520.13,-1.00\r\n"
                                "-33.50000000,-70.25000000,0.0000000000,-10000.00,-1.00,"
                                "\"Caf\xC3\xA9 \"\"Central\"\", 2\"\r\n"
                                "wpts, \"Line break\",65280\r\n"
                                "47.00000000,8.00000000,0.0000000000,-10000.00,-1.00,\"two lines\"\r\n";
    EXPECT_EQ(testsupport::readFile(path), expected);

    TGpsTrack *first = Read(path);
    const auto list = ReadTracks(path);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], first);
    EXPECT_TRUE(first->Loaded);
    EXPECT_EQ(first->DisplayName, "Walk");
    EXPECT_EQ(first->Color, TrackColorDefault);
    EXPECT_EQ(first->GetColor(), FRead.DefaultColor);
    ASSERT_EQ(first->GetPointCount(), 2);
    EXPECT_EQ(first->GetPoint(1)->Name, "Caf\u00e9 \"Central\", 2");
    // The file has two decimals for altitude, so the value read is the rounded 520.13 and not the
    // 520.125 set above.
    EXPECT_DOUBLE_EQ(first->GetPoint(0)->Altitude, 520.13);
    EXPECT_DOUBLE_EQ(first->GetPoint(0)->Time, 39994.4244444444);
    EXPECT_TRUE(list[1]->IsWaypointTrack);
    EXPECT_EQ(list[1]->Color, 0x00FF00u);
    EXPECT_EQ(list[1]->GetPoint(0)->Name, "two lines");
}

TEST_F(TrackTextFixture, ReaderSkipsWhatDoesNotFit)
{
    const QString path = Path("odd.ltk");
    testsupport::writeFile(path, "\n"
                                 "1,2\n"
                                 "48,11,0\n"          // before any track line: the first track
                                 "0,0,0\r\n"          // refused position
                                 "trk,\"A\",x\r\n"    // colour not an integer: the default
                                 "trk,\"B\",255\r"    // follows an empty track: reused
                                 "49,12,40000.5,7,8,\"n\xFF\"\r\n"
                                 "wpts,\"C\",1\n"
                                 "50,13\n");
    // Three tracks result: the unnamed one with the point at 48,11, then "B", which took over the
    // empty track of "A", then "C". The lone CR after 255 ends its line too, otherwise the point
    // at 49,12 would be lost.
    TGpsTrack *first = Read(path);
    const auto list = ReadTracks(path);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(first->DisplayName, "");
    EXPECT_EQ(first->GetPointCount(), 1);
    EXPECT_EQ(list[1]->DisplayName, "B");
    ASSERT_EQ(list[1]->GetPointCount(), 1);
    const TGpsTrackItem *p = list[1]->GetPoint(0);
    EXPECT_EQ(p->Altitude, 7);
    EXPECT_EQ(p->Speed, 8);
    // The byte FF is not valid UTF-8 and arrives as the replacement character U+FFFD.
    EXPECT_EQ(p->Name, QString::fromUtf8("n\xEF\xBF\xBD"));
    EXPECT_FALSE(list[1]->IsWaypointTrack);
    EXPECT_TRUE(list[2]->IsWaypointTrack);
    // "50,13" has no third field and is dropped, yet the empty waypoint track at the end of the
    // file still counts.
    EXPECT_EQ(list[2]->GetPointCount(), 0);
}

TEST_F(TrackTextFixture, SavingMergesPiecesAndWaypoints)
{
    // Three pieces of one split track, two waypoint lists and three points.
    TGpsTrack *piece[3];
    for (int i = 0; i < 3; ++i) {
        piece[i] = NewTrack("split.gpx");
        piece[i]->DisplayName = "Split";
        for (int k = 0; k < 4; ++k)
            piece[i]->AddPoint(40000 + i + k * 0.01, 48 + i + k * 0.001, 11 + (k % 2) * 0.0005);
    }
    // The shared group id marks the three tracks as pieces of one.
    piece[1]->CopyGroupId = piece[0]->CopyGroupId;
    piece[2]->CopyGroupId = piece[0]->CopyGroupId;
    TGpsTrack *w1 = NewTrack("a.gpx", true);
    w1->AddPoint(0, 47, 8);
    TGpsTrack *w2 = NewTrack("b.gpx", true);
    w2->AddPoint(0, 47.5, 8);
    TGpsTrack *loose = NewTrack("c.gpx", true);
    for (int i = 0; i < 3; ++i)
        loose->AddPoint(0, 46 + i, 7)->Name = QStringLiteral("p%1").arg(i);

    // The pieces are passed out of order, 2, 0, 1, with waypoints in between, to show that the
    // output order does not follow the list.
    std::vector<TGpsTracks::SaveItem> items = {{piece[2], nullptr}, {piece[0], nullptr}, {w2, nullptr},
                                               {nullptr, loose->GetPoint(0)}, {piece[1], nullptr},
                                               {w1, nullptr}, {nullptr, loose->GetPoint(1)},
                                               {nullptr, loose->GetPoint(2)}};
    const QString all = Path("all.ltk");
    TGpsTracks::SaveTracksToFile(items, all, 0);
    const QList<QByteArray> lines = testsupport::readFile(all).split('\n');
    QList<QByteArray> heads;
    // Splitting at LF leaves the CR on each line, which trimmed() takes off.
    for (const QByteArray &l : lines)
        if (l.startsWith("trk") || l.startsWith("wpts"))
            heads.append(l.trimmed());
    EXPECT_EQ(heads, (QList<QByteArray>{"wpts, \"\",536870911", "trk, \"Split\",536870911"}));
    Read(all);
    auto list = ReadTracks(all);
    ASSERT_EQ(list.size(), 2u);
    // One point each from the two lists plus the three single points.
    EXPECT_EQ(list[0]->GetPointCount(), 5);
    ASSERT_EQ(list[1]->GetPointCount(), 12);
    // The pieces must be joined in time order. Point 6 is the third point of the second piece: 6 /
    // 4 is 1 in integers and 6 % 4 is 2, giving 40001.02.
    for (int i = 0; i < 12; ++i)
        EXPECT_DOUBLE_EQ(list[1]->GetPoint(i)->Time, 40000 + i / 4 + (i % 4) * 0.01);

    // With a tolerance only the kept line points are written.
    TGpsTrack *straight = NewTrack("straight.gpx");
    // The five points lie on one straight line, so just the two ends remain within the tolerance.
    for (int k = 0; k < 5; ++k)
        straight->AddPoint(40000 + k * 0.01, 48 + k * 0.001, 11 + k * 0.001);
    const QString simple = Path("simple.ltk");
    TGpsTracks::SaveTracksToFile({{straight, nullptr}, {w1, nullptr}}, simple, 0.0001);
    FRead.Clear();
    Read(simple);
    list = ReadTracks(simple);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetPointCount(), 1);
    EXPECT_EQ(list[1]->GetPointCount(), 2);
    EXPECT_FALSE(straight->Simplified); // the copy was simplified, not the track
}

TEST_F(TrackTextFixture, FullDiskKeepsTheOldFileAndRaises)
{
    testsupport::SmallFileSystem fs;
    if (!fs.mounted())
        GTEST_SKIP() << fs.skipReason().toStdString();
    const QString path = fs.filePath(QStringLiteral("tour.ltk"));
    TGpsTrack *t = NewTrack(path);
    t->AddPoint(40000, 48, 11);
    TGpsTracks::WriteTrackTextFile({t}, path, false);
    const QByteArray before = testsupport::readFile(path);
    ASSERT_FALSE(before.isEmpty());
    // Steps of one second make 2000 points in all. At 58 bytes a line that is about 116 KB of
    // text, far more than the one-point file written first.
    for (int i = 1; i < 2000; ++i)
        t->AddPoint(40000 + i / 86400.0, 48 + i * 1e-5, 11);
    fs.fill(1024);
    EXPECT_THROW(TGpsTracks::WriteTrackTextFile({t}, path, false), std::runtime_error);
    // The earlier content must survive byte for byte, so a failed write may not have touched the
    // target file.
    EXPECT_EQ(testsupport::readFile(path), before);
}
