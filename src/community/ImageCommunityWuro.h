// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client of the first photo-community service, Wuro: sign-in by a
// signature fetched from the service and a token made from it and the
// password, albums, photos by name or id, and the upload, update and delete
// requests of its upload worker. Every request is a GET but the upload, a
// multipart POST; every reply an XML document.
#include "community/ImageCommunity.h"

class TImageCommunityWuro : public TImageCommunity {
public:
    // Runs go to TImageCommunityWuroAddThread.
    TImageCommunityWuro(TSettings *settings, TImageDataLogItems *logItems, THttpClientFactory httpFactory = {});
    ~TImageCommunityWuro() override;

    // Seconds a signature serves before the next request fetches a new one.
    static constexpr int SignatureLifetime = 45;

    QByteArray GetAuthQuery() override;
    TImageCommunityImage *GetPhotosByIds(const QList<QByteArray> &ids) override;
    TImageCommunityImage *GetPhotoByName(const QByteArray &name) override;
    bool IsPhotoInAlbum(const QByteArray &photoId, const QByteArray &albumId) override;
    bool Login() override;
    // The privacy is not used by this service.
    void CreateOrUpdateAlbum(const QString &name, const QString &description, QByteArray &albumId,
                             int privacy) override;
    void GetStoredImageIds(TimageData &image, QList<QByteArray> &ids) override;

    // The cached signature and token, fetched anew when older than 45 s.
    void RequestSignature(QByteArray &signature, QByteArray &token);
    // Reads a reply into the error fields and the lists; true for status "ok".
    // Raises EImageCommunityReplyError for a reply that is no XML.
    bool ParseReply(const QByteArray &reply);
    [[nodiscard]] QByteArray GetClientQuery() const;
    // 0, 500, 800, 1000 for the levels 0 to 3.
    [[nodiscard]] static int PrivacyToCode(int privacy);
    // 0, 500, 800 read as 0, 1, 2; every other code as 3.
    [[nodiscard]] static int PrivacyFromCode(int code);

    // --- The upload worker's requests ----------------------------------------
    // The caption sent with an upload: the remote photo's caption, else the
    // image file's name with its extension.
    [[nodiscard]] static QString UploadCaption(const TImageCommunitySyncData &sync, const QString &imageFileName);
    // Builds the upload body into body (emptied first) and posts it through
    // http; true when the service took the photo (PostedImage is then set).
    bool PostPhoto(THttpClient &http, TMsMultiPartFormDataStream &body, const QString &caption, int privacy,
                   const QString &uploadFileName);
    // The update keys that apply, in their order. photo is the posted photo,
    // else the remote one; albumId empty (or a single byte 0) for no album.
    [[nodiscard]] static QByteArray UpdateKeys(const TImageCommunitySyncData &sync, const TImageCommunityImage &photo,
                                               const QByteArray &albumId, int runPrivacy);
    // Sends the update when there are keys; true when it was sent. The reply
    // is not examined here; it goes into reply when one is given.
    bool UpdatePhoto(const QByteArray &photoId, const QByteArray &keys, QByteArray *reply = nullptr);
    // The reply, not examined here.
    QByteArray DeletePhoto(const QByteArray &photoId);

private:
    void ReadPhoto(const pugi::xml_node &node, std::unique_ptr<TImageCommunityImage> &photo) const;
};
