// SPDX-License-Identifier: GPL-3.0-or-later
#include "community/ui/ufrmUploadCommunity.h"

#include "community/ImageCommunitySettings.h"
#include "community/ImageCommunitySync.h"
#include "community/UploadRules.h"
#include "community/ui/CommunityPages.h"
#include "community/ui/CommunityWidgets.h"
#include "community/ui/ufrmImageUploadSelectAlbum.h"
#include "community/ui/ufrmUploadReplace.h"
#include "foundation/Strings.h"
#include "foundation/Strings2.h"
#include "foundation/VuskLogger.h"
#include "foundation/ui/MessageDialog.h"
#include "settings/Settings.h"

#include "ui_ufrmUploadCommunity.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

// Runs an upload or synchronisation through a client that the dialog owns and shows its progress,
// conflicts, errors and summary. The constructor wires the shared controls; the derived dialog
// then sets its album controls and calls FormCreate, which needs them. btnOkClick checks, signs
// in, confirms the album and hands the client a pointer to FRunImages; from then on the client's
// events drive the bars until Finished restores the idle layout or closes the dialog.
// UpdateControls derives the enabled state from the edits, FRunning and the client's Busy.
// FStopping silences the bound events once the client is being destroyed.
TfrmUploadCommunity::TfrmUploadCommunity(QWidget *owner, TSettings &settings, const QString &section,
                                         const QList<TimageData *> &images, std::unique_ptr<TImageCommunity> client)
    : TfrmLodestampCustomForm(owner), FSettings(settings),
      FCommunitySettings(std::make_unique<TImageCommunitySettings>(settings.ConfigFileName, section)),
      FImages(images), FRunImages(images), FClient(std::move(client)),
      FApplicationTitle(QApplication::applicationDisplayName()), FUi(std::make_unique<Ui::TfrmUploadCommunity>())
{
    // The control pointers below are null until this call has built the widgets, so it has to stay
    // ahead of them and of the connections.
    FUi->setupUi(AddContentWidget(this));
    lblUsername = FUi->lblUsername;
    edUsername = FUi->edUsername;
    lblPassword = FUi->lblPassword;
    edPassword = FUi->edPassword;
    cbtnRememberLoginData = FUi->cbtnRememberLoginData;
    lblCreateAccountLink = FUi->lblCreateAccountLink;
    grpSyncType = FUi->grpSyncType;
    rbtnUploadImages = FUi->rbtnUploadImages;
    lblUploadImagesInfo = FUi->lblUploadImagesInfo;
    rbtnSynchronizeDataOnly = FUi->rbtnSynchronizeDataOnly;
    lblSynchronizeDataOnlyInfo = FUi->lblSynchronizeDataOnlyInfo;
    pnlAlbum = FUi->pnlAlbum;
    grpImgPreview = FUi->grpImgPreview;
    imgPreviewX = FUi->imgPreviewX;
    pbAllFiles = FUi->pbAllFiles;
    pbFile = FUi->pbFile;
    btnCancelUpload = FUi->btnCancelUpload;
    Image1 = FUi->Image1;
    Shape1 = FUi->Shape1;

    // The link looks like one.
    QFont linkFont = lblCreateAccountLink->font();
    linkFont.setUnderline(true);
    lblCreateAccountLink->setFont(linkFont);
    QPalette linkPalette = lblCreateAccountLink->palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
    lblCreateAccountLink->setPalette(linkPalette);

    FClient->SetApiUrl(FCommunitySettings->ApiUrl.toUtf8());
    FClient->WaitCursor = [](bool wait) { (void)SetWaitCursor(wait); };
    BindClientEvents();

    // Execute starts a run; it does not close the dialog.
    disconnect(btnOk, &QPushButton::clicked, this, nullptr);
    // Has to follow the disconnect, which drops every link from this signal to the dialog and
    // would take this one along.
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancelUpload, &QPushButton::clicked, this, [this] { btnCancelUploadClick(); });
    connect(Image1, &TClickLabel::Clicked, this, [this] { Image1Click(); });
    connect(lblCreateAccountLink, &TClickLabel::Clicked, this, [this] { lblCreateAccountLinkClick(); });
    // textChanged also fires for setText, so filling the edits in FormCreate refreshes the
    // controls too. The album edit is still null here and is connected in FormCreate.
    for (QLineEdit *edit : {edUsername, edPassword})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    for (QRadioButton *button : {rbtnUploadImages, rbtnSynchronizeDataOnly})
        connect(button, &QRadioButton::toggled, this, [this] { UpdateControls(); });

    // The caption is worked out from the current state at each call, so a change of name or a
    // cancel needs just an update() of the bar. FClient is tested because StopClient empties it
    // while the bar still exists.
    pbFile->Caption = [this] {
        return FileBarCaption(FClient && FClient->Cancelled(), FCurrentName, pbFile->value(), pbFile->maximum());
    };
    pbAllFiles->Caption = [this] {
        return AllFilesBarCaption(FIndex, FRunCount, pbAllFiles->value(), pbAllFiles->maximum());
    };
    // The run's progress shows in the application's title.
    connect(pbAllFiles, &QProgressBar::valueChanged, this, [this](int position) {
        QApplication::setApplicationDisplayName(ApplicationTitleAt(FApplicationTitle, position, pbAllFiles->maximum()));
    });
}

