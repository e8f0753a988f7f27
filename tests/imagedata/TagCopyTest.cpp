// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveTestSupport.h"
#include "foundation/ConsoleRunner.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

using namespace savetest;

namespace {

// Gives the record's foreign keys as one text for comparison. The item's lines are joined with CR
// LF, so they are turned into plain LF here and the expected texts can be written with "\n" alone.
QString Keys(TimageData &record)
{
    return ImageDataVariantText(record.GetItemValue(fiForeignKeys)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// A key line is the service, then a user and a colon when there is one, then the id. Service and
// user together identify a line, so "wuro 7" and "wuro bob:99" stand side by side and only the
// second changes when bob's id is set.
TEST(TagCopy, ForeignKeyLinesPerServiceAndUser)
{
    auto record = imagedatatest::MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiForeignKeys, srcXmp, QStringLiteral("wuro bob:99\r\nwuro 7\r\nmavelo ann:5"));
    });
    // The user is matched without regard to case and written in lower case: "Bob" finds the line
    // of "bob", whose 99 becomes 123. The lines come back sorted, whatever order they were added
    // in.
    record->SetWuroImageId("123", "Bob");
    EXPECT_EQ(Keys(*record), QStringLiteral("mavelo ann:5\nwuro 7\nwuro bob:123"));
    EXPECT_TRUE(record->HasWuroImageIds());

    QList<QByteArray> ids;
    // An empty user asks for every id of the service. A named user gets the lines of that name and
    // those without a user, so "BOB" finds 7 and 123, but "eve" only 7. The list passed in is
    // replaced, not extended, which is why one list serves all four calls.
    record->GetWuroImageIds({}, ids);
    EXPECT_EQ(ids, QList<QByteArray>({"7", "123"}));
    record->GetWuroImageIds("BOB", ids);
    EXPECT_EQ(ids, QList<QByteArray>({"7", "123"}));
    record->GetWuroImageIds("eve", ids);
    EXPECT_EQ(ids, QList<QByteArray>({"7"}));
    record->GetMaveloImageIds({}, ids);
    EXPECT_EQ(ids, QList<QByteArray>({"5"}));

    // Only bob's line goes. The userless "wuro 7" stays in the text, yet no longer counts for
    // HasWuroImageIds.
    record->DeleteWuroImageId("bob");
    EXPECT_EQ(Keys(*record), QStringLiteral("mavelo ann:5\nwuro 7"));
    EXPECT_FALSE(record->HasWuroImageIds()) << "no user's id is left";
    // An empty user writes a line without a name. It is a line of its own, so ann's id for the
    // same service is kept.
    record->SetMaveloImageId("8", {});
    EXPECT_EQ(Keys(*record), QStringLiteral("mavelo 8\nmavelo ann:5\nwuro 7"));
}

TEST(TagCopy, KeywordsFollowPositionAndLocation)
{
    auto record = imagedatatest::MakeReadRecord([](TimageData &r) {
        r.AddSourceValue(fiKeywords, srcIptc, QStringLiteral("Bern\r\ngeotagged\r\ngeo:lat=10.00000000\r\ngeo:lon=20.00000000"));
        r.AddSourceValue(fiCity, srcIptc, QStringLiteral("Bern"));
    });
    // The position starts at 0, 0, so the 10 and 20 read afterwards can only have come from the
    // geo:lat and geo:lon keywords.
    record->SetPosition(false, 0, 0, 0, 1000, 1000, 1000, true);
    record->SetPositionFromGeoTagKeywords();
    EXPECT_DOUBLE_EQ(record->GetLatitude(0), 10);
    EXPECT_DOUBLE_EQ(record->GetLongitude(0), 20);

    // Removing takes "geotagged" away together with both coordinate keywords and leaves the
    // ordinary keyword. Adding works from the current position, so the new one is set first: 1.5
    // becomes "geo:lat=1.50000000", with eight decimals.
    record->RemoveGeoTagKeywords();
    EXPECT_EQ(ImageDataVariantText(record->GetItemValue(fiKeywords)), QStringLiteral("Bern"));
    record->SetPosition(false, 0, 1.5, 2.5, 1000, 1000, 1000, true);
    record->AddGeoTagKeywords();
    EXPECT_TRUE(ImageDataVariantText(record->GetItemValue(fiKeywords)).contains(QStringLiteral("geo:lat=1.50000000")));

    // The bit set names the fields whose keywords are to follow. Two changes in a row matter here:
    // the first update has to drop "Bern", which came with the image, and the second "Thun", which
    // the first update itself put in.
    record->SetItemValue(fiCity, QStringLiteral("Thun"));
    record->UpdateLocationKeywords(std::bitset<64>().set(fiCity));
    record->SetItemValue(fiCity, QStringLiteral("Spiez"));
    record->UpdateLocationKeywords(std::bitset<64>().set(fiCity));
    const QString keywords = ImageDataVariantText(record->GetItemValue(fiKeywords));
    EXPECT_TRUE(keywords.contains(QStringLiteral("Spiez")));
    EXPECT_FALSE(keywords.contains(QStringLiteral("Bern")) || keywords.contains(QStringLiteral("Thun")));
    EXPECT_EQ(record->GetLocationKeyword(fiCity), QStringLiteral("Spiez"));
}

