// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/ExportGoogleEarth.h"
#include "geodata/ExportGoogleEarthSettings.h"
#include "geodata/ExportGoogleEarthThumbnails.h"
#include "geodata/GpsTracks.h"
#include "foundation/FileRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/ConsoleRunner.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataTestSupport.h"
#include "platform/DateTime.h"

#include "ArchiveFixtures.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <pugixml.hpp>
#include <zip.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// Entry name -> bytes of a zip archive; empty when it cannot be opened.
std::map<QByteArray, QByteArray> ReadZip(const QString &path)
{
    // The map sorts the names bytewise, so the archive's own entry order is lost here. Tests that
    // compare the order use testsupport::readZipInOrder instead.
    std::map<QByteArray, QByteArray> entries;
    for (const auto &[name, bytes] : testsupport::readZip(path))
        entries[name.toUtf8()] = bytes;
    return entries;
}

// Writes a zip archive of the entries (names as given).
void WriteZip(const QString &path, const std::map<QByteArray, QByteArray> &entries)
{
    // ASSERT_ macros return from the function they stand in, so this helper has to be void. A
    // failure here ends the helper but not the test that called it.
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto &[name, bytes] : entries) {
        // The last argument 0 leaves the buffer with the caller, and libzip reads it when the
        // archive is closed. The entries must therefore stay alive until zip_close below, which
        // the caller's map does.
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(archive, name.constData(), source, 0), 0);
    }
    // libzip writes the archive to disk at this point; until then the entries are merely
    // registered.
    ASSERT_EQ(zip_close(archive), 0);
}

// Names come back in the map's bytewise order. The folder is a plain prefix, so "i" picks both
// "images/" and "icons/", and the empty default picks the whole archive.
QList<QByteArray> Names(const std::map<QByteArray, QByteArray> &entries, const QByteArray &folder = {})
{
    QList<QByteArray> names;
    for (const auto &entry : entries)
        if (entry.first.startsWith(folder))
            names << entry.first;
    return names;
}

// Random thumbnail names read as "N1", "N2" ... in order of appearance, so
// that documents compare as text.
QString WithStableNames(QString kml)
{
    // Twelve characters in a row from 0-9 and b-x count as a random name. The fixed text must hold
    // no such run: "description" has 11 letters and just escapes, and "coordinates" is broken up
    // by its "a".
    static const QRegularExpression random(QStringLiteral("[0-9b-x]{12}"));
    // A name's number is its position in this list plus one. The icon and the image of one
    // placemark share a random name, so "icons/N1_ico.jpg" and "images/N1.jpg" get the same
    // number.
    QStringList seen;
    QString out;
    qsizetype last = 0;
    for (auto it = random.globalMatch(kml); it.hasNext();) {
        const auto match = it.next();
        if (!seen.contains(match.captured()))
            seen << match.captured();
        // Copies the text between the previous match and this one, then the label in place of the
        // name.
        out += kml.mid(last, match.capturedStart() - last) + QStringLiteral("N%1").arg(seen.indexOf(match.captured()) + 1);
        last = match.capturedEnd();
    }
    // The text after the last match. Without a match, last is still 0 and the document comes back
    // unchanged.
    return out + kml.mid(last);
}

// GoogleTest makes a new object of this class for each test, so records, tracks, settings and
// folder start afresh. A test fills Records and Tracks, adjusts Settings, calls Run and then looks
// at the target and the Last... members.
class ExportGoogleEarthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(Dir.isValid());
        // A temporary folder of this test's own, so that working folders left
        // behind are seen, and not those of tests running beside it.
        SavedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        // Run checks after an export that GetTempFolder really lies below this folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path()));
        // Dir is new and holds no config.ini yet, so the settings start without anything saved by
        // another test.
        Settings.LoadTemplate(QString());
    }

    void TearDown() override
    {
        // qgetenv gives a null array for an unset variable and an empty, non-null one for a
        // variable set to nothing. Testing for null restores either state exactly.
        if (SavedRuntimeDir.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", SavedRuntimeDir);
    }

    // The working folders in the temporary folder.
    QStringList WorkingFolders() const
    {
        // Files and hidden entries are listed along with folders, so a leftover is noticed even if
        // it is not a plain folder.
        return QDir(GetTempFolder()).entryList({QStringLiteral("lodestamp_kmz-*")}, QDir::AllEntries | QDir::Hidden);
    }

    // Builds the path and creates nothing; a name with folders in it, such as "photos/c.jpg",
    // needs its folder made first.
    QString Path(const QString &name) const { return Dir.filePath(name); }

    // A JPEG of the size, in one colour.
    QString Photo(const QString &name, int width = 64, int height = 48, Qt::GlobalColor color = Qt::darkGreen)
    {
        const QString path = Path(name);
        // QImage::save does not create missing folders, so the one for names such as
        // "photos/b.jpg" is made here.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(color);
        // The format is given by name and does not depend on the file's suffix. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(picture.save(path, "JPG", 90));
        return path;
    }

    // Adds a record to Records, which owns it; the returned pointer stays valid when the vector
    // grows because the records are held by unique_ptr. Leaving out the coordinates gives an image
    // without a position. Note the order latitude, longitude, which is the reverse of KML's.
    TimageData *Record(const QString &path, double latitude = NoCoordinate, double longitude = NoCoordinate,
                       const std::function<void(TimageData &)> &fill = {})
    {
        Records.push_back(imagedatatest::MakeReadRecord([&](TimageData &record) {
            record.SetFileName(path);
            if (latitude != NoCoordinate)
                record.SetSourcePosition(srcExif, 0, latitude, longitude);
            if (fill)
                fill(record);
        }));
        // Has to come after the callback, so that the position, dates and offsets set there are
        // present when the record's GPS and date values are worked out.
        Records.back()->InitGpsAndDateValues();
        return Records.back().get();
    }

    // Points are given as time, latitude, longitude, with the time in days: 45000.25 is 2023-03-15
    // 06:00. Tracks owns the track, and the returned pointer lets the caller set names on it.
    TGpsTrack *Track(const QString &fileName, uint32_t color, const std::vector<std::tuple<double, double, double>> &points)
    {
        auto track = std::make_unique<TGpsTrack>(&Tracks, fileName);
        // The file name need not exist on disk: the track is marked as loaded and its points are
        // added by hand.
        track->Loaded = true;
        track->Visible = true;
        track->Color = color;
        for (const auto &[time, latitude, longitude] : points)
            track->AddPoint(time, latitude, longitude);
        return Tracks.AppendTrack(std::move(track));
    }

    // Gives the records in the order they were added. The export goes by name instead, so
    // Fixture's images come as b, c, Tom & Jerry whatever their order here.
    std::vector<TimageData *> Images() const
    {
        std::vector<TimageData *> images;
        for (const auto &record : Records)
            images.push_back(record.get());
        return images;
    }

    // One whole run; LastProgress counts its progress calls.
    void Run(TExportGoogleEarthKind kind, const QString &target, bool terminateFirst = false)
    {
        // A reference to the member, so the callback below counts straight into LastProgress. It
        // is reset for each run because some tests run several exports.
        int &progress = LastProgress;
        progress = 0;
        {
            // The inner block frees the thread before the checks at the end. Freeing it also saves
            // the settings, which tests with several runs have to reckon with.
            TExportGoogleEarthThread thread(kind, Marker(), Settings, Tracks, target, Images());
            thread.OnProgress = [&](TExportGoogleEarthThread *) { ++progress; };
            std::atomic<bool> ended{false};
            thread.OnTerminate = [&](TExportGoogleEarthThread *) { ended = true; };
            // Asking for the cancel before start makes it certain to be in place when the run
            // begins, so the test does not depend on timing.
            if (terminateFirst)
                thread.Terminate();
            thread.start();
            // qWaitFor keeps this thread's event loop going while it waits, so callbacks delivered
            // through that loop can arrive. A run that has not ended after 60 seconds fails the
            // test.
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 60000));
            // The result is copied to members while the thread object still exists.
            LastSucceeded = thread.Succeeded();
            LastError = thread.GetErrorText();
        }
        // Holds for successful, cancelled and failed runs alike: none may leave a working folder
        // behind.
        EXPECT_TRUE(WorkingFolders().isEmpty());
        // Backs up the check before it: if the temporary folder lay elsewhere, an empty list would
        // prove nothing.
        EXPECT_TRUE(GetTempFolder().startsWith(Dir.path()));
    }

    // The 16 x 16 size is what TheMarkerTypeSwapsIconsForTheMarkerFile expects to find again in
    // the archive's marker file.
    static QImage Marker()
    {
        QImage marker(16, 16, QImage::Format_ARGB32);
        marker.fill(Qt::red);
        return marker;
    }

    // A missing entry gives an empty string, as operator[] adds an empty value to the temporary
    // map. A test then fails on the missing text.
    QString Kml(const QString &kmz) { return QString::fromUtf8(ReadZip(kmz)["temp.kml"]); }

    // Three images, the second without a position, and a blue and a red
    // track of two points each.
    void Fixture()
    {
        // The ampersand in the file name has to be escaped in the placemark's name and in links,
        // and the blanks matter where a URL is percent-encoded.
        Record(Photo("photos/Tom & Jerry.jpg"), 47.5, 8.25, [](TimageData &r) {
            r.AddSourceValue(fiTakenDate, srcExif,
                             TVariant::FromDateTime(testsupport::EncodeDateTime(2024, 5, 1, 12, 0, 0, 0)));
            // The offset is a part of a day: 2.0 / 24 is two hours ahead of UTC. The taken time
            // 12:00 therefore appears in the document as 10:00:00Z.
            r.SetSourceOffsets(srcExif, 2.0 / 24, 1000, 1000);
            r.AddSourceValue(fiAltitude, srcExif, 420.5);
            // Three hazards in one value: a control character that XML forbids, the "]]>" that
            // would end the CDATA section, and markup. The document must drop the first and escape
            // the others, giving "Zürich ]]&gt;&lt;script&gt;". The blank after \x07 also ends the
            // hex escape.
            r.AddSourceValue(fiCity, srcIptc, QStringLiteral("Zürich\x07 ]]><script>x</script>"));
            r.AddSourceValue(fiSublocation, srcIptc, QStringLiteral("Old Town"));
            // A headline of just "-" is left out of the description, as GoldenKml shows, although
            // the field is made visible below.
            r.AddSourceValue(fiHeadline, srcIptc, QStringLiteral("-"));
            r.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("lake"));
            // The size 640 x 480 serves the case that links the originals instead of thumbnails: a
            // quarter of it is the expected width 160 and height 120.
            r.SetCameraData(0, 0, 640, 480, false);
        });
        // Has no position and so gets no placemark, but it still counts as a progress step.
        Record(Photo("photos/b.jpg"));
        // Upright and without camera data or a date, so it differs from the first image in its
        // thumbnail's shape, its missing time stamp and its missing size when originals are
        // linked.
        Record(Photo("photos/c.jpg", 48, 64), 47.25, 8.5);
        // The display name is added to the file name, giving "morning.gpx - Lake"; the second
        // track has none and is called "b.gpx". The points are 0.01 day apart, which is 14 minutes
        // 24 seconds, so the times are 06:00:00Z and 06:14:24Z.
        Track(QStringLiteral("/tracks/morning.gpx"), 0xFF0000, {{45000.25, 47.1, 8.1}, {45000.26, 47.2, 8.2}})
            ->DisplayName = QStringLiteral("Lake");
        // The first point has no name and gets its number. The second has one with angle brackets,
        // which must come out as references, and an escape character, which must vanish.
        Track(QStringLiteral("/tracks/b.gpx"), 0x0000FF, {{45000.5, 47.3, 8.3}, {45000.51, 47.4, 8.4}})
            ->Points[1]
            .Name = QStringLiteral("Pier <1>\x1b");
        // Country is made visible without a value in the image, so the document must not show an
        // empty entry for it.
        for (int id : {int(fiCity), int(fiSublocation), int(fiHeadline), int(fiCountry), int(fiKeywords)})
            Settings.Fields.SetFieldVisible(id, true);
        // A group start puts a rule before the field where "; " would otherwise separate it from
        // the one before.
        Settings.Fields.SetFieldGroupStart(fiKeywords, true);
    }

    // Must be declared before Settings, whose initializer below asks it for a path: members are
    // initialized in the order of their declaration. Being first, it is also destroyed last, after
    // the objects that use files in it.
    QTemporaryDir Dir;
    QByteArray SavedRuntimeDir;
    TExportGoogleEarthSettings Settings{Dir.filePath(QStringLiteral("config.ini")), QStringLiteral("ExportGoogleEarth")};
    TGpsTracks Tracks;
    // Held by pointer so that the addresses handed out by Record and Images survive growth of the
    // vector.
    std::vector<std::unique_ptr<TimageData>> Records;
    int LastProgress = 0;
    bool LastSucceeded = false;
    QString LastError;
};

