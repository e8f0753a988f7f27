// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunityMavelo.h"

#include "community/MsMultiPartFormDataStream.h"
#include "platform/DateTime.h"

#include "CommunityFakes.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace communitytest;

namespace {

// Runs the Mavelo client against a scripted server on the loopback address and checks both the
// requests it sends and what it makes of the replies. The fixture signs in as "me" and scripts a
// lasting signature and an empty album list, which together are enough for a successful sign-in.
// Tests replace a lasting reply or queue one-time replies ahead of it, call the client, and then
// compare the recorded requests with the albums, photos and error codes it holds. Since queued
// replies are used up in order, the order of the client's requests decides which reply each one
// gets.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string AlbumList(const std::string &albums)
{
    return Declaration + "<album_list status=\"ok\"><albums>" + albums + "</albums></album_list>";
}

// The root has to be the one the command answers with, such as "album_list" for a sign-in. The
// code and the value "v" are what the client reports afterwards: Refusal("post_photo", 7) leads to
// error code 7 and error value "v".
std::string Refusal(const std::string &root, int code)
{
    return Declaration + "<" + root + " status=\"fail\"><info><error code=\"" + std::to_string(code)
           + "\" message=\"No\"><value>v</value></error></info></" + root + ">";
}

// Writes the reply into the fuzz target's seeds as well.
std::string Seed(const char *name, const std::string &reply)
{
    testsupport::writeFile(QStringLiteral(LODESTAMP_BINARY_DIR "/fuzz-corpus/maveloreply/") + QLatin1String(name),
                           QByteArray::fromStdString(reply));
    // Returned unchanged, so a call can wrap a reply right where it is handed to the server.
    return reply;
}

// The order of the members matters. The factory given to Client keeps a pointer to Clients, so
// Clients is declared first and outlives it, and the server is stopped only after the client is
// gone.
struct Mavelo : ::testing::Test {
    FakeCommunityServer Server;
    HttpClients Clients;
    TImageCommunityMavelo Client{nullptr, nullptr, Clients.Factory()};
    int Signatures = 0;

    Mavelo()
    {
        Client.SetApiUrl(Server.Base());
        Client.SetUserName("me");
        Client.SetPassword("secret");
        Server.On("get_api_sig", "S");
        Server.On("get_albums", AlbumList(""));
    }
    // Holds only for the lasting signature "S". A test that queues other signatures has to build
    // the token from those.
    [[nodiscard]] std::string Auth() const { return "auth_user=me&api_sig=S&auth_token=" + Token("secret", "S"); }
    // The requests other than signatures, as sent.
    [[nodiscard]] std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const TRequest &request : Server.Requests())
            if (request.Key != "get_api_sig")
                targets.push_back(request.Target);
        return targets;
    }
};

} // namespace

TEST_F(Mavelo, EverySignedRequestFetchesItsOwnSignature)
{
    // Two different signatures make reuse visible: a client that kept the first one would send S1
    // again in the second sign-in.
    Server.Next("get_api_sig", "S1");
    Server.Next("get_api_sig", "S2");
    ASSERT_TRUE(Client.Login());
    ASSERT_TRUE(Client.Login());
    const std::vector<TRequest> albums = Server.RequestsOf("get_albums");
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums[0].Target,
              "/index.php?id=244&cmd=get_albums&auth_user=me&api_sig=S1&auth_token=" + Token("secret", "S1"));
    EXPECT_EQ(albums[1].Query("api_sig"), "S2");
    EXPECT_EQ(Server.RequestsOf("get_api_sig").front().Target, "/index.php?id=244&cmd=get_api_sig");

    // Categories are asked without signing in, and come sorted.
    Server.On("get_categories", Seed("categories.xml", Declaration
                                                           + "<category_list status=\"ok\"><c><id>2</id><caption>"
                                                             "nature</caption></c><c><id>1</id><caption>Animals"
                                                             "</caption></c><c><id>3</id><caption></caption></c>"
                                                             "</category_list>"));
    // Forgets the sign-ins above, so the list of keys below would show a signature or album
    // request made for the categories.
    Server.ClearRequests();
    ASSERT_TRUE(Client.LoadCategories());
    EXPECT_EQ(Server.Keys(), std::vector<std::string>{"get_categories"});
    // Three categories are sent, but the one with an empty caption is dropped. The ids move with
    // their captions when sorted, so "nature" with id 2 comes second.
    ASSERT_EQ(Client.CategoryCount(), 2);
    EXPECT_EQ(Client.CategoryAt(0)->Caption, "Animals");
    EXPECT_EQ(Client.CategoryAt(1)->Id, "2");
}

