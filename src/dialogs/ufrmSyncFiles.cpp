// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmSyncFiles.h"

#include "dialogs/ufrmSaveReport.h"
#include "foundation/FileRoutines.h"
#include "foundation/Strings.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataSave.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Finds the files in a chosen folder that match a set of source images, then writes the sources'
// data into those matches, using two dialogs shown one after the other. The first lists and pairs
// the files and keeps the result in FPairs; the second takes these pairs by reference, shows them
// and hands the chosen ones to the writer. Both jobs run inside a button click and pump events, so
// Cancel merely raises a flag that the job received by pointer. List entries carry raw pointers
// under PairRole, so sources and pairs must outlive the second dialog.
constexpr int PairRole = Qt::UserRole + 1;

} // namespace

// --- The search dialog ------------------------------------------------------

TfrmSyncFiles1::TfrmSyncFiles1(QWidget *owner, std::vector<TimageData *> sources, std::vector<TimageData *> allImages,
                               TSettings &settings, TImageDataLogItems &log)
    : TfrmLodestampCustomForm(owner), FSources(std::move(sources)), FAllImages(std::move(allImages)),
      FSettings(settings), FLog(log), FFolders(new QFileSystemModel(this)), FProgress(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSyncFiles1"));
    auto *layout = new QVBoxLayout(ContentPanel());
    TntLabel1 = new QLabel(ContentPanel());
    coMRUDirectories = new QComboBox(ContentPanel());
    coMRUDirectories->setObjectName(QStringLiteral("coMRUDirectories"));
    tvDirectories = new QTreeView(ContentPanel());
    tvDirectories->setObjectName(QStringLiteral("tvDirectories"));
    // The tree offers folders only; with the dot entries listed, a user could pick a path that
    // points back at its parent.
    FFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FFolders->setRootPath(QDir::rootPath());
    tvDirectories->setModel(FFolders);
    // Column 0 holds the folder name; the model's other columns only describe files.
    for (int column = 1; column < FFolders->columnCount(); ++column)
        tvDirectories->hideColumn(column);
    tvDirectories->header()->hide();
    tvDirectories->setMinimumHeight(220);
    coFileFormats = new QComboBox(ContentPanel());
    coFileFormats->setObjectName(QStringLiteral("coFileFormats"));
    rbtnCompareByFilename = new QRadioButton(ContentPanel());
    cbtnSameTakenDateOnly = new QCheckBox(ContentPanel());
    rbtnCompareByTakenDate = new QRadioButton(ContentPanel());
    cbtnIncludeSubdirectories = new QCheckBox(ContentPanel());
    pbSearch = new QProgressBar(ContentPanel());
    // The bar shows activity, not a share of the work: one tick every 100 ms takes it from 1 to 25
    // in about 2.5 seconds, then it starts at 1 again.
    pbSearch->setMaximum(25);
    pbSearch->hide();
    layout->addWidget(TntLabel1);
    layout->addWidget(coMRUDirectories);
    layout->addWidget(tvDirectories, 1);
    layout->addWidget(coFileFormats);
    layout->addWidget(rbtnCompareByFilename);
    auto *indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(cbtnSameTakenDateOnly);
    layout->addLayout(indent);
    layout->addWidget(rbtnCompareByTakenDate);
    layout->addWidget(cbtnIncludeSubdirectories);
    layout->addWidget(pbSearch);
    btnHelp->hide();

    // Fills coFileFormats, so it has to run before the stored format index is applied below.
    SetTexts();
    // Remembered folders that no longer exist are left out of the box but stay in the settings.
    // The path itself goes into the item data, because the visible text uses native separators.
    for (const QString &folder : std::as_const(FSettings.FileSyncRecentFolders))
        if (QFileInfo(folder).isDir())
            coMRUDirectories->addItem(QDir::toNativeSeparators(folder), folder);
    // Adding the first item to an empty combo box makes it current; this undoes that, so no recent
    // folder looks chosen yet.
    coMRUDirectories->setCurrentIndex(-1);
    SelectFolder(FSettings.FileSyncDirectory);
    // A stored folder that is gone (or none yet): the images' own folder.
    if (SelectedFolder().isEmpty() && !FSources.empty())
        SelectFolder(QFileInfo(FSources.front()->GetFileName()).absolutePath());
    (FSettings.FileSyncCompareType == 1 ? rbtnCompareByTakenDate : rbtnCompareByFilename)->setChecked(true);
    // The clamp keeps an index from the settings within the three entries; a stored 7 would select
    // entry 2.
    coFileFormats->setCurrentIndex(std::clamp(FSettings.FileSyncFileFormats, 0, 2));
    cbtnSameTakenDateOnly->setChecked(FSettings.FileSyncOnlySameTakenDate);
    cbtnIncludeSubdirectories->setChecked(FSettings.FileSyncIncludeSubDirs);

    // The recent folders, the tree and the rule stay in step with each other.
    connect(coMRUDirectories, &QComboBox::activated, this, [this](int index) { MruSelected(index); });
    // Connected after the start folder is set, so TreeFolderChanged answers later changes only.
    // The box above uses activated, which fires for user picks and not for setCurrentIndex, so the
    // two cannot call each other in a loop.
    connect(tvDirectories->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TreeFolderChanged(); });
    // One connection serves both rules: the radio buttons exclude each other, so choosing either
    // one toggles this one.
    connect(rbtnCompareByFilename, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(FProgress, &QTimer::timeout, this,
            [this] { pbSearch->setValue(pbSearch->value() >= pbSearch->maximum() ? 1 : pbSearch->value() + 1); });
    FProgress->setInterval(100);
    // The null signal and slot act as wildcards and drop every connection from the button to this
    // dialog, leaving the click handlers below as the ones that decide how it closes. The casts
    // select the string-based overload, since a bare nullptr would be ambiguous.
    QObject::disconnect(btnOk, static_cast<const char *>(nullptr), this, static_cast<const char *>(nullptr));
    QObject::disconnect(btnCancel, static_cast<const char *>(nullptr), this, static_cast<const char *>(nullptr));
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // The copy dialog lives on the stack of this call and borrows FPairs, which stays unchanged
    // while exec() runs.
    RunCopyDialog = [](TfrmSyncFiles1 &self) {
        TfrmSyncFiles2 copy(&self, self.FSources, self.FPairs, self.FAllImages, self.FSettings, self.FLog);
        return copy.exec();
    };
    UpdateControls();
}