// The expected document once WithStableNames has replaced the random names. KML writes longitude
// before latitude, and colours as alpha, blue, green, red, so FFff0000 is an opaque blue. The
// altitude and the time stamp are there for the one image that has them.
constexpr char GoldenKml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://earth.google.com/kml/2.1">
<Document>
<Style id="track_style1">
<LineStyle>
<color>FFff0000</color>
<width>4</width>
</LineStyle>
</Style>
<Style id="track_style2">
<LineStyle>
<color>FF0000ff</color>
<width>4</width>
</LineStyle>
</Style>
<Folder><name>Images</name>
<Placemark>
<Style><IconStyle><Icon><href>icons/N1_ico.jpg</href></Icon></IconStyle></Style>
<name>c</name>
<Snippet></Snippet>
<description>
<![CDATA[<img src="images/N1.jpg" width="48" height="64">
]]>
</description>
<Point><coordinates>8.50000000,47.25000000</coordinates></Point>
</Placemark>
<Placemark>
<Style><IconStyle><Icon><href>icons/N2_ico.jpg</href></Icon></IconStyle></Style>
<name>Tom &amp; Jerry</name>
<Snippet></Snippet>
<description>
<![CDATA[<img src="images/N2.jpg" width="64" height="48">
<br><b>City:</b>&nbsp;Zürich ]]&gt;&lt;script&gt;x&lt;/script&gt;; <b>Sublocation:</b>&nbsp;Old Town<hr><b>Keywords:</b>&nbsp;lake]]>
</description>
<TimeStamp><when>2024-05-01T10:00:00Z</when></TimeStamp>
<Point><coordinates>8.25000000,47.50000000,420.50000000</coordinates></Point>
</Placemark>
</Folder>
<Folder><name>Tracks</name>
<Folder>
<name>morning.gpx - Lake</name>
<Placemark>
<name>Route</name>
<styleUrl>#track_style1</styleUrl>
<LineString>
<extrude>0</extrude>
<tessellate>1</tessellate>
<coordinates>
8.10000000,47.10000000
8.20000000,47.20000000
</coordinates>
</LineString>
</Placemark>
<Folder><name>Points</name>
<Placemark><name>1</name><visibility>false</visibility><TimeStamp><when>2023-03-15T06:00:00Z</when></TimeStamp><Point><coordinates>8.10000000,47.10000000,-10000.0</coordinates></Point></Placemark>
<Placemark><name>2</name><visibility>false</visibility><TimeStamp><when>2023-03-15T06:14:24Z</when></TimeStamp><Point><coordinates>8.20000000,47.20000000,-10000.0</coordinates></Point></Placemark>
</Folder>
</Folder>
<Folder>
<name>b.gpx</name>
<Placemark>
<name>Route</name>
<styleUrl>#track_style2</styleUrl>
<LineString>
<extrude>0</extrude>
<tessellate>1</tessellate>
<coordinates>
8.30000000,47.30000000
8.40000000,47.40000000
</coordinates>
</LineString>
</Placemark>
<Folder><name>Points</name>
<Placemark><name>1</name><visibility>false</visibility><TimeStamp><when>2023-03-15T12:00:00Z</when></TimeStamp><Point><coordinates>8.30000000,47.30000000,-10000.0</coordinates></Point></Placemark>
<Placemark><name>Pier &#60;1&#62;</name><visibility>false</visibility><TimeStamp><when>2023-03-15T12:14:24Z</when></TimeStamp><Point><coordinates>8.40000000,47.40000000,-10000.0</coordinates></Point></Placemark>
</Folder>
</Folder>
</Folder>
</Document>
</kml>
)";

