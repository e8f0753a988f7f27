// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client of the second photo-community service, Mavelo: one script under
// the service's web root with a command in the query, a new signature for
// every signed request, XML replies with a declaration in front of the root.
// Albums, categories, photos by stored id, and the upload, update and delete
// requests of its upload worker.
#include "community/ImageCommunity.h"

class TImageCommunityMavelo : public TImageCommunity {
public:
    // Runs go to TImageCommunityMaveloAddThread.
    TImageCommunityMavelo(TSettings *settings, TImageDataLogItems *logItems, THttpClientFactory httpFactory = {});
    ~TImageCommunityMavelo() override;

    // The error code of get_albums for an account without albums.
    static constexpr int NoAlbumsErrorCode = 216;

    QByteArray GetAuthQuery() override;
    TImageCommunityImage *GetPhotosByIds(const QList<QByteArray> &ids) override;
    // This service is not searched by name: always none.
    TImageCommunityImage *GetPhotoByName(const QByteArray &) override { return nullptr; }
    bool IsPhotoInAlbum(const QByteArray &, const QByteArray &) override { return false; }
    bool Login() override;
    void CreateOrUpdateAlbum(const QString &name, const QString &description, QByteArray &albumId,
                             int privacy) override;
    bool LoadCategories() override;
    void GetStoredImageIds(TimageData &image, QList<QByteArray> &ids) override;

    // A new signature from the service and the token made from it.
    void RequestSignature(QByteArray &signature, QByteArray &token);
    // Reads a reply into the error fields and the lists; true for status
    // "ok". A reply without an XML declaration is false with no error code.
    // Raises EImageCommunityReplyError for a reply that is no XML.
    bool ParseReply(const QByteArray &reply);
    // The public flag 1 is privacy 0, every other value privacy 3.
    [[nodiscard]] static int PrivacyFromPublic(int value) { return value == 1 ? ipPublic : ipPrivate; }

    // --- The upload worker's requests ----------------------------------------
    // Posts the file into the album through http; true when the service took
    // it (PostedImage is then set).
    bool PostPhoto(THttpClient &http, TMsMultiPartFormDataStream &body, const QByteArray &albumId,
                   const QString &uploadFileName);
    // Sends every field that has a value on the server side (the value to
    // set, else the remote photo's); true when there was one to send. The
    // reply is not examined here; it goes into reply when one is given.
    bool UpdatePhoto(THttpClient &http, TMsMultiPartFormDataStream &body, const QByteArray &photoId,
                     const TImageCommunitySyncData &sync, QByteArray *reply = nullptr);
    // The reply, not examined here.
    QByteArray DeletePhoto(const QByteArray &photoId);

private:
    [[nodiscard]] QByteArray Command(const char *command) const;
};
