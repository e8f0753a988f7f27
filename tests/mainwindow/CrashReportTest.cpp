// SPDX-License-Identifier: GPL-3.0-or-later
// The crash report: written by a crashing process into the private folder,
// shown by a process of its own (or the next start), and passed on by
// saving or copying it with the settings file attached.
#include "TestSettings.h"
#include "TestSupport.h"

#include "foundation/ConsoleRunner.h"
#include "foundation/ui/MessageDialog.h"
#include "mainwindow/CrashReport.h"
#include "mainwindow/Printing.h"
#include "mainwindow/ufrmCrashReport.h"
#include "mainwindow/ufrmLodestampMain.h"
#include "platform/Version.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHostInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

const QByteArray SampleConfig = "[Misc]\r\nLanguage=en\r\n[Internet]\r\nProxyServer=proxy.example\r\n"
                                "ProxyPassword=c2VjcmV0\r\n";

// The private folder of a crashing child: a log with a line of its own and
// the settings file to attach.
struct TCrashFolder {
    QTemporaryDir Dir;
    QString Log = Dir.filePath("Lodestamp.log");
    QString Config = Dir.filePath("config.ini");
    TCrashFolder()
    {
        testsupport::writeFile(Log, "00:00:01.000 [INFO] the line before the crash\n");
        testsupport::writeFile(Config, SampleConfig);
    }
    [[nodiscard]] QString Path(const char *name) const { return Dir.filePath(name); }
};

} // namespace

// Ctrl+Shift+Alt+F12 in the window: the report goes into the private folder
// with its fields, the stack and the log's last lines; the program is started
// anew with the report option and shows the report window with its texts.
TEST(CrashReport, TheTestErrorEndsInTheReportWindow)
{
    const QString program = QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "program not built";
    GTEST_FLAG_SET(death_test_style, "fast");
    TCrashFolder folder;
    const QString shown = folder.Path("window.txt");
    EXPECT_EXIT(
        {
            // What the report process prints goes into a file of the test.
            if (!std::freopen(shown.toLocal8Bit().constData(), "w", stdout))
                std::abort();
            setenv("LODESTAMP_QUIT_WHEN_SHOWN", "1", 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            InstallCrashHandler({folder.Dir.path(), folder.Log, program});
            SetCrashReportTexts(folder.Config);
            TfrmLodestampMain window;
            QAction *error = window.Action(QStringLiteral("acCreateError"));
            if (error->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F12))
                error->trigger();
        },
        ::testing::KilledBySignal(SIGFPE), "An error occurred in the application");

    // The report process takes the report, so that no later start shows it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return testsupport::readFile(shown).contains("text Sorry"); }, 60000))
        << testsupport::readFile(shown).constData();
    const QString report = folder.Path("bugreport-shown.txt");
    EXPECT_FALSE(QFileInfo::exists(folder.Path(CrashReportFileName)));
    const QByteArray text = testsupport::readFile(report);
    for (const char *field : {"computer name      : \n", "user name          : \n", "registered owner   : \n",
                              "compiled with      : \n", "version            : " LODESTAMP_VERSION "\n",
                              "exception message  : SIGFPE (arithmetic fault)\n", "main thread:\n",
                              "log:\n00:00:01.000 [INFO] the line before the crash\n"})
        EXPECT_TRUE(text.contains(field)) << field << "\n" << text.constData();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("date/time          : \\d{4}-\\d\\d-\\d\\d, \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n"))
                    .match(QString::fromUtf8(text))
                    .hasMatch());
    // Frames follow the header.
    EXPECT_GT(text.indexOf("log:") - text.indexOf("main thread:"), 40);
    for (const QByteArray &name : {qgetenv("USER"), QHostInfo::localHostName().toUtf8()})
        if (name.size() > 2)
            EXPECT_FALSE(text.left(text.indexOf("log:")).contains(name)) << name.constData();

    // The window: the report it took, then its texts in their order.
    QStringList lines = QString::fromUtf8(testsupport::readFile(shown)).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), "crash-report " + report);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), "attachment " + folder.Config);
    QStringList expected;
    for (const QString &t : CrashReportTexts())
        expected << "text " + t;
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(expected.first(), "text An error occurred in the application.");
    EXPECT_EQ(expected[10], "text Ok");
    EXPECT_EQ(expected.last(), "text Sorry, sending the mail didn't work.");

    // The log names the report, not the settings.
    const QByteArray log = testsupport::readFile(folder.Log);
    EXPECT_TRUE(log.contains("[ERROR] An error occurred in the application.\n")) << log.constData();
    EXPECT_TRUE(log.contains("[ERROR] Report: " + folder.Path(CrashReportFileName).toUtf8()));
    EXPECT_FALSE(log.contains("config.ini"));
}

