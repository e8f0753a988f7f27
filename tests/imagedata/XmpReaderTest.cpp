// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/GeoCoordinate.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataRefresh.h"
#include "platform/DateTime.h"
#include "platform/XmlDepth.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <semaphore>
#include <string_view>
#include <thread>

namespace {

// Wraps one or more rdf:Description elements in the packet header, x:xmpmeta, rdf:RDF and the
// trailer. The descriptions have to declare their own prefixes. The nesting counts in the depth
// test below rely on exactly two elements standing above each description.
QByteArray Packet(const QByteArray &descriptions)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
           + descriptions + "\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
}

// A packet with most values written as elements, used by the value test and as the content of the
// sidecar files. The two people are written differently on purpose, one with attributes on the
// list item and one with elements in a nested description, because the reader has to take both.
const QByteArray ElementPacket = Packet(R"(
 <rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'
   xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'
   xmlns:MicrosoftPhoto='http://ns.microsoft.com/photo/1.0/' xmlns:MPRI='http://ns.microsoft.com/photo/1.2/t/RegionInfo#'
   xmlns:MPReg='http://ns.microsoft.com/photo/1.2/t/Region#' xmlns:lodestamp='http://ns.example/lodestamp/'
   xmlns:Iptc4xmpCore='http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/'>
  <exif:GPSLatitude>48,30.5N</exif:GPSLatitude>
  <exif:GPSLongitude>12.25W</exif:GPSLongitude>
  <exif:GPSSpeed>36/1</exif:GPSSpeed>
  <exif:GPSSpeedRef>K</exif:GPSSpeedRef>
  <exif:GPSAltitude>1200/10</exif:GPSAltitude>
  <exif:GPSAltitudeRef>1</exif:GPSAltitudeRef>
  <photoshop:City>Bern</photoshop:City>
  <dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Erste</rdf:li><rdf:li xml:lang='de'>Zweite</rdf:li></rdf:Alt></dc:description>
  <dc:subject><rdf:Bag><rdf:li>Zebra</rdf:li><rdf:li>Alp</rdf:li></rdf:Bag></dc:subject>
  <MicrosoftPhoto:Rating>50</MicrosoftPhoto:Rating>
  <Iptc4xmpCore:CreatorContactInfo Iptc4xmpCore:CiAdrCity='Thun'/>
  <MPRI:Regions><rdf:Bag>
   <rdf:li MPReg:PersonDisplayName='Anna' MPReg:Rectangle='0.1, 0.2, 0.3, 0.4'/>
   <rdf:li><rdf:Description><MPReg:PersonDisplayName>Ben</MPReg:PersonDisplayName><MPReg:Rectangle>0.5, 0.5, 0.1, 0.1</MPReg:Rectangle></rdf:Description></rdf:li>
  </rdf:Bag></MPRI:Regions>
  <lodestamp:ForeignKeys><rdf:Bag><rdf:li>wuro alice:123</rdf:li><rdf:li>mavelo 77</rdf:li></rdf:Bag></lodestamp:ForeignKeys>
 </rdf:Description>)");

// Gives the value that one source holds for a field, not the one the record settles on among its
// sources. This is how the tests tell embedded XMP from a sidecar.
QString SourceText(const TimageData &record, int fieldId, int source)
{
    return ImageDataVariantText(record.GetItemSourceValue(fieldId, source));
}

double SourceNumber(const TimageData &record, int fieldId, int source)
{
    return ImageDataVariantNumber(record.GetItemSourceValue(fieldId, source));
}

// Every reader test packet is a seed for the fuzz target.
void AddSeed(const QByteArray &packet)
{
    // The file is named by a hash of its content, so a packet written again by a later run
    // replaces itself and the corpus does not fill with duplicates.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(packet, QCryptographicHash::Md5).toHex());
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/xmpreader/") + name, packet);
}

} // namespace

TEST(XmpReader, ElementFormValuesAndConversions)
{
    AddSeed(ElementPacket);
    TimageData record;
    // Bytes before the first "<" are ignored.
    record.ReadXmp("garbage" + ElementPacket, srcXmp);
    // 48 degrees and 30.5 minutes are 48 + 30.5 / 60 = 48.50833333. West makes the longitude
    // negative.
    EXPECT_EQ(SourceText(record, fiCoordinates, srcXmp), QStringLiteral("48.50833333 -12.25000000"));
    // The unit K is kilometres per hour and the field holds metres per second: 36 / 3.6 = 10.
    EXPECT_NEAR(SourceNumber(record, fiSpeed, srcXmp), 10.0, 1e-9);
    // 1200/10 is 120, and the reference 1 means below sea level, hence the minus sign.
    EXPECT_NEAR(SourceNumber(record, fiAltitude, srcXmp), -120.0, 1e-9);
    EXPECT_EQ(SourceText(record, fiCity, srcXmp), QStringLiteral("Bern"));
    EXPECT_EQ(SourceText(record, fiCaption, srcXmp), QStringLiteral("Erste\nZweite"));
    EXPECT_TRUE(SourceText(record, fiKeywords, srcXmp).contains(QStringLiteral("Zebra")));
    // The Microsoft rating runs on a scale up to 99, and its 50 becomes three stars.
    EXPECT_EQ(SourceNumber(record, fiRating, srcXmp), 3);
    EXPECT_EQ(SourceText(record, fiContactCity, srcXmp), QStringLiteral("Thun"));
    EXPECT_EQ(SourceText(record, fiPeople, srcXmp), QStringLiteral("Anna\nBen"));
    // This has to stop the test when it fails, since the next line asks for the second person.
    ASSERT_EQ(record.GetPersonCount(), 2);
    EXPECT_NEAR(record.GetPerson(1)->GetLeft(1), 0.5, 1e-9);
    EXPECT_EQ(SourceText(record, fiForeignKeys, srcXmp), QStringLiteral("wuro alice:123\nmavelo 77"));
    // Nothing of the packet reaches another source.
    EXPECT_TRUE(SourceText(record, fiCity, srcSidecarXmp).isEmpty());
}

