// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/ufrmUploadWuro.h"

#include "community/ImageCommunitySettings.h"
#include "community/ImageCommunityWuro.h"
#include "community/UploadRules.h"
#include "community/ui/CommunityWidgets.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "platform/DelphiFormat.h"

#include "ui_ufrmUploadWuro.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

TfrmUploadWuro::TfrmUploadWuro(QWidget *owner, TImageDataLogItems *log, TSettings &settings,
                               const QList<TimageData *> &images, THttpClientFactory httpFactory)
    : TfrmUploadCommunity(owner, settings, QLatin1String(WuroSection), images,
                          std::make_unique<TImageCommunityWuro>(&settings, log, std::move(httpFactory))),
      FAlbumUi(std::make_unique<Ui::TfrmUploadWuro>())
{
    setObjectName(QStringLiteral("frmUploadWuro"));
    // The pointers below are set from the album panel's own form. Most of them are members of the
    // base class, which can reach these widgets in no other way.
    FAlbumUi->setupUi(pnlAlbum);
    lblAlbumName = FAlbumUi->lblAlbumName;
    edAlbumName = FAlbumUi->edAlbumName;
    btnAlbumName = FAlbumUi->btnAlbumName;
    lblAlbumDescription = FAlbumUi->lblAlbumDescription;
    edAlbumDescription = FAlbumUi->edAlbumDescription;
    lblPrivacy = FAlbumUi->lblPrivacy;
    coPrivacy = FAlbumUi->coPrivacy;
    Shape1->setFrameShape(QFrame::NoFrame);
    ShowServiceLogo(*Image1, QStringLiteral("wuro"), QColor(0x1b, 0x6a, 0xc9));
    SetHelpContext(1400);
    // This comes last and from here, not from the base constructor: during that one, virtual calls
    // would not reach this class's overrides, and the album widgets those use would not exist yet.
    FormCreate();
}

// The client is stopped while FByteCounts and FAlbumUi still exist; members are destroyed only
// after the destructor's body.
TfrmUploadWuro::~TfrmUploadWuro() { StopClient(); }

void TfrmUploadWuro::SetTexts()
{
    TfrmUploadCommunity::SetTexts();
    setWindowTitle(GetUiText2(0));
    const QString colon = GetUiText(909);
    lblCreateAccountLink->setText(GetUiText2(96));
    lblUploadImagesInfo->setText(GetUiText2(101));
    lblSynchronizeDataOnlyInfo->setText(GetUiText2(103));
    lblAlbumName->setText(GetUiText2(4) + colon);
    lblAlbumDescription->setText(GetUiText2(5) + colon);
    lblPrivacy->setText(GetUiText2(6) + colon);
    // clear drops the selection, so a change of language would lose the chosen privacy. On a combo
    // still empty the index is -1, and restoring it leaves no item selected.
    const int privacy = coPrivacy->currentIndex();
    coPrivacy->clear();
    for (int text = 7; text <= 10; ++text)
        coPrivacy->addItem(GetUiText2(text));
    coPrivacy->setCurrentIndex(privacy);
}

QString TfrmUploadWuro::AlbumDescription() const { return edAlbumDescription->toPlainText(); }

void TfrmUploadWuro::SetAlbumDescription(const QString &text) { edAlbumDescription->setPlainText(text); }

QWidget *TfrmUploadWuro::AlbumDescriptionControl() const { return edAlbumDescription; }

// The combo's position is not the service's privacy value. This and SetPrivacy convert in opposite
// directions, and both depend on the order in which SetTexts adds the items.
int TfrmUploadWuro::ChosenPrivacy() const { return WuroPrivacyFromItem(coPrivacy->currentIndex()); }

void TfrmUploadWuro::SetPrivacy(int privacy) { coPrivacy->setCurrentIndex(WuroItemFromPrivacy(privacy)); }

