// SPDX-License-Identifier: GPL-3.0-or-later
// Batch edits, undo, saving and renaming.

#include "mainwindow/EditCommands.h"

#include <algorithm>

#include "dialogs/DataTemplateRules.h"
#include "dialogs/SavePipeline.h"
#include "dialogs/ufrmEditImageDataTextTemplate.h"
#include "dialogs/ufrmRenameResult.h"
#include "dialogs/ufrmSaveReport.h"
#include "dialogs/ufrmTimeZoneSelection.h"
#include "foundation/Translation.h"
#include "foundation/GeoCoordinate.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "geodata/CoordinateInfoItems.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataRefresh.h"
#include "imagedata/TextTemplates.h"
#include "mainwindow/RenameFiles.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/DelphiFormat.h"
#include "settings/DataFolder.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <bitset>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <utility>

namespace {

// Divides seconds into the day fractions the save log takes: a run of 43.2 seconds is stored as
// 0.0005.
constexpr double SecondsPerDay = 86400.0;

// Durations are kept as day fractions, as the log and the statistics show them.
double nowSeconds()
{
    // The division is done in floating point to keep the milliseconds: 1500 ms becomes 1.5. Only
    // the difference between two readings is used, for the duration of a save.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// QString::number writes a decimal point whatever the system's locale, so 0.254 gives "0.25".
QString fmt2(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

void TfrmLodestampMain::InstallEditCommands()
{
    // The constructor passes the window on as QObject parent, so the window deletes this object;
    // nothing here may delete it as well.
    Edits = new TEditCommands(*this);
}

// Fills the hooks that have a default here. The other hooks may stay empty, which is why the
// methods test a hook before they call it.
TEditCommands::TEditCommands(TfrmLodestampMain &window) : QObject(&window), FWindow(window)
{
    setObjectName(QStringLiteral("Edits"));
    // A saved image has been read before, so it is refreshed with true; the first reads elsewhere
    // in this code pass false.
    ReloadSavedImage = [](TimageData *image) { image->Refresh(true); };
    Simulate = [this](TimageData &image, TImageDataLogItems &log) { SimulateSave(image, log); };
    TimeZoneSelection = [this](const std::vector<TimageData *> &images) { return AskTimeZoneDialog(images); };
    IptcCodePage = SystemAnsiCodePage();
    // Carries a file count that came too early to its due time, see RequestFileCounts.
    // ResetReadStatistics and WalkFileCounts stop this timer without a null test, so it must exist
    // before either can run.
    FProgressCountsTimer = new QTimer(this);
    FProgressCountsTimer->setSingleShot(true);
    connect(FProgressCountsTimer, &QTimer::timeout, this, &TEditCommands::WalkFileCounts);
    InstallActions();
}

// Defined here because the unique pointers to the clipboard record and the save workers need the
// complete types to delete them.
TEditCommands::~TEditCommands() = default;

// Ties each action name to its caption, shortcut and handler. The handlers hold no rules of their
// own about busy work or an empty selection; the methods they call test for that.
void TEditCommands::InstallActions()
{
    // The caption is translated here, so callers pass the English text. The handler is moved into
    // the connection, which lives as long as both the action and this object.
    const auto bind = [this](const char *name, const char *caption, const QKeySequence &keys,
                             std::function<void()> handler) {
        QAction *action = FWindow.EnsureAction(QLatin1String(name), GetText(caption), keys);
        // The inner lambda takes no argument and so drops the "checked" flag that triggered
        // carries.
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
        return action;
    };
    const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };
    bind("acSaveChanges", "Save Changes", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveChanges(false); });
    bind("acSaveChangesForSelection", "Save Changes of Selected Images", ctrlShift(Qt::Key_S),
         [this] { SaveChanges(true); });
    bind("acShowLogReport", "Show Save Report...", {}, [this] { ShowSaveReport(false); });
    bind("acSaveChangesToFile", "Save Changes to Batch File...", {}, [this] { SaveChangesToFile(); });
    bind("acShowImageDataLogInfo", "", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F10),
         [this] { ShowMessageDialog(&FWindow, StatisticsText(), mtCustom, mbOK); });
    bind("acDebugCopyImageSaveReport2Clipbrd", "", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_8),
         [this] { CopyImageSaveReport(); });
    bind("acFilesRename", "Rename...", {}, [this] { RenameFiles(); });
    bind("acRename", "Rename", QKeySequence(Qt::Key_F2), [this] { Rename(); });
    bind("acFilesUndo", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { Undo(); });
    bind("acFilesRedo", "Redo", ctrlShift(Qt::Key_Z), [this] { Redo(); });
    bind("acFilesEditLocation", "Edit Data", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { EditSelectedImagesData(); });
    bind("acImageDataCopy", "Copy Data to Clipboard", ctrlShift(Qt::Key_C), [this] { CopyImageData(); });
    bind("acImageDataPaste", "Paste Data from Clipboard...", ctrlShift(Qt::Key_V),
         [this] { PasteImageData(FClipboard.get(), QString()); });
    bind("acImageDataSaveAsTemplate", "Create from Current Image...", {}, [this] {
        // Without a focused image or without the hook the action does nothing.
        if (TimageData *focused = FocusedImage ? FocusedImage() : nullptr; focused && SaveImageDataAsTemplate)
            SaveImageDataAsTemplate(focused);
    });
    bind("acImageDataEditTemplates", "Edit...", {}, [this] {
        if (EditTemplates)
            EditTemplates();
    });
    bind("acFilesTakenDateToGpsDate", "Set GPS Date from Taken Date", {}, [this] { SetGpsDateFromTakenDate(); });
    bind("acFilesTakenDateToFileDate", "Set File Date from Taken Date", {}, [this] { SetFileDateFromTakenDate(); });
    bind("acFilesRating0", "Remove Rating", QKeySequence(Qt::Key_0), [this] { SetRating(0); });
    // Qt's digit keys have consecutive codes, so Key_0 + 3 is the key 3, bound to acFilesRating3
    // with "Rating 3". The temporary strings behind qPrintable live until the call to bind ends,
    // and bind keeps neither pointer.
    for (int rating = 1; rating <= 5; ++rating)
        bind(qPrintable(QStringLiteral("acFilesRating%1").arg(rating)),
             qPrintable(QStringLiteral("Rating %1").arg(rating)), QKeySequence(Qt::Key(Qt::Key_0 + rating)),
             [this, rating] { SetRating(rating); });
}

