// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageInfoFields.h"
#include "platform/IniFile.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks a set of info fields: its order, visibility, groups and widths, and how these survive the
// binary form, an INI file and assignment. Blob turns a set into bytes, Load reads bytes into a
// set, and Entry builds one field's record by hand for layouts that Blob does not write. Two sets
// are compared through their blobs, which covers what is saved in one step.
QByteArray Blob(const TImageInfoFields &fields)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    fields.SaveToStream(buffer);
    return buffer.data();
}

// The last argument supplies the thumbnail flag for blobs too old to hold one. QBuffer needs a
// byte array it may modify, hence the local copy, which must outlive the buffer.
void Load(TImageInfoFields &fields, const QByteArray &blob, bool defaultShowThumbnail = false)
{
    QByteArray data = blob;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    fields.LoadFromStream(buffer, defaultShowThumbnail);
}

// An entry takes 7 bytes: the persistent number, two flags and a 4-byte width.
QByteArray Entry(int fieldId, bool visible, bool groupStart, int32_t width)
{
    QByteArray e;
    e += char(GetFieldPersistentNumber(fieldId));
    e += char(visible);
    e += char(groupStart);
    e += QByteArray(reinterpret_cast<const char *>(&width), 4); // little-endian host
    return e;
}

} // namespace

TEST(ImageInfoFields, NewSetRoundTripsAndBlobLayout)
{
    TImageInfoFields fields;
    const QByteArray blob = Blob(fields);
    // Two header bytes, 58 entries of 7 and 6 closing bytes make 414.
    ASSERT_EQ(blob.size(), 2 + 7 * 58 + 6);
    EXPECT_EQ(blob[0], 3);
    EXPECT_EQ(blob[1], 58);
    // Plain char may be signed, so without the cast a number above 127 would compare as negative.
    EXPECT_EQ(uint8_t(blob[2]), GetFieldPersistentNumber(1));

    TImageInfoFields loaded;
    // Changed first, so that a load which did nothing could not pass for one that restored the
    // defaults.
    loaded.MoveField(fiCity, 0);
    loaded.SetFieldWidth(0, 99);
    Load(loaded, blob);
    for (int i = 0; i < 58; ++i)
        EXPECT_EQ(loaded.GetField(i)->GetFieldId(), i + 1);
    EXPECT_EQ(loaded.GetVisibleCount(), 0);
    EXPECT_EQ(loaded.GetVisibleField(0), nullptr);
    EXPECT_EQ(loaded.GetGroupCount(), 1);
    EXPECT_EQ(loaded.GetNameColumnWidth(), -1);
    EXPECT_FALSE(loaded.IsEnabled());

    // A changed set comes back the same.
    fields.MoveField(fiCity, 0);
    fields.MoveField(fiCaption, 1);
    fields.SetFieldVisible(fiCaption, true);
    fields.SetFieldVisible(fiCity, true);
    fields.SetFieldVisible(fiRating, true);
    fields.SetFieldGroupStart(fiCity, true);
    fields.SetFieldGroupStart(fiRating, true);
    fields.SetFieldWidth(fiCity, 120);
    fields.SetFieldWidth(0, 250);
    fields.SetEnabled(true);
    fields.SetShowThumbnail(true);
    // City, Caption and Rating are visible in that order. City and Rating start groups, but City
    // opens the first group anyway, so there are 2 and not 3.
    EXPECT_EQ(fields.GetGroupCount(), 2) << "the first visible field's group start does not count";
    Load(loaded, Blob(fields));
    EXPECT_EQ(Blob(loaded), Blob(fields));
    EXPECT_EQ(loaded.GetVisibleField(1)->GetFieldId(), fiCaption);
    EXPECT_EQ(loaded.FindField(fiCity)->Width, 120);
}

TEST(ImageInfoFields, OlderAndDamagedBlobs)
{
    // Version 1: entries only; unknown persistent number 15 is skipped.
    QByteArray v1;
    v1 += char(1);
    v1 += char(3);
    v1 += Entry(fiKeywords, true, false, 40);
    // The unknown entry has the full 7 bytes; skipping fewer would misalign the City entry after
    // it.
    v1 += QByteArray(1, char(15)) + QByteArray(6, char(1));
    v1 += Entry(fiCity, true, true, 50);
    TImageInfoFields fields;
    fields.SetFieldWidth(0, 77);
    Load(fields, v1, true);
    EXPECT_EQ(fields.GetField(0)->GetFieldId(), fiKeywords);
    // The skipped entry still uses up its position: City lands at 2, its index in the blob, not at
    // 1.
    EXPECT_EQ(fields.GetField(2)->GetFieldId(), fiCity);
    EXPECT_EQ(fields.GetVisibleCount(), 2);
    // The 77 set before loading is gone, since a blob without a name column width resets it to -1.
    EXPECT_EQ(fields.GetNameColumnWidth(), -1);
    EXPECT_TRUE(fields.IsEnabled());
    EXPECT_TRUE(fields.GetShowThumbnail());

    // Cut short: what was applied stays, the flags are not touched.
    TImageInfoFields cut;
    // These 12 bytes hold the header, the whole Keywords entry and 3 bytes of the next, which ends
    // before its width.
    Load(cut, Blob(fields).left(2 + 7 + 3));
    EXPECT_EQ(cut.GetField(0)->GetFieldId(), fiKeywords);
    EXPECT_FALSE(cut.IsEnabled());
    EXPECT_EQ(cut.GetCount(), 58);
}

TEST(ImageInfoFields, AssignCaptionsAndIni)
{
    TImageInfoFields source, target;
    source.MoveField(fiCountry, 0);
    source.SetFieldVisible(fiCountry, true);
    source.SetFieldWidth(fiCountry, 300);
    source.SetEnabled(true);
    target.SetFieldWidth(fiCountry, 10);
    target.Assign(source);
    EXPECT_EQ(target.GetField(0)->GetFieldId(), fiCountry);
    EXPECT_TRUE(target.FindField(fiCountry)->Visible);
    // Assign takes over order, visibility and the enabled state, but the target keeps its own
    // widths: 10 here, not the source's 300. Reset below spares them too.
    EXPECT_EQ(target.FindField(fiCountry)->Width, 10);
    EXPECT_TRUE(target.IsEnabled());

    // The last valid position is 57.
    target.MoveField(fiCountry, 58); // out of range: ignored
    EXPECT_EQ(target.GetField(0)->GetFieldId(), fiCountry);
    target.Reset();
    EXPECT_EQ(target.GetField(0)->GetFieldId(), 1);
    EXPECT_EQ(target.FindField(fiCountry)->Width, 10);

    TImageInfoField *field = target.FindField(fiCity);
    EXPECT_FALSE(field->GetCaption().isEmpty());
    target.SetCaptionsFixed(true);
    EXPECT_TRUE(field->IsCaptionFixed());
    EXPECT_EQ(field->GetCaption(), GetFieldCaption(fiCity));
    target.SetCaptionsFixed(false);
    EXPECT_FALSE(field->IsCaptionFixed());

    QTemporaryDir dir;
    platform::IniFile ini(dir.filePath(QStringLiteral("config.ini")));
    // The source still has its moved, visible, 300 wide field, so an INI load that changed nothing
    // would give a different blob.
    source.SaveToIni(ini, QStringLiteral("Columns"), QStringLiteral("Fields"));
    TImageInfoFields fromIni;
    fromIni.LoadFromIni(ini, QStringLiteral("Columns"), QStringLiteral("Fields"));
    EXPECT_EQ(Blob(fromIni), Blob(source));
}
