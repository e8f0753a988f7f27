// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageDataTestSupport.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

using imagedatatest::MakeReadRecord;

namespace {

// "Москва" in Windows-1251.
const QByteArray MoscowIn1251("\xCC\xEE\xF1\xEA\xE2\xE0");

// Builds a read record from raw bytes, as a reader would leave it. The flags and raw texts are put
// in first, and DecodeStoredTexts then turns them into item values, so a raw text set later is not
// seen until the next decoding.
std::unique_ptr<TimageData> RecordWithRawCity(const QByteArray &raw, bool utf8)
{
    auto record = MakeReadRecord([&](TimageData &r) {
        // Only IPTC data is marked as present; the last flag tells whether its bytes are UTF-8.
        r.SetFileFlags(false, false, true, utf8);
        r.SetRawText(fiCity, srcIptc, raw);
        // The keywords are out of order and use CR LF, so a decoded "a\nb" shows that the list was
        // also normalised.
        r.SetRawText(fiKeywords, srcIptc, "b\r\na");
        r.SetRawText(fiCaption, srcExif, "exif caption");
    });
    record->DecodeStoredTexts();
    return record;
}

} // namespace

TEST(ImageDataCodePage, RawTextsDecodeUnderTheRecordsCodePage)
{
    auto record = RecordWithRawCity(MoscowIn1251, false);
    record->SetIptcCodePage(1251);
    EXPECT_EQ(record->GetItemValue(fiCity).AsText(), QStringLiteral("Москва"));
    EXPECT_EQ(record->GetItemValue(fiKeywords).AsText(), QStringLiteral("a\nb"));
    EXPECT_EQ(record->GetItemSourceValue(fiCaption, srcExif).AsText(), QStringLiteral("exif caption"));

    // The same code page again decodes nothing: a changed raw text stays unseen.
    record->SetRawText(fiCity, srcIptc, "Paris");
    record->SetIptcCodePage(1251);
    EXPECT_EQ(record->GetItemValue(fiCity).AsText(), QStringLiteral("Москва"));
    // The city bytes are put back before the switch to 1252, which decodes again and would
    // otherwise show "Paris".
    record->SetRawText(fiCity, srcIptc, MoscowIn1251);

    record->SetIptcCodePage(1252);
    // The same six bytes are read under another page: 0xCC is М in 1251 and Ì in 1252.
    EXPECT_EQ(record->GetItemValue(fiCity).AsText(), QStringLiteral("Ìîñêâà"));

    // A preview decodes under the page it is given and leaves the record's page and values alone.
    // It joins the IPTC texts with "; " and leaves out the EXIF caption.
    EXPECT_EQ(record->GetIptcPreview(1251), QStringLiteral("Москва; a; b"));
    EXPECT_EQ(record->GetIptcCodePage(), 1252);
    EXPECT_EQ(record->GetItemValue(fiCity).AsText(), QStringLiteral("Ìîñêâà"));
}

TEST(ImageDataCodePage, Utf8IptcIgnoresTheCodePage)
{
    auto record = RecordWithRawCity(QStringLiteral("Москва").toUtf8(), true);
    const QString preview = record->GetIptcPreview(1252);
    // UTF-8 bytes decode the same way whichever page is asked for, so the two previews agree.
    EXPECT_EQ(preview, record->GetIptcPreview(1251));
    EXPECT_TRUE(preview.startsWith(QStringLiteral("Москва")));
    record->SetIptcCodePage(1251);
    EXPECT_EQ(record->GetItemValue(fiCity).AsText(), QStringLiteral("Москва"));
}

TEST(ImageDataCodePage, StoredTextsOutsideTheCodePage)
{
    auto record = RecordWithRawCity(QStringLiteral("Москва").toUtf8(), true);
    record->SetIptcCodePage(1252);
    // Page 1252 has no Cyrillic letters, so the city could not be written in it; 1251 has them.
    EXPECT_TRUE(record->HasStoredTextsOutsideCodePage());
    record->SetIptcCodePage(1251);
    EXPECT_FALSE(record->HasStoredTextsOutsideCodePage());

    record->SetIptcCodePage(1252);
    // This drops what the sources gave but not the current values. The items then differ from
    // their sources and count as changed.
    record->ClearStoredTexts();
    EXPECT_FALSE(record->HasStoredTextsOutsideCodePage());
    EXPECT_EQ(record->GetItemSourceValue(fiCity, srcIptc).AsText(), QString());
    EXPECT_EQ(record->GetItemValue(fiCity).AsText(), QStringLiteral("Москва")) << "the text is kept to be written again";
    EXPECT_TRUE(record->IsChangedFromSource(fiCity, srcIptc));
    EXPECT_TRUE(record->IsChangedFromSourceForWrite(fiKeywords, srcIptc, false));
    EXPECT_TRUE(record->IsChangedFromSource(fiCaption, srcExif));
}

TEST(ImageDataCodePage, SaveOptionsDecideTheWriteTargets)
{
    // The fields up to iptcUtf8 describe what the file has; the last four are the expected
    // answers.
    struct Case { uint16_t options; bool hasXmp, hasSidecar, hasIptc, iptcUtf8; bool utf8, xmp, sidecar, iptc; };
    // Packs option numbers into a bit set: {4, 5} becomes 16 + 32 = 48.
    const auto bits = [](std::initializer_list<int> on) {
        uint16_t set = 0;
        for (int i : on)
            set |= uint16_t(1u << i);
        return set;
    };
    // With options 0 and 1, XMP and IPTC are written only where the file has them, while the
    // sidecar is written in both cases. With option 3, a file with a sidecar has that written
    // instead of XMP.
    const Case cases[] = {
        // Options 4 and 5 both on: IPTC keeps the code page.
        {bits({4, 5}), false, false, false, false, false, true, false, true},
        {bits({4}), false, false, false, false, true, true, false, true},
        {bits({5}), false, false, false, true, true, true, false, true},
        {bits({0, 1}), true, false, true, false, false, true, true, true},
        {bits({0, 1}), false, false, false, false, false, false, true, false},
        {bits({3}), false, true, false, false, false, false, true, true},
        {bits({3}), true, false, false, false, false, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // The record is never read: the write targets follow from the file flags and save options
        // alone.
        TimageData record;
        record.SetFileFlags(c.hasXmp, c.hasSidecar, c.hasIptc, c.iptcUtf8);
        record.SetSaveOptions(c.options);
        EXPECT_EQ(record.WritesIptcUtf8(), c.utf8);
        EXPECT_EQ(record.WritesXmp(), c.xmp);
        EXPECT_EQ(record.WritesSidecar(), c.sidecar);
        EXPECT_EQ(record.WritesIptc(), c.iptc);
        EXPECT_TRUE(record.WritesExif());
        EXPECT_EQ(record.GetSaveOptions(), c.options);
    }
}
