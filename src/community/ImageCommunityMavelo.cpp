// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunityMavelo.h"

#include "community/ImageCommunityAddThread.h"
#include "community/ImageCommunitySync.h"
#include "community/MsMultiPartFormDataStream.h"
#include "foundation/GeoCoordinate.h"
#include "imagedata/ImageData.h"
#include "platform/DelphiFormat.h"

#include <pugixml.hpp>


// Turns each photo-service operation into a command URL and reads the XML answer through one
// parser, ParseReply, which puts albums, photos, categories and new ids into member fields the
// other methods then search. Signed operations first fetch a signature with a request of their
// own, so each costs at least two round trips. ParseReply appends photos and categories, so
// whoever sends a request clears the matching list first. The upload worker's posts go through an
// HTTP client passed in, while their signature is still fetched through Http().
TImageCommunityMavelo::TImageCommunityMavelo(TSettings *settings, TImageDataLogItems *logItems,
                                             THttpClientFactory httpFactory)
    : TImageCommunity(settings, logItems, std::move(httpFactory))
{
    WorkerFactory = AddThreadFactory<TImageCommunityMaveloAddThread, TImageCommunityMavelo>();
}

// Shutdown runs while the object is still a complete TImageCommunityMavelo; once this destructor
// ends, virtual calls no longer reach overrides such as GetAuthQuery.
TImageCommunityMavelo::~TImageCommunityMavelo() { Shutdown(); }

QByteArray TImageCommunityMavelo::Command(const char *command) const
{
    // FApiUrl must end in "/", because nothing is inserted before "index.php". The query is
    // already open here, so callers join further parameters with "&": get_albums gives
    // "index.php?id=244&cmd=get_albums" and the sign-in query follows after "&".
    return FApiUrl + "index.php?id=244&cmd=" + command;
}

// The out parameters are copies of FSignature and FToken as they stand once SetSignature has taken
// the reply.
void TImageCommunityMavelo::RequestSignature(QByteArray &signature, QByteArray &token)
{
    SetSignature(HttpGet(Http(), Command("get_api_sig")));
    signature = FSignature;
    token = FToken;
}

QByteArray TImageCommunityMavelo::GetAuthQuery()
{
    // These locals only satisfy RequestSignature's parameters; SignInQuery is given just the two
    // query parameter names.
    QByteArray signature, token;
    RequestSignature(signature, token);
    return SignInQuery("auth_user", "api_sig");
}

// Signing in means fetching the album list with a signed query, so a successful call also leaves
// FAlbums freshly filled for FindAlbumByName.
bool TImageCommunityMavelo::Login()
{
    ClearError();
    FAlbums.clear();
    bool parsed = ParseReply(HttpGet(Http(), Command("get_albums") + '&' + GetAuthQuery()));
    // An account without albums answers with an error although the sign-in worked. The error is
    // cleared as well as the result turned, so that callers looking at the error fields see a
    // success too.
    if (!parsed && LastErrorCode() == NoAlbumsErrorCode) {
        ClearError();
        parsed = true;
    }
    SortAlbums();
    return parsed;
}

bool TImageCommunityMavelo::LoadCategories()
{
    ClearError();
    FCategories.clear();
    // Sent without GetAuthQuery, so categories can be loaded with no signature request.
    const bool parsed = ParseReply(HttpGet(Http(), Command("get_categories")));
    SortCategories();
    return parsed;
}

// Tries the ids in the given order and stops at the first one that yields a photo of the user; an
// id whose reply fails is passed over. An empty list returns before any request is sent.
TImageCommunityImage *TImageCommunityMavelo::GetPhotosByIds(const QList<QByteArray> &ids)
{
    ClearError();
    if (ids.isEmpty())
        return nullptr;
    const QByteArray auth = GetAuthQuery();
    for (const QByteArray &id : ids) {
        // Emptied for every id, so that a photo read for an earlier id cannot be taken as the
        // answer to this one. The list owns its photos, so pointers to them from an earlier call
        // end here.
        FImages.clear();
        const QByteArray reply = HttpGet(Http(), Command("get_photos") + '&' + auth + "&photo_id="
                                                     + EncodeQueryValue(id));
        if (ParseReply(reply))
            if (TImageCommunityImage *photo = FirstPhotoOfUser())
                return photo;
    }
    return nullptr;
}

