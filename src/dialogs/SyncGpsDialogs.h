// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small dialogs of a GPS synchronisation: the summary after each
// preview, the report of its rows grouped by track, and the progress window
// that reads a folder of track files.

#include "dialogs/DialogRunner.h"
#include "geodata/TrackMatching.h"
#include "platform/DateTime.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TGpsTracks;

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
    // Every column at least as wide as its header and its texts (the list
    // scrolls sideways when they do not fit); room to spare is shared out
    // in proportion, so the columns follow the window.
    void FitColumns();

    QCheckBox *cbtnShowFailedImagesOnly = nullptr;
    QTreeWidget *lvReport = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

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

class QAction;
class QToolBar;
class TImageView;
class TSettings;

// The picture of one photo in the synchronisation dialogs, with the buttons
// that move through the photos and fit or zoom it, and a status line. RAW
// files show their embedded preview; pictures change without a transition.
class TSyncGpsPreview : public QWidget {
    Q_OBJECT
public:
    // Fit mode, automatic fit and centring start from the synchronisation's
    // own keys of the settings (may be null) and go back there.
    TSyncGpsPreview(QWidget *parent, TSettings *settings);
    ~TSyncGpsPreview() override;

    // Shows the file (once the preview is visible); the status line says
    // "index+1/count taken".
    void ShowFile(const QString &fileName, int index, int count, TDateTime taken);
    // Enables the moves for a position in a list of that length.
    void SetPosition(int index, int count);
    [[nodiscard]] bool IsEmpty() const;
    // Writes fit mode, automatic fit and centring back into the settings.
    void StoreSettings() const;
    [[nodiscard]] TImageView &View() const { return *FView; }

    // Asked to move: 0 first, 1 previous, 2 next, 3 last.
    std::function<void(int move)> OnMove;

    QToolBar *tbPreview = nullptr;
    QWidget *pnlPreview = nullptr;
    QLabel *lblImageInfo = nullptr;
    QAction *acFirst = nullptr, *acPrior = nullptr, *acNext = nullptr, *acLast = nullptr;
    QAction *acFit = nullptr, *acAutoFit = nullptr, *acZoom100 = nullptr, *acCenter = nullptr;
    QAction *acFitMode[4] = {};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Loads wait until the picture can be seen.
    QString FFileName;
    TSettings *FSettings = nullptr;
    TImageView *FView = nullptr;
};