TfrmUploadCommunity::~TfrmUploadCommunity()
{
    // A derived destructor has already done this, and repeating it is harmless: the flag is set
    // again and an empty pointer is reset. The title is restored afterwards, since progress may
    // have left a position in it.
    StopClient();
    QApplication::setApplicationDisplayName(FApplicationTitle);
}

void TfrmUploadCommunity::StopClient()
{
    // Set before the reset, because events may still arrive while the client is being destroyed.
    // By then FClient is already null, and handlers such as Finished would dereference it.
    FStopping = true;
    FClient.reset();
}

void TfrmUploadCommunity::BindClientEvents()
{
    TImageCommunityEvents &events = FClient->Events;
    events.OnImageStart = [this](TImageCommunity *, const QString &fileName, int index) {
        if (!FStopping)
            ImageStart(fileName, index);
    };
    // Shows the converted file, which gives a preview to images that ImageStart does not load
    // itself because their suffix is not jpg.
    events.OnImageConverted = [this](TImageCommunity *, const QString &fileName, int) {
        if (!FStopping)
            imgPreviewX->LoadFile(fileName);
    };
    events.OnWorkBegin = [this](TImageCommunity *, const QString &, qint64 byteCount) {
        if (!FStopping)
            WorkBegin(byteCount);
    };
    events.OnWork = [this](TImageCommunity *, qint64 position) {
        if (!FStopping)
            Work(position);
    };
    events.OnImageDone = [this](TImageCommunity *) {
        if (!FStopping)
            ImageDone();
    };
    // The client reads the answer from the two reference parameters, so this event cannot just be
    // ignored while the dialog goes: it answers with a cancel instead of opening a window.
    events.OnConflict = [this](TImageCommunity *, TImageCommunitySyncData &data, bool &cancel, bool &skip,
                               int imagesLeft) {
        if (FStopping)
            cancel = true;
        else
            Conflict(data, cancel, skip, imagesLeft);
    };
    events.OnFinished = [this](TImageCommunity *) {
        if (!FStopping)
            Finished();
    };
    events.OnError = [this](std::exception_ptr error) {
        if (!FStopping)
            ShowRunError(error);
    };
}

void TfrmUploadCommunity::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    const QString colon = GetUiText(909);
    lblUsername->setText(GetUiText2(1) + colon);
    lblPassword->setText(GetUiText2(2) + colon);
    cbtnRememberLoginData->setText(GetUiText2(3));
    grpSyncType->setTitle(GetUiText2(99));
    rbtnUploadImages->setText(GetUiText2(100));
    rbtnSynchronizeDataOnly->setText(GetUiText2(102));
    btnOk->setText(GetUiText2(15));
}

void TfrmUploadCommunity::SetOnImageDataChanged(std::function<void(TimageData *image)> handler)
{
    // Goes straight into the client's events, without the FStopping test that the handlers in
    // BindClientEvents have. A later call replaces the earlier handler.
    FClient->Events.OnImageDataChanged = std::move(handler);
}

