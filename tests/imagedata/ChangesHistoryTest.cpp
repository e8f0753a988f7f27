// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageDataTestSupport.h"
#include "common/TestSupport.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Numbers.h"
#include "imagedata/ChangesHistory.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using imagedatatest::MakeReadRecord;

namespace {

// Builds a record as if read from a file, with city "Bern", altitude 500, keyword "lake" and a
// taken date. The tests below rely on these values as the state that undo has to return to.
std::unique_ptr<TimageData> ReadRecord()
{
    return MakeReadRecord([](TimageData &record) {
        record.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        record.AddSourceValue(fiAltitude, srcExif, 500.0);
        record.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("lake"));
        record.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(testsupport::EncodeDateTime(2020, 5, 6, 7, 8, 9, 0)));
    });
}

// Copies the observable state of a record at one moment, so that states before and after an undo
// or redo can be compared although the record itself goes on changing.
struct TSnapshot {
    std::vector<TVariant> Values;
    QStringList Keywords;
    double Latitude[2], Longitude[2];
    double TakenShift, TakenOffset, CreatedOffset, ReleaseOffset;
    uint8_t DirectionRef;

    explicit TSnapshot(TimageData &image)
    {
        // Field ids start at 1, so Values[i] belongs to field i + 1; ExpectSame adds the 1 back in
        // its messages.
        for (int id = 1; id <= 57; ++id) {
            Values.push_back(image.GetItemValue(id));
            Keywords << image.GetLocationKeyword(id);
        }
        for (int p = 0; p < 2; ++p) {
            Latitude[p] = image.GetLatitude(p);
            Longitude[p] = image.GetLongitude(p);
        }
        TakenShift = image.GetTakenDateShift();
        TakenOffset = image.GetTakenDateOffset();
        CreatedOffset = image.GetCreatedDateOffset();
        ReleaseOffset = image.GetReleaseDateOffset();
        DirectionRef = image.GetDirectionRef();
    }
};

// Compares two snapshots field by field and goes on after a difference, so one run reports each
// field that was not restored. Both value lists have the same length because the constructor fills
// them with the same loop.
void ExpectSame(const TSnapshot &a, const TSnapshot &b)
{
    // The message also prints the kinds, since two values of different kinds can show the same
    // text.
    for (size_t i = 0; i < a.Values.size(); ++i)
        EXPECT_TRUE(SameVariantValue(a.Values[i], b.Values[i], 0))
            << "field " << i + 1 << ": " << ImageDataVariantText(a.Values[i]).toStdString() << " / "
            << ImageDataVariantText(b.Values[i]).toStdString() << " kinds " << int(a.Values[i].GetKind()) << int(b.Values[i].GetKind());
    EXPECT_EQ(a.Keywords, b.Keywords);
    for (int p = 0; p < 2; ++p) {
        // Coordinates may differ by rounding up to 1e-9, while the shifts and offsets below must
        // come back exactly.
        EXPECT_NEAR(a.Latitude[p], b.Latitude[p], 1e-9);
        EXPECT_NEAR(a.Longitude[p], b.Longitude[p], 1e-9);
    }
    EXPECT_EQ(a.TakenShift, b.TakenShift);
    EXPECT_EQ(a.TakenOffset, b.TakenOffset);
    EXPECT_EQ(a.CreatedOffset, b.CreatedOffset);
    EXPECT_EQ(a.ReleaseOffset, b.ReleaseOffset);
    EXPECT_EQ(a.DirectionRef, b.DirectionRef);
}

