// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunityWuro.h"

#include "community/ImageCommunityAddThread.h"
#include "community/ImageCommunitySync.h"
#include "community/MsMultiPartFormDataStream.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/Tokenizer.h"
#include "imagedata/ImageData.h"
#include "platform/DelphiFormat.h"

#include <QFileInfo>

#include <pugixml.hpp>


namespace {

// Texts of a request: UTF-8, percent-encoded.
QByteArray EncodeText(const QString &text) { return EscapeUrlOrHtml(text, true, false); }

// Skips the XML declaration, comments and text around the wanted node. Without an element it
// returns an empty handle, which tests false, so ParseReply can check the root directly.
pugi::xml_node FirstElement(const pugi::xml_node &parent)
{
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element)
            return node;
    return {};
}

QByteArray Utf8(const char *text) { return QByteArray(text); }

} // namespace

TImageCommunityWuro::TImageCommunityWuro(TSettings *settings, TImageDataLogItems *logItems,
                                         THttpClientFactory httpFactory)
    : TImageCommunity(settings, logItems, std::move(httpFactory))
{
    WorkerFactory = AddThreadFactory<TImageCommunityWuroAddThread, TImageCommunityWuro>();
}

// Shutdown runs here, while this class is still whole. From the base destructor on, virtual calls
// would no longer reach the overrides of this class.
TImageCommunityWuro::~TImageCommunityWuro() { Shutdown(); }

// The default branch takes ipPrivate and every unexpected level to 1000, the most closed code, so
// an odd value never makes a photo more visible.
int TImageCommunityWuro::PrivacyToCode(int privacy)
{
    switch (privacy) {
    case ipPublic:
        return 0;
    case ipFriends:
        return 500;
    case ipFamily:
        return 800;
    default:
        return 1000;
    }
}

// Codes are matched exactly, not by range: 600 reads as ipPrivate, not as ipFriends or ipFamily.
// The -1 that ReadPhoto uses for an unreadable number ends there too.
int TImageCommunityWuro::PrivacyFromCode(int code)
{
    switch (code) {
    case 0:
        return ipPublic;
    case 500:
        return ipFriends;
    case 800:
        return ipFamily;
    default:
        return ipPrivate;
    }
}

// Both values are copied out after a possible refresh, so the caller gets a signature and a token
// of the same age. The refresh goes through Http(), whichever client the caller uses for its own
// request.
void TImageCommunityWuro::RequestSignature(QByteArray &signature, QByteArray &token)
{
    if (!IsSignatureValid(SignatureLifetime))
        SetSignature(HttpGet(Http(), FApiUrl + "get_api_signature.php"));
    signature = FSignature;
    token = FToken;
}

QByteArray TImageCommunityWuro::GetAuthQuery()
{
    // The two locals are not used further; the call is made for its refresh. SignInQuery is given
    // only the parameter names, so the cached signature has to be renewed before it runs.
    QByteArray signature, token;
    RequestSignature(signature, token);
    return SignInQuery("auth_user_name", "api_signature");
}

QByteArray TImageCommunityWuro::GetClientQuery() const { return "&client=" + EncodeQueryValue(GetClientId()); }

// There is no separate sign-in request: fetching the user's album list with the signed query is
// the check, and ParseReply fills FAlbums on the way. The list is emptied before the request, so a
// failed call leaves no albums of an earlier sign-in behind.
bool TImageCommunityWuro::Login()
{
    ClearError();
    FAlbums.clear();
    const QByteArray reply = HttpGet(Http(), FApiUrl + "get_albums_xml.php?" + GetAuthQuery() + "&user_name="
                                                 + EncodeQueryValue(FUserName) + "&count=200" + GetClientQuery());
    const bool parsed = ParseReply(reply);
    SortAlbums();
    return parsed;
}