void TEditCommands::UpdateActionStates()
{
    // The window's pass holds the rules; the counts it reads follow the
    // changes first.
    if (UpdateFileCounts)
        UpdateFileCounts();
    else
        FWindow.UpdateActionStates();
}

// --- Batch edits ---------------------------------------------------------------

bool TEditCommands::ReadSelectedFilesData(std::vector<TimageData *> &images, bool mustRead)
{
    // Cleared first, so a refused or cancelled call leaves the list empty. A true result can also
    // come with an empty list, when nothing is selected; callers that need images test for both.
    images.clear();
    const auto refuse = [this] {
        // Untranslated, as the other refusals of busy work.
        ShowMessageDialog(&FWindow, QStringLiteral("Selecting of Files not possible. Application already working!"),
                          mtWarning, mbOK);
        return false;
    };
    // Records that other work holds (a save run's workers) are not handed out.
    if (FWindow.Busy.Working)
        return refuse();
    // A copy of the selection, so the loop below keeps its order and length while processEvents
    // lets other handlers run.
    const std::vector<TimageData *> selected = SelectedImages ? SelectedImages() : std::vector<TimageData *>{};
    // No progress and no work state when nothing has to be read. An empty selection takes this way
    // too, because all_of is true for an empty range.
    if (!mustRead || std::all_of(selected.begin(), selected.end(), [](TimageData *image) { return image->IsRead(); })) {
        images = selected;
        return true;
    }
    // BeginWork can refuse as well; that gets the same message as the busy test above.
    if (!FWindow.BeginWork(int(selected.size()), GetText("Loading Data of Selected Files (press ESC to cancel)")))
        return refuse();
    for (size_t i = 0; i < selected.size(); ++i) {
        // Lets the Escape key through before each image, so a cancel takes effect before the next
        // read starts and not in the middle of one.
        QCoreApplication::processEvents();
        if (FWindow.Busy.Cancelled) {
            FWindow.EndWork();
            // A cancel gives the caller nothing, not the part gathered so far: a batch must not be
            // applied to half of the selection. The images read until then stay read.
            images.clear();
            return false;
        }
        if (!selected[i]->IsRead())
            selected[i]->Refresh(false);
        // The image is handed on whether or not its read succeeded; a caller that cares has to ask
        // IsReadFailed, as CopyImageData does.
        images.push_back(selected[i]);
        // The bar's value reaches the title's percentage as well.
        if (FWindow.pbFiles)
            FWindow.pbFiles->setValue(int(i + 1));
        else
            FWindow.Busy.SetPosition(int(i + 1));
    }
    // The work ends before the caller goes on, so the caller can open dialogs or begin work of its
    // own.
    FWindow.EndWork();
    return true;
}

// Applies one change to every selected image as a single undo set. False means the selection was
// refused or cancelled and nothing was changed; an empty selection counts as done. The change runs
// before this returns, so callers may capture locals by reference.
bool TEditCommands::BatchEdit(const std::function<void(TimageData &image)> &change, bool mustRead)
{
    std::vector<TimageData *> images;
    if (!ReadSelectedFilesData(images, mustRead))
        return false;
    if (images.empty())
        return true;
    FHistory.BeginChange();
    try {
        for (TimageData *image : images) {
            // The history gets the image before the change, while it still holds the old values.
            FHistory.AddChange(image);
            change(*image);
        }
    } catch (...) {
        // When the change throws at the third of five images, the first two are already edited.
        // The undo set is closed and the window brought up to date for them before the exception
        // goes on; an open set would otherwise run into the next edit.
        FHistory.EndChange();
        AfterBatchEdit();
        throw;
    }
    FHistory.EndChange();
    AfterBatchEdit();
    return true;
}

// Brings the window in line with edited data: first the filter and the images' display, then the
// action states, and last the note on changes. allFiles is passed on to the filter's record.
void TEditCommands::AfterEdits(bool allFiles)
{
    // An answer to the save question covered the edits made before it.
    SaveQuestion = true;
    if (RecordForFilterUpdate)
        RecordForFilterUpdate(allFiles);
    if (AfterImagesChanged)
        AfterImagesChanged();
    UpdateActionStates();
    if (UpdateChangedInfo)
        UpdateChangedInfo();
}

void TEditCommands::Undo()
{
    // While other work runs, its workers may hold the records that an undo would write to.
    if (FWindow.Busy.Working || !FHistory.CanUndo())
        return;
    FHistory.Undo();
    // True for all files, because the set taken back may hold images that are no longer selected.
    AfterEdits(true);
}

void TEditCommands::Redo()
{
    if (FWindow.Busy.Working || !FHistory.CanRedo())
        return;
    FHistory.Redo();
    AfterEdits(true);
}

// Opens the editor on the selection and passes on its result. False also stands for a refused or
// cancelled read, an empty selection and a missing editor hook.
bool TEditCommands::EditSelectedImagesData()
{
    std::vector<TimageData *> images;
    if (!ReadSelectedFilesData(images, true) || images.empty() || !OpenEditor)
        return false;
    // The editor starts on the focused image when it is one of the selection.
    TimageData *focused = FocusedImage ? FocusedImage() : nullptr;
    // A missing focused image is null and not found either, so the editor then starts at index 0.
    // If the focused image is third in the selection, it starts at 2.
    const auto at = std::find(images.begin(), images.end(), focused);
    return OpenEditor(images, at == images.end() ? 0 : int(at - images.begin()), 0);
}