// Compares the whole document as text first, then parses it to check what a reader gets out of it.
TEST_F(ExportGoogleEarthTest, DocumentOfImagesAndTracks)
{
    Fixture();
    Settings.ExportImageDateTime = true;
    // Adds the "Points" folder with one placemark for each track point, which makes four of the
    // eight placemarks counted below.
    Settings.ExportTracksAsWaypoints = true;
    Run(ekKmz, Path("out.kmz"));
    ASSERT_TRUE(LastSucceeded) << LastError.toStdString();
    EXPECT_EQ(LastProgress, 3) << "the image without a position counts too";
    const QString kml = Kml(Path("out.kmz"));
    // Compared as standard strings so that GoogleTest can show where the two texts differ.
    EXPECT_EQ(WithStableNames(kml).toStdString(), GoldenKml);

    pugi::xml_document document;
    // The document is parsed with its random names still in it, just as a reader would get it.
    const QByteArray bytes = kml.toUtf8();
    ASSERT_TRUE(document.load_buffer(bytes.constData(), size_t(bytes.size())));
    const auto placemarks = document.select_nodes("//Placemark");
    // Two images, two routes and two times two track points.
    ASSERT_EQ(placemarks.size(), 8u);
    // The description is one piece of character data, whatever the metadata held.
    const pugi::xml_node tom = placemarks[1].node();
    // Parsing undoes the escaping, so the name must read as the file's own name again.
    EXPECT_STREQ(tom.child("name").text().get(), "Tom & Jerry");
    // pugixml by default drops text that is just white space, so the line breaks around the CDATA
    // section make no nodes. The section is the first child, and the next line checks that it is
    // the last one too.
    EXPECT_EQ(tom.child("description").first_child().type(), pugi::node_cdata);
    EXPECT_EQ(tom.child("description").first_child().next_sibling(), pugi::xml_node());
}

