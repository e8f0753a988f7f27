// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/ufrmExifToolUpdate.h"

#include "dialogs/ExifToolUpdateRules.h"
#include "foundation/Strings2.h"
#include "foundation/ui/MessageDialog.h"
#include "imagedata/ExifToolUpdate.h"
#include "platform/DelphiFormat.h"
#include "ui_ufrmExifToolUpdate.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// Dialog that compares the installed ExifTool with the releases of the feed and installs the one
// the user picks. The constructor reads both versions and the release list, then fills the list
// box; row numbers there equal indexes into FReleases, and the delegate, the history and the
// installation rely on that. Choosing a row rebuilds the history text and the enabled states. An
// installation runs inside the click handler while FInstalling is set, and that flag blocks a
// second start and closing the dialog. Whatever changes FInstalling, FInstalled or the selected
// row has to be followed by RefreshStates.
constexpr char ExifToolSite[] = "https://exiftool.org/";

// Turns CR LF line ends into bare LF for the labels, so "a\r\nb" becomes "a\nb". The text is taken
// by value because replace works in place.
QString LabelText(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Draws a release: its version (bold for the installed and the newest, in the
// colour of its state), then its note in normal weight 10 pixels after it.
class TReleaseDelegate : public QStyledItemDelegate
{
public:
    // The look is asked for through a callback at each paint, so the delegate holds no state of
    // the dialog that could become stale.
    TReleaseDelegate(QObject *parent, std::function<TReleaseLook(int row, bool selected)> look)
        : QStyledItemDelegate(parent), FLook(std::move(look))
    {
    }

    // Lets the style draw the row without its text, which keeps the background, selection and
    // focus of the platform, and then draws version and note itself, since one item text cannot
    // mix two fonts.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // The version has to be copied before the text is cleared, otherwise nothing would be left
        // to draw below.
        const QString version = base.text;
        base.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

        const bool selected = option.state & QStyle::State_Selected;
        const TReleaseLook look = FLook(index.row(), selected);
        // Starting colour for releases without a special state; the cases below replace it, also
        // on a selected row, so the callback is told about the selection and can answer
        // accordingly.
        QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        switch (look.Colour) {
        case TReleaseColour::Grey:
            colour = option.palette.color(QPalette::Disabled, QPalette::Text);
            break;
        case TReleaseColour::Green:
            colour = QColor(0, 128, 0);
            break;
        case TReleaseColour::Red:
            colour = QColor(192, 0, 0);
            break;
        case TReleaseColour::Normal:
            break;
        }
        QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &base, widget);
        QFont font = option.font;
        font.setBold(look.Bold);
        // The painter is shared with the other rows, so pen and font are put back at the end.
        painter->save();
        painter->setPen(colour);
        painter->setFont(font);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, version);
        if (!look.Note.isEmpty()) {
            // The width is measured with the font the version was drawn in, before bold is
            // switched off. With the text starting at 4 and a version 40 pixels wide, the note
            // starts at 4 + 40 + 10 = 54.
            text.setLeft(text.left() + QFontMetrics(font).horizontalAdvance(version) + 10);
            font.setBold(false);
            painter->setFont(font);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, look.Note);
        }
        painter->restore();
    }

private:
    std::function<TReleaseLook(int, bool)> FLook;
};

} // namespace