void TEditCommands::CopyImageData()
{
    // The focused image; without one, the first selected. Whatever keeps the
    // copy from being made is said.
    TimageData *source = FocusedImage ? FocusedImage() : nullptr;
    if (!source && SelectedImages) {
        const std::vector<TimageData *> selected = SelectedImages();
        source = selected.empty() ? nullptr : selected.front();
    }
    // Holds the first reason found, and a non-empty text ends the copy below. The image is touched
    // only while there is no reason, so a busy window never starts a read here.
    QString refusal;
    if (FWindow.Busy.Working)
        refusal = GetText("Copying of Data not possible. Application already working!");
    else if (!source)
        refusal = GetText("No File Selected");
    if (source && refusal.isEmpty()) {
        // One image is read directly, without progress or a way to cancel.
        if (!source->IsRead())
            source->Refresh(false);
        if (source->IsReadFailed())
            refusal = GetText("The data of \"%s\" could not be read.")
                          .replace(QLatin1String("%s"), QFileInfo(source->GetFileName()).fileName());
    }
    if (!refusal.isEmpty()) {
        ShowMessageDialog(&FWindow, refusal, mtInformation, mbOK);
        return;
    }
    // The clipboard record is made at the first copy and then reused. Until then the paste action
    // hands a null source to PasteImageData, which ignores it.
    if (!FClipboard)
        FClipboard = std::make_unique<TimageData>();
    FClipboard->Assign(*source);
    UpdateActionStates();
}

// Shared by the clipboard and the templates, which differ only in the source and the name shown
// with the field choice. The source must live until this returns; it is not kept.
void TEditCommands::PasteImageData(TimageData *source, const QString &templateName)
{
    if (!source)
        return;
    // The selection is read before the field choice, which the targets' data follow.
    std::vector<TimageData *> targets;
    // Reads the targets and makes sure there are some. The list itself is not used further, as
    // BatchEdit fetches the selection again; it need not read then, hence the false below.
    if (!ReadSelectedFilesData(targets, true) || targets.empty())
        return;
    std::vector<int> fields;
    TimageData::TCopyOptions options;
    // A cancelled field choice ends the paste before an undo set is begun.
    if (!SelectPasteFields || !SelectPasteFields(templateName, fields, options))
        return;
    // The editor's copy path: changed entries only, zones only, the country
    // with its code, the taken date's zone and shift.
    BatchEdit([&](TimageData &image) { source->CopyValuesToImage(image, fields, options); }, false);
}

// Builds the menu anew from the files in the template folder, so templates added or removed since
// the last build are taken into account.
void TEditCommands::BuildTemplatesMenu(QMenu *menu)
{
    // Deletes the entries the menu itself owns, so those of an earlier build do not pile up.
    menu->clear();
    menu->addAction(FWindow.Action(QStringLiteral("acImageDataSaveAsTemplate")));
    menu->addAction(FWindow.Action(QStringLiteral("acImageDataEditTemplates")));
    menu->addSeparator();
    // A folder set on this object goes before the one derived from the settings. With neither, the
    // menu keeps just its two fixed entries.
    const QString folder =
        !TemplatesFolder.isEmpty() ? TemplatesFolder : (GSettings ? TemplateFolder(GSettings->DataFolder) : QString());
    if (folder.isEmpty())
        return;
    // Taken once for all entries: the enabled state is that of the moment of building and does not
    // follow the selection while the menu stands.
    const bool anySelected = SelectedImages && !SelectedImages().empty();
    int number = 0;
    // The name is inserted by the last arg call, so a "%1" within a name is left alone. Doubling
    // "&" keeps it from becoming a shortcut mark: the second template "Sea & Sand" gets the
    // caption "&2 Sea && Sand" and shows as "2 Sea & Sand".
    for (const QString &name : ListTemplates(folder)) {
        // The name travels as data; the caption numbers the entries.
        QAction *action = menu->addAction(QStringLiteral("&%1 %2").arg(++number).arg(QString(name).replace(
                                                                             QLatin1Char('&'), QLatin1String("&&"))));
        action->setData(name);
        action->setEnabled(!FWindow.Busy.Working && anySelected);
        // The name is captured by value, because the loop's variable is gone when the entry is
        // clicked.
        connect(action, &QAction::triggered, this, [this, name] { ApplyTemplate(name); });
    }
}

void TEditCommands::ApplyTemplate(const QString &name)
{
    const QString folder =
        !TemplatesFolder.isEmpty() ? TemplatesFolder : (GSettings ? TemplateFolder(GSettings->DataFolder) : QString());
    // A local record is enough: the paste has finished with it when PasteImageData returns.
    TimageData data;
    data.LoadFromXmpFile(TemplatePath(folder, name));
    PasteImageData(&data, name);
}

// Without a clicked image, as from the menu and the digit keys, the whole selection is rated. Both
// ways make one undo set.
void TEditCommands::SetRating(int rating, TimageData *clickedImage)
{
    if (clickedImage) {
        // A click on the stars of one item rates that item only.
        FHistory.BeginChange();
        FHistory.AddChange(clickedImage);
        clickedImage->SetItemValue(fiRating, TVariant(rating));
        FHistory.EndChange();
        AfterBatchEdit();
        return;
    }
    BatchEdit([rating](TimageData &image) { image.SetItemValue(fiRating, TVariant(rating)); });
}

// Runs in two steps: first every zone question is settled, then all images are changed in one
// batch. Leaving at a question therefore changes nothing.
void TEditCommands::SetGpsDateFromTakenDate()
{
    std::vector<TimageData *> images;
    if (!ReadSelectedFilesData(images, true) || images.empty())
        return;
    // The GPS date is UTC: a taken date without a time zone first gets the
    // zone the user chooses, as before a save.
    std::vector<TimageData *> withoutZone;
    for (TimageData *image : images)
        if (!image->HasTakenDateTimeZone())
            withoutZone.push_back(image);
    // Stays empty when every image has a zone already; the batch then skips the offset.
    std::function<double(double)> offsetOf;
    if (!withoutZone.empty()) {
        const TTimeZoneAnswer answer = TimeZoneSelection ? TimeZoneSelection(withoutZone) : TTimeZoneAnswer{};
        // With this answer the images without a zone open in the editor on its date page, and the
        // GPS dates stay as they are.
        if (answer.Result == 8 && OpenEditor) {
            OpenEditor(withoutZone, 0, EditorDatePage);
            return;
        }
        if (answer.Result != 1 || !answer.GetOffset)
            return;
        offsetOf = answer.GetOffset;
    }
    // Only images still without a zone get the offset; an existing zone is kept. The offset is
    // asked for each image's own date with its shift added, since a zone's offset can differ
    // between summer and winter.
    BatchEdit([&offsetOf](TimageData &image) {
        if (offsetOf && !image.HasTakenDateTimeZone())
            image.SetTakenDateOffset(
                offsetOf(image.GetItemValue(fiTakenDate).AsDouble() + image.GetTakenDateShift()));
        // Has to follow the offset: the conversion to UTC needs the zone.
        image.SetGpsDateFromTakenDate();
    });
}

