// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The report window: what happened (UI text 327), the report itself under
// "&Details", and what can be done with it without a mail server: copy it
// with its attachment to the clipboard for a mail, save both as one file,
// print it, open the report file. Shown by the report process right after a
// crash (restart the program or close), or by the next start when nobody
// showed the report (continue or close the program).

#include <QDialog>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TfrmLodestampMain;

class TfrmCrashReport : public QDialog {
    Q_OBJECT
public:
    enum class TMode { AfterCrash, AtStart };
    // The result when the program is to end (AtStart: "Close Application").
    static constexpr int CloseProgram = 3;

    TfrmCrashReport(const QString &reportFile, const QString &attachment, TMode mode, QWidget *owner = nullptr);

    // The texts the window holds, in their order (CrashReportTexts).
    [[nodiscard]] const QStringList &Texts() const { return FTexts; }
    // The report with its attachment, as saved and copied.
    [[nodiscard]] QByteArray Bundle() const;

    // Runs the file dialog of "Save Bug Report"; replaceable for tests.
    static std::function<int(QDialog &)> DialogRunner;

    QLabel *lblTitle = nullptr;
    QLabel *lblStatus = nullptr;
    QGroupBox *grpDetails = nullptr;
    QPlainTextEdit *memReport = nullptr;
    QPushButton *btnMail = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnShow = nullptr;
    QPushButton *btnDetails = nullptr;
    QPushButton *btnContinue = nullptr;
    QPushButton *btnRestart = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnOk = nullptr;

private:
    void CopyToClipboard();
    void SaveToFile();
    void Print();
    void Restart();
    void SetStatus(int text);

    QString FReportFile;
    QString FAttachment;
    QByteArray FReport;
    QStringList FTexts;
};

// At start: a report that a crash left in the private folder and nobody
// showed, shown over the window with the settings file as its attachment.
// True when the user chose to end the program.
bool ShowPendingCrashReport(TfrmLodestampMain &window, const QString &folder);
