// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageDataTestSupport.h"

#include "foundation/GeoCoordinate.h"
#include "TestSupport.h"
#include "imagedata/CameraCropFactors.h"
#include "platform/DateTime.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using imagedatatest::MakeReadRecord;
using imagedatatest::TRecordingQueue;

// Plays the part of the refresh thread by hand. Records queue themselves when created, move to the
// front when a value is asked for, and answer with "not set" values until DoDataRead marks them as
// read.
TEST(ImageDataRecord, UnreadRecordIsQueuedWithPriorityAndAnswersNeutralValues)
{
    // The queue is declared before the records so that it is destroyed after them, as a record
    // takes itself out of the queue when it goes.
    TRecordingQueue queue;
    TimageData first(nullptr, &queue);
    TimageData second(nullptr, &queue);
    ASSERT_EQ(queue.Snapshot(), (std::vector<TimageData *>{&first, &second}));

    // Asking for a value does not wait for the read. It answers 1000, for no coordinate, and moves
    // this record ahead of the first.
    EXPECT_EQ(second.GetLatitude(0), 1000);
    EXPECT_EQ(queue.Snapshot(), (std::vector<TimageData *>{&second, &first}));
    EXPECT_EQ(second.GetLatitude(0), 1000);
    // A second request adds no second entry.
    EXPECT_EQ(queue.Snapshot().size(), 2u);
    EXPECT_EQ(first.GetItemValue(fiRating), TVariant(0.0));
    EXPECT_FALSE(first.HasCoordinates(0));
    EXPECT_FALSE(first.IsRead());

    {
        // The inner scope ends the life of this record while the queue is still in use.
        TimageData destroyed(nullptr, &queue);
        EXPECT_EQ(queue.Snapshot().size(), 3u);
    }
    EXPECT_EQ(queue.Snapshot().size(), 2u) << "a destroyed record leaves the queue";

    // The refresh thread's hook: the read fires the data-read event once asked.
    int events = 0;
    first.SetOnDataRead([&](TimageData *sender) {
        EXPECT_EQ(sender, &first);
        ++events;
    });
    // Refresh only asks for the data. The event comes from DoDataRead, which the test calls in
    // place of the thread.
    EXPECT_TRUE(first.Refresh(false));
    first.DoDataRead();
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(first.IsRead());
    first.SetOnDataRead([&](TimageData *) { ++events; });
    EXPECT_EQ(events, 2) << "a handler given to a read record is called at once";
}

// Without a queue, the first request for a value reads the record on the spot, and later requests
// use what was read.
TEST(ImageDataRecord, RecordWithoutThreadReadsOnDemand)
{
    int reads = 0;
    // The read function is global and holds a reference to the local counter, so it has to be
    // taken out again before the test ends.
    SetImageDataReadFunction([&](TimageData &record) {
        ++reads;
        record.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        return true;
    });
    TimageData record;
    EXPECT_EQ(record.GetItemValue(fiCity).AsText(), QStringLiteral("Bern"));
    EXPECT_EQ(record.GetItemValue(fiCity).AsText(), QStringLiteral("Bern"));
    EXPECT_EQ(reads, 1);
    SetImageDataReadFunction(nullptr);
}

TEST(ImageDataRecord, TextValuesAreNormalised)
{
    // A reader that adds nothing still leaves a read record, so the setters below start from empty
    // items.
    auto record = MakeReadRecord([](TimageData &) {});
    record->SetItemValue(fiKeywords, QStringLiteral("b\r\nA\r\n"));
    EXPECT_EQ(record->GetItemValue(fiKeywords).AsText(), QStringLiteral("A\nb"));
    record->SetItemValue(fiCaption, QStringLiteral("  one\r\ntwo\rthree \n"));
    EXPECT_EQ(record->GetItemValue(fiCaption).AsText(), QStringLiteral("one\ntwo\nthree"));
    record->SetItemValue(fiCity, QStringLiteral(" New\r\nYork\nCity "));
    // In a one-line field a line break becomes one space, and CR LF counts as a single break.
    EXPECT_EQ(record->GetItemValue(fiCity).AsText(), QStringLiteral("New York City"));
    record->SetItemValue(fiRating, 3);
    EXPECT_EQ(record->GetItemValue(fiRating), TVariant(3));
    // Coordinates cannot be set as text through SetItemValue; they go through SetPosition, which
    // also keeps the direction, altitude and GPS date in step.
    EXPECT_THROW(record->SetItemValue(fiCoordinates, QStringLiteral("1 2")), TImageDataAssertion);
    EXPECT_THROW(record->SetItemValue(fiDummy, 1), TImageDataAssertion);
}