// Each option against the fixture's document: texts it must and must not hold.
TEST_F(ExportGoogleEarthTest, OptionsShapeTheDocument)
{
    Fixture();
    // The taken date as name is in the time of the picture, 12:00, and not converted to UTC as the
    // time stamp is.
    const QString takenText = platform::DateTimeToStr(testsupport::EncodeDateTime(2024, 5, 1, 12, 0, 0, 0));
    // A case changes freshly loaded settings through its function, then names the texts to find,
    // the texts that must be missing and the number of track styles.
    const struct Case {
        const char *name;
        std::function<void(TExportGoogleEarthSettings &)> set;
        QStringList present;
        QStringList absent;
        int styles; // <Style id="track_style...">
    } cases[] = {
        {"one style without the map's colours",
         [](auto &s) { s.TrackColorFromMap = false; },
         {"<Style id=\"track_style\">\n<LineStyle>\n<color>FF0000ff</color>", "<styleUrl>#track_style</styleUrl>\n"
                                                                              "<LineString>"},
         {"track_style1", "track_style2", "FFff0000"},
         1},
        {"running numbers only for placed images",
         [](auto &s) { s.CaptionType = 2; },
         {"<name>1</name>\n<Snippet></Snippet>\n<description>\n<![CDATA[<img src=\"images/N1.jpg\" width=\"48\" "
          "height=\"64\">\n<br><b>c</b><hr>]]>",
          "<name>2</name>\n<Snippet></Snippet>\n<description>\n<![CDATA[<img src=\"images/N2.jpg\" width=\"64\" "
          "height=\"48\">\n<br><b>Tom &amp; Jerry</b><hr><b>City:</b>"},
         {"<name>3</name>", "<b>b</b>"},
         2},
        {"taken date as name",
         [](auto &s) { s.CaptionType = 1; },
         {"<name>" + platform::DateTimeToStr(0) + "</name>", "<name>" + takenText + "</name>"},
         {},
         2},
        {"fields on lines of their own",
         [](auto &s) { s.FieldsWithLineBreaks = true; },
         {"x&lt;/script&gt;<br><b>Sublocation:</b>&nbsp;Old Town<hr><b>Keywords:"},
         {"; <b>"},
         2},
        {"one marker icon",
         [](auto &s) { s.MarkerType = 0; },
         {"<Style id=\"LodestampStyle\">\n<IconStyle>\n<Icon><href>lodestamp.png</href></Icon>\n</IconStyle>\n"
          "</Style>",
          "<Placemark>\n<styleUrl>#LodestampStyle</styleUrl>\n<name>c</name>"},
         {"icons/"},
         2},
        {"link to the original on the web",
         [](auto &s) {
             s.LinkToOriginals = true;
             // Given without a slash at the end: the link must still read "pics/Tom", so the
             // export has to put one in. The case with originals below gives the slash and must
             // not get a second one.
             s.WebAddress = QStringLiteral("https://example.org/pics");
         },
         {"<br><a href=\"https://example.org/pics/Tom &amp; Jerry.jpg\" target=\"_blank\">Link To Original</a>\n"},
         {},
         2},
        {"link to the local original",
         [](auto &s) { s.LinkToOriginals = true; },
         {"<br><a href=\"" + QFileInfo(Path("photos/c.jpg")).absoluteFilePath() + "\" target=\"_blank\">"},
         {},
         2},
        {"the originals instead of thumbnails",
         [](auto &s) {
             // Here the address is percent-encoded, "Tom%20%26%20Jerry.jpg", while the plain link
             // above merely escapes the ampersand for HTML. The second image has no camera data
             // and so gets no width and height.
             s.LinkToOriginals = s.UseOriginals = true;
             s.WebAddress = QStringLiteral("https://example.org/pics/");
         },
         {"<![CDATA[<a href=\"https://example.org/pics/Tom%20%26%20Jerry.jpg\"><img "
          "src=\"https://example.org/pics/Tom%20%26%20Jerry.jpg\" width=\"160\" height=\"120\"></a>\n",
          "<![CDATA[<a href=\"https://example.org/pics/c.jpg\"><img src=\"https://example.org/pics/c.jpg\"></a>\n"},
         {"Link To Original", "images/"},
         2},
        {"no tracks",
         [](auto &s) { s.IncludeTracks = false; },
         {"</Folder>\n</Document>"},
         {"<name>Tracks</name>", "LineString"},
         0},
        {"a time stamp only from a taken date",
         [](auto &s) { s.ExportImageDateTime = true; },
         {"<TimeStamp><when>2024-05-01T10:00:00Z</when></TimeStamp>"},
         {"<TimeStamp><when>1899"},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each run saved its options when it ended.
        QFile::remove(Settings.GetConfigFileName());
        // Loading again undoes the previous case's option, so the field choices that Fixture made
        // have to be repeated before the case applies its own.
        Settings.LoadTemplate(QString());
        for (int id : {int(fiCity), int(fiSublocation), int(fiHeadline), int(fiCountry), int(fiKeywords)})
            Settings.Fields.SetFieldVisible(id, true);
        Settings.Fields.SetFieldGroupStart(fiKeywords, true);
        // Comes after the defaults, since loading the settings later would overwrite the option
        // under test.
        c.set(Settings);
        // Without the old archive there are no thumbnails to reuse, so the cases do not depend on
        // their order.
        QFile::remove(Path("out.kmz"));
        Run(ekKmz, Path("out.kmz"));
        ASSERT_TRUE(LastSucceeded) << LastError.toStdString();
        // With stable names the expected texts can say N1 for c.jpg and N2 for Tom & Jerry.jpg,
        // the order in which they appear.
        const QString kml = WithStableNames(Kml(Path("out.kmz")));
        for (const QString &text : c.present)
            EXPECT_TRUE(kml.contains(text)) << text.toStdString() << "\n" << kml.toStdString();
        for (const QString &text : c.absent)
            EXPECT_FALSE(kml.contains(text)) << text.toStdString();
        // The text stops before the closing quote, so it finds "track_style" as well as
        // "track_style1" and "track_style2": one shared style, two of the map's colours, or none
        // without tracks.
        EXPECT_EQ(kml.count(QStringLiteral("<Style id=\"track_style")), c.styles);
    }
}

// A quotation mark in a file name stays inside the attribute of the balloon's
// link and image, whichever form the balloon takes.
TEST_F(ExportGoogleEarthTest, AQuoteInAFileNameStaysInsideTheBalloonsAttributes)
{
    Record(Photo(QStringLiteral("photos/Say \"cheese\" now.jpg")), 47.5, 8.25);
    const QString local = QFileInfo(Path(QStringLiteral("photos/Say \"cheese\" now.jpg"))).absoluteFilePath();
    QString localEscaped = local;
    // A bare quotation mark would end the attribute in the middle of the name, so the link has to
    // hold it as &quot;.
    localEscaped.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    const struct {
        const char *Case;
        std::function<void(TExportGoogleEarthSettings &)> Set;
        QString Present;
    } cases[] = {
        {"link to the local original", [](auto &s) { s.LinkToOriginals = true; },
         "<br><a href=\"" + localEscaped + "\" target=\"_blank\">Link To Original</a>"},
        {"link to the original on the web",
         [](auto &s) {
             s.LinkToOriginals = true;
             s.WebAddress = QStringLiteral("https://example.org/pics");
         },
         "<br><a href=\"https://example.org/pics/Say &quot;cheese&quot; now.jpg\" target=\"_blank\">"},
        {"the originals instead of thumbnails",
         [](auto &s) {
             // As an image source the name is percent-encoded, so the quotation mark is expected
             // as %22 and not as &quot;.
             s.LinkToOriginals = s.UseOriginals = true;
             s.WebAddress = QStringLiteral("https://example.org/pics/");
         },
         "<a href=\"https://example.org/pics/Say%20%22cheese%22%20now.jpg\"><img "
         "src=\"https://example.org/pics/Say%20%22cheese%22%20now.jpg\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        // The previous run saved its options, and LoadTemplate would read them back into this
        // case.
        QFile::remove(Settings.GetConfigFileName());
        Settings.LoadTemplate(QString());
        c.Set(Settings);
        QFile::remove(Path("out.kmz"));
        Run(ekKmz, Path("out.kmz"));
        ASSERT_TRUE(LastSucceeded) << LastError.toStdString();
        const QString kml = Kml(Path("out.kmz"));
        EXPECT_TRUE(kml.contains(c.Present)) << c.Present.toStdString() << "\n" << kml.toStdString();
        // No attribute of the balloon ends inside the name: each is followed
        // by a blank or the end of its tag.
        static const QRegularExpression cutAttribute(QStringLiteral(R"((?:href|src)="[^"]*"[^ >])"));
        EXPECT_FALSE(kml.contains(cutAttribute)) << kml.toStdString();
    }
}

TEST_F(ExportGoogleEarthTest, CaptionsComeInTheExportsLanguage)
{
    QTemporaryDir locale;
    // "&Bilder" holds the mark of a menu's shortcut key. The folder's caption below is expected
    // without it.
    testsupport::writeCatalogue(locale.path(), QStringLiteral("de"), QStringLiteral("default"),
                                "msgid \"Images\"\nmsgstr \"&Bilder\"\n\nmsgid \"Tracks\"\nmsgstr \"Spuren\"\n\n"
                                "msgid \"City\"\nmsgstr \"Stadt\"\n\nmsgid \"Route\"\nmsgstr \"Strecke\"\n");
    BindTextDomain(QStringLiteral("default"), locale.path());
    // The program runs in English while the export is set to German, so the two languages can be
    // told apart afterwards.
    UseLanguage("en");

    Fixture();
    Settings.Language = "de";
    Settings.ExportTracksAsWaypoints = true;
    Run(ekKmz, Path("out.kmz"));
    ASSERT_TRUE(LastSucceeded);
    const QString kml = Kml(Path("out.kmz"));
    EXPECT_TRUE(kml.contains(QStringLiteral("<Folder><name>Bilder</name>")));
    EXPECT_TRUE(kml.contains(QStringLiteral("<Folder><name>Spuren</name>")));
    EXPECT_TRUE(kml.contains(QStringLiteral("<b>Stadt:</b>")));
    EXPECT_TRUE(kml.contains(QStringLiteral("<name>Strecke</name>")));
    // The export must leave the program's own language as it was, both the setting and the texts
    // looked up through it.
    EXPECT_EQ(GetCurrentLanguage(), "en");
    EXPECT_EQ(GetUiText(789), QStringLiteral("Images"));
    // The catalogue's folder goes away with this test, and the binding is not part of the fixture,
    // so it is undone by hand.
    BindTextDomain(QStringLiteral("default"), {});
}

// GDAL's reader of Google Earth files sees the two folders as layers.
TEST_F(ExportGoogleEarthTest, OgrInfoReadsTheArchive)
{
    // scripts/install-deps installs it: a run without it checks nothing.
    const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    ASSERT_FALSE(ogrinfo.isEmpty()) << "ogrinfo (gdal-bin) is not installed";
    Fixture();
    Run(ekKmz, Path("out.kmz"));
    ASSERT_TRUE(LastSucceeded);
    QProcess process;
    // Opens the archive read-only and lists the features of its layers without their geometry,
    // which keeps the output short.
    process.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=NO"), Path("out.kmz")});
    // Also false when the program could not be started, so the exit code below is read from a real
    // run.
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QStringList summary;
    // Keeps three kinds of lines from the output; the rest may differ without failing the test.
    static const QRegularExpression line(QStringLiteral("^(Layer name: .*|Feature Count: .*|  Name \\(String\\) = .*)$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(output); it.hasNext();)
        summary << it.next().captured(1);
    // The order matters too: layers and features must be read in the document's order. Images has
    // two features because b.jpg has no position and so no placemark.
    EXPECT_EQ(summary, (QStringList{"Layer name: Images", "Feature Count: 2", "  Name (String) = c",
                                    "  Name (String) = Tom & Jerry", "Layer name: Tracks", "Feature Count: 2",
                                    "  Name (String) = morning.gpx - Lake", "  Name (String) = b.gpx"}))
        << output.toStdString();
}

// --- packing ------------------------------------------------------------------------

// Names, captions and metadata with characters outside the basic plane and
// characters XML forbids: every document stays one that readers accept, each
// emoji whole (as UTF-8 or as one reference), the forbidden characters gone.
TEST_F(ExportGoogleEarthTest, EveryTextMakesADocumentReadersAccept)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    // scripts/install-deps installs both: a run without them checks nothing.
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint (libxml2-utils) is not installed";
    ASSERT_FALSE(ogrinfo.isEmpty()) << "ogrinfo (gdal-bin) is not installed";
    // In UTF-16 this is a pair of surrogates, 0xD83D and 0xDDFA. Code that goes through a string
    // unit by unit would break it in two.
    const QString emoji = QString::fromUtf16(u"\U0001F5FA");
    // Control characters, two values XML excludes and half a surrogate pair. The "!" after the
    // half makes sure it finds no partner and shows that the text goes on behind the dropped
    // characters. The final 0 ends the string for fromUtf16.
    const char16_t forbiddenUnits[] = {0x01, 0x0B, 0x1F, 0xFFFE, 0xFFFF, 0xD83D, u'!', 0};
    const QString forbidden = QString::fromUtf16(forbiddenUnits); // all but "!" left out
    Record(Photo(QStringLiteral("photos/Map ") + emoji + forbidden + QStringLiteral(".jpg")), 47.5, 8.25,
           [&](TimageData &r) { r.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("Trip ") + emoji + forbidden); });
    Track(QStringLiteral("/tracks/") + emoji + QStringLiteral(".gpx"), 0xFF0000, {{45000.25, 47.1, 8.1}, {45000.26, 47.2, 8.2}})
        ->DisplayName = QStringLiteral("Lake ") + emoji + forbidden;
    // The track's first point; its name shows up in the document because waypoints are exported
    // here.
    Tracks.GetTrack(0)->Points[0].Name = QStringLiteral("Pier ") + emoji + forbidden;
    Settings.Fields.SetFieldVisible(fiKeywords, true);
    Settings.ExportTracksAsWaypoints = true;

    const QString utf8Emoji = emoji; // as it reads from UTF-8
    // The same emoji as one decimal reference: 0x1F5FA is 128506. The expected texts below show
    // that image texts keep the character itself, while track and point names use references.
    const QString reference = QStringLiteral("&#128506;");
    // In the second case the own caption becomes the name, and the file name moves into the
    // description in bold.
    const struct {
        const char *Case;
        int CaptionType;
        QString CustomCaption;
        QStringList Present; // in the document
        QStringList Names;   // read back by GDAL
    } cases[] = {
        {"file name as caption", 0, {},
         {"<name>Map " + utf8Emoji + "!</name>", "<b>Keywords:</b>&nbsp;Trip " + utf8Emoji + "!]]>",
          "<name>" + reference + ".gpx - Lake " + reference + "!</name>", "<name>Pier " + reference + "!</name>"},
         {"Map " + emoji + "!", "Pier " + emoji + "!"}},
        {"own caption", 3, QStringLiteral("Trip ") + emoji + forbidden,
         // (the template engine reads a surrogate half on its own as "?")
         {"<name>Trip " + utf8Emoji, "<b>Map " + utf8Emoji + "!</b><hr>"},
         {"Trip " + emoji}},
    };
    // The settings are not loaded anew here, since each case sets both caption values and the rest
    // is to stay the same.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        Settings.CaptionType = c.CaptionType;
        Settings.CustomCaption = c.CustomCaption;
        QFile::remove(Path("out.kmz"));
        Run(ekKmz, Path("out.kmz"));
        ASSERT_TRUE(LastSucceeded) << LastError.toStdString();
        // The raw bytes are kept next to the decoded text, because decoding would hide broken
        // UTF-8.
        const QByteArray kml = ReadZip(Path("out.kmz"))["temp.kml"];
        const QString text = QString::fromUtf8(kml);
        for (const QString &present : c.Present)
            EXPECT_TRUE(text.contains(present)) << present.toStdString() << "\n" << kml.toStdString();
        // 55357 is 0xD83D, the first half of the emoji. Such a reference would mean the pair was
        // escaped unit by unit.
        EXPECT_FALSE(text.contains(QStringLiteral("&#55357;"))) << "a surrogate half as a reference";
        // Broken UTF-8 decodes to replacement characters, which encode to other bytes than were
        // read. Equal bytes therefore mean the document was valid.
        EXPECT_EQ(text.toUtf8(), kml) << "the document is valid UTF-8";

        // xmllint gets the document as a file of its own, outside the archive. With --noout it
        // prints no document, and the exit code tells whether it could be parsed.
        testsupport::writeFile(Path("doc.kml"), kml);
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), Path("doc.kml")});
        ASSERT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

        QProcess gdal;
        gdal.start(ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=NO"), Path("out.kmz")});
        ASSERT_TRUE(gdal.waitForFinished(60000));
        const QString output = QString::fromUtf8(gdal.readAllStandardOutput());
        EXPECT_EQ(gdal.exitCode(), 0) << gdal.readAllStandardError().toStdString();
        // GDAL undoes the references, so the names must come back with the emoji whole whichever
        // way the document wrote it.
        for (const QString &name : c.Names)
            EXPECT_TRUE(output.contains("  Name (String) = " + name)) << name.toStdString() << "\n"
                                                                       << output.toStdString();
    }
}

TEST_F(ExportGoogleEarthTest, ASecondExportReusesEveryThumbnail)
{
    // Thumbnails get random names when they are made, so a name that turns up again in the next
    // archive means the thumbnail was reused.
    Fixture();
    Run(ekKmz, Path("out.kmz"));
    const auto first = ReadZip(Path("out.kmz"));
    EXPECT_EQ(Names(first, "images/").size(), 2);
    EXPECT_EQ(Names(first, "icons/").size(), 2);
    Run(ekKmz, Path("out.kmz"));
    ASSERT_TRUE(LastSucceeded);
    const auto second = ReadZip(Path("out.kmz"));
    // Compares the names of the whole archive, so the second run may neither add an entry nor drop
    // one.
    EXPECT_EQ(Names(second), Names(first));
    for (const QByteArray &name : Names(first, "i"))
        EXPECT_EQ(second.at(name), first.at(name)) << name.constData();
}

TEST_F(ExportGoogleEarthTest, ANewThumbnailSizeMakesEveryThumbnailAnew)
{
    Fixture();
    Run(ekKmz, Path("out.kmz"));
    const auto first = ReadZip(Path("out.kmz"));
    // The size limits the longer side: 48 x 64 becomes 24 x 32, and 64 x 48 becomes 32 x 24.
    Settings.ThumbnailSize = 32;
    Run(ekKmz, Path("out.kmz"));
    const auto second = ReadZip(Path("out.kmz"));
    EXPECT_EQ(Names(second, "images/").size(), 2);
    EXPECT_EQ(Names(second, "icons/").size(), 2);
    // The thumbnails of the former size must be gone from the archive as well, not just joined by
    // new ones.
    for (const QByteArray &name : Names(first, "i"))
        EXPECT_EQ(second.count(name), 0u) << name.constData();
    QList<QSize> sizes;
    for (const QByteArray &name : Names(second, "images/"))
        sizes << QImage::fromData(second.at(name)).size();
    // The names are random and so is their sorted order, hence the test for both sizes without
    // regard to position.
    EXPECT_TRUE(sizes.contains(QSize(24, 32)) && sizes.contains(QSize(32, 24)));
}

TEST_F(ExportGoogleEarthTest, TouchingOneImageRenewsOnlyItsThumbnail)
{
    Fixture();
    Run(ekKmz, Path("out.kmz"));
    const QList<QByteArray> before = Names(ReadZip(Path("out.kmz")), "i");
    TDateTime modified = 0;
    ASSERT_TRUE(GetFileModifiedTime(Path("photos/c.jpg"), modified));
    // One day earlier, as the time is counted in days. A file that looks older than before must
    // also count as changed, so a test for "newer" would not do.
    ASSERT_TRUE(SetFileModifiedTime(Path("photos/c.jpg"), modified - 1));
    Run(ekKmz, Path("out.kmz"));
    const QList<QByteArray> after = Names(ReadZip(Path("out.kmz")), "i");
    // Two images and two icons: the renewed thumbnail replaces its predecessor in the archive.
    ASSERT_EQ(after.size(), 4);
    int kept = 0;
    for (const QByteArray &name : after)
        kept += before.contains(name) ? 1 : 0;
    EXPECT_EQ(kept, 2) << "the other image's thumbnail and icon";
    // The size written for c.jpg comes from the thumbnail just made.
    EXPECT_TRUE(Kml(Path("out.kmz")).contains(QStringLiteral("width=\"48\" height=\"64\"")));
}

TEST_F(ExportGoogleEarthTest, TheMarkerTypeSwapsIconsForTheMarkerFile)
{
    Fixture();
    Run(ekKmz, Path("out.kmz"));
    // The names to compare with after each change: the marker type concerns the icons, so the
    // thumbnails must be reused throughout.
    const QList<QByteArray> images = Names(ReadZip(Path("out.kmz")), "images/");
    Settings.MarkerType = 0;
    Run(ekKmz, Path("out.kmz"));
    // Not const, because operator[] is used on it. A missing entry would give an image without a
    // size, and the check would fail.
    auto entries = ReadZip(Path("out.kmz"));
    EXPECT_TRUE(Names(entries, "icons/").isEmpty());
    EXPECT_EQ(QImage::fromData(entries["lodestamp.png"]).size(), QSize(16, 16));
    EXPECT_EQ(Names(entries, "images/"), images);
    // Back to an icon for each image, now with a border. The marker file must leave the archive
    // again.
    Settings.MarkerType = 2;
    Run(ekKmz, Path("out.kmz"));
    entries = ReadZip(Path("out.kmz"));
    EXPECT_EQ(entries.count("lodestamp.png"), 0u);
    EXPECT_EQ(Names(entries, "icons/").size(), 2);
    for (const QByteArray &icon : Names(entries, "icons/")) {
        const QSize size = QImage::fromData(entries[icon]).size();
        // The longer side is 48 in all: 46 pixels of picture and one pixel of border on either
        // side.
        EXPECT_EQ(std::max(size.width(), size.height()), 48) << "46 pixels and a white border";
    }
    EXPECT_EQ(Names(entries, "images/"), images);
}

// An archive of an older version: "\" in its entry names, a cache with entry
// version 1 that names thumbnails after their images and knows no marker size.
TEST_F(ExportGoogleEarthTest, AnOlderArchiveKeepsItsThumbnailsAndGetsNewIcons)
{
    const QString photo = Photo("photos/c.jpg");
    Record(photo, 47.25, 8.5);
    int64_t size = 0;
    TDateTime date = 0;
    // The cache entry below gets the photo's real size and date, so that the export takes the
    // thumbnail for current.
    GetExportFileStamp(photo, size, date);
    // The length is given because the bytes include zeros, at which a plain C string would end.
    QByteArray cache("\x01\x01\x00\x00\x00\x01", 6);
    // The name is preceded by its length, five characters for "c.jpg".
    cache += testsupport::Le32(5) + "c.jpg" + testsupport::Le32(quint32(size)) + testsupport::Le32(0);
    cache += QByteArray(reinterpret_cast<const char *>(&date), 8);
    cache += testsupport::Le32(160) + testsupport::Le32(80);
    // The photo's own bytes serve as the thumbnail. If the export made it again, the encoder would
    // hardly give the same bytes, so equal bytes later show that it was kept.
    const QByteArray thumbnail = testsupport::readFile(photo);
    WriteZip(Path("old.kmz"), {{"images\\c.jpg", thumbnail}, {"lodestamp.dat", cache}, {"doc.kml", "<kml/>"}});

    Run(ekKmz, Path("old.kmz"));
    ASSERT_TRUE(LastSucceeded) << LastError.toStdString();
    const auto entries = ReadZip(Path("old.kmz"));
    // The backslash has become a slash, the old document has given way to temp.kml, and the new
    // icon takes its name from the kept thumbnail.
    EXPECT_EQ(Names(entries), (QList<QByteArray>{"icons/c_ico.jpg", "images/c.jpg", "lodestamp.dat", "temp.kml"}));
    EXPECT_EQ(entries.at("images/c.jpg"), thumbnail);
    // The image is written without width and height here, unlike those whose thumbnail the run
    // made itself.
    EXPECT_TRUE(Kml(Path("old.kmz")).contains(QStringLiteral("<![CDATA[<img src=\"images/c.jpg\">")));
    TExportGoogleEarthThumbnailInfoList list;
    ASSERT_TRUE(list.LoadFromBytes(entries.at("lodestamp.dat")));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetItem(0).ImageName, "c.jpg");
    // The saved cache now records the marker size, which the archive's former cache did not know.
    EXPECT_EQ(list.GetItem(0).MarkerSize, 48);
}