TEST_F(Mavelo, SignInOutcomes)
{
    struct Case {
        const char *Name;
        std::string Reply;
        bool Ok;
        int Code;
        std::vector<QString> Albums;
    };
    // Code 216 counts as a successful sign-in without albums and leaves no error code, whereas 100
    // is a failure that keeps its code. A reply without the XML declaration fails even with status
    // "ok", and its error code is not taken over: the last row carries 100 but reports 0. The
    // nameless album 3 in the first row is left out.
    const Case cases[] = {
        {"albums.xml",
         AlbumList("<album><id>1</id><name>beta</name><public>1</public><photos_count>4</photos_count></album>"
                   "<album><id>2</id><name>Alpha</name></album><album><id>3</id><name></name></album>"),
         true, 0, {"Alpha", "beta"}},
        {"no-albums.xml", Refusal("album_list", 216), true, 0, {}},
        {"refused.xml", Refusal("album_list", 100), false, 100, {}},
        {"empty.xml", AlbumList(""), true, 0, {}},
        {"no-declaration.xml", "<album_list status=\"ok\"><albums/></album_list>", false, 0, {}},
        {"no-declaration-refused.xml", Refusal("album_list", 100).substr(Declaration.size()), false, 0, {}},
    };
    // One client goes through all rows, so each sign-in must also clear what the row before left:
    // the albums of the first row are gone in the second, and code 100 is back to 0 for the empty
    // list.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Server.On("get_albums", (Seed(c.Name, c.Reply)));
        EXPECT_EQ(Client.Login(), c.Ok);
        EXPECT_EQ(Client.LastErrorCode(), c.Code);
        std::vector<QString> names;
        for (int i = 0; i < Client.AlbumCount(); ++i)
            names.push_back(Client.AlbumAt(i)->Name);
        EXPECT_EQ(names, c.Albums);
    }
    // The album without "public" and "photos_count" is private and empty,
    // whatever the one before it had.
    Server.On("get_albums", std::string(cases[0].Reply));
    ASSERT_TRUE(Client.Login());
    EXPECT_EQ(Client.FindAlbumByName("Alpha")->Privacy, ipPrivate);
    EXPECT_EQ(Client.FindAlbumByName("Alpha")->PhotoCount, 0);
    EXPECT_EQ(Client.FindAlbumByName("beta")->Privacy, ipPublic);
    EXPECT_EQ(Client.FindAlbumByName("beta")->PhotoCount, 4);
    // The lookup by name is case-sensitive.
    EXPECT_EQ(Client.FindAlbumByName("alpha"), nullptr);
    // A reply that is no XML raises.
    Server.On("get_albums", (Seed("broken.xml", Declaration + "<album_list status=\"ok\"><albums>")));
    // Broken XML is an exception, unlike a refusal or a missing declaration, where Login returns
    // false.
    EXPECT_THROW((void)Client.Login(), EImageCommunityReplyError);
}

