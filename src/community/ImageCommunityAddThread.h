// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The upload workers of the two services. One run takes the images from the
// front of the owner's list one by one: it makes the file to upload (a JPEG
// copy for other formats or a size limit, an upright copy for a turned
// JPEG), finds the remote photo, lets the owner decide conflicts, uploads,
// updates the remote photo, deletes a replaced one, and stores the photo's
// id in the image file. Every step is reported through the client's events
// on the client's thread; temporary copies never outlive their image.
#include "community/ImageCommunity.h"
#include "community/MsMultiPartFormDataStream.h"

#include <memory>

class TImageCommunityWuro;
class TImageCommunityMavelo;

class TImageCommunityAddThread : public TImageCommunityWorker {
public:
    TImageCommunityAddThread(TImageCommunity &client, const TImageCommunityRun &run);
    ~TImageCommunityAddThread() override;

protected:
    void Execute() override;

    // --- What each service does its own way ---------------------------------
    // Posts the file to upload; false when the service refused it.
    virtual bool PostImage() = 0;
    // Sends the update for the photo (the posted one when posted); true when
    // a request went out. Its reply goes into reply.
    virtual bool UpdateImage(const TImageCommunityImage &photo, bool posted, QByteArray &reply) = 0;
    virtual QByteArray DeleteImage(const QByteArray &photoId) = 0;
    virtual void StoreImageId(TimageData &image, const QByteArray &photoId) = 0;
    virtual void DropImageId(TimageData &image) = 0;

    const TImageCommunityRun FRun;
    std::unique_ptr<THttpClient> FHttp;
    TMsMultiPartFormDataStream FBody;
    std::unique_ptr<TImageCommunitySyncData> FSyncData;
    QString FFileName;
    QString FUploadFileName;
    int FIndex = 0;

private:
    // False when the run ends inside the image.
    bool ProcessImage(TimageData &image);
    void PrepareUploadFile(TimageData &image);
    // False when the service refused the upload.
    bool Upload();
    void SynchronizeWaitCursor(bool wait);
    void SynchronizeWork(qint64 total, qint64 position);
    [[nodiscard]] QString ExifToolPath() const;

    bool FSkip = false;
    bool FWorkBegun = false;
    qint64 FLastWork = -1;
    std::exception_ptr FProgressError;
};

// The factory of a client whose runs go to the worker.
template <typename TWorker, typename TClient>
[[nodiscard]] TImageCommunityWorkerFactory AddThreadFactory()
{
    return [](TImageCommunity &client, const TImageCommunityRun &run) {
        return std::unique_ptr<TImageCommunityWorker>(std::make_unique<TWorker>(static_cast<TClient &>(client), run));
    };
}

class TImageCommunityWuroAddThread final : public TImageCommunityAddThread {
public:
    TImageCommunityWuroAddThread(TImageCommunityWuro &client, const TImageCommunityRun &run);

protected:
    bool PostImage() override;
    bool UpdateImage(const TImageCommunityImage &photo, bool posted, QByteArray &reply) override;
    QByteArray DeleteImage(const QByteArray &photoId) override;
    void StoreImageId(TimageData &image, const QByteArray &photoId) override;
    void DropImageId(TimageData &image) override;

private:
    TImageCommunityWuro &FWuro;
};

class TImageCommunityMaveloAddThread final : public TImageCommunityAddThread {
public:
    TImageCommunityMaveloAddThread(TImageCommunityMavelo &client, const TImageCommunityRun &run);

protected:
    bool PostImage() override;
    bool UpdateImage(const TImageCommunityImage &photo, bool posted, QByteArray &reply) override;
    QByteArray DeleteImage(const QByteArray &photoId) override;
    void StoreImageId(TimageData &image, const QByteArray &photoId) override;
    void DropImageId(TimageData &image) override;

private:
    TImageCommunityMavelo &FMavelo;
};
