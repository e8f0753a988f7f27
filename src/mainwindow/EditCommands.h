// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's commands that change image data: the frame of a batch
// edit (read the selection, one undo set, the refresh afterwards), undo and
// redo, copy and paste, templates, rating, dates; saving with the save
// workers and the questions around it; renaming by a text template; the IPTC
// code page. The file list is reached only through the hooks below, which
// the window wires to its file pane.

#include "imagedata/ChangesHistory.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/SaveDataThread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TfrmLodestampMain;
class TimageData;
class TFileFormatOptions;

// The answer of the missing-time-zone dialog over a list of images.
struct TTimeZoneAnswer {
    int Result = 2; // 1 OK, 2 Cancel, 8 "Edit Images"
    // The offset (a day fraction) to give a date without a zone.
    std::function<double(double date)> GetOffset;
};

// The image-data editor's page of the dates.
inline constexpr int EditorDatePage = 4;

class TEditCommands : public QObject {
    Q_OBJECT
public:
    explicit TEditCommands(TfrmLodestampMain &window);
    ~TEditCommands() override;

    // --- Hooks the window wires to its panes ----------------------------------
    // The records of the selected file items, in selection order.
    std::function<std::vector<TimageData *>()> SelectedImages;
    // The records of every file item of the list (all groups, also those a
    // filter hides), in list order.
    std::function<std::vector<TimageData *>()> AllImages;
    // The focused file item's record; null when the focus is on no file item.
    std::function<TimageData *()> FocusedImage;
    // Whether the list has a focused item at all.
    std::function<bool()> HasFocusedItem;
    // An image moved on disk: its row follows.
    std::function<void(TimageData *image, const QString &from, const QString &to)> RenameInList;
    // The refresh after a batch edit (filter, markers, counts, the list).
    std::function<void()> AfterImagesChanged;
    // While a filter is on, the edited files wait for "Update Filter After
    // Changes": the selected ones, or after undo and redo every listed file.
    std::function<void(bool allFiles)> RecordForFilterUpdate;
    // The metadata pane's note that the focused image has unsaved changes.
    std::function<void()> UpdateChangedInfo;
    // A record was written and read again: filter it again, redraw its marker.
    std::function<void(TimageData *image)> AfterImageSaved;
    // The image-data editor over the images, starting at one, on a page; true on OK.
    std::function<bool(const std::vector<TimageData *> &images, int firstIndex, int page)> OpenEditor;
    // The missing-time-zone dialog over the images (the dialog shown through
    // the window unless replaced).
    std::function<TTimeZoneAnswer(const std::vector<TimageData *> &images)> TimeZoneSelection;
    // The field-selection dialog before a paste: the fields to copy and the
    // choices they are copied with; false when cancelled.
    std::function<bool(const QString &templateName, std::vector<int> &fields, TimageData::TCopyOptions &options)>
        SelectPasteFields;
    // Shows changed and unchanged images (the filter's "all" state).
    std::function<void()> ShowChangedAndUnchanged;
    std::function<void()> RefreshImageInfo;
    std::function<void(const QString &folder)> OpenFolder;
    // Writes one record; the real one runs ExifTool with the settings' options.
    TSaveFunction SaveFunction;
    // Reads a saved record again from its file.
    std::function<void(TimageData *image)> ReloadSavedImage;
    // The number of save workers (one per processor by default).
    int WorkerCount = 0;
    // The save workers, started by the first save and kept with their
    // ExifTools until the commands end (null before the first save).
    [[nodiscard]] TSaveWorkers *SaveWorkers() const { return FSaveWorkers.get(); }
    // The format groups' options (the settings' list unless set).
    const std::vector<TFileFormatOptions> *FormatOptions = nullptr;

    // The window's action states after a change of the images, the history,
    // the save log or the data clipboard.
    void UpdateActionStates();

    // --- Batch edits -----------------------------------------------------------
    // The selected file items' records, read first when mustRead. False when
    // the window is busy or the user cancelled the reading (Escape).
    bool ReadSelectedFilesData(std::vector<TimageData *> &images, bool mustRead);
    // One undo set around a change of the images: each is registered before
    // the change runs; the window's refresh follows. False when nothing was
    // selected or the reading was cancelled.
    bool BatchEdit(const std::function<void(TimageData &image)> &change, bool mustRead = true);
    void AfterBatchEdit() { AfterEdits(false); }
    void Undo();
    void Redo();
    void CopyImageData();
    void PasteImageData(TimageData *source, const QString &templateName);
    void SetRating(int rating, TimageData *clickedImage = nullptr);
    void SetGpsDateFromTakenDate();
    void SetFileDateFromTakenDate();
    bool EditSelectedImagesData();
    // The templates submenu: create, edit, then one entry per template file.
    void BuildTemplatesMenu(QMenu *menu);
    // Pastes the data template of that name (a file of the templates folder).
    void ApplyTemplate(const QString &name);
    // The data folder's "templates" folder (the settings' unless set).
    QString TemplatesFolder;
    // The template dialogs of the editor's issue: create from the focused
    // image, and the template manager.
    std::function<void(TimageData *image)> SaveImageDataAsTemplate;
    std::function<void()> EditTemplates;
    [[nodiscard]] TimageData *DataClipboard() const { return FClipboard.get(); }
    [[nodiscard]] TChangesHistory &History() { return FHistory; }