TEST_F(ExportGoogleEarthTest, ACancelLeavesTheArchiveAsItWas)
{
    Fixture();
    Run(ekKmz, Path("out.kmz"));
    const QByteArray before = testsupport::readFile(Path("out.kmz"));
    // With a new size there is work to do for every placed image, so an unchanged archive is due
    // to the cancel and not to a lack of changes.
    Settings.ThumbnailSize = 32;
    Run(ekKmz, Path("out.kmz"), true);
    EXPECT_FALSE(LastSucceeded);
    // A cancel gives no success but also no error text, which tells it apart from a failure.
    EXPECT_TRUE(LastError.isEmpty());
    EXPECT_EQ(LastProgress, 1) << "b.jpg, which has no position, comes first";
    EXPECT_EQ(testsupport::readFile(Path("out.kmz")), before);
    // The pattern also finds files whose names begin with the archive's, hidden ones included, so
    // a half-written copy left beside it would be noticed.
    EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("out.kmz*")}, QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ExportGoogleEarthTest, RemovingTheWorkingFolderNeverFollowsALink)
{
    // Both lie outside the working folder but are reached through links placed in it.
    testsupport::writeFile(Path("outside/precious.jpg"), "keep me");
    testsupport::writeFile(Path("outside/folder/inner.txt"), "keep me too");
    // The only image's read is held until the links are in the run's
    // working folder.
    Record(Photo("photos/slow.jpg"), 47.5, 8.25);
    std::mutex lock;
    std::condition_variable changed;
    // Read by the held worker and the window thread alike.
    std::atomic<bool> released{false};
    std::atomic<bool> ended{false};
    {
        TExportGoogleEarthThread thread(ekKmz, Marker(), Settings, Tracks, Path("out.kmz"), Images());
        // Called before an image is read. Holding it here keeps the run going, and with it the
        // working folder, while the links are made.
        thread.BeforeThumbnailRead = [&](const QString &) {
            std::unique_lock held(lock);
            changed.wait(held, [&] { return released.load(); });
        };
        thread.OnTerminate = [&](TExportGoogleEarthThread *) { ended = true; };
        thread.start();
        // The run makes its working folder, then the images folder in it.
        const auto work = [&] { return QDir(GetTempFolder()).filePath(WorkingFolders().value(0)); };
        // Both conditions are needed: the second link goes into the images folder, and the path is
        // useful only once a working folder exists. From here to the release the checks are
        // EXPECT, because leaving early would abandon a worker that is still held.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !WorkingFolders().isEmpty() && QFileInfo(work() + "/images").isDir(); },
                                    60000));
        EXPECT_TRUE(QFile::link(Path("outside/precious.jpg"), work() + "/file-link"));
        EXPECT_TRUE(QFile::link(Path("outside/folder"), work() + "/folder-link"));
        // One link lies a level deeper, so the removal is also tested inside a subfolder.
        EXPECT_TRUE(QFile::link(Path("outside"), work() + "/images/outside"));
        {
            // The flag is set under the lock, so it cannot change between the worker's check and
            // its going to sleep, which would lose the notification.
            const std::lock_guard held(lock);
            released = true;
        }
        changed.notify_all();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 60000));
        // OnTerminate may be seen while the thread is still winding down; wait makes sure it has
        // finished before the result is read.
        thread.wait();
        EXPECT_TRUE(thread.Succeeded()) << thread.GetErrorText().toStdString();
    }
    EXPECT_TRUE(WorkingFolders().isEmpty());
    EXPECT_EQ(Names(ReadZip(Path("out.kmz")), "images/").size(), 1) << "the held picture was read";
    EXPECT_EQ(testsupport::readFile(Path("outside/precious.jpg")), "keep me");
    EXPECT_EQ(testsupport::readFile(Path("outside/folder/inner.txt")), "keep me too");
}

