// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SyncGpsDialogs.h"

#include "dialogs/SyncGpsRules.h"
#include "foundation/Translation.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackLoading.h"
#include "platform/DateTime.h"
#include "settings/Settings.h"
#include "views/ImageView.h"
#include "views/ImageViewWidget.h"
#include "views/ImageViewRules.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

// Takes the user through matching photos with GPS tracks: reading a folder of tracks, confirming
// the outcome, listing it per image and previewing photos. ShowSyncGpsInfo runs the question
// dialog, whose report button opens the report on the same rows. The track reader starts itself
// once shown, works on the GUI thread and shares its cancel flag with the TGpsTracks object, so
// progress calls must keep the events flowing. The preview loads a photo only while visible and
// hands the move buttons to its OnMove callback.
TfrmSyncGpsInfo::TfrmSyncGpsInfo(QWidget *owner, const TGpsSyncItems &rows) : QDialog(owner), FRows(rows)
{
    setObjectName(QStringLiteral("frmSyncGpsInfo"));
    setWindowTitle(GetText("Synchronize with GPS Data Files"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto *right = new QVBoxLayout;
    lblInfo = new QLabel(SyncSummaryText(rows.GetAssignedCount(), rows.GetCount()).replace(QLatin1String("\r\n"),
                                                                                            QLatin1String("\n")),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    right->addWidget(lblInfo);
    right->addSpacing(12);
    cbtnShowTracks = new QCheckBox(GetText("Show Synchronized Tracks in Map"), this);
    cbtnShowTracks->setObjectName(QStringLiteral("cbtnShowTracks"));
    right->addWidget(cbtnShowTracks);
    top->addLayout(right, 1);
    outer->addLayout(top);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnYes = new QPushButton(GetText("&Yes"), this);
    btnNo = new QPushButton(GetText("&No"), this);
    btnCancel = new QPushButton(GetText("Cancel"), this);
    btnShowReport = new QPushButton(GetText("Report") + QStringLiteral("..."), this);
    btnShowReport->setObjectName(QStringLiteral("btnShowReport"));
    for (QPushButton *b : {btnYes, btnNo, btnCancel, btnShowReport})
        buttons->addWidget(b);
    buttons->addStretch();
    outer->addLayout(buttons);
    btnYes->setDefault(true);
    // No position at all: only trying again or giving up make sense.
    btnCancel->setVisible(rows.GetAssignedCount() > 0);
    // The codes 6, 7 and 2 are what ShowSyncGpsInfo passes on for Yes, No and Cancel, so the two
    // places must change together.
    connect(btnYes, &QPushButton::clicked, this, [this] { done(6); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(7); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnShowReport, &QPushButton::clicked, this, [this] {
        // The report lives on the stack and is gone when this handler returns, so a ReportRunner
        // must finish with it before returning and must not keep the reference.
        TfrmSyncGPSReport report(this, FRows);
        if (ReportRunner)
            ReportRunner(report);
        else
            report.exec();
    });
}

// Runs the question modally, or through the runner if one is given, and returns 6, 7 or 2.
// showTracks is both input and output: it sets the check box and takes the new state on Yes alone,
// so No or Cancel leaves the caller's choice as it was.
int ShowSyncGpsInfo(QWidget *window, const TGpsSyncItems &rows, bool &showTracks, const TDialogRunner &runner)
{
    TfrmSyncGpsInfo dialog(window, rows);
    dialog.cbtnShowTracks->setChecked(showTracks);
    int result = runner ? runner(dialog) : dialog.exec();
    // Escape or the window's close button ends a QDialog with 0, which counts as Cancel here, as
    // does any other code a runner returns.
    if (result != 6 && result != 7)
        result = 2;
    if (result == 6)
        showTracks = dialog.cbtnShowTracks->isChecked();
    return result;
}

// Builds the cells of one report row. Their order and number must match the headers set in the
// TfrmSyncGPSReport constructor, the start widths in FitColumns and the column numbers used in
// FillList.
QStringList SyncReportColumns(const TGpsSyncItem &row)
{
    QString taken = platform::DateTimeToStr(row.TakenDate);
    // The offset is a fraction of a day: -0.0625 is one and a half hours and appends "-" and
    // 01:30. The sign is added by hand because the time is formatted from the absolute value. An
    // offset of a whole day or more is left out, as hours and minutes could not show it.
    if (std::abs(row.ImageOffset) < 1)
        taken += (row.ImageOffset < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                 platform::FormatDateTime(QStringLiteral("hh:nn"), std::abs(row.ImageOffset));
    return {QFileInfo(row.FileName).fileName(),
            taken,
            SyncCorrectionText(row),
            platform::DateTimeToStr(row.UtcTime),
            QString::fromUtf8(row.ZoneIdUsed),
            QStringLiteral("%1/%2").arg(row.PointIndex + 1).arg(row.TrackPointCount),
            platform::DateTimeToStr(row.PointTime),
            FormatSyncOffset(row.TimeDifference)};
}

TfrmSyncGPSReport::TfrmSyncGPSReport(QWidget *owner, const TGpsSyncItems &rows) : QDialog(owner), FRows(rows)
{
    setObjectName(QStringLiteral("frmSyncGPSReport"));
    setWindowTitle(GetText("GPS Synchronization Report"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    lvReport = new QTreeWidget(this);
    lvReport->setObjectName(QStringLiteral("lvReport"));
    const char *headers[] = {"Image File",    "Taken Date",        "Corrections (Time Zone, Manual)",
                             "Taken Date Corrected", "Time Zone ID", "Track Point Index",
                             "Track Point Date/Time [UTC]", "Time Difference"};
    QStringList labels;
    for (const char *h : headers)
        labels << GetText(h);
    lvReport->setHeaderLabels(labels);
    // FitColumns shares out the free width itself; a stretching last section would override its
    // result.
    lvReport->header()->setStretchLastSection(false);
    lvReport->setRootIsDecorated(false);
    // The viewport is watched rather than the dialog because its width is what the columns have to
    // fill, and it also changes when a vertical scroll bar comes or goes.
    lvReport->viewport()->installEventFilter(this);
    layout->addWidget(lvReport, 1);
    auto *bottom = new QHBoxLayout;
    cbtnShowFailedImagesOnly = new QCheckBox(GetText("Show Failed Images Only"), this);
    cbtnShowFailedImagesOnly->setObjectName(QStringLiteral("cbtnShowFailedImagesOnly"));
    bottom->addWidget(cbtnShowFailedImagesOnly);
    bottom->addStretch();
    auto *ok = new QPushButton(GetText("Ok"), this);
    bottom->addWidget(ok);
    layout->addLayout(bottom);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cbtnShowFailedImagesOnly, &QCheckBox::toggled, this, &TfrmSyncGPSReport::FillList);
    resize(1000, 420);
    // The toggled signal fires only on a change, so the first filling has to be called directly.
    FillList();
    // Wide enough for the columns' texts, as far as the screen allows.
    int columns = 0;
    for (int column = 0; column < lvReport->columnCount(); ++column)
        columns += lvReport->columnWidth(column);
    const int frame = width() - lvReport->viewport()->width();
    const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().width() * 9 / 10 : 1000;
    // The upper limit is never below 1000, since std::clamp needs its low bound to be no greater
    // than the high one. A screen with 1920 usable pixels allows 1728; one with 1024 would give
    // 921, so the width stays at 1000.
    resize(std::clamp(columns + frame, 1000, std::max(1000, available)), 420);
}

// The filter only listens: it passes the event on, so the tree still handles its own resize.
bool TfrmSyncGPSReport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvReport->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    return QDialog::eventFilter(watched, event);
}

// Works in two passes: first the width each column needs, which is the largest of its start width,
// its header and its widest cell, then the free width shared in proportion to those needs. It runs
// after each filling and each resize of the viewport.
void TfrmSyncGPSReport::FitColumns()
{
    // The widths the columns start from.
    static constexpr int ReportColumnWidths[] = {125, 80, 80, 135, 100, 100, 130, 120};
    constexpr int columns = int(std::size(ReportColumnWidths));
    QHeaderView *header = lvReport->header();
    // The cell's margins around its text, as the style draws them.
    const int margin = 2 * (lvReport->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lvReport) + 1) + 8;
    std::array<int, columns> needed{};
    int total = 0;
    for (int column = 0; column < columns; ++column) {
        needed[size_t(column)] = std::max(ReportColumnWidths[column], header->sectionSizeHint(column));
        for (int i = 0; i < lvReport->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = lvReport->topLevelItem(i);
            // A group caption spans the whole row: it widens no column.
            if (item->isFirstColumnSpanned())
                continue;
            // Measured in the item's own font, because FillList makes the last cell of a failed
            // row bold and thus wider.
            const int text = QFontMetrics(item->font(column)).horizontalAdvance(item->text(column));
            needed[size_t(column)] = std::max(needed[size_t(column)], text + margin);
        }
        total += needed[size_t(column)];
    }
    // When the columns need more than the viewport has, nothing is shared out and they keep their
    // needed widths, leaving the rest to horizontal scrolling.
    const int spare = std::max(0, lvReport->viewport()->width() - total);
    int given = 0;
    for (int column = 0; column < columns; ++column) {
        // Multiplied in 64 bits so that the product cannot overflow; total is above 0 because the
        // start widths are. With only the start widths needed (870 in all) and a viewport of 1000,
        // 130 are spare and the first column gets 125 + 130 * 125 / 870 = 143.
        int width = needed[size_t(column)] + int(qint64(spare) * needed[size_t(column)] / total);
        // Rounding down leaves some pixels over, and the last column takes them so that the sum
        // fits exactly. In the same example the first seven columns take 107 of the 130, and the
        // last grows by 23 to 143.
        if (column == columns - 1)
            width = needed[size_t(column)] + spare - given;
        given += width - needed[size_t(column)];
        header->resizeSection(column, width);
    }
}

// Rebuilds the whole list. Captions and image rows are siblings at the top level, which is why
// FitColumns finds all of them with one plain loop. The failed-only choice drops groups without a
// failed image first, then the assigned rows of the groups that remain.
void TfrmSyncGPSReport::FillList()
{
    lvReport->clear();
    const bool failedOnly = cbtnShowFailedImagesOnly->isChecked();
    for (int group = 0; group < FRows.GetGroupCount(); ++group) {
        if (failedOnly && !FRows.GroupHasUnassigned(group))
            continue;
        const TGpsSyncItem *first = FRows.GetGroupItem(group, 0);
        auto *header = new QTreeWidgetItem(lvReport, {first ? SyncGroupCaption(*first) : QString()});
        // Spanning is a setting of the view, so it takes effect only on an item already in the
        // tree; the constructor call above has put it there.
        header->setFirstColumnSpanned(true);
        QFont bold = header->font(0);
        bold.setBold(true);
        header->setFont(0, bold);
        // Enabled but not selectable, so a caption cannot be picked like an image row.
        header->setFlags(Qt::ItemIsEnabled);
        for (int i = 0; i < FRows.GetGroupItemCount(group); ++i) {
            const TGpsSyncItem *row = FRows.GetGroupItem(group, i);
            if (!row || (failedOnly && row->Assigned))
                continue;
            auto *item = new QTreeWidgetItem(lvReport, SyncReportColumns(*row));
            if (!row->Assigned) {
                // All eight cells turn red; the time difference in column 7 is also made bold.
                for (int column = 0; column < 8; ++column)
                    item->setForeground(column, QColor(Qt::red));
                QFont font = item->font(7);
                font.setBold(true);
                item->setFont(7, font);
            }
        }
    }
    // New texts change the needed widths without any resize event, so the columns must be fitted
    // here as well.
    FitColumns();
}

// Only prepares the dialog; reading starts from showEvent. The application's display name is kept
// first because the progress handler overwrites it and the destructor puts it back.
TfrmAddTracksFromDirProgress::TfrmAddTracksFromDirProgress(QWidget *owner, TGpsTracks &tracks,
                                                           const QString &folder)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FTracks(tracks), FFolder(folder),
      FSavedTitle(QApplication::applicationDisplayName())
{
    setObjectName(QStringLiteral("frmAddTracksFromDirProgress"));
    setWindowTitle(GetText("Reading Track Data..."));
    auto *layout = new QVBoxLayout(this);
    lblInfo = new QLabel(this);
    lblInfo->setTextFormat(Qt::PlainText); // file names
    lblInfo->setMinimumWidth(360);
    pbProgress = new QProgressBar(this);
    pbProgress->setFormat(QStringLiteral("%p%"));
    pbProgress->setValue(0);
    btnCancel = new QPushButton(GetText("Cancel"), this);
    layout->addWidget(lblInfo);
    layout->addWidget(pbProgress);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    // Only raises the flag. The dialog stays open until AddTracksFromDirectory has returned, and
    // ReadFolder then closes it with the matching result.
    connect(btnCancel, &QPushButton::clicked, this, [this] { Cancelled = true; });
    connect(pbProgress, &QProgressBar::valueChanged, this, [this](int position) {
        // Repeats the progress in the application's display name: value 2 of 8 adds "25%". The
        // checks for 0 avoid a division by zero and bring back the plain name before the first
        // file.
        const int max = pbProgress->maximum();
        QApplication::setApplicationDisplayName(position <= 0 || max <= 0
                                                    ? FSavedTitle
                                                    : QStringLiteral("%1 %2%").arg(FSavedTitle).arg(
                                                          int(100.0 / max * position)));
    });
}

TfrmAddTracksFromDirProgress::~TfrmAddTracksFromDirProgress()
{
    QApplication::setApplicationDisplayName(FSavedTitle);
    // Cancelled dies with this dialog, so the tracks must not keep a pointer to it. A flag set by
    // someone else is left alone.
    if (FTracks.CancelFlag == &Cancelled)
        FTracks.CancelFlag = nullptr;
}

void TfrmAddTracksFromDirProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can get several show events, but the folder must be read only once. The short delay
    // lets the window appear before the reading occupies the GUI thread.
    if (!FStarted) {
        FStarted = true;
        QTimer::singleShot(10, this, &TfrmAddTracksFromDirProgress::ReadFolder);
    }
}

void TfrmAddTracksFromDirProgress::ReadFolder()
{
    // Set here too, so that calling this method before the dialog is shown does not lead to a
    // second reading from showEvent.
    FStarted = true;
    // The tracks object outlives this dialog, so its cancel flag and progress callback are
    // borrowed for the reading and given back afterwards. Both would otherwise point into a
    // destroyed dialog.
    bool *savedFlag = FTracks.CancelFlag;
    auto savedProgress = FTracks.OnFileProgress;
    FTracks.CancelFlag = &Cancelled;
    FTracks.OnFileProgress = [this](const QString &file, int position, int count) {
        OnTracksProgress(file, position, count);
    };
    AddTracksFromDirectory(FTracks, FFolder, nullptr, false, QString(), true);
    FTracks.CancelFlag = savedFlag;
    FTracks.OnFileProgress = savedProgress;
    done(Cancelled ? QDialog::Rejected : QDialog::Accepted);
}

// The bar counts the calls instead of using the position passed in, so it moves one step per call.
// Setting the value also updates the display name through the valueChanged handler.
void TfrmAddTracksFromDirProgress::OnTracksProgress(const QString &file, int position, int count)
{
    (void)position;
    pbProgress->setMaximum(count);
    pbProgress->setValue(pbProgress->value() + 1);
    lblInfo->setText(lblInfo->fontMetrics().elidedText(file, Qt::ElideMiddle, lblInfo->width()));
    // Reading blocks the normal event loop. Without this call neither the repaint nor a click on
    // Cancel would be handled until the end.
    QApplication::processEvents();
}

// --- The photo preview ---------------------------------------------------------

TSyncGpsPreview::TSyncGpsPreview(QWidget *parent, TSettings *settings) : QWidget(parent), FSettings(settings)
{
    setObjectName(QStringLiteral("SyncGpsPreview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    tbPreview = new QToolBar(this);
    tbPreview->setObjectName(QStringLiteral("tbPreview"));
    tbPreview->setIconSize(QSize(16, 16));
    layout->addWidget(tbPreview);
    pnlPreview = new QWidget(this);
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
    pnlPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pnlPreview->setMinimumSize(240, 160);
    layout->addWidget(pnlPreview, 1);
    lblImageInfo = new QLabel(this);
    lblImageInfo->setObjectName(QStringLiteral("lblImageInfo"));
    layout->addWidget(lblImageInfo);

    FView = new TImageView(this);
    FView->SetParentPanel(pnlPreview);
    FView->SetRawLoadMode(rlmEmbeddedPreview);
    FView->SetTransitionEffect(0);
    FView->TransitionDuration = 0;
    // Settings are optional. They must reach the view before the actions are made, because the
    // fit, automatic and center actions take their first check marks from the view.
    if (FSettings) {
        TSettings &s = *FSettings;
        FView->SetFitMode(uint8_t(s.SyncPreviewFitMode));
        FView->SetAutoFit(s.SyncPreviewAutoFit);
        FView->SetAutoCenter(s.SyncPreviewAutoCenter);
    }
    // Installed after FView exists, since the filter calls it on each resize of the panel.
    pnlPreview->installEventFilter(this);

    QStyle *style = QApplication::style();
    const auto add = [this](const QString &caption, const QString &hint, const QIcon &icon, bool checkable = false) {
        QAction *action = tbPreview->addAction(icon, caption);
        action->setToolTip(hint);
        action->setCheckable(checkable);
        return action;
    };
    // Each entry names the member that receives its action. The position in the table is the
    // number OnMove gets: 0 first, 1 previous, 2 next, 3 last.
    const struct {
        QAction **Action;
        const char *Hint;
        QStyle::StandardPixmap Icon;
        QKeySequence Keys;
    } moves[] = {{&acFirst, "Goto first image", QStyle::SP_MediaSkipBackward, QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Home)},
                 {&acPrior, "Goto previous image", QStyle::SP_MediaSeekBackward, QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Left)},
                 {&acNext, "Goto next image", QStyle::SP_MediaSeekForward, QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Right)},
                 {&acLast, "Goto last image", QStyle::SP_MediaSkipForward, QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_End)}};
    for (int move = 0; move < 4; ++move) {
        QAction *action = add(GetText(moves[move].Hint), GetText(moves[move].Hint), style->standardIcon(moves[move].Icon));
        action->setShortcut(moves[move].Keys);
        // The keys work while the focus is anywhere in the same window, not just inside the
        // preview.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, move] {
            if (OnMove)
                OnMove(move);
        });
        *moves[move].Action = action;
    }
    tbPreview->addSeparator();
    acFit = add(GetText("Fit"), GetText("Fit image"), style->standardIcon(QStyle::SP_TitleBarMaxButton));
    connect(acFit, &QAction::triggered, this, [this] { FView->Fit(); });
    auto *fitMenu = new QMenu(this);
    auto *fitGroup = new QActionGroup(this);
    const char *fitCaptions[] = {"Width and Height", "Width", "Height", "Width or Height"};
    const char *fitHints[] = {"Fit image to width and height", "Fit image to width", "Fit image to height",
                              "Fit image to width or height"};
    // The loop index is itself the fit mode given to the view, so the order of captions and hints
    // must follow the mode numbers.
    for (int mode = 0; mode < 4; ++mode) {
        QAction *action = fitMenu->addAction(GetText(fitCaptions[mode]));
        action->setToolTip(GetText(fitHints[mode]));
        action->setCheckable(true);
        action->setActionGroup(fitGroup);
        action->setChecked(FView->FitMode() == mode);
        connect(action, &QAction::triggered, this, [this, mode] { FView->SetFitMode(uint8_t(mode)); });
        acFitMode[mode] = action;
    }
    acFit->setMenu(fitMenu);
    acAutoFit = add(GetText("Fit Automatically"), GetText("Fit images automatically"),
                    style->standardIcon(QStyle::SP_FileDialogContentsView), true);
    acAutoFit->setChecked(FView->AutoFit());
    // The triggered signal comes from the user's action and not from setChecked, so setting the
    // initial mark does not write back to the view.
    connect(acAutoFit, &QAction::triggered, this, [this](bool on) { FView->SetAutoFit(on); });
    acZoom100 = add(QStringLiteral("100%"), GetText("Show image in original size"),
                    style->standardIcon(QStyle::SP_FileDialogDetailedView));
    connect(acZoom100, &QAction::triggered, this, [this] { FView->SetZoom(100); });
    auto *zoomMenu = new QMenu(this);
    // Filled anew at each opening, because fitting or other zoom commands may have changed the
    // zoom since. A zoom between two steps leaves all entries unchecked.
    connect(zoomMenu, &QMenu::aboutToShow, this, [this, zoomMenu] {
        zoomMenu->clear();
        for (int step = 0; step <= 22; ++step) {
            const int percent = GetZoomStepPercent(step);
            QAction *entry = zoomMenu->addAction(QStringLiteral("%1%").arg(percent));
            entry->setCheckable(true);
            entry->setChecked(FView->GetZoom() == percent);
            connect(entry, &QAction::triggered, this, [this, percent] { FView->SetZoom(percent); });
        }
    });
    acZoom100->setMenu(zoomMenu);
    acCenter = add(GetText("Center"), GetText("Center image automatically"),
                   style->standardIcon(QStyle::SP_DialogResetButton), true);
    acCenter->setChecked(FView->AutoCenter());
    connect(acCenter, &QAction::triggered, this, [this](bool on) { FView->SetAutoCenter(on); });
    // No image yet, so all four move buttons start disabled.
    SetPosition(-1, 0);
}