// Covers the ways a coordinate is written: 48,30,30S is 48 + 30/60 + 30/3600, made negative by the
// S. A text without a number leaves the latitude at 1000, which stands for no coordinate, whereas
// "48,x" still gives its degrees.
TEST(XmpReader, CoordinateTexts)
{
    const struct {
        const char *Text;
        double Expected;
    } cases[] = {{"48,30.5N", 48.508333333}, {"48,30,30S", -48.508333333}, {"12.25W", -12.25},
                 {"-7.5", -7.5},           {"abc", 1000.0},             {"48,x", 48.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        TimageData record;
        // The namespace address here is just "e". The reader goes by the prefix, so the short
        // packets in these tests need no real addresses.
        record.ReadXmp(Packet(QByteArray("<rdf:Description xmlns:exif='e'><exif:GPSLatitude>") + c.Text
                              + "</exif:GPSLatitude></rdf:Description>"),
                       srcSidecarXmp);
        EXPECT_NEAR(record.GetOriginalLatitude(0), c.Expected, 1e-6);
    }
}

TEST(XmpReader, AttributeFormFirstDescriptionWins)
{
    // Only attributes: the first description wins, the second fills gaps.
    const QByteArray attributes = Packet(
        "<rdf:Description xmlns:photoshop='p' xmlns:exif='e' xmlns:xap='x' photoshop:City='First' "
        "exif:GPSLatitude='10.5N' exif:GPSLongitude='20.25E' xap:Rating='2'/>"
        "<rdf:Description xmlns:photoshop='p' photoshop:City='Second' photoshop:State='Filled' xmlns:MicrosoftPhoto='m' "
        "MicrosoftPhoto:Rating='99'/>");
    AddSeed(attributes);
    TimageData record;
    record.ReadXmp(attributes, srcXmp);
    EXPECT_EQ(SourceText(record, fiCity, srcXmp), QStringLiteral("First"));
    EXPECT_EQ(SourceText(record, fiState, srcXmp), QStringLiteral("Filled"));
    // The order of the descriptions also decides between different properties that feed one field:
    // xap:Rating in the first one wins over MicrosoftPhoto:Rating in the second.
    EXPECT_EQ(SourceNumber(record, fiRating, srcXmp), 2);
    EXPECT_EQ(SourceText(record, fiCoordinates, srcXmp), QStringLiteral("10.50000000 20.25000000"));

    // An empty element counts as the property's value; the attribute of
    // another property beside it is still read.
    TimageData grouped;
    // The empty GPSLatitude element hides the attribute 5N, so the latitude stays at 1000, the
    // mark for none. The longitude has no element and is taken from its attribute.
    grouped.ReadXmp(Packet("<rdf:Description xmlns:exif='e' exif:GPSLongitude='20.25E' exif:GPSLatitude='5N'>"
                           "<exif:GPSLatitude></exif:GPSLatitude></rdf:Description>"),
                    srcXmp);
    EXPECT_EQ(SourceText(grouped, fiCoordinates, srcXmp), QStringLiteral("1000.00000000 20.25000000"));
}

// Of several elements of one name the first in the packet counts, and an
// element counts before an attribute of that name wherever each stands.
TEST(XmpReader, FirstElementOfANameWinsBeforeAnyAttribute)
{
    // City stands first as an attribute, yet the later element "Elemental" wins, and "Later" comes
    // too late. State has an element in both descriptions, so "One" beats "Two" as well as the
    // attribute. Source and Credit are only attributes, and there the first description decides.
    const QByteArray packet = Packet(
        "<rdf:Description xmlns:photoshop='p' xmlns:dc='d' photoshop:City='Attribute' photoshop:Credit='Own'>"
        "<photoshop:State>One</photoshop:State><photoshop:Headline>H1</photoshop:Headline></rdf:Description>"
        "<rdf:Description xmlns:photoshop='p' photoshop:State='Attribute' photoshop:Source='S1'>"
        "<photoshop:City>Elemental</photoshop:City><photoshop:State>Two</photoshop:State>"
        "<photoshop:Headline>H2</photoshop:Headline><photoshop:City>Later</photoshop:City></rdf:Description>"
        "<rdf:Description xmlns:photoshop='p' photoshop:Source='S2' photoshop:Credit='Other'/>");
    AddSeed(packet);
    TimageData record;
    record.ReadXmp(packet, srcXmp);
    EXPECT_EQ(SourceText(record, fiCity, srcXmp), QStringLiteral("Elemental"));
    EXPECT_EQ(SourceText(record, fiState, srcXmp), QStringLiteral("One"));
    EXPECT_EQ(SourceText(record, fiHeadline, srcXmp), QStringLiteral("H1"));
    EXPECT_EQ(SourceText(record, fiSource, srcXmp), QStringLiteral("S1"));
    EXPECT_EQ(SourceText(record, fiCredit, srcXmp), QStringLiteral("Own"));
}

TEST(XmpReader, TakenDateWithoutZoneFollowsTheExifDate)
{
    TimageData record;
    const TDateTime exif = testsupport::EncodeDateTime(2020, 5, 1, 14, 0, 0, 0);
    // The EXIF date has to be in the record before the packet is read, because the XMP time is
    // compared with it during the read.
    record.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(exif));
    record.ReadXmp(Packet("<rdf:Description xmlns:exif='e'><exif:DateTimeOriginal>2020-05-01T12:00:00.250"
                          "</exif:DateTimeOriginal></rdf:Description>"),
                   srcXmp);
    // The XMP time of 12:00 names no zone and is two hours behind the EXIF time. The difference is
    // taken as the zone offset, so the XMP date moves to 14:00. Dates count in days, which makes
    // the offset 2/24. The 250 milliseconds are kept apart from the date.
    EXPECT_NEAR(record.GetItemSourceValue(fiTakenDate, srcXmp).AsDouble(), exif, platform::OneMillisecond);
    EXPECT_EQ(record.GetTakenMilliseconds(), 250);
    EXPECT_NEAR(record.GetOriginalTakenDateOffset(), 2.0 / 24, platform::OneMillisecond);

    // The same time as the EXIF date tells nothing about a zone: no offset is set.
    TimageData same;
    same.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(exif));
    same.ReadXmp(Packet("<rdf:Description xmlns:exif='e'><exif:DateTimeOriginal>2020-05-01T14:00:00"
                        "</exif:DateTimeOriginal></rdf:Description>"),
                 srcXmp);
    EXPECT_NEAR(same.GetItemSourceValue(fiTakenDate, srcXmp).AsDouble(), exif, platform::OneMillisecond);
    EXPECT_FALSE(IsTimeZoneOffsetSet(same.GetOriginalTakenDateOffset()));
}

