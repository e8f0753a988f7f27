// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/ConsoleRunner.h"

#include "foundation/VuskLogger.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> commandLineCodePage{65001};

void consoleEnter(const QByteArray &text)
{
    if (GLogger)
        GLogger->Enter(lcConsole, text);
}

void consoleLine(const QByteArray &text)
{
    if (GLogger)
        GLogger->WriteLine(lcConsole, text);
}

void consoleLeave(const QByteArray &text)
{
    if (GLogger)
        GLogger->Leave(lcConsole, text);
}

bool runLogged(const QByteArray &programPath, const QByteArray &parametersText, const QList<QByteArray> &arguments,
               QByteArray &standardOutput, QByteArray &errorOutput, quint32 &exitCode,
               const QList<QByteArray> &envAdditions, const platform::ProcessLimits &limits)
{
    const TConsoleRunLog log(programPath, parametersText);
    // The program's own folder is its working folder.
    platform::ProcessResult run =
        platform::runProcess(programPath, arguments, ConsoleWorkingFolder(programPath), envAdditions, limits);
    return log.Finish(run, standardOutput, errorOutput, exitCode);
}

// The pattern is shown with its first "*" as "{UniqueID}".
[[noreturn]] void throwTempFileError(QString pattern)
{
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    if (star >= 0)
        pattern.replace(star, 1, QStringLiteral("{UniqueID}"));
    throw ETempFileError(
        QStringLiteral("Temporäre Datei \"%1\" konnte nicht erstellt werden.").arg(pattern).toStdString());
}

} // namespace

QByteArray ConsoleWorkingFolder(const QByteArray &programPath)
{
    const qsizetype slash = programPath.lastIndexOf('/');
    return slash > 0 ? programPath.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray());
}

TConsoleRunLog::TConsoleRunLog(const QByteArray &programPath, const QByteArray &parametersText)
{
    consoleEnter("ExecConsole(\"" + programPath + "\", \"" + parametersText + "\")");
}

TConsoleRunLog::~TConsoleRunLog()
{
    consoleLeave("End");
}

void TConsoleRunLog::Note(const QByteArray &text) const
{
    consoleLine(text);
}

bool TConsoleRunLog::Finish(platform::ProcessResult &run, QByteArray &standardOutput, QByteArray &errorOutput,
                            quint32 &exitCode) const
{
    standardOutput.clear();
    errorOutput.clear();
    exitCode = 0;
    if (!run.started)
        return false;
    standardOutput = std::move(run.standardOutput);
    errorOutput = std::move(run.errorOutput);
    exitCode = run.exitCode;
    // The notes go where a reader of the log looks: the error output.
    if (run.errorOutputCut) {
        const QByteArray note = "[error output cut after " + QByteArray::number(errorOutput.size()) + " bytes]";
        errorOutput += (errorOutput.endsWith('\n') ? "" : "\n") + note + '\n';
        consoleLine(note);
    }
    if (run.standardOutputCut)
        consoleLine("Output cut after " + QByteArray::number(standardOutput.size()) + " bytes");
    if (run.timedOut) {
        const QByteArray note =
            "Error: stopped after the time-out of " + QByteArray::number(platform::processTimeout() / 1000) + " s";
        errorOutput += (errorOutput.isEmpty() || errorOutput.endsWith('\n') ? "" : "\n") + note + '\n';
        consoleLine(note);
    }
    // Ended by us: whatever it did so far, its work is not done.
    if (run.cancelled || run.endedAtLimit) {
        const qsizetype kept = std::max(run.standardOutputCut ? standardOutput.size() : 0,
                                        run.errorOutputCut ? errorOutput.size() : 0);
        const QByteArray note = run.cancelled ? QByteArray("Error: cancelled")
                                              : "Error: the program wrote more than "
                                                    + QByteArray::number(std::max<qsizetype>(kept / (1024 * 1024), 1))
                                                    + " MB and was ended";
        errorOutput += (errorOutput.isEmpty() || errorOutput.endsWith('\n') ? "" : "\n") + note + '\n';
        consoleLine(note);
        return false;
    }
    // A child killed by a signal has not done its work: never report it as a
    // success.
    if (run.crashed) {
        consoleLine("Killed by signal " + QByteArray::number(run.exitCode - 128u));
        return false;
    }
    consoleLine("OK");
    return true;
}