// Works on the files directly and makes no undo set, which is why it asks first. The question
// comes before the reading, so a No costs no loading time.
void TEditCommands::SetFileDateFromTakenDate()
{
    const std::vector<TimageData *> selected = SelectedImages ? SelectedImages() : std::vector<TimageData *>{};
    if (selected.empty())
        return;
    const QString question =
        selected.size() == 1
            ? GetText("Do you really want to set the file date of the selected\r\nimage file to its taken date (if "
                      "available)?\r\n\r\nThis operation can not be undone!")
            : GetText("Do you really want to set the file date of all %d selected\r\nimage files to their taken "
                      "dates (if available)?\r\n\r\nThis operation can not be undone!")
                  .replace(QLatin1String("%d"), QString::number(selected.size()));
    if (ShowMessageDialog(&FWindow, question, mtConfirmation, mbYesNo) != mrYes)
        return;
    // Fetches the selection again after the question, now with its data read; a refusal or a
    // cancel still leaves all file dates alone.
    std::vector<TimageData *> images;
    if (!ReadSelectedFilesData(images, true))
        return;
    SetWaitCursor(true);
    for (TimageData *image : images)
        image->SetFileDateFromTakenDate();
    SetWaitCursor(false);
    if (AfterImagesChanged)
        AfterImagesChanged();
}

// To be called when another folder's list is loaded. It must reset the row cursor along with the
// counters, or AllListImagesRead would skip the first rows of the new list.
void TEditCommands::ResetReadStatistics()
{
    ReadNotifications = 0;
    // The start's folder is read ahead while the window is built: its first
    // load keeps those reads, the only ones made before it.
    if (!std::exchange(FFirstFolderLoad, false))
        GImageDataReads.Reset();
    // Zero means "still reading" to both OnImageDataRead and StatisticsText.
    FolderReadSeconds = 0;
    FolderReadStart = QDateTime::currentMSecsSinceEpoch();
    FReadCheckRow = 0;
    // With no valid last walk, the new folder's first request for counts is not held back by the
    // interval of the previous one.
    FProgressCountsWalked.invalidate();
    FProgressCountsTimer->stop();
}

// The counts walk every row. A burst of reads asks for them once: binding
// the records of a folder that was read already reports each of them at once,
// and every report after the last read asks for the counts.
// While a folder is still being read, a walk every 25 records would make
// loading a folder quadratic in its size (400 walks of 10,000 rows for a
// folder of 10,000 images): progress is shown at most every tenth of a
// second, and the walk when every record is read comes at once.
void TEditCommands::RequestFileCounts(bool allRead)
{
    // Two brakes work together: the interval spaces the walks during loading, and the pending flag
    // merges requests made before a queued walk has run.
    const qint64 interval = ProgressCountsIntervalMs;
    if (!UpdateFileCounts)
        return;
    if (!allRead && FProgressCountsWalked.isValid()) {
        const qint64 since = FProgressCountsWalked.elapsed();
        // With an interval of 100 ms and the last walk 30 ms ago, the timer is set to 70 ms. A
        // timer already running covers this request too, so the last reads of a burst are still
        // counted.
        if (since < interval) {
            if (!FProgressCountsTimer->isActive())
                FProgressCountsTimer->start(int(interval - since));
            return;
        }
    }
    if (FCountsPending)
        return;
    FCountsPending = true;
    // Queued, so the walk runs once control is back in the event loop; requests made until then
    // find the flag set and add no second walk.
    QMetaObject::invokeMethod(this, &TEditCommands::WalkFileCounts, Qt::QueuedConnection);
}

// Reached from the queued call and from the timer. Whichever comes first answers both, so it
// clears the flag and stops the timer.
void TEditCommands::WalkFileCounts()
{
    // Cleared before the walk, so that a request made during it queues another one.
    FCountsPending = false;
    FProgressCountsTimer->stop();
    FProgressCountsWalked.start();
    if (UpdateFileCounts)
        UpdateFileCounts();
}

// A record never becomes unread again, so the rows above the cursor need no
// second look: over a folder load the checks walk the list once in all, not
// once per read record (which would be quadratic in the folder's size).
bool TEditCommands::AllListImagesRead()
{
    // Without access to the list nothing can be said about it, so the folder does not count as
    // read.
    if (!ListItemCount || !ListImage)
        return false;
    const int count = ListItemCount();
    // The cursor is a member and stays on the first unread row. With rows 0 to 9 read and row 10
    // unread it stops at 10, and the next call starts there. A row without an image does not hold
    // it up, and an empty list counts as read.
    for (; FReadCheckRow < count; ++FReadCheckRow) {
        const TimageData *image = ListImage(FReadCheckRow);
        if (image && !image->IsRead())
            return false;
    }
    return true;
}