// The name is searched in lower case. FImages is emptied only after the request has returned,
// because ParseReply appends to it; the result points into that list and lasts until the list is
// next cleared.
TImageCommunityImage *TImageCommunityWuro::GetPhotoByName(const QByteArray &name)
{
    ClearError();
    const QByteArray reply =
        HttpGet(Http(), FApiUrl + "get_photos_xml.php?" + GetAuthQuery() + "&user_name=" + EncodeQueryValue(FUserName)
                            + "&photo_name=" + EncodeQueryValue(name.toLower()) + GetClientQuery());
    FImages.clear();
    return ParseReply(reply) ? FirstPhotoOfUser() : nullptr;
}

// Asks for one id at a time and stops at the first reply that holds a photo of the user. A failed
// id does not end the search, and since ParseReply clears the error each time, the error fields
// afterwards speak of the last id asked.
TImageCommunityImage *TImageCommunityWuro::GetPhotosByIds(const QList<QByteArray> &ids)
{
    ClearError();
    if (ids.isEmpty())
        return nullptr;
    const QByteArray auth = GetAuthQuery();
    for (const QByteArray &id : ids) {
        const QByteArray reply = HttpGet(Http(), FApiUrl + "get_photos_xml.php?" + auth + "&photo_id="
                                                     + EncodeQueryValue(id) + GetClientQuery());
        // Emptied for each id, so that FirstPhotoOfUser cannot pick a photo left over from the id
        // before.
        FImages.clear();
        if (ParseReply(reply))
            if (TImageCommunityImage *photo = FirstPhotoOfUser())
                return photo;
    }
    return nullptr;
}

bool TImageCommunityWuro::IsPhotoInAlbum(const QByteArray &photoId, const QByteArray &albumId)
{
    ClearError();
    const QByteArray reply =
        HttpGet(Http(), FApiUrl + "get_photos_xml.php?" + GetAuthQuery() + "&photo_id=" + EncodeQueryValue(photoId)
                            + "&album_id=" + EncodeQueryValue(albumId) + GetClientQuery());
    // FImages owns its photos, so a pointer obtained earlier from GetPhotoByName or GetPhotosByIds
    // is no longer valid after this.
    FImages.clear();
    return ParseReply(reply);
}

// Signs in first to get a current album list, then updates the album of that name or creates it.
// An album whose description already matches costs no further request. An empty albumId on return
// tells the caller that it failed.
void TImageCommunityWuro::CreateOrUpdateAlbum(const QString &name, const QString &description, QByteArray &albumId,
                                              int)
{
    ClearError();
    FAlbums.clear();
    albumId.clear();
    // Cleared so that the fallback at the end can only use an id from this call's own create
    // reply.
    FCreatedAlbumId.clear();
    if (!Login())
        return;
    QByteArray url;
    if (const TImageCommunityAlbum *album = FindAlbumByName(name)) {
        // Setting the id here also marks the update case: it is still empty after a successful
        // request only when the album was newly created.
        albumId = album->Id;
        if (album->Description == description)
            return;
        url = FApiUrl + "update_album_xml.php?" + GetAuthQuery() + "&id=" + EncodeQueryValue(albumId)
              + "&description=" + EncodeText(description);
    } else {
        url = FApiUrl + "create_album_xml.php?" + GetAuthQuery() + "&name=" + EncodeText(name) + "&description="
              + EncodeText(description) + GetClientQuery();
    }
    if (!ParseReply(HttpGet(Http(), url))) {
        albumId.clear();
        return;
    }
    if (albumId.isEmpty()) {
        (void)Login();
        // The new album is looked up by name in the list just fetched again. If it is not there,
        // for instance because that sign-in failed and left the list empty, the id from the create
        // reply is used.
        const TImageCommunityAlbum *created = FindAlbumByName(name);
        albumId = created ? created->Id : FCreatedAlbumId;
    }
}

void TImageCommunityWuro::GetStoredImageIds(TimageData &image, QList<QByteArray> &ids)
{
    image.GetWuroImageIds(FUserName, ids);
}

