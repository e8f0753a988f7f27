// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/ufrmLodestampCustomForm.h"

#include "ui_ufrmLodestampCustomForm.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/HelpFiles.h"
#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "foundation/ui/WindowRoutines.h"
#include "settings/Settings.h"
#include "platform/InstallLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {

// Carries a dialog from construction to its fitted place on the screen. The constructor wires the
// buttons and an event filter; the first show and later layout requests of the back panel lead
// into the member FitToWorkArea, which measures panel and frame and leaves the arithmetic to the
// free function of that name. The help folder is one static string shared by the dialogs and read
// afresh at each lookup. The screenshot action uses the same fit after resizing the main window.
QString &helpProgramFolder()
{
    static QString folder;
    return folder;
}

QRect workAreaNear(const QWidget *owner)
{
    const QScreen *screen = nullptr;
    // The screen under the window's centre decides, so a window across two screens counts for the
    // one with its middle. The centre may lie on no screen; the owner's assigned screen and then
    // the primary one stand in.
    if (owner)
        screen = QGuiApplication::screenAt(owner->window()->frameGeometry().center());
    if (!screen && owner)
        screen = owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMainWindow *mainForm()
{
    for (QWidget *candidate : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<QMainWindow *>(candidate); main && main->isVisible())
            return main;
    return nullptr;
}

} // namespace

// Example: reference 800x600 at (100, 100) has its centre at (500, 400); a needed size of 400x300
// then goes to (300, 250), if the work area leaves room.
TFormFit FitToWorkArea(const QRect &reference, const QRect &workArea, const QSize &needed, int scrollBarWidth)
{
    TFormFit fit;
    int width = needed.width();
    int height = needed.height();
    if (workArea.height() < height) {
        // Needed 500x1200 in an area 1080 high with a 16 pixel scroll bar becomes 516x1080.
        height = workArea.height();
        width += scrollBarWidth;
        fit.TooTall = true;
    }
    // Edges as left + width, the centre and the halves truncated toward zero.
    const int centreX = (reference.left() + reference.left() + reference.width()) / 2;
    const int centreY = (reference.top() + reference.top() + reference.height()) / 2;
    int left = centreX - width / 2;
    int top = centreY - height / 2;
    // Left plus width is one past the last pixel; QRect::right() would be one less.
    const int areaRight = workArea.left() + workArea.width();
    const int areaBottom = workArea.top() + workArea.height();
    if (left + width > areaRight)
        left = areaRight - width;
    if (left < workArea.left())
        left = workArea.left();
    if (top + height > areaBottom)
        top = areaBottom - height;
    if (top < workArea.top())
        top = workArea.top();
    fit.Bounds = QRect(left, top, width, height);
    return fit;
}

TfrmLodestampCustomForm::TfrmLodestampCustomForm(QWidget *owner)
    : QDialog(owner), FUi(std::make_unique<Ui::TfrmLodestampCustomForm>())
{
    FUi->setupUi(this);
    pnlBack = FUi->pnlBack;
    sbxBack = FUi->sbxBack;
    btnOk = FUi->btnOk;
    btnCancel = FUi->btnCancel;
    btnHelp = FUi->btnHelp;
    acSaveScreenshot = FUi->acSaveScreenshot;
    addAction(acSaveScreenshot);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    connect(btnOk, &QPushButton::clicked, this, &TfrmLodestampCustomForm::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmLodestampCustomForm::reject);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmLodestampCustomForm::btnHelpClick);
    connect(acSaveScreenshot, &QAction::triggered, this, &TfrmLodestampCustomForm::acSaveScreenshotExecute);
    // A derived dialog that shows or hides parts changes the panel's size
    // hint; the dialog follows it.
    pnlBack->installEventFilter(this);
    // Virtual calls in a constructor do not reach a derived class, so a derived dialog must set
    // its own texts after its controls exist.
    TfrmLodestampCustomForm::SetTexts();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it.
TfrmLodestampCustomForm::~TfrmLodestampCustomForm() = default;

