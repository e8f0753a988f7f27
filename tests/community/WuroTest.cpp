// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunityWuro.h"

#include "community/ImageCommunitySync.h"
#include "community/MsMultiPartFormDataStream.h"
#include "imagedata/ImageData.h"
#include "platform/DateTime.h"

#include "CommunityFakes.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace communitytest;

namespace {

// Drives a TImageCommunityWuro against a fake HTTP server and checks both directions: the exact
// text of its requests, and the records or errors it makes of a reply. The fixture signs the
// client in with one account, gives the server standing replies and replaces the clock, so a test
// scripts only what it varies. Replies queued with Next are served before the standing one set
// with On, which is how a test answers a first request differently from a later one. Other tests
// hand bytes straight to ParseReply and leave several of them behind as fuzz seeds.
std::string Albums(const std::string &albums)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><album_list status=\"ok\"><albums>" + albums
           + "</albums></album_list>";
}

std::string Album(const std::string &id, const std::string &name, const std::string &description)
{
    return "<album><id>" + id + "</id><name>" + name + "</name><description>" + description
           + "</description><privacy>0</privacy><photos_count>3</photos_count></album>";
}

std::string Photos(const std::string &photos)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><photo_list status=\"ok\"><photos>" + photos
           + "</photos></photo_list>";
}

// Writes the reply into the fuzz target's seeds as well.
QByteArray WuroSeed(const char *name, const std::string &reply)
{
    // The bytes are copied as they are, so a reply in Latin-1 keeps its 0xFC instead of being
    // converted on the way.
    const QByteArray bytes = QByteArray::fromStdString(reply);
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/wuroreply/") + QLatin1String(name),
                           bytes);
    return bytes;
}

// The client is built from Clients.Factory(), and members are destroyed in reverse order, so the
// order here keeps the server and the factory alive longer than the client.
struct Wuro : ::testing::Test {
    FakeCommunityServer Server;
    HttpClients Clients;
    TDateTime Now = testsupport::EncodeDateTime(2024, 5, 1, 12, 0, 0, 0);
    TImageCommunityWuro Client{nullptr, nullptr, Clients.Factory()};
    std::string Client_; // "&client=..." as sent

    Wuro()
    {
        Client.SetApiUrl(Server.Base());
        Client.SetUserName("me");
        Client.SetPassword("secret");
        // The lambda reads Now through this at each call, so assigning Now later is enough to age
        // a signature.
        Client.Clock = [this] { return Now; };
        Server.On("get_api_signature.php", "SIG1");
        Server.On("get_albums_xml.php", Albums(Album("7", "Trip", "old")));
        Client_ = "&client=" + Client.GetClientId().toStdString();
    }
    // The result is compared as text, so the order of the three keys counts. The token is made
    // from the fixture's password and no longer fits once a test sets another one.
    [[nodiscard]] std::string Auth(const QByteArray &signature = "SIG1") const
    {
        return "auth_user_name=me&api_signature=" + signature.toStdString()
               + "&auth_token=" + Token("secret", signature);
    }
};

} // namespace

TEST_F(Wuro, TheSignatureServesFortyFiveSecondsAndTheTokenHashesThePassword)
{
    Server.Next("get_api_signature.php", "SIG1");
    Server.Next("get_api_signature.php", "SIG2");
    const TDateTime start = Now;
    struct Step {
        double Seconds;
        const char *Signature;
        int Fetched;
    };
    // The steps bracket the limit: at 45.9 seconds SIG1 still serves after one fetch, at 46
    // seconds SIG2 has come with a second fetch.
    for (const Step step : {Step{0, "SIG1", 1}, Step{45.9, "SIG1", 1}, Step{46, "SIG2", 2}}) {
        SCOPED_TRACE(step.Seconds);
        // Counted from start and not from the previous step, because the age runs from the fetch
        // at step 0. A TDateTime counts days, hence the factor.
        Now = start + step.Seconds * platform::OneSecond;
        ASSERT_TRUE(Client.Login());
        EXPECT_EQ(Server.CountOf("get_api_signature.php"), step.Fetched);
        EXPECT_EQ(Server.RequestsOf("get_albums_xml.php").back().Target,
                  "/get_albums_xml.php?" + Auth(step.Signature) + "&user_name=me&count=200" + Client_);
    }
    // A new password is a new sign-in.
    Client.SetPassword("other");
    Server.On("get_api_signature.php", "SIG3");
    ASSERT_TRUE(Client.Login());
    // The clock still stands at 46 seconds, when SIG2 was just fetched, so the third fetch can
    // only come from the changed password.
    EXPECT_EQ(Server.CountOf("get_api_signature.php"), 3);
    EXPECT_EQ(Server.RequestsOf("get_albums_xml.php").back().Query("auth_token"), Token("other", "SIG3"));
}

