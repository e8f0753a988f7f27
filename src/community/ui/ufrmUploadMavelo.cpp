// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/ufrmUploadMavelo.h"

#include "community/ImageCommunityMavelo.h"
#include "community/ImageCommunitySettings.h"
#include "community/ui/CommunityWidgets.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "platform/DelphiFormat.h"

#include "ui_ufrmUploadMavelo.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The file's size as the record read it, else as the file system tells.
qint64 RecordFileSize(TimageData &image)
{
    // A missing, non-numeric, zero or negative size in the record falls through to the file
    // system, where QFileInfo gives 0 for a file that does not exist.
    if (const std::optional<double> size = image.GetItemValue(fiFileSize).ToNumber(); size && *size > 0)
        return qint64(*size);
    return QFileInfo(image.GetFileName()).size();
}

} // namespace

// Builds the album part inside the base dialog's pnlAlbum and fills the category list. FormCreate
// comes after that, because it calls overrides that use these controls.
TfrmUploadMavelo::TfrmUploadMavelo(QWidget *owner, TImageDataLogItems *log, TSettings &settings,
                                   const QList<TimageData *> &images, THttpClientFactory httpFactory)
    : TfrmUploadCommunity(owner, settings, QLatin1String(MaveloSection), images,
                          std::make_unique<TImageCommunityMavelo>(&settings, log, std::move(httpFactory))),
      FAlbumUi(std::make_unique<Ui::TfrmUploadMavelo>())
{
    setObjectName(QStringLiteral("frmUploadMavelo"));
    FAlbumUi->setupUi(pnlAlbum);
    grpAlbum = FAlbumUi->grpAlbum;
    lblAlbumName = FAlbumUi->lblAlbumName;
    edAlbumName = FAlbumUi->edAlbumName;
    btnAlbumName = FAlbumUi->btnAlbumName;
    lblAlbumDescription = FAlbumUi->lblAlbumDescription;
    edAlbumDescription = FAlbumUi->edAlbumDescription;
    lblPrivacy = FAlbumUi->lblAlbumPrivacy;
    // Both names point to one combo box: the base class enables it through coPrivacy, and this
    // class reads and fills it through coAlbumPrivacy.
    coPrivacy = coAlbumPrivacy = FAlbumUi->coAlbumPrivacy;
    lblCategory = FAlbumUi->lblCategory;
    lbCategory = FAlbumUi->lbCategory;
    btnHelp->hide();
    // The frame behind the logo only on a dark window.
    const QColor face = palette().color(QPalette::Window);
    // All three channels must reach 205: (205, 205, 205) counts as light and gets no frame, while
    // (255, 255, 204) gets the box.
    const bool light = face.red() >= 205 && face.green() >= 205 && face.blue() >= 205;
    Shape1->setFrameShape(light ? QFrame::NoFrame : QFrame::Box);
    ShowServiceLogo(*Image1, QStringLiteral("Mavelo"), QColor(0x0e, 0x7c, 0x73));

    (void)Client().LoadCategories();
    // The boxes are filled before itemChanged is connected, so setting them up does not call
    // lbCategoryClickCheck. Each item belongs to the list given as its parent, which deletes it.
    for (int i = 0; i < Client().CategoryCount(); ++i) {
        auto *item = new QListWidgetItem(Client().CategoryAt(i)->Caption, lbCategory);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connect(lbCategory, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) { lbCategoryClickCheck(item); });
    FormCreate();
    // Needs the user name, password and album name that FormCreate has just put into the edits.
    ShowPresetAlbum();
}

// The client's events call WorkBegin, Work and ImageDone, which are pure virtual in the base
// class, so the client has to go while this class's overrides and controls still exist.
TfrmUploadMavelo::~TfrmUploadMavelo() { StopClient(); }