// The outcome is reported through albumId alone: the album's id when it was found unchanged,
// updated or created, and empty after a failure.
void TImageCommunityMavelo::CreateOrUpdateAlbum(const QString &name, const QString &description,
                                                QByteArray &albumId, int privacy)
{
    ClearError();
    FAlbums.clear();
    albumId.clear();
    FCreatedAlbumId.clear();
    // Reads the service's present list, so the lookup by name decides between update and create on
    // current data.
    if (!Login())
        return;
    const TImageCommunityAlbum *album = FindAlbumByName(name);
    if (album) {
        albumId = album->Id;
        // The album already matches, so no update request is sent.
        if (album->Description == description && album->Privacy == privacy)
            return;
    }
    TMsMultiPartFormDataStream body;
    body.AddField("title", name.toUtf8());
    body.AddField("description", description.toUtf8());
    // The reverse of PrivacyFromPublic: ipPublic goes out as 1, every other privacy as 0.
    body.AddField("public", privacy == ipPublic ? "1" : "0");
    body.CloseBody();
    const QByteArray url = album ? Command("update_album") + '&' + GetAuthQuery() + "&album_id="
                                       + EncodeQueryValue(albumId)
                                 : Command("create_album") + '&' + GetAuthQuery();
    const std::unique_ptr<THttpClient> http = CreateWorkerHttp();
    if (!ParseReply(HttpPost(*http, url, body))) {
        albumId.clear();
        return;
    }
    if (!album) {
        // The list is read again so that FAlbums includes the new album. If the name is not found
        // in it, the id from the create_album reply is used; it was cleared at the start, so it
        // can only stem from this call.
        if (Login()) {
            const TImageCommunityAlbum *created = FindAlbumByName(name);
            albumId = created ? created->Id : FCreatedAlbumId;
        } else {
            albumId.clear();
        }
    }
}

void TImageCommunityMavelo::GetStoredImageIds(TimageData &image, QList<QByteArray> &ids)
{
    image.GetMaveloImageIds(FUserName, ids);
}

// The name of the root element selects what is read. A reply with status "ok" and a root not
// listed here still returns true and changes no list.
bool TImageCommunityMavelo::ParseReply(const QByteArray &reply)
{
    ClearError();
    pugi::xml_document document;
    LoadReplyDocument(document, reply);
    // The root is the node after the declaration.
    const pugi::xml_node declaration = document.first_child();
    // pugixml keeps the declaration in the tree only when parse_declaration is asked for, so this
    // test depends on LoadReplyDocument loading with that option.
    if (declaration.type() != pugi::node_declaration)
        return false;
    const pugi::xml_node root = declaration.next_sibling();
    if (root.type() != pugi::node_element)
        return false;
    // Checked before anything is read, so a refused reply leaves the lists as they were.
    if (!IsReplyOk(root))
        return false;
    const std::string_view name = root.name();
    if (name == "album_list") {
        ReadAlbums(root.child("albums"), "public", &PrivacyFromPublic);
    } else if (name == "photo_list") {
        for (const pugi::xml_node node : root.children()) {
            if (node.type() != pugi::node_element)
                continue;
            const QByteArray id = PhotoId(node);
            if (id.isEmpty())
                continue;
            auto photo = std::make_unique<TImageCommunityImage>(true, id, ChildText(node, "tags"),
                                                                ChildText(node, "categories"));
            photo->UserName = ChildText(node, "user_name").toUtf8();
            photo->Width = ChildNumber(node, "width");
            photo->Height = ChildNumber(node, "height");
            photo->Name = QByteArray(node.attribute("name").value());
            photo->Ext = QByteArray(node.attribute("ext").value());
            photo->Path = QByteArray(node.attribute("path").value());
            photo->Latitude = ReplyCoordinate(ChildText(node, "latitude"), true);
            photo->Longitude = ReplyCoordinate(ChildText(node, "longitude"), true);
            ClearZeroPosition(*photo);
            // Without the element, Submitted keeps the value the photo was constructed with.
            if (node.child("submitted"))
                photo->Submitted = ReplySubmittedDate(ChildText(node, "submitted"));
            photo->Caption = ChildText(node, "caption");
            photo->Description = ChildText(node, "description");
            photo->Privacy = PrivacyFromPublic(ChildNumber(node, "public"));
            FImages.push_back(std::move(photo));
        }
    } else if (name == "post_photo") {
        const QByteArray id = ChildText(root.child("info"), "value").toUtf8();
        if (!id.isEmpty())
            FPostedImage = std::make_unique<TImageCommunityImage>(true, id, QString(), QString());
    } else if (name == "create_album") {
        FCreatedAlbumId = ChildText(root, "value").toUtf8();
    } else if (name == "category_list") {
        for (const pugi::xml_node node : root.children()) {
            if (node.type() != pugi::node_element)
                continue;
            const QByteArray id = ChildText(node, "id").toUtf8();
            const QString caption = ChildText(node, "caption");
            if (!id.isEmpty() && !caption.isEmpty())
                FCategories.push_back(std::make_unique<TImageCommunityCategory>(id, caption));
        }
    }
    return true;
}