TEST(XmpReader, BrokenAndHostilePacketsAddNothing)
{
    // The document type declares one entity with a text and one that names a system file, and the
    // City refers to both. Were either expanded, the City would contain "EXPANDED" or the "root"
    // found in that file.
    const QByteArray hostile = "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY big 'EXPANDED'>"
                               "<!ENTITY file SYSTEM 'file:///etc/passwd'>]>"
                               + Packet("<rdf:Description xmlns:photoshop='p'><photoshop:City>&big;&file;"
                                        "</photoshop:City></rdf:Description>");
    // The first packet has no "<" at all, and the second has an element that is never closed.
    const QByteArray packets[] = {"no markup at all", Packet("<rdf:Description><unclosed>"), hostile};
    for (const QByteArray &packet : packets) {
        AddSeed(packet);
        TimageData record;
        // Only the hostile packet parses (its document type is skipped).
        EXPECT_EQ(record.ReadXmp(packet, srcXmp), packet == hostile);
        EXPECT_FALSE(SourceText(record, fiCity, srcXmp).contains(QStringLiteral("EXPANDED")));
        EXPECT_FALSE(SourceText(record, fiCity, srcXmp).contains(QStringLiteral("root")));
        EXPECT_EQ(record.GetPersonCount(), 0);
    }
}

// A camera's packet is mostly padding before its trailer: read or not, a
// packet reads the same whatever surrounds the trailer.
TEST(XmpReader, PaddingAndTrailerChangeNothingOfTheRead)
{
    // The text stops before x:xmpmeta is closed, so each case decides whether, and where, the
    // closing tag comes.
    const QByteArray head = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                            "<rdf:Description xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>"
                            "<photoshop:City>Bern</photoshop:City></rdf:Description></rdf:RDF>";
    // Twenty lines of 99 spaces and a line feed make 2000 bytes of padding.
    QByteArray padding;
    for (int line = 0; line < 20; ++line)
        padding += QByteArray(99, ' ') + '\n';
    const struct {
        QByteArray Packet;
        bool Read;
    } cases[] = {
        {head + "</x:xmpmeta>\n" + padding + "<?xpacket end='w'?>", true},
        {head + "</x:xmpmeta>" + padding + "\t<?xpacket end=\"r\"?>\r\n  \n", true},
        {head + "</x:xmpmeta>" + padding + "<?xpacket end='w'", false},
        // Text after the root is no fault of the document.
        {head + "</x:xmpmeta>" + padding + "<?xpacket end='w'?>?>", true},
        // The root unclosed, the trailer inside it.
        {head + padding + "<?xpacket end='w'?>", false},
        {head + "<!-- " + padding + "<?xpacket end='w'?>", false},
    };
    for (const auto &c : cases) {
        // The cases differ mainly in their last bytes, so the end of the packet names the case.
        SCOPED_TRACE(c.Packet.right(40).toStdString());
        AddSeed(c.Packet);
        TimageData record;
        EXPECT_EQ(record.ReadXmp(c.Packet, srcXmp), c.Read);
        // The City stands before the broken part in every case. A packet that fails must still not
        // leave it in the record: it is read whole or not at all.
        EXPECT_EQ(SourceText(record, fiCity, srcXmp), c.Read ? QStringLiteral("Bern") : QString());
    }
}