void TfrmUploadCommunity::FormCreate()
{
    // The album controls belong to the derived dialog, so they can be connected only here, after
    // its constructor has assigned them. Both pointers must be set by then.
    connect(edAlbumName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(btnAlbumName, &QToolButton::clicked, this, [this] { edAlbumNameSubEditButton0Click(); });
    // Comes before SetPrivacy, because a derived SetTexts may refill the privacy list, and an item
    // can be selected only once it exists.
    SetTexts();
    const TImageCommunitySettings &stored = *FCommunitySettings;
    edUsername->setText(stored.Username);
    edPassword->setText(stored.Password);
    LoadAlbumFromSettings();
    cbtnRememberLoginData->setChecked(stored.RememberLogin);
    (stored.SyncType == 1 ? rbtnSynchronizeDataOnly : rbtnUploadImages)->setChecked(true);
    SetPrivacy(stored.Privacy);
    imgPreviewX->Clear();
    SetIdleLayout();
}

void TfrmUploadCommunity::SetIdleLayout()
{
    // Cleared before UpdateControls at the end, which reads it; the other way round the controls
    // would stay in their running state.
    FRunning = false;
    grpImgPreview->hide();
    imgPreviewX->Clear();
    for (TCaptionProgressBar *bar : {pbAllFiles, pbFile}) {
        bar->hide();
        bar->SetPosition(0);
    }
    btnCancelUpload->hide();
    UpdateControls();
}

void TfrmUploadCommunity::SetRunningLayout()
{
    FRunning = true;
    btnCancelUpload->setText(GetUiText2(rbtnSynchronizeDataOnly->isChecked() ? 17 : 16));
    // Both bar captions read these two, so they are reset before the bars appear; otherwise a
    // second run would open with the last name and index of the first.
    FCurrentName.clear();
    FIndex = 0;
    for (QWidget *widget : {static_cast<QWidget *>(grpImgPreview), static_cast<QWidget *>(pbAllFiles),
                            static_cast<QWidget *>(pbFile), static_cast<QWidget *>(btnCancelUpload)})
        widget->show();
    UpdateControls();
}

void TfrmUploadCommunity::UpdateControls()
{
    // Collects the state, lets UploadControlStates decide and applies the result. It calls pure
    // virtual methods, so nothing in this class's constructor may trigger it; the edits are
    // therefore filled later, in FormCreate.
    TUploadControlInput input;
    input.Busy = FClient && FClient->Busy();
    input.Running = FRunning;
    input.UserName = edUsername->text();
    input.Password = edPassword->text();
    input.AlbumName = edAlbumName ? edAlbumName->text() : QString();
    input.DescriptionNeedsAlbum = DescriptionNeedsAlbum();
    const TUploadControlStates states = UploadControlStates(input);
    for (QWidget *widget : {static_cast<QWidget *>(lblUsername), static_cast<QWidget *>(edUsername),
                            static_cast<QWidget *>(lblPassword), static_cast<QWidget *>(edPassword)})
        widget->setEnabled(states.Account);
    cbtnRememberLoginData->setEnabled(states.Remember);
    lblCreateAccountLink->setEnabled(states.Link);
    // The album and privacy pointers stay null unless the derived dialog sets them, hence the test
    // in the loop.
    for (QWidget *widget : {static_cast<QWidget *>(grpSyncType), static_cast<QWidget *>(lblAlbumName),
                            static_cast<QWidget *>(edAlbumName), static_cast<QWidget *>(btnAlbumName),
                            static_cast<QWidget *>(lblPrivacy), static_cast<QWidget *>(coPrivacy),
                            static_cast<QWidget *>(btnOk)})
        if (widget)
            widget->setEnabled(states.Settings);
    for (QWidget *widget : {static_cast<QWidget *>(lblAlbumDescription), AlbumDescriptionControl()})
        if (widget)
            widget->setEnabled(states.Description);
    btnCancel->setEnabled(states.Close);
    ApplyControlStates(states);
}

bool TfrmUploadCommunity::SignIn()
{
    // The account is passed on at each sign-in, so an edit made since the last one takes effect.
    FClient->SetUserName(edUsername->text().toUtf8());
    FClient->SetPassword(edPassword->text().toUtf8());
    bool signedIn = false;
    (void)SetWaitCursor(true);
    // Login has two ways to fail: false for a refusal, explained by ShowLastError, and an
    // exception, explained by ShowRunError. The wait cursor is taken back on both paths before a
    // message opens.
    try {
        signedIn = FClient->Login();
    } catch (...) {
        (void)SetWaitCursor(false);
        ShowRunError(std::current_exception());
        return false;
    }
    (void)SetWaitCursor(false);
    if (!signedIn)
        ShowLastError();
    return signedIn;
}

void TfrmUploadCommunity::btnOkClick()
{
    // The order runs from cheap to costly: local checks first, then the sign-in, then the album
    // question, which may need the albums of the signed-in account. Nothing in the layout has
    // changed yet, so each early return leaves the dialog idle.
    if (FClient->Busy() || !CheckBeforeSignIn())
        return;
    // A local copy, because ConfirmAlbum takes it by reference and may clear it; the edit keeps
    // what the user typed.
    QString albumName = edAlbumName->text().trimmed();
    const QString description = AlbumDescription().trimmed();
    if (!SignIn() || !ConfirmAlbum(albumName))
        return;
    // Counts the images left, not all those given at the start: if a run over 10 images stopped
    // after 4 were finished, the next one counts 6.
    FRunCount = int(FRunImages.size());
    // Sets the bars' ranges before SetRunningLayout shows them.
    PrepareProgress();
    SetRunningLayout();

    TImageCommunityRun run;
    run.AlbumName = albumName;
    run.AlbumDescription = description;
    run.CategoriesText = CategoriesText();
    // The client gets pointers to the image list and the options, both members of this dialog, so
    // they outlive this function. StopClient must end the run before they are destroyed.
    run.Images = &FRunImages;
    run.Privacy = ChosenPrivacy();
    run.SyncOptions = &FCommunitySettings->SyncOptions;
    run.MaxSize = FCommunitySettings->ScaleDown ? 1600 : 0;
    run.DataOnly = rbtnSynchronizeDataOnly->isChecked();
    try {
        // Catches what is thrown while the run is being started; errors reported later arrive
        // through OnError. The layout goes back to idle first, so the dialog is usable again once
        // the message is closed.
        FClient->UploadAndSync(run);
    } catch (...) {
        SetIdleLayout();
        ShowRunError(std::current_exception());
    }
    // SetRunningLayout updated the controls before UploadAndSync was called, and the client's Busy
    // may have changed since.
    UpdateControls();
}

void TfrmUploadCommunity::btnCancelUploadClick()
{
    // The running layout stays until OnFinished arrives. The repaint lets the file bar's caption
    // pick up the cancelled state at once.
    FClient->Cancel();
    pbFile->update();
}

void TfrmUploadCommunity::edAlbumNameSubEditButton0Click()
{
    // The list is read from the client, so it needs a signed-in account; a failed sign-in has
    // already shown its message.
    if (!SignIn())
        return;
    TfrmImageUploadSelectAlbum dialog(this, TfrmImageUploadSelectAlbum::AlbumsOf(*FClient));
    dialog.SelectAlbumByName(edAlbumName->text().trimmed());
    if (RunDialog(dialog) != mrOk)
        return;
    // The album still belongs to the client, so its name and description are put into the edits
    // right away and the pointer is not kept. No selection leaves the edits as they were.
    if (const TImageCommunityAlbum *album = dialog.SelectedAlbum())
        TakeAlbum(*album);
}

void TfrmUploadCommunity::TakeAlbum(const TImageCommunityAlbum &album)
{
    edAlbumName->setText(album.Name);
    SetAlbumDescription(album.Description);
}

void TfrmUploadCommunity::Image1Click() { (void)OpenCommunityPage(FCommunitySettings->WebUrl); }

void TfrmUploadCommunity::lblCreateAccountLinkClick() { (void)OpenCommunityPage(FCommunitySettings->SignUpUrl); }

void TfrmUploadCommunity::ImageStart(const QString &fileName, int index)
{
    UpdateControls();
    FCurrentName = QFileInfo(fileName).fileName();
    FIndex = index;
    pbFile->SetPosition(0);
    // "photo.JPG" is shown at once, as case is ignored; "photo.png" and "photo.jpeg" leave the
    // preview as it is until OnImageConverted brings a file.
    if (QFileInfo(fileName).suffix().compare(u"jpg", Qt::CaseInsensitive) == 0)
        imgPreviewX->LoadFile(fileName);
    pbAllFiles->update();
    pbFile->update();
}

void TfrmUploadCommunity::Conflict(TImageCommunitySyncData &data, bool &cancel, bool &skip, int imagesLeft)
{
    TfrmUploadReplace dialog(this, imagesLeft, FSettings, data, *FClient);
    // mrCancel ends the whole run and mrIgnore passes over this image; with any other result both
    // flags stay as the client set them.
    const int result = RunDialog(dialog);
    if (result == mrCancel)
        cancel = true;
    else if (result == mrIgnore)
        skip = true;
}

void TfrmUploadCommunity::Finished()
{
    if (FClient->RunFailed())
        ShowLastError();
    SetIdleLayout();
    // Has to follow SetIdleLayout: putting the bar back to 0 can fire valueChanged, which writes a
    // position into the title again.
    QApplication::setApplicationDisplayName(FApplicationTitle);
    // A run that stopped early keeps the dialog for the images left.
    if (!FRunImages.isEmpty() && !FCloseWhenFinished)
        return;
    // The settings are saved only when no image is left. If 6 of 10 images remain and a close was
    // requested during the run, the dialog closes without storing them.
    if (FRunImages.isEmpty()) {
        StoreSettings();
        try {
            FCommunitySettings->Save();
        } catch (const std::exception &e) {
            // A failed save is reported but does not keep the dialog open, because the images
            // themselves have been processed.
            ShowError(QString::fromUtf8(e.what()));
        }
    }
    // Goes through the override below, so the summary is shown here too. It relies on Busy being
    // false by now; otherwise this would count as a close during a run.
    done(mrOk);
}

void TfrmUploadCommunity::StoreSettings()
{
    TImageCommunitySettings &stored = *FCommunitySettings;
    stored.Username = edUsername->text();
    stored.Password = edPassword->text();
    stored.RememberLogin = cbtnRememberLoginData->isChecked();
    stored.AlbumName = edAlbumName->text().trimmed();
    stored.Privacy = ChosenPrivacy();
    // The same coding as in FormCreate: 1 selects synchronising data only, and any other value
    // selects uploading.
    stored.SyncType = rbtnSynchronizeDataOnly->isChecked() ? 1 : 0;
    // Comes last, so the derived dialog can add to or override the shared values before Finished
    // saves them.
    StoreServiceSettings(stored);
}

void TfrmUploadCommunity::ShowRunError(const std::exception_ptr &error)
{
    const TRunErrorMessage message = RunErrorMessage(error);
    // A connection failure is shown to the user but kept out of the error log.
    if (!message.Connection)
        LogWriteLine(lcError, QStringLiteral("Upload and synchronisation failed: ") + message.Text);
    ShowError(message.Text);
}

void TfrmUploadCommunity::ShowError(const QString &message) { ShowMessageDialog(this, message, mtError, mbOK); }

int TfrmUploadCommunity::RunDialog(QDialog &dialog) { return DialogRunner ? DialogRunner(dialog) : dialog.exec(); }

void TfrmUploadCommunity::done(int result)
{
    // QDialog sends accept, reject and the window's close button through here, so this one test
    // covers them all. The base method is not called, which keeps the dialog open; the requested
    // result is dropped, and Finished later closes with mrOk.
    if (FClient && FClient->Busy()) {
        // The dialog closes once the run has ended.
        FCloseWhenFinished = true;
        FClient->Cancel();
        pbFile->update();
        return;
    }
    ShowSummary(result);
    TfrmLodestampCustomForm::done(result);
}

void TfrmUploadCommunity::ShowSummary(int result)
{
    if (!FClient)
        return;
    const TUploadCounters counters{FClient->UploadedCount(), FClient->ReplacedCount(), FClient->UpdatedOnServerCount(),
                                   FClient->UpdatedLocallyCount(), FClient->IgnoredCount()};
    const QString lines = UploadSummaryLines(counters);
    // The kind depends on the counters and on whether the dialog closes with mrOk, so a cancelled
    // dialog can get a different summary from a finished one.
    switch (UploadSummaryKind(counters, result == mrOk)) {
    case TUploadSummaryKind::AskToVisit:
        if (ShowMessageDialog(this, lines + QStringLiteral("\r\n\r\n") + VisitQuestion(), mtConfirmation, mbYesNo)
            == mrYes)
            (void)OpenCommunityPage(PageAfterRun());
        break;
    case TUploadSummaryKind::Information:
        ShowMessageDialog(this, lines, mtInformation, mbOK);
        break;
    case TUploadSummaryKind::NoActions:
        ShowMessageDialog(this, GetUiText2(95), mtInformation, mbOK);
        break;
    case TUploadSummaryKind::Nothing:
        break;
    }
}

void TfrmUploadCommunity::keyPressEvent(QKeyEvent *event)
{
    // Without this, QDialog would turn Escape into a reject, and done would cancel the run and
    // then close the dialog. Here the run is cancelled and the dialog stays open if images are
    // left.
    if (event->key() == Qt::Key_Escape && FRunning) {
        btnCancelUploadClick();
        return;
    }
    TfrmLodestampCustomForm::keyPressEvent(event);
}