// --- The upload worker's requests --------------------------------------------------

bool TImageCommunityMavelo::PostPhoto(THttpClient &http, TMsMultiPartFormDataStream &body, const QByteArray &albumId,
                                      const QString &uploadFileName)
{
    ClearError();
    // The caller's body object may still hold the parts of an earlier request. CloseBody has to
    // come after the last part.
    body.Clear();
    body.AddFilePart("image", uploadFileName, "image/jpeg");
    body.CloseBody();
    return ParseReply(HttpPost(http, Command("post_photo") + '&' + GetAuthQuery() + "&album_id="
                                         + EncodeQueryValue(albumId),
                               body));
}

bool TImageCommunityMavelo::UpdatePhoto(THttpClient &http, TMsMultiPartFormDataStream &body, const QByteArray &photoId,
                                        const TImageCommunitySyncData &sync, QByteArray *reply)
{
    body.Clear();
    const QString position = sync.GetTargetValue(ssServer, sfPosition);
    if (!position.isEmpty()) {
        // Both start as NoCoordinate. A position text is not empty even for unset coordinates, so
        // IsPositionSet decides whether the two fields are sent.
        double latitude = NoCoordinate, longitude = NoCoordinate;
        ReplyPosition(position, latitude, longitude);
        if (IsPositionSet(latitude, longitude)) {
            body.AddField("latitude", platform::DelphiFormatA("%.8f", {latitude}));
            body.AddField("longitude", platform::DelphiFormatA("%.8f", {longitude}));
        }
    }
    // The value to set, else the photo's own: every field that has one goes.
    const auto value = [&](int field) {
        const QString target = sync.GetTargetValue(ssServer, field);
        return target.isEmpty() ? sync.GetValue(ssServer, field) : target;
    };
    const auto addText = [&](const char *part, const QString &text) {
        if (!text.isEmpty())
            body.AddField(part, text.toUtf8());
    };
    addText("title", value(sfCaption));
    addText("description", value(sfDescription));
    addText("tags", LinesToCommaList(value(sfKeywords)));
    addText("category", LinesToCommaList(value(sfCategories)));
    // With no field to send there is no request, and reply stays untouched. Privacy is not among
    // the fields, so a difference in privacy alone does not fill the body.
    if (body.IsEmpty())
        return false;
    body.CloseBody();
    const QByteArray answer = HttpPost(
        http, Command("update_photo") + '&' + GetAuthQuery() + "&photo_id=" + EncodeQueryValue(photoId), body);
    if (reply)
        *reply = answer;
    return true;
}

QByteArray TImageCommunityMavelo::DeletePhoto(const QByteArray &photoId)
{
    return HttpGet(Http(), Command("delete_photo") + '&' + GetAuthQuery() + "&photo_id=" + EncodeQueryValue(photoId));
}