TEST(ImageDataRecord, LineListOperations)
{
    auto record = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("berlin\nZoo"));
    });
    // Adding a line that is there but for its case replaces the spelling: "berlin" becomes
    // "Berlin".
    record->AddToList(fiKeywords, QStringLiteral("Berlin"));
    EXPECT_EQ(record->GetItemValue(fiKeywords).AsText(), QStringLiteral("Berlin\nZoo"));
    // The text is taken as one entry, not split into lines. No keyword equals "berlin\nzoo", so
    // nothing is removed.
    record->RemoveFromList(fiKeywords, QStringLiteral("berlin\nzoo"));
    EXPECT_EQ(record->GetItemValue(fiKeywords).AsText(), QStringLiteral("Berlin\nZoo"));
    record->RemoveFromList(fiKeywords, QStringLiteral("zoo"));
    EXPECT_EQ(record->GetItemValue(fiKeywords).AsText(), QStringLiteral("Berlin"));
    // Unlike AddToList, merging keeps the spelling already there, so "BERLIN" does not replace
    // "Berlin".
    record->MergeLines(fiKeywords, QStringLiteral("BERLIN\r\nAnimals"));
    EXPECT_EQ(record->GetItemValue(fiKeywords).AsText(), QStringLiteral("Animals\nBerlin"));

    record->AddToList(fiCaption, QStringLiteral("more"));
    EXPECT_EQ(record->GetItemValue(fiCaption).AsText(), QStringLiteral("more"));
    // In a text that is no list, the addition is put at the end as it is, so the caller has to
    // supply the blank between them.
    record->AddToList(fiCaption, QStringLiteral(" text"));
    EXPECT_EQ(record->GetItemValue(fiCaption).AsText(), QStringLiteral("more text"));
}

TEST(ImageDataRecord, ChangeTests)
{
    auto record = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiTakenDate, srcExif, 45000.5);
        r.AddSourceValue(fiForeignKeys, srcXmp, QStringLiteral("k1"));
    });
    EXPECT_FALSE(record->IsAnyItemChanged());
    record->SetTakenDateOffset(0);
    EXPECT_FALSE(record->GetItemChanged(fiTakenDate)) << "not set and 0 are the same time of day";
    // Offsets are fractions of a day, so this is one hour.
    record->SetTakenDateOffset(1.0 / 24);
    EXPECT_TRUE(record->GetItemChanged(fiTakenDate));
    EXPECT_TRUE(record->IsAnyItemChanged());
    // A zone offset belongs to its date, so a change of the offset alone counts as a change of
    // dates only.
    EXPECT_FALSE(record->IsAnyItemChangedExceptDates());
    // 1000 stands for "no offset" and takes the edit back before the next checks.
    record->SetTakenDateOffset(1000);

    record->SetItemValue(fiForeignKeys, QStringLiteral("k2"));
    // Foreign keys alone do not make a record modified, though IsAnyItemChanged sees them. Choose
    // between the two with that in mind.
    EXPECT_FALSE(record->IsModified());
    EXPECT_TRUE(record->IsAnyItemChanged());
    EXPECT_TRUE(record->IsChangedFromSource(fiForeignKeys, srcXmp));
    EXPECT_FALSE(record->IsChangedFromSource(fiTakenDate, srcExif));
    record->SetItemValue(fiCity, QStringLiteral("Bern"));
    EXPECT_TRUE(record->IsModified());
}

// Whether a record is modified, for every kind of edit: of a field it read,
// of a field it holds no item for, and of the date offsets alone.
TEST(ImageDataRecord, IsModifiedSeesEditsOfFieldsReadOrNot)
{
    const std::vector<std::pair<const char *, std::function<void(TimageData &)>>> cases = {
        {"a field read", [](TimageData &r) { r.SetItemValue(fiCity, QStringLiteral("Basel")); }},
        {"a field not read", [](TimageData &r) { r.SetItemValue(fiCountry, QStringLiteral("Schweiz")); }},
        {"the last field looked at", [](TimageData &r) { r.SetItemValue(fiContactUrl, QStringLiteral("https://example.org")); }},
        {"the taken date's offset", [](TimageData &r) { r.SetTakenDateOffset(2.0 / 24); }},
        {"the created date's offset, without a created date", [](TimageData &r) { r.SetCreatedDateOffset(3.0 / 24); }},
    };
    for (const auto &[name, edit] : cases) {
        // A fresh record is made for every case, so one edit cannot hide that another goes
        // unnoticed.
        auto record = MakeReadRecord([](TimageData &r) {
            r.AddSourceValue(fiTakenDate, srcExif, 45000.5);
            r.AddSourceValue(fiCity, srcXmp, QStringLiteral("Bern"));
        });
        // Checked before the edit too, so that the later true can only come from the edit.
        EXPECT_FALSE(record->IsModified()) << name;
        edit(*record);
        EXPECT_TRUE(record->IsModified()) << name;
    }
}

