// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ImageCommunityAddThread.h"

#include "community/ImageCommunityMavelo.h"
#include "community/ImageCommunitySync.h"
#include "community/ImageCommunityWuro.h"
#include "foundation/ConsoleRunner.h"
#include "foundation/VuskLogger.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageRoutines.h"
#include "settings/DataFolder.h"
#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <limits>

namespace {

// The quality of every JPEG copy made for an upload.
constexpr int UploadJpegQuality = 95;

// Callers hand in the reply of each request, accepted or not: DescribeRefusal gives an empty text
// when there is nothing to report, and then no line is written. A refusal logged here does not
// stop the run.
void LogRefusal(const char *request, const QByteArray &photoId, const QByteArray &reply)
{
    if (!LogWanted(lcCommunity))
        return;
    const QString refusal = TImageCommunity::DescribeRefusal(reply);
    if (!refusal.isEmpty())
        LogWriteLine(lcCommunity, QStringLiteral("The %1 of photo %2 failed: %3")
                                      .arg(QLatin1String(request), QString::fromUtf8(photoId), refusal));
}

} // namespace

// FRun is the worker's own constant copy, but the Images it holds still points at the caller's
// list, which is why the run can take entries off it.
TImageCommunityAddThread::TImageCommunityAddThread(TImageCommunity &client, const TImageCommunityRun &run)
    : TImageCommunityWorker(client), FRun(run)
{
}

TImageCommunityAddThread::~TImageCommunityAddThread() = default;

// A client without settings falls back to the free GetExifToolPath function, called with two empty
// arguments.
QString TImageCommunityAddThread::ExifToolPath() const
{
    return FClient.Settings() ? FClient.Settings()->GetExifToolPath() : GetExifToolPath({}, {});
}

void TImageCommunityAddThread::SynchronizeWaitCursor(bool wait)
{
    // The callback is tested inside the synchronized call, so the test and the call happen
    // together on the client's thread.
    Synchronize([this, wait] {
        if (FClient.WaitCursor)
            FClient.WaitCursor(wait);
    });
}

// Prepares what the whole run shares (album, HTTP client, sync data) and then works through the
// list. A false from ProcessImage ends the run with that image and those behind it still in the
// list.
void TImageCommunityAddThread::Execute()
{
    SynchronizeWaitCursor(true);
    // Whatever ends the run, the cursor comes back and the run's objects go.
    const auto end = qScopeGuard([this] {
        FSyncData.reset();
        FHttp.reset();
        FBody.Clear();
        // This runs in a guard's destructor, possibly while another exception is on its way. An
        // exception leaving it would end the process, so a failure is only logged.
        try {
            SynchronizeWaitCursor(false);
        } catch (...) {
            LogWriteLine(lcError, QStringLiteral("The wait cursor of an upload run could not be restored"));
        }
    });

    if (!FRun.AlbumName.isEmpty()) {
        FClient.CreateOrUpdateAlbum(FRun.AlbumName, FRun.AlbumDescription, AlbumId, FRun.Privacy);
        // An id that is still empty means there is no album to put photos in, so the run is marked
        // as failed before any image is touched.
        if (AlbumId.isEmpty()) {
            FClient.SetRunFailed();
            return;
        }
    } else {
        // A single byte 0 stands for no album.
        AlbumId = QByteArray(1, '\0');
    }

    FHttp = FClient.CreateWorkerHttp();
    const TImageCommunitySyncOptions defaults;
    FSyncData = std::make_unique<TImageCommunitySyncData>(
        FClient, FRun.DataOnly, FRun.SyncOptions ? *FRun.SyncOptions : defaults, FRun.CategoriesText, FRun.Privacy);
    FIndex = 0;
    // The front entry is the current one each time, because ProcessImage removes it when it
    // succeeds. FIndex therefore counts on while the list shrinks: with three images it is 0, 1, 2
    // while the size is 3, 2, 1.
    while (FRun.Images && !FRun.Images->isEmpty()) {
        if (!ProcessImage(*FRun.Images->front()))
            return;
        ++FIndex;
    }
}