// Called for each record that was read. It does the per-image work first and then decides how much
// of the costly counting this read is worth.
void TEditCommands::OnImageDataRead(TimageData *image)
{
    // Counted even without an image, since the tests below work with the number of reports.
    ++ReadNotifications;
    if (image) {
        if (ApplyFileOptionsToImage)
            ApplyFileOptionsToImage(image);
        if (RepaintImage)
            RepaintImage(image);
    }
    // Automatic fields are not edits the user made: no undo set.
    if (image && GSettings && GSettings->SetAutoFieldsAfterReading) {
        SetWaitCursor(true);
        // One bit for each field, at the index of its field constant; bits not set here stay
        // false. The index must stay below 64, as operator[] does not check it.
        std::bitset<64> fields;
        fields[fiCountryCode] = GSettings->AutoAddCountryCode2Keywords;
        fields[fiCountry] = GSettings->AutoAddCountry2Keywords;
        fields[fiState] = GSettings->AutoAddState2Keywords;
        fields[fiCity] = GSettings->AutoAddCity2Keywords;
        fields[fiSublocation] = GSettings->AutoAddSublocation2Keywords;
        image->UpdateLocationKeywords(fields);
        if (GSettings->AutoSetCreateddateFromTakenDate)
            image->SetCreatedDateFromTakenDate(true);
        if (GSettings->AutoAddFlickrKeywords)
            image->AddGeoTagKeywords();
        SetWaitCursor(false);
        if (RepaintImage)
            RepaintImage(nullptr);
    }
    // Example with 1000 rows in a busy window: reports 1 to 979 end at the test below, and from
    // 980 on they go through, so the end of the folder is noticed.
    const int itemCount = ListItemCount ? ListItemCount() : 0;
    // While the window is busy (or a flat listing runs) the handler stays
    // cheap: the counts wait, except near the end of the folder.
    const bool flat = FlatMode && FlatMode();
    // In a flat listing every 50th report goes through; as 50 is a multiple of 25, it also passes
    // the last test and asks for counts.
    if ((FWindow.Busy.Working || (flat && ReadNotifications % 50 != 0)) && ReadNotifications < itemCount - 20)
        return;
    const bool allRead = AllListImagesRead();
    // Set once, at the first report that finds the whole list read. Later reads of single images
    // do not change the folder's time.
    if (allRead && FolderReadSeconds == 0)
        FolderReadSeconds = double(QDateTime::currentMSecsSinceEpoch() - FolderReadStart) / 1000.0;
    if (allRead || ReadNotifications % 25 == 0)
        RequestFileCounts(allRead);
}

void TEditCommands::OnImageDataDestroying(TimageData *image)
{
    // The history holds pointers to records; one left behind would point to freed memory at the
    // next undo.
    FHistory.RemoveImage(image);
}

// --- Saving --------------------------------------------------------------------

std::vector<TimageData *> TEditCommands::ChangedImages(bool onlySelected) const
{
    // Collects the modified images, either of the whole list or of the selection. A missing hook
    // gives an empty result.
    std::vector<TimageData *> result;
    const std::vector<TimageData *> from = onlySelected ? (SelectedImages ? SelectedImages() : std::vector<TimageData *>{})
                                                        : (AllImages ? AllImages() : std::vector<TimageData *>{});
    if (onlySelected && AllImages) {
        // In list order, as the queue takes them.
        for (TimageData *image : AllImages())
            if (std::find(from.begin(), from.end(), image) != from.end() && image->IsModified())
                result.push_back(image);
        return result;
    }
    // Also used for a selection when the full list is not available; the order is then the
    // selection's own.
    for (TimageData *image : from)
        if (image->IsModified())
            result.push_back(image);
    return result;
}

// Counted anew at each call over the full list, so it is right directly after an edit, an undo or
// a save.
int TEditCommands::ChangedCount() const
{
    return int(ChangedImages(false).size());
}

// Copies the settings into a record for one save run. Without settings the record keeps its
// defaults. The choice on IPTC problems is not a setting; SaveChanges adds it.
TSaveDataOptions TEditCommands::CurrentSaveOptions() const
{
    TSaveDataOptions options;
    if (GSettings) {
        options.ExifToolPath = GSettings->GetExifToolPath();
        options.CommandsBefore = GSettings->GetExifToolCommandsBefore().toUtf8();
        options.CommandsAfter = GSettings->GetExifToolCommandsAfter().toUtf8();
        options.CopyTakenDateToAllExifDates = GSettings->CopyTakenDateToAllExifDates;
        options.TimeZoneSaveToExif = GSettings->TimeZoneSaveToExif;
        options.SaveLookAtPos = GSettings->SaveLookAtPos;
        // Any length unit other than 0 counts as imperial here, as it does for the names in
        // RenameFiles.
        options.ImperialLengthUnit = GSettings->LengthUnit != 0;
    }
    return options;
}

const std::vector<TFileFormatOptions> *TEditCommands::FormatOptionsList() const
{
    // A list set on this object goes before the settings' one. The result points to the live list,
    // not to a copy, and is null when there is neither.
    return FormatOptions ? FormatOptions : (GSettings ? &GSettings->FileFormatOptions : nullptr);
}

bool TEditCommands::AskTimeZones(bool onlySelected)
{
    // Each round collects the images anew, so one that got all its zones drops out. The loop ends
    // when none is left, when the user stops, or when a round brought nothing.
    for (;;) {
        std::vector<TimageData *> candidates;
        for (TimageData *image : ChangedImages(onlySelected)) {
            // The result is not needed: the call is made because it throws for a file whose
            // extension no format group knows. SaveChanges catches that before anything is
            // written.
            if (const auto *formats = FormatOptionsList())
                (void)FindFileFormatOptions(*formats, image->GetFileName());
            // Zones that follow from the GPS date are filled in first, so the user is asked only
            // about the rest.
            image->SetTimeZonesFromGpsDate();
            if (!image->HasTakenDateTimeZone() || !image->HasCreatedDateTimeZone() || !image->HasReleaseDateTimeZone())
                candidates.push_back(image);
        }
        if (candidates.empty())
            return true;
        const TTimeZoneAnswer answer = TimeZoneSelection ? TimeZoneSelection(candidates) : TTimeZoneAnswer{};
        // The user wants to set the dates by hand: the editor opens on the date page and this save
        // does not take place.
        if (answer.Result == 8) {
            if (OpenEditor)
                OpenEditor(candidates, 0, EditorDatePage);
            return false;
        }
        if (answer.Result != 1 || !answer.GetOffset)
            return false;
        bool progress = false;
        // Fills only the missing zones. Each date asks for its own offset, so one image can get
        // different offsets for its three dates.
        for (TimageData *image : candidates) {
            if (!image->HasTakenDateTimeZone()) {
                const double taken = image->GetItemValue(fiTakenDate).AsDouble() + image->GetTakenDateShift();
                image->SetTakenDateOffset(answer.GetOffset(taken));
                // One zone gained by any image is enough for another round.
                progress |= image->HasTakenDateTimeZone();
            }
            if (!image->HasCreatedDateTimeZone()) {
                image->SetCreatedDateOffset(answer.GetOffset(image->GetItemValue(fiCreatedDate).AsDouble()));
                progress |= image->HasCreatedDateTimeZone();
            }
            if (!image->HasReleaseDateTimeZone()) {
                image->SetReleaseDateOffset(answer.GetOffset(image->GetItemValue(fiReleaseDate).AsDouble()));
                progress |= image->HasReleaseDateTimeZone();
            }
        }
        // An offset that gives no zone would ask forever; nothing is saved then.
        if (!progress)
            return false;
    }
}

