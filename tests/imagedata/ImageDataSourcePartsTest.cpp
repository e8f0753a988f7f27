// SPDX-License-Identifier: GPL-3.0-or-later
// What each source gave of the position and the date offsets, and the
// persons and community users, are kept apart from the record and only for
// the records that have them: every answer stays the same through reads,
// Assign, Clear and edits, whether a record has them or not.
#include "imagedata/ImageData.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Everything a record answers about the kept parts.
struct TPartAnswers {
    // The point answers come first, then the record's offsets, one taken offset for each source
    // and, last, two numbers for each person. The length therefore grows with the person count,
    // and a lost person shows as a difference in size as well as in values.
    std::vector<double> Numbers;
    // The order matters, because the Assign test takes entries out by index. Each source fills
    // three places, with its direction flag at 3 * source + 2, and four flags of the whole record
    // follow. With five sources that makes 19 entries, and the direction reference sits at index
    // 15.
    std::vector<int> Flags;
    std::vector<QString> Texts;

    static TPartAnswers Of(TimageData &record)
    {
        TPartAnswers answers;
        for (int point = 0; point < 2; ++point) {
            answers.Numbers.push_back(record.GetOriginalLatitude(point));
            answers.Numbers.push_back(record.GetOriginalLongitude(point));
        }
        answers.Numbers.push_back(record.GetOriginalTakenDateOffset());
        answers.Numbers.push_back(record.GetOriginalCreatedDateOffset());
        answers.Numbers.push_back(record.GetOriginalReleaseDateOffset());
        for (int source = 0; source < ImageDataSourceCount; ++source) {
            answers.Numbers.push_back(record.GetSourceTakenDateOffset(source));
            // The direction has to stay third in this list. The Assign test erases it at 3 *
            // source + 2, so another field here needs a new stride there too.
            for (int fieldId : {fiCreatedDate, fiReleaseDate, fiGpsDirection})
                answers.Flags.push_back(record.IsChangedFromSource(fieldId, source));
        }
        // Four flags close the list, and this one is found as size() - 4. A flag pushed after it
        // would move it and make the Assign test compare the wrong entry.
        answers.Flags.push_back(record.GetOriginalDirectionRef());
        answers.Flags.push_back(record.GetPersonCount());
        answers.Flags.push_back(record.HasWuroImageIds());
        answers.Flags.push_back(record.HasMaveloImageIds());
        for (int i = 0; i < record.GetPersonCount(); ++i) {
            // GetPerson gives an optional, which is empty for an index past the count. The loop
            // bound is what makes the dereference valid.
            const TImageDataPerson person = *record.GetPerson(i);
            answers.Texts.push_back(person.GetName());
            answers.Numbers.push_back(person.GetLeft(1));
            answers.Numbers.push_back(person.GetWidth(1));
        }
        // The point lies inside the packet's rectangle for Anna, which spans 0.1 to 0.4 across and
        // 0.2 to 0.6 down. Ben starts at 0.5 and Carl at 0.6, so neither holds it.
        answers.Texts.push_back(record.GetPeopleAt(0.25, 0.25, 1));
        return answers;
    }
    // Doubles are compared exactly, without a tolerance. A part that is copied must come back bit
    // for bit, not recomputed.
    friend bool operator==(const TPartAnswers &, const TPartAnswers &) = default;
};

// An XMP packet with persons, foreign keys and a position, as a read gives them.
const QByteArray PeoplePacket = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                                "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                                "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                                R"(<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'
   xmlns:MPRI='http://ns.microsoft.com/photo/1.2/t/RegionInfo#'
   xmlns:MPReg='http://ns.microsoft.com/photo/1.2/t/Region#' xmlns:lodestamp='http://ns.example/lodestamp/'
   xmlns:lr='http://ns.adobe.com/lightroom/1.0/'>
  <exif:GPSLatitude>48,30.5N</exif:GPSLatitude>
  <exif:GPSLongitude>12.25W</exif:GPSLongitude>
  <exif:GPSImgDirectionRef>M</exif:GPSImgDirectionRef>
  <exif:DateTimeOriginal>2020-05-01T10:00:00+02:00</exif:DateTimeOriginal>
  <MPRI:Regions><rdf:Bag>
   <rdf:li MPReg:PersonDisplayName='Anna' MPReg:Rectangle='0.1, 0.2, 0.3, 0.4'/>
   <rdf:li MPReg:PersonDisplayName='anna' MPReg:Rectangle='0.1, 0.2, 0.3, 0.4'/>
   <rdf:li MPReg:PersonDisplayName='Ben' MPReg:Rectangle='0.5, 0.5, 0.1, 0.1'/>
  </rdf:Bag></MPRI:Regions>
  <lr:hierarchicalSubject><rdf:Bag><rdf:li>A|B</rdf:li></rdf:Bag></lr:hierarchicalSubject>
  <lodestamp:ForeignKeys><rdf:Bag><rdf:li>wuro alice:123</rdf:li><rdf:li>mavelo 77</rdf:li></rdf:Bag></lodestamp:ForeignKeys>
 </rdf:Description>)"
                                "\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";