void TfrmUploadMavelo::ShowPresetAlbum()
{
    const QString name = edAlbumName->text();
    if (name.isEmpty())
        return;
    // Signs in without SignIn, so a refused login shows no message while the dialog is being
    // built; the stored album name then simply stays without its details.
    Client().SetUserName(edUsername->text().toUtf8());
    Client().SetPassword(edPassword->text().toUtf8());
    if (!Client().Login())
        return;
    // A match replaces the description and the privacy setting that came from the settings with
    // those of the album itself. Without a match they stay.
    if (const TImageCommunityAlbum *album = Client().FindAlbumByName(name))
        TakeAlbum(*album);
}

void TfrmUploadMavelo::SetTexts()
{
    TfrmUploadCommunity::SetTexts();
    setWindowTitle(GetUiText2(132));
    const QString colon = GetUiText(909);
    lblCreateAccountLink->setText(GetUiText2(153));
    lblUploadImagesInfo->setText(GetUiText2(151));
    lblSynchronizeDataOnlyInfo->setText(GetUiText2(152));
    grpAlbum->setTitle(GetUiText2(134));
    lblAlbumName->setText(GetUiText2(135) + colon);
    lblAlbumDescription->setText(GetUiText2(136) + colon);
    lblPrivacy->setText(GetUiText2(137) + colon);
    lblCategory->setText(GetUiText2(133) + colon);
    // clear() drops the selection, so the index is kept and put back. This works because the new
    // texts stand in the same order as the old ones, an order that MaveloItemFromPrivacy and
    // MaveloPrivacyFromItem also depend on.
    const int privacy = coAlbumPrivacy->currentIndex();
    coAlbumPrivacy->clear();
    coAlbumPrivacy->addItems({GetUiText2(7), GetUiText2(10)});
    coAlbumPrivacy->setCurrentIndex(privacy);
}

void TfrmUploadMavelo::lbCategoryClickCheck(QListWidgetItem *item)
{
    if (!item || item->checkState() != Qt::Checked)
        return;
    // The box just ticked is already in the count, so MaxCategories ticks are accepted and the
    // next one is taken back.
    int checked = 0;
    for (int i = 0; i < lbCategory->count(); ++i)
        checked += lbCategory->item(i)->checkState() == Qt::Checked ? 1 : 0;
    if (checked <= MaxCategories)
        return;
    {
        // Unticking would fire itemChanged and enter this handler again. The block ends before the
        // message opens, so the list reports changes normally by then.
        const QSignalBlocker blocker(lbCategory);
        item->setCheckState(Qt::Unchecked);
    }
    ShowMessageDialog(this, GetUiText2(146), mtInformation, mbOK);
}

QString TfrmUploadMavelo::AlbumDescription() const { return edAlbumDescription->text(); }

void TfrmUploadMavelo::SetAlbumDescription(const QString &text) { edAlbumDescription->setText(text); }

QWidget *TfrmUploadMavelo::AlbumDescriptionControl() const { return edAlbumDescription; }

int TfrmUploadMavelo::ChosenPrivacy() const { return MaveloPrivacyFromItem(coAlbumPrivacy->currentIndex()); }

void TfrmUploadMavelo::SetPrivacy(int privacy) { coAlbumPrivacy->setCurrentIndex(MaveloItemFromPrivacy(privacy)); }

QString TfrmUploadMavelo::CategoriesText() const
{
    QStringList captions;
    for (int i = 0; i < lbCategory->count(); ++i)
        if (lbCategory->item(i)->checkState() == Qt::Checked)
            captions << lbCategory->item(i)->text();
    // The leading :: picks the free function; the plain name would find this method, which takes
    // no argument.
    return ::CategoriesText(captions);
}

void TfrmUploadMavelo::LoadAlbumFromSettings()
{
    const TImageCommunitySettings &stored = CommunitySettings();
    // 2 takes the stored name and 1 the folder of the first image, so "/photos/Rome/a.jpg" gives
    // "Rome". With other values, or with 1 and no images, the edit is left alone.
    if (stored.DefaultAlbum == 2)
        edAlbumName->setText(stored.AlbumName);
    else if (stored.DefaultAlbum == 1 && !FImages.isEmpty())
        edAlbumName->setText(QFileInfo(FImages.first()->GetFileName()).dir().dirName());
}