// Follows one record through a series of position changes. The steps build on each other: the
// direction derived first is used for the move after it, and the last call clears what the earlier
// ones set.
TEST(ImageDataRecord, PositionMovesLookAtPointAndDerivesDirection)
{
    auto record = MakeReadRecord([](TimageData &r) { r.AddSourceValue(fiTakenDate, srcExif, 45000.25); });
    int events = 0;
    record->SetOnPositionChanged([&](TImageDataListItem *) { ++events; });

    // A destination without a new direction gives the bearing to it, true north.
    record->SetPosition(true, 0, 48.0, 11.0, 1000, 48.01, 11.01, false);
    EXPECT_EQ(events, 1);
    // At 48 degrees north a degree of longitude is shorter by the cosine, about 0.669. Equal steps
    // of 0.01 therefore give atan(0.669), about 33.8 degrees, and not 45.
    EXPECT_NEAR(record->GetDirection(), 33.8, 0.1);
    EXPECT_EQ(record->GetDirectionRef(), 1);
    // The taken date holds no zone: its UTC time, the GPS date, is not known yet.
    EXPECT_DOUBLE_EQ(record->GetItemValue(fiGpsDate).AsDouble(), 0) << "no GPS date without a zone";
    EXPECT_EQ(record->GetItemValue(fiCoordinates).AsText(), QStringLiteral("48.00000000 11.00000000"));
    EXPECT_TRUE(record->GetDeriveGpsDate());
    // The zone, once given, gives the GPS date in UTC.
    record->SetTakenDateOffset(2.0 / 24);
    // 45000.25 is 06:00 local time. At two hours ahead of UTC, the GPS time is 04:00.
    EXPECT_DOUBLE_EQ(record->GetItemValue(fiGpsDate).AsDouble(), 45000.25 - 2.0 / 24) << "GPS date from the taken date";

    const double distance = GetDistanceInMeters(true, 48.0, 11.0, 48.01, 11.01);
    // The old direction and destination are handed back unchanged, which makes the destination
    // move along with the camera. Distance and bearing are kept, as the checks below show.
    record->SetPosition(true, 1, 48.5, 11.5, record->GetDirection(), record->GetLatitude(1),
                        record->GetLongitude(1), false);
    EXPECT_EQ(events, 2);
    EXPECT_NEAR(GetDistanceInMeters(true, 48.5, 11.5, record->GetLatitude(1), record->GetLongitude(1)), distance, 0.5);
    EXPECT_NEAR(CalcBearing(48.5, 11.5, record->GetLatitude(1), record->GetLongitude(1)), record->GetDirection(), 0.01);

    record->SetPosition(true, record->GetDirectionRef(), 48.5, 11.5, record->GetDirection(), record->GetLatitude(1),
                        record->GetLongitude(1), false);
    EXPECT_EQ(events, 2) << "identical values fire no event";

    // Clearing uses the same setter: NoCoordinate and NoDirection take the values away, and the
    // derived GPS date goes with them.
    record->SetPosition(false, 0, NoCoordinate, NoCoordinate, NoDirection, NoCoordinate, NoCoordinate, true);
    EXPECT_EQ(record->GetItemValue(fiCoordinates).AsText(), QStringLiteral("1000.00000000 1000.00000000"));
    EXPECT_EQ(record->GetItemValue(fiGpsDestCoordinates).AsText(), QStringLiteral("1000.00000000 1000.00000000"));
    EXPECT_DOUBLE_EQ(record->GetItemValue(fiGpsDate).AsDouble(), 0);
    EXPECT_FALSE(record->GetDeriveGpsDate());
}

