// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/reader/VuskImageDataList.h"
#include "common/TestSupport.h"
#include "platform/DateTime.h"
#include "platform/DelphiFormat.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

// An EXIF item with raw bytes as a read would leave it.
TVuskImageDataItem exifItem(int index, uint8_t type, const QByteArray &raw, bool intel = false)
{
    // A standalone item, belonging to no list. The IFD stays vifdIfd0 whatever the index, and the
    // type passed here, not the catalogue's declared one, decides how the bytes are read; that
    // lets index 150 stand in for many types below.
    TVuskImageDataItem item(index);
    item.SetRaw(raw, vifdIfd0, type, intel);
    return item;
}

// Packs the values high byte first, which matches the default `intel = false` of exifItem; pair it
// with `intel = true` and the numbers come out swapped.
QByteArray be16s(std::initializer_list<uint16_t> values)
{
    QByteArray b;
    for (uint16_t v : values)
        b += IntToBytes2(v, false);
    return b;
}

// Numerator first, then denominator, four bytes each. Signed parts are passed through a cast, so
// -3/4 is rational(uint32_t(-3), 4) and the type given to the item decides the sign.
QByteArray rational(uint32_t num, uint32_t den, bool intel = false)
{
    return IntToBytes4(num, intel) + IntToBytes4(den, intel);
}

} // namespace

TEST(TagCatalogue, EveryExifIndexMapsBackToItself)
{
    // The round trip holds only if no two indexes of this run share a tag: a duplicate would map
    // back to one of them and fail for the other.
    for (int i = 9; i <= 258; ++i) {
        SCOPED_TRACE(i);
        const TVuskCatalogueEntry &e = VuskCatalogueEntry(i);
        EXPECT_EQ(e.Group, vgExif);
        EXPECT_EQ(VuskExifTagToIndex(e.Tag), i);
    }
    // Spot checks of the runs' ends and the special entries.
    EXPECT_EQ(VuskCatalogueEntry(258).Tag, 41494u);
    // The EXIF lookup has its own tag 2, separate from the GPS tag numbers, which start low as
    // well and go through VuskGpsTagToIndex.
    EXPECT_EQ(VuskCatalogueEntry(129).Tag, 2u);
    EXPECT_EQ(VuskCatalogueEntry(72).Category, 6);
    EXPECT_EQ(VuskCatalogueEntry(230).Ifd, vifdExif);
    EXPECT_EQ(VuskCatalogueEntry(8).Type, vtRational);
    EXPECT_EQ(VuskExifTagToIndex(59999), VuskUnknownExifTag);
    // 0x10000 | 271 has a known tag in its low 16 bits, so a lookup that cut its argument to 16
    // bits would wrongly find an entry for it.
    for (const uint32_t outside : {0u, 42017u, 0x10000u | 271u, 0xFFFFFFFFu})
        EXPECT_EQ(VuskExifTagToIndex(outside), VuskUnknownExifTag) << outside;
    // Every 16-bit tag finds an entry of that very tag, or none.
    for (uint32_t tag = 0; tag <= 0xFFFF; ++tag) {
        // ASSERT rather than EXPECT inside this loop: a shifted table would otherwise report
        // thousands of failures. The group check makes sure that a small number never lands on a
        // GPS or Canon entry.
        const int index = VuskExifTagToIndex(tag);
        if (index != VuskUnknownExifTag) {
            ASSERT_EQ(VuskCatalogueEntry(index).Tag, tag) << index;
            ASSERT_EQ(VuskCatalogueEntry(index).Group, vgExif) << index;
        }
    }
    EXPECT_EQ(VuskGpsTagToIndex(30), 289);
    EXPECT_EQ(VuskGpsTagToIndex(31), VuskUnknownExifTag);
    // Both arguments count for Canon tags: tag 1 with 32 finds an entry, while tag 1 with 2 finds
    // none.
    EXPECT_EQ(VuskCanonTagToIndex(1, 32), 342);
    EXPECT_EQ(VuskCanonTagToIndex(12, -1), 305);
    EXPECT_EQ(VuskCanonTagToIndex(1, 2), VuskUnknownExifTag);
    EXPECT_EQ(VuskIptcToIndex(1, 90), 420);
    EXPECT_EQ(VuskIptcToIndex(2, 219), 470);
    EXPECT_EQ(VuskIptcToIndex(1, 20), VuskUnknownIptcTag);
    EXPECT_EQ(VuskIptcToIndex(8, 10), VuskUnknownIptcTag);
    // The UTC offsets of the EXIF dates, behind the XMP packet.
    for (const auto &[index, tag] : {std::pair{473, 0x9010u}, std::pair{474, 0x9011u}, std::pair{475, 0x9012u}}) {
        // These indexes lie outside the run 9 to 258 checked above, so the reverse lookup has to
        // cover them separately.
        EXPECT_EQ(VuskCatalogueEntry(index).Tag, tag);
        EXPECT_EQ(VuskCatalogueEntry(index).Ifd, vifdExif);
        EXPECT_EQ(VuskCatalogueEntry(index).Type, vtAscii);
        EXPECT_EQ(VuskExifTagToIndex(tag), index);
    }
}