TSyncGpsPreview::~TSyncGpsPreview() = default;

void TSyncGpsPreview::ShowFile(const QString &fileName, int index, int count, TDateTime taken)
{
    FFileName = fileName;
    // A hidden preview only remembers the name, which saves loading photos nobody sees; showEvent
    // catches up later. The info line and the buttons are updated in either case.
    if (isVisible())
        FView->ShowImage(fileName, QString(), 0);
    lblImageInfo->setText(QStringLiteral("%1/%2 %3").arg(index + 1).arg(count).arg(platform::DateTimeToStr(taken)));
    SetPosition(index, count);
}

// The index counts from 0, and -1 stands for no image. Of 3 images, index 0 enables next and last,
// index 1 all four, index 2 first and previous.
void TSyncGpsPreview::SetPosition(int index, int count)
{
    acFirst->setEnabled(index > 0);
    acPrior->setEnabled(index > 0);
    acNext->setEnabled(index >= 0 && index < count - 1);
    acLast->setEnabled(index >= 0 && index < count - 1);
}

bool TSyncGpsPreview::IsEmpty() const
{
    return FFileName.isEmpty();
}

void TSyncGpsPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loads the file remembered while hidden, but not one the view already holds, so showing the
    // preview again does not load it twice.
    if (!FFileName.isEmpty() && FView->CurrentFileName() != FFileName)
        FView->ShowImage(FFileName, QString(), 0);
}

// Counterpart of the settings read in the constructor. The destructor stores nothing, so the owner
// has to call this while the preview still exists to keep the user's choices.
void TSyncGpsPreview::StoreSettings() const
{
    if (!FSettings)
        return;
    TSettings &s = *FSettings;
    s.SyncPreviewFitMode = FView->FitMode();
    s.SyncPreviewAutoFit = FView->AutoFit();
    s.SyncPreviewAutoCenter = FView->AutoCenter();
}

bool TSyncGpsPreview::eventFilter(QObject *watched, QEvent *event)
{
    // The view does not follow its panel through a layout here, so each resize is passed on by
    // hand.
    if (watched == pnlPreview && event->type() == QEvent::Resize)
        FView->AdjustToParent();
    return QWidget::eventFilter(watched, event);
}
