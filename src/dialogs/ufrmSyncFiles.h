// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two dialogs of file synchronisation: the first chooses the folder of
// the target files and the matching rule and finds the pairs, the second
// shows them and writes the sources' data into the chosen targets.

#include "dialogs/FileSync.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeView;
class TImageDataLogItems;
class TSettings;

class TfrmSyncFiles1 : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    TfrmSyncFiles1(QWidget *owner, std::vector<TimageData *> sources, std::vector<TimageData *> allImages,
                   TSettings &settings, TImageDataLogItems &log);
    ~TfrmSyncFiles1() override;
    void SetTexts() override;

    [[nodiscard]] QString SelectedFolder() const;
    void SelectFolder(const QString &folder);
    void UpdateControls();
    void SearchTargets();
    void btnOkClick();
    void btnCancelClick();
    // Escape and the close box: Cancel (which stops a running search).
    void reject() override;
    [[nodiscard]] const TSyncPairs &Pairs() const { return FPairs; }
    // Shows the second dialog; answers its modal result. Tests replace it.
    std::function<int(TfrmSyncFiles1 &self)> RunCopyDialog;

    QLabel *TntLabel1 = nullptr;
    QComboBox *coMRUDirectories = nullptr;
    QTreeView *tvDirectories = nullptr;
    QComboBox *coFileFormats = nullptr;
    QRadioButton *rbtnCompareByFilename = nullptr;
    QRadioButton *rbtnCompareByTakenDate = nullptr;
    QCheckBox *cbtnSameTakenDateOnly = nullptr;
    QCheckBox *cbtnIncludeSubdirectories = nullptr;
    QProgressBar *pbSearch = nullptr;
    bool Searching = false;
    bool SearchCancelled = false;

private:
    void MruSelected(int index);
    void TreeFolderChanged();

    std::vector<TimageData *> FSources, FAllImages;
    TSettings &FSettings;
    TImageDataLogItems &FLog;
    TSyncPairs FPairs;
    QFileSystemModel *FFolders;
    QTimer *FProgress;
};

class TfrmSyncFiles2 : public QDialog {
    Q_OBJECT
public:
    TfrmSyncFiles2(QWidget *owner, const std::vector<TimageData *> &sources, const TSyncPairs &pairs,
                   std::vector<TimageData *> allImages, TSettings &settings, TImageDataLogItems &log);
    ~TfrmSyncFiles2() override;

    void lbSourceFilesClick();
    void lbTargetFilesClick();
    void UpdateButtons();
    // Both save buttons; all: every target, else the selected ones.
    void btnSyncFilesClick(bool all);
    void btnCancelClick();
    // The pair of a target entry.
    [[nodiscard]] TSyncFileInfo *PairAt(int row) const;
    // Shows the save report when the log holds problems. Tests replace it.
    std::function<void(TfrmSyncFiles2 &self)> ShowReport;

    QLabel *lblSourceFiles = nullptr;
    QListWidget *lbSourceFiles = nullptr;
    QLabel *lblTargetFiles = nullptr;
    QListWidget *lbTargetFiles = nullptr;
    QProgressBar *pbProgress = nullptr;
    QPushButton *btnSyncSelectedFiles = nullptr;
    QPushButton *btnSyncAll = nullptr;
    QPushButton *btnCancel = nullptr;
    bool Syncing = false;
    bool SyncCancelled = false;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PaintTargets();

    std::vector<TimageData *> FAllImages;
    TSettings &FSettings;
    TImageDataLogItems &FLog;
    QString FTitle;
};
