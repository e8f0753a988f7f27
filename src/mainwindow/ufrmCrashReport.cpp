// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/ufrmCrashReport.h"

#include "foundation/Strings.h"
#include "foundation/Translation.h"
#include "foundation/ui/MessageDialog.h"
#include "mainwindow/CrashReport.h"
#include "mainwindow/Printing.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/SafeFile.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Positions in CrashReportTexts.
enum : int {
    // The values are indexes into FTexts, so each must match the place of its text in the list
    // from CrashReportTexts. Counting goes on by one from the last written value: TextMail is 3,
    // TextOk 10 and TextPreparingAttachments 15. After the jump to 20, TextSendingFailed is 23, so
    // the list needs at least 24 entries.
    TextTitle = 0,
    TextMail = 3,
    TextSave,
    TextPrint,
    TextShow,
    TextContinue,
    TextRestart,
    TextClose,
    TextOk,
    TextDetails,
    TextInformation,
    TextPleaseWait,
    TextSending,
    TextPreparingAttachments,
    TextSettingFields = 20,
    TextSendingAttachments,
    TextFinalizing,
    TextSendingFailed,
};

} // namespace

// Empty unless set from outside, and shared by every report window. SaveToFile falls back to
// exec() when it is empty; Print hands it on to PrintPlainText.
std::function<int(QDialog &)> TfrmCrashReport::DialogRunner;

// The report is read once into FReport, and the details view and the bundle both use these bytes,
// so later changes to the file do not show. The mode decides only which of the bottom buttons are
// seen and which one is the default.
TfrmCrashReport::TfrmCrashReport(const QString &reportFile, const QString &attachment, TMode mode, QWidget *owner)
    : QDialog(owner), FReportFile(reportFile), FAttachment(attachment), FTexts(CrashReportTexts())
{
    setObjectName(QStringLiteral("frmCrashReport"));
    setWindowTitle(QStringLiteral("Lodestamp"));
    setWindowIcon(ProgramIcon());
    // A report that cannot be opened leaves FReport empty; the window still opens, with an empty
    // details view.
    if (QFile file(reportFile); file.open(QIODevice::ReadOnly))
        FReport = file.readAll();

    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    lblTitle = new QLabel(FTexts[TextTitle], this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    texts->addWidget(lblTitle);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    // The label also shows file paths and error messages; as plain text, a name such as a<b>c.txt
    // appears as it is and not as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    texts->addWidget(lblStatus);
    texts->addStretch();
    head->addLayout(texts, 1);

    auto *actions = new QVBoxLayout;
    const auto button = [this](int text, const char *name) {
        auto *b = new QPushButton(FTexts[text], this);
        b->setObjectName(QLatin1String(name));
        // Buttons in a dialog are auto-default at first, and a focused one would then take Enter.
        // With that off, Enter goes to the one button made default below.
        b->setAutoDefault(false);
        return b;
    };
    btnMail = button(TextMail, "btnMail");
    btnSave = button(TextSave, "btnSave");
    btnPrint = button(TextPrint, "btnPrint");
    btnShow = button(TextShow, "btnShow");
    for (QPushButton *b : {btnMail, btnSave, btnPrint, btnShow})
        actions->addWidget(b);
    head->addLayout(actions);
    layout->addLayout(head);

    grpDetails = new QGroupBox(FTexts[TextInformation], this);
    grpDetails->setObjectName(QStringLiteral("grpDetails"));
    auto *detailsLayout = new QVBoxLayout(grpDetails);
    memReport = new QPlainTextEdit(grpDetails);
    memReport->setObjectName(QStringLiteral("memReport"));
    memReport->setReadOnly(true);
    memReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    memReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memReport->setPlainText(QString::fromUtf8(FReport));
    memReport->setMinimumSize(640, 300);
    detailsLayout->addWidget(memReport);
    // Hidden to match btnDetails, which starts unchecked; from then on its toggled signal keeps
    // the two in step.
    grpDetails->hide();
    layout->addWidget(grpDetails, 1);

    auto *bottom = new QHBoxLayout;
    btnDetails = button(TextDetails, "btnDetails");
    btnDetails->setCheckable(true);
    bottom->addWidget(btnDetails);
    bottom->addStretch();
    btnContinue = button(TextContinue, "btnContinue");
    btnRestart = button(TextRestart, "btnRestart");
    btnClose = button(TextClose, "btnClose");
    btnOk = button(TextOk, "btnOk");
    for (QPushButton *b : {btnContinue, btnRestart, btnClose, btnOk})
        bottom->addWidget(b);
    layout->addLayout(bottom);
    // Right after the crash the program is gone: it can be started again. At
    // the next start it can go on or end.
    const bool atStart = mode == TMode::AtStart;
    // AtStart shows Continue and Close, AfterCrash shows Restart and OK. All four exist in either
    // mode, so their pointers can be used without asking for the mode.
    btnContinue->setVisible(atStart);
    btnClose->setVisible(atStart);
    btnRestart->setVisible(!atStart);
    btnOk->setVisible(!atStart);
    (atStart ? btnContinue : btnOk)->setDefault(true);
    // The window follows the layout's size hint: it grows when the details open, shrinks when they
    // close, and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnDetails, &QPushButton::toggled, grpDetails, &QWidget::setVisible);
    connect(btnMail, &QPushButton::clicked, this, &TfrmCrashReport::CopyToClipboard);
    connect(btnSave, &QPushButton::clicked, this, &TfrmCrashReport::SaveToFile);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmCrashReport::Print);
    connect(btnShow, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(FReportFile)); });
    connect(btnContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // CloseProgram is 3, apart from the 1 of accept() and the 0 of Escape or the window's close
    // button, so ShowPendingCrashReport takes both of those as going on.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(CloseProgram); });
    connect(btnRestart, &QPushButton::clicked, this, &TfrmCrashReport::Restart);
}

