// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunitySync.h"

#include "community/ImageCommunityMavelo.h"
#include "community/ImageCommunityWuro.h"
#include "community/MsMultiPartFormDataStream.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"

#include "CommunityFakes.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace communitytest;

namespace {

// A service whose remote photo the test sets; it is found by name when
// ByName, else by the ids the image holds.
class StubCommunity : public TImageCommunity {
public:
    StubCommunity() : TImageCommunity(nullptr, nullptr) {}
    // Shutdown has to run here, while calls still reach the overrides of this class; once the base
    // destructor runs, they no longer do.
    ~StubCommunity() override { Shutdown(); }
    // Owned here and handed out as a plain pointer, so it must outlive the sync data that refers
    // to it.
    std::unique_ptr<TImageCommunityImage> Remote;
    bool ByName = true;
    QByteArray AskedName;
    // StoredIds is what the test puts in, as if the image held these ids; AskedIds records what
    // the sync then looked up.
    QList<QByteArray> StoredIds, AskedIds;

    TImageCommunityImage *GetPhotoByName(const QByteArray &name) override
    {
        AskedName = name;
        return ByName ? Remote.get() : nullptr;
    }
    TImageCommunityImage *GetPhotosByIds(const QList<QByteArray> &ids) override
    {
        AskedIds = ids;
        return Remote.get();
    }
    void GetStoredImageIds(TimageData &, QList<QByteArray> &ids) override { ids = StoredIds; }
    bool IsPhotoInAlbum(const QByteArray &, const QByteArray &) override { return false; }
    bool Login() override { return true; }
    void CreateOrUpdateAlbum(const QString &, const QString &, QByteArray &, int) override {}
};

struct Local {
    QString Headline, Caption, Keywords;
    // 1000 lies outside the range of both coordinates and means that there is no position.
    double Latitude = 1000, Longitude = 1000;
};

// A record as read from its file, with the values in the file's order.
std::unique_ptr<TimageData> ReadRecord(const QString &file, const Local &local)
{
    // The function is a global setting that Refresh calls. It captures the values by reference, so
    // it may only stay installed while this function runs.
    SetImageDataReadFunction([&local](TimageData &record) {
        record.AddSourceValue(fiHeadline, srcXmp, local.Headline);
        record.AddSourceValue(fiCaption, srcXmp, local.Caption);
        record.AddSourceValue(fiKeywords, srcXmp, local.Keywords);
        record.SetSourcePosition(srcExif, 0, local.Latitude, local.Longitude);
        // Runs after the source values and the position have been added, since it works from them.
        record.InitGpsAndDateValues();
        return true;
    });
    auto image = std::make_unique<TimageData>();
    image->SetFileName(file);
    image->Refresh(false);
    // Removes the function before the reference it captured goes out of scope; a later Refresh
    // would otherwise read values that are gone.
    SetImageDataReadFunction(nullptr);
    return image;
}

struct Sync : ::testing::Test {
    QTemporaryDir Dir;
    // Built from Dir, so it must be declared after it.
    QString File = Dir.filePath(QStringLiteral("IMG_1.jpg"));
    StubCommunity Community;
    std::unique_ptr<TimageData> Image;
    TImageCommunitySyncOptions Options;

    Sync() { testsupport::writeFile(File, "image bytes"); }

    // Creates the photo on first use, so a test that never calls this has no remote photo. Later
    // calls return the same object, and values set in one round of a loop remain for the next.
    TImageCommunityImage &Remote()
    {
        if (!Community.Remote) {
            Community.Remote = std::make_unique<TImageCommunityImage>(false, "41", QString(), QString());
            Community.Remote->UserName = "me";
        }
        return *Community.Remote;
    }
    std::unique_ptr<TImageCommunitySyncData> Prepare(const Local &local, bool dataOnly = false,
                                                     const QString &categories = {}, int privacy = ipPublic)
    {
        // Destroys the record of the previous call. The sync data applies its values to the record
        // it was prepared with, so call ApplyToImage before preparing again.
        Image = ReadRecord(File, local);
        auto data = std::make_unique<TImageCommunitySyncData>(Community, dataOnly, Options, categories, privacy);
        data->Prepare(*Image, File);
        return data;
    }
    [[nodiscard]] QString Field(int id) const { return ImageDataVariantText(Image->GetItemValue(id)); }
};

} // namespace

