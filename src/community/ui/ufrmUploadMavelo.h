// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The upload dialog of the second service: a required album, public or
// private, up to three categories, and a run's bar that counts the
// kilobytes of the images' files.
#include "community/UploadRules.h"
#include "community/ui/ufrmUploadCommunity.h"

class QGroupBox;
class QListWidget;
class QListWidgetItem;
namespace Ui {
class TfrmUploadMavelo;
}

class TfrmUploadMavelo : public TfrmUploadCommunity {
    Q_OBJECT
public:
    // Loads the service's categories and, for an album name taken from the
    // settings, signs in to show that album: a network failure leaves the
    // constructor as its exception.
    TfrmUploadMavelo(QWidget *owner, TImageDataLogItems *log, TSettings &settings, const QList<TimageData *> &images,
                     THttpClientFactory httpFactory = {});
    ~TfrmUploadMavelo() override;

    void SetTexts() override;
    void ShowLastError() override;
    // A fourth checked category is unchecked again, with a message.
    void lbCategoryClickCheck(QListWidgetItem *item);

    QGroupBox *grpAlbum = nullptr;
    QLineEdit *edAlbumDescription = nullptr;
    QComboBox *coAlbumPrivacy = nullptr;
    QLabel *lblCategory = nullptr;
    QListWidget *lbCategory = nullptr;

protected:
    [[nodiscard]] QString AlbumDescription() const override;
    void SetAlbumDescription(const QString &text) override;
    [[nodiscard]] QWidget *AlbumDescriptionControl() const override;
    [[nodiscard]] int ChosenPrivacy() const override;
    void SetPrivacy(int privacy) override;
    [[nodiscard]] QString CategoriesText() const override;
    void LoadAlbumFromSettings() override;
    [[nodiscard]] bool CheckBeforeSignIn() override;
    [[nodiscard]] bool ConfirmAlbum(QString &albumName) override;
    void TakeAlbum(const TImageCommunityAlbum &album) override;
    void PrepareProgress() override;
    void WorkBegin(qint64 byteCount) override;
    void Work(qint64 position) override;
    void ImageDone() override;
    [[nodiscard]] QString VisitQuestion() const override;
    [[nodiscard]] QString PageAfterRun() const override;
    [[nodiscard]] bool DescriptionNeedsAlbum() const override { return false; }
    void ApplyControlStates(const TUploadControlStates &states) override;

private:
    void ShowPresetAlbum();

    TMaveloProgress FProgress;
    std::unique_ptr<Ui::TfrmUploadMavelo> FAlbumUi;
};