// Changes every kind of state the history records.
void ChangeEverything(TimageData &image)
{
    // Each value here differs from what ReadRecord supplies; an edit that repeats the read value
    // would leave nothing for undo to prove.
    image.SetPosition(false, 1, 46.5, 7.25, 80.0, 46.6, 7.3, false);
    image.SetItemValue(fiCity, QStringLiteral("Thun"));
    image.SetItemValue(fiCaption, QStringLiteral("two\r\nlines"));
    image.SetItemValue(fiKeywords, QStringLiteral("lake\r\nThun"));
    image.SetLocationKeyword(fiCity, QStringLiteral("Thun"));
    image.SetItemValue(fiAltitude, 560.0);
    image.SetItemValue(fiRating, TVariant(int32_t(4)));
    image.SetItemValue(fiReleaseDate, TVariant::FromDateTime(testsupport::EncodeDateTime(2021, 1, 1, 0, 0, 0, 0)));
    // Shifts and offsets are fractions of a day: 1.0 / 24 is one hour, and -5.5 / 24 is five and a
    // half hours behind.
    image.SetTakenDateShift(1.0 / 24);
    image.SetTakenDateOffset(2.0 / 24);
    image.SetCreatedDateOffset(-5.5 / 24);
    image.SetReleaseDateOffset(3.0 / 24);
}

} // namespace

// Runs two records through one set and compares full snapshots after undo and redo. Snapshots are
// taken outside the BeginChange and EndChange pair, so they show the settled state on each side.
TEST(ChangesHistory, UndoAndRedoRestoreEveryFieldOfEveryRecord)
{
    auto first = ReadRecord();
    auto second = ReadRecord();
    const TSnapshot before1(*first), before2(*second);
    TChangesHistory history;
    history.BeginChange();
    // A record has to be registered before it is edited, because the state at registration is the
    // one that undo restores.
    history.AddChange(first.get());
    history.AddChange(second.get());
    ChangeEverything(*first);
    ChangeEverything(*second);
    // Only the second record gets a country, so a redo that mixed up the two records would show.
    second->SetItemValue(fiCountry, QStringLiteral("Switzerland"));
    history.EndChange();
    const TSnapshot after1(*first), after2(*second);
    ASSERT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());

    // One undo takes back both records, since they were registered in the same set.
    history.Undo();
    ExpectSame(TSnapshot(*first), before1);
    ExpectSame(TSnapshot(*second), before2);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());

    history.Redo();
    ExpectSame(TSnapshot(*first), after1);
    ExpectSame(TSnapshot(*second), after2);
}

// Shows that a set is kept only if a registered record really changed, and that a set which is not
// kept leaves the redo tail alone. Altitude is used to probe the tolerance: a step of 0.004 makes
// no set, while the later edit to 500.02 does.
TEST(ChangesHistory, OnlyRealChangesMakeASet)
{
    auto changed = ReadRecord();
    auto untouched = ReadRecord();
    TChangesHistory history;
    history.BeginChange();
    history.AddChange(changed.get());
    history.AddChange(untouched.get());
    changed->SetItemValue(fiCity, QStringLiteral("Thun"));
    history.EndChange();
    // One set for two registered records: sets count the bracketed operations, not the images.
    EXPECT_EQ(history.GetSetCount(), 1);

    // Undo and a set without a change: the redo tail survives.
    history.Undo();
    history.BeginChange();
    history.AddChange(untouched.get());
    untouched->SetItemValue(fiAltitude, 500.004);
    history.EndChange();
    EXPECT_TRUE(history.CanRedo());
    // Position -1 means that no set is applied; the undone one still waits at index 0.
    EXPECT_EQ(history.GetPosition(), -1);

    // A real change drops the undone sets.
    history.BeginChange();
    history.AddChange(untouched.get());
    untouched->SetItemValue(fiAltitude, 500.02);
    history.EndChange();
    EXPECT_FALSE(history.CanRedo());
    // The count is 1 again because the new set took the place of the undone one.
    EXPECT_EQ(history.GetSetCount(), 1);
    // Dropping an undone set does not touch its image, which stays at the value that undo gave it.
    EXPECT_EQ(changed->GetItemValue(fiCity).AsText(), QStringLiteral("Bern"));
}

