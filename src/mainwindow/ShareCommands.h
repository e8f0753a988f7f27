// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands by which the selected images leave the program: the upload
// and synchronisation dialogs of the two photo communities, which work on
// copies of the selection and hand every change back into one undo set; and
// the export for Google Earth (a KMZ file, or a folder of thumbnails), run
// by a worker thread in the window's busy state.
//
// At most one export thread exists. It stays after its run, and goes when
// the next export starts, on Escape, on a folder change, at close and with
// this object (StopExportThread). Its end (OnExportThreadTerminate) runs
// once, on the UI thread, whether the run completed or was stopped.

#include "community/ImageCommunity.h"
#include "geodata/ExportGoogleEarth.h"
#include "imagedata/FileStamp.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class QDialog;
class QWidget;
class TExportGoogleEarthSettings;
class TImageDataLogItems;
class TSettings;
class TfrmLodestampMain;
class TimageData;

class TShareCommands : public QObject {
    Q_OBJECT
public:
    explicit TShareCommands(TfrmLodestampMain &window);
    // Frees a running export without its end (the window is going).
    ~TShareCommands() override;

    // --- Uploads ---------------------------------------------------------------
    void UploadWuro();
    void UploadMavelo();
    // A running upload changed an image's copy: the item's own record joins
    // the open undo set and takes the copy's data.
    void OnCommunityImageDataChanged(TimageData *image);
    // Fills an upload copy from the image it stands for (Assign by default);
    // an image whose copy raises is left out of the upload.
    std::function<void(TimageData &copy, const TimageData &image)> FillUploadCopy;
    // Makes the services' web clients (the program's own when empty).
    THttpClientFactory HttpFactory;

    // --- Export ----------------------------------------------------------------
    // Both export actions: the options, the target, then the thread.
    void ExportGoogleEarth(TExportGoogleEarthKind kind);
    // Stops a running export, waits for its end without blocking the thread
    // and frees it; nothing when there is none.
    void StopExportThread();
    [[nodiscard]] TExportGoogleEarthThread *ExportThread() const { return FExportThread.get(); }
    // The name the last folder export was given (the window keeps it).
    QString LastExportName;
    // Whether a program of the desktop opens files of the MIME type.
    std::function<bool(const QString &mimeType)> DesktopOpens;
    // "No program ... opens" with the file and what to install.
    [[nodiscard]] static QString NoProgramOpensText(const QString &file);

signals:
    // The end of an export run has been handled.
    void ExportEnded();

private:
    using TExecuteUpload = int (*)(QWidget *, TSettings &, TImageDataLogItems *, const QList<TimageData *> &,
                                   std::function<void(TimageData *)>, const std::function<int(QDialog &)> &,
                                   THttpClientFactory);
    void Upload(TExecuteUpload execute);
    // The list item's own record of an upload copy while the item is
    // listed, with its row; none for a copy of no item.
    [[nodiscard]] TimageData *OwnRecord(const TimageData *copy, int *row = nullptr) const;
    // After a run: the records whose files the run wrote take them as read.
    void TakeRewrittenFiles();
    void OnExportThreadTerminate(TExportGoogleEarthThread *thread);
    void OnExportProgress();
    // The KMZ file to write; false when the user cancelled.
    bool AskKmzTarget(QString &target);
    // The folder plus name of a folder export; false when cancelled.
    bool AskFolderTarget(QString &target);
    [[nodiscard]] int RunDialog(QDialog &dialog);

    TfrmLodestampMain &FWindow;
    // The serial of each upload copy's list item, so that a change reaches
    // the item only while it is still listed, and the file the item had read.
    struct TUploadItem {
        int32_t Serial = 0;
        TFileStamp Stamp;
    };
    std::map<const TimageData *, TUploadItem> FUploadItems;
    bool FUploading = false;
    // The export options outlive the thread that reads them.
    std::unique_ptr<TExportGoogleEarthSettings> FExportOptions;
    std::unique_ptr<TExportGoogleEarthThread> FExportThread;
    bool FExportEnded = true;
    bool FInExportEnd = false;
    // The KMZ save dialog's last file.
    QString FKmzFileName;
};