TEST_F(Mavelo, PhotosAreFoundByTheirStoredIdsOnly)
{
    // The values are chosen for the parser: a decimal comma beside a decimal point, a height that
    // is no number, unsorted tags, and a user name that differs from the account's only in case.
    const std::string photos =
        Declaration + "<photo_list status=\"ok\"><photo name=\"abc.jpg\" path=\"http://m/\" ext=\"jpg\">"
                      "<id>41</id><user_name>ME</user_name><width>800</width><height>x</height>"
                      "<latitude>47,5</latitude><longitude>8.25</longitude><submitted>2020-02-29 23:59:58"
                      "</submitted><caption>C</caption><tags>b, a</tags><categories>x,y</categories>"
                      "<public>2</public></photo></photo_list>";
    // Answers a single get_photos request with an empty list; later ones get the reply with photo
    // 41.
    Server.Next("get_photos", Declaration + "<photo_list status=\"ok\"/>");
    Server.On("get_photos", (Seed("photos.xml", photos)));
    EXPECT_EQ(Client.GetPhotoByName("ABC"), nullptr);
    // From here on only the requests of the lookup by ids are counted.
    Server.ClearRequests();
    const TImageCommunityImage *photo = Client.GetPhotosByIds({"40", "41"});
    ASSERT_NE(photo, nullptr);
    // Each id is asked for in a request of its own, in the order given, and both carry the same
    // signature. No album list is fetched for this.
    EXPECT_EQ(Targets(), (std::vector<std::string>{"/index.php?id=244&cmd=get_photos&" + Auth() + "&photo_id=40",
                                                   "/index.php?id=244&cmd=get_photos&" + Auth() + "&photo_id=41"}));
    EXPECT_EQ(Server.CountOf("get_api_sig"), 1); // one sign-in for all ids
    EXPECT_EQ(photo->ID, "41");
    EXPECT_TRUE(photo->SecondService);
    EXPECT_EQ(photo->Latitude, 47.5);
    EXPECT_EQ(photo->Longitude, 8.25);
    EXPECT_EQ(photo->Width, 800);
    // "x" cannot be read as a number, which gives -1 and does not spoil the rest of the photo.
    EXPECT_EQ(photo->Height, -1);
    EXPECT_EQ(photo->Submitted, testsupport::EncodeDateTime(2020, 2, 29, 23, 59, 58, 0));
    EXPECT_EQ(photo->Keywords, QStringList({"a", "b"}));
    EXPECT_EQ(photo->Categories, QStringList({"x", "y"}));
    // The reply says 2 here; the value 1 is what makes a photo public, as the next reply shows.
    EXPECT_EQ(photo->Privacy, ipPrivate);
    EXPECT_EQ(photo->GetUrl(0), "http://m/abc.jpg");
    // The address is the path followed by the name. Size 3 puts "s_" before the name, while sizes
    // 0 and 5 use it as it is.
    EXPECT_EQ(photo->GetUrl(3), "http://m/s_abc.jpg");
    EXPECT_EQ(photo->GetUrl(5), "http://m/abc.jpg");

    // Zero coordinates are no position; an impossible date is none.
    ASSERT_TRUE(Client.ParseReply(QByteArray::fromStdString(Seed("zero.xml", Declaration + "<photo_list status=\"ok\"><photo><photo_id>9"
                                                                 "</photo_id><latitude>0</latitude><longitude>0,0"
                                                                 "</longitude><submitted>2020-02-30 10:00:00"
                                                                 "</submitted><public>1</public></photo>"
                                                                 "</photo_list>"))));
    // Taken from the end of the list, so the check does not depend on whether earlier images are
    // still in it.
    const TImageCommunityImage &zero = *Client.ImageAt(Client.ImageCount() - 1);
    // 1000 lies outside any range of degrees and stands for "no position". Both "0" and "0,0" lead
    // to it.
    EXPECT_EQ(zero.Latitude, 1000);
    EXPECT_EQ(zero.Longitude, 1000);
    EXPECT_EQ(zero.Submitted, 0);
    EXPECT_EQ(zero.Privacy, ipPublic);

    // A photo of another user is not taken.
    Server.On("get_photos", photos.substr(0, photos.find("ME")) + "you" + photos.substr(photos.find("ME") + 2));
    // The first "ME" in the reply is the user name, so only that is replaced. The id still
    // matches, which leaves the user as the sole reason for the refusal. Above, "ME" was accepted
    // for the account "me", so case is ignored.
    EXPECT_EQ(Client.GetPhotosByIds({"41"}), nullptr);
}