// An exception nobody caught is reported with its class and message; without
// a program to start, the report waits for the next start, which shows it once.
TEST(CrashReport, AnUncaughtExceptionWaitsForTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TCrashFolder folder;
    EXPECT_EXIT(
        {
            InstallCrashHandler({folder.Dir.path(), folder.Log, QString()});
            // Out of a thread's function nothing catches it.
            std::thread([] { throw std::runtime_error("the index ran past the end"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "Exception: std::runtime_error");
    const QByteArray text = testsupport::readFile(folder.Path(CrashReportFileName));
    EXPECT_TRUE(text.contains("exception class    : std::runtime_error\n")) << text.constData();
    EXPECT_TRUE(text.contains("exception message  : the index ran past the end\n"));

    const QString claimed = ClaimCrashReport(folder.Dir.path());
    EXPECT_EQ(testsupport::readFile(claimed), text);
    EXPECT_TRUE(ClaimCrashReport(folder.Dir.path()).isEmpty());
}

// The window from a report file: details, the two ways to pass the report on
// with its attachment (passwords left out), and the buttons of each moment.
TEST(CrashReport, TheWindowCopiesAndSavesTheReportWithItsAttachment)
{
    TCrashFolder folder;
    const QString report = folder.Path("bugreport-shown.txt");
    testsupport::writeFile(report, "date/time          : 2026-12-18, 01:02:03.004\nmain thread:\nframe\n");
    {
        TfrmCrashReport form(report, folder.Config, TfrmCrashReport::TMode::AfterCrash);
        EXPECT_EQ(form.lblTitle->text(), "An error occurred in the application.");
        EXPECT_EQ(form.Texts(), CrashReportTexts());
        EXPECT_EQ(form.btnMail->text(), "Mail Bug Report");
        EXPECT_EQ(form.btnSave->text(), "Save Bug Report");
        EXPECT_EQ(form.btnDetails->text(), "&Details");
        EXPECT_TRUE(form.memReport->toPlainText().startsWith("date/time"));
        form.show();
        EXPECT_FALSE(form.grpDetails->isVisible());
        form.btnDetails->click();
        EXPECT_TRUE(form.grpDetails->isVisible());
        EXPECT_EQ(form.grpDetails->title(), "Information");
        EXPECT_TRUE(form.btnRestart->isVisible() && form.btnOk->isVisible());
        EXPECT_FALSE(form.btnContinue->isVisible() || form.btnClose->isVisible());

        const QByteArray bundle = form.Bundle();
        EXPECT_TRUE(bundle.startsWith(testsupport::readFile(report)));
        EXPECT_TRUE(bundle.contains("----- attachment: config.ini -----\n[Misc]\r\nLanguage=en\r\n"));
        EXPECT_TRUE(bundle.contains("ProxyServer=proxy.example\r\n"));
        EXPECT_TRUE(bundle.contains("ProxyPassword=\r\n"));
        EXPECT_FALSE(bundle.contains("c2VjcmV0"));

        QGuiApplication::clipboard()->clear();
        form.btnMail->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), bundle);

        const QString saved = folder.Path("saved/report.txt");
        QDir().mkpath(QFileInfo(saved).path());
        TfrmCrashReport::DialogRunner = [&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            EXPECT_NE(files, nullptr);
            if (files)
                files->selectFile(saved);
            return int(QDialog::Accepted);
        };
        form.btnSave->click();
        TfrmCrashReport::DialogRunner = nullptr;
        EXPECT_EQ(testsupport::readFile(saved), bundle);
    }
    // At the next start: go on, or end the program.
    TfrmCrashReport form(report, QString(), TfrmCrashReport::TMode::AtStart);
    {
        // Printed through the library the program loads, or not at all.
        QString error;
        const TPrinting *printing = LoadPrinting(QStringLiteral(LODESTAMP_BINARY_DIR "/bin/lodestamp_printing.so"), error);
        ASSERT_NE(printing, nullptr) << error.toStdString();
        UsePrinting(printing);
        const QString pdf = folder.Path("report.pdf");
        for (const bool accepted : {false, true}) {
            TfrmCrashReport::DialogRunner = [&](QDialog &dialog) {
                auto *print = qobject_cast<QPrintDialog *>(&dialog);
                EXPECT_NE(print, nullptr);
                if (!print || !accepted)
                    return int(QDialog::Rejected);
                print->printer()->setOutputFormat(QPrinter::PdfFormat);
                print->printer()->setOutputFileName(pdf);
                return int(QDialog::Accepted);
            };
            form.btnPrint->click();
            EXPECT_EQ(QFileInfo(pdf).exists(), accepted);
        }
        TfrmCrashReport::DialogRunner = nullptr;
        UsePrinting(nullptr);
        EXPECT_TRUE(testsupport::readFile(pdf).startsWith("%PDF"));
    }
    form.show();
    EXPECT_TRUE(form.btnContinue->isVisible() && form.btnClose->isVisible());
    EXPECT_FALSE(form.btnRestart->isVisible() || form.btnOk->isVisible());
    EXPECT_FALSE(form.Bundle().contains("attachment"));
    form.btnClose->click();
    EXPECT_EQ(form.result(), TfrmCrashReport::CloseProgram);
}

// A report the crash could not show comes over the window at the next start,
// once, with the settings file attached; "Close Application" ends the program.
TEST(CrashReport, TheNextStartShowsAReportNobodyShowed)
{
    testsupport::TestSettings store;
    TSettings *const saved = std::exchange(GSettings, store.Settings.get());
    const auto restore = qScopeGuard([&] {
        GSettings = saved;
        TfrmLodestampMain::DialogRunner = nullptr;
    });
    TCrashFolder folder;
    GSettings->ConfigFileName = folder.Config;
    testsupport::writeFile(folder.Path(CrashReportFileName), "exception message  : SIGSEGV (invalid memory access)\n");
    TfrmLodestampMain window;
    int shown = 0;
    TfrmLodestampMain::DialogRunner = [&](QDialog &dialog) {
        ++shown;
        auto *form = qobject_cast<TfrmCrashReport *>(&dialog);
        EXPECT_NE(form, nullptr);
        if (!form)
            return 0;
        dialog.show();
        EXPECT_EQ(form->lblTitle->text(), "An error occurred in the application.");
        EXPECT_TRUE(form->memReport->toPlainText().contains("SIGSEGV"));
        EXPECT_TRUE(form->btnContinue->isVisible() && form->btnClose->isVisible());
        EXPECT_TRUE(form->Bundle().contains("----- attachment: config.ini -----\n[Misc]"));
        form->btnClose->click();
        return form->result();
    };
    EXPECT_TRUE(ShowPendingCrashReport(window, folder.Dir.path()));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(QFileInfo::exists(folder.Path(CrashReportFileName)));
    EXPECT_FALSE(ShowPendingCrashReport(window, folder.Dir.path()));
    EXPECT_EQ(shown, 1);
}