TEST_F(Sync, WithoutARemotePhotoEverythingGoesToTheServer)
{
    const auto data = Prepare({"Head", "Desc", "b\r\na", 47.5, 8.25}, false, QStringLiteral("x,y"), ipFamily);
    // The content name is the MD5 of the file's bytes as upper-case hex, and the photo is looked
    // up by it.
    EXPECT_EQ(Community.AskedName, QCryptographicHash::hash("image bytes", QCryptographicHash::Md5).toHex().toUpper());
    EXPECT_EQ(data->ContentName(), Community.AskedName);
    EXPECT_EQ(data->RemoteImage(), nullptr);
    EXPECT_FALSE(data->HasConflicts());
    EXPECT_TRUE(data->NeedsUpload());
    // Listed in the order of the field numbers, 0 to 6. Privacy is the number of ipFamily as text,
    // and a position has eight decimals. The keywords "b, a" come out sorted, the categories "x,y"
    // are split at the comma, and each entry ends with a line break.
    const QString expected[] = {QString::fromLatin1(data->ContentName()), "2", "47.50000000 8.25000000", "Head",
                                "Desc", "a\r\nb\r\n", "x\r\ny\r\n"};
    for (int field = 0; field < SyncFieldCount; ++field) {
        SCOPED_TRACE(field);
        EXPECT_EQ(data->GetValue(ssLocal, field), expected[field]);
        EXPECT_TRUE(data->IsEmpty(ssServer, field));
        EXPECT_EQ(data->GetTargetValue(ssServer, field), expected[field]);
    }
    // 7 is one past the last field and gives an empty text.
    EXPECT_TRUE(data->GetValue(ssLocal, 7).isEmpty());
    // There is no remote value to take over, so the record stays as it is.
    EXPECT_FALSE(data->ApplyToImage());

    // No upload in a data-only run, nor with the image option off.
    EXPECT_FALSE(Prepare({}, true)->NeedsUpload());
    Options.Items(sfImage)->Enabled = false;
    EXPECT_FALSE(Prepare({})->NeedsUpload());
}

TEST_F(Sync, KeywordsMergeByTheirActions)
{
    Remote().Keywords = {"a", "b", "foo"};
    const QString local = "b\r\nFoo\r\n";
    const QString remote = "a\r\nb\r\nfoo\r\n";
    // Keywords are matched without regard to letter case and the local spelling wins. The order
    // ignores case too: "Foo" comes after "b", where a comparison by bytes would put it first.
    const QString merged = "a\r\nb\r\nFoo\r\n"; // "Foo" and "foo" once
    struct Case {
        int Action;
        QString Server, Local;
    };
    // Each row gives the action and the lists both sides should end with. With caMergeOnServer,
    // for example, the server gets a, b, Foo while the image keeps b, Foo.
    const Case cases[] = {
        {caSkip, remote, local},          {caReplaceOnServer, local, local}, {caReplaceLocally, remote, remote},
        {caMergeBoth, merged, merged},    {caMergeOnServer, merged, local},  {caMergeLocally, remote, merged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Action);
        Options.Items(sfKeywords)->Action = c.Action;
        // Every round reads a new record, so keywords applied in the round before do not carry
        // over.
        const auto data = Prepare({{}, {}, local});
        EXPECT_TRUE(data->IsDifferent(sfKeywords));
        EXPECT_EQ(data->MergedKeywords(), QStringList({"a", "b", "Foo"}));
        EXPECT_EQ(data->GetTargetValue(ssServer, sfKeywords), c.Server);
        EXPECT_EQ(data->GetTargetValue(ssLocal, sfKeywords), c.Local);
        // The return value tells whether the record changed: false for caSkip, caReplaceOnServer
        // and caMergeOnServer, whose local target equals what the image already has.
        EXPECT_EQ(data->ApplyToImage(), c.Local != local);
        EXPECT_EQ(NormalizeLines(Field(fiKeywords)), c.Local);
    }
    // Lists compare as texts: the same words in other letter case differ.
    // (A record holds its keywords sorted, so only the case can differ.)
    Remote().Keywords = {"A", "b"};
    Options.Items(sfKeywords)->Action = caMergeBoth;
    const auto data = Prepare({{}, {}, "B\r\na"});
    EXPECT_EQ(data->GetValue(ssLocal, sfKeywords), "a\r\nB\r\n");
    EXPECT_TRUE(data->IsDifferent(sfKeywords));
    // Merging A, b with a, B adds no word, but the server's list still changes because it takes
    // the local spelling.
    EXPECT_EQ(data->GetTargetValue(ssServer, sfKeywords), "a\r\nB\r\n");
}