TfrmSyncFiles1::~TfrmSyncFiles1() = default;

// Can run again at any time: the format list is rebuilt from scratch, so its index is saved first
// and put back at the end. On the first call that index is -1, and the constructor sets the real
// one afterwards.
void TfrmSyncFiles1::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetUiText(119));
    TntLabel1->setText(GetUiText(120) + GetUiText(909));
    rbtnCompareByFilename->setText(GetUiText(121));
    cbtnSameTakenDateOnly->setText(GetUiText(122));
    rbtnCompareByTakenDate->setText(GetUiText(123));
    cbtnIncludeSubdirectories->setText(GetUiText(124));
    pbSearch->setFormat(GetUiText(125));
    const int current = coFileFormats->currentIndex();
    coFileFormats->clear();
    const std::vector<TFileFormat> &formats = FSettings.SupportedFormats;
    // The order of these three entries is fixed, as their index is stored in the settings and
    // passed on to SyncFileMasks and the pair search.
    coFileFormats->addItem(GetUiText(1225) + QStringLiteral(" (") + SyncExtensionList(formats, false) + u')');
    const TFileFormat *jpeg = FSettings.GetFileFormat(0);
    coFileFormats->addItem((jpeg ? jpeg->GetDescription() : QStringLiteral("JPEG")) + QStringLiteral(" (*.jpg)"));
    coFileFormats->addItem(GetUiText(116) + QStringLiteral(" (") + SyncExtensionList(formats, true) + u')');
    coFileFormats->setCurrentIndex(current);
}