void TfrmLodestampCustomForm::SetTexts()
{
    btnOk->setText(GetUiText(8));
    btnCancel->setText(GetUiText(9));
    btnHelp->setText(GetUiText(97));
    btnHelp->setEnabled(!HelpFile().isEmpty());
}

QWidget *TfrmLodestampCustomForm::ContentPanel() const
{
    return FUi->pnlContent;
}

void TfrmLodestampCustomForm::FitToWorkArea()
{
    // Changing the scroll bars and the size below can cause layout events that lead back here
    // through the event filter; the flag ends such a nested call at once.
    if (FFitting)
        return;
    FFitting = true;
    QWidget *reference = CenterOnOwner && parentWidget() ? parentWidget()->window() : this;
    // Cleared after one use, so that a dialog the user has moved grows or shrinks around its own
    // centre instead of jumping back to the owner.
    CenterOnOwner = false;
    const QRect workArea = workAreaNear(parentWidget() ? parentWidget() : this);
    // Outside the client area: the window frame, once the window system
    // reports it.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QMargins margins = layout()->contentsMargins();
    const QSize panel = pnlBack->sizeHint().expandedTo(pnlBack->minimumSizeHint());
    const QSize needed = panel + frame + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    const int scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sbxBack);
    // The "::" is needed: the member of the same name hides the free function.
    const TFormFit fit = ::FitToWorkArea(reference->frameGeometry(), workArea, needed, scrollBarWidth);

    FTooTall = fit.TooTall;
    sbxBack->setVerticalScrollBarPolicy(FTooTall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    sbxBack->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    move(fit.Bounds.topLeft());
    // Bounds includes the frame and resize() does not: bounds of 516x1080 with a frame of 10x40
    // give a client size of 506x1040. move() takes the outer corner, so it needs no such
    // correction.
    resize(fit.Bounds.size() - frame);
    if (FTooTall)
        sbxBack->verticalScrollBar()->setValue(0);
    FFitting = false;
}

void TfrmLodestampCustomForm::accept()
{
    done(mrOk);
}

void TfrmLodestampCustomForm::reject()
{
    // exec() then returns mrCancel, not QDialog's own Rejected, which is 0; callers must compare
    // with the mr constants.
    done(mrCancel);
}

void TfrmLodestampCustomForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // they must not move or resize the dialog.
    if (!event->spontaneous()) {
        btnHelp->setEnabled(!HelpFile().isEmpty());
        FitToWorkArea();
    }
    if (FTooTall)
        sbxBack->verticalScrollBar()->setValue(0);
}

bool TfrmLodestampCustomForm::eventFilter(QObject *watched, QEvent *event)
{
    // Requests before the dialog is visible are left to showEvent. The event is only observed and
    // goes on to the panel.
    if (watched == pnlBack && event->type() == QEvent::LayoutRequest && isVisible())
        FitToWorkArea();
    return QDialog::eventFilter(watched, event);
}

QString TfrmLodestampCustomForm::HelpFile()
{
    QString folder = helpProgramFolder();
    // A folder set by SetHelpProgramFolder wins over the settings, and these over the folder
    // derived from the executable's.
    if (folder.isEmpty())
        folder = GSettings ? GSettings->ProgramFolder : platform::programDataFolder(QCoreApplication::applicationDirPath());
    return FindHelpFile(folder, GetCurrentLanguage());
}

void TfrmLodestampCustomForm::SetHelpProgramFolder(const QString &folder)
{
    helpProgramFolder() = folder;
}

void TfrmLodestampCustomForm::btnHelpClick()
{
    // Looked up again, as the file may have gone since the button was enabled.
    if (const QString file = HelpFile(); !file.isEmpty())
        QDesktopServices::openUrl(HelpUrl(file, FHelpContext));
}

QString TfrmLodestampCustomForm::ScreenshotFileName() const
{
    const QString language = GSettings ? GSettings->Language : QString::fromLatin1(GetCurrentLanguage());
    return GetTempFolder() + objectName() + QLatin1Char('_') + language + QLatin1String(".bmp");
}