// A position given to an image without GPS date gives it one in UTC only
// from a known zone: the taken date's own, or the clock's UTC time for an
// image without taken date; a taken date without zone gives none.
TEST(ImageDataRecord, PositionGivesAGpsDateInUtcOnlyFromAKnownZone)
{
    // The local zone is 5:30 ahead of UTC and differs from the image's own offset, so a conversion
    // by the computer's zone would show up as a wrong time.
    const testsupport::ScopedTimeZone kolkata("Asia/Kolkata");
    const double taken = 45000.25;
    auto zoned = MakeReadRecord([&](TimageData &r) {
        r.AddSourceValue(fiTakenDate, srcExif, taken);
        r.SetSourceOffsets(srcExif, 2.0 / 24, NoTimeZoneOffset, NoTimeZoneOffset);
        // Takes the offsets of the sources over as the record's current ones. SetPosition needs
        // the offset to derive the GPS date.
        r.InitGpsAndDateValues();
    });
    zoned->SetPosition(false, 0, 48.0, 11.0, NoDirection, NoCoordinate, NoCoordinate, false);
    EXPECT_NEAR(zoned->GetItemValue(fiGpsDate).AsDouble(), taken - 2.0 / 24, 1e-9);

    auto plain = MakeReadRecord([&](TimageData &r) { r.AddSourceValue(fiTakenDate, srcExif, taken); });
    plain->SetPosition(false, 0, 48.0, 11.0, NoDirection, NoCoordinate, NoCoordinate, false);
    EXPECT_FALSE(plain->HasTakenDateTimeZone());
    // The GPS date stays 0: with no zone, the taken date is not treated as UTC or as local time.
    EXPECT_EQ(ImageDataVariantNumber(plain->GetItemValue(fiGpsDate)), 0);

    auto undated = MakeReadRecord([](TimageData &) {});
    // The clock is read before and after the call, as the exact moment used in between is not
    // known.
    const double before = platform::FromQDateTime(QDateTime::currentDateTimeUtc());
    undated->SetPosition(false, 0, 48.0, 11.0, NoDirection, NoCoordinate, NoCoordinate, false);
    const double after = platform::FromQDateTime(QDateTime::currentDateTimeUtc());
    const double gpsDate = undated->GetItemValue(fiGpsDate).AsDouble();
    // The millisecond allows for rounding when times are converted to fractional days.
    EXPECT_GE(gpsDate, before - platform::OneMillisecond);
    EXPECT_LE(gpsDate, after + platform::OneMillisecond);
}

// A position taken away by any means takes its altitude with it, and no GPS
// date is derived for the image at save time any more.
TEST(ImageDataRecord, EveryWayOfClearingAPositionDropsAltitudeAndGpsDateDerivation)
{
    // The copy case below holds a reference to this record, so it has to live until the loop is
    // done.
    auto unplaced = MakeReadRecord([](TimageData &) {});
    const std::pair<const char *, std::function<void(TimageData &)>> paths[] = {
        {"ClearPosition", [](TimageData &r) { r.ClearPosition(); }},
        {"setter without a coordinate, as the editor applies empty fields",
         [](TimageData &r) {
             r.SetPosition(true, r.GetDirectionRef(), NoCoordinate, NoCoordinate, r.GetDirection(), NoCoordinate,
                           NoCoordinate, true);
         }},
        {"setter keeping the destination",
         [](TimageData &r) {
             // Direction and destination are passed on unchanged: losing the camera position alone
             // is enough to drop the altitude.
             r.SetPosition(false, 1, NoCoordinate, NoCoordinate, r.GetDirection(), r.GetLatitude(1),
                           r.GetLongitude(1), false);
         }},
        {"copy from an image without position",
         [&](TimageData &r) { unplaced->CopyValuesToImages({&r}, {fiCoordinates}, {}); }},
        {"GPS values without a position",
         [](TimageData &r) {
             // The position goes first and the altitude is set afterwards, which gives a record
             // with an altitude but no position for the last call to clear.
             r.SetPosition(true, 0, NoCoordinate, NoCoordinate, NoDirection, NoCoordinate, NoCoordinate, false);
             r.SetItemValue(fiAltitude, 520.0);
             r.ClearGpsDataWithoutPosition();
         }},
    };
    for (const auto &[name, clear] : paths) {
        SCOPED_TRACE(name);
        auto record = MakeReadRecord([](TimageData &r) { r.AddSourceValue(fiTakenDate, srcExif, 45000.25); });
        record->SetPosition(true, 0, 48.0, 11.0, 90, 48.01, 11.01, false);
        record->SetItemValue(fiAltitude, 520.0);
        // Makes sure there is something to lose; without this, the checks after clearing could
        // pass on a record that never had these values.
        ASSERT_TRUE(record->GetDeriveGpsDate());
        ASSERT_TRUE(record->HasAltitude());
        clear(*record);
        EXPECT_FALSE(record->HasCoordinates(0));
        EXPECT_FALSE(record->HasAltitude());
        EXPECT_FALSE(record->GetDeriveGpsDate());
        EXPECT_DOUBLE_EQ(record->GetItemValue(fiGpsDate).AsDouble(), 0);
        EXPECT_EQ(record->GetItemValue(fiCoordinates).AsText(), QStringLiteral("1000.00000000 1000.00000000"));
    }
}

