// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small dialogs of a GPS synchronisation: the summary after each
// preview, the report of its rows grouped by track, and the progress window
// that reads a folder of track files.

#include "geodata/TrackMatching.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TGpsTracks;

using TDialogRunner = std::function<int(QDialog &)>;

class TfrmSyncGpsInfo : public QDialog {
    Q_OBJECT
public:
    TfrmSyncGpsInfo(QWidget *owner, const TGpsSyncItems &rows);

    QLabel *lblInfo = nullptr;
    QCheckBox *cbtnShowTracks = nullptr;
    QPushButton *btnYes = nullptr, *btnNo = nullptr, *btnCancel = nullptr, *btnShowReport = nullptr;
    // Opens the report (modal); replaceable for tests.
    TDialogRunner ReportRunner;

private:
    const TGpsSyncItems &FRows;
};

// The summary: Yes 6, No 7 or Cancel 2. ShowTracks is the check box's start
// and, on Yes, its end state. Runner shows the dialog (exec when empty).
int ShowSyncGpsInfo(QWidget *window, const TGpsSyncItems &rows, bool &showTracks, const TDialogRunner &runner = {});

class TfrmSyncGPSReport : public QDialog {
    Q_OBJECT
public:
    TfrmSyncGPSReport(QWidget *owner, const TGpsSyncItems &rows);
    void FillList();

    QCheckBox *cbtnShowFailedImagesOnly = nullptr;
    QTreeWidget *lvReport = nullptr;

private:
    const TGpsSyncItems &FRows;
};

// The texts of the report's eight columns for one row.
[[nodiscard]] QStringList SyncReportColumns(const TGpsSyncItem &row);

class TfrmAddTracksFromDirProgress : public QDialog {
    Q_OBJECT
public:
    TfrmAddTracksFromDirProgress(QWidget *owner, TGpsTracks &tracks, const QString &folder);
    ~TfrmAddTracksFromDirProgress() override;

    // Reads the folder; OK when read to the end, Cancel when cancelled.
    void ReadFolder();
    void OnTracksProgress(const QString &file, int position, int count);

    QLabel *lblInfo = nullptr;
    QProgressBar *pbProgress = nullptr;
    QPushButton *btnCancel = nullptr;
    bool Cancelled = false;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TGpsTracks &FTracks;
    QString FFolder;
    QString FSavedTitle;
    bool FStarted = false;
};