TEST(XmpReader, Utf16AndUtf32PacketsByByteOrderMarkOrLayout)
{
    const QString xml = QString::fromUtf8(Packet(R"(<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'>
  <dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Zürich Ωmega</rdf:li></rdf:Alt></dc:title>
  <dc:subject><rdf:Bag><rdf:li>Stadt</rdf:li><rdf:li>Änderung</rdf:li></rdf:Bag></dc:subject>
 </rdf:Description>)"));
    // Encodes the packet text with or without a byte order mark. The result of encode still refers
    // to the encoder, so it is turned into a byte array before the encoder goes out of scope.
    const auto encode = [&](QStringConverter::Encoding encoding, bool bom) {
        QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Stateless);
        return QByteArray(encoder.encode(xml));
    };
    // Without a mark, the encoding has to be told from where the zero bytes lie. The junk before
    // one packet is given with its length, since its first byte is zero and would otherwise end
    // the text. The cut packet keeps 200 bytes, which are 100 UTF-16 units with the mark included,
    // far too few to reach any closing tag.
    const struct {
        const char *name;
        QByteArray packet;
        bool parses;
    } cases[] = {
        {"UTF-16LE with BOM", encode(QStringConverter::Utf16LE, true), true},
        {"UTF-16BE with BOM", encode(QStringConverter::Utf16BE, true), true},
        {"UTF-16LE", encode(QStringConverter::Utf16LE, false), true},
        {"UTF-16BE", encode(QStringConverter::Utf16BE, false), true},
        {"UTF-32LE with BOM", encode(QStringConverter::Utf32LE, true), true},
        {"UTF-32BE", encode(QStringConverter::Utf32BE, false), true},
        {"UTF-8 with BOM", encode(QStringConverter::Utf8, true), true},
        {"UTF-16BE after junk", QByteArray("\0\x01", 2) + encode(QStringConverter::Utf16BE, false), true},
        // Cut in the middle: still UTF-16, but no document.
        {"UTF-16LE cut short", encode(QStringConverter::Utf16LE, true).left(200), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AddSeed(c.packet);
        TimageData record;
        EXPECT_EQ(record.ReadXmp(c.packet, srcXmp), c.parses);
        EXPECT_EQ(SourceText(record, fiObjectName, srcXmp), c.parses ? QStringLiteral("Zürich Ωmega") : QString());
        // Empty parts are skipped so that a record without keywords gives an empty list and not a
        // list of one empty text. Sorting takes the order in the record out of the comparison, and
        // it puts "Stadt" before "Änderung" because it goes by character code.
        QStringList keywords = SourceText(record, fiKeywords, srcXmp).split(u'\n', Qt::SkipEmptyParts);
        keywords.sort();
        const QStringList expected = {QStringLiteral("Stadt"), QStringLiteral("Änderung")};
        EXPECT_EQ(keywords, c.parses ? expected : QStringList());
    }
}

TEST(XmpReader, SidecarFoundWhateverTheCaseAndTemplatesLoad)
{
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("img.jpg"));
    EXPECT_TRUE(FindXmpSidecar(image).isEmpty());
    testsupport::writeFile(folder.filePath(QStringLiteral("IMG.XMP")), ElementPacket);
    // The sidecar is found for "img.jpg" although its name is in capitals, and the path returned
    // has the spelling on disk.
    EXPECT_EQ(FindXmpSidecar(image), folder.filePath(QStringLiteral("IMG.XMP")));

    // Gone again, it is no longer found; a folder or a link to one named like
    // a sidecar is none, a link to a file is one.
    QFile::remove(folder.filePath(QStringLiteral("IMG.XMP")));
    EXPECT_TRUE(FindXmpSidecar(image).isEmpty());
    QDir(folder.path()).mkdir(QStringLiteral("img.xmp"));
    EXPECT_TRUE(FindXmpSidecar(image).isEmpty());
    QFile::link(folder.path(), folder.filePath(QStringLiteral("dir.XMP")));
    EXPECT_TRUE(FindXmpSidecar(folder.filePath(QStringLiteral("dir.jpg"))).isEmpty());
    testsupport::writeFile(folder.filePath(QStringLiteral("target")), ElementPacket);
    QFile::link(folder.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("Linked.xmp")));
    // The image's extension plays no part, and neither does the case of its name. The path
    // returned is that of the link, not of its target.
    EXPECT_EQ(FindXmpSidecar(folder.filePath(QStringLiteral("linked.CR2"))), folder.filePath(QStringLiteral("Linked.xmp")));
    // Put back beside the folder named "img.xmp", for the load at the end of this test.
    testsupport::writeFile(folder.filePath(QStringLiteral("IMG.XMP")), ElementPacket);

    // However its image's path is written, a sidecar is the one of the name
    // up to the last dot (none before it for a name that starts with it).
    testsupport::writeFile(folder.filePath(QStringLiteral("a.b.xmp")), ElementPacket);
    testsupport::writeFile(folder.filePath(QStringLiteral(".xmp")), ElementPacket);
    const QString last = QFileInfo(folder.path()).fileName();
    // The same file may come back under differently written paths, so both sides are resolved
    // before they are compared. The expected file exists, so its side is never empty and a sidecar
    // that was not found cannot pass as equal.
    const auto canonical = [](const QString &path) { return QFileInfo(path).canonicalFilePath(); };
    for (const QString &path : {folder.filePath(QStringLiteral("a.b.jpg")), folder.path() + QStringLiteral("/./a.b.jpg"),
                                folder.path() + QStringLiteral("//a.b.jpg"),
                                folder.path() + QStringLiteral("/../") + last + QStringLiteral("/a.b.jpg")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(canonical(FindXmpSidecar(path)), canonical(folder.filePath(QStringLiteral("a.b.xmp"))));
    }
    // Nothing stands before the dot in ".jpg", so the sidecar is ".xmp". The name "a.b" is cut to
    // "a", and "a.b.xmp" is therefore not its sidecar.
    EXPECT_EQ(FindXmpSidecar(folder.filePath(QStringLiteral(".jpg"))), folder.filePath(QStringLiteral(".xmp")));
    EXPECT_TRUE(FindXmpSidecar(folder.filePath(QStringLiteral("a.b"))).isEmpty());

    TimageData record;
    // Loading a file this way marks the record as read and files the values under the sidecar
    // source. The position takes effect as well, so GetLatitude answers from it.
    record.LoadFromXmpFile(folder.filePath(QStringLiteral("IMG.XMP")));
    EXPECT_TRUE(record.IsRead());
    EXPECT_EQ(SourceText(record, fiCity, srcSidecarXmp), QStringLiteral("Bern"));
    EXPECT_NEAR(record.GetLatitude(0), 48.508333333, 1e-6);
}