// Originals are worked out from the sources when asked for. The current values take them over only
// with InitGpsAndDateValues.
TEST(ImageDataRecord, OriginalValuesPreferLaterSources)
{
    auto record = MakeReadRecord([](TimageData &r) {
        r.SetSourcePosition(srcExif, 0, 10, 20);
        r.SetSourcePosition(srcXmp, 0, 30, 40);
        // IPTC is set before EXIF and still wins, so the rank of the source decides and not the
        // order of the calls.
        r.SetSourceOffsets(srcIptc, 1.0 / 24, 1000, 1000);
        r.SetSourceOffsets(srcExif, 2.0 / 24, 1000, 1000);
        // Only EXIF gives a reference here, so it is used although it ranks lower than the others.
        r.SetSourceDirectionRef(srcExif, 2);
    });
    EXPECT_EQ(record->GetOriginalLatitude(0), 30);
    EXPECT_EQ(record->GetOriginalLongitude(0), 40);
    EXPECT_DOUBLE_EQ(record->GetOriginalTakenDateOffset(), 1.0 / 24);
    EXPECT_EQ(record->GetOriginalCreatedDateOffset(), 1000);
    EXPECT_EQ(record->GetOriginalDirectionRef(), 2);
    record->InitGpsAndDateValues();
    EXPECT_EQ(record->GetLatitude(0), 30);
    EXPECT_DOUBLE_EQ(record->GetTakenDateOffset(), 1.0 / 24);
}

TEST(ImageDataRecord, FocalLength35mmFromReaderCropFactorOrTable)
{
    // The reader's factor has two decimals; only the result is rounded.
    for (const auto &[factor, expected] : {std::pair{5.0, 37}, std::pair{5.61, 42}}) {
        SCOPED_TRACE(factor);
        // The factor is copied under its own name because a structured binding cannot be captured
        // directly before C++20.
        auto record = MakeReadRecord([factor = factor](TimageData &r) {
            r.AddSourceValue(fiFocalLength, srcExif, 7.4);
            r.AddSourceValue(fiCameraMake, srcExif, QStringLiteral("Maker"));
            r.AddSourceValue(fiCameraModel, srcExif, QStringLiteral("Unlisted 1"));
            r.SetCameraData(factor, 0, 4000, 3000, false);
        });
        EXPECT_EQ(record->GetFocalLength35mm(), expected);
        EXPECT_TRUE(record->IsFocalLength35mmComputed());
        EXPECT_FALSE(record->IsCropFactorMissing());
    }

    // The table is looked up by make and model joined with a blank: "Maker" and "Listed 2". The
    // result is 18 × 1.5 = 27.
    GCropFactors().SetFactor("Maker Listed 2", false, 1.5);
    auto listed = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiFocalLength, srcExif, 18.0);
        r.AddSourceValue(fiCameraMake, srcExif, QStringLiteral("Maker"));
        r.AddSourceValue(fiCameraModel, srcExif, QStringLiteral("Listed 2"));
    });
    EXPECT_EQ(listed->GetFocalLength35mm(), 27);
    EXPECT_EQ(listed->GetItemText(fiFocalLength35mm, 0, true, false, 0, false, {}, 0), QStringLiteral("27 mm"));
    // The table is global, so emptying it keeps the entry away from later tests. It also shows
    // that the record looks the factor up again instead of keeping the first answer.
    GCropFactors().Assign(TVuskCameraCropFactors());
    EXPECT_TRUE(listed->IsCropFactorMissing());
}