// Points the private temporary folder at a folder of the test's own for as
// long as it lives, so that what a call leaves there can be seen.
class TOwnTempFolder {
public:
    // The old value is saved in the initializer, before the body overwrites the variable. An unset
    // variable is kept apart from one set to an empty text, as the destructor has to restore
    // either exactly.
    TOwnTempFolder() : FSaved(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt)
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir.path()));
    }
    // The body runs before FDir is destroyed, so the variable no longer names the folder by the
    // time that is deleted.
    ~TOwnTempFolder()
    {
        if (FSaved)
            qputenv("XDG_RUNTIME_DIR", *FSaved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    TOwnTempFolder(const TOwnTempFolder &) = delete;
    TOwnTempFolder &operator=(const TOwnTempFolder &) = delete;
    // Tells whether the redirection took effect; without it an unchanged listing would prove
    // nothing. The slash keeps a sibling whose name merely begins alike, such as "/tmp/ab2" for
    // "/tmp/ab", from matching.
    [[nodiscard]] bool IsInUse() const { return GetTempFolder().startsWith(FDir.path() + QLatin1Char('/')); }
    // Hidden entries are listed too, so a left-over dot file shows. The fixed order by name lets
    // two listings be compared as text.
    [[nodiscard]] QStringList Entries() const
    {
        return QDir(GetTempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QTemporaryDir FDir;
    std::optional<QByteArray> FSaved;
};

class TagCopyExifTool : public ::testing::Test {
protected:
    // The configuration is chosen before each test because ExifTool writes tags of a private
    // namespace, such as lodestamp, only when its configuration defines them.
    void SetUp() override { UseShippedExifToolConfig(); }
    QTemporaryDir Dir;
};

TEST_F(TagCopyExifTool, ForeignKeysTravelInOurXmpNamespace)
{
    const QString path = Dir.filePath(QStringLiteral("keys.jpg"));
    MakeImage(path);
    auto record = RecordFor(path);
    const TFileFormatOptions options = Options({foOverwriteOriginal});
    TImageDataLogItems log;
    // Without any key there is nothing to store: the result is false, but nothing is logged. False
    // alone is therefore not a sign of an error.
    EXPECT_FALSE(record->SaveForeignKeys("exiftool", &options, log));
    EXPECT_EQ(log.GetCount(), 0);

    record->SetWuroImageId("123", "bob");
    record->SetMaveloImageId("9", {});
    // The read hook is set for the program, not for one record. It reports success without reading
    // anything during this save, and goes back to null right after it so that no later code meets
    // it.
    SetImageDataReadFunction([](TimageData &) { return true; });
    // The message is built only when the expectation fails, so the first log entry is not asked
    // for after a successful save with an empty log.
    EXPECT_TRUE(record->SaveForeignKeys("exiftool", &options, log)) << log.GetItem(0)->GetText().toStdString();
    SetImageDataReadFunction(nullptr);
    const QByteArray xmp = ExifTool({"-b", "-XMP", QFile::encodeName(path)});
    EXPECT_TRUE(xmp.contains("lodestamp:ForeignKeys")) << xmp.toStdString();
    const QJsonObject tags = ReadTags(path);
    EXPECT_EQ(tags.value(QStringLiteral("XMP:ForeignKeys")).toArray().size(), 2);
    EXPECT_FALSE(tags.contains(QStringLiteral("IPTC:Keywords")));

    // A failed save is no stored key.
    auto again = RecordFor(Dir.filePath(QStringLiteral("gone.jpg")));
    again->SetWuroImageId("1", "x");
    EXPECT_FALSE(again->SaveForeignKeys("exiftool", &options, log));
}

TEST_F(TagCopyExifTool, TemplatesAndTagCopies)
{
    const QString path = Dir.filePath(QStringLiteral("source.jpg"));
    MakeImage(path);
    // The file says Bern while the record is set to Thun below. The difference shows later where a
    // value comes from: the template takes it from the record, the copied tags from the file. The
    // "#" writes the orientation as a number.
    ExifTool({"-q", "-overwrite_original", "-EXIF:Orientation#=6", "-IPTC:City=Bern", QFile::encodeName(path)});
    auto record = RecordFor(path);
    record->SetItemValue(fiCity, QStringLiteral("Thun"));
    record->SetItemValue(fiHeadline, QStringLiteral("not chosen"));
    record->SetItemValue(fiKeywords, QStringLiteral("a\r\nb"));

    const QString templateFile = Dir.filePath(QStringLiteral("templates/one.xmp"));
    QDir().mkpath(QFileInfo(templateFile).path());
    QByteArray message = "unchanged";
    // Only the fields in the bit set reach the template, so the headline stays out although the
    // record has one. The two keyword lines become two entries of XMP:Subject.
    ASSERT_TRUE(record->SaveAsTemplate(templateFile, "exiftool", message,
                                       std::bitset<64>().set(fiCity).set(fiKeywords)))
        << message.toStdString();
    const QJsonObject tags = ReadTags(templateFile);
    EXPECT_EQ(tags.value(QStringLiteral("XMP:City")).toString(), QStringLiteral("Thun"));
    EXPECT_EQ(tags.value(QStringLiteral("XMP:Subject")).toArray().size(), 2);
    EXPECT_FALSE(tags.contains(QStringLiteral("XMP:Headline")));
    EXPECT_FALSE(tags.contains(QStringLiteral("XMP:Orientation")));

    const QString failing = Dir.filePath(QStringLiteral("failing-exiftool"));
    WriteScript(failing, "echo 'Error: no way' >&2\nexit 1\n");
    EXPECT_FALSE(record->SaveAsTemplate(Dir.filePath(QStringLiteral("two.xmp")), QFile::encodeName(failing), message,
                                        std::bitset<64>().set(fiCity)));
    EXPECT_TRUE(message.startsWith("Error: no way")) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("two.xmp"))));

    // A resized copy gets the tags with the orientation reset.
    const QString copy = Dir.filePath(QStringLiteral("copy.jpg"));
    QImage(8, 8, QImage::Format_RGB32).save(copy);
    TImageDataLogItems log;
    // The record's own file is the source, and the path given is the target. Success is logged as
    // well, so one entry that is no error is expected. Orientation 6 of the source arrives as 1.
    record->CopyMetadataFromFile(copy, QStringLiteral("exiftool"), true, &log);
    ASSERT_EQ(log.GetCount(), 1);
    EXPECT_FALSE(log.GetItem(0)->Error) << log.GetItem(0)->GetText().toStdString();
    const QJsonObject copied = ReadTags(copy);
    EXPECT_EQ(copied.value(QStringLiteral("EXIF:Orientation")).toInt(), 1);
    EXPECT_EQ(copied.value(QStringLiteral("IPTC:City")).toString(), QStringLiteral("Bern"));
    EXPECT_EQ(copied.value(QStringLiteral("EXIF:Make")).toString(), QStringLiteral("Canon"));
}

// Neither a template made nor one that failed leaves a file of its own in
// the temporary folder.
TEST_F(TagCopyExifTool, TemplatesLeaveNothingInTheTemporaryFolder)
{
    const TOwnTempFolder temp;
    ASSERT_TRUE(temp.IsInUse());
    const QString path = Dir.filePath(QStringLiteral("source.jpg"));
    MakeImage(path);
    auto record = RecordFor(path);
    record->SetItemValue(fiCity, QStringLiteral("Thun"));
    // The listing is taken after the image and the record are made, so only what SaveAsTemplate
    // leaves behind can make a difference.
    const QStringList before = temp.Entries();
    for (int i = 0; i < 2; ++i) {
        QByteArray message;
        ASSERT_TRUE(record->SaveAsTemplate(Dir.filePath(QStringLiteral("t%1.xmp").arg(i)), "exiftool", message,
                                           std::bitset<64>().set(fiCity)))
            << message.toStdString();
    }
    EXPECT_EQ(ReadTags(Dir.filePath(QStringLiteral("t1.xmp"))).value(QStringLiteral("XMP:City")).toString(),
              QStringLiteral("Thun"));
    EXPECT_EQ(temp.Entries().join(u' ').toStdString(), before.join(u' ').toStdString());
}