// A sidecar looked up (and stamped) before a read is the one the read takes:
// for that image, on that thread, while it is given.
TEST(XmpReader, ASidecarGivenForAnImageIsTheOneFoundForItOnThatThread)
{
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("img.jpg"));
    const QString other = folder.filePath(QStringLiteral("other.jpg"));
    // This file is never created. A lookup that returns its path can only have it from the object
    // below, not from the folder.
    const QString given = folder.filePath(QStringLiteral("img.xmp"));
    {
        // The path holds while this object lives, and only for this image: the other image is
        // still looked up on disk.
        const TFoundXmpSidecar found(image, given);
        EXPECT_EQ(FindXmpSidecar(image), given);
        EXPECT_TRUE(FindXmpSidecar(other).isEmpty());
        QString elsewhere = QStringLiteral("unset");
        // The other thread does not see what was given here and finds no file on disk. It is
        // joined before its result is read.
        std::thread([&] { elsewhere = FindXmpSidecar(image); }).join();
        EXPECT_TRUE(elsewhere.isEmpty());
        {
            // None given, although one has come since the look.
            testsupport::writeFile(folder.filePath(QStringLiteral("other.xmp")), ElementPacket);
            // An empty path says that there is no sidecar, which hides the file just written. The
            // outer object stays in force for its own image, so several can be given at once. When
            // this one ends, the file on disk is found.
            const TFoundXmpSidecar none(other, QString());
            EXPECT_TRUE(FindXmpSidecar(other).isEmpty());
            EXPECT_EQ(FindXmpSidecar(image), given);
        }
        EXPECT_EQ(FindXmpSidecar(other), folder.filePath(QStringLiteral("other.xmp")));
    }
    EXPECT_TRUE(FindXmpSidecar(image).isEmpty());
}

// A thread that looked before a sidecar came (or went) sees the change at its
// next look, whichever thread listed the folder since.
TEST(XmpReader, SidecarAddedOrRemovedIsSeenByAThreadThatLookedBefore)
{
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("pic.jpg"));
    const QString sidecar = folder.filePath(QStringLiteral("pic.xmp"));
    // The two semaphores pass the turn back and forth. The worker writes the result only between
    // its acquire and its release, and the main thread reads it only after that release, so the
    // shared text needs no lock.
    std::binary_semaphore look(0), looked(0);
    QString seen;
    std::thread worker([&] {
        // The three rounds have to match the three calls of workerSees below. With fewer rounds a
        // call would wait for ever, and with more the join at the end would.
        for (int i = 0; i < 3; ++i) {
            look.acquire();
            seen = FindXmpSidecar(image);
            looked.release();
        }
    });
    const auto workerSees = [&] {
        look.release();
        looked.acquire();
        return seen;
    };
    EXPECT_TRUE(workerSees().isEmpty());
    testsupport::writeFile(sidecar, ElementPacket);
    // The main thread looks first after each change, so the worker's look comes when another
    // thread has already listed the folder anew.
    EXPECT_EQ(FindXmpSidecar(image), sidecar);
    EXPECT_EQ(workerSees(), sidecar);
    QFile::remove(sidecar);
    EXPECT_TRUE(FindXmpSidecar(image).isEmpty());
    EXPECT_TRUE(workerSees().isEmpty());
    worker.join();
}