TEST_F(ExportGoogleEarthTest, ATargetThatIsNoArchiveIsLeftAlone)
{
    Fixture();
    // A file with the right suffix but other content. The export must report it by name and must
    // not replace it with a new archive.
    testsupport::writeFile(Path("notes.kmz"), "not a zip archive");
    Run(ekKmz, Path("notes.kmz"));
    EXPECT_FALSE(LastSucceeded);
    EXPECT_TRUE(LastError.contains(QStringLiteral("notes.kmz"))) << LastError.toStdString();
    EXPECT_EQ(testsupport::readFile(Path("notes.kmz")), "not a zip archive");
}

TEST_F(ExportGoogleEarthTest, ADamagedCacheCountsAsEmpty)
{
    Fixture();
    // Five bytes and the eight of " garbage" make 13. The blank after \x7f ends the hex escape,
    // and the length is given outright.
    WriteZip(Path("out.kmz"), {{"lodestamp.dat", QByteArray("\x01\xff\xff\xff\x7f garbage", 13)},
                               {"images/stale.jpg", "x"}});
    // Has to exist before the run so that the warning is caught.
    LogCapture log;
    Run(ekKmz, Path("out.kmz"));
    ASSERT_TRUE(LastSucceeded);
    const auto entries = ReadZip(Path("out.kmz"));
    EXPECT_EQ(Names(entries, "images/").size(), 2);
    // The damaged cache cannot vouch for this image, so it is not carried over into the new
    // archive.
    EXPECT_EQ(entries.count("images/stale.jpg"), 0u);
    EXPECT_EQ(log.Lines.filter(QStringLiteral("damaged")).size(), 1) << log.Lines.join('\n').toStdString();
}

