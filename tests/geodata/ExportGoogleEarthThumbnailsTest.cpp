// SPDX-License-Identifier: GPL-3.0-or-later
#include "geodata/ExportGoogleEarthThumbnails.h"

#include "TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::Le32;

// Checks how the list of exported thumbnails is written, read back and searched, and which names a
// thumbnail may carry. Small helpers build the expected bytes by hand from little-endian integers,
// doubles and length-prefixed texts, so the layout is pinned down and not merely shown to survive
// a round trip. Three of the list tests also write their input, good or damaged, as seed files.
// The remaining tests cover lookup by file name, random names and the filter for plain names.
QByteArray Le64(quint64 value)
{
    return Le32(quint32(value)) + Le32(quint32(value >> 32));
}

QByteArray Double(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Le64(bits);
}

QByteArray Text(const QByteArray &text)
{
    return Le32(quint32(text.size())) + text;
}

TExportGoogleEarthThumbnailInfo Info(const QByteArray &image, const QByteArray &thumbnail)
{
    TExportGoogleEarthThumbnailInfo info;
    info.ImageName = image;
    info.ThumbnailName = thumbnail;
    // Needs more than 32 bits: the low word is 0x23456789 and the high word 1, so losing the upper
    // half shows up in the byte comparison.
    info.FileSize = 0x123456789;
    info.FileDate = 45000.5;
    info.ThumbnailSize = 160;
    info.ThumbnailQuality = 80;
    info.Width = 160;
    info.Height = 120;
    info.MarkerSize = 48;
    return info;
}

// The directory macro must expand to a string literal, as it is joined to the path at compile
// time.
void WriteThumbnailCacheSeed(const QString &name, const QByteArray &bytes)
{
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/kmzcache/") + name, bytes);
}

TEST(ExportThumbnailCache, EntriesAreStoredInTheirVersionFourLayout)
{
    TExportGoogleEarthThumbnailInfoList list;
    list.Add(Info("IMG_1.CR2", "b0x9k2m3n4p5.jpg"));
    list.Add(Info("Café.jpg", "ppppqqqqrrrr.jpg"));
    const QByteArray bytes = list.SaveToBytes();
    // The entry takes 70 bytes: 1 for the version, 4+9 and 4+16 for the names, 8+8 for size and
    // date, and five numbers of 4 each.
    const QByteArray first = QByteArray(1, '\x04') + Text("IMG_1.CR2") + Text("b0x9k2m3n4p5.jpg") + Le64(0x123456789)
                             + Double(45000.5) + Le32(160) + Le32(80) + Le32(160) + Le32(120) + Le32(48);
    // The five header bytes are a version of 1 and the count 2. The explicit length 5 is needed
    // because the literal contains zero bytes, where a plain conversion would stop.
    EXPECT_EQ(bytes.left(5 + first.size()), QByteArray("\x01\x02\0\0\0", 5) + first);
    WriteThumbnailCacheSeed(QStringLiteral("two_entries"), bytes);

    TExportGoogleEarthThumbnailInfoList read;
    ASSERT_TRUE(read.LoadFromBytes(bytes));
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetItem(1).ImageName, QByteArray("Café.jpg"));
    EXPECT_EQ(read.SaveToBytes(), bytes);
    EXPECT_EQ(read.Find("CAFÉ.JPG"), read.Find("café.jpg"));
    // Without this check the comparison above would also pass if both lookups found nothing.
    EXPECT_NE(read.Find("café.jpg"), nullptr);
}

// Versions 1 to 3 lack the image name (the thumbnail's name stands for it),
// and 1 and 2 lack later fields, which read as 0.
TEST(ExportThumbnailCache, OlderEntryVersionsAreRead)
{
    const struct {
        char version;
        QByteArray tail;
        int width, height, markerSize;
    } cases[] = {
        {1, {}, 0, 0, 0},
        {2, Le32(64) + Le32(48), 64, 48, 0},
        {3, Le32(64) + Le32(48) + Le32(32), 64, 48, 32},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.version));
        // The version is a char, so it adds exactly one byte. The tail holds only what that
        // version appends: nothing for 1, width and height for 2, the marker size as well for 3.
        const QByteArray bytes = QByteArray("\x01\x01\0\0\0", 5) + c.version + Text("a.jpg") + Le64(1000)
                                 + Double(45000.25) + Le32(160) + Le32(75) + c.tail;
        WriteThumbnailCacheSeed(QStringLiteral("version_%1").arg(int(c.version)), bytes);
        TExportGoogleEarthThumbnailInfoList list;
        ASSERT_TRUE(list.LoadFromBytes(bytes));
        ASSERT_EQ(list.GetCount(), 1);
        const TExportGoogleEarthThumbnailInfo &info = list.GetItem(0);
        EXPECT_EQ(info.ImageName, "a.jpg");
        EXPECT_EQ(info.ThumbnailName, "a.jpg");
        EXPECT_EQ(info.FileSize, 1000);
        EXPECT_EQ(info.FileDate, 45000.25);
        EXPECT_EQ(info.ThumbnailQuality, 75);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.MarkerSize, c.markerSize);
    }
}

