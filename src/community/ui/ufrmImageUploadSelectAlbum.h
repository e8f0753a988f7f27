// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choice of a target album among the signed-in account's albums, each
// shown with its photo count and its description below the list.
#include "settings/ui/ufrmLodestampCustomForm.h"

#include <QList>

#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class TImageCommunity;
class TImageCommunityAlbum;
namespace Ui {
class TfrmImageUploadSelectAlbum;
}

class TfrmImageUploadSelectAlbum : public TfrmLodestampCustomForm {
    Q_OBJECT
public:
    // The albums stay the caller's.
    TfrmImageUploadSelectAlbum(QWidget *owner, const QList<const TImageCommunityAlbum *> &albums);
    ~TfrmImageUploadSelectAlbum() override;

    // The albums of the client, in its order.
    [[nodiscard]] static QList<const TImageCommunityAlbum *> AlbumsOf(const TImageCommunity &client);

    void SetTexts() override;
    // Selects the first album of exactly that name; nothing changes when
    // there is none.
    void SelectAlbumByName(const QString &name);
    [[nodiscard]] const TImageCommunityAlbum *SelectedAlbum() const;

    void liAlbumsClick();
    void liAlbumsDblClick();

    QLabel *lblAvailableAlbums = nullptr;
    QListWidget *liAlbums = nullptr;
    QPlainTextEdit *edDescription = nullptr;

private:
    void ShowSelectedAlbum();
    void UpdateOkButton();

    QList<const TImageCommunityAlbum *> FAlbums;
    std::unique_ptr<Ui::TfrmImageUploadSelectAlbum> FUi;
};