TEST(TagCatalogue, ListKeepsDisplayOrderAndCounts)
{
    TVuskImageDataList list;
    list.AddAllTags();
    // Indexes 1 to 475 without the two markers 7 and 419 make 473 items.
    EXPECT_EQ(list.GetCount(), 473);
    EXPECT_FALSE(list.HasTag(7));
    EXPECT_FALSE(list.HasTag(419));
    // Asks whether an item sorts before its predecessor, so neighbours that compare equal pass as
    // well.
    for (int i = 1; i < list.GetCount(); ++i)
        ASSERT_FALSE(TVuskImageDataList::CompareDisplayOrder(list.GetItem(i), list.GetItem(i - 1))) << i;
    EXPECT_EQ(list.GetItem(0)->Index(), 1);
    EXPECT_EQ(list.GetItem(1)->Index(), 3); // file size sorts before the file date
    // Valid positions are 0 to 472; one past the end gives null instead of failing.
    EXPECT_EQ(list.GetItem(473), nullptr);

    TVuskImageDataList gps;
    gps.AddTags(TVuskImageDataList::GpsTags());
    gps.AddTags(TVuskImageDataList::DateTags());
    gps.AddTag(433);
    EXPECT_EQ(gps.ExifCount(), 26);
    EXPECT_EQ(gps.IptcCount(), 1);
    // GetItemByTag makes the missing item but leaves the counters alone; they follow what was
    // asked for through AddTag and AddTags.
    EXPECT_EQ(gps.GetItemByTag(13)->Index(), 13); // created, not counted
    EXPECT_EQ(gps.ExifCount(), 26);
    // Asked for again it counts; markers and entries already there are not added twice.
    const int more[] = {13, 7, 433, 421, 421, 419, 476};
    // Index 13 now counts, giving 27 EXIF entries. 421 is added once despite being listed twice,
    // giving 2 IPTC entries; 433 is already there, and 7, 419 and 476 add nothing. The total is 27
    // + 2 = 29.
    gps.AddTags(more);
    EXPECT_EQ(gps.ExifCount(), 27);
    EXPECT_EQ(gps.IptcCount(), 2);
    EXPECT_EQ(gps.GetCount(), 29);
    EXPECT_EQ(gps.FindItem(421)->Index(), 421);
    // No item has been given bytes, so the list ends up empty.
    gps.RemoveEmptyItems();
    EXPECT_EQ(gps.GetCount(), 0);

    // Custom items are numbered from 1001 in the order they are added. Their catalogue index is
    // the marker of their group, 7 for EXIF and 419 for IPTC, so two custom items of a group can
    // only be told apart by Index().
    TVuskImageDataItem *exif = list.AddCustomItem(vgExif, 50000, vifdIfd0, -1);
    TVuskImageDataItem *iptc = list.AddCustomItem(vgIptc, 2, 0, 250);
    EXPECT_EQ(exif->Index(), 1001);
    EXPECT_EQ(iptc->Index(), 1002);
    EXPECT_EQ(exif->GetCatalogueIndex(), 7);
    EXPECT_EQ(iptc->GetCatalogueIndex(), 419);
    EXPECT_EQ(list.FindItem(1002), iptc);
}

