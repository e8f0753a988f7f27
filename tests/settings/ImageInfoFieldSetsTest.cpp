// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ImageInfoFieldSets.h"

#include "TestSupport.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageInfoFields.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

namespace {

// Checks the default field selections for the list, thumbnail and hint displays, the binary form
// of a tag list, and the named field sets kept in an ini file. The helpers reduce a field
// collection to its visible ids in display order and a tag list to its bytes, so that order is
// part of what is compared. The named-set test is one sequence on a single file: later steps rely
// on the sets stored, replaced or selected by earlier ones.
QList<int> VisibleIds(const TImageInfoFields &fields)
{
    QList<int> ids;
    for (int i = 0; i < fields.GetCount(); ++i)
        if (fields.GetField(i)->Visible)
            ids.append(fields.GetField(i)->GetFieldId());
    return ids;
}

// data() returns the whole buffer whatever the stream position, so there is no need to seek back
// after writing.
QByteArray Blob(const TTagList &list)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    WriteTagListToStream(buffer, list);
    return buffer.data();
}

TEST(ImageInfoFieldSets, DefaultFieldSets)
{
    TImageInfoFields list, thumbnail, hint, thumbnailHint, mapHint;
    hint.MoveField(fiCaption, 0); // whatever came before is reset
    SetDefaultImageInfoFields(list, thumbnail, hint, thumbnailHint, mapHint);
    EXPECT_EQ(VisibleIds(list).size(), 58);
    EXPECT_EQ(VisibleIds(thumbnail), (QList<int>{14, 21, 22, 23, 24, 25, 40}));
    const QList<int> hints{40, 7, 5, 8, 9, 12, 1, 2, 13, 3, 4};
    EXPECT_EQ(VisibleIds(hint), hints);
    EXPECT_EQ(VisibleIds(thumbnailHint), hints);
    EXPECT_EQ(VisibleIds(mapHint), (QList<int>{40, 24, 7, 5, 8, 9}));
    // Hidden fields follow in id order.
    EXPECT_EQ(mapHint.GetField(6)->GetFieldId(), 1);
    // The six visible fields take positions 0 to 5, and the hidden ones follow from id 1 upwards,
    // so the last of the 58 positions holds id 58.
    EXPECT_EQ(mapHint.GetField(57)->GetFieldId(), 58);
    EXPECT_TRUE(hint.IsEnabled() && hint.GetShowThumbnail());
    EXPECT_TRUE(thumbnailHint.IsEnabled() && !thumbnailHint.GetShowThumbnail());
    EXPECT_TRUE(mapHint.IsEnabled());
}

TEST(ImageInfoFieldSets, TagListBlob)
{
    const TTagList list{{"EXIF", true}, {"GPSLatitude", false}, {"XMP", true}};
    const QByteArray blob = Blob(list);
    // The blob is a version number, the count and names of the entries marked true, then the count
    // and names of the others. XMP therefore moves ahead of GPSLatitude, and mixed order does not
    // survive a round trip.
    EXPECT_EQ(blob.toHex(), QByteArray("01000000" "02000000" "0400000045584946" "03000000584d50"
                                       "01000000" "0b000000475053" "4c61746974756465"));
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/taglist/three"), blob);
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/taglist/groups-only"),
                           Blob({{"IPTC", true}}));

    // The first 23 bytes are the version, the count and the two marked names (4 + 4 + 8 + 7); four
    // zero bytes after them make a valid empty second part. Counts and lengths that are negative
    // or larger than the remaining bytes have to be refused.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool ok;
        TTagList expected;
    } cases[] = {
        {"whole", blob, true, {{"EXIF", true}, {"XMP", true}, {"GPSLatitude", false}}},
        {"no tags", blob.left(23) + QByteArray(4, '\0'), true, {{"EXIF", true}, {"XMP", true}}},
        {"cut in a name", blob.left(blob.size() - 3), false, {{"EXIF", true}, {"XMP", true}}},
        {"count beyond the bytes", QByteArray::fromHex("01000000ffffff7f04000000"), false, {}},
        {"negative count", QByteArray::fromHex("01000000feffffff"), false, {}},
        {"length beyond the bytes", QByteArray::fromHex("0100000001000000ffffff7f41"), false, {}},
        {"only a version", QByteArray::fromHex("01000000"), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Reading appends to the list it is given, so the earlier entry must survive. On failure
        // the names read up to the damage stay in the list, and only the return value tells the
        // difference.
        const TTagList before{{"kept", false}};
        TTagList read = before;
        EXPECT_EQ(ReadTagListFromStream(buffer, read), c.ok);
        EXPECT_EQ(read, before + c.expected);
    }
}