// One way to fill a record, with the name that a failure prints through SCOPED_TRACE. Read runs
// inside RefreshWith, so it must fill the record it is handed and not one it captured.
struct TPartsCase {
    const char *Name;
    std::function<void(TimageData &)> Read;
};

const std::vector<TPartsCase> &PartsCases()
{
    // Order is part of the contract: the tests take front() as the read that gives nothing and
    // back() as the one that fills all the parts. New cases belong between the two.
    static const std::vector<TPartsCase> cases = {
        {"nothing", [](TimageData &) {}},
        {"the camera's position",
         [](TimageData &record) {
             record.SetSourcePosition(srcExif, 0, 46.5, 7.25);
             record.SetSourceDirectionRef(srcExif, 'T');
         }},
        {"positions of three sources and a destination",
         [](TimageData &record) {
             record.SetSourcePosition(srcExif, 0, 46.5, 7.25);
             record.SetSourcePosition(srcXmp, 0, -33.75, 151.5);
             // Point 1 is the destination and point 0 the position. The sidecar gives just the
             // destination here, so the sources differ in which points they have.
             record.SetSourcePosition(srcSidecarXmp, 1, 10, -20);
             record.SetSourceDirectionRef(srcXmp, 'M');
         }},
        {"offsets only",
         [](TimageData &record) {
             // Offsets are parts of a day, so 2.0 / 24 is two hours ahead and -5.0 / 24 five hours
             // behind. The value 1000 marks an offset that the source did not give.
             record.SetSourceOffsets(srcExif, 2.0 / 24, 1000, 1000);
             record.SetSourceOffsets(srcIptc, 1000, -5.0 / 24, 3.0 / 24);
         }},
        {"a source that gave the unset values",
         [](TimageData &record) {
             // The source is set explicitly, but to the values that stand for nothing given. Its
             // answers must survive Assign and a second read just like real ones.
             record.SetSourcePosition(srcExif, 0, 1000, 1000);
             record.SetSourceOffsets(srcExif, 1000, 1000, 1000);
             record.SetSourceDirectionRef(srcExif, 0);
         }},
        {"persons and users",
         [](TimageData &record) {
             // Carl is added before the packet is read, so the persons come from two ways of
             // adding. The packet then brings Anna and anna with the same rectangle, a pair for
             // RemoveDuplicatePersons to decide on.
             record.AddPerson(TImageDataPerson(QStringLiteral("Carl"), 0.6, 0.6, 0.2, 0.2));
             EXPECT_TRUE(record.ReadXmp(PeoplePacket, srcXmp));
             record.RemoveDuplicatePersons();
         }},
        {"everything",
         [](TimageData &record) {
             // The parts are spread over sources on purpose: position and offsets in the XMP, a
             // direction reference in the IPTC, and the packet's own values in the sidecar. As the
             // target of Assign, this record has something to be replaced in each kept part.
             record.SetSourcePosition(srcXmp, 0, 1.5, 2.5);
             record.SetSourceOffsets(srcXmp, 1.0 / 24, 1.0 / 24, 1.0 / 24);
             record.SetSourceDirectionRef(srcIptc, 'T');
             EXPECT_TRUE(record.ReadXmp(PeoplePacket, srcSidecarXmp));
         }},
    };
    return cases;
}

void ReadWith(TimageData &record, const std::function<void(TimageData &)> &fill)
{
    // ASSERT_TRUE leaves this helper on a failure but not the test that called it. The test goes
    // on with whatever the record then holds, so later failures may only follow from this one.
    ASSERT_TRUE(record.RefreshWith(
        [&](TimageData &read) {
            fill(read);
            // The fills have no result of their own, so the read always counts as successful. A
            // packet that can't be read is reported by the EXPECT_TRUE inside the fill.
            return true;
        },
        false));
}

} // namespace

// The 285 bytes are 5 * 57: for each source two points of two doubles (32), three offsets (24) and
// one byte for the reference. sizeof counts nothing on the heap, so parts held behind a pointer
// cost the record just that pointer.
TEST(ImageDataSourceParts, ARecordWithoutThemKeepsNoRoomForThem)
{
    // Five sources' positions, offsets and direction references (285 bytes)
    // and the persons and users (120 bytes) are no longer in every record.
    EXPECT_LE(sizeof(TimageData), 560u);
}