// The listings of many folders are kept side by side, and the oldest go when
// there are too many: every folder still answers.
TEST(XmpReader, SidecarsOfManyFoldersAreFound)
{
    // The folders are held until the test ends, because each is deleted with its object.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (int i = 0; i < 70; ++i) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        testsupport::writeFile(folders.back()->filePath(QStringLiteral("Pic.XMP")), ElementPacket);
    }
    // The second round comes back to the first folders after all the others have been looked up,
    // so a listing dropped in between has to be made again.
    for (int round = 0; round < 2; ++round)
        for (const auto &folder : folders)
            EXPECT_EQ(FindXmpSidecar(folder->filePath(QStringLiteral("pic.jpg"))),
                      folder->filePath(QStringLiteral("Pic.XMP")));
}

// Each property gives the same value whether it is written as an element or
// as an attribute, also when other properties of its kind stand in element
// form beside it (as when two programs wrote the packet). The language
// alternatives and the keyword bag hold one item in their element form, and
// are a plain attribute in the compact form that some programs write.
TEST(XmpReader, EveryPropertyReadsAlikeAsElementAndAsAttribute)
{
    // Each row gives a property, its value and the field it ends up in. Contact marks those that
    // belong inside CreatorContactInfo and not directly in the description. Several properties may
    // feed one field, such as the three ratings, so each row is read into records of its own.
    const struct {
        const char *Name;
        const char *Value;
        int FieldId;
        bool Contact = false;
        const char *Array = nullptr; // the element form's array, when it has one
    } cases[] = {
        {"dc:title", "Old town", fiObjectName, false, "rdf:Alt"},
        {"dc:description", "The bridge at dusk", fiCaption, false, "rdf:Alt"},
        {"dc:rights", "(c) Anna", fiCopyright, false, "rdf:Alt"},
        {"dc:subject", "Alps", fiKeywords, false, "rdf:Bag"},
        {"exif:DateTimeOriginal", "2020-05-01T12:00:00+02:00", fiTakenDate},
        {"exif:GPSLatitude", "48,30.5N", fiCoordinates},
        {"exif:GPSLongitude", "12.25W", fiCoordinates},
        {"exif:GPSDestLatitude", "10,15S", fiGpsDestCoordinates},
        {"exif:GPSDestLongitude", "20.5E", fiGpsDestCoordinates},
        {"exif:GPSAltitude", "1200/10", fiAltitude},
        {"exif:GPSImgDirection", "90/2", fiGpsDirection},
        {"exif:GPSTimeStamp", "2020-05-01T10:00:00Z", fiGpsDate},
        {"exif:GPSSpeed", "36/1", fiSpeed},
        {"aux:Lens", "50mm", fiLens},
        {"aux:OwnerName", "Owner", fiOwner},
        {"photoshop:City", "Bern", fiCity},
        {"photoshop:State", "BE", fiState},
        {"photoshop:Country", "Schweiz", fiCountry},
        {"photoshop:Source", "Archive", fiSource},
        {"dc:source", "Scan", fiSource},
        {"xmp:BaseURL", "http://example.org", fiUrl},
        {"photoshop:AuthorsPosition", "Editor", fiBylineTitle},
        {"photoshop:Category", "TRV", fiCategory},
        {"photoshop:Instructions", "None", fiSpecialInstructions},
        {"tiff:Artist", "Anna", fiArtist},
        {"photoshop:CaptionWriter", "Ben", fiCaptionWriter},
        {"photoshop:Credit", "Agency", fiCredit},
        {"photoshop:DateCreated", "2019-01-02T03:04:05+01:00", fiCreatedDate},
        {"Iptc4xmpCore:Location", "Altstadt", fiSublocation},
        {"Iptc4xmpCore:CountryCode", "CHE", fiCountryCode},
        {"xap:Rating", "4", fiRating},
        {"xmp:Rating", "3", fiRating},
        {"MicrosoftPhoto:Rating", "50", fiRating},
        {"Iptc4xmpCore:CiAdrExtadr", "Street 1", fiContactAddress, true},
        {"Iptc4xmpCore:CiAdrCity", "Thun", fiContactCity, true},
        {"Iptc4xmpCore:CiAdrRegion", "BE", fiContactRegion, true},
        {"Iptc4xmpCore:CiAdrPcode", "3600", fiContactPostalCode, true},
        {"Iptc4xmpCore:CiAdrCtry", "CH", fiContactCountry, true},
        {"Iptc4xmpCore:CiTelWork", "+41 1", fiContactPhone, true},
        {"Iptc4xmpCore:CiEmailWork", "a@example.org", fiContactEMail, true},
        {"Iptc4xmpCore:CiUrlWork", "http://a.example.org", fiContactUrl, true},
    };
    const QByteArray namespaces =
        "xmlns:exif='e' xmlns:aux='a' xmlns:photoshop='p' xmlns:dc='d' xmlns:xmp='x' xmlns:tiff='t' xmlns:xap='xa' "
        "xmlns:MicrosoftPhoto='m' xmlns:Iptc4xmpCore='i'";
    // One element of each kind that the property under test sits beside.
    const char *const besides[] = {"exif:GPSAltitudeRef", "photoshop:Headline"};
    const char *const contactBeside = "Iptc4xmpCore:CiAdrPcode";
    const auto element = [](const char *name, const QByteArray &value) {
        return QByteArray("<") + name + '>' + value + "</" + name + '>';
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray others;
        for (const char *beside : besides)
            others += element(beside, beside == std::string_view("exif:GPSAltitudeRef") ? "0" : "Head");
        // The element beside the property must not be the property itself, as an element wins over
        // an attribute of its name and the attribute would never be read. For the postal code the
        // phone number stands in.
        const char *contactOther = std::string_view(c.Name) == contactBeside ? "Iptc4xmpCore:CiTelWork" : contactBeside;
        const QByteArray contactChild = element(contactOther, "x");
        // Items of a language alternative carry a language, those of the keyword bag do not. A row
        // without an array is compared as an empty text, because a string view must not be made
        // from a null pointer.
        const QByteArray language = std::string_view(c.Array ? c.Array : "") == "rdf:Alt" ? " xml:lang='x-default'" : "";
        const QByteArray elementValue = c.Array ? QByteArray("<") + c.Array + "><rdf:li" + language + '>' + c.Value
                                                      + "</rdf:li></" + c.Array + '>'
                                                : QByteArray(c.Value);
        const QByteArray asElement =
            c.Contact ? "<rdf:Description " + namespaces + ">" + others + "<Iptc4xmpCore:CreatorContactInfo>"
                            + element(c.Name, elementValue) + contactChild
                            + "</Iptc4xmpCore:CreatorContactInfo></rdf:Description>"
                      : "<rdf:Description " + namespaces + ">" + others + element(c.Name, elementValue)
                            + "</rdf:Description>";
        // The same neighbours as in the element form, with only the property under test moved into
        // the start tag: that of CreatorContactInfo for contact data, otherwise that of the
        // description.
        const QByteArray asAttribute =
            c.Contact ? "<rdf:Description " + namespaces + ">" + others + "<Iptc4xmpCore:CreatorContactInfo " + c.Name
                            + "='" + c.Value + "'>" + contactChild + "</Iptc4xmpCore:CreatorContactInfo></rdf:Description>"
                      : "<rdf:Description " + namespaces + " " + c.Name + "='" + c.Value + "'>" + others
                            + "</rdf:Description>";
        TimageData fromElement, fromAttribute;
        ASSERT_TRUE(fromElement.ReadXmp(Packet(asElement), srcXmp));
        AddSeed(Packet(asAttribute));
        ASSERT_TRUE(fromAttribute.ReadXmp(Packet(asAttribute), srcXmp));
        const TVariant expected = fromElement.GetItemSourceValue(c.FieldId, srcXmp);
        // Two records that both read nothing would agree, so the value from the element form has
        // to exist before the two are compared.
        ASSERT_FALSE(expected.IsNull());
        if (c.Array)
            EXPECT_EQ(ImageDataVariantText(expected).toStdString(), c.Value);
        // Guards the coordinate rows in the same way: this is the text when neither half was read.
        // With one half given, only the other stays at 1000.
        EXPECT_NE(ImageDataVariantText(expected), QStringLiteral("1000.00000000 1000.00000000"));
        EXPECT_EQ(ImageDataVariantText(fromAttribute.GetItemSourceValue(c.FieldId, srcXmp)).toStdString(),
                  ImageDataVariantText(expected).toStdString());
    }
}

