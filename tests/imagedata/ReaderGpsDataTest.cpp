// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/reader/VuskImageDataGpsData.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

namespace {

// Packs each pair as numerator then denominator, 8 bytes in all, so three pairs give 24 bytes. The
// false passed here has to match the byte order flag that GpsList::set hands to SetRaw, or the
// numbers would be read back to front.
QByteArray rationals(std::initializer_list<std::pair<uint32_t, uint32_t>> values)
{
    QByteArray b;
    for (const auto &[n, d] : values)
        b += IntToBytes4(n, false) + IntToBytes4(d, false);
    return b;
}

// A list as a read leaves it: GPS tag k in catalogue index 259 + k.
class GpsList {
public:
    // Returns the object itself so that calls can be chained. Setting a tag again replaces its
    // earlier value, which lets a test load once, spoil some entries and load again.
    GpsList &set(int tag, uint8_t type, const QByteArray &raw)
    {
        list.GetItemByTag(259 + tag)->SetRaw(raw, vifdGps, type, false);
        return *this;
    }
    TVuskImageDataGpsData load()
    {
        // A new object for each load, so nothing from an earlier load can show up in the result;
        // the list does keep its entries between loads.
        TVuskImageDataGpsData gps;
        gps.LoadFromList(list);
        return gps;
    }
    TVuskImageDataList list;
};

} // namespace

TEST(ReaderGpsData, Angles)
{
    const QByteArray south = rationals({{48, 1}, {8, 1}, {2550, 100}});
    struct Case {
        const char *ref;
        QByteArray value;
        double decimal;
        char refLetter;
    };
    // In this table a decimal of -1000 marks an angle that must come out unset. The stored seconds
    // are 2550/100 = 25.5, so the first case expects -(48 + 8/60 + 25.5/3600), about -48.1404.
    const Case cases[] = {
        {"S", south, -(48 + 8 / 60.0 + 25.5 / 3600), 'S'},
        {"N", south, 48 + 8 / 60.0 + 25.5 / 3600, 'N'},
        {"s", south, 48 + 8 / 60.0 + 25.5 / 3600, 0}, // lower case is not a reference
        {"S", rationals({{48, 1}, {8, 1}}), -1000, 'S'},  // two values: unset
        {"S", rationals({{48, 1}, {8, 0}, {0, 1}}), -1000, 'S'}, // zero denominator: unset
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decimal);
        GpsList l;
        l.set(1, vtAscii, c.ref).set(2, vtRational, c.value);
        const TVuskImageDataGpsData gps = l.load();
        // The letter is checked for unset angles too: a valid reference is kept even when the
        // value beside it is unusable.
        EXPECT_EQ(gps.FLatitudeRef, c.refLetter);
        if (c.decimal == -1000) {
            EXPECT_FALSE(gps.FLatitude.IsSet());
        } else {
            EXPECT_NEAR(gps.FLatitude.GetDecimal(), c.decimal, 1e-12);
        }
        // Only tags 1 and 2 are filled, so a latitude must not spill over into the longitude.
        EXPECT_FALSE(gps.FLongitude.IsSet());
    }
    TDmsGeoCoordinate west;
    // The sign is passed apart from the parts: -(11 + 30/60) = -11.5.
    west.SetValues(-1, 11, 30, 0);
    EXPECT_DOUBLE_EQ(west.GetDecimal(), -11.5);
    west.Clear();
    EXPECT_EQ(west.FSign, -1);
    // 1000 degrees lies outside what a real angle can hold, so it cannot be mistaken for a
    // position.
    EXPECT_EQ(west.FDegrees, 1000);
}