TEST(ImageInfoFieldSets, NamedSetsInImageInfoIni)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ImageInfo.ini"));
    TImageInfoFieldSets sets(file);
    EXPECT_EQ(sets.GetImageInfoFieldSetCount(), 0);

    const QString zurich = QStringLiteral("Zürich Ø");
    const TTagList gps{{"GPS", true}, {"GPSLatitude", false}};
    sets.SaveImageInfoFieldSet(zurich, gps);
    sets.SaveImageInfoFieldSet(QStringLiteral("b"), {{"EXIF", true}});
    sets.SaveImageInfoFieldSet(QStringLiteral("A"), {{"EXIF", true}});
    // The names come back sorted without regard to case, not in the order they were saved; by
    // character code "b" would come after "Zürich Ø".
    EXPECT_EQ(sets.ImageInfoFieldSetNames(), (QStringList{QStringLiteral("A"), QStringLiteral("b"), zurich}));
    EXPECT_TRUE(testsupport::readFile(file).contains(zurich.toUtf8()));

    // Equal to two stored lists: the first in name order; markers are not compared.
    sets.SetImageInfoCustomFields({{"EXIF", false}});
    // Both "A" and "b" hold EXIF at this point, so the match is ambiguous and the first name wins,
    // even though the marker differs.
    EXPECT_EQ(sets.ImageInfoFieldSetName, QStringLiteral("A"));
    sets.SetImageInfoCustomFields({{"GPSLatitude", false}, {"GPS", true}});
    EXPECT_TRUE(sets.ImageInfoFieldSetName.isEmpty()) << "order matters";

    // A longer list replaced by a shorter one leaves none of its chunks behind.
    TTagList many;
    // Two hundred tags make the stored value long enough to be split over several numbered keys.
    for (int i = 0; i < 200; ++i)
        many.append({"Tag" + QByteArray::number(i), false});
    sets.SaveImageInfoFieldSet(QStringLiteral("b"), many);
    // Set names ignore case, so this overwrites "b", and the name keeps its old spelling.
    sets.SaveImageInfoFieldSet(QStringLiteral("B"), gps);
    EXPECT_FALSE(platform::IniFile(file).ValueExists(QStringLiteral("b"), QStringLiteral("Data_2")));

    // A second object built from the path sees only what the saves above have already written to
    // disk. Index 3 is one past the last of the three sets and gives an empty name.
    const TImageInfoFieldSets reread(file);
    EXPECT_EQ(reread.GetImageInfoFieldSetName(2), zurich);
    EXPECT_EQ(reread.GetImageInfoFieldSetName(3), QString());
    TTagList read;
    reread.LoadImageInfoFieldSet(zurich, read);
    EXPECT_EQ(read, gps);

    sets.SelectImageInfoFieldSet(QStringLiteral("b"));
    EXPECT_EQ(sets.ImageInfoCustomFields, gps);
    EXPECT_EQ(sets.ImageInfoFieldSetName, QStringLiteral("b"));

    sets.DeleteImageInfoFieldSet(zurich);
    EXPECT_EQ(sets.GetImageInfoFieldSetCount(), 2);
    // read still holds the tags from the earlier load, so loading a set that no longer exists has
    // to clear the list.
    sets.LoadImageInfoFieldSet(zurich, read);
    EXPECT_TRUE(read.isEmpty());
}

} // namespace