QString TfrmSyncFiles1::SelectedFolder() const
{
    const QModelIndex index = tvDirectories->currentIndex();
    return index.isValid() ? FFolders->filePath(index) : QString();
}

// An empty or vanished folder leaves the current selection alone. The constructor relies on this:
// if nothing is selected after trying the stored folder, it falls back to the folder of the first
// source.
void TfrmSyncFiles1::SelectFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QModelIndex index = FFolders->index(QDir::cleanPath(folder));
    tvDirectories->setCurrentIndex(index);
    tvDirectories->scrollTo(index);
}

void TfrmSyncFiles1::MruSelected(int index)
{
    if (index >= 0)
        SelectFolder(coMRUDirectories->itemData(index).toString());
}

// Makes the recent-folder box follow the tree. A known folder, compared without regard to case, is
// simply selected; an unknown one becomes a temporary first entry marked by a flag under
// Qt::UserRole + 1. At most one such entry exists, because the flagged one is removed before the
// next is inserted.
void TfrmSyncFiles1::TreeFolderChanged()
{
    const QString folder = SelectedFolder();
    for (int i = 0; i < coMRUDirectories->count(); ++i)
        if (coMRUDirectories->itemData(i).toString().compare(folder, Qt::CaseInsensitive) == 0) {
            coMRUDirectories->setCurrentIndex(i);
            return;
        }
    // A folder not stored yet stands on top until the next pick replaces it.
    if (coMRUDirectories->count() > 0 && coMRUDirectories->itemData(0, Qt::UserRole + 1).toBool())
        coMRUDirectories->removeItem(0);
    if (folder.isEmpty())
        return;
    coMRUDirectories->insertItem(0, QDir::toNativeSeparators(folder), folder);
    coMRUDirectories->setItemData(0, true, Qt::UserRole + 1);
    coMRUDirectories->setCurrentIndex(0);
}

// While a search runs, OK is disabled, because events are pumped and a second click would start a
// nested search. Cancel is left out of the list so that it stays usable. The same-date option
// refines the file name rule only.
void TfrmSyncFiles1::UpdateControls()
{
    for (QWidget *widget : std::initializer_list<QWidget *>{coMRUDirectories, tvDirectories, rbtnCompareByFilename,
                                                            rbtnCompareByTakenDate, cbtnIncludeSubdirectories, btnOk})
        widget->setEnabled(!Searching);
    cbtnSameTakenDateOnly->setEnabled(!Searching && rbtnCompareByFilename->isChecked());
}

// Runs the whole search synchronously and leaves the result in FPairs, empty if nothing matched or
// the file listing was cancelled. Searching must be set before UpdateControls and cleared before
// the second call, as that method derives every state from it.
void TfrmSyncFiles1::SearchTargets()
{
    SetWaitCursor(true);
    Searching = true;
    UpdateControls();
    pbSearch->setValue(0);
    pbSearch->show();
    FProgress->start();
    SearchCancelled = false;
    FPairs.clear();
    QStringList files;
    FindFilesW(files, SelectedFolder(), SyncFileMasks(coFileFormats->currentIndex(), FSettings.SupportedFormats)
                                            .join(QChar(0)),
               &SearchCancelled, nullptr, cbtnIncludeSubdirectories->isChecked());
    // The masks select by pattern; this second pass keeps only extensions the settings accept as a
    // format and drops any longer than 30 characters.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [this](const QString &file) {
                                   const QString suffix = QFileInfo(file).suffix();
                                   return suffix.size() > 30 || !FSettings.IsFileFormat(suffix, 0);
                               }),
                files.end());
    // A listing cut short by Cancel is not paired, so FPairs stays empty instead of holding
    // matches from half a folder.
    if (!SearchCancelled) {
        TSyncSearchOptions options;
        options.FileFormats = coFileFormats->currentIndex();
        options.ByTakenDate = rbtnCompareByTakenDate->isChecked();
        options.SameTakenDateOnly = cbtnSameTakenDateOnly->isChecked();
        // Pumping events in the callback is what lets a click on Cancel reach btnCancelClick and
        // set SearchCancelled during the search.
        FPairs = FindSyncPairs(FSources, files, options, &SearchCancelled, [] { QCoreApplication::processEvents(); });
    }
    Searching = false;
    FProgress->stop();
    pbSearch->hide();
    UpdateControls();
    SetWaitCursor(false);
}