TEST(ReaderGpsData, AltitudeSpeedDirectionAndStamps)
{
    GpsList l;
    // Reference 1 puts the altitude below sea level, and M gives the speed in miles per hour. The
    // blanks around 07 are there to be trimmed.
    l.set(5, vtByte, QByteArray(1, '\1'))
        .set(6, vtRational, rationals({{1234567, 1000}}))
        .set(12, vtAscii, "M")
        .set(13, vtRational, rationals({{100, 1}}))
        .set(16, vtAscii, "T")
        .set(17, vtRational, rationals({{2471, 10}}))
        .set(7, vtRational, rationals({{23, 1}, {59, 1}, {58, 1}}))
        .set(29, vtAscii, "2021:06:05")
        .set(8, vtAscii, " 07 ")
        .set(10, vtAscii, "3")
        .set(9, vtAscii, "A");
    TVuskImageDataGpsData gps = l.load();
    EXPECT_DOUBLE_EQ(gps.GetAltitude(), -1234.567); // every digit kept
    // 100 miles per hour times 1.609344.
    EXPECT_DOUBLE_EQ(gps.GetSpeedKmh(), 160.9344);
    EXPECT_DOUBLE_EQ(gps.FImageDirection, 247.1);
    EXPECT_EQ(gps.FImageDirectionRef, 'T');
    EXPECT_DOUBLE_EQ(gps.FTimeStamp, platform::EncodeTime(23, 59, 58, 0));
    EXPECT_DOUBLE_EQ(gps.FDateStamp, platform::EncodeDate(2021, 6, 5));
    EXPECT_EQ(gps.FSatellites, QStringLiteral("07"));
    EXPECT_EQ(gps.FMeasureMode, '3');
    EXPECT_EQ(gps.FStatus, 'A');

    // Invalid values fall back to "not set".
    l.set(12, vtAscii, "X")
        .set(7, vtRational, rationals({{23, 1}, {59, 1}, {596, 10}}))
        .set(29, vtAscii, "2021:13:05")
        .set(17, vtRational, rationals({{1, 0}}))
        .set(5, vtByte, QByteArray(1, '\2'))
        .set(10, vtAscii, "4");
    // Tags not set again keep their values from the first half: speed 100/1 and altitude
    // 1234567/1000 are still in the list, now beside an unknown unit and an unknown reference.
    gps = l.load();
    EXPECT_EQ(gps.GetSpeedKmh(), -1);
    EXPECT_EQ(gps.FTimeStamp, 0); // 59.6 seconds round to 60
    EXPECT_EQ(gps.FDateStamp, 0);
    // The denominator is zero, and 1000 lies outside the 0 to 360 degrees of a direction.
    EXPECT_EQ(gps.FImageDirection, 1000);
    EXPECT_EQ(gps.FAltitudeRef, -1);
    // An unknown reference does not discard the altitude; it only loses its minus sign.
    EXPECT_DOUBLE_EQ(gps.GetAltitude(), 1234.567);
    EXPECT_EQ(gps.FMeasureMode, 0);

    // An empty list: everything unset.
    GpsList none;
    gps = none.load();
    EXPECT_FALSE(gps.FLatitude.IsSet());
    EXPECT_EQ(gps.FAltitudeRef, -1);
    // Zero is also a real altitude, so this number alone does not show that none was given;
    // FAltitudeSet does.
    EXPECT_EQ(gps.FAltitude, 0);
    EXPECT_EQ(gps.FSpeed, -1);
    EXPECT_EQ(gps.FImageDirection, 1000);
    EXPECT_EQ(gps.FSpeedUnit, 0);
}