TEST_F(Sync, ACaptionThatIsOnlyTheFileNameIsNotCopied)
{
    struct Case {
        const char *Remote;
        QString Headline; // after ApplyToImage
    };
    // The first two are the name of IMG_1.jpg in other letter case and without its extension; both
    // count as the file name. Only "Sunset" is a real caption.
    for (const Case c : {Case{"img_1.JPG", ""}, Case{"IMG_1", ""}, Case{"Sunset", "Sunset"}, Case{"", ""}}) {
        SCOPED_TRACE(c.Remote);
        Remote().Caption = QString::fromLatin1(c.Remote);
        const auto data = Prepare({});
        EXPECT_EQ(data->GetValue(ssLocal, sfCaption), "IMG_1"); // the name stands in for an empty headline
        // The default action sends values to the server, yet "Sunset" is copied to the image: its
        // headline is empty, and the file name standing in for it does not count as a value to
        // keep.
        EXPECT_EQ(data->ApplyToImage(), !c.Headline.isEmpty());
        EXPECT_EQ(Field(fiHeadline), c.Headline);
        if (QByteArray(c.Remote).isEmpty())
            EXPECT_EQ(data->GetTargetValue(ssServer, sfCaption), "IMG_1");
    }
}

TEST_F(Sync, ConflictsAndTheValuesEachSideGets)
{
    Remote().Caption = "Remote";
    Remote().Description = "Same";
    Remote().Latitude = 10;
    Remote().Longitude = 20;
    Remote().Privacy = ipPrivate;
    Remote().Categories = {"x"};
    // Differs from the MD5 name of the local file, which makes the image field different.
    Remote().Name = "whatever";
    auto data = Prepare({"Local", "Same", {}, 1, 2}, false, QStringLiteral("y"));
    EXPECT_FALSE(data->HasConflicts()); // nobody asks
    for (int field : {sfImage, sfPrivacy, sfPosition, sfCaption, sfCategories})
        EXPECT_TRUE(data->IsDifferent(field)) << field;
    EXPECT_FALSE(data->IsDifferent(sfDescription));
    EXPECT_FALSE(data->IsDifferent(sfKeywords)); // both empty
    // Asking alone makes no conflict: the description is "Same" on both sides. The caption below
    // has both the flag and a difference.
    Options.Items(sfDescription)->Ask = true;
    EXPECT_FALSE(Prepare({"Local", "Same", {}, 1, 2})->HasConflicts());
    Options.Items(sfCaption)->Ask = true;
    EXPECT_TRUE(Prepare({"Local", "Same", {}, 1, 2})->HasConflicts());

    // Replace on the server (the default action) and locally.
    data = Prepare({"Local", "Same", {}, 1, 2}, false, QStringLiteral("y"));
    EXPECT_EQ(data->GetTargetValue(ssServer, sfCaption), "Local");
    // The number of ipPublic, the local privacy, which replaces the photo's ipPrivate.
    EXPECT_EQ(data->GetTargetValue(ssServer, sfPrivacy), "0");
    EXPECT_EQ(data->GetTargetValue(ssServer, sfCategories), "y\r\n");
    // The photo's category "x" is not brought to the local side, and the run's own "y" is not a
    // value to write to the image either.
    EXPECT_EQ(data->GetTargetValue(ssLocal, sfCategories), "");
    Options.Items(sfPosition)->Action = caReplaceLocally;
    Options.Items(sfCaption)->Action = caReplaceLocally;
    data = Prepare({"Local", "Same", {}, 1, 2});
    EXPECT_TRUE(data->ApplyToImage());
    EXPECT_EQ(Field(fiHeadline), "Remote");
    EXPECT_EQ(Image->GetLatitude(0), 10);
    EXPECT_EQ(Image->GetLongitude(0), 20);
    // A disabled field keeps its own value.
    Options.Items(sfCaption)->Enabled = false;
    EXPECT_EQ(Prepare({"Local"})->GetTargetValue(ssLocal, sfCaption), "Local");
}