void TfrmLodestampCustomForm::acSaveScreenshotExecute()
{
    QWidget *main = mainForm();
    // Without a main window there is only the dialog to picture.
    QWidget *target = main ? main : this;
    const QString caption = target->windowTitle();
    // Puts the title back on every way out. The message boxes below run inside this scope, so the
    // title returns only after they are closed.
    struct TCaptionRestorer
    {
        QWidget *Window;
        QString Caption;
        ~TCaptionRestorer() { Window->setWindowTitle(Caption); }
    } restorer{target, caption};

    const QString fileName = ScreenshotFileName();
    if (main) {
        main->setWindowTitle(QStringLiteral("Lodestamp"));
        main->showNormal();
        main->resize(GSettings ? QSize(GSettings->ScreenshotSizeX, GSettings->ScreenshotSizeY) : QSize(1040, 780));
    }
    raise();
    activateWindow();
    // The main window may have changed its size, so the dialog is centred on it anew.
    CenterOnOwner = true;
    FitToWorkArea();
    // Lets pending resize and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    // Without a private temporary folder the name has no folder: no file is
    // written then, and the message says so instead of claiming success.
    if (!GetTempFolder().isEmpty() && SaveMainFormScreenshot(fileName, target))
        ShowMessageDialog(this, QStringLiteral("Screenshot wurde erstellt:\r\n%1").arg(fileName), mtCustom, mbOK);
    else
        ShowMessageDialog(this, GetText("The screenshot could not be saved:") + QLatin1String("\r\n") + fileName,
                          mtError, mbOK);
}

QWidget *AddContentWidget(TfrmLodestampCustomForm *form)
{
    auto *content = new QWidget(form->ContentPanel());
    // A widget takes only one layout, so this is to be called once per form, on a panel without a
    // layout.
    auto *layout = new QVBoxLayout(form->ContentPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return content;
}

void MakeCheckBoxWordWrap(QCheckBox *checkBox)
{
    // The caption as given by the program, not a wrapped text from an earlier
    // call, so that a second call after a resize wraps afresh.
    const QString wrapped = checkBox->property("lodestampWrappedCaption").toString();
    QString caption = checkBox->text();
    // A text that differs from the last wrapped one was set by the program since and becomes the
    // new caption.
    if (!wrapped.isEmpty() && caption == wrapped)
        caption = checkBox->property("lodestampCaption").toString();

    QStyleOptionButton option;
    option.initFrom(checkBox);
    const QStyle *style = checkBox->style();
    const int indent = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, checkBox) +
                       style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, checkBox);
    // The indicator and its spacing take room from the text. At least 1 keeps the width positive
    // for a very narrow box.
    const int width = qMax(1, checkBox->width() - indent);
    const QFontMetrics metrics(checkBox->font());
    // An ampersand marks the mnemonic and takes no room; "&&" is one "&".
    const auto advance = [&](const QString &text) {
        QString shown = text;
        // Doubled ampersands are parked as character 1 while the single ones go: "R&&D &files" is
        // measured as "R&D files".
        shown.replace(QLatin1String("&&"), QString(QChar(0x1))).remove(QLatin1Char('&'));
        shown.replace(QChar(0x1), QLatin1Char('&'));
        return metrics.horizontalAdvance(shown);
    };

    QStringList lines;
    for (const QString &paragraph : caption.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // With a width of 100, a space of 4 and words of 60, 50 and 30, the second would reach
            // 114 and starts a new line; the third fits there at 84. A single word wider than the
            // box stays whole on its own line.
            if (!line.isEmpty() && advance(candidate) > width) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        // Added even when empty, so blank lines in the caption survive.
        lines << line;
    }
    const QString text = lines.join(QLatin1Char('\n'));
    checkBox->setText(text);
    // Both forms are kept: the next call recognises its own wrapped text by one and starts again
    // from the other.
    checkBox->setProperty("lodestampCaption", caption);
    checkBox->setProperty("lodestampWrappedCaption", text);
    const int height = qMax(int(lines.size()) * metrics.lineSpacing(),
                            style->pixelMetric(QStyle::PM_IndicatorHeight, &option, checkBox));
    // The minimum keeps a layout from squeezing the box; the resize serves a box without a layout.
    checkBox->setMinimumHeight(height);
    checkBox->resize(checkBox->width(), height);
}