TEST(ReaderGpsData, AltitudeWithoutUsableValueIsUnset)
{
    // 0/0 is how cameras write an altitude they do not know; taken as 0 it
    // would read as sea level and be saved into XMP as such.
    struct Case {
        const char *name;
        QByteArray ref;
        QByteArray altitude;
        bool set;
        double value;
    };
    const Case cases[] = {
        {"0/0 above sea level", QByteArray(1, '\0'), rationals({{0, 0}}), false, 0},
        {"0/0 below sea level", QByteArray(1, '\1'), rationals({{0, 0}}), false, 0},
        {"5/0", QByteArray(1, '\0'), rationals({{5, 0}}), false, 0},
        {"reference only", QByteArray(1, '\0'), QByteArray(), false, 0},
        {"two values", QByteArray(1, '\0'), rationals({{1, 1}, {2, 1}}), false, 0},
        {"true sea level", QByteArray(1, '\0'), rationals({{0, 1}}), true, 0},
        {"below", QByteArray(1, '\1'), rationals({{125, 10}}), true, -12.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GpsList l;
        l.set(5, vtByte, c.ref);
        // An empty altitude in the table means that tag 6 is not set in the list at all, rather
        // than set to an empty value.
        if (!c.altitude.isEmpty())
            l.set(6, vtRational, c.altitude);
        const TVuskImageDataGpsData gps = l.load();
        // 0/0 and 0/1 both give an altitude of 0, so this flag is what tells an unknown height
        // from true sea level.
        EXPECT_EQ(gps.FAltitudeSet, c.set);
        EXPECT_DOUBLE_EQ(gps.GetAltitude(), c.value);
    }
}

// Entries a list lacks read as the empty ones it would make for them, and
// the list is left as it was: a list holding only a latitude, and one that
// holds every GPS entry with only the latitude filled, give the same data
// (in either byte order, which an empty entry takes from its list).
TEST(ReaderGpsData, MissingEntriesReadAsEmptyOnesAndAreNotMade)
{
    // Flattens the loaded data into one string, so that a single comparison covers all the listed
    // fields and a failure shows both sides.
    const auto describe = [](const TVuskImageDataGpsData &gps) {
        QStringList parts{QString::fromLatin1(gps.FVersion.toHex()), gps.FSatellites, gps.FMapDatum};
        for (const TDmsGeoCoordinate *angle : {&gps.FLatitude, &gps.FLongitude, &gps.FDestLatitude, &gps.FDestLongitude})
            parts << QStringLiteral("%1 %2 %3 %4").arg(angle->FSign).arg(angle->FDegrees).arg(angle->FMinutes).arg(angle->FSeconds);
        // Written as numbers because an unset letter is a zero byte, which would not be visible as
        // text.
        for (const char letter : {gps.FLatitudeRef, gps.FLongitudeRef, gps.FDestLatitudeRef, gps.FDestLongitudeRef,
                                  gps.FSpeedUnit, gps.FStatus, gps.FMeasureMode, gps.FImageDirectionRef})
            parts << QString::number(int(letter));
        // 17 significant digits are enough to tell any two different doubles apart.
        for (const double number : {gps.FSpeed, gps.FAltitude, gps.FTimeStamp, gps.FDateStamp, gps.FImageDirection})
            parts << QString::number(number, 'g', 17);
        parts << QString::number(gps.FAltitudeRef) << QString::number(gps.FAltitudeSet);
        return parts.join(u'|').toStdString();
    };
    for (const bool intel : {false, true}) {
        SCOPED_TRACE(intel ? "Intel" : "Motorola");
        GpsList sparse, full;
        // The order is set before any entry is made, since the empty ones take it from the list.
        for (GpsList *l : {&sparse, &full})
            l->list.SetByteOrder(intel);
        full.list.AddTags(TVuskImageDataList::GpsTags());
        // The latitude itself is stored with its own byte order flag, the same in both rounds;
        // what changes between rounds is the order of the list around it.
        for (GpsList *l : {&sparse, &full})
            l->set(2, vtRational, rationals({{48, 1}, {8, 1}, {2550, 100}}));
        // Counted after the latitude is in place and before the load, so a difference afterwards
        // can only come from LoadFromList.
        const int count = sparse.list.GetCount();
        const std::string read = describe(sparse.load());
        EXPECT_EQ(sparse.list.GetCount(), count);
        // FindItem is used because GetItemByTag would make the entry whose absence is being
        // checked.
        EXPECT_EQ(sparse.list.FindItem(259 + 8), nullptr);
        EXPECT_EQ(read, describe(full.load()));
    }
}