// Copy, Save and Print all take their text from here, built anew on each call.
QByteArray TfrmCrashReport::Bundle() const
{
    return CrashReportBundle(FReport, FAttachment);
}

// The slots that call this do not return to the event loop between two steps, so the label would
// not be repainted in time; the events are served here. User input stays out, or a second click
// could start another slot in the middle of the first.
void TfrmCrashReport::SetStatus(int text)
{
    lblStatus->setText(FTexts[text]);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmCrashReport::CopyToClipboard()
{
    // In place of a mail: the report and its attachment on the clipboard,
    // to be pasted into one.
    SetStatus(TextPreparingAttachments);
    const QByteArray bundle = Bundle();
    SetStatus(TextSettingFields);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QString::fromUtf8(bundle));
    SetStatus(TextFinalizing);
    // setText() reports no failure, so the text is read back and compared.
    if (clipboard->text() != QString::fromUtf8(bundle)) {
        SetStatus(TextSendingFailed);
        return;
    }
    // The address goes in after the translation is looked up, so a translated text has to keep the
    // %s.
    lblStatus->setText(GetText("The report is on the clipboard, to be pasted into a mail to %s.")
                           .replace(QLatin1String("%s"), QLatin1String(LODESTAMP_SUPPORT_EMAIL)));
}

void TfrmCrashReport::SaveToFile()
{
    QFileDialog dialog(this, FTexts[TextSave]);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilter(QStringLiteral("%1 (*.txt)").arg(GetText("Text Files")));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(QLatin1String(CrashReportFileName));
    // A runner has to return the dialog's result as exec() would. Accepted without a file is
    // handled like Cancel, so constFirst() below never meets an empty list.
    const int result = DialogRunner ? DialogRunner(dialog) : dialog.exec();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    SetStatus(TextPreparingAttachments);
    const QByteArray bundle = Bundle();
    SetStatus(TextSendingAttachments);
    // The error goes to the label as well as to a message, so it can still be read once the
    // message is closed.
    if (const platform::Status written = platform::writeFileSafely(file, bundle); !written) {
        lblStatus->setText(written.error());
        ShowMessageDialog(this, written.error(), mtError, mbOK);
        return;
    }
    lblStatus->setText(file);
}

void TfrmCrashReport::Print()
{
    const TPrinting *printing = Printing();
    if (!printing) {
        ShowMessageDialog(this, PrintingUnavailableReason(), mtError, mbOK);
        return;
    }
    // The text is given as a function, so the waiting note appears and the bundle is built only
    // when PrintPlainText asks for it.
    const bool printed = printing->PrintPlainText(this, DialogRunner, [this] {
        SetStatus(TextPleaseWait);
        return QString::fromUtf8(Bundle());
    });
    if (printed)
        lblStatus->clear();
}

void TfrmCrashReport::Restart()
{
    // The program itself; the report option is not passed on.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {}))
        ShowMessageDialog(this, FTexts[TextSendingFailed], mtError, mbOK);
    accept();
}

bool ShowPendingCrashReport(TfrmLodestampMain &window, const QString &folder)
{
    const QString report = ClaimCrashReport(folder);
    if (report.isEmpty())
        return false;
    // Without settings the attachment's path is empty.
    TfrmCrashReport form(report, GSettings ? GSettings->ConfigFileName : QString(), TfrmCrashReport::TMode::AtStart,
                         &window);
    // ShowModal, unlike a bare exec(), sets the window's ModalDialogOpen, which keeps
    // MayAskToClose false while the report is up.
    return window.ShowModal(form) == TfrmCrashReport::CloseProgram;
}

// The first word is the report file, the rest are pairs of option and value. The result is 2
// without any word, else 0, also when there is no report left to claim.
int CrashReportMain(QApplication &app, const QStringList &words)
{
    (void)app;
    if (words.isEmpty())
        return 2;
    QString attachment;
    // The bound i + 1 < size makes sure that an option has its value. With the words report,
    // --language, de, --locale the size is 4: i = 1 is read, i = 3 fails because 4 < 4, and the
    // lone --locale is passed over. Unknown options are skipped together with their value.
    for (qsizetype i = 1; i + 1 < words.size(); i += 2) {
        if (words[i] == QLatin1String("--attachment"))
            attachment = words[i + 1];
        else if (words[i] == QLatin1String("--locale"))
            BindTextDomain(QStringLiteral("Default"), words[i + 1]);
        else if (words[i] == QLatin1String("--language"))
            UseLanguage(words[i + 1].toLatin1());
    }
    // The report is taken, so that the next start does not show it again.
    const QString report = ClaimCrashReport(QFileInfo(words[0]).absolutePath());
    if (report.isEmpty())
        return 0;
    QApplication::setApplicationDisplayName(QStringLiteral("Lodestamp"));
    // Built after the options are read: the constructor fetches its texts once, so a language
    // chosen later would not reach them.
    TfrmCrashReport form(report, attachment, TfrmCrashReport::TMode::AfterCrash);
    if (!qEnvironmentVariableIsEmpty("LODESTAMP_QUIT_WHEN_SHOWN")) {
        // For the tests: the window's texts, then the end.
        form.show();
        QCoreApplication::processEvents();
        std::printf("crash-report %s\n", qPrintable(report));
        std::printf("attachment %s\n", qPrintable(attachment));
        for (const QString &text : form.Texts())
            std::printf("text %s\n", text.toUtf8().constData());
        std::fflush(stdout);
        return 0;
    }
    form.exec();
    return 0;
}