TEST_F(Wuro, EachRequestHasItsExactText)
{
    // An accepted list without photos: GetPhotoByName and GetPhotosByIds return null on it, while
    // IsPhotoInAlbum is expected to be true on the same reply.
    Server.On("get_photos_xml.php", Photos(""));
    Server.On("update_photo_xml.php", "<x/>");
    Server.On("delete_photo_xml.php", "<x/>");
    const std::string auth = Auth();
    struct Case {
        const char *What;
        std::function<void()> Call;
        std::vector<std::string> Targets;
    };
    // An id is data and gets encoded: in "5&user_name=x" the & becomes %26 and the = becomes %3D,
    // so no second user_name key appears. The key text given to UpdatePhoto goes in unchanged, so
    // its caller has to encode the values, as in A%20b.
    const Case cases[] = {
        {"photo by name, lower-cased",
         [&] { EXPECT_EQ(Client.GetPhotoByName("ABCDEF0123"), nullptr); },
         {"/get_photos_xml.php?" + auth + "&user_name=me&photo_name=abcdef0123" + Client_}},
        {"photos by ids, one sign-in for all",
         [&] { EXPECT_EQ(Client.GetPhotosByIds({"12", "34"}), nullptr); },
         {"/get_photos_xml.php?" + auth + "&photo_id=12" + Client_,
          "/get_photos_xml.php?" + auth + "&photo_id=34" + Client_}},
        {"an id that would add keys is encoded",
         [&] { EXPECT_EQ(Client.GetPhotosByIds({"5&user_name=x"}), nullptr); },
         {"/get_photos_xml.php?" + auth + "&photo_id=5%26user_name%3Dx" + Client_}},
        {"photo in album",
         [&] { EXPECT_TRUE(Client.IsPhotoInAlbum("12", "7")); },
         {"/get_photos_xml.php?" + auth + "&photo_id=12&album_id=7" + Client_}},
        {"update keys go after the id",
         [&] { EXPECT_TRUE(Client.UpdatePhoto("12", "&caption=A%20b")); },
         {"/update_photo_xml.php?" + auth + "&photo_id=12&caption=A%20b" + Client_}},
        {"no keys, no update", [&] { EXPECT_FALSE(Client.UpdatePhoto("12", "")); }, {}},
        {"delete", [&] { Client.DeletePhoto("12"); }, {"/delete_photo_xml.php?" + auth + "&photo_id=12" + Client_}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Server.ClearRequests();
        c.Call();
        std::vector<std::string> targets;
        // Whether a call fetches a signature depends on the cases run before it, so those requests
        // are left out of the comparison.
        for (const TRequest &request : Server.Requests())
            if (request.Key != "get_api_signature.php")
                targets.push_back(request.Target);
        EXPECT_EQ(targets, c.Targets);
    }
}

TEST_F(Wuro, AlbumsAreCreatedOrUpdatedOnlyWhenNeeded)
{
    Server.On("update_album_xml.php", "<?xml version=\"1.0\"?><result status=\"ok\"/>");
    Server.On("create_album_xml.php", "<?xml version=\"1.0\"?><album status=\"ok\"><id>99</id></album>");
    struct Case {
        const char *What;
        QString Name, Description;
        std::string AlbumsAfterwards; // the album list after a creation
        QByteArray Id;
        std::string Sent; // the album request, empty for none
    };
    // Both spellings are listed, so finding id 8 for "trip" needs a comparison that heeds letter
    // case.
    const std::string created = Albums(Album("7", "Trip", "old") + Album("8", "trip", "new"));
    // Values are encoded as UTF-8: é is the bytes C3 A9 and becomes %C3%A9. An empty description
    // is still sent as a key.
    const Case cases[] = {
        {"same description: nothing sent", "Trip", "old", {}, "7", ""},
        {"other description: update, without client part", "Trip", "new \xC3\xA9", {}, "7",
         "/update_album_xml.php?" + Auth() + "&id=7&description=new%20%C3%A9"},
        {"a name in other letter case: a new album, listed afterwards", "trip", "new", created, "8",
         "/create_album_xml.php?" + Auth() + "&name=trip&description=new" + Client_},
        {"a new album not listed: the id of the reply", "Trip & Co", "", Albums(""), "99",
         "/create_album_xml.php?" + Auth() + "&name=Trip%20%26%20Co&description=" + Client_},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Server.On("get_albums_xml.php", Albums(Album("7", "Trip", "old")));
        // Albums("") is a list without albums and not an empty string, so the last case queues its
        // replies too; only {} leaves the standing list in place.
        if (!c.AlbumsAfterwards.empty()) {
            // The first queued list answers the lookup before the creation, the second the one
            // after it. In the other order "trip" would be found at once and not created.
            Server.Next("get_albums_xml.php", Albums(Album("7", "Trip", "old")));
            Server.Next("get_albums_xml.php", c.AlbumsAfterwards);
        }
        Server.ClearRequests();
        // A value that matches no expected id shows that the call sets id itself.
        QByteArray id = "stale";
        Client.CreateOrUpdateAlbum(c.Name, c.Description, id, ipPrivate);
        EXPECT_EQ(id, c.Id);
        std::string sent;
        for (const TRequest &request : Server.Requests())
            if (request.Key == "update_album_xml.php" || request.Key == "create_album_xml.php")
                sent = request.Target;
        EXPECT_EQ(sent, c.Sent);
    }

    // A refused sign-in or a refused creation leaves no id.
    Server.On("create_album_xml.php", "<?xml version=\"1.0\"?><album status=\"fail\"/>");
    QByteArray id = "stale";
    Client.CreateOrUpdateAlbum("New", "", id, ipPublic);
    EXPECT_TRUE(id.isEmpty());
}

TEST_F(Wuro, RepliesAreReadAsTheServiceWritesThem)
{
    // The photo covers the fallbacks: an empty photo_id lets the id 41 stand in, and a height of
    // "x" is no number.
    const std::string photo =
        "<photo name=\"ABC\" ext=\"jpg\" path=\"http://img/\" width=\"1600\" height=\"x\">"
        "<photo_id></photo_id><id>41</id><user_name>Me</user_name><latitude>0</latitude><longitude>10.5</longitude>"
        "<submitted>2021-07-04 13:05:09</submitted><caption>Caf\xC3\xA9 \xE2\x82\xAC</caption>"
        "<description>d</description><tags> b ,a,,c ,</tags><privacy>800</privacy></photo>";
    ASSERT_TRUE(Client.ParseReply(WuroSeed("photos.xml", Photos(photo + "<photo><user_name>x</user_name></photo>"
                                                           "<photo><photo_id>42</photo_id><latitude>0.0000001</latitude>"
                                                           "<longitude>0</longitude><submitted>2021-13-04 00:00:00"
                                                           "</submitted><privacy>300</privacy></photo>"))));
    ASSERT_EQ(Client.ImageCount(), 2); // the photo without any id is not recorded
    const TImageCommunityImage &a = *Client.ImageAt(0);
    EXPECT_EQ(a.ID, "41");
    EXPECT_EQ(a.UserName, "Me");
    EXPECT_EQ(a.Width, 1600);
    // Text that is no number gives -1, while a missing width, as in the second record below, gives
    // 0.
    EXPECT_EQ(a.Height, -1);
    // A latitude of 0 is kept because the longitude is not near 0 as well; only both together
    // count as no position.
    EXPECT_EQ(a.Latitude, 0);
    EXPECT_EQ(a.Longitude, 10.5);
    EXPECT_EQ(a.Submitted, testsupport::EncodeDateTime(2021, 7, 4, 13, 5, 9, 0));
    EXPECT_EQ(a.Caption, QStringLiteral(u"Café €"));
    // The tags " b ,a,,c ," are split at commas, trimmed, freed of empty entries and sorted.
    EXPECT_EQ(a.Keywords, QStringList({"a", "b", "c"}));
    EXPECT_EQ(a.Privacy, ipFamily);
    EXPECT_EQ(a.GetUrl(0), "http://img/ABC.jpg");
    // The index picks a suffix between name and extension: none for 0, _M for 2, _SQ for 7.
    EXPECT_EQ(a.GetUrl(2), "http://img/ABC_M.jpg");
    EXPECT_EQ(a.GetUrl(7), "http://img/ABC_SQ.jpg");
    const TImageCommunityImage &b = *Client.ImageAt(1);
    EXPECT_EQ(b.Latitude, 1000); // both within 1e-6 of 0: no position
    EXPECT_EQ(b.Longitude, 1000);
    EXPECT_EQ(b.Submitted, 0); // month 13: no date, the run goes on
    EXPECT_EQ(b.Width, 0);
    EXPECT_EQ(b.Privacy, ipPrivate);

    // Privacy codes of albums; the rest of an album list.
    struct Code {
        const char *Privacy;
        int Level;
    };
    // Codes outside the known set, here 300 and x, read as level 3, the same as 1000.
    for (const Code code : {Code{"1000", 3}, Code{"0", 0}, Code{"500", 1}, Code{"800", 2}, Code{"300", 3},
                            Code{"x", 3}}) {
        ASSERT_TRUE(Client.ParseReply(QByteArray::fromStdString(Albums(
            std::string("<album><id>1</id><name>A</name><privacy>") + code.Privacy + "</privacy></album>"))));
        EXPECT_EQ(Client.AlbumAt(Client.AlbumCount() - 1)->Privacy, code.Level) << code.Privacy;
        // Code 800 reads as level 2 and is written as 800 again. Level 3 is written as 1000, so
        // 300 and x do not survive the round trip.
        EXPECT_EQ(TImageCommunityWuro::PrivacyToCode(code.Level), code.Level == 3 ? 1000 : atoi(code.Privacy));
    }
}

TEST_F(Wuro, RefusalsAndBrokenReplies)
{
    struct Case {
        const char *Name;
        std::string Reply;
        int Code;
        const char *Message;
        const char *Value;
    };
    // The order matters: the second case follows one that set 98, "Login failed" and "me", so its
    // zero and empty texts also show that an old error is cleared. A code of x reads as 0 and
    // keeps the message.
    const Case cases[] = {
        {"refused.xml",
         "<?xml version=\"1.0\"?><rsp status=\"fail\"><info><error code=\"98\" message=\"Login failed\">"
         "<value>me</value></error></info></rsp>",
         98, "Login failed", "me"},
        {"refused-without-info.xml", "<?xml version=\"1.0\"?><rsp status=\"fail\"/>", 0, "", ""},
        {"refused-bad-code.xml",
         "<rsp status=\"fail\"><info><error code=\"x\" message=\"m\"/></info></rsp>", 0, "m", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Client.ParseReply(WuroSeed(c.Name, c.Reply)));
        EXPECT_EQ(Client.LastErrorCode(), c.Code);
        EXPECT_EQ(Client.LastErrorMessage(), QLatin1String(c.Message));
        EXPECT_EQ(Client.LastErrorValue(), QLatin1String(c.Value));
    }
    // A refused sign-in is a false Login with the service's message.
    Server.On("get_albums_xml.php", cases[0].Reply);
    // The signature is served as usual; it is the album list requested within Login that carries
    // the refusal.
    EXPECT_FALSE(Client.Login());
    EXPECT_EQ(Client.LastErrorCode(), 98);
    // Broken XML raises; an empty body too.
    EXPECT_THROW((void)Client.ParseReply(WuroSeed("broken.xml", "<photo_list status=\"ok\"><photos>")),
                 EImageCommunityReplyError);
    EXPECT_THROW((void)Client.ParseReply(""), EImageCommunityReplyError);
}

TEST_F(Wuro, RepliesAreReadInTheirDeclaredEncoding)
{
    // ü is C3 BC in UTF-8 but the single byte FC in the other two. A hex escape takes in as many
    // hex digits as follow, so it ends here only because r is none.
    const std::pair<const char *, std::string> cases[] = {
        {"utf-8-undeclared.xml", "<photo_list status=\"ok\"><photos><photo><id>1</id>"
                                      "<caption>Z\xC3\xBCrich</caption></photo></photos></photo_list>"},
        {"latin-1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><photo_list status=\"ok\"><photos><photo>"
                    "<id>1</id><caption>Z\xFCrich</caption></photo></photos></photo_list>"},
        {"windows-1252.xml", "<?xml version='1.0' encoding='windows-1252'?><photo_list status=\"ok\"><photos><photo>"
                         "<id>1</id><caption>Z\xFCrich</caption></photo></photos></photo_list>"},
    };
    for (const auto &[what, reply] : cases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(Client.ParseReply(WuroSeed(what, reply)));
        EXPECT_EQ(Client.ImageAt(Client.ImageCount() - 1)->Caption, QStringLiteral(u"Zürich"));
    }
    EXPECT_THROW((void)Client.ParseReply("<?xml version=\"1.0\" encoding=\"no-such-code\"?><a status=\"ok\"/>"),
                 EImageCommunityReplyError);
}

TEST_F(Wuro, TheUploadSendsItsPartsInOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("IMG 1.jpg"));
    testsupport::writeFile(file, "JPEGDATA");
    Server.On("post_photo_xml.php", "<?xml version=\"1.0\"?><post_photo status=\"ok\"><photo name=\"N\">"
                                    "<photo_id>77</photo_id><privacy>500</privacy></photo></post_photo>");
    TMsMultiPartFormDataStream body;
    auto http = Client.CreateWorkerHttp();
    ASSERT_TRUE(Client.PostPhoto(*http, body, QStringLiteral(u"Grüße aus Zürich"), ipFriends, file));
    ASSERT_NE(Client.PostedImage(), nullptr);
    EXPECT_EQ(Client.PostedImage()->ID, "77");
    const TRequest request = Server.RequestsOf("post_photo_xml.php").back();
    // The target has no query: the sign-in travels as the first three parts of the body, in the
    // order the next check fixes.
    EXPECT_EQ(request.Target, "/post_photo_xml.php");
    EXPECT_EQ(request.PartNames(),
              (std::vector<std::string>{"auth_user_name", "api_signature", "auth_token", "caption", "privacy", "client",
                                        "file"}));
    EXPECT_EQ(request.Parts[1].Content, "SIG1");
    EXPECT_EQ(request.Parts[2].Content, Token("secret", "SIG1"));
    // The caption is percent-encoded inside its part as well: ü becomes %C3%BC and ß becomes
    // %C3%9F.
    EXPECT_EQ(request.Parts[3].Content, "Gr%C3%BC%C3%9Fe%20aus%20Z%C3%BCrich");
    EXPECT_EQ(request.Parts[4].Content, "500");
    EXPECT_EQ(request.Parts[5].Content, Client.GetClientId().toStdString());
    EXPECT_EQ(request.Parts[6].FileName, "IMG 1.jpg"); // the base name, never the folder
    EXPECT_EQ(request.Parts[6].ContentType, "multipart/form-data");
    EXPECT_EQ(request.Parts[6].Content, "JPEGDATA");

    // A refused upload leaves the service's error.
    Server.On("post_photo_xml.php", "<?xml version=\"1.0\"?><post_photo status=\"fail\"><info>"
                                    "<error code=\"5\" message=\"Too large\"/></info></post_photo>");
    // Drops the image of the first upload, so the null below speaks for the refused one alone.
    Client.FreePostedImage();
    EXPECT_FALSE(Client.PostPhoto(*http, body, QStringLiteral("c"), ipPublic, file));
    EXPECT_EQ(Client.LastErrorCode(), 5);
    EXPECT_EQ(Client.PostedImage(), nullptr);
}