// A packet nested far deeper than any writer makes is refused whole before
// anything walks it.
TEST(XmpReader, DeeplyNestedPacketAddsNothing)
{
    // The City is complete and stands before the nesting, so its absence shows that the packet was
    // refused before any value was taken. The nesting is closed properly, so depth is all that
    // sets this packet apart.
    const QByteArray packet = Packet("<rdf:Description xmlns:photoshop='p'><photoshop:City>Bern</photoshop:City>"
                                     "<photoshop:Deep>" + testsupport::nestedXml("rdf:li", 200000)
                                     + "</photoshop:Deep></rdf:Description>");
    TimageData record;
    EXPECT_FALSE(record.ReadXmp(packet, srcXmp));
    EXPECT_TRUE(SourceText(record, fiCity, srcXmp).isEmpty());
}

// The depth limit holds at its edge: a packet whose deepest node (a text
// counts) stands at the limit is read, one a level deeper is refused, and
// the City beside the nesting shows which.
TEST(XmpReader, PacketAtTheDepthLimitIsReadOneDeeperIsNot)
{
    // x:xmpmeta, rdf:RDF, rdf:Description and photoshop:Deep stand above the nesting.
    constexpr int Above = 4;
    struct TCase {
        int Nesting;
        QByteArray Inner;
        bool Read;
    };
    // Empty elements reach the limit with MaxXmlDepth - 4 levels inside the four above. A text in
    // the innermost one counts as a level of its own, so with "x" the same limit is reached one
    // element earlier.
    const TCase cases[] = {
        {platform::MaxXmlDepth - Above, "", true},
        {platform::MaxXmlDepth - Above + 1, "", false},
        {platform::MaxXmlDepth - Above - 1, "x", true},
        {platform::MaxXmlDepth - Above, "x", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Nesting << " levels around '" << c.Inner.constData() << "'");
        const QByteArray packet = Packet("<rdf:Description xmlns:photoshop='p'><photoshop:City>Bern</photoshop:City>"
                                         "<photoshop:Deep>" + testsupport::nestedXml("rdf:li", c.Nesting, c.Inner)
                                         + "</photoshop:Deep></rdf:Description>");
        pugi::xml_document document;
        // The packet has to parse, so that a refusal by ReadXmp can only come from its depth. The
        // measured depth is then checked against the table, which would catch a wrong count of
        // levels here before the reader is blamed.
        ASSERT_TRUE(document.load_buffer(packet.constData(), size_t(packet.size())));
        ASSERT_EQ(platform::xmlDepth(document) <= platform::MaxXmlDepth, c.Read);
        TimageData record;
        EXPECT_EQ(record.ReadXmp(packet, srcXmp), c.Read);
        EXPECT_EQ(SourceText(record, fiCity, srcXmp), c.Read ? QStringLiteral("Bern") : QString());
    }
}