// A kept set redoes every value exactly, also one that moved less than the
// change tolerance, and undo brings back a location keyword the edit cleared.
TEST(ChangesHistory, RedoIsExactBelowTheToleranceAndUndoRestoresClearedKeywords)
{
    auto image = ReadRecord();
    image->SetItemValue(fiAltitude, 500.0);
    image->SetLocationKeyword(fiState, QStringLiteral("Bern"));
    TChangesHistory history;
    history.BeginChange();
    history.AddChange(image.get());
    // This step alone would make no set, as it is within the tolerance. The new city below is what
    // keeps the set, and the small step must then be stored with it.
    image->SetItemValue(fiAltitude, 500.004);
    image->SetItemValue(fiCity, QStringLiteral("Thun"));
    image->SetLocationKeyword(fiState, QString());
    history.EndChange();
    history.Undo();
    // Compared exactly on purpose: a tolerant comparison could not tell 500.0 from 500.004.
    EXPECT_EQ(image->GetItemValue(fiAltitude).AsDouble(), 500.0);
    EXPECT_EQ(image->GetLocationKeyword(fiState), QStringLiteral("Bern"));
    history.Redo();
    EXPECT_EQ(image->GetItemValue(fiAltitude).AsDouble(), 500.004);
    EXPECT_EQ(image->GetItemValue(fiCity).AsText(), QStringLiteral("Thun"));
    EXPECT_EQ(image->GetLocationKeyword(fiState), QString());
}

// Builds three sets for image, other and image again, then removes the first image and tries calls
// in the wrong order. BeginChange and EndChange must alternate, and AddChange is allowed only
// between them.
TEST(ChangesHistory, SavedImagesLeaveTheHistoryAndMisuseRaises)
{
    auto image = ReadRecord();
    auto other = ReadRecord();
    TChangesHistory history;
    for (TimageData *record : {image.get(), other.get(), image.get()}) {
        history.BeginChange();
        history.AddChange(record);
        // The text has to differ in each round. The third round edits the same image as the first,
        // and an equal city would be no change and make no set.
        record->SetItemValue(fiCity, QStringLiteral("City %1").arg(history.GetPosition()));
        history.EndChange();
    }
    ASSERT_EQ(history.GetSetCount(), 3);
    // Both sets of this image go, the first and the last, and the one between them stays.
    history.RemoveImage(image.get());
    EXPECT_EQ(history.GetSetCount(), 1);
    // The position moves down with the removed sets and points at the remaining one, which is
    // still applied.
    EXPECT_EQ(history.GetPosition(), 0);

    history.BeginChange();
    EXPECT_THROW(history.BeginChange(), TImageDataAssertion);
    // The refused second BeginChange leaves the first one open, so this EndChange is a valid call
    // that closes it.
    history.EndChange();
    EXPECT_THROW(history.EndChange(), std::logic_error);
    EXPECT_THROW(history.AddChange(image.get()), std::logic_error);
    try {
        history.BeginChange();
        history.BeginChange();
    } catch (const std::logic_error &e) {
        // Only the start of the message is compared, so more text may follow it.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Change History already in Change Mode.")));
    }
}

// Undoing a position given to an image without one leaves the image as read:
// the GPS date the position brought along goes as well.
TEST(ChangesHistory, UndoOfANewPositionLeavesTheImageUnchanged)
{
    auto image = ReadRecord();
    TChangesHistory history;
    history.BeginChange();
    history.AddChange(image.get());
    image->SetPosition(true, 0, 47.1, 8.1, NoDirection, NoCoordinate, NoCoordinate, false);
    history.EndChange();
    // Makes sure that the edit counted at all; otherwise the checks after the undo would pass
    // without proving anything.
    ASSERT_TRUE(image->IsModified());
    history.Undo();
    // The loop names the field that is still marked as changed, which IsModified alone could not
    // tell.
    for (int id = 1; id < fiForeignKeys; ++id)
        EXPECT_FALSE(image->GetItemChanged(id)) << "field " << id;
    EXPECT_FALSE(image->IsModified());
    history.Redo();
    EXPECT_TRUE(image->IsModified());
}

