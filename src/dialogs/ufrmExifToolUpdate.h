// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ExifTool update: compares the installed ExifTool with the releases of
// the release feed, shows their history, and installs a chosen release into
// the data folder's "tools" folder (ExifToolUpdate.h). The newest release can
// be ignored until a newer one is listed.

#include "imagedata/ExifTool.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QByteArray>
#include <QList>

#include <memory>

class QAction;

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QWidget;

namespace Ui {
class TfrmExifToolUpdate;
}

class TfrmExifToolUpdate : public TfrmLodestampCustomForm
{
    Q_OBJECT

public:
    // Reads the installed version and the feed (fetched anew) at once.
    TfrmExifToolUpdate(QWidget *owner, TExifTool &exifTool, const QString &toolsFolder);
    ~TfrmExifToolUpdate() override;

    void SetTexts() override;
    // Checks the ignore box when the version is the newest release.
    void SetIgnoredVersion(const QByteArray &version);
    // The newest release when the ignore box is checked, else empty.
    [[nodiscard]] QByteArray GetIgnoredVersion() const;

    [[nodiscard]] QByteArray InstalledVersion() const { return FInstalled; }
    [[nodiscard]] const QList<TExifToolVersionItem> &Releases() const { return FReleases; }
    [[nodiscard]] bool DetailsShown() const;
    [[nodiscard]] bool Installing() const { return FInstalling; }

    // Both install buttons; newest: the first release, else the selected one.
    void btnInstallClick(bool newest);
    void acShowDetailsExecute();
    void ListBox1Click();

    // OK, Escape and a successful installation close with 1.
    void reject() override;

    // The controls of the form.
    QLabel *lblExifToolInfo = nullptr;
    QLabel *lblExifToolLink = nullptr;
    QLabel *lblExifToolUpdateInfo = nullptr;
    QCheckBox *cbtnIgnoreCurrentUpdateVersion = nullptr;
    QPushButton *btnInstallCurrentVersion = nullptr;
    QPushButton *btnShowDetails = nullptr;
    QWidget *pnlDetails = nullptr;
    QListWidget *ListBox1 = nullptr;
    QTextBrowser *RichEdit1 = nullptr;
    QPushButton *btnInstall = nullptr;
    QWidget *pnlProgress = nullptr;
    QProgressBar *pbProgress = nullptr;
    QAction *acShowDetails = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::TfrmExifToolUpdate> FUi;
    void ShowDetails(bool show);
    void RefreshHistory();
    void RefreshStates();
    [[nodiscard]] int SelectedIndex() const;

    TExifTool &FExifTool;
    QString FToolsFolder;
    QByteArray FInstalled;
    QByteArray FNewest;
    QList<TExifToolVersionItem> FReleases;
    bool FInstalling = false;
};