TEST_F(ExportGoogleEarthTest, ImagesOfOneNameShareACacheEntryButNotAThumbnail)
{
    // The two names differ in case alone, which makes them one name for the cache. Shape and
    // colour differ, so a mixed-up thumbnail would show.
    Record(Photo("one/a.jpg", 64, 48, Qt::green), 47, 8);
    Record(Photo("two/A.JPG", 32, 48, Qt::red), 48, 9);
    // The second run starts from an archive whose single cache entry stands for two images, which
    // must not lead to one thumbnail being used for both.
    for (int run = 0; run < 2; ++run) {
        Run(ekKmz, Path("out.kmz"));
        ASSERT_TRUE(LastSucceeded);
        const auto entries = ReadZip(Path("out.kmz"));
        const QList<QByteArray> thumbnails = Names(entries, "images/");
        ASSERT_EQ(thumbnails.size(), 2);
        QList<QSize> sizes{QImage::fromData(entries.at(thumbnails[0])).size(),
                           QImage::fromData(entries.at(thumbnails[1])).size()};
        // The thumbnails' names are random, so their sizes are sorted by width before they are
        // compared.
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        EXPECT_EQ(sizes, (QList<QSize>{QSize(32, 48), QSize(64, 48)}));
        TExportGoogleEarthThumbnailInfoList list;
        ASSERT_TRUE(list.LoadFromBytes(entries.at("lodestamp.dat")));
        EXPECT_EQ(list.GetCount(), 1);
    }
}

// However many workers make the thumbnails, the document and the archive's
// entries, their order and bytes come out the same: here with images of
// several sizes (a big one first, so later ones are made sooner), one without
// a position, two of one name, one that cannot be read, and an archive whose
// thumbnails are partly reused.
TEST_F(ExportGoogleEarthTest, ThumbnailsMadeByManyWorkersGiveTheSameArchive)
{
    Record(Photo("photos/a big one.jpg", 1200, 900, Qt::blue), 47, 8);
    // The remainders give widths of 40, 70, 100 and 130 and heights of 120, 100 and 80, so the
    // pictures take different times to make.
    for (int i = 0; i < 10; ++i)
        Record(Photo(QStringLiteral("photos/p%1.jpg").arg(i), 40 + 30 * (i % 4), 120 - 20 * (i % 3),
                     i % 2 ? Qt::red : Qt::yellow),
               47 + i * 0.01, 8 + i * 0.01);
    Record(Photo("photos/no position.jpg"));
    Record(Photo("other/P3.JPG", 90, 30, Qt::cyan), 46, 7);
    testsupport::writeFile(Path("photos/broken.jpg"), "no picture");
    // It has a position but no readable picture: it gets a placemark, but neither thumbnail nor
    // icon.
    Record(Path("photos/broken.jpg"), 45, 6);
    Settings.Fields.SetFieldVisible(fiCity, true);

    // The same earlier archive for both runs, its thumbnails reused but for
    // those of the images touched since.
    Run(ekKmz, Path("earlier.kmz"));
    ASSERT_TRUE(LastSucceeded) << LastError.toStdString();
    const QByteArray earlier = testsupport::readFile(Path("earlier.kmz"));
    // Changes the dates of six images after the earlier archive was made, so both runs have to
    // renew these and can reuse others.
    for (const QString name : {"a big one", "p0", "p3", "p4", "p7", "p9"})
        ASSERT_TRUE(SetFileModifiedTime(Path("photos/" + name + ".jpg"), platform::EncodeDate(2020, 1, 1)));
    std::vector<QString> kml;
    std::vector<std::vector<testsupport::ZipEntryRead>> entries;
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        const QString target = Path(QStringLiteral("out%1.kmz").arg(workers));
        // Both runs start from the same bytes; otherwise the reused parts could differ already.
        testsupport::writeFile(target, earlier);
        std::atomic<bool> ended{false};
        int progress = 0;
        {
            TExportGoogleEarthThread thread(ekKmz, Marker(), Settings, Tracks, target, Images());
            thread.ThumbnailWorkers = workers;
            // Thumbnail names are random. The same seed gives both runs the same names, so the
            // documents can be compared without WithStableNames.
            thread.NameSeed = 1234;
            thread.OnProgress = [&](TExportGoogleEarthThread *) { ++progress; };
            thread.OnTerminate = [&](TExportGoogleEarthThread *) { ended = true; };
            thread.start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 60000));
            ASSERT_TRUE(thread.Succeeded()) << thread.GetErrorText().toStdString();
        }
        // The big image, ten numbered ones, one without a position, the second of one name and the
        // broken one: 1 + 10 + 1 + 1 + 1.
        EXPECT_EQ(progress, 14);
        kml.push_back(Kml(target));
        // Keeps the entries in the archive's order, which the map from ReadZip would lose.
        entries.push_back(testsupport::readZipInOrder(target));
    }
    EXPECT_EQ(kml[1].toStdString(), kml[0].toStdString());
    ASSERT_EQ(entries[1].size(), entries[0].size());
    for (size_t i = 0; i < entries[0].size(); ++i) {
        const std::string name = entries[0][i].Name.toStdString();
        EXPECT_EQ(entries[1][i].Name.toStdString(), name) << i;
        EXPECT_EQ(entries[1][i].Method, entries[0][i].Method) << name;
        // Compared inside EXPECT_TRUE so that a difference does not print whole pictures; the
        // entry's name is enough to find it.
        EXPECT_TRUE(entries[1][i].Bytes == entries[0][i].Bytes) << name;
    }
    // Every placed image that could be read has its thumbnail and icon.
    EXPECT_EQ(Names(ReadZip(Path("out4.kmz")), "images/").size(), 12);
    EXPECT_EQ(Names(ReadZip(Path("out4.kmz")), "icons/").size(), 12);
    // Thirteen placemarks but twelve thumbnails: of 14 images one has no position, and the broken
    // one has a placemark without a picture.
    EXPECT_EQ(kml[0].count(QStringLiteral("<Placemark>")), 13);
}

// Thumbnails are made side by side: the run ends only if the second image is
// read while the first is still being read.
TEST_F(ExportGoogleEarthTest, TwoWorkersReadTwoImagesAtOnce)
{
    Record(Photo("photos/a.jpg"), 47, 8);
    Record(Photo("photos/b.jpg"), 48, 9);
    // Each read waits for the other to begin: read one after the other,
    // neither would see the other (and each gives up after a while).
    std::mutex lock;
    std::condition_variable begun;
    int reading = 0;
    bool together = true;
    std::atomic<bool> ended{false};
    bool succeeded = false;
    {
        TExportGoogleEarthThread thread(ekKmz, Marker(), Settings, Tracks, Path("out.kmz"), Images());
        thread.ThumbnailWorkers = 2;
        thread.BeforeThumbnailRead = [&](const QString &) {
            std::unique_lock held(lock);
            // The count goes up and is never lowered, so the first reader still sees 2 even if the
            // second has already gone on.
            ++reading;
            begun.notify_all();
            // With a single reader the wait would end after 20 seconds and clear the flag, so the
            // test fails with a clear reason and does not hang.
            if (!begun.wait_for(held, std::chrono::seconds(20), [&] { return reading >= 2; }))
                together = false;
        };
        thread.OnTerminate = [&](TExportGoogleEarthThread *) { ended = true; };
        thread.start();
        // Longer than two reads that each give up after 20 seconds, so even the failing case gets
        // to its checks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 120000));
        thread.wait();
        succeeded = thread.Succeeded();
    }
    EXPECT_TRUE(together);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(Names(ReadZip(Path("out.kmz")), "images/").size(), 2);
}