// Whatever a list went through, it finds by index exactly the items it
// holds: an index it dropped, emptied or never held finds nothing.
TEST(TagCatalogue, ListFindsByIndexTheItemsItHolds)
{
    // The steps share this one list and build on each other, so their order matters; the FindItem
    // calls inside them rely on earlier steps having made those items.
    TVuskImageDataList list;
    const int asked[] = {9, 10, 230, 259, 433, 421};
    const int more[] = {13, 38, 9};
    const struct {
        const char *Step;
        std::function<void()> Apply;
    } steps[] = {
        {"asked for", [&] { list.AddTags(asked); }},
        {"asked for more", [&] { list.AddTags(more); }},
        {"an item made by index", [&] { list.GetItemByTag(72)->FRaw = "x"; }},
        {"custom items", [&] {
             // One custom item gets a value and the other stays empty, so the later removal has to
             // drop one custom index and keep its neighbour.
             list.AddCustomItem(vgExif, 50000, vifdIfd0, -1)->FRaw = "c";
             list.AddCustomItem(vgIptc, 2, 0, 250);
         }},
        {"some values", [&] {
             // With 72 and the first custom item already filled, the removal that follows leaves
             // 9, 72, 433 and 1001.
             list.FindItem(9)->FRaw = "Canon";
             list.FindItem(433)->FRaw = "k";
         }},
        {"the empty items removed", [&] { list.RemoveEmptyItems(); }},
        {"emptied", [&] { list.Clear(); }},
        {"asked for afresh", [&] { list.AddTags(asked); }},
        {"a read's items", [&] {
             list.FindItem(10)->FRaw = "EOS";
             list.GetItemByTag(4)->FRaw = "w";
             list.AddCustomItem(vgExif, 50001, vifdExif, -1);
         }},
        {"its values cleared", [&] { ASSERT_TRUE(list.ClearValues()); }},
        {"the empty items removed again", [&] { list.RemoveEmptyItems(); }},
        {"every entry", [&] { list.AddAllTags(); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Step);
        // An ASSERT inside a step leaves just that step's lambda, so the checks below still run
        // after it fails.
        step.Apply();
        // Rebuilt after each step from a walk over positions, independent of the lookup by index.
        // The pointers must not be kept across steps, since a step may remove the items.
        std::map<int, const TVuskImageDataItem *> held;
        for (int i = 0; i < list.GetCount(); ++i)
            held[list.GetItem(i)->Index()] = list.GetItem(i);
        // Covers negative indexes, gaps, the markers and the custom range. Comparing pointers also
        // catches a stale item that carries the right index.
        for (int index = -2; index <= VuskFirstCustomIndex + 3; ++index) {
            const auto found = held.find(index);
            ASSERT_EQ(list.FindItem(index), found == held.end() ? nullptr : found->second) << index;
        }
    }
}

TEST(TagCatalogue, DisplayTexts)
{
    // One more than the 21 values that are shown in full: 22 shorts give 21 numbers and "...",
    // while the first 42 bytes, 21 shorts, give the same text without dots.
    std::vector<uint16_t> many(22, 7);
    QByteArray shorts22;
    for (uint16_t v : many)
        shorts22 += IntToBytes2(v, true);
    const QString shown21 = QStringLiteral("7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7");
    struct Case {
        int index;
        uint8_t type;
        QByteArray raw;
        bool intel;
        QString text;
    };
    // Text ends at its first NUL and loses outer blanks, so " Can\0on " shows "Can". Floats show
    // "?" per element, and undefined bytes show as decimal numbers: "0230" becomes 48, 50, 51, 48.
    const Case cases[] = {
        {9, vtAscii, QByteArray("Canon\0\0\0", 8), false, QStringLiteral("Canon")},
        {9, vtAscii, QByteArray(" Can\0on ", 8), false, QStringLiteral("Can")},
        {150, vtShort, shorts22, true, shown21 + QStringLiteral("...")},
        {150, vtShort, shorts22.left(42), true, shown21},
        {38, vtRational, rational(1, 250), false, QStringLiteral("1/250")},
        {150, vtSRational, rational(uint32_t(-3), 4), false, QStringLiteral("-3/4")},
        {150, vtSShort, be16s({0xFFFF}), false, QStringLiteral("65535")},
        {150, vtFloat, QByteArray(8, '\1'), false, QStringLiteral("?, ?")},
        {150, vtUndefined, QByteArray("0230"), false, QStringLiteral("48, 50, 51, 48")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(exifItem(c.index, c.type, c.raw, c.intel).GetDisplayText().AsText(), c.text);
    }
    // A maker-note text keeps its cleaned form.
    TVuskImageDataItem note(351);
    note.SetRaw(QByteArray(" EOS\0\0 ", 7), vifdMakerNote, vtAscii, true);
    EXPECT_EQ(note.GetDisplayText().AsText(), QStringLiteral("EOS"));
    EXPECT_EQ(note.GetRawData(), QByteArray("EOS"));
}

TEST(TagCatalogue, ValuesOfEveryKind)
{
    // Rationals: a zero denominator is no value; quotients are unsigned or signed.
    EXPECT_TRUE(exifItem(39, vtRational, rational(5, 0)).GetValue().IsNull());
    // The same bits read differently by type: 0xFFFFFFFF is 4294967295 as a rational's numerator,
    // but -1 in a signed rational, giving -1 / 2 = -0.5.
    EXPECT_EQ(exifItem(39, vtRational, rational(0xFFFFFFFF, 1)).GetValue().AsDouble(), 4294967295.0);
    EXPECT_EQ(exifItem(39, vtSRational, rational(uint32_t(-1), 2)).GetValue().AsDouble(), -0.5);
    // Integers are the unsigned number of their bytes, not sign-extended.
    const TVariant sshort = exifItem(150, vtSShort, be16s({0xFFFE})).GetValue();
    EXPECT_EQ(sshort.GetKind(), TVariant::Kind::Integer);
    EXPECT_EQ(sshort.AsInteger(), 65534);
    EXPECT_EQ(exifItem(13, vtShort, IntToBytes2(6, true), true).GetValue().AsInteger(), 6);
    // AsInteger gives a signed 32-bit result, so the unsigned 4294967295 comes back as -1.
    EXPECT_EQ(exifItem(150, vtLong, IntToBytes4(0xFFFFFFFF, false)).GetValue().AsInteger(), -1);
    // Eight zero bytes would be a valid 0.0; the "?" shows that doubles are not decoded at all.
    EXPECT_EQ(exifItem(150, vtDouble, QByteArray(8, '\0')).GetValue().AsText(), QStringLiteral("?"));
    // Empty items: a numeric declared type reads 0, text reads empty.
    TVuskImageDataList list;
    EXPECT_EQ(list.GetItemByTag(13)->GetValue().GetKind(), TVariant::Kind::Integer);
    EXPECT_EQ(list.GetItemByTag(13)->GetValue().AsInteger(), 0);
    EXPECT_EQ(list.GetItemByTag(9)->GetValue().AsText(), QString());
    // Arrays go to the display text, FocalLength to its first quotient.
    EXPECT_EQ(exifItem(150, vtShort, be16s({1, 2})).GetValue().AsText(), QStringLiteral("1, 2"));
    EXPECT_EQ(exifItem(53, vtRational, rational(50, 1) + rational(1, 1)).GetValue().AsDouble(), 50.0);
    // Dates and UTF-16 texts.
    const TVariant date = exifItem(230, vtAscii, QByteArray("2020:02:29 13:14:15\0", 20)).GetValue();
    EXPECT_EQ(date.GetKind(), TVariant::Kind::DateTime);
    EXPECT_DOUBLE_EQ(date.AsDouble(), testsupport::EncodeDateTime(2020, 2, 29, 13, 14, 15, 0));
    // 0.0 stands for "no date". 2021 is no leap year, so 29 February is refused, and the next line
    // fails on its dashes where colons belong.
    EXPECT_EQ(exifItem(230, vtAscii, "2021:02:29 13:14:15").GetDateTime(), 0.0);
    EXPECT_EQ(exifItem(230, vtAscii, "2020-02-29 13:14:15").GetDateTime(), 0.0);
    // A part with a blank or a sign is read as a number all the same.
    const struct {
        const char *Text;
        int Year, Month, Day, Hour, Minute, Second; // Year 0: no date
    } dates[] = {
        {"2020:02:29 13:14: 5", 2020, 2, 29, 13, 14, 5}, {"2020: 2:29 13:14:15", 2020, 2, 29, 13, 14, 15},
        {"2020:02:29 +3:14:15", 2020, 2, 29, 3, 14, 15}, {"0999:12:31 23:59:59", 999, 12, 31, 23, 59, 59},
        {"2020:02:29 13:14:1x", 0, 0, 0, 0, 0, 0},       {"2020:13:01 00:00:00", 0, 0, 0, 0, 0, 0},
        {"    :  :     :  :  ", 0, 0, 0, 0, 0, 0},
    };
    for (const auto &d : dates)
        EXPECT_EQ(exifItem(230, vtAscii, d.Text).GetDateTime(),
                  d.Year == 0 ? 0.0 : testsupport::EncodeDateTime(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second, 0))
            << d.Text;
    // Seven bytes hold three UTF-16 units, H, i and a NUL that is kept; the odd last byte is
    // dropped. The units are read low byte first although the item is marked big-endian.
    EXPECT_EQ(exifItem(34, vtByte, QByteArray("H\0i\0\0\0x", 7)).GetValue().AsText(), QString::fromUtf16(u"Hi\0", 3));
    // Array elements.
    const TVuskImageDataItem gps = exifItem(261, vtRational, rational(48, 1) + rational(0, 0) + rational(1, 4));
    EXPECT_EQ(gps.GetValueCount(), 3);
    EXPECT_EQ(gps.GetArrayValue(0).AsDouble(), 48.0);
    EXPECT_TRUE(gps.GetArrayValue(1).IsNull());
    EXPECT_TRUE(gps.GetArrayValue(3).IsNull());
    EXPECT_EQ(exifItem(150, vtShort, be16s({1, 0xFFFF})).GetArrayValue(1).AsInteger(), 65535);
    // Value texts: "%5.2f" for floating-point values, ExposureTime as its fraction.
    EXPECT_EQ(exifItem(39, vtRational, rational(28, 10)).GetValueText().AsText(), QStringLiteral(" 2.80"));
    EXPECT_EQ(exifItem(38, vtRational, rational(1, 250)).GetValueText().AsText(), QStringLiteral("1/250"));
}

TEST(TagCatalogue, Setters)
{
    TVuskImageDataList list;
    TVuskImageDataItem *taken = list.GetItemByTag(230);
    taken->SetDateTime(testsupport::EncodeDateTime(2009, 5, 1, 12, 30, 0, 0));
    EXPECT_EQ(taken->GetRawData(), QByteArray("2009:05:01 12:30:00\0", 20));
    EXPECT_TRUE(taken->FChanged);
    // Reset by hand so that the next check can tell whether writing an equal value marks the item
    // again.
    taken->FChanged = false;
    taken->SetValue(TVariant::FromDateTime(testsupport::EncodeDateTime(2009, 5, 1, 12, 30, 0, 0)));
    EXPECT_FALSE(taken->FChanged); // same bytes
    // Zero means no date: the item is emptied rather than given the text of day zero.
    taken->SetDateTime(0);
    EXPECT_TRUE(taken->IsEmpty());
    // Each part in its width, with leading zeros.
    const struct {
        int Year, Month, Day, Hour, Minute, Second;
        const char *Text;
    } dates[] = {
        {1999, 12, 31, 23, 59, 59, "1999:12:31 23:59:59"}, {100, 1, 2, 3, 4, 5, "0100:01:02 03:04:05"},
        {9999, 1, 1, 0, 0, 0, "9999:01:01 00:00:00"},      {5, 10, 9, 8, 7, 6, "0005:10:09 08:07:06"},
    };
    for (const auto &d : dates) {
        taken->SetDateTime(testsupport::EncodeDateTime(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second, 0));
        // The length 20 takes in the literal's own terminator: 19 characters plus the NUL that the
        // setter writes.
        EXPECT_EQ(taken->GetRawData(), QByteArray(d.Text, 20)) << d.Text;
    }

    TVuskImageDataItem *orientation = list.GetItemByTag(13);
    // 1 selects little-endian, so 8 is stored as the bytes 08 00.
    orientation->FByteOrder = 1;
    orientation->SetValue(8);
    EXPECT_EQ(orientation->GetRawData(), IntToBytes2(8, true));
    TVuskImageDataItem *make = list.GetItemByTag(9);
    make->SetValue(QStringLiteral("Nikon"));
    EXPECT_EQ(make->GetRawData(), QByteArray("Nikon\0", 6));
    list.GetItemByTag(34)->SetWideText(QStringLiteral("Ab"));
    EXPECT_EQ(list.FindItem(34)->GetRawData(), QByteArray("A\0b\0\0\0", 6));
    EXPECT_THROW(list.GetItemByTag(39)->SetValue(5), std::logic_error); // FNumber: IFD not fixed

    // The text is stored with the user's decimal separator, so the expected value is built from
    // the same setting and holds under any locale.
    list.GetItemByTag(6)->SetValue(12000000);
    EXPECT_EQ(list.FindItem(6)->GetValue().AsText(),
              QStringLiteral("12") + platform::userFormatSettings().decimalSeparator + QStringLiteral("0"));
    list.GetItemByTag(3)->SetValue(123456);
    EXPECT_EQ(list.FindItem(3)->GetValue().AsInteger(), 123456);
}

// The megapixels of many files of one size are worked out once; each text
// still follows its own number and the separator in use when it is read.
TEST(TagCatalogue, MegapixelsFollowTheNumberAndTheSeparator)
{
    // The format settings are shared by the whole process, so they are put back at the end; the
    // loop uses EXPECT so that a failed case does not skip that.
    const platform::FormatSettings saved = platform::userFormatSettings();
    platform::FormatSettings comma;
    comma.decimalSeparator = u',';
    const struct {
        int Pixels;
        bool Comma;
        const char *Expected;
    } cases[] = {
        {24000000, false, "24.0"}, {24000000, false, "24.0"}, {24000000, true, "24,0"}, {24000000, false, "24.0"},
        {6016 * 4000, false, "24.1"}, {0, false, "0.0"}, {1250000, true, "1,3"}, {1250000, true, "1,3"},
    };
    // The same 24000000 with a point, a comma and a point again would expose a remembered text
    // that ignores the separator. 6016 * 4000 is 24.064 million and rounds to 24.1; 1.25 goes up
    // to 1.3, where rounding half to even would give 1.2.
    for (const auto &c : cases) {
        platform::setUserFormatSettings(c.Comma ? comma : platform::FormatSettings{});
        TVuskImageDataList list;
        list.GetItemByTag(6)->SetValue(TVariant(double(c.Pixels)));
        EXPECT_EQ(list.FindItem(6)->GetRawData(), QByteArray(c.Expected)) << c.Pixels << (c.Comma ? " with a comma" : "");
    }
    platform::setUserFormatSettings(saved);
}

TEST(TagCatalogue, KeywordListsStaySortedWithoutDuplicates)
{
    TVuskImageDataList list;
    TVuskImageDataItem *keywords = list.GetItemByTag(433);
    keywords->AddText("b");
    keywords->AddText("A");
    keywords->AddText("a");
    // "a" equals the "A" already there, whose spelling stays. Stored entries each end in CR LF,
    // while the value joins them with "; ".
    EXPECT_EQ(keywords->GetRawData(), QByteArray("A\r\nb\r\n"));
    EXPECT_EQ(keywords->GetValue().AsText(), QStringLiteral("A; b"));
    keywords->FChanged = false;
    // One call can add several lines; both are present in another case, so nothing changes and the
    // item stays unmarked.
    keywords->AddText("B\r\na\r\n");
    EXPECT_FALSE(keywords->FChanged);

    TVuskImageDataItem *many = list.GetItemByTag(434);
    for (const char *k : {"keyword001", "keyword002", "keyword003", "keyword004", "keyword005"})
        many->AddText(k);
    // Five keywords of 10 characters and four separators of 2 make 58, over the limit of 50. The
    // cut ignores word ends: four keywords with separators take 48, so the text ends in "ke...".
    const QString joined = QStringLiteral("keyword001; keyword002; keyword003; keyword004; keyword005");
    EXPECT_EQ(many->GetValue().AsText(), joined.left(50) + QStringLiteral("..."));

    // Punctuation sorts by its code, letters whatever their case; an 8-bit
    // letter (Windows-1252) folds with its other case too.
    TVuskImageDataItem *mixed = list.GetItemByTag(433);
    // This is the same item as `keywords`, so setting an empty text first clears the "A" and "b"
    // left there.
    mixed->SetValue(TVariant(QString()));
    for (const char *k : {"Item_2", "item-1", "ITEM-1", "zebra", "\xC4pfel", "Zebra", "\xE4pfel", "apfel"})
        mixed->AddText(k);
    // '-' (0x2D) comes before '_' (0x5F). The accented word sorts after "zebra" because its first
    // byte lies above the ASCII letters, and of each pair differing in case the first one added
    // survives.
    EXPECT_EQ(mixed->GetRawData(), QByteArray("apfel\r\nitem-1\r\nItem_2\r\nzebra\r\n\xC4pfel\r\n"));

    // This entry holds a single value, so AddText replaces the old text instead of building a
    // list.
    TVuskImageDataItem *city = list.GetItemByTag(439);
    city->AddText("Bern");
    city->AddText("Basel");
    EXPECT_EQ(city->GetValue().AsText(), QStringLiteral("Basel"));
}