TEST(ImageDataRecord, SameDataIgnoresCameraFieldsAndAssignCopies)
{
    auto a = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        r.AddSourceValue(fiCameraModel, srcExif, QStringLiteral("A"));
        r.AddSourceValue(fiTakenDate, srcExif, 45000.0);
    });
    auto b = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
        r.AddSourceValue(fiCameraModel, srcExif, QStringLiteral("B"));
        r.AddSourceValue(fiTakenDate, srcExif, 46000.0);
    });
    // The records differ in camera model and taken date, which this comparison passes over. A
    // differing position does count.
    EXPECT_TRUE(a->HasSameData(*b));
    b->SetPosition(false, 0, 1, 2, 1000, 1000, 1000, false);
    EXPECT_FALSE(a->HasSameData(*b));

    // The copy is never read itself: Assign hands over the read state with the values, including
    // the camera model that HasSameData ignores.
    TimageData copy;
    copy.Assign(*b);
    EXPECT_TRUE(copy.IsRead());
    EXPECT_TRUE(copy.HasSameData(*b));
    EXPECT_EQ(copy.GetItemValue(fiCameraModel).AsText(), QStringLiteral("B"));
    EXPECT_EQ(copy.GetLatitude(0), 1);
}

TEST(ImageDataRecord, CopyValuesCarriesEditsToOtherImages)
{
    auto source = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("old\nkept"));
        r.AddSourceValue(fiTakenDate, srcExif, 45000.5);
    });
    auto target = MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("Old\nmine"));
        r.AddSourceValue(fiTakenDate, srcExif, 44000.5);
    });
    // Against the list read, this edit removes "old" and adds "new". Only these two changes are
    // meant to reach the target.
    source->SetItemValue(fiKeywords, QStringLiteral("kept\nnew"));
    source->SetItemValue(fiCity, QStringLiteral("Bern"));
    source->SetTakenDateShift(1.0 / 24);
    source->SetPosition(false, 0, 46.9, 7.4, 1000, 1000, 1000, false);

    TimageData::TCopyOptions options;
    options.MergeKeywords = true;
    // The source is named among its own targets on purpose, as a selection of images may contain
    // it.
    source->CopyValuesToImages({source.get(), target.get()},
                               {fiKeywords, fiCity, fiTakenDate, fiCoordinates}, options);
    // From "Old\nmine" the removal takes "Old", ignoring case, and the addition brings "new".
    // "kept" is not carried over because the source did not change it.
    EXPECT_EQ(target->GetItemValue(fiKeywords).AsText(), QStringLiteral("mine\nnew"));
    EXPECT_EQ(target->GetItemValue(fiCity).AsText(), QStringLiteral("Bern"));
    EXPECT_DOUBLE_EQ(target->GetItemValue(fiTakenDate).AsDouble(), 44000.5) << "only the shift is copied";
    EXPECT_DOUBLE_EQ(target->GetTakenDateShift(), 1.0 / 24);
    EXPECT_DOUBLE_EQ(target->GetLatitude(0), 46.9);
    EXPECT_EQ(source->GetItemValue(fiKeywords).AsText(), QStringLiteral("kept\nnew")) << "the source is no target";
}

// A copied position brings each target geo-tag keywords of its own, and the
// location fields named stay among the target's keywords.
TEST(ImageDataRecord, CopyValuesAddsGeoTagAndLocationKeywordsOfTheTarget)
{
    auto source = MakeReadRecord([](TimageData &) {});
    source->SetPosition(false, 0, 46.9, 7.4, 1000, 1000, 1000, false);
    source->SetItemValue(fiCity, QStringLiteral("Bern"));
    // Makes a new target for every call, so keywords from one set of options cannot remain for the
    // next.
    const auto copyTo = [&](bool geoTags, bool cityKeyword) {
        auto target =
            MakeReadRecord([](TimageData &r) { r.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("mine")); });
        TimageData::TCopyOptions options;
        options.AddGeoTagKeywords = geoTags;
        options.LocationKeywordFields.set(fiCity, cityKeyword);
        source->CopyValuesToImages({target.get()}, {fiCoordinates, fiCity}, options);
        // Sorted here so that the comparison does not depend on the order in which keywords were
        // added.
        QStringList lines = ImageDataSplitLines(target->GetItemValue(fiKeywords).AsText(), Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };
    EXPECT_EQ(copyTo(false, false), QStringList{"mine"});
    EXPECT_EQ(copyTo(false, true), (QStringList{"Bern", "mine"}));
    EXPECT_EQ(copyTo(true, false),
              (QStringList{"geo:lat=46.90000000", "geo:lon=7.40000000", "geotagged", "mine"}));
}