// Takes one image through preparation, conflict decision, upload, remote update and local saving.
// The image leaves the list only at the very end, so each early return or exception keeps it
// there.
bool TImageCommunityAddThread::ProcessImage(TimageData &image)
{
    // PostedImage() is read further down to tell whether this image was uploaded, so the result of
    // the previous image must be gone first.
    FClient.FreePostedImage();
    FFileName = image.GetFileName();
    FUploadFileName = FFileName;
    // A copy made for the upload goes with its image, however the image ends.
    const auto removeCopy = qScopeGuard([this] {
        // The names differ only when a copy was made; the test keeps the user's own file from
        // being deleted.
        if (FUploadFileName != FFileName)
            QFile::remove(FUploadFileName);
        FUploadFileName = FFileName;
    });
    Synchronize([this] {
        if (Events.OnImageStart)
            Events.OnImageStart(&FClient, FFileName, FIndex);
    });

    PrepareUploadFile(image);
    if (IsTerminated())
        return false;

    FSyncData->Prepare(image, FUploadFileName);
    FBody.Clear();
    FSkip = false;
    FWorkBegun = false;
    // No real position is -1, so even a first report of position 0 gets through SynchronizeWork.
    FLastWork = -1;
    if (FSyncData->HasConflicts()) {
        bool cancel = false;
        // The current image is still in the list and is counted: at the third of five images this
        // is 3.
        const int imagesLeft = int(FRun.Images->size());
        // Without a handler, cancel and FSkip stay false and the image goes on as if there were no
        // conflict. Both are read after the call, so it has to wait for the handler to finish.
        Synchronize([&] {
            if (!Events.OnConflict)
                return;
            // The user decides without the hourglass.
            if (FClient.WaitCursor)
                FClient.WaitCursor(false);
            // The guard brings the hourglass back even when the handler throws.
            const auto again = qScopeGuard([this] {
                if (FClient.WaitCursor)
                    FClient.WaitCursor(true);
            });
            Events.OnConflict(&FClient, *FSyncData, cancel, FSkip, imagesLeft);
        });
        if (cancel)
            Terminate();
    }
    if (IsTerminated())
        return false;

    if (!FSkip && FSyncData->NeedsUpload()) {
        if (IsTerminated())
            return false;
        // A refused upload ends the whole run and marks it as failed, unlike a stop by the user,
        // which returns without that mark.
        if (!Upload()) {
            FClient.SetFailedFileName(FFileName);
            FClient.SetRunFailed();
            return false;
        }
    } else {
        // Nothing is sent: the image's progress shows complete at once.
        const qint64 size = QFileInfo(FUploadFileName).size();
        SynchronizeWork(size, size);
    }

    bool changed = false;
    const TImageCommunityImage *posted = FClient.PostedImage();
    const TImageCommunityImage *remote = FSyncData->RemoteImage();
    // Posted alone is a new photo, remote alone is an existing one to update, and both together
    // mean a replacement. With neither, the service has no photo for this image and the stored id
    // is dropped.
    if (posted || remote) {
        const QByteArray postedId = posted ? posted->ID : QByteArray();
        const QByteArray remoteId = remote ? remote->ID : QByteArray();
        if (!FSkip) {
            QByteArray reply;
            if (UpdateImage(posted ? *posted : *remote, posted != nullptr, reply)) {
                if (!posted)
                    ++UpdatedOnServerCount;
                LogRefusal("update", posted ? postedId : remoteId, reply);
            }
            // The old photo is deleted only after the new one has been posted, so a failed upload
            // leaves the old one in place.
            if (posted && remote) {
                LogRefusal("deletion", remoteId, DeleteImage(remoteId));
                ++ReplacedCount;
            } else if (posted) {
                ++UploadedCount;
            }
        }
        // A posted photo's id wins, since the remote one has just been replaced. A skipped image
        // gets here too and keeps the link to its remote photo.
        StoreImageId(image, posted ? postedId : remoteId);
        changed = FSyncData->ApplyToImage();
    } else {
        DropImageId(image);
    }

    if (image.IsAnyItemChanged())
        Synchronize([this, &image] {
            if (Events.OnImageDataChanged)
                Events.OnImageDataChanged(&image);
        });

    TImageDataLogItems ownLog;
    // SaveForeignKeys takes the log by reference, so a local one stands in when the client has
    // none.
    TImageDataLogItems &log = FClient.LogItems() ? *FClient.LogItems() : ownLog;
    const TFileFormatOptions *options =
        FClient.Settings() ? &FClient.Settings()->GetFileFormatOptionsFor(FFileName) : nullptr;
    const bool saved = image.SaveForeignKeys(QFile::encodeName(ExifToolPath()), options, log);
    if (saved || changed)
        ++UpdatedLocallyCount;

    Synchronize([this] {
        if (Events.OnImageDone)
            Events.OnImageDone(&FClient);
    });
    // The image reference came from this entry, so nothing below may use it.
    FRun.Images->removeFirst();
    if (FSkip)
        ++IgnoredCount;
    return true;
}