// A cancel while thumbnails are being made ends the run and its workers: the
// run ends although one worker is held in reading an image until after it.
TEST_F(ExportGoogleEarthTest, ACancelWhileThumbnailsAreMadeEndsTheRun)
{
    // Its name sorts before the p00 to p29 that follow, so it is the image the run needs first.
    const QString first = Photo("photos/a.jpg");
    Record(first, 47, 8);
    for (int i = 0; i < 30; ++i)
        Record(Photo(QStringLiteral("photos/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 320, 240), 47, 8);
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> holding{false}, released{false};
    // Sets the flag under the lock before it notifies, so the held worker cannot miss the change.
    const auto release = [&] {
        {
            const std::lock_guard held(lock);
            released = true;
        }
        changed.notify_all();
    };
    std::atomic<bool> ended{false};
    bool succeeded = true;
    {
        TExportGoogleEarthThread thread(ekKmz, Marker(), Settings, Tracks, Path("out.kmz"), Images());
        thread.ThumbnailWorkers = 3;
        // The first image's read is held until the test lets it go.
        thread.BeforeThumbnailRead = [&](const QString &path) {
            // The other workers pass straight through and go on making thumbnails while this one
            // read is held.
            if (path != first)
                return;
            std::unique_lock held(lock);
            // Tells the test that a worker has really begun to read, so the cancel falls in the
            // middle of the work.
            holding = true;
            changed.notify_all();
            changed.wait(held, [&] { return released.load(); });
        };
        thread.OnTerminate = [&](TExportGoogleEarthThread *) { ended = true; };
        thread.start();
        // The run waits for the first image, which a worker is held in reading.
        const bool held = QTest::qWaitFor(
            [&] {
                const std::lock_guard guard(lock);
                return holding.load();
            },
            60000);
        // EXPECT and not ASSERT: the test has to reach the release below even on failure, or the
        // worker would stay held.
        EXPECT_TRUE(held);
        EXPECT_FALSE(WorkingFolders().isEmpty());
        // The cancel comes before the release. The other way round, the run might finish its work
        // first and succeed.
        thread.Terminate();
        release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 60000));
        thread.wait();
        succeeded = thread.Succeeded();
    }
    EXPECT_FALSE(succeeded);
    // There was no archive before, so a cancelled run must not leave one.
    EXPECT_FALSE(QFile::exists(Path("out.kmz")));
    EXPECT_TRUE(WorkingFolders().isEmpty());
}

// --- folder export ------------------------------------------------------------------

TEST_F(ExportGoogleEarthTest, AFolderExportWritesThumbnailsByImageName)
{
    // The raw file gives IMG_1.jpg: the thumbnail keeps the image's base name and takes the suffix
    // of a JPEG.
    testsupport::writeFile(Path("photos/IMG_1.CR2"), testsupport::MinimalDng());
    Record(Path("photos/IMG_1.CR2"), 47, 8);
    Record(Photo("photos/d.jpg", 320, 240), 48, 9);
    Record(Photo("photos/e.jpg"));
    Run(ekFolder, Path("web"));
    ASSERT_TRUE(LastSucceeded) << LastError.toStdString();
    EXPECT_EQ(LastProgress, 3);
    // QDir sorts without regard to case by default, so "d.jpg" comes before "IMG_1.jpg". The image
    // without a position has no file here, though it counted in the progress.
    EXPECT_EQ(QDir(Path("web")).entryList(QDir::Files),
              (QStringList{"d.jpg", "IMG_1.jpg", "lodestamp.dat"}));
    // 320 x 240 reduced to the default limit of 160 on the longer side.
    EXPECT_EQ(QImage(Path("web/d.jpg")).size(), QSize(160, 120));
    EXPECT_FALSE(QImage(Path("web/IMG_1.jpg")).isNull());
    TExportGoogleEarthThumbnailInfoList list;
    ASSERT_TRUE(list.LoadFromBytes(testsupport::readFile(Path("web/lodestamp.dat"))));
    EXPECT_EQ(list.GetCount(), 2);

    // A second export finds both thumbnails current and leaves them be.
    const TDateTime old = platform::EncodeDate(2001, 1, 1);
    // The date is set on the thumbnail, not on the photo. Writing the file again would move it to
    // the present, so an unchanged date shows it was left alone.
    ASSERT_TRUE(SetFileModifiedTime(Path("web/d.jpg"), old));
    Run(ekFolder, Path("web"));
    ASSERT_TRUE(LastSucceeded);
    TDateTime modified = 0;
    ASSERT_TRUE(GetFileModifiedTime(Path("web/d.jpg"), modified));
    EXPECT_NEAR(modified, old, platform::OneMillisecond);
    // A new size makes them anew.
    Settings.ThumbnailSize = 80;
    Run(ekFolder, Path("web"));
    EXPECT_EQ(QImage(Path("web/d.jpg")).size(), QSize(80, 60));
}

TEST_F(ExportGoogleEarthTest, AFolderExportIntoTheImagesOwnFolderIsRefused)
{
    Record(Photo("photos/d.jpg"), 48, 9);
    const QByteArray original = testsupport::readFile(Path("photos/d.jpg"));
    // Thumbnails go by image name, so this export would write d.jpg over the original. The slash
    // at the end must not keep the folder from being recognised.
    Run(ekFolder, Path("photos/"));
    EXPECT_FALSE(LastSucceeded);
    EXPECT_TRUE(LastError.contains(QStringLiteral("holds exported images"))) << LastError.toStdString();
    EXPECT_EQ(testsupport::readFile(Path("photos/d.jpg")), original);
    // Nothing may have been added either, such as the cache file.
    EXPECT_EQ(QDir(Path("photos")).entryList(QDir::Files), QStringList{"d.jpg"});
}

TEST_F(ExportGoogleEarthTest, AFolderExportSkipsASecondImageOfOneThumbnailName)
{
    // IMG_2.CR2 and IMG_2.jpg would both be written as IMG_2.jpg, so one of them has to give way.
    testsupport::writeFile(Path("photos/IMG_2.CR2"), testsupport::MinimalDng());
    Record(Path("photos/IMG_2.CR2"), 47, 8);
    Record(Photo("photos/IMG_2.jpg", 320, 240), 48, 9);
    LogCapture log;
    Run(ekFolder, Path("web"));
    ASSERT_TRUE(LastSucceeded);
    EXPECT_EQ(QDir(Path("web")).entryList(QDir::Files), (QStringList{"IMG_2.jpg", "lodestamp.dat"}));
    // The size shows which image won: the 320 x 240 photo would have given 160 x 120.
    EXPECT_EQ(QImage(Path("web/IMG_2.jpg")).size(), QSize(8, 16)) << "the first image in name order, upright";
    EXPECT_EQ(log.Lines.filter(QStringLiteral("IMG_2.jpg\" is left out")).size(), 1) << log.Lines.join('\n').toStdString();
}

// --- the thread -------------------------------------------------------------------------

TEST_F(ExportGoogleEarthTest, TheThreadSavesTheSettingsWhenFreed)
{
    Fixture();
    Settings.ThumbnailSize = 99;
    // The constructor replaces this value with 48, as the check below shows, while the thumbnail
    // size is kept.
    Settings.MarkerSize = 12;
    {
        TExportGoogleEarthThread thread(ekKmz, Marker(), Settings, Tracks, Path("out.kmz"), Images());
        EXPECT_EQ(Settings.MarkerSize, 48);
        thread.Stop(); // before start: nothing to wait for
        EXPECT_FALSE(thread.Succeeded());
    }
    // A separate settings object on the same file, so the value is read from disk and not from the
    // object the test changed.
    TExportGoogleEarthSettings stored(Path("config.ini"), QStringLiteral("ExportGoogleEarth"));
    stored.LoadTemplate(QString());
    EXPECT_EQ(stored.ThumbnailSize, 99);
    EXPECT_FALSE(QFile::exists(Path("out.kmz")));
}

TEST_F(ExportGoogleEarthTest, StopWaitsForTheRunAndItsEnd)
{
    // Enough pictures of some size that the run is likely still busy when Stop is called.
    for (int i = 0; i < 20; ++i)
        Record(Photo(QStringLiteral("photos/%1.jpg").arg(i), 320, 240), 47, 8);
    // Declared before the thread, whose callback refers to it, so it outlives the thread.
    int ended = 0;
    TExportGoogleEarthThread thread(ekKmz, Marker(), Settings, Tracks, Path("out.kmz"), Images());
    thread.OnTerminate = [&](TExportGoogleEarthThread *) { ++ended; };
    thread.start();
    thread.Stop();
    EXPECT_TRUE(thread.isFinished());
    // Stop returns when the thread has finished, but the callback may still be waiting for the
    // event loop, which qWaitFor runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1; }));
    // Stop may catch the run at different points, so either result is allowed; success and the
    // presence of the archive just have to agree.
    EXPECT_EQ(thread.Succeeded(), QFile::exists(Path("out.kmz")));
}

} // namespace