// The coordinates read from a file keep their text through an undone move.
TEST(ChangesHistory, UndoOfAMovedPositionLeavesTheImageUnchanged)
{
    auto image = MakeReadRecord([](TimageData &record) {
        record.SetSourcePosition(srcExif, 0, 47.2, 8.2);
        record.InitGpsAndDateValues();
    });
    // The record must start unmodified, or a mark left from building it would look like a failed
    // undo.
    ASSERT_FALSE(image->IsModified());
    TChangesHistory history;
    history.BeginChange();
    history.AddChange(image.get());
    image->SetPosition(true, 0, 47.1, 8.1, NoDirection, NoCoordinate, NoCoordinate, false);
    // This record was read without an altitude, so undo has to return the field to having none,
    // and its change mark must go too.
    image->SetItemValue(fiAltitude, 500.0);
    history.EndChange();
    ASSERT_TRUE(image->IsModified());
    history.Undo();
    for (int id = 1; id < fiForeignKeys; ++id)
        EXPECT_FALSE(image->GetItemChanged(id)) << "field " << id;
}

// A positioned image without a GPS date of its own, whose taken date has a
// time zone: undoing a new taken date must not leave a GPS date derived from
// the restored time zone behind (the image would stay changed and be written).
TEST(ChangesHistory, UndoOfATakenDateLeavesNoDerivedGpsDate)
{
    const double taken = testsupport::EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);
    auto image = MakeReadRecord([&](TimageData &record) {
        record.SetSourcePosition(srcExif, 0, 46.9, 7.4);
        record.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(taken));
        record.SetSourceOffsets(srcExif, 2.0 / 24, 1000, 1000);
        record.InitGpsAndDateValues();
    });
    ASSERT_FALSE(image->IsModified());
    ASSERT_NEAR(image->GetTakenDateOffset(), 2.0 / 24, 1e-9);
    TChangesHistory history;
    history.BeginChange();
    history.AddChange(image.get());
    image->SetItemValue(fiTakenDate, TVariant::FromDateTime(testsupport::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0)));
    // A quarter of a day, so the shift is six hours.
    image->SetTakenDateShift(0.25);
    history.EndChange();
    ASSERT_TRUE(image->IsModified());

    history.Undo();
    // The number 0 stands for a missing date here; on failure the message shows the date that was
    // left behind.
    EXPECT_EQ(ImageDataVariantNumber(image->GetItemValue(fiGpsDate)), 0)
        << ImageDataVariantText(image->GetItemValue(fiGpsDate)).toStdString();
    for (int id = 1; id < fiForeignKeys; ++id)
        EXPECT_FALSE(image->GetItemChanged(id)) << "field " << id;
    EXPECT_FALSE(image->IsModified());
    // The time zone read from the file has to survive the undo, since it belongs to the old taken
    // date.
    EXPECT_NEAR(image->GetTakenDateOffset(), 2.0 / 24, 1e-9);
    EXPECT_EQ(image->GetTakenDateShift(), 0);

    // Redo brings the shift back but must not derive a GPS date either.
    history.Redo();
    EXPECT_EQ(ImageDataVariantNumber(image->GetItemValue(fiGpsDate)), 0);
    EXPECT_EQ(image->GetTakenDateShift(), 0.25);
}

// An image registered again inside one set (a service reporting it twice)
// is undone to the state before its first change, and redone to its last.
TEST(ChangesHistory, AnImageRegisteredTwiceInOneSetIsUndoneToItsFirstState)
{
    // At the first registration the city is "Bern", at the second already "Thun". Undo has to use
    // the older state and redo the last one, so "Thun" appears in neither result.
    auto image = ReadRecord();
    TChangesHistory history;
    history.BeginChange();
    history.AddChange(image.get());
    image->SetItemValue(fiCity, QStringLiteral("Thun"));
    history.AddChange(image.get());
    image->SetItemValue(fiCity, QStringLiteral("Spiez"));
    history.EndChange();
    history.Undo();
    EXPECT_EQ(image->GetItemValue(fiCity).AsText(), QStringLiteral("Bern"));
    history.Redo();
    EXPECT_EQ(image->GetItemValue(fiCity).AsText(), QStringLiteral("Spiez"));
    // Saved, it leaves every set at once.
    history.RemoveImage(image.get());
    EXPECT_EQ(history.GetSetCount(), 0);
}
