// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The upload dialog of the first service: an optional album with a
// description, four privacy levels, ten steps of the run's bar per image.
#include "community/ui/ufrmUploadCommunity.h"

class QPlainTextEdit;
namespace Ui {
class TfrmUploadWuro;
}

class TfrmUploadWuro : public TfrmUploadCommunity {
    Q_OBJECT
public:
    // The records stay the caller's; the HTTP clients come from the factory
    // (the program's own without one).
    TfrmUploadWuro(QWidget *owner, TImageDataLogItems *log, TSettings &settings, const QList<TimageData *> &images,
                   THttpClientFactory httpFactory = {});
    ~TfrmUploadWuro() override;

    void SetTexts() override;
    void ShowLastError() override;

    QPlainTextEdit *edAlbumDescription = nullptr;

protected:
    [[nodiscard]] QString AlbumDescription() const override;
    void SetAlbumDescription(const QString &text) override;
    [[nodiscard]] QWidget *AlbumDescriptionControl() const override;
    [[nodiscard]] int ChosenPrivacy() const override;
    void SetPrivacy(int privacy) override;
    void LoadAlbumFromSettings() override;
    [[nodiscard]] bool ConfirmAlbum(QString &albumName) override;
    void PrepareProgress() override;
    void WorkBegin(qint64 byteCount) override;
    void Work(qint64 position) override;
    void ImageDone() override;
    void StoreServiceSettings(TImageCommunitySettings &stored) override;
    [[nodiscard]] QString VisitQuestion() const override;
    [[nodiscard]] QString PageAfterRun() const override;

private:
    // Per image of the run: its file's size, then its upload's byte count.
    QList<qint64> FByteCounts;
    std::unique_ptr<Ui::TfrmUploadWuro> FAlbumUi;
};