TTimeZoneAnswer TEditCommands::AskTimeZoneDialog(const std::vector<TimageData *> &images)
{
    // Returned unchanged, its GetOffset is empty, which the callers take as a cancel.
    TTimeZoneAnswer answer;
    if (!GSettings || !GCoordinateInfoItems)
        return answer;
    // The offsets are asked for after the dialog closed: it lives as long as the answer.
    auto dialog = std::make_shared<TfrmTimeZoneSelection>(&FWindow, images, *GSettings,
                                                          GCoordinateInfoItems->GetTimeZoneDatabase());
    answer.Result = FWindow.ShowModal(*dialog);
    // The function shares ownership of the dialog, so the dialog is deleted with the last copy of
    // the answer. A date the dialog has no offset for gives NoTimeZoneOffset.
    answer.GetOffset = [dialog](double date) {
        double offset = NoTimeZoneOffset;
        return dialog->GetOffset(date, offset) ? offset : NoTimeZoneOffset;
    };
    return answer;
}

// Runs on the window's side from the checks to the report. True means that no image at all has
// unsaved changes afterwards, so after saving only a selection it is false while others are still
// changed.
bool TEditCommands::SaveChanges(bool onlySelected)
{
    SaveQuestion = true;
    // The stored after-save step is left alone here, because the save already running takes it at
    // its end.
    if (FWindow.Busy.Working)
        return false;
    // Without ExifTool every file would fail alike: say what is missing instead.
    if (!SaveFunction && !CheckExifToolPresent()) {
        // Every exit after the busy test goes through this call; without it a window waiting to
        // close would get no answer, and the stored step would be carried out after some later
        // save.
        RunAfterSaveStep(true);
        return false;
    }
    // 2: every date to be written carries a time zone.
    try {
        if (!AskTimeZones(onlySelected)) {
            RunAfterSaveStep(true);
            return false;
        }
    } catch (const TImageDataAssertion &) {
        // A changed image whose extension belongs to no format group: nothing
        // is written, and the user learns which file it is.
        QString name;
        // Repeats the lookup image by image to find the one that throws, as the name is taken from
        // the image and not from the exception.
        for (TimageData *image : ChangedImages(onlySelected)) {
            try {
                (void)FindFileFormatOptions(*FormatOptionsList(), image->GetFileName());
            } catch (const TImageDataAssertion &) {
                name = image->GetFileName();
                break;
            }
        }
        ShowMessageDialog(&FWindow, QStringLiteral("Asking for option of unknown file format: %1").arg(name), mtError,
                          mbOK);
        RunAfterSaveStep(true);
        return false;
    }
    // 3: a dry run finds IPTC texts the code page cannot hold.
    const int iptc = CheckIptcCodePagesBeforeSave();
    // The answer 2 gives up the save. 5 lets it go on with the IPTC problems ignored, see the
    // options below.
    if (iptc == 2) {
        RunAfterSaveStep(true);
        return false;
    }
    // 4.
    FSaveLog.Clear();
    // Log and count are reset only after all the checks, so a save stopped before this point
    // leaves the last report available.
    SavedCount = 0;
    if (ShowStatusNote)
        ShowStatusNote({});
    const double start = nowSeconds();
    TBusyState &busy = FWindow.Busy;
    // Set before the action states are updated, so that they are worked out for a busy window; it
    // also keeps a second save and other edits out.
    busy.Working = true;
    busy.Cancelled = false;
    SetWaitCursor(true);
    FWindow.UpdateActionStates();
    // 5 and 6.
    const std::vector<TimageData *> queue = ChangedImages(onlySelected);
    // An empty queue is shown with a length of 1, as a Qt progress bar from 0 to 0 would run as an
    // endless busy bar.
    busy.ShowWorkProgress(std::max(1, int(queue.size())), GetText("Saving Changes to Images (press ESC to cancel)..."));
    // 7 to 9.
    TSaveFunction save = SaveFunction;
    // A save function set from outside replaces ExifTool altogether; its options are then not
    // built.
    if (!save) {
        TSaveDataOptions options = CurrentSaveOptions();
        options.IgnoreIptcProblems = iptc == 5;
        save = MakeExifToolSaveFunction(options, FormatOptionsList());
    }
    // A count set on this object goes first, then the settings, then the computed default.
    const int workers = WorkerCount > 0 ? WorkerCount : (GSettings ? GSettings->ProcessorCount : GetSaveWorkerCount());
    // Made at the first save and kept, so later runs use the same workers.
    if (!FSaveWorkers)
        FSaveWorkers = std::make_unique<TSaveWorkers>();
    TSaveRun run(save, workers, FSaveWorkers.get());
    // Points to a local object and is valid only until the run is over. OnDataSaved uses it to
    // pass on a cancel.
    FRun = &run;
    // Escape stops new images at once and ends the ExifTool at work (its
    // image keeps its edits); a close lets that image finish. Hand-offs are
    // still served.
    const QMetaObject::Connection cancel =
        connect(FWindow.Action(QStringLiteral("acCancel")), &QAction::triggered, this, [this, &run] {
            if (FWindow.StoppingForClose())
                run.Cancel();
            else
                run.Abort();
        });
    if (save)
        run.Execute(queue, [this](TimageData *image) { OnDataSaved(image); }, FSaveLog);
    // The connection refers to the local run, so it must be cut before the run goes out of scope;
    // Escape would otherwise reach a dead object.
    disconnect(cancel);
    FRun = nullptr;
    // A cancel can come through the run or through the window's flag, so both are asked.
    const bool cancelled = run.IsCancelled() || busy.Cancelled;
    // 10.
    busy.HideWorkProgress();
    // Reset before the action states are updated, or the actions would stay as they were during
    // the save.
    busy.Working = false;
    LastSaveSeconds = nowSeconds() - start;
    UpdateActionStates();
    SetWaitCursor(false);
    // 11 and 12.
    if (RefreshImageInfo)
        RefreshImageInfo();
    if (UpdateFileCounts)
        UpdateFileCounts();
    // A cancelled run says how far it came; the changed count tells the rest.
    if (cancelled && SavedCount < int(queue.size()) && ShowStatusNote)
        ShowStatusNote(platform::DelphiFormat(GetText("Saving cancelled: %d of %d files saved"),
                                              {SavedCount, int(queue.size())}));
    // Taken before the report is shown and the stored step runs, so neither changes the result.
    const bool result = ChangedCount() == 0;
    FSaveLog.SetDuration(LastSaveSeconds / SecondsPerDay);
    // 13.
    if (ShouldShowSaveReport(FSaveLog))
        ShowSaveReport(true);
    // 14.
    RunAfterSaveStep(cancelled);
    return result;
}

