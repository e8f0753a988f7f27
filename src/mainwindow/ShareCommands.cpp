// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ShareCommands.h"

#include "community/ui/CommunityUpload.h"
#include "dialogs/ufrmExportGoogleEarth.h"
#include "dialogs/ufrmSelectExportDir.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/ExportGoogleEarthSettings.h"
#include "geodata/GpsTracks.h"
#include "imagedata/ImageData.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/FileListModel.h"
#include "mainwindow/FilePane.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/TracksPane.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DelphiFormat.h"
#include "platform/DesktopApplications.h"
#include "settings/Settings.h"
#include "settings/SettingsRules.h"
#include "views/MyExplorerItem.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QScopeGuard>
#include <QUrl>

#include <exception>
#include <vector>

namespace {

// The program's marker icon in the KMZ archive.
constexpr int MarkerIconSize = 32;

QString ExceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

void TfrmLodestampMain::InstallShareCommands()
{
    Sharing = new TShareCommands(*this);
}

TShareCommands::TShareCommands(TfrmLodestampMain &window) : QObject(&window), FWindow(window)
{
    setObjectName(QStringLiteral("Sharing"));
    FillUploadCopy = [](TimageData &copy, const TimageData &image) { copy.Assign(image, true); };
    DesktopOpens = &platform::desktopOpensMimeType;
    const auto bind = [this](const char *name, auto handler) {
        if (QAction *action = FWindow.Action(QLatin1String(name)))
            connect(action, &QAction::triggered, this, handler);
    };
    bind("acFilesUploadWuro", [this] { UploadWuro(); });
    bind("acFilesUploadMavelo", [this] { UploadMavelo(); });
    bind("acFilesExportGoogleEarth", [this] { ExportGoogleEarth(ekKmz); });
    bind("acFilesExportGoogleMaps", [this] { ExportGoogleEarth(ekFolder); });
    // Escape, a folder change and the close all stop a running export first.
    FWindow.Busy.StopExportThread = [this] { StopExportThread(); };
    if (FWindow.FilePane) {
        FWindow.FilePane->StopExportThread = [this] { StopExportThread(); };
        // Each folder load starts without the last folder's archive name.
        connect(FWindow.FilePane, &TFilePane::FilesRebuilt, this, [this] { FKmzFileName.clear(); });
    }
}

TShareCommands::~TShareCommands()
{
    if (FWindow.Busy.StopExportThread)
        FWindow.Busy.StopExportThread = nullptr;
    if (FWindow.FilePane)
        FWindow.FilePane->StopExportThread = nullptr;
    if (FExportThread) {
        // The thread's own destructor drops its handlers, stops and waits.
        FExportThread.reset();
        FExportOptions.reset();
    }
}

int TShareCommands::RunDialog(QDialog &dialog)
{
    return FWindow.ShowModal(dialog);
}

// --- Uploads -----------------------------------------------------------------------

void TShareCommands::UploadWuro()
{
    Upload(&ExecuteUploadWuro);
}

void TShareCommands::UploadMavelo()
{
    Upload(&ExecuteUploadMavelo);
}

void TShareCommands::Upload(TExecuteUpload execute)
{
    TEditCommands *edits = FWindow.Edits;
    // One upload at a time: its dialog serves events, and a second start
    // from there would take the first one's copies and undo set.
    if (!edits || !GSettings || FWindow.Busy.Working || FUploading || edits->History().InChangeMode())
        return;
    FUploading = true;
    const auto done = qScopeGuard([this] { FUploading = false; });
    std::vector<TimageData *> images;
    if (!edits->ReadSelectedFilesData(images, true) || images.empty())
        return;

    // Copies bound to the list items, without a reader; the dialog works on
    // them and reports each one it changed.
    std::vector<std::unique_ptr<TimageData>> copies;
    QList<TimageData *> list;
    FUploadItems.clear();
    for (TimageData *image : images) {
        try {
            auto copy = std::make_unique<TimageData>(image->GetListItem(), nullptr);
            FillUploadCopy(*copy, *image);
            // The copy is the file as the item read it: a save of the copy
            // finds out when the file was replaced since.
            copy->SetReadFileStamp(image->GetReadFileStamp());
            if (auto *item = dynamic_cast<TMyExplorerItem *>(image->GetListItem()))
                FUploadItems[copy.get()] = {item->Serial(), image->GetReadFileStamp()};
            list << copy.get();
            copies.push_back(std::move(copy));
        } catch (const std::exception &e) {
            LogWriteLine(lcError, QStringLiteral("No upload copy of \"%1\"").arg(image->GetFileName()), &e);
        }
    }
    if (list.isEmpty())
        return;

    TChangesHistory &history = edits->History();
    QString error;
    history.BeginChange();
    try {
        execute(&FWindow, *GSettings, &edits->SaveLog(), list,
                [this](TimageData *image) { OnCommunityImageDataChanged(image); },
                [this](QDialog &dialog) { return RunDialog(dialog); }, HttpFactory);
    } catch (...) {
        error = ExceptionText(std::current_exception());
    }
    history.EndChange();
    TakeRewrittenFiles();
    FUploadItems.clear();
    copies.clear();
    if (!error.isEmpty()) {
        LogWriteLine(lcError, QStringLiteral("The upload ended with an error: ") + error);
        ShowMessageDialog(&FWindow, error, mtError, mbOK);
    }
    QDockWidget *metadata = FWindow.Pane(QStringLiteral("aqdockMetadata"));
    if (FWindow.MetadataPane && metadata && metadata->isVisible())
        FWindow.MetadataPane->RefreshImageInfo(nullptr, true);
    // The counts, the changed rows and the undo and log actions follow.
    edits->AfterBatchEdit();
}

TimageData *TShareCommands::OwnRecord(const TimageData *copy, int *row) const
{
    const auto found = FUploadItems.find(copy);
    TFilePane *files = FWindow.FilePane;
    if (found == FUploadItems.end() || !files)
        return nullptr;
    // The item is looked up by its serial: one that left the list meanwhile
    // is not touched.
    TFileListModel *model = files->Model();
    const int at = model->RowOfSerial(found->second.Serial);
    TMyExplorerItem *item = at >= 0 ? model->Item(at) : nullptr;
    TimageData *own = item && IsExplorerFileItem(item) ? item->Data() : nullptr;
    if (row)
        *row = at;
    return own == copy ? nullptr : own;
}

void TShareCommands::TakeRewrittenFiles()
{
    // The upload stored the photos' ids in the files: each file written is
    // a new one (a save replaces the file), and the item's record takes it
    // as the file it read, so that its next save is not refused as of a
    // file replaced behind its back. A record that read its file again
    // meanwhile knows its file already.
    for (const auto &[copy, upload] : FUploadItems) {
        TimageData *own = OwnRecord(copy);
        const TFileStamp written = copy->GetReadFileStamp();
        if (own && written.IsKnown() && written != upload.Stamp && own->GetReadFileStamp() == upload.Stamp
            && own->GetFileName() == copy->GetFileName())
            own->SetReadFileStamp(written);
    }
}

void TShareCommands::OnCommunityImageDataChanged(TimageData *image)
{
    int row = -1;
    TimageData *own = OwnRecord(image, &row);
    if (!own || !FWindow.Edits)
        return;
    TFileListModel *model = FWindow.FilePane->Model();
    TChangesHistory &history = FWindow.Edits->History();
    if (history.InChangeMode())
        history.AddChange(own);
    own->Assign(*image, true);
    model->RowChanged(row);
}

// --- Export ------------------------------------------------------------------------

void TShareCommands::ExportGoogleEarth(TExportGoogleEarthKind kind)
{
    StopExportThread();
    TEditCommands *edits = FWindow.Edits;
    if (!edits || !GSettings)
        return;
    // Reading the selection is refused while work runs, so the refusal
    // comes before the questions.
    if (FWindow.Busy.Working) {
        ShowMessageDialog(&FWindow, QStringLiteral("Export not possible. Application already working!"), mtWarning,
                          mbOK);
        return;
    }
    std::vector<TimageData *> selected;
    if (!edits->ReadSelectedFilesData(selected, true))
        return;
    std::vector<TimageData *> images;
    for (TimageData *image : selected)
        if (image->HasCoordinates(0))
            images.push_back(image);
    if (images.empty()) {
        ShowMessageDialog(&FWindow, GetUiText(375), mtInformation, mbOK);
        return;
    }

    bool working = false;
    try {
        TSettings &settings = *GSettings;
        auto options = std::make_unique<TExportGoogleEarthSettings>(
            settings.ConfigFileName,
            kind == ekKmz ? QStringLiteral("ExportGoogleEarth") : QStringLiteral("ExportGoogleMaps"));
        options->LoadTemplate(QString());
        TGpsTracks noTracks;
        const TGpsTracks &tracks = FWindow.TracksPane ? FWindow.TracksPane->Tracks() : noTracks;
        if (!ShowExportGoogleEarthOptions(&FWindow, settings, *options, images, tracks.GetVisibleCount() > 0,
                                          [this](QDialog &dialog) { return RunDialog(dialog); }))
            return;
        QString target;
        if (!(kind == ekKmz ? AskKmzTarget(target) : AskFolderTarget(target)))
            return;
        options->SaveTemplate(QString());

        if (!FWindow.BeginWork(int(images.size()), GetUiText(396))) {
            ShowMessageDialog(&FWindow, QStringLiteral("Export not possible. Application already working!"),
                              mtWarning, mbOK);
            return;
        }
        working = true;
        const QImage marker = ProgramIcon().pixmap(MarkerIconSize, MarkerIconSize).toImage();
        auto thread = std::make_unique<TExportGoogleEarthThread>(kind, marker, *options, tracks, target, images);
        thread->Display.Imperial = settings.LengthUnit == luImperial;
        thread->Display.FormattedCoordinates = settings.CoordFormat == 1;
        thread->Display.SexagesimalSeconds = settings.DisplaySexagesimalSeconds;
        thread->OnProgress = [this](TExportGoogleEarthThread *) { OnExportProgress(); };
        thread->OnTerminate = [this](TExportGoogleEarthThread *ended) { OnExportThreadTerminate(ended); };
        FExportOptions = std::move(options);
        FExportThread = std::move(thread);
        FExportEnded = false;
        FExportThread->start();
    } catch (...) {
        const QString error = ExceptionText(std::current_exception());
        LogWriteLine(lcError, QStringLiteral("The export could not start: ") + error);
        FExportThread.reset();
        FExportOptions.reset();
        FExportEnded = true;
        if (working)
            FWindow.EndWork();
        ShowMessageDialog(&FWindow, error, mtError, mbOK);
    }
}

bool TShareCommands::AskKmzTarget(QString &target)
{
    TSettings &settings = *GSettings;
    const bool useListedFolder = settings.ExportGoogleEarthUseCurrentDir;
    const QString folder = useListedFolder ? FWindow.ListedFolder : settings.ExportGoogleEarthDirectory;
    // A file chosen before is offered again under its name, in this folder.
    QString fileName;
    if (!FKmzFileName.isEmpty() && QFileInfo(FKmzFileName).isFile())
        fileName = QDir(folder).filePath(QFileInfo(FKmzFileName).fileName());
    for (;;) {
        QFileDialog dialog(&FWindow, GetUiText(391));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("kmz"));
        dialog.setNameFilter(platform::DelphiFormat(QStringLiteral("%s (*.kmz)"), {GetUiText(394)}));
        // The overwrite question is ours, with our texts.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!folder.isEmpty())
            dialog.setDirectory(folder);
        if (!fileName.isEmpty())
            dialog.selectFile(fileName);
        if (RunDialog(dialog) != QDialog::Accepted)
            return false;
        const QString chosen = dialog.selectedFiles().value(0);
        if (chosen.isEmpty())
            return false;
        FKmzFileName = chosen;
        if (QFileInfo::exists(chosen) &&
            ShowMessageDialog(&FWindow,
                              platform::DelphiFormat(GetUiText(750), {QFileInfo(chosen).fileName()}),
                              mtConfirmation, mbYesNo) != mrYes) {
            fileName = chosen;
            continue;
        }
        target = chosen;
        break;
    }
    if (!useListedFolder)
        settings.ExportGoogleEarthDirectory = QFileInfo(target).absolutePath();
    return true;
}