TEST(ImageDataRecord, FileDateFromTakenDateCountsAsRead)
{
    // A real file is needed because its date on disk is set. The folder is removed when the object
    // goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    testsupport::writeFile(file, "x");
    const double taken = testsupport::EncodeDateTime(2020, 2, 3, 4, 5, 6, 0);
    auto record = MakeReadRecord([&](TimageData &r) {
        r.SetFileName(file);
        r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(taken));
    });
    record->SetFileDateFromTakenDate();
    // A second of tolerance leaves room for file systems that store times coarsely.
    EXPECT_NEAR(record->GetItemValue(fiFileDate).AsDouble(), taken, platform::OneSecond);
    // The new file date is taken as the state on disk, so there is nothing left to save for it.
    EXPECT_FALSE(record->GetItemChanged(fiFileDate));
}

TEST(ImageDataRecord, LinkedCreatedDateAndZonesFromGpsDate)
{
    const double taken = testsupport::EncodeDateTime(2021, 6, 1, 12, 14, 0, 0);
    const double gps = testsupport::EncodeDateTime(2021, 6, 1, 10, 0, 0, 0);
    auto record = MakeReadRecord([&](TimageData &r) {
        r.AddSourceValue(fiTakenDate, srcExif, TVariant::FromDateTime(taken));
        r.AddSourceValue(fiGpsDate, srcExif, TVariant::FromDateTime(gps));
        r.AddSourceValue(fiReleaseDate, srcXmp, TVariant::FromDateTime(gps));
        r.SetSourceOffsets(srcXmp, 1000, 1000, -3.0 / 24);
    });
    // Has to come before the zones are worked out: it brings in the release offset from XMP, which
    // SetTimeZonesFromGpsDate then finds set and leaves alone.
    record->InitGpsAndDateValues();
    record->SetTimeZonesFromGpsDate();
    // The difference is 134 minutes. Quarter-hour steps would give 2:15, so the rounding is
    // coarser than that and absorbs a clock some minutes off.
    EXPECT_DOUBLE_EQ(record->GetTakenDateOffset(), 2.0 / 24) << "12:14 against 10:00 UTC rounds to +2 hours";
    EXPECT_DOUBLE_EQ(record->GetReleaseDateOffset(), -3.0 / 24) << "a set offset stays";
    EXPECT_EQ(record->GetDateTimeZoneText(fiTakenDate), QByteArray("+02:00"));
    // There is no created date yet, so there is no zone text for it either.
    EXPECT_TRUE(record->GetDateTimeZoneText(fiCreatedDate).isEmpty());

    // The link lasts: the created date takes over date and offset now and follows later changes of
    // the taken date.
    record->SetCreatedDateFromTakenDate(true);
    EXPECT_DOUBLE_EQ(record->GetItemValue(fiCreatedDate).AsDouble(), taken);
    EXPECT_DOUBLE_EQ(record->GetCreatedDateOffset(), 2.0 / 24);
    record->SetItemValue(fiTakenDate, TVariant::FromDateTime(taken + 1));
    EXPECT_DOUBLE_EQ(record->GetItemValue(fiCreatedDate).AsDouble(), taken + 1);
    record->SetTakenDateShift(0.5);
    // The shift is half a day and comes on top of the day added before, so the linked date ends
    // 1.5 days later.
    EXPECT_DOUBLE_EQ(record->GetItemValue(fiCreatedDate).AsDouble(), taken + 1.5);
}

TEST(ImageDataRecord, PeopleAtAPoint)
{
    auto record = MakeReadRecord([](TimageData &r) {
        r.AddPerson(TImageDataPerson(QStringLiteral("Ann"), 0.1, 0.2, 0.3, 0.4));
        r.AddPerson(TImageDataPerson(QStringLiteral("Bob"), 0.3, 0.3, 0.2, 0.2));
    });
    EXPECT_EQ(record->GetPersonCount(), 2);
    // Ann covers 0.1 to 0.4 across and 0.2 to 0.6 down, Bob 0.3 to 0.5 both ways. The point lies
    // in both, and the names are joined in the order added.
    EXPECT_EQ(record->GetPeopleAt(0.35, 0.35, 1), QStringLiteral("Ann; Bob"));
    EXPECT_EQ(record->GetPeopleAt(0.15, 0.25, 1), QStringLiteral("Ann"));
    // Turned for display: Ann covers 0.4..0.8 across and 0.1..0.4 down.
    EXPECT_EQ(record->GetPeopleAt(0.7, 0.15, 6), QStringLiteral("Ann"));
    // Valid indexes are 0 and 1. One past the end gives an empty optional and does not throw.
    EXPECT_FALSE(record->GetPerson(2).has_value());
}

