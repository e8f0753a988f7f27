// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the upload dialogs of both services share: the account, the method,
// the album questions, the run with its progress, conflicts and errors, and
// the summary when the dialog closes. Each service adds its album part and
// its own texts, progress arithmetic and error messages.
//
// The dialog owns its client, its service settings and its copy of the image
// list; the records are the caller's. It cannot close while a run is under
// way: a close then cancels the run and the dialog closes when it has ended.
#include "community/ImageCommunity.h"
#include "community/UploadRules.h"
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TCaptionProgressBar;
class TClickLabel;
class TCommunityImageView;
class TImageCommunitySettings;
class TImageDataLogItems;
class TSettings;
class TimageData;
namespace Ui {
class TfrmUploadCommunity;
}

// Opens a dialog modally and returns its result; tests script it.
using TUploadDialogRunner = std::function<int(QDialog &dialog)>;

class TfrmUploadCommunity : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    ~TfrmUploadCommunity() override;

    // The texts both services share; each adds its own.
    void SetTexts() override;
    // The main window's handler for records a run changed.
    void SetOnImageDataChanged(std::function<void(TimageData *image)> handler);

    [[nodiscard]] TImageCommunity &Client() const { return *FClient; }
    [[nodiscard]] TImageCommunitySettings &CommunitySettings() const { return *FCommunitySettings; }
    // The images still to process: all at first, fewer after a run that stopped.
    [[nodiscard]] const QList<TimageData *> &RunImages() const { return FRunImages; }
    // Opens the conflict and album dialogs; exec when empty.
    TUploadDialogRunner DialogRunner;

    // --- Handlers ------------------------------------------------------------------
    void btnOkClick();
    void btnCancelUploadClick();
    void edAlbumNameSubEditButton0Click();
    void Image1Click();
    void lblCreateAccountLinkClick();
    void UpdateControls();
    virtual void ShowLastError() = 0;
    // Idle: the account, method and album; running: the preview, the bars
    // and the cancel button as well.
    void SetIdleLayout();
    void SetRunningLayout();

    QLabel *lblUsername = nullptr;
    QLineEdit *edUsername = nullptr;
    QLabel *lblPassword = nullptr;
    QLineEdit *edPassword = nullptr;
    QCheckBox *cbtnRememberLoginData = nullptr;
    TClickLabel *lblCreateAccountLink = nullptr;
    QGroupBox *grpSyncType = nullptr;
    QRadioButton *rbtnUploadImages = nullptr;
    QLabel *lblUploadImagesInfo = nullptr;
    QRadioButton *rbtnSynchronizeDataOnly = nullptr;
    QLabel *lblSynchronizeDataOnlyInfo = nullptr;
    QWidget *pnlAlbum = nullptr;
    QGroupBox *grpImgPreview = nullptr;
    TCommunityImageView *imgPreviewX = nullptr;
    TCaptionProgressBar *pbAllFiles = nullptr;
    TCaptionProgressBar *pbFile = nullptr;
    QPushButton *btnCancelUpload = nullptr;
    TClickLabel *Image1 = nullptr;
    QFrame *Shape1 = nullptr;
    // The service's album controls, set by the derived dialog.
    QLabel *lblAlbumName = nullptr;
    QLineEdit *edAlbumName = nullptr;
    QToolButton *btnAlbumName = nullptr;
    QLabel *lblAlbumDescription = nullptr;
    QLabel *lblPrivacy = nullptr;
    QComboBox *coPrivacy = nullptr;

protected:
    TfrmUploadCommunity(QWidget *owner, TSettings &settings, const QString &section, const QList<TimageData *> &images,
                        std::unique_ptr<TImageCommunity> client);

    // The derived dialog calls it once its album part is set up.
    void FormCreate();
    // Stops a run and forgets the client's handlers; every derived
    // destructor calls it first, while its own parts still exist.
    void StopClient();

    // Closing while a run is under way cancels it instead; the summary
    // comes whenever the dialog closes.
    void done(int result) override;
    // Escape cancels a run under way rather than the dialog.
    void keyPressEvent(QKeyEvent *event) override;

    // --- What each service does its own way -------------------------------------------
    [[nodiscard]] virtual QString AlbumDescription() const = 0;
    virtual void SetAlbumDescription(const QString &text) = 0;
    [[nodiscard]] virtual int ChosenPrivacy() const = 0;
    virtual void SetPrivacy(int privacy) = 0;
    [[nodiscard]] virtual QString CategoriesText() const { return {}; }
    // The album name and description the dialog opens with.
    virtual void LoadAlbumFromSettings() = 0;
    // Checks made before signing in; false stops.
    [[nodiscard]] virtual bool CheckBeforeSignIn() { return true; }
    // Asks what the album needs; false stops. May clear the album name.
    [[nodiscard]] virtual bool ConfirmAlbum(QString &albumName) = 0;
    // Takes over an album chosen from the list.
    virtual void TakeAlbum(const TImageCommunityAlbum &album);
    virtual void PrepareProgress() = 0;
    virtual void WorkBegin(qint64 byteCount) = 0;
    virtual void Work(qint64 position) = 0;
    virtual void ImageDone() = 0;
    // What this service stores beyond the account, album name, privacy and method.
    virtual void StoreServiceSettings(TImageCommunitySettings &) {}
    [[nodiscard]] virtual QString VisitQuestion() const = 0;
    [[nodiscard]] virtual QString PageAfterRun() const = 0;
    [[nodiscard]] virtual bool DescriptionNeedsAlbum() const { return true; }
    [[nodiscard]] virtual QWidget *AlbumDescriptionControl() const = 0;
    // Enables the service's own controls.
    virtual void ApplyControlStates(const TUploadControlStates &) {}

    // Signs in with the account of the edits under the wait cursor; shows
    // the refusal or the connection failure and answers false.
    bool SignIn();
    // A run's exception as a message (the error log gets any that is no
    // connection failure).
    void ShowRunError(const std::exception_ptr &error);
    void ShowError(const QString &message);
    int RunDialog(QDialog &dialog);

    TSettings &FSettings;
    std::unique_ptr<TImageCommunitySettings> FCommunitySettings;
    QList<TimageData *> FImages;
    // Declared before the client, which stops its run before the list goes.
    QList<TimageData *> FRunImages;
    std::unique_ptr<TImageCommunity> FClient;
    int FRunCount = 0;
    QString FCurrentName;
    int FIndex = 0;
    QString FApplicationTitle;
    bool FCloseWhenFinished = false;
    bool FRunning = false;
    // Set while the dialog goes: a run's last events change nothing then.
    bool FStopping = false;

private:
    void BindClientEvents();
    void ImageStart(const QString &fileName, int index);
    void Conflict(TImageCommunitySyncData &data, bool &cancel, bool &skip, int imagesLeft);
    void Finished();
    // The settings after a run that processed every image.
    void StoreSettings();
    void ShowSummary(int result);

    std::unique_ptr<Ui::TfrmUploadCommunity> FUi;
};