TEST_F(Sync, PositionsFillTheEmptySide)
{
    Remote().Latitude = 47.5;
    Remote().Longitude = 8.25;
    auto data = Prepare({});
    // Under the default action the server's position would be replaced, but an unset local one has
    // nothing to offer, so the value flows the other way.
    EXPECT_EQ(data->GetTargetValue(ssLocal, sfPosition), "47.50000000 8.25000000");
    EXPECT_TRUE(data->ApplyToImage());
    EXPECT_EQ(Image->GetLatitude(0), 47.5);

    Remote().Latitude = Remote().Longitude = 1000;
    data = Prepare({});
    // With no position on either side the target is the text of the unset value. It must not be
    // written to the record as if it were a real position.
    EXPECT_EQ(data->GetTargetValue(ssLocal, sfPosition), "1000.00000000 1000.00000000");
    EXPECT_FALSE(data->ApplyToImage());
    EXPECT_FALSE(Image->HasCoordinates(0));
}

TEST_F(Sync, TheResolutionDecidesTheUploadUnderAction6)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // Replaces the text the fixture wrote, since the resolution is read from a file that can be
    // decoded.
    ASSERT_TRUE(picture.save(File, "JPEG"));
    Options.Items(sfImage)->Action = caReplaceOnServerOnDifferentResolution;
    struct Case {
        int Width, Height;
        bool Upload;
    };
    // Width and height are compared in place, so 48 x 64 is not the same as 64 x 48. A photo
    // without a known size, 0 x 0, is uploaded as well.
    for (const Case c : {Case{64, 48, false}, Case{48, 64, true}, Case{0, 0, true}}) {
        Remote().Width = c.Width;
        Remote().Height = c.Height;
        auto data = Prepare({});
        EXPECT_EQ(data->NeedsUpload(), c.Upload) << c.Width;
    }
    // A file that cannot be decoded counts as another resolution.
    testsupport::writeFile(File, "no picture");
    // The same width that the undecodable file reports below, so equal widths alone must not
    // prevent the upload.
    Remote().Width = -1;
    Remote().Height = 0;
    auto data = Prepare({});
    EXPECT_EQ(data->GetWidth(), -1);
    EXPECT_TRUE(data->NeedsUpload());
    // Other actions: 1 always uploads, the rest never when there is a photo.
    Options.Items(sfImage)->Action = caReplaceOnServer;
    EXPECT_TRUE(Prepare({})->NeedsUpload());
    Options.Items(sfImage)->Action = caSkip;
    EXPECT_FALSE(Prepare({})->NeedsUpload());
}

TEST_F(Sync, DataOnlyRunsFindByNameThenByStoredIds)
{
    Remote().Name = "OTHER";
    Remote().Caption = "R";
    // The lookup by name now finds nothing, which sends the sync on to the stored ids.
    Community.ByName = false;
    Community.StoredIds = {"41", "42"};
    const auto data = Prepare({"L"}, true);
    EXPECT_EQ(Community.AskedIds, Community.StoredIds);
    // The sync data points to the community's own object and not to a copy.
    ASSERT_EQ(data->RemoteImage(), Community.Remote.get());
    // The names do differ, "OTHER" against the MD5 name, but a data-only run leaves the image out
    // of the comparison.
    EXPECT_FALSE(data->IsDifferent(sfImage));
    EXPECT_TRUE(data->IsDifferent(sfCaption));
    EXPECT_FALSE(data->NeedsUpload());
}