// Identity and size come from attributes, texts from child elements. A node without an id leaves
// photo untouched, which lets ParseReply recognise and drop such entries.
void TImageCommunityWuro::ReadPhoto(const pugi::xml_node &node, std::unique_ptr<TImageCommunityImage> &photo) const
{
    const QByteArray id = PhotoId(node);
    if (id.isEmpty())
        return;
    photo = std::make_unique<TImageCommunityImage>(false, id, ChildText(node, "tags"), QString());
    photo->UserName = ChildText(node, "user_name").toUtf8();
    photo->Name = Utf8(node.attribute("name").value());
    photo->Ext = Utf8(node.attribute("ext").value());
    photo->Path = Utf8(node.attribute("path").value());
    // A missing attribute gives 0, while -1 is the fallback handed over for a text that is no
    // number.
    const auto size = [&](const char *name) {
        const pugi::xml_attribute attribute = node.attribute(name);
        return attribute ? ReplyInteger(QString::fromUtf8(attribute.value()), -1) : 0;
    };
    photo->Width = size("width");
    photo->Height = size("height");
    // A missing or empty element must become NoCoordinate; 0 would be a real place on the equator
    // or the prime meridian.
    const auto coordinate = [&](const char *name) {
        const QString text = ChildText(node, name);
        return text.isEmpty() ? NoCoordinate : ReplyCoordinate(text, false);
    };
    photo->Latitude = coordinate("latitude");
    photo->Longitude = coordinate("longitude");
    // Looks at the position as a whole, so it has to follow both assignments.
    ClearZeroPosition(*photo);
    if (node.child("submitted"))
        photo->Submitted = ReplySubmittedDate(ChildText(node, "submitted"));
    photo->Caption = ChildText(node, "caption");
    photo->Description = ChildText(node, "description");
    // A missing element and an unreadable code both end as ipPrivate, the latter by way of -1.
    photo->Privacy = node.child("privacy") ? PrivacyFromCode(ReplyInteger(ChildText(node, "privacy"), -1))
                                           : ipPrivate;
}

// The root element's name decides what is read. Photos and albums land in member lists, and photos
// are appended, so callers empty FImages first. A root of another name with status "ok" reads
// nothing and still returns true.
bool TImageCommunityWuro::ParseReply(const QByteArray &reply)
{
    ClearError();
    pugi::xml_document document;
    LoadReplyDocument(document, reply);
    const pugi::xml_node root = FirstElement(document);
    if (!root)
        return false;
    // Checked before any content is read, so an error reply leaves the lists, FPostedImage and
    // FCreatedAlbumId as they were.
    if (!IsReplyOk(root))
        return false;
    const std::string_view name = root.name();
    if (name == "album_list") {
        ReadAlbums(root.child("albums"), "privacy", &PrivacyFromCode);
    } else if (name == "photo_list") {
        for (const pugi::xml_node node : root.child("photos").children()) {
            if (node.type() != pugi::node_element)
                continue;
            std::unique_ptr<TImageCommunityImage> photo;
            ReadPhoto(node, photo);
            if (photo)
                FImages.push_back(std::move(photo));
        }
    } else if (name == "post_photo") {
        ReadPhoto(root.child("photo"), FPostedImage);
    } else if (name == "album") {
        FCreatedAlbumId = ChildText(root, "id").toUtf8();
    }
    return true;
}

// --- The upload worker's requests --------------------------------------------------

QString TImageCommunityWuro::UploadCaption(const TImageCommunitySyncData &sync, const QString &imageFileName)
{
    const QString remote = sync.GetValue(ssServer, sfCaption);
    return remote.isEmpty() ? QFileInfo(imageFileName).fileName() : remote;
}