bool ExecConsole(const QByteArray &programPath, const QList<QByteArray> &arguments, QByteArray &standardOutput,
                 QByteArray &errorOutput, quint32 &exitCode, const QList<QByteArray> &envAdditions,
                 const platform::ProcessLimits &limits)
{
    return runLogged(programPath, ConsoleParametersText(arguments), arguments, standardOutput, errorOutput, exitCode,
                     envAdditions, limits);
}

QByteArray ConsoleParametersText(const QList<QByteArray> &arguments)
{
    QList<QByteArray> quoted;
    quoted.reserve(arguments.size());
    for (const QByteArray &a : arguments)
        quoted.append(platform::quoteWindowsArgument(a));
    return quoted.join(' ');
}

QString GetTempFolder()
{
    const auto folder = platform::privateTempFolder();
    return folder.ok() ? folder.value() + QLatin1Char('/') : QString();
}

QString GetLogFileName(const QString &folder)
{
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Lodestamp.log"));
}

namespace {

// The first free name from the pattern (as CreateUniqueTempFile takes it) on
// which make succeeds; make answers 0 or the errno of its failure. Empty when
// none: `invalid` tells a pattern that can give no valid name.
QString createUnique(const QString &pattern, const std::function<int(const QByteArray &)> &make, QString &expanded)
{
    QString name = pattern;
    if (!name.contains(QLatin1Char('/'))) {
        const QString folder = GetTempFolder();
        // Never fall back to the working folder for a file meant to be private.
        if (folder.isEmpty()) {
            expanded = pattern;
            return {};
        }
        name.prepend(folder);
    }
    if (!name.contains(QLatin1Char('*'))) {
        const qsizetype nameStart = name.lastIndexOf(QLatin1Char('/')) + 1;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Without an extension the star simply ends the name (Windows drops
        // the trailing dot that the same rule leaves there).
        if (dot >= nameStart)
            name.insert(dot, QLatin1Char('*'));
        else
            name.append(QLatin1Char('*'));
    }
    expanded = name;
    const qsizetype star = name.indexOf(QLatin1Char('*'));
    const QString before = name.left(star);
    const QString after = name.mid(star + 1);

    // A star or question mark left in the name is no valid file name on the
    // systems the patterns were written for: nothing is created.
    const bool validName = !after.contains(QLatin1Char('*')) && !after.contains(QLatin1Char('?'))
        && !before.contains(QLatin1Char('?'));
    if (!validName)
        return {};
    const auto ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    const quint32 first = static_cast<quint32>(ticks.count());
    for (quint32 i = 0; i <= 10000; ++i) {
        const QString candidate =
            before + QStringLiteral("%1").arg(first + i, 8, 16, QLatin1Char('0')).toUpper() + after;
        const int error = make(QFile::encodeName(candidate));
        if (error == 0)
            return candidate;
        if (error != EEXIST)
            break; // a missing or closed folder fails every name alike
    }
    return {};
}

} // namespace

QString CreateUniqueTempFile(const QString &pattern)
{
    QString expanded;
    const QString name = createUnique(
        pattern,
        [](const QByteArray &candidate) {
            const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return errno;
            ::close(fd);
            return 0;
        },
        expanded);
    if (name.isEmpty())
        throwTempFileError(expanded);
    return name;
}

QString CreateUniqueLink(const QString &existing, const QString &pattern)
{
    const QByteArray existing8 = QFile::encodeName(existing);
    QString expanded;
    return createUnique(
        pattern,
        [&](const QByteArray &candidate) {
            return ::link(existing8.constData(), candidate.constData()) == 0 ? 0 : errno;
        },
        expanded);
}

int GetCommandLineCodePage()
{
    return commandLineCodePage.load();
}

void SetCommandLineCodePage(int codePage)
{
    commandLineCodePage.store(codePage);
}

bool IsCodePageSafe(const QString &text, int codePage)
{
    return platform::decodeCodePage(platform::encodeCodePage(text, codePage), codePage) == text;
}