TEST(ExportThumbnailCache, DamagedBytesLeaveTheListEmpty)
{
    TExportGoogleEarthThumbnailInfoList valid;
    valid.Add(Info("a.jpg", "aaaaaaaaaaaa.jpg"));
    valid.Add(Info("b.jpg", "bbbbbbbbbbbb.jpg"));
    const QByteArray whole = valid.SaveToBytes();
    // Skips the header of one version byte and four count bytes, so the cases can put their own
    // header before intact entries.
    const QByteArray entry = whole.mid(5);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"count cut short", whole.left(3)},
        {"more entries than bytes", QByteArray("\x01\xff\xff\xff\x7f", 5) + entry},
        {"negative count", QByteArray("\x01\xff\xff\xff\xff", 5) + entry},
        {"name longer than the rest", QByteArray("\x01\x01\0\0\0\x04", 6) + Le32(0x7fffffff) + entry.mid(5)},
        {"entry version 0", QByteArray("\x01\x01\0\0\0\x00", 6) + entry.mid(1)},
        {"entry version 5", QByteArray("\x01\x01\0\0\0\x05", 6) + entry.mid(1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the element's address, which works only because the loop binds by
        // reference; a copy would not lie inside the array.
        WriteThumbnailCacheSeed(QStringLiteral("damaged_%1").arg(&c - cases), c.bytes);
        TExportGoogleEarthThumbnailInfoList list;
        // Something must be in the list beforehand, to show that a failed load drops old entries
        // as well as the new ones.
        list.Add(Info("left.jpg", "over"));
        EXPECT_FALSE(list.LoadFromBytes(c.bytes));
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.Find("left.jpg"), nullptr);
    }
    // Each cut keeps the full header, which still promises two entries. The first entry takes 66
    // bytes, so a cut at 71 leaves it complete, and even then it must not stay in the list.
    for (qsizetype cut = 5; cut < whole.size(); ++cut) {
        TExportGoogleEarthThumbnailInfoList list;
        EXPECT_FALSE(list.LoadFromBytes(whole.left(cut))) << cut;
        EXPECT_EQ(list.GetCount(), 0) << cut;
    }
}

TEST(ExportThumbnailCache, FindOrAddKeysByFileNameIgnoringCase)
{
    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath("one/a.jpg"), "12345");
    testsupport::writeFile(dir.filePath("two/A.JPG"), "1234567");
    TExportGoogleEarthThumbnailInfoList list;
    TExportGoogleEarthThumbnailInfo *first = list.FindOrAdd(dir.filePath("one/a.jpg"), 160, 80, 48, "x.jpg");
    EXPECT_EQ(first->FileSize, 5);
    EXPECT_GT(first->FileDate, 0);
    EXPECT_EQ(first->ImageName, "a.jpg");
    // Directory and letter case do not count, so the second file meets the first one's entry,
    // though its size and the requested thumbnail settings differ.
    EXPECT_EQ(list.FindOrAdd(dir.filePath("two/A.JPG"), 100, 70, 48, "y.jpg"), first);
    EXPECT_EQ(list.GetCount(), 1);
    TExportGoogleEarthThumbnailInfo *missing = list.FindOrAdd(dir.filePath("gone.jpg"), 160, 80, 48, {});
    // A file that does not exist still gets an entry, marked by size -1 and date 0.
    EXPECT_EQ(missing->FileSize, -1);
    EXPECT_EQ(missing->FileDate, 0);
}

TEST(ExportThumbnailNames, RandomNamesUseTheirAlphabetAndAreNotReused)
{
    QRandomGenerator random(7);
    // Ten digits and the 23 letters from b to x make the 33 characters counted below.
    static const QRegularExpression alphabet(QStringLiteral("^[0-9b-x]{12}$"));
    QSet<QChar> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QString::fromLatin1(MakeRandomName(random));
        ASSERT_TRUE(alphabet.match(name).hasMatch()) << name.toStdString();
        for (const QChar c : name)
            seen.insert(c);
    }
    // 12000 characters are drawn, about 360 for each possible one, and the fixed seed makes the
    // outcome repeatable.
    EXPECT_EQ(seen.size(), 33) << "every one of the 33 characters occurs";

    const QByteArray first = TExportRandomNames(42).Next();
    TExportRandomNames names(42);
    // The same seed would give the same first name again, so only the reservation can prevent it.
    // Upper case shows that reserved names are compared without regard to case.
    names.Reserve(first.toUpper());
    const QByteArray next = names.Next();
    EXPECT_NE(next, first);
    EXPECT_NE(names.Next(), next);
}

TEST(ExportThumbnailNames, OnlyPlainNamesComeFromACache)
{
    for (const QByteArray name : {"b0x9k2m3n4p5.jpg", "IMG 1.jpg", "Café.jpg"})
        EXPECT_TRUE(IsPlainExportFileName(name)) << name.constData();
    for (const QByteArray name : {"", ".", "..", "../x.jpg", "a/b.jpg", "a\\b.jpg", "x\".jpg", "<b>.jpg", "a\nb"})
        EXPECT_FALSE(IsPlainExportFileName(name)) << name.constData();
}

} // namespace