// The signature is obtained before the first signed field is added, and may cost a request of its
// own through Http(), while the upload itself goes through the http passed in. A file that cannot
// be opened raises in AddFilePart, before anything is posted.
bool TImageCommunityWuro::PostPhoto(THttpClient &http, TMsMultiPartFormDataStream &body, const QString &caption,
                                    int privacy, const QString &uploadFileName)
{
    ClearError();
    body.Clear();
    QByteArray signature, token;
    RequestSignature(signature, token);
    body.AddField("auth_user_name", FUserName);
    body.AddField("api_signature", signature);
    body.AddField("auth_token", token);
    body.AddField("caption", EncodeText(caption));
    body.AddField("privacy", QByteArray::number(PrivacyToCode(privacy)));
    if (!GetClientId().isEmpty())
        body.AddField("client", GetClientId());
    body.AddFilePart("file", uploadFileName, "multipart/form-data");
    // Besides ending the body this rewinds it; without that the client would start reading at its
    // end.
    body.CloseBody();
    return ParseReply(HttpPost(http, FApiUrl + "post_photo_xml.php", body));
}

// Each key begins with "&", so the result can be appended to a query as it is. Empty targets are
// left out, hence an update never blanks a position, a text or the tags on the service. With
// nothing to change the result is empty and UpdatePhoto sends no request.
QByteArray TImageCommunityWuro::UpdateKeys(const TImageCommunitySyncData &sync, const TImageCommunityImage &photo,
                                           const QByteArray &albumId, int runPrivacy)
{
    QByteArray keys;
    if (!albumId.isEmpty() && albumId != QByteArray(1, '\0'))
        keys += "&add_to_album_id=" + EncodeQueryValue(albumId);
    // Privacy does not go through GetTargetValue: the photo's level is compared with the run's,
    // and only the action caSkip holds the key back.
    const TImageCommunitySyncOption *privacy = sync.Options.Items(sfPrivacy);
    if (photo.Privacy != runPrivacy && privacy->Action != caSkip)
        keys += "&privacy=" + QByteArray::number(PrivacyToCode(runPrivacy));

    const QString position = sync.GetTargetValue(ssServer, sfPosition);
    if (!position.isEmpty() && position != sync.GetValue(ssServer, sfPosition)) {
        double latitude = NoCoordinate, longitude = NoCoordinate;
        ReplyPosition(position, latitude, longitude);
        // Sent as a pair or not at all; a text that yields only one coordinate adds nothing.
        if (IsCoordinateSet(latitude) && IsCoordinateSet(longitude))
            keys += platform::DelphiFormatA("&latitude=%.8f&longitude=%.8f", {latitude, longitude});
    }
    for (const auto &[field, key] : {std::pair{sfCaption, "&caption="}, std::pair{sfDescription, "&description="}}) {
        const QString target = sync.GetTargetValue(ssServer, field);
        if (!target.isEmpty() && target != sync.GetValue(ssServer, field))
            keys += key + EncodeText(target);
    }
    // Compared in the line form that GetValue returns, but sent as a comma list.
    const QString keywords = sync.GetTargetValue(ssServer, sfKeywords);
    const QString tags = LinesToCommaList(keywords);
    if (keywords != sync.GetValue(ssServer, sfKeywords) && !tags.isEmpty())
        keys += "&tags=" + EncodeText(tags);
    return keys;
}

bool TImageCommunityWuro::UpdatePhoto(const QByteArray &photoId, const QByteArray &keys, QByteArray *reply)
{
    if (keys.isEmpty())
        return false;
    const QByteArray answer = HttpGet(Http(), FApiUrl + "update_photo_xml.php?" + GetAuthQuery() + "&photo_id="
                              + EncodeQueryValue(photoId) + keys + GetClientQuery());
    if (reply)
        *reply = answer;
    return true;
}

QByteArray TImageCommunityWuro::DeletePhoto(const QByteArray &photoId)
{
    return HttpGet(Http(), FApiUrl + "delete_photo_xml.php?" + GetAuthQuery() + "&photo_id="
                              + EncodeQueryValue(photoId) + GetClientQuery());
}