    // The handlers of every record's events.
    void OnImageDataRead(TimageData *image);
    void OnImageDataDestroying(TimageData *image);
    // Read statistics of the folder load.
    void ResetReadStatistics();
    int ReadNotifications = 0;
    double FolderReadSeconds = 0;
    qint64 FolderReadStart = 0;
    // Seconds the listed folder took to list and prepare its images' records.
    std::function<double()> ImagesInitializingSeconds;
    // The shortest time between two walks of the counts that show reading
    // progress.
    int ProgressCountsIntervalMs = 100;
    // The list's rows, for the read handler's throttle and its check that
    // every file is read: the number of items (folders too), and the record
    // of a row (null for a folder).
    std::function<int()> ListItemCount;
    std::function<TimageData *(int row)> ListImage;
    // The rows changed in number or order: the read check starts again at
    // the first row.
    void RestartReadCheck() { FReadCheckRow = 0; }
    // Called for each record that was read, after the throttle.
    std::function<void()> UpdateFileCounts;
    // Shows a note beside the file counts in the status line (empty: none).
    std::function<void(const QString &note)> ShowStatusNote;
    // Whether a flat listing (subfolders shown) runs.
    std::function<bool()> FlatMode;
    // Repaints a record's list item (null: the whole list).
    std::function<void(TimageData *image)> RepaintImage;
    // Applies the current IPTC code page and the format's options to a record.
    std::function<void(TimageData *image)> ApplyFileOptionsToImage;

    // --- Saving ----------------------------------------------------------------
    [[nodiscard]] int ChangedCount() const;
    bool SaveChanges(bool onlySelected);
    bool QuerySaveChanges(bool offerNo, bool deferSave);
    void OnDataSaved(TimageData *image);
    void ShowSaveReport(bool problemsOnly);
    bool CheckExifToolPresent();
    [[nodiscard]] QString StatisticsText() const;
    void CopyImageSaveReport();
    void SaveChangesToFile();
    // 1 OK, 2 Cancel, 5 Ignore: the IPTC warning's answer, 1 without problems.
    int CheckIptcCodePagesBeforeSave();
    // A dry save of one record into the log: nothing is written.
    void SimulateSave(TimageData &image, TImageDataLogItems &log) const;
    // The dry save the check runs (SimulateSave unless a test replaces it).
    std::function<void(TimageData &image, TImageDataLogItems &log)> Simulate;

    [[nodiscard]] TImageDataLogItems &SaveLog() { return FSaveLog; }
    bool SaveQuestion = false;
    // 0 none, 1 open AfterSaveFolder, 2 close the window.
    int AfterSaveStep = 0;
    QString AfterSaveFolder;
    int SavedCount = 0;
    double LastSaveSeconds = 0;

    // --- Renaming --------------------------------------------------------------
    void RenameFiles();
    void Rename();
    // The tracks tree's focused file (for the general rename command).
    std::function<QString()> GetFocusedTrackFileName;
    std::function<bool()> TracksTreeFocused;

    // --- IPTC code page --------------------------------------------------------
    // The current code page of IPTC texts not stored as UTF-8.
    int IptcCodePage = 0;
    // The IPTC Character Coding submenu, its current code page checked.
    void BuildIptcCodingMenu(QMenu *menu);
    // A code-page entry of that menu was chosen.
    std::function<void(int codePage)> IptcCodePageClicked;
    // The code page the system's 8-bit texts use.
    [[nodiscard]] static int SystemAnsiCodePage();

private:
    // The refresh after edits of the selection, or of any listed file.
    void AfterEdits(bool allFiles);
    void InstallActions();
    void UpdateProgress();
    [[nodiscard]] std::vector<TimageData *> ChangedImages(bool onlySelected) const;
    [[nodiscard]] bool AskTimeZones(bool onlySelected);
    [[nodiscard]] TTimeZoneAnswer AskTimeZoneDialog(const std::vector<TimageData *> &images);
    [[nodiscard]] const std::vector<TFileFormatOptions> *FormatOptionsList() const;
    [[nodiscard]] TSaveDataOptions CurrentSaveOptions() const;
    [[nodiscard]] bool AllListImagesRead();
    void RequestFileCounts(bool allRead);
    void WalkFileCounts();
    // The step that waited for the run; a cancelled or failed run drops it.
    void RunAfterSaveStep(bool cancelled);

    TfrmLodestampMain &FWindow;
    TChangesHistory FHistory;
    std::unique_ptr<TimageData> FClipboard;
    TImageDataLogItems FSaveLog;
    TSaveRun *FRun = nullptr;
    std::unique_ptr<TSaveWorkers> FSaveWorkers;
    // Every row above it held a read record (or a folder) at an earlier check.
    int FReadCheckRow = 0;
    bool FFirstFolderLoad = true;
    bool FCountsPending = false;
    // The last walk that reported reading progress, and the walk it put off.
    QElapsedTimer FProgressCountsWalked;
    QTimer *FProgressCountsTimer = nullptr;
};

// Joins the edit commands and the file list both ways (after both exist).
void WireEditCommands(TfrmLodestampMain &window);