bool TShareCommands::AskFolderTarget(QString &target)
{
    TSettings &settings = *GSettings;
    if (LastExportName.isEmpty())
        LastExportName = QDir(FWindow.ListedFolder).dirName();
    QString folder = settings.ExportGoogleMapsDirectory;
    QString name = LastExportName;
    if (!SelectExportDirectory(&FWindow, folder, name, [this](QDialog &dialog) { return RunDialog(dialog); }))
        return false;
    settings.ExportGoogleMapsDirectory = folder;
    LastExportName = name;
    target = QDir(folder).filePath(name);
    return true;
}

void TShareCommands::OnExportProgress()
{
    if (FWindow.pbFiles)
        FWindow.pbFiles->setValue(FWindow.pbFiles->value() + 1);
}

void TShareCommands::OnExportThreadTerminate(TExportGoogleEarthThread *thread)
{
    if (thread != FExportThread.get() || FExportEnded)
        return;
    FExportEnded = true;
    emit ExportEnded();
    // The thread is not freed here, inside its own end; the next stop does.
    FInExportEnd = true;
    FWindow.EndWork();
    if (thread->Succeeded()) {
        if (ShowMessageDialog(&FWindow, GetUiText(397), mtConfirmation, mbYesNo) == mrYes) {
            const QString target = thread->GetTarget();
            // The desktop takes any file and quietly does nothing with one that
            // no program opens: say so, and what would open it.
            const QMimeType type = QMimeDatabase().mimeTypeForFile(target, QMimeDatabase::MatchExtension);
            const bool opener = QFileInfo(target).isDir() || !DesktopOpens || DesktopOpens(type.name());
            if (!opener || !QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
                ShowMessageDialog(&FWindow, NoProgramOpensText(target), mtInformation, mbOK);
        }
    } else if (!thread->GetErrorText().isEmpty()) {
        // A cancelled run has no error text; a failed one says why, or the
        // user would take a file that was never written for the export.
        ShowMessageDialog(&FWindow, thread->GetErrorText(), mtError, mbOK);
    }
    FInExportEnd = false;
}

QString TShareCommands::NoProgramOpensText(const QString &file)
{
    return platform::DelphiFormat(GetText("No program on this computer opens %s files, so \"%s\" was not opened."
                                          "\r\n\r\nInstall Google Earth or another program that opens them, "
                                          "then open the file from its folder."),
                                  {QFileInfo(file).suffix().toUpper(), QDir::toNativeSeparators(file)});
}

void TShareCommands::StopExportThread()
{
    if (!FExportThread)
        return;
    FExportThread->Terminate();
    // Called from within the end (its question lets events through): the
    // run is over, and its object goes with the next stop.
    if (FInExportEnd)
        return;
    // The end comes as a queued call once the thread has finished: wait for
    // it here, serving events, and never block the thread.
    const bool started = FExportThread->isRunning() || FExportThread->isFinished();
    if (started && !FExportEnded) {
        QEventLoop loop;
        connect(this, &TShareCommands::ExportEnded, &loop, &QEventLoop::quit);
        if (!FExportEnded)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    FExportThread.reset();
    FExportOptions.reset();
    FExportEnded = true;
}