// Carries out what was to follow the save, opening a folder or closing the window. Every call uses
// up the stored step, also after a cancel.
void TEditCommands::RunAfterSaveStep(bool cancelled)
{
    // Taken and cleared before anything runs, so a step that leads to another save cannot be
    // carried out twice.
    const int stored = std::exchange(AfterSaveStep, 0);
    const QString folder = std::exchange(AfterSaveFolder, QString());
    const TAfterSaveStep step = ResolveAfterSaveStep(TAfterSaveStep(stored), cancelled, FSaveLog);
    if (step == TAfterSaveStep::OpenFolder && OpenFolder)
        OpenFolder(folder);
    // The window's close question waits for this answer, clean or not.
    if (TAfterSaveStep(stored) == TAfterSaveStep::CloseWindow)
        FWindow.SaveFinished(step == TAfterSaveStep::CloseWindow && ChangedCount() == 0);
}

// Connects the rules for the save question, held by the free function of the same name, with this
// window. The leading "::" is needed, as the member would otherwise hide that function.
bool TEditCommands::QuerySaveChanges(bool offerNo, bool deferSave)
{
    TQuerySaveHooks hooks;
    hooks.ShowChangedAndUnchanged = ShowChangedAndUnchanged;
    hooks.Ask = [this](bool withNo) {
        switch (ShowMessageDialog(&FWindow,
                                  GetText("Some data has been changed.\r\n\r\nWould you like to save the changes?"),
                                  mtConfirmation, withNo ? mbYesNoCancel : TMsgDlgButtons{mbYes, mbCancel})) {
        case mrYes: return TSaveAnswer::Yes;
        case mrNo: return TSaveAnswer::No;
        default: return TSaveAnswer::Cancel;
        }
    };
    // Tells a posted save, which still needs the stored step, from all other outcomes.
    bool posted = false;
    hooks.PostSave = [this, &posted] {
        posted = true;
        // The save starts from the event loop, after the caller that asked the question has
        // returned.
        if (QAction *action = FWindow.Action(QStringLiteral("acSaveChanges")))
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    };
    hooks.SaveNow = [this] { return SaveChanges(false); };
    const bool goOn = ::QuerySaveChanges(SaveQuestion, ChangedCount(), offerNo, deferSave, hooks);
    // The step stored for after the save waits only for a posted save: after
    // No or Cancel a later save must neither open the folder nor close the window.
    if (!posted && AfterSaveStep != 0) {
        // Step and folder belong together and are dropped together. A save made at once has
        // normally taken the step already and does not get here.
        AfterSaveStep = 0;
        AfterSaveFolder.clear();
    }
    return goOn;
}

// Called by the save run for each image it hands back. The bar and the count move on even without
// an image or after an error, so the progress still reaches its end.
void TEditCommands::OnDataSaved(TimageData *image)
{
    if (image) {
        // An exception stays with its image: it is logged, and the run goes on to the next one.
        try {
            if (ReloadSavedImage)
                ReloadSavedImage(image);
            // A saved image can no longer be undone.
            FHistory.RemoveImage(image);
            if (AfterImageSaved)
                AfterImageSaved(image);
        } catch (const std::exception &e) {
            LogWriteLine(lcError, QStringLiteral("procedure TfrmLodestampMain.OnDataSaved(ASender: TObject)"), &e);
        } catch (...) {
            LogWriteLine(lcError, QStringLiteral("procedure TfrmLodestampMain.OnDataSaved(ASender: TObject)"));
        }
    }
    if (FWindow.pbFiles)
        FWindow.pbFiles->setValue(FWindow.pbFiles->value() + 1);
    // The cancel note, the statistics and their time per image use this count.
    ++SavedCount;
    // The window's close sets the cancel flag directly.
    if (FRun && FWindow.Busy.Cancelled)
        FRun->Cancel();
}

// The menu shows the whole log; after a save the same window opens with its filter on errors and
// warnings. The log itself is not shortened.
void TEditCommands::ShowSaveReport(bool problemsOnly)
{
    TfrmSaveReport report(&FWindow, &FSaveLog);
    if (problemsOnly)
        report.SetFilterErrorsAndWarnings(true);
    FWindow.ShowModal(report);
}

bool TEditCommands::CheckExifToolPresent()
{
    const QString path = GSettings ? GSettings->GetExifToolPath() : QString();
    // Tests only that the path names an existing file, not that it can be started.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        return true;
    ShowMessageDialog(&FWindow, ExifToolNotFoundText(path, GSettings ? GSettings->ConfigFileName : QString()),
                      mtInformation, mbOK);
    return false;
}

