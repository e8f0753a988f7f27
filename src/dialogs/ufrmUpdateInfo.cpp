// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmUpdateInfo.h"

#include "dialogs/UpdateRules.h"
#include "dialogs/ufrmUpdatedLanguages.h"
#include "foundation/StringRoutines.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "settings/Settings.h"
#include "ui_ufrmUpdateInfo.h"

#include <QFontMetrics>

namespace {

// Presents the outcome of a version check, made either by the dialog itself or by its caller. Both
// constructors run Setup first, because FillTexts writes into the form's controls and measures
// their fonts. FillTexts derives everything from the result fields and the current language, so it
// can be repeated after language packs were installed. After a failed request it is not called and
// the texts stay as the form has them, so the caller should look at FetchFailed before showing the
// dialog.
QString LinkHtml(const QString &url, const QString &caption)
{
    // Both values go into one arg call, which fills the markers in a single pass; with chained
    // calls a "%20" in the address could be taken for a marker. Escaping keeps characters such as
    // & and quotes from breaking the markup.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), caption.toHtmlEscaped());
}

// Uses the label's own font, so the font must be final before the text is measured.
int TextWidth(const QLabel *label, const QString &text)
{
    return QFontMetrics(label->font()).horizontalAdvance(text);
}

} // namespace

TfrmUpdateInfo::TfrmUpdateInfo(QWidget *owner, TSettings &settings, TDateTime now)
    : QDialog(owner), FUi(std::make_unique<Ui::TfrmUpdateInfo>()), FSettings(settings)
{
    Setup();
    // The request runs during construction and writes its answer straight into the public result
    // fields.
    FetchFailed = !FSettings.CheckForNewVersion(false, NewerAvailable, NewReleaseDate, NewVersion);
    if (!FetchFailed) {
        // The time is noted only after an answer, so a failed attempt does not count as a check.
        FSettings.LastAutocheckForUpdate = now;
        FillTexts();
    }
}

// Makes no request and leaves the time of the last check alone.
TfrmUpdateInfo::TfrmUpdateInfo(QWidget *owner, TSettings &settings, bool newer, const QString &version,
                               TDateTime releaseDate)
    : QDialog(owner), FUi(std::make_unique<Ui::TfrmUpdateInfo>()), FSettings(settings)
{
    Setup();
    FetchFailed = false;
    NewerAvailable = newer;
    NewVersion = version;
    NewReleaseDate = releaseDate;
    FillTexts();
}

void TfrmUpdateInfo::Setup()
{
    FUi->setupUi(this);
    // The public pointers are shortcuts to controls owned by the form; callers must not delete
    // them.
    Label1 = FUi->Label1;
    Label2 = FUi->Label2;
    Label3 = FUi->Label3;
    Label4 = FUi->Label4;
    lblLink = FUi->lblLink;
    lblLinkChanges = FUi->lblLinkChanges;
    btnCheckForNewOrUpdatedLanguages = FUi->btnCheckForNewOrUpdatedLanguages;
    btnOk = FUi->btnOk;
    setObjectName(QStringLiteral("frmUpdateInfo"));
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    QFont bold = FUi->Label4->font();
    // Bold text is wider, so this has to be set before FillTexts measures Label4.
    bold.setBold(true);
    FUi->Label4->setFont(bold);
    connect(FUi->btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(FUi->btnCheckForNewOrUpdatedLanguages, &QPushButton::clicked, this,
            &TfrmUpdateInfo::btnCheckForNewOrUpdatedLanguagesClick);
}

TfrmUpdateInfo::~TfrmUpdateInfo() = default;

// Replaces QDialog's own rejected result, so that callers see the same value as for a Cancel
// button.
void TfrmUpdateInfo::reject()
{
    done(mrCancel);
}

void TfrmUpdateInfo::FillTexts()
{
    // The links depend on the current language, so they are built anew on each call.
    const TProductLinks links = ProductLinks(FSettings.ProductSite, GetCurrentLanguage(), GEdition);
    const TUpdateInfoTexts texts =
        BuildUpdateInfoTexts(NewerAvailable, NewVersion, NewReleaseDate,
                             QString::fromLatin1(GetProgramVersionText(QByteArray(), false)), links);
    setWindowTitle(texts.Caption);
    FUi->Label1->setText(texts.Headline);
    FUi->Label2->setText(texts.CurrentVersion);
    FUi->Label4->setText(texts.NewVersion);
    FUi->Label3->setText(texts.Pointer);
    FUi->lblLink->setText(LinkHtml(texts.LinkUrl, texts.LinkUrl));
    FUi->lblLinkChanges->setText(LinkHtml(texts.ChangesUrl, texts.ChangesCaption));
    FUi->btnCheckForNewOrUpdatedLanguages->setText(texts.LanguagesButton);
    FUi->btnOk->setText(texts.Ok);

    FUi->Label4->setVisible(texts.Newer);
    FUi->Label3->setVisible(texts.Newer);
    FUi->lblLink->setVisible(texts.Newer);
    // The link to the changes needs a newer version and also an address to point to.
    FUi->lblLinkChanges->setVisible(texts.Newer && !texts.ChangesUrl.isEmpty());

    // Headline and current version are shown in both cases and always count. The others count only
    // when visible, so that hidden texts don't widen the dialog.
    int needed = std::max(TextWidth(FUi->Label1, texts.Headline), TextWidth(FUi->Label2, texts.CurrentVersion));
    if (texts.Newer)
        needed = std::max({needed, TextWidth(FUi->Label4, texts.NewVersion), TextWidth(FUi->Label3, texts.Pointer),
                           TextWidth(FUi->lblLink, texts.LinkUrl)});
    const QMargins margins = layout()->contentsMargins();
    // This is the width of the whole client area, so the layout margins come off again for the
    // labels: 400 with margins of 9 on both sides leaves 382.
    const int width = UpdateInfoClientWidth(needed);
    // The labels take the width; the fixed-size layout sizes the dialog.
    for (QLabel *label : {FUi->Label1, FUi->Label2, FUi->Label3, FUi->Label4, FUi->lblLink, FUi->lblLinkChanges})
        label->setMinimumWidth(width - margins.left() - margins.right());
    // The 16 extra pixels leave room around the caption, whose length changes with the language.
    FUi->btnCheckForNewOrUpdatedLanguages->setMinimumWidth(
        QFontMetrics(FUi->btnCheckForNewOrUpdatedLanguages->font()).horizontalAdvance(texts.LanguagesButton) + 16);
    adjustSize();
}

void TfrmUpdateInfo::btnCheckForNewOrUpdatedLanguagesClick()
{
    // Creating this dialog already asks for the packs, so the count can be read before it is
    // shown.
    TfrmUpdatedLanguages languages(this, FSettings);
    if (languages.GetCount() > 0) {
        RunDialog(DialogRunner, languages);
        FillTexts(); // the installed translation may have changed
    } else {
        ShowMessageDialog(this, GetUiText(326), mtInformation, mbOK);
    }
}