// The numbers and dates of a packet read the same whether their text is
// plain ASCII, padded with spaces of any kind or split by a comment, as an
// element or as an attribute (which is taken untrimmed).
TEST(XmpReader, NumbersAndDatesReadAlikeWhateverSurroundsThem)
{
    // The byte escapes stand in literals of their own, because a hexadecimal escape would take in
    // the digits that follow it. Plain spaces around an attribute still give 120, but a space
    // outside ASCII before it leaves no altitude, and neither does a byte that is not valid UTF-8.
    const struct {
        const char *Altitude, *Date;
        bool Attribute;
        double Expected; // the altitude; NoAltitude when it is none
    } cases[] = {
        {"1200/10", "2020-05-01T12:00:00", false, 120},
        {"  1200/10\n ", " 2020-05-01T12:00:00\t", false, 120},
        {"\xC2\xA0" "1200/10\xE3\x80\x80", "\xC2\xA0" "2020-05-01T12:00:00\xC2\xA0", false, 120},
        {"12<!-- cut -->00/10", "2020-05-01<!-- cut -->T12:00:00", false, 120},
        {"1200/10", "2020-05-01T12:00:00", true, 120},
        {" 1200/10 ", "2020-05-01T12:00:00", true, 120},
        {"\xC2\xA0" "1200/10", "2020-05-01T12:00:00", true, NoAltitude},
        {"\xFF" "1200/10", "2020-05-01T12:00:00", false, NoAltitude},
    };
    // No EXIF date is added to these records, so there is nothing to derive an offset from and the
    // date stays at 12:00 as written.
    const TDateTime expectedDate = testsupport::EncodeDateTime(2020, 5, 1, 12, 0, 0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Altitude);
        const QByteArray altitude(c.Altitude), date(c.Date);
        const QByteArray description =
            c.Attribute ? "<rdf:Description xmlns:exif='e' exif:GPSAltitude='" + altitude
                              + "' exif:DateTimeOriginal='" + date + "'/>"
                        : "<rdf:Description xmlns:exif='e'><exif:GPSAltitude>" + altitude + "</exif:GPSAltitude><exif:DateTimeOriginal>" + date
                              + "</exif:DateTimeOriginal></rdf:Description>";
        const QByteArray packet = Packet(description);
        AddSeed(packet);
        TimageData record;
        ASSERT_TRUE(record.ReadXmp(packet, srcXmp));
        const TVariant value = record.GetItemSourceValue(fiAltitude, srcXmp);
        // Having no altitude may show as no value at all or as a number that counts as unset, and
        // either is accepted.
        if (c.Expected == NoAltitude)
            EXPECT_TRUE(value.IsNull() || !IsAltitudeSet(ImageDataVariantNumber(value)));
        else
            EXPECT_NEAR(ImageDataVariantNumber(value), c.Expected, 1e-9);
        // The date is checked in every case, also where the altitude cannot be read: one bad value
        // must not cost the others in the packet.
        EXPECT_NEAR(record.GetItemSourceValue(fiTakenDate, srcXmp).AsDouble(), expectedDate, platform::OneMillisecond);
    }
}