// A text is adjusted to its field's kind: one line of a plain text, lines
// of a multi-line text, sorted lines of a list; one trimmed line stays as it is.
TEST(ImageDataRecord, AdjustedTextsByTheFieldsKind)
{
    // A lone CR stays in a one-line field but becomes a line break in a caption or list. Trimming
    // takes blanks and control characters such as \x01, but not the no-break space \xA0. In "a\n
    // b" the line with the blank sorts first and then loses it, giving "b\na". Lines alike but for
    // case are both kept here, unlike in the merge of source values.
    const struct {
        int FieldId;
        const char16_t *Text, *Expected;
    } cases[] = {
        {fiCity, u"Bern", u"Bern"},         {fiCity, u" Bern\t", u"Bern"},       {fiCity, u"a\r\nb", u"a b"},
        {fiCity, u"a\nb", u"a b"},          {fiCity, u"a\rb", u"a\rb"},          {fiCity, u"", u""},
        {fiCity, u"\tZürich\n", u"Zürich"}, {fiCity, u"x y", u"x y"},            {fiCaption, u"a\r\nb", u"a\nb"},
        {fiCaption, u"a\rb", u"a\nb"},      {fiCaption, u" Ωmega ", u"Ωmega"},   {fiCaption, u"Ωmega", u"Ωmega"},
        {fiKeywords, u"b\na", u"a\nb"},     {fiKeywords, u"Solo", u"Solo"},      {fiKeywords, u" Solo\n", u"Solo"},
        {fiKeywords, u"b\r\nA\n\n", u"A\nb"}, {fiKeywords, u"\xA0Solo", u"\xA0Solo"},
        // Lists: empty and blank lines sort first and go with the trimming,
        // the blanks inside a line stay where they are not at the ends, and
        // lines the same but for case keep their order.
        {fiKeywords, u"b\n\na", u"a\nb"},  {fiKeywords, u"b \n a\nc", u"a\nb \nc"},  {fiKeywords, u"x\n\t\ny", u"x\ny"},
        {fiKeywords, u"B\nb\na", u"a\nB\nb"}, {fiKeywords, u"b\ra\n\rc", u"a\nb\nc"}, {fiKeywords, u"z\n \na", u"a\nz"},
        {fiKeywords, u"m n\n\x01\nk", u"k\nm n"}, {fiKeywords, u"\n\n", u""},        {fiKeywords, u"c\r\n\r\nb\ra", u"a\nb\nc"},
        {fiSuppCategories, u"Zoo\nant\nAnt", u"ant\nAnt\nZoo"},
        // Lines in order stay as they are, those alike but for case too.
        {fiKeywords, u"a\nB\nb", u"a\nB\nb"}, {fiKeywords, u"A\na", u"A\na"}, {fiKeywords, u"a\nc\nb", u"a\nb\nc"},
        {fiKeywords, u"a\n\nb", u"a\nb"},      {fiKeywords, u"a\n b", u"b\na"}, {fiKeywords, u"ant\nZoo", u"ant\nZoo"},
        {fiKeywords, u"a\r\nb\r\n", u"a\nb"},  {fiKeywords, u"a\rB\r\nc", u"a\nB\nc"}, {fiKeywords, u"\u0001a\nb\u0002", u"a\nb"},
        {fiKeywords, u"\u00A0a\nb", u"b\n\u00A0a"}, {fiKeywords, u"a\r\rb", u"a\nb"},     {fiKeywords, u"b\r\na\r\n", u"a\nb"},
    };
    // The record is neither read nor filled: adjusting depends only on the field id and the text.
    const TimageData record;
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(record.AdjustString(c.FieldId, text), QString::fromUtf16(c.Expected));
    }
    // A missing text stays missing, but a list's is an empty one.
    for (const int fieldId : {fiCity, fiCaption, fiKeywords}) {
        SCOPED_TRACE(fieldId);
        // Callers can tell a missing text from an empty one by isNull, except for keywords, where
        // both come back as empty and not null.
        EXPECT_EQ(record.AdjustString(fieldId, QString()).isNull(), fieldId != fiKeywords);
        EXPECT_FALSE(record.AdjustString(fieldId, QStringLiteral("")).isNull());
        EXPECT_TRUE(record.AdjustString(fieldId, QString()).isEmpty());
    }
}