TEST_F(Mavelo, AlbumsAreCreatedOrUpdatedWithAllThreeParts)
{
    const std::string existing = AlbumList("<album><id>5</id><name>Trip</name><description>d</description>"
                                           "<public>1</public></album>");
    Server.On("get_albums", existing);
    Server.On("update_album", Declaration + "<update_album status=\"ok\"/>");
    Server.On("create_album", (Seed("created.xml", Declaration + "<create_album status=\"ok\"><value>"
                                                                            "88</value></create_album>")));
    struct Case {
        const char *What;
        QString Name, Description;
        int Privacy;
        QByteArray Id;
        std::string Command; // the album request, empty for none
        std::string Public;
    };
    // The listed album stays as it is through all rows, since the scripted update does not change
    // the list. Every row is therefore compared with "Trip", "d", public. Privacy is sent as "1"
    // for public and "0" for private.
    const Case cases[] = {
        {"same description and privacy: nothing sent", "Trip", "d", ipPublic, "5", "", ""},
        {"other privacy: update", "Trip", "d", ipPrivate, "5", "update_album", "0"},
        {"other description: update", "Trip", "\xC3\xA9t\xC3\xA9", ipPublic, "5", "update_album", "1"},
        {"new album, not listed afterwards: the reply's value", "New", "", ipPublic, "88", "create_album", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Server.ClearRequests();
        // Taken before the call, to count the HTTP clients made by this row alone.
        const int made = Clients.Made;
        QByteArray id;
        Client.CreateOrUpdateAlbum(c.Name, c.Description, id, c.Privacy);
        EXPECT_EQ(id, c.Id);
        // No request has the key "none", so the list is simply empty for the row that sends
        // nothing.
        std::vector<TRequest> sent = Server.RequestsOf(c.Command.empty() ? "none" : c.Command);
        if (c.Command.empty()) {
            EXPECT_EQ(Server.CountOf("update_album") + Server.CountOf("create_album"), 0);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Method, "POST");
        EXPECT_EQ(sent[0].Target, "/index.php?id=244&cmd=" + c.Command + "&" + Auth()
                                      + (c.Command == "update_album" ? "&album_id=5" : ""));
        // All three parts are sent even when only one value has changed.
        EXPECT_EQ(sent[0].PartNames(), (std::vector<std::string>{"title", "description", "public"}));
        EXPECT_EQ(sent[0].Parts[0].Content, c.Name.toStdString());
        EXPECT_EQ(sent[0].Parts[1].Content, c.Description.toStdString());
        EXPECT_EQ(sent[0].Parts[2].Content, c.Public);
        EXPECT_EQ(Clients.Made, made + 1); // over a fresh client
    }
    // A new album listed after the creation takes its listed id; a failed
    // second sign-in leaves none.
    Server.Next("get_albums", existing);
    // The two queued lists answer the sign-ins before and after the creation. The first lacks
    // "New", so the album is created; the second lists it with id 6, which takes precedence over
    // the 88 in the creation's reply.
    Server.Next("get_albums", AlbumList("<album><id>6</id><name>New</name></album>"));
    QByteArray id;
    Client.CreateOrUpdateAlbum("New", "", id, ipPublic);
    EXPECT_EQ(id, "6");
    // The id still holds "6" from the call above, so the check also shows that a failed second
    // sign-in empties it.
    Server.Next("get_albums", existing);
    Server.Next("get_albums", Refusal("album_list", 100));
    Client.CreateOrUpdateAlbum("New", "", id, ipPublic);
    EXPECT_TRUE(id.isEmpty());
}

TEST_F(Mavelo, TheUploadPostsOnlyTheImageIntoTheAlbum)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lodestamp1.jpg"));
    testsupport::writeFile(file, "JPEG");
    Server.On("post_photo", (Seed("posted.xml", Declaration + "<post_photo status=\"ok\"><info><value>"
                                                                         "123</value></info></post_photo>")));
    TMsMultiPartFormDataStream body;
    // The upload runs over an HTTP client and a body that the caller provides, and both are used
    // again for the second upload below.
    const auto http = Client.CreateWorkerHttp();
    ASSERT_TRUE(Client.PostPhoto(*http, body, "5", file));
    ASSERT_NE(Client.PostedImage(), nullptr);
    EXPECT_EQ(Client.PostedImage()->ID, "123");
    EXPECT_TRUE(Client.PostedImage()->SecondService);
    const TRequest sent = Server.RequestsOf("post_photo").back();
    EXPECT_EQ(sent.Target, "/index.php?id=244&cmd=post_photo&" + Auth() + "&album_id=5");
    // The album goes into the query, and no title or description travels with the image.
    ASSERT_EQ(sent.Parts.size(), 1u);
    EXPECT_EQ(sent.Parts[0].Name, "image");
    EXPECT_EQ(sent.Parts[0].FileName, "lodestamp1.jpg");
    EXPECT_EQ(sent.Parts[0].ContentType, "image/jpeg");
    EXPECT_EQ(sent.Parts[0].Content, "JPEG");

    Server.On("post_photo", Refusal("post_photo", 7));
    // Removes photo 123 first; otherwise the null check below could not tell a leftover image from
    // a newly made one.
    Client.FreePostedImage();
    EXPECT_FALSE(Client.PostPhoto(*http, body, "5", file));
    EXPECT_EQ(Client.LastErrorCode(), 7);
    EXPECT_EQ(Client.LastErrorValue(), "v");
    EXPECT_EQ(Client.PostedImage(), nullptr);

    // This is not well-formed XML, so DeletePhoto would stumble if it parsed the reply as the
    // sign-in does.
    Server.On("delete_photo", "<not examined>");
    Server.ClearRequests();
    Client.DeletePhoto("123");
    EXPECT_EQ(Targets(), std::vector<std::string>{"/index.php?id=244&cmd=delete_photo&" + Auth() + "&photo_id=123"});
}

// A reply nested far deeper than any the service gives is refused, with its
// reason, before anything walks it.
TEST_F(Mavelo, ADeeplyNestedReplyIsRefusedWithItsReason)
{
    // The "9" sits inside 300000 nested elements, far beyond the limit of 256. Code that recurses
    // once per level could run out of stack on such a depth.
    const QByteArray reply = QByteArray::fromStdString(Declaration) + "<photo_list status=\"ok\"><photo><photo_id>"
                             + testsupport::nestedXml("b", 300000, "9") + "</photo_id></photo></photo_list>";
    EXPECT_THROW((void)Client.ParseReply(reply), EImageCommunityReplyError);
    // The reason is worked out from the reply alone, without the client that refused it.
    EXPECT_EQ(TImageCommunity::DescribeRefusal(reply),
              QStringLiteral("The XML document nests its elements deeper than 256 levels."));
}