// Searches, then opens the copy dialog if there are pairs. Without pairs the user is asked a
// question: Yes keeps this dialog open for another try, anything else closes it with 1.
void TfrmSyncFiles1::btnOkClick()
{
    SearchTargets();
    if (FPairs.empty()) {
        if (ShowMessageDialog(this, GetUiText(118), mtConfirmation, mbYesNo) != mrYes)
            done(1);
        return;
    }
    // Folder and options are saved only after the copy dialog was accepted; leaving it by Cancel
    // ends this dialog with 2 and keeps the earlier settings.
    if (RunCopyDialog(*this) != QDialog::Accepted) {
        done(2);
        return;
    }
    const QString folder = SelectedFolder();
    FSettings.FileSyncDirectory = folder;
    AddRecentSyncFolder(FSettings.FileSyncRecentFolders, folder);
    FSettings.FileSyncFileFormats = coFileFormats->currentIndex();
    FSettings.FileSyncCompareType = rbtnCompareByTakenDate->isChecked() ? 1 : 0;
    FSettings.FileSyncOnlySameTakenDate = cbtnSameTakenDateOnly->isChecked();
    FSettings.FileSyncIncludeSubDirs = cbtnIncludeSubdirectories->isChecked();
    done(1);
}

// During a search the dialog must not close, since SearchTargets is still on the call stack and
// uses its members; the flag lets it unwind first. Otherwise the dialog ends with 2.
void TfrmSyncFiles1::btnCancelClick()
{
    if (Searching)
        SearchCancelled = true;
    else
        done(2);
}

void TfrmSyncFiles1::reject()
{
    btnCancelClick();
}

// --- The copy dialog ----------------------------------------------------------