QString TEditCommands::StatisticsText() const
{
    QString text;
    // While the folder is still being read, the text shows the time passed so far.
    if (FolderReadSeconds == 0)
        text = GetText("Time for reading folder (still in progress): %f seconds")
                   .replace(QLatin1String("%f"),
                            fmt2(double(QDateTime::currentMSecsSinceEpoch() - FolderReadStart) / 1000.0));
    else
        text = GetText("Time for reading folder: %f seconds").replace(QLatin1String("%f"), fmt2(FolderReadSeconds));
    text += QStringLiteral("\r\n\r\n");
    // The metadata reads since the folder's load began and their time, on
    // whichever thread each ran.
    const int64_t reads = GImageDataReads.Count.load();
    text += QStringLiteral("Calls to image data read function: %1\r\nAverage time for reading: %2 seconds\r\n"
                           "InitializingImages: %3 seconds")
                .arg(reads)
                .arg(fmt2(reads ? double(GImageDataReads.Nanoseconds.load()) / 1e9 / double(reads) : 0),
                     fmt2(ImagesInitializingSeconds ? ImagesInitializingSeconds() : 0));
    // The time per image is the run's whole duration divided by the images: 20 images in 5 seconds
    // give 0.25s, however many workers took part. The test also keeps the division from a zero
    // count.
    if (SavedCount != 0)
        text += QStringLiteral("\r\n\r\nMultithreaded saved %1 images in %2 seconds (%3s/image)")
                    .arg(SavedCount)
                    .arg(fmt2(LastSaveSeconds), fmt2(LastSaveSeconds / SavedCount));
    return text;
}

void TEditCommands::CopyImageSaveReport()
{
    TimageData *focused = FocusedImage ? FocusedImage() : nullptr;
    if (!focused) {
        ShowMessageDialog(&FWindow, GetText("No File Selected"), mtInformation, mbOK);
        return;
    }
    const QString path = focused->GetFileName();
    // The log holds the last save run only, so an image saved in an earlier run has no entry.
    const TImageDataLogItem *entry = FSaveLog.FindByFileName(path);
    if (!entry) {
        ShowMessageDialog(&FWindow, GetText("No save report available for file\r\n%s").replace(QLatin1String("%s"), path),
                          mtInformation, mbOK);
        return;
    }
    // As Unicode: the report holds UTF-8 file names and ExifTool's output.
    QApplication::clipboard()->setText(QString::fromUtf8(entry->GetText()));
    ShowMessageDialog(&FWindow,
                      GetText("Copied save report to clipboard for file\r\n%s").replace(QLatin1String("%s"), path),
                      mtInformation, mbOK);
}

void TEditCommands::SaveChangesToFile()
{
    // No batch mode exists: the file is only chosen, never written.
    QString chosen;
    // A No to the overwrite question shows the dialog again with the chosen file selected;
    // cancelling the dialog leaves the loop.
    for (;;) {
        QFileDialog dialog(&FWindow, GetText("Save Changes to Batch File"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("bat"));
        dialog.setNameFilter(QStringLiteral("%1 (*.bat)").arg(GetText("Batch Files")));
        // The overwrite question is ours, with our texts.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (GSettings && !GSettings->SaveBatchPath.isEmpty())
            dialog.setDirectory(GSettings->SaveBatchPath);
        if (!chosen.isEmpty())
            dialog.selectFile(chosen);
        if (FWindow.ShowModal(dialog) != QDialog::Accepted)
            return;
        chosen = dialog.selectedFiles().value(0);
        if (chosen.isEmpty())
            return;
        if (!QFileInfo::exists(chosen)
            || ShowMessageDialog(&FWindow,
                                 GetText("The file \"%s\" exists already.\r\n\r\nOverwrite?")
                                     .replace(QLatin1String("%s"), chosen),
                                 mtConfirmation, mbYesNo)
                   == mrYes)
            return;
    }
}

// --- Renaming ------------------------------------------------------------------

void TEditCommands::Rename()
{
    QAction *tracks = FWindow.Action(QStringLiteral("acTracksRenameTrackFile"));
    // F2 serves two lists: the track file is renamed when its tree has the focus and a file is
    // focused there, otherwise the images are.
    if (tracks && tracks->isEnabled() && TracksTreeFocused && TracksTreeFocused() && GetFocusedTrackFileName
        && !GetFocusedTrackFileName().isEmpty()) {
        tracks->trigger();
        return;
    }
    // The action's enabled state is tested here because RenameFiles is called directly and not
    // through the action.
    QAction *files = FWindow.Action(QStringLiteral("acFilesRename"));
    if (files && files->isEnabled())
        RenameFiles();
}

void TEditCommands::RenameFiles()
{
    if (FWindow.Busy.Working || (HasFocusedItem && !HasFocusedItem()))
        return;
    const std::vector<TimageData *> selected = SelectedImages ? SelectedImages() : std::vector<TimageData *>{};
    // Created outside the loop, so the typed template is still there when the user comes back from
    // the preview.
    TfrmEditImageDataTextTemplate editor(&FWindow, FocusedImage ? FocusedImage() : nullptr, int(selected.size()),
                                         GSettings ? GSettings->ConfigFileName : QString(),
                                         QStringLiteral("CaptionPatterns"), QStringLiteral("RenameFiles"),
                                         TfrmEditImageDataTextTemplate::tmFileName, GSettings ? GSettings->LengthUnit : 0);
    editor.ShowHelpButton(1560);
    editor.setWindowTitle(GetText("Rename Image Files"));
    for (;;) {
        if (FWindow.ShowModal(editor) != mrOk)
            return;
        const QString textTemplate = editor.GetTemplateText();
        std::vector<TimageData *> images;
        // The images are read only when the template uses their data; a template without such
        // fields starts the preview without loading.
        if (!ReadSelectedFilesData(images, TextTemplateUsesImageData(textTemplate)) || images.empty())
            return;
        // Made anew in each round, so names from an earlier template cannot remain.
        TRenameRun run;
        run.Images = images;
        BuildRenameFileNames(images, run.TemporaryNames, run.NewNames, GSettings && GSettings->LengthUnit != 0,
                             textTemplate);
        int answer = 0;
        {
            // The block closes the preview's life before the files are renamed.
            TfrmRenameResult preview(&FWindow, run.Images, run.NewNames);
            answer = FWindow.ShowModal(preview);
        }
        if (answer == TfrmRenameResult::mrBack)
            continue;
        if (answer != mrOk)
            return;
        // The hook must be set before Execute, which does the renaming.
        run.RenameInList = RenameInList;
        run.Execute();
        // The same window class then shows the outcome for each file.
        if (run.HasFailures()) {
            TfrmRenameResult errors(&FWindow, run.Images, run.NewNames, &run.Outcomes);
            errors.SetErrorMode(true);
            FWindow.ShowModal(errors);
        }
        // Also called after failures, since some of the files may have been renamed.
        if (AfterImagesChanged)
            AfterImagesChanged();
        return;
    }
}
