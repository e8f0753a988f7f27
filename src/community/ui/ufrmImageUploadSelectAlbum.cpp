// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/ufrmImageUploadSelectAlbum.h"

#include "community/ImageCommunity.h"
#include "community/UploadRules.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"

#include "ui_ufrmImageUploadSelectAlbum.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

// Lets the user pick one of the given albums, shows the description of the selected one and
// enables OK only when an album is selected. FAlbums and the list's rows are filled in the same
// order and share their index, so sorting or removing rows in one alone would return the wrong
// album. The dialog holds plain pointers and never frees them, so the albums must outlive it.
TfrmImageUploadSelectAlbum::TfrmImageUploadSelectAlbum(QWidget *owner,
                                                       const QList<const TImageCommunityAlbum *> &albums)
    : TfrmLodestampCustomForm(owner), FAlbums(albums), FUi(std::make_unique<Ui::TfrmImageUploadSelectAlbum>())
{
    setObjectName(QStringLiteral("frmImageUploadSelectAlbum"));
    SetHelpContext(1410);
    FUi->setupUi(AddContentWidget(this));
    lblAvailableAlbums = FUi->lblAvailableAlbums;
    liAlbums = FUi->liAlbums;
    edDescription = FUi->edDescription;
    // Read-only: in the colour of a button face, out of the tab order.
    QPalette palette = edDescription->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edDescription->setPalette(palette);

    // Must follow setupUi, because it writes to lblAvailableAlbums.
    SetTexts();
    for (const TImageCommunityAlbum *album : FAlbums)
        liAlbums->addItem(AlbumEntryText(*album));
    if (!FAlbums.isEmpty())
        liAlbums->setCurrentRow(0);
    // Connected after the first row is chosen, so filling the list does not run the handlers; the
    // two calls at the end set the initial state instead.
    connect(liAlbums, &QListWidget::currentRowChanged, this, [this] { liAlbumsClick(); });
    connect(liAlbums, &QListWidget::itemDoubleClicked, this, [this] { liAlbumsDblClick(); });
    ShowSelectedAlbum();
    UpdateOkButton();
}

TfrmImageUploadSelectAlbum::~TfrmImageUploadSelectAlbum() = default;

// Keeps the client's order, so the dialog's row 2 is the client's album 2.
QList<const TImageCommunityAlbum *> TfrmImageUploadSelectAlbum::AlbumsOf(const TImageCommunity &client)
{
    QList<const TImageCommunityAlbum *> albums;
    for (int i = 0; i < client.AlbumCount(); ++i)
        albums << client.AlbumAt(i);
    return albums;
}

void TfrmImageUploadSelectAlbum::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetUiText2(18));
    lblAvailableAlbums->setText(GetUiText2(19) + GetUiText(909));
}

void TfrmImageUploadSelectAlbum::SelectAlbumByName(const QString &name)
{
    // The comparison is exact, including letter case. The first of several equal names wins, and
    // an unknown name leaves the selection as it was.
    for (int i = 0; i < FAlbums.size(); ++i)
        if (FAlbums[i]->Name == name) {
            liAlbums->setCurrentRow(i);
            // Called directly because the list sends no currentRowChanged when the row was already
            // the current one.
            ShowSelectedAlbum();
            UpdateOkButton();
            return;
        }
}

const TImageCommunityAlbum *TfrmImageUploadSelectAlbum::SelectedAlbum() const
{
    // The row is -1 when no item is current, and a current item need not be selected; both cases
    // give null.
    const int row = liAlbums->currentRow();
    return row >= 0 && row < FAlbums.size() && liAlbums->currentItem() && liAlbums->currentItem()->isSelected()
               ? FAlbums[row]
               : nullptr;
}

void TfrmImageUploadSelectAlbum::liAlbumsClick()
{
    ShowSelectedAlbum();
    UpdateOkButton();
}

void TfrmImageUploadSelectAlbum::liAlbumsDblClick()
{
    // A double click confirms under the same condition that enables OK.
    if (SelectedAlbum())
        accept();
}

void TfrmImageUploadSelectAlbum::ShowSelectedAlbum()
{
    const TImageCommunityAlbum *album = SelectedAlbum();
    edDescription->setPlainText(album ? album->Description : QString());
}

void TfrmImageUploadSelectAlbum::UpdateOkButton() { btnOk->setEnabled(SelectedAlbum() != nullptr); }