// Chooses the file to send. With a MaxSize of 2000, a PNG is always converted, a JPG with a longer
// side of 3000 is resized, and a JPG of 1500 is sent as it is unless it has to be turned upright.
void TImageCommunityAddThread::PrepareUploadFile(TimageData &image)
{
    // ".jpeg" is another extension too: such files are always converted.
    const bool jpg = QFileInfo(FFileName).suffix().compare(u"jpg", Qt::CaseInsensitive) == 0;
    if (!jpg || (FRun.MaxSize > 0 && GetImageLongerSide(FFileName) > FRun.MaxSize)) {
        // The name goes into the member before the file is filled, so the guard in ProcessImage
        // removes the copy even if a step below throws.
        FUploadFileName = CreateUniqueTempFile(QStringLiteral("lodestamp*.jpg"));
        // Without a limit the copy is made through the resizing path too, at
        // full size: that path turns the picture upright, and the copy's
        // orientation tag is reset to 1 below.
        SaveImageAsJpeg(FFileName, FUploadFileName, FRun.MaxSize > 0 ? FRun.MaxSize : std::numeric_limits<int>::max(),
                        UploadJpegQuality);
        image.CopyMetadataFromFile(FUploadFileName, ExifToolPath(), true, FClient.LogItems());
        if (!jpg)
            Synchronize([this] {
                if (Events.OnImageConverted)
                    Events.OnImageConverted(&FClient, FUploadFileName, 0);
            });
        return;
    }
    const QString copy = CreateUniqueTempFile(QStringLiteral("lodestamp*.jpg"));
    bool upright = false;
    // Until it proves useful this copy is known only by its local name, which the guard in
    // ProcessImage does not see; it has to be removed here on failure.
    try {
        // Only a result of 1 makes the copy the upload file; with any other, the original is sent.
        upright = RotateJpegByOrientation(FFileName, copy) == 1;
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    if (!upright) {
        QFile::remove(copy);
        return;
    }
    FUploadFileName = copy;
    Synchronize([this] {
        if (Events.OnImageConverted)
            Events.OnImageConverted(&FClient, FUploadFileName, 0);
    });
}

// Announces the start once per image and drops repeated positions: 0, 4096, 4096, 8192 gives one
// OnWorkBegin and three OnWork calls.
void TImageCommunityAddThread::SynchronizeWork(qint64 total, qint64 position)
{
    if (!FWorkBegun) {
        FWorkBegun = true;
        Synchronize([this, total] {
            if (Events.OnWorkBegin)
                Events.OnWorkBegin(&FClient, FFileName, total);
        });
    }
    if (position != FLastWork) {
        FLastWork = position;
        Synchronize([this, position] {
            if (Events.OnWork)
                Events.OnWork(&FClient, position);
        });
    }
}

bool TImageCommunityAddThread::Upload()
{
    FProgressError = nullptr;
    // Reports while the body is written; a stop aborts the request. Nothing
    // may leave the handler but the abort: it runs inside the transfer.
    FHttp->OnProgress = [this](const THttpProgress &progress, bool &abort) {
        if (IsTerminated()) {
            abort = true;
            return;
        }
        // Without a known total there is nothing to measure the position against.
        if (progress.SendTotal <= 0)
            return;
        try {
            SynchronizeWork(progress.SendTotal, progress.Sent);
        } catch (...) {
            // The exception is kept here and thrown again by Upload once the transfer has ended.
            FProgressError = std::current_exception();
            abort = true;
        }
    };
    // The HTTP client serves later requests and images too, which must not report through this
    // upload's handler.
    const auto clear = qScopeGuard([this] { FHttp->OnProgress = nullptr; });
    bool posted = false;
    try {
        posted = PostImage();
    } catch (const ECancelException &) {
        // An abort arrives as a cancellation in both cases. If an event handler's exception caused
        // it, that one is passed on instead; otherwise the user's stop goes through unchanged.
        if (FProgressError)
            std::rethrow_exception(FProgressError);
        throw;
    }
    if (!FWorkBegun) {
        // A body the transfer never reported still shows as sent.
        const qint64 size = FBody.size();
        SynchronizeWork(size, size);
    }
    return posted;
}

// --- Wuro ---------------------------------------------------------------------------

TImageCommunityWuroAddThread::TImageCommunityWuroAddThread(TImageCommunityWuro &client,
                                                           const TImageCommunityRun &run)
    : TImageCommunityAddThread(client, run), FWuro(client)
{
}

bool TImageCommunityWuroAddThread::PostImage()
{
    // No album is given with the post; AlbumId goes into the keys of the update that follows.
    return FWuro.PostPhoto(*FHttp, FBody, TImageCommunityWuro::UploadCaption(*FSyncData, FFileName), FRun.Privacy,
                           FUploadFileName);
}

bool TImageCommunityWuroAddThread::UpdateImage(const TImageCommunityImage &photo, bool posted, QByteArray &reply)
{
    const QByteArray keys = TImageCommunityWuro::UpdateKeys(*FSyncData, photo, AlbumId, FRun.Privacy);
    // Only the keys of the update go into the log, never the sign-in.
    LogEnter(lcCommunity, QStringLiteral("TImageCommunityWuroAddThread.Execute Update"));
    // The guard writes the leaving line even when the request throws, so entering and leaving stay
    // paired in the log.
    const auto leave =
        qScopeGuard([] { LogLeave(lcCommunity, QStringLiteral("TImageCommunityWuroAddThread.Execute Update")); });
    LogWriteLine(lcCommunity, [&] {
        return (posted ? QStringLiteral("Width FCommunity.FPostedImage.ID: ")
                       : QStringLiteral("FSyncData.FRemoteImage.ID: "))
               + QString::fromLatin1(keys);
    });
    return FWuro.UpdatePhoto(photo.ID, keys, &reply);
}

QByteArray TImageCommunityWuroAddThread::DeleteImage(const QByteArray &photoId) { return FWuro.DeletePhoto(photoId); }

void TImageCommunityWuroAddThread::StoreImageId(TimageData &image, const QByteArray &photoId)
{
    // The id is stored together with the user name, and DropImageId removes it by the same name.
    image.SetWuroImageId(photoId, FClient.GetUserName());
}

void TImageCommunityWuroAddThread::DropImageId(TimageData &image) { image.DeleteWuroImageId(FClient.GetUserName()); }

// --- Mavelo -------------------------------------------------------------------------

TImageCommunityMaveloAddThread::TImageCommunityMaveloAddThread(TImageCommunityMavelo &client,
                                                               const TImageCommunityRun &run)
    : TImageCommunityAddThread(client, run), FMavelo(client)
{
}

bool TImageCommunityMaveloAddThread::PostImage()
{
    // Unlike the Wuro worker, the album is already passed with the post.
    return FMavelo.PostPhoto(*FHttp, FBody, AlbumId, FUploadFileName);
}

// The posted flag is unnamed because new and existing photos are updated the same way here. The
// update uses the same HTTP client and body object as the post.
bool TImageCommunityMaveloAddThread::UpdateImage(const TImageCommunityImage &photo, bool, QByteArray &reply)
{
    return FMavelo.UpdatePhoto(*FHttp, FBody, photo.ID, *FSyncData, &reply);
}

QByteArray TImageCommunityMaveloAddThread::DeleteImage(const QByteArray &photoId)
{
    return FMavelo.DeletePhoto(photoId);
}

void TImageCommunityMaveloAddThread::StoreImageId(TimageData &image, const QByteArray &photoId)
{
    image.SetMaveloImageId(photoId, FClient.GetUserName());
}

void TImageCommunityMaveloAddThread::DropImageId(TimageData &image)
{
    image.DeleteMaveloImageId(FClient.GetUserName());
}