TfrmSyncFiles2::TfrmSyncFiles2(QWidget *owner, const std::vector<TimageData *> &sources, const TSyncPairs &pairs,
                               std::vector<TimageData *> allImages, TSettings &settings, TImageDataLogItems &log)
    : QDialog(owner), FAllImages(std::move(allImages)), FSettings(settings), FLog(log),
      FTitle(QApplication::applicationDisplayName())
{
    setObjectName(QStringLiteral("frmSyncFiles2"));
    setWindowTitle(GetUiText(119));
    setSizeGripEnabled(true);
    // Empties the shared log, so the problem count checked after writing does not include entries
    // from earlier work.
    FLog.Clear();
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(this);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    lblSourceFiles = new QLabel(GetUiText(127) + GetUiText(909), left);
    lbSourceFiles = new QListWidget(left);
    lbSourceFiles->setObjectName(QStringLiteral("lbSourceFiles"));
    lbSourceFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    leftLayout->addWidget(lblSourceFiles);
    leftLayout->addWidget(lbSourceFiles);
    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    lblTargetFiles = new QLabel(GetUiText(128) + GetUiText(909), right);
    lbTargetFiles = new QListWidget(right);
    lbTargetFiles->setObjectName(QStringLiteral("lbTargetFiles"));
    lbTargetFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbTargetFiles->setTextElideMode(Qt::ElideMiddle);
    rightLayout->addWidget(lblTargetFiles);
    rightLayout->addWidget(lbTargetFiles);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    pbProgress = new QProgressBar(this);
    pbProgress->setFormat(GetUiText(126) + QStringLiteral("... %p%"));
    pbProgress->hide();
    layout->addWidget(pbProgress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSyncSelectedFiles = new QPushButton(GetUiText(130), this);
    btnSyncAll = new QPushButton(GetUiText(129), this);
    btnCancel = new QPushButton(GetUiText(9), this);
    for (QPushButton *button : {btnSyncSelectedFiles, btnSyncAll, btnCancel})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    for (TimageData *source : sources) {
        auto *item = new QListWidgetItem(QFileInfo(source->GetFileName()).fileName());
        // The image pointer is stored as void* and later compared with the Source of each pair;
        // the entry does not own it.
        item->setData(PairRole, QVariant::fromValue(static_cast<void *>(source)));
        lbSourceFiles->addItem(item);
    }
    // Targets show the full path, as they may lie in different subfolders and share a file name.
    // The pair stays owned by the caller's list.
    for (const auto &pair : pairs) {
        auto *item = new QListWidgetItem(QDir::toNativeSeparators(pair->Target->GetFileName()));
        item->setData(PairRole, QVariant::fromValue(static_cast<void *>(pair.get())));
        lbTargetFiles->addItem(item);
    }
    PaintTargets();
    // Only the list with the keyboard focus drives the other one, so a selection set by code in
    // the unfocused list does not bounce back.
    connect(lbSourceFiles, &QListWidget::itemSelectionChanged, this, [this] {
        if (lbSourceFiles->hasFocus())
            lbSourceFilesClick();
    });
    connect(lbTargetFiles, &QListWidget::itemSelectionChanged, this, [this] {
        if (lbTargetFiles->hasFocus())
            lbTargetFilesClick();
    });
    connect(btnSyncAll, &QPushButton::clicked, this, [this] { btnSyncFilesClick(true); });
    connect(btnSyncSelectedFiles, &QPushButton::clicked, this, [this] { btnSyncFilesClick(false); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    ShowReport = [](TfrmSyncFiles2 &self) {
        TfrmSaveReport report(&self, &self.FLog);
        report.exec();
    };
    // Preselects the first source with its signal blocked, then runs the handler once by hand,
    // which marks the matching targets and sets the buttons.
    if (lbSourceFiles->count() > 0) {
        const QSignalBlocker block(lbSourceFiles);
        lbSourceFiles->item(0)->setSelected(true);
    }
    lbSourceFilesClick();
    resize(760, 420);
}

// Puts back the application name, which carries a percentage while files are written.
TfrmSyncFiles2::~TfrmSyncFiles2() { QApplication::setApplicationDisplayName(FTitle); }

// The row must exist, as the item is dereferenced unchecked. Rows shift when finished entries are
// removed, so keep the pair pointer and not the row across a write.
TSyncFileInfo *TfrmSyncFiles2::PairAt(int row) const
{
    return static_cast<TSyncFileInfo *>(lbTargetFiles->item(row)->data(PairRole).value<void *>());
}

void TfrmSyncFiles2::PaintTargets()
{
    // Targets that still differ from their source are red.
    for (int row = 0; row < lbTargetFiles->count(); ++row) {
        TSyncFileInfo *pair = PairAt(row);
        lbTargetFiles->item(row)->setForeground(pair->Target->HasSameData(*pair->Source)
                                                    ? palette().color(QPalette::WindowText)
                                                    : QColor(Qt::red));
    }
}

// Rebuilds the target selection from the selected sources: a source paired with three targets
// selects all three. Signals of the target list are blocked, or each change would start the
// reverse handler.
void TfrmSyncFiles2::lbSourceFilesClick()
{
    const QSignalBlocker block(lbTargetFiles);
    lbTargetFiles->clearSelection();
    for (int row = 0; row < lbTargetFiles->count(); ++row)
        for (const QListWidgetItem *source : lbSourceFiles->selectedItems())
            if (source->data(PairRole).value<void *>() == PairAt(row)->Source)
                lbTargetFiles->item(row)->setSelected(true);
    UpdateButtons();
}

// The reverse direction: selects the source of every selected target. Two targets with the same
// source lead to one selected source entry.
void TfrmSyncFiles2::lbTargetFilesClick()
{
    const QSignalBlocker block(lbSourceFiles);
    lbSourceFiles->clearSelection();
    for (int row = 0; row < lbSourceFiles->count(); ++row)
        for (const QListWidgetItem *target : lbTargetFiles->selectedItems())
            if (static_cast<TSyncFileInfo *>(target->data(PairRole).value<void *>())->Source ==
                lbSourceFiles->item(row)->data(PairRole).value<void *>())
                lbSourceFiles->item(row)->setSelected(true);
    UpdateButtons();
}

void TfrmSyncFiles2::UpdateButtons()
{
    btnSyncAll->setEnabled(!Syncing);
    btnSyncSelectedFiles->setEnabled(!Syncing && !lbTargetFiles->selectedItems().isEmpty());
}

// Writes the chosen pairs synchronously, with all contact to the dialog going through the hooks.
// The hooks capture this and local state, so they are meant for the one WriteSyncPairs call.
void TfrmSyncFiles2::btnSyncFilesClick(bool all)
{
    // The pairs are collected up front, because Done removes rows during the run and would shift
    // any row numbers kept here.
    std::vector<TSyncFileInfo *> work;
    for (int row = 0; row < lbTargetFiles->count(); ++row)
        if (all || lbTargetFiles->item(row)->isSelected())
            work.push_back(PairAt(row));
    SetWaitCursor(true);
    Syncing = true;
    SyncCancelled = false;
    UpdateButtons();
    pbProgress->setValue(0);
    pbProgress->setMaximum(int(work.size()));
    pbProgress->show();
    TSyncWriteHooks hooks;
    // Built for each target separately, since the format options depend on the target's file name.
    // Options points into the settings and is not a copy.
    hooks.Request = [this](TimageData &target) {
        TImageDataSaveRequest request;
        request.ExifToolPath = FSettings.GetExifToolPath();
        request.Options = &FSettings.GetFileFormatOptionsFor(target.GetFileName());
        request.CopyTakenDateToAllExifDates = FSettings.CopyTakenDateToAllExifDates;
        request.WriteTimeZoneToExif = FSettings.TimeZoneSaveToExif;
        request.SaveLookAtPosition = FSettings.SaveLookAtPos;
        request.ImperialLengthUnit = FSettings.LengthUnit != luMetric;
        return request;
    };
    hooks.Done = [this](TSyncFileInfo *pair) {
        for (int row = 0; row < lbTargetFiles->count(); ++row)
            if (PairAt(row) == pair) {
                // takeItem hands the entry over to the caller, so it has to be deleted here. The
                // loop must stop afterwards, as the rows have moved up.
                delete lbTargetFiles->takeItem(row);
                break;
            }
    };
    // Also shows progress in the application name: with 4 pairs, position 1 gives 100 / 4 * 1, so
    // the title is followed by 25%.
    hooks.Step = [this](int position) {
        pbProgress->setValue(position);
        QApplication::setApplicationDisplayName(
            QStringLiteral("%1 %2%").arg(FTitle).arg(qRound(100.0 / pbProgress->maximum() * position)));
    };
    hooks.Pump = [] { QCoreApplication::processEvents(); };
    hooks.Cancel = &SyncCancelled;
    WriteSyncPairs(work, FAllImages, FLog, hooks);
    pbProgress->hide();
    QApplication::setApplicationDisplayName(FTitle);
    Syncing = false;
    // Entries still listed were not reported through Done; their colours are worked out anew, as
    // their targets may have changed.
    PaintTargets();
    UpdateButtons();
    SetWaitCursor(false);
    if (FLog.GetProblemCount() > 0 && ShowReport)
        ShowReport(*this);
    // Also reached after a cancelled run, so the first dialog then stores its options as after a
    // full one.
    done(QDialog::Accepted);
}

void TfrmSyncFiles2::btnCancelClick()
{
    if (Syncing)
        SyncCancelled = true;
    else
        done(QDialog::Rejected);
}

// Target paths are shortened in the middle to fit the width, so the list is repainted whenever the
// dialog's size changes.
void TfrmSyncFiles2::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    lbTargetFiles->viewport()->update();
}