TEST(ImageDataSourceParts, AnswersStayThroughAssignAndClear)
{
    for (const TPartsCase &origin : PartsCases()) {
        SCOPED_TRACE(origin.Name);
        TimageData record;
        ReadWith(record, origin.Read);
        // Taken before any Assign, this serves three times: as the expected copy, as proof that
        // edits of a copy don't reach the record, and as the result a second read must give.
        const TPartAnswers read = TPartAnswers::Of(record);

        // Into a fresh record and into one holding every part of its own.
        for (const TPartsCase &target : {PartsCases().front(), PartsCases().back()}) {
            SCOPED_TRACE(target.Name);
            TimageData copy;
            ReadWith(copy, target.Read);
            // Built by the same steps as the copy, it shows what the target held before Assign and
            // gives a full comparison afterwards, including the direction answers that are erased
            // from the other one.
            TimageData reference;
            ReadWith(reference, target.Read);
            const uint8_t ownDirectionRef = reference.GetOriginalDirectionRef();
            copy.Assign(record);
            reference.Assign(record);
            TPartAnswers expected = read;
            TPartAnswers copied = TPartAnswers::Of(copy);
            // The direction references of the sources stay the target's.
            EXPECT_EQ(copied.Flags[copied.Flags.size() - 4], ownDirectionRef);
            // The reference goes before the per-source flags do. It stands behind them, so taking
            // it out leaves their indices as they were.
            copied.Flags.erase(copied.Flags.end() - 4);
            expected.Flags.erase(expected.Flags.end() - 4);
            // So does what IsChangedFromSource says of the direction.
            for (int source = ImageDataSourceCount; source-- > 0;) {
                // Running from the last source down keeps the indices right: with five sources 14,
                // 11, 8, 5 and 2 go in turn. Upwards, each erase would shift the flags still to
                // come by one.
                copied.Flags.erase(copied.Flags.begin() + 3 * source + 2);
                expected.Flags.erase(expected.Flags.begin() + 3 * source + 2);
            }
            EXPECT_EQ(copied, expected);
            EXPECT_EQ(TPartAnswers::Of(copy), TPartAnswers::Of(reference));
            // The copy stands apart: an edit of it leaves the original as read.
            copy.AddPerson(TImageDataPerson(QStringLiteral("Carl"), 0, 0, 1, 1));
            copy.SetWuroImageId("7", "carl");
            // Together with the person and the user above, this edits the persons, the users and
            // the source values. If Assign shared any of these parts instead of copying them, the
            // original's answers would change below.
            copy.SetSourcePosition(srcExif, 0, 5, 5);
            EXPECT_EQ(TPartAnswers::Of(record), read);
        }

        // A read of nothing leaves a record as one that never had them.
        TimageData empty;
        // The empty record goes through a read too and is not left as constructed, so both sides
        // of the comparison have had the same treatment.
        ReadWith(empty, PartsCases().front().Read);
        // The record still holds the parts of its first read here. Anything the new read failed to
        // drop would show as a difference from the empty one.
        ReadWith(record, PartsCases().front().Read);
        EXPECT_EQ(TPartAnswers::Of(record), TPartAnswers::Of(empty));
        // And a read again gives the same as the first.
        ReadWith(record, origin.Read);
        EXPECT_EQ(TPartAnswers::Of(record), read);
    }
}

TEST(ImageDataSourceParts, EditsOfPersonsAndUsersComeAndGo)
{
    TimageData record;
    ReadWith(record, PartsCases().front().Read);
    EXPECT_EQ(record.GetPersonCount(), 0);
    // With no persons, index 0 is already past the end and gives an empty optional, not an error.
    EXPECT_FALSE(record.GetPerson(0).has_value());
    EXPECT_EQ(record.GetPeopleAt(0.5, 0.5, 1), QString());
    record.AddPerson(TImageDataPerson(QStringLiteral("Anna"), 0.4, 0.4, 0.2, 0.2));
    EXPECT_EQ(record.GetPersonCount(), 1);
    // Anna's rectangle runs from 0.4 to 0.6 both ways, so the middle of the picture falls inside
    // it.
    EXPECT_EQ(record.GetPeopleAt(0.5, 0.5, 1), QStringLiteral("Anna"));
    record.RemoveDuplicatePersons();
    EXPECT_EQ(record.GetPersonCount(), 1);

    EXPECT_FALSE(record.HasWuroImageIds());
    // The id comes first and the user second, and the reading and deleting calls below name the
    // user alone.
    record.SetWuroImageId("42", "anna");
    EXPECT_TRUE(record.HasWuroImageIds());
    QList<QByteArray> ids;
    record.GetWuroImageIds("anna", ids);
    EXPECT_EQ(ids, QList<QByteArray>{"42"});
    record.DeleteWuroImageId("anna");
    // Deleting the last user's id must make the record answer as if it never had one, not as if it
    // had an empty list.
    EXPECT_FALSE(record.HasWuroImageIds());
    EXPECT_FALSE(record.HasMaveloImageIds());
}

TEST(ImageDataSourceParts, ANumberOutsideTheSourcesOrPointsIsRefused)
{
    TimageData record;
    // ImageDataSourceCount is the first number past the valid sources. The coordinates are
    // ordinary ones, so the index alone can cause the exception.
    EXPECT_THROW(record.SetSourcePosition(ImageDataSourceCount, 0, 1, 2), std::out_of_range);
    EXPECT_THROW(record.SetSourcePosition(srcExif, 2, 1, 2), std::out_of_range);
    // The source is a signed int, so the lower end needs its own check beside the upper one.
    EXPECT_THROW(record.SetSourceOffsets(-1, 1, 1, 1), std::out_of_range);
    EXPECT_THROW((void)record.GetSourceTakenDateOffset(ImageDataSourceCount), std::out_of_range);
    // Points are 0 and 1, which makes 2 the first one refused, for reading as for writing.
    EXPECT_THROW((void)record.GetOriginalLatitude(2), std::out_of_range);
}