TEST_F(Sync, WuroUpdateKeysComeInOrderAndOnlyWhenTheyApply)
{
    Remote().Caption = "Old caption";
    Remote().Description = "Same";
    Remote().Privacy = ipPrivate;
    Remote().Keywords = {"a"};
    Remote().Latitude = 1;
    Remote().Longitude = 2;
    struct Case {
        const char *What;
        Local Image;
        QByteArray AlbumId;
        int SkipPrivacy;
        QByteArray Keys;
    };
    // The first row changes all but the description, which is equal and so left out. The caption
    // is percent-encoded UTF-8, and the merged tags a and b are joined by a plain comma. In the
    // second row privacy still differs, but its action is caSkip. In the third the image has no
    // position, so the photo's 1, 2 stays and no coordinates are sent.
    const Case cases[] = {
        {"every key", {"Gr\xC3\xBC\xC3\x9F" "e", "Same", "b\r\na", 47.5, -8.25}, "12", false,
         "&add_to_album_id=12&privacy=0&latitude=47.50000000&longitude=-8.25000000&caption=Gr%C3%BC%C3%9Fe"
         "&tags=a,b"},
        {"nothing differs, no album", {"Old caption", "Same", "a", 1, 2}, QByteArray(1, '\0'), true, ""},
        {"privacy skipped, position unset locally", {"Old caption", "Other", "a"}, "", true, "&description=Other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Options.Items(sfKeywords)->Action = caMergeBoth;
        // Set in both directions for each row, because Options keeps its state from one round to
        // the next.
        Options.Items(sfPrivacy)->Action = c.SkipPrivacy ? caSkip : caReplaceOnServer;
        const auto data = Prepare(c.Image);
        EXPECT_EQ(TImageCommunityWuro::UpdateKeys(*data, Remote(), c.AlbumId, ipPublic), c.Keys);
    }
}

TEST(SyncRequests, MaveloUpdatesSendEveryFieldThatHasAValue)
{
    FakeCommunityServer server;
    HttpClients clients;
    // Declared after the server and the clients, so it is destroyed before them.
    TImageCommunityMavelo client(nullptr, nullptr, clients.Factory());
    client.SetApiUrl(server.Base());
    client.SetUserName("me");
    server.On("get_api_sig", "S");
    // The reply is not XML, and UpdatePhoto must still return true.
    server.On("update_photo", "not examined");
    server.On("get_photos", "<?xml version=\"1.0\"?><photo_list status=\"ok\"><photo><photo_id>41</photo_id>"
                            "<user_name>me</user_name><caption>Remote</caption><description>D</description>"
                            "<categories>c1</categories></photo></photo_list>");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    testsupport::writeFile(file, "bytes");
    const std::unique_ptr<TimageData> record = ReadRecord(file, {{}, {}, "k2\r\nk1", 47.5, 8});
    TimageData &image = *record;
    // Must come before Prepare: the photo is then found by this id, as the photo_id of the request
    // shows.
    image.SetMaveloImageId("41", "me");
    TImageCommunitySyncOptions options;
    TImageCommunitySyncData data(client, false, options, QStringLiteral("c2,c3"), ipPublic);
    data.Prepare(image, file);
    ASSERT_NE(data.RemoteImage(), nullptr);
    EXPECT_EQ(server.RequestsOf("get_photos").back().Query("photo_id"), "41");

    TMsMultiPartFormDataStream body;
    const auto http = client.CreateWorkerHttp();
    ASSERT_TRUE(client.UpdatePhoto(*http, body, "41", data));
    const TRequest sent = server.RequestsOf("update_photo").back();
    EXPECT_EQ(sent.Query("photo_id"), "41");
    // The parts must come in this order. Unlike the update keys of the other service, the
    // unchanged description is sent too.
    EXPECT_EQ(sent.PartNames(),
              (std::vector<std::string>{"latitude", "longitude", "title", "description", "tags", "category"}));
    EXPECT_EQ(sent.Parts[0].Content, "47.50000000");
    EXPECT_EQ(sent.Parts[1].Content, "8.00000000");
    EXPECT_EQ(sent.Parts[2].Content, "Remote"); // the empty headline's file name does not replace it
    EXPECT_EQ(sent.Parts[3].Content, "D");      // nothing to set: the photo's own value
    // The record's keywords k2 and k1 are sorted and joined with a comma; the photo has none of
    // its own.
    EXPECT_EQ(sent.Parts[4].Content, "k1,k2");
    // The categories given to the run replace the photo's c1 and are not merged with it.
    EXPECT_EQ(sent.Parts[5].Content, "c2,c3");
}