bool TfrmUploadMavelo::CheckBeforeSignIn()
{
    // Trims just as btnOkClick does, so a name of blanks is refused here and ConfirmAlbum gets a
    // non-empty one from there.
    if (!edAlbumName->text().trimmed().isEmpty())
        return true;
    ShowMessageDialog(this, GetUiText2(145), mtInformation, mbOK);
    edAlbumName->setFocus();
    return false;
}

bool TfrmUploadMavelo::ConfirmAlbum(QString &albumName)
{
    const int chosen = ChosenPrivacy();
    // An existing album needs a question only if MaveloAsksAlbumPrivacy calls for one, and the
    // text then gives the album's privacy first and the chosen one second. An unknown name leads
    // to the second question, which names the album. Anything but Yes stops before the run starts.
    if (const TImageCommunityAlbum *album = Client().FindAlbumByName(albumName)) {
        if (!MaveloAsksAlbumPrivacy(album, chosen))
            return true;
        const QString question =
            platform::DelphiFormat(GetUiText2(139), {PrivacyText(album->Privacy), PrivacyText(chosen)});
        return ShowMessageDialog(this, question, mtWarning, mbYesNo) == mrYes;
    }
    const QString question = platform::DelphiFormat(GetUiText2(138), {albumName});
    return ShowMessageDialog(this, question, mtConfirmation, TMsgDlgButtons{mbYes, mbCancel}) == mrYes;
}

void TfrmUploadMavelo::TakeAlbum(const TImageCommunityAlbum &album)
{
    TfrmUploadCommunity::TakeAlbum(album);
    SetPrivacy(album.Privacy);
}

void TfrmUploadMavelo::PrepareProgress()
{
    std::vector<qint64> sizes;
    // One size per image in the order of FRunImages, because Work and ImageDone look up the
    // current image by FIndex. The table is rebuilt for each run, as the list may have become
    // shorter.
    for (TimageData *image : FRunImages)
        sizes.push_back(RecordFileSize(*image));
    FProgress = TMaveloProgress(std::move(sizes));
    // At least 1, since a QProgressBar whose minimum and maximum are both 0 shows a busy animation
    // instead of a position.
    pbAllFiles->setMaximum(std::max(FProgress.Maximum(), 1));
    pbAllFiles->SetPosition(0);
    pbFile->SetPosition(0);
}

// The file bar counts in units of 1024 bytes, as Work does: 2,500,000 bytes give a maximum of
// 2441, while 500 bytes would give 0 and are raised to 1.
void TfrmUploadMavelo::WorkBegin(qint64 byteCount) { pbFile->setMaximum(int(std::max<qint64>(byteCount / 1024, 1))); }

void TfrmUploadMavelo::Work(qint64 position)
{
    pbAllFiles->SetPosition(FProgress.AtWork(FIndex, position));
    pbFile->SetPosition(position / 1024);
}

void TfrmUploadMavelo::ImageDone()
{
    pbAllFiles->SetPosition(FProgress.AtDone(FIndex));
    // Cleared before the bar is reset, so that its caption no longer names the finished image.
    FCurrentName.clear();
    pbFile->SetPosition(0);
}

QString TfrmUploadMavelo::VisitQuestion() const { return GetUiText2(144); }

QString TfrmUploadMavelo::PageAfterRun() const { return CommunitySettings().WebUrl; }

void TfrmUploadMavelo::ApplyControlStates(const TUploadControlStates &states)
{
    // There is no null test as in the base class's loops: UpdateControls calls this, so the three
    // controls must be assigned before FormCreate runs.
    for (QWidget *widget : {static_cast<QWidget *>(grpAlbum), static_cast<QWidget *>(lblCategory),
                            static_cast<QWidget *>(lbCategory)})
        widget->setEnabled(states.Settings);
}

void TfrmUploadMavelo::ShowLastError()
{
    const TImageCommunity &client = Client();
    ShowError(MaveloLastErrorMessage(client.LastErrorCode(), client.LastErrorMessage(), client.FailedFileName()));
}