// Builds the form, connects it and only then reads the versions and fills the list. The TExifTool
// is kept by reference and has to outlive the dialog.
TfrmExifToolUpdate::TfrmExifToolUpdate(QWidget *owner, TExifTool &exifTool, const QString &toolsFolder)
    : TfrmLodestampCustomForm(owner), FUi(std::make_unique<Ui::TfrmExifToolUpdate>()), FExifTool(exifTool),
      FToolsFolder(toolsFolder)
{
    // Shown until the constructor returns, because reading the feed happens in here and holds up
    // the caller.
    const TWaitCursor wait;
    FExifTool.ClearVersionInfo(); // the feed is read anew
    FUi->setupUi(ContentPanel());
    // The public pointers are aliases of the controls in FUi, which exist only after setupUi.
    lblExifToolInfo = FUi->lblExifToolInfo;
    lblExifToolLink = FUi->lblExifToolLink;
    lblExifToolUpdateInfo = FUi->lblExifToolUpdateInfo;
    cbtnIgnoreCurrentUpdateVersion = FUi->cbtnIgnoreCurrentUpdateVersion;
    btnInstallCurrentVersion = FUi->btnInstallCurrentVersion;
    btnShowDetails = FUi->btnShowDetails;
    pnlDetails = FUi->pnlDetails;
    ListBox1 = FUi->ListBox1;
    RichEdit1 = FUi->RichEdit1;
    btnInstall = FUi->btnInstall;
    pnlProgress = FUi->pnlProgress;
    pbProgress = FUi->pbProgress;
    setObjectName(QStringLiteral("frmExifToolUpdate"));
    SetHelpContext(2100);
    // OK is the only way out; Escape answers it as well.
    btnCancel->hide();
    btnOk->setDefault(true);
    QFont bold = FUi->lblExifToolUpdateInfo->font();
    bold.setBold(true);
    FUi->lblExifToolUpdateInfo->setFont(bold);
    FUi->pnlDetails->hide();
    FUi->pnlProgress->hide();

    // Created before SetTexts and RefreshStates run, as both use the action without testing it for
    // null.
    acShowDetails = new QAction(this);
    acShowDetails->setObjectName(QStringLiteral("acShowDetails"));
    connect(acShowDetails, &QAction::triggered, this, &TfrmExifToolUpdate::acShowDetailsExecute);
    connect(FUi->btnShowDetails, &QPushButton::clicked, acShowDetails, &QAction::trigger);
    connect(FUi->btnInstall, &QPushButton::clicked, this, [this] { btnInstallClick(false); });
    connect(FUi->btnInstallCurrentVersion, &QPushButton::clicked, this, [this] { btnInstallClick(true); });
    // Connected before the list is filled, so selecting the first row below already runs
    // ListBox1Click.
    connect(FUi->ListBox1, &QListWidget::currentRowChanged, this, &TfrmExifToolUpdate::ListBox1Click);
    connect(FUi->ListBox1, &QListWidget::itemDoubleClicked, this, [this] { btnInstallClick(false); });
    // setItemDelegate takes no ownership; the list box owns the delegate as its parent.
    // FReleases.value gives an empty release for a row out of range instead of failing.
    FUi->ListBox1->setItemDelegate(new TReleaseDelegate(FUi->ListBox1, [this](int row, bool selected) {
        return ReleaseLook(row, FReleases.value(row).Version, FInstalled, selected, FInstalling);
    }));

    FInstalled = FExifTool.GetInstalledVersion();
    FNewest = FExifTool.GetNewestVersion(); // reads the feed
    // Taken after GetNewestVersion, which is the call that reads the feed, and before the list box
    // is filled, because the row handlers index into it.
    FReleases = FExifTool.GetVersionInfo().Items();

    const TExifToolUpdateStatus status = ExifToolUpdateStatus(FInstalled, FNewest);
    FUi->lblExifToolUpdateInfo->setText(LabelText(status.Text));
    FUi->cbtnIgnoreCurrentUpdateVersion->setVisible(status.Newer);
    FUi->btnInstallCurrentVersion->setVisible(status.Newer);
    FUi->btnInstallCurrentVersion->setText(status.InstallNewestCaption);
    FUi->btnShowDetails->setVisible(status.FeedRead);
    // Beside the install button "Show Details" keeps its own width at the
    // right; alone it starts at the left.
    if (status.Newer) {
        // A changed spacer has no effect until its layout is invalidated.
        FUi->spcShowDetails->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        FUi->layInstall->invalidate();
    }

    // One row for each release in the same order, so that a row number can be used as an index
    // into FReleases.
    for (const TExifToolVersionItem &release : FReleases)
        FUi->ListBox1->addItem(QString::fromLatin1(release.Version));
    if (!FReleases.isEmpty())
        FUi->ListBox1->setCurrentRow(0);
    // Called from a constructor, this runs the version of this class even if a derived class
    // overrides it.
    SetTexts();
    ShowDetails(false);
    // Needed although selecting a row does the same: with an empty release list no row is
    // selected, and the handler never runs.
    RefreshHistory();
    RefreshStates();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
TfrmExifToolUpdate::~TfrmExifToolUpdate() = default;

// Sets the texts that do not depend on the versions; those that do are set in the constructor from
// the update status.
void TfrmExifToolUpdate::SetTexts()
{
    TfrmLodestampCustomForm::SetTexts();
    setWindowTitle(GetUiText2(227));
    FUi->lblExifToolInfo->setText(LabelText(GetUiText2(221)));
    FUi->lblExifToolLink->setText(QStringLiteral("<a href=\"%1\">ExifTool</a>").arg(QLatin1String(ExifToolSite)));
    FUi->cbtnIgnoreCurrentUpdateVersion->setText(GetUiText2(244));
    FUi->btnShowDetails->setText(GetUiText2(224));
    acShowDetails->setText(GetUiText2(224));
    FUi->lblAvailableVersions->setText(GetUiText2(225) + QLatin1Char(':'));
    FUi->lblHistory->setText(GetUiText2(226) + QLatin1Char(':'));
    FUi->btnInstall->setText(GetUiText2(229));
}

void TfrmExifToolUpdate::SetIgnoredVersion(const QByteArray &version)
{
    // Without a feed FNewest is empty and would equal an empty ignored version, so the box is
    // checked only when a newest release is known.
    FUi->cbtnIgnoreCurrentUpdateVersion->setChecked(!FNewest.isEmpty() && version == FNewest);
}

QByteArray TfrmExifToolUpdate::GetIgnoredVersion() const
{
    return FUi->cbtnIgnoreCurrentUpdateVersion->isChecked() ? FNewest : QByteArray();
}

bool TfrmExifToolUpdate::DetailsShown() const
{
    // isHidden tells whether the panel itself was hidden. isVisible would also be false as long as
    // the dialog is not on screen.
    return !FUi->pnlDetails->isHidden();
}

int TfrmExifToolUpdate::SelectedIndex() const
{
    // Without a current row Qt reports -1. The upper bound keeps the result a valid index into
    // FReleases, so callers only test for a negative value.
    const int row = FUi->ListBox1->currentRow();
    return row >= 0 && row < FReleases.size() ? row : -1;
}

void TfrmExifToolUpdate::acShowDetailsExecute()
{
    ShowDetails(!DetailsShown());
}

void TfrmExifToolUpdate::ShowDetails(bool show)
{
    FUi->pnlDetails->setVisible(show);
    FUi->btnShowDetails->setIcon(style()->standardIcon(show ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    // The constructor calls this before the dialog is shown, when there is no focus to move and no
    // size to adapt.
    if (isVisible()) {
        if (show)
            FUi->ListBox1->setFocus();
        else
            btnOk->setFocus();
        // The panel changes the height the dialog needs, so its size is adapted after each switch.
        FitToWorkArea();
    }
}

void TfrmExifToolUpdate::ListBox1Click()
{
    RefreshHistory();
    RefreshStates();
}

void TfrmExifToolUpdate::RefreshHistory()
{
    const int selected = SelectedIndex();
    // Without a selection the list of entries is empty, and the document is still rebuilt, so no
    // history of an earlier row stays behind.
    const QList<THistoryEntry> entries =
        selected < 0 ? QList<THistoryEntry>()
                     : HistoryEntries(FReleases, selected, FInstalled, [](TDateTime date) {
                           return platform::DateTimeToStr(date);
                       });
    ReadHistoryRtf(BuildHistoryRtf(entries), *FUi->RichEdit1->document());
}

// Applies the rules of ExifToolUpdateStates to the controls. They depend on FInstalling, the
// number of releases, the selected version and the installed version.
void TfrmExifToolUpdate::RefreshStates()
{
    const int selected = SelectedIndex();
    const TExifToolUpdateStates states = ExifToolUpdateStates(
        FInstalling, int(FReleases.size()), selected < 0 ? QByteArray() : FReleases[selected].Version, FInstalled);
    // The casts give the list a single element type; the compiler cannot deduce one from different
    // widget pointers.
    for (QWidget *control : {static_cast<QWidget *>(FUi->lblExifToolInfo), static_cast<QWidget *>(FUi->lblExifToolLink),
                             static_cast<QWidget *>(FUi->lblExifToolUpdateInfo),
                             static_cast<QWidget *>(FUi->cbtnIgnoreCurrentUpdateVersion),
                             static_cast<QWidget *>(FUi->btnInstallCurrentVersion),
                             static_cast<QWidget *>(FUi->btnShowDetails), static_cast<QWidget *>(btnHelp)})
        control->setEnabled(states.ControlsEnabled);
    acShowDetails->setEnabled(states.ControlsEnabled);
    FUi->ListBox1->setEnabled(states.ListEnabled);
    FUi->RichEdit1->setEnabled(states.ListEnabled);
    FUi->lblAvailableVersions->setEnabled(states.ListEnabled);
    FUi->lblHistory->setEnabled(states.ListEnabled);
    FUi->btnInstall->setEnabled(states.InstallSelectedEnabled);
    btnOk->setEnabled(states.OkEnabled);
    // The delegate colours rows by FInstalled and FInstalling, and the list box does not notice
    // when these change, so it is told to repaint.
    FUi->ListBox1->viewport()->update();
}

void TfrmExifToolUpdate::btnInstallClick(bool newest)
{
    const int selected = SelectedIndex();
    // A double click in the list also ends here and does not go through the install button, so the
    // state of that button is tested explicitly.
    if (FInstalling || !FUi->btnInstall->isEnabled() || selected < 0)
        return;
    // The newest release is the first of the feed list, at index 0.
    const int index = newest ? 0 : selected;
    if (!newest && NeedsOlderReleaseConfirmation(FReleases, index)
        && ShowMessageDialog(this, GetUiText2(232), mtConfirmation, mbYesNo) != mrYes)
        return;
    const TExifToolVersionItem release = FReleases[index];

    // Set before the first progress call, because the handler processes events and the dialog has
    // to refuse closing by then.
    FInstalling = true;
    RefreshStates();
    TExifToolInstaller installer(FExifTool, FToolsFolder);
    installer.OnProgress = [this](const THttpProgress &progress, bool &) {
        // The panel appears with the first progress report, so an installation that fails before
        // it never shows an empty bar.
        if (FUi->pnlProgress->isHidden()) {
            FUi->pbProgress->reset();
            FUi->pnlProgress->show();
        }
        // The bar counts in int while the sizes have 64 bits, so larger values are cut: 3000000000
        // bytes become 2147483647. A total of 0 makes Qt show a busy bar.
        FUi->pbProgress->setMaximum(int(std::min<qint64>(progress.ReceiveTotal, INT_MAX)));
        FUi->pbProgress->setValue(int(std::min<qint64>(progress.Received, INT_MAX)));
        // Repaints only: no click reaches the dialog while it installs.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    bool installed = false;
    try {
        installer.Install(release);
        installed = true;
    } catch (const EExifToolUpdateError &e) {
        // Hidden before the message opens, so that no half filled bar stands behind it.
        FUi->pnlProgress->hide();
        // A cancelled installation, caught next, ends without a message; the dialog stays open in
        // both cases.
        ShowMessageDialog(this, e.Message(), mtError, mbOK);
    } catch (const ECancelException &) {
    }
    FUi->pnlProgress->hide();
    FInstalling = false;
    if (installed) {
        // InstalledVersion and the delegate read this field, so it is updated before the states
        // are refreshed.
        FInstalled = release.Version;
        RefreshStates();
        ShowMessageDialog(this, platform::DelphiFormat(GetUiText2(231), {QString::fromLatin1(release.Version)}),
                          mtInformation, mbOK);
        FUi->cbtnIgnoreCurrentUpdateVersion->setChecked(true); // the newest is the ignored one now
        done(mrOk);
        return;
    }
    RefreshStates();
}

// Escape ends here and counts as OK. While an installation runs it does nothing, because the
// installer lives on the stack of btnInstallClick.
void TfrmExifToolUpdate::reject()
{
    if (!FInstalling)
        done(mrOk);
}

// Refuses a close request for as long as the installation runs, as reject does for Escape.
void TfrmExifToolUpdate::closeEvent(QCloseEvent *event)
{
    if (FInstalling)
        event->ignore();
    else
        TfrmLodestampCustomForm::closeEvent(event);
}