void TfrmUploadWuro::LoadAlbumFromSettings()
{
    const TImageCommunitySettings &stored = CommunitySettings();
    // With 2 the stored album is offered, with 1 the folder of the first image; other values leave
    // the fields as they are.
    if (stored.DefaultAlbum == 2) {
        edAlbumName->setText(stored.AlbumName);
        SetAlbumDescription(stored.AlbumDescription);
    } else if (stored.DefaultAlbum == 1 && !FImages.isEmpty()) {
        // Only the last part of the path is used: /photos/Rome/a.jpg gives Rome. The folders of
        // the other images are not looked at.
        const QString folder = QFileInfo(FImages.first()->GetFileName()).dir().dirName();
        edAlbumName->setText(folder);
        // The stored description belongs to the stored album name, so it is taken over only when
        // the folder has exactly that name.
        if (folder == stored.AlbumName)
            SetAlbumDescription(stored.AlbumDescription);
    }
}

bool TfrmUploadWuro::ConfirmAlbum(QString &albumName)
{
    // Without a name there is no album to look up or to ask about.
    if (albumName.isEmpty())
        return true;
    const int chosen = ChosenPrivacy();
    if (const TImageCommunityAlbum *album = Client().FindAlbumByName(albumName)) {
        if (!WuroAsksAlbumPrivacy(album, chosen))
            return true;
        const QString question = platform::DelphiFormat(
            GetUiText2(52), {PrivacyText(chosen), PrivacyText(album->Privacy), PrivacyText(chosen)});
        // For an existing album with another privacy, anything but Yes returns false.
        return ShowMessageDialog(this, question, mtWarning, mbYesNo) == mrYes;
    }
    switch (ShowMessageDialog(this, platform::DelphiFormat(GetUiText2(51), {albumName}), mtConfirmation,
                              mbYesNoCancel)) {
    case mrYes:
        return true;
    case mrNo:
        albumName.clear(); // the run goes without an album
        return true;
    // Cancel leaves the name as it was, unlike No, which clears it and still returns true.
    default:
        return false;
    }
}

void TfrmUploadWuro::PrepareProgress()
{
    // The list is rebuilt in the order of FRunImages, since WorkBegin and Work address it by
    // FIndex.
    FByteCounts.clear();
    for (TimageData *image : FRunImages)
        FByteCounts << QFileInfo(image->GetFileName()).size();
    // Three images give a maximum of 30; a run count of 0 still gives 10.
    pbAllFiles->setMaximum(10 * std::max(FRunCount, 1));
    pbAllFiles->SetPosition(0);
    pbFile->SetPosition(0);
}

void TfrmUploadWuro::WorkBegin(qint64 byteCount)
{
    // The bar counts kilobytes: 2500000 bytes give a maximum of 2441, and an upload below 1024
    // bytes still gets 1.
    pbFile->setMaximum(int(std::max<qint64>(byteCount / 1024, 1)));
    // The upload's real byte count replaces the file's size, so that Work measures its position
    // against the right total. The test keeps an index outside the list from being written.
    if (FIndex >= 0 && FIndex < FByteCounts.size())
        FByteCounts[FIndex] = byteCount;
}

void TfrmUploadWuro::Work(qint64 position)
{
    // value returns 0 for an index outside the list, where the subscript operator would not be
    // allowed.
    pbAllFiles->SetPosition(WuroAllFilesPosition(FIndex, position, FByteCounts.value(FIndex)));
    pbFile->SetPosition(position / 1024);
}

void TfrmUploadWuro::ImageDone()
{
    // The bar is put at the image's end whatever Work reported last: 10 after index 0, 30 after
    // index 2.
    pbAllFiles->SetPosition(10 * FIndex + 10);
    FCurrentName.clear();
    pbFile->SetPosition(0);
}

void TfrmUploadWuro::StoreServiceSettings(TImageCommunitySettings &stored)
{
    // Only the stored copy is trimmed; the text in the dialog stays as typed.
    stored.AlbumDescription = AlbumDescription().trimmed();
}

QString TfrmUploadWuro::VisitQuestion() const { return GetUiText2(54); }

QString TfrmUploadWuro::PageAfterRun() const
{
    // The page depends on the album the client used last, so this is meaningful only once the run
    // is over.
    return WuroPageAfterRun(CommunitySettings().WebUrl, Client().LastAlbumId());
}

void TfrmUploadWuro::ShowLastError()
{
    const TImageCommunity &client = Client();
    ShowError(WuroLastErrorMessage(client.LastErrorCode(), client.LastErrorValue(), client.FailedFileName()));
}
