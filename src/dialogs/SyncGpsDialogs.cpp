// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SyncGpsDialogs.h"

#include "dialogs/SyncGpsRules.h"
#include "foundation/Translation.h"
#include "geodata/GpsTracks.h"
#include "geodata/TrackLoading.h"
#include "platform/DateTime.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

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
    connect(btnYes, &QPushButton::clicked, this, [this] { done(6); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(7); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnShowReport, &QPushButton::clicked, this, [this] {
        TfrmSyncGPSReport report(this, FRows);
        if (ReportRunner)
            ReportRunner(report);
        else
            report.exec();
    });
}

int ShowSyncGpsInfo(QWidget *window, const TGpsSyncItems &rows, bool &showTracks, const TDialogRunner &runner)
{
    TfrmSyncGpsInfo dialog(window, rows);
    dialog.cbtnShowTracks->setChecked(showTracks);
    int result = runner ? runner(dialog) : dialog.exec();
    if (result != 6 && result != 7)
        result = 2;
    if (result == 6)
        showTracks = dialog.cbtnShowTracks->isChecked();
    return result;
}

QStringList SyncReportColumns(const TGpsSyncItem &row)
{
    QString taken = platform::DateTimeToStr(row.TakenDate);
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
    const int widths[] = {125, 80, 80, 135, 100, 100, 130, 120};
    QStringList labels;
    for (const char *h : headers)
        labels << GetText(h);
    lvReport->setHeaderLabels(labels);
    for (int i = 0; i < 8; ++i)
        lvReport->setColumnWidth(i, widths[i]);
    lvReport->setRootIsDecorated(false);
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
    FillList();
}

void TfrmSyncGPSReport::FillList()
{
    lvReport->clear();
    const bool failedOnly = cbtnShowFailedImagesOnly->isChecked();
    for (int group = 0; group < FRows.GetGroupCount(); ++group) {
        if (failedOnly && !FRows.GroupHasUnassigned(group))
            continue;
        const TGpsSyncItem *first = FRows.GetGroupItem(group, 0);
        auto *header = new QTreeWidgetItem(lvReport, {first ? SyncGroupCaption(*first) : QString()});
        header->setFirstColumnSpanned(true);
        QFont bold = header->font(0);
        bold.setBold(true);
        header->setFont(0, bold);
        header->setFlags(Qt::ItemIsEnabled);
        for (int i = 0; i < FRows.GetGroupItemCount(group); ++i) {
            const TGpsSyncItem *row = FRows.GetGroupItem(group, i);
            if (!row || (failedOnly && row->Assigned))
                continue;
            auto *item = new QTreeWidgetItem(lvReport, SyncReportColumns(*row));
            if (!row->Assigned) {
                for (int column = 0; column < 8; ++column)
                    item->setForeground(column, QColor(Qt::red));
                QFont font = item->font(7);
                font.setBold(true);
                item->setFont(7, font);
            }
        }
    }
}

TfrmAddTracksFromDirProgress::TfrmAddTracksFromDirProgress(QWidget *owner, TGpsTracks &tracks,
                                                           const QString &folder)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FTracks(tracks), FFolder(folder),
      FSavedTitle(QApplication::applicationDisplayName())
{
    setObjectName(QStringLiteral("frmAddTracksFromDirProgress"));
    setWindowTitle(GetText("Reading Track Data..."));
    auto *layout = new QVBoxLayout(this);
    lblInfo = new QLabel(this);
    lblInfo->setMinimumWidth(360);
    pbProgress = new QProgressBar(this);
    pbProgress->setFormat(QStringLiteral("%p%"));
    pbProgress->setValue(0);
    btnCancel = new QPushButton(GetText("Cancel"), this);
    layout->addWidget(lblInfo);
    layout->addWidget(pbProgress);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    connect(btnCancel, &QPushButton::clicked, this, [this] { Cancelled = true; });
    connect(pbProgress, &QProgressBar::valueChanged, this, [this](int position) {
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
    if (FTracks.CancelFlag == &Cancelled)
        FTracks.CancelFlag = nullptr;
}

void TfrmAddTracksFromDirProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!FStarted) {
        FStarted = true;
        QTimer::singleShot(10, this, &TfrmAddTracksFromDirProgress::ReadFolder);
    }
}

void TfrmAddTracksFromDirProgress::ReadFolder()
{
    FStarted = true;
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

void TfrmAddTracksFromDirProgress::OnTracksProgress(const QString &file, int position, int count)
{
    (void)position;
    pbProgress->setMaximum(count);
    pbProgress->setValue(pbProgress->value() + 1);
    lblInfo->setText(lblInfo->fontMetrics().elidedText(file, Qt::ElideMiddle, lblInfo->width()));
    QApplication::processEvents();
}
