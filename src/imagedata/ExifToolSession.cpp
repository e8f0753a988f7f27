// SPDX-License-Identifier: GPL-3.0-or-later
#include "imagedata/ExifToolSession.h"

#include "foundation/ConsoleRunner.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <chrono>
#include <sys/stat.h>

namespace {

// How long ExifTool may take to end when asked to.
constexpr qint64 CloseGraceMs = 5000;

// ExifTool reads the lines of an argument file (and of its input) through a
// filter: it drops comments and empty lines, leading blanks and the line end,
// and the blanks around the "=" of an assignment. Our own argument-file lines
// go through it either way; an argument that ExifTool would otherwise get
// straight from its command line reaches it unchanged only when the filter
// leaves it alone.
bool FilterLeavesAlone(const QByteArray &argument)
{
    static const QRegularExpression assignment(QStringLiteral(R"(^(-[-:A-Za-z0-9_]+#?)[ \t\f\v]*([-+<]?=) ?)"));
    if (argument.isEmpty() || argument.startsWith('#') || argument.contains('\n') || argument.contains('\r'))
        return false;
    if (QByteArrayLiteral(" \t\f\v").contains(argument.front()))
        return false;
    const QString text = QString::fromLatin1(argument);
    QString filtered = text;
    filtered.replace(assignment, QStringLiteral("\\1\\2"));
    return filtered == text;
}

// ExifTool's own spelling of an option: a hyphen or the Unicode minus sign.
QByteArray OptionName(const QByteArray &argument)
{
    static const QByteArray minus = "\xe2\x88\x92";
    if (argument.startsWith(minus))
        return argument.mid(minus.size()).toLower();
    return argument.startsWith('-') ? argument.mid(1).toLower() : QByteArray();
}

bool IsExecute(QByteArray line)
{
    while (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove(0, 1);
    while (line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    const QByteArray option = OptionName(line);
    if (!option.startsWith("execute"))
        return false;
    return std::all_of(option.cbegin() + 7, option.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// An argument that travels as a line of the input exactly as it would on a
// command line, and leaves the session as it is.
bool CanCarry(const QByteArray &argument)
{
    if (!FilterLeavesAlone(argument) || argument == "--" || argument.startsWith("\xe2\x88\x92"))
        return false;
    const QByteArray option = OptionName(argument);
    for (const char *changesSession : {"@", "stay_open", "common_args", "config"})
        if (option == changesSession)
            return false;
    return true;
}

QByteArray FileStamp(const QByteArray &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return "-;";
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':'
           + QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ';';
}

// The files an ExifTool reads when it starts: its program and the
// configuration in its home folder. A session that stays open between saves
// starts again when one of them was replaced or changed.
QByteArray StartFilesStamp(const QByteArray &program, const QList<QByteArray> &environment)
{
    const QByteArray path = program.contains('/')
                                ? program
                                : QFile::encodeName(QStandardPaths::findExecutable(QFile::decodeName(program)));
    QByteArray stamp = FileStamp(path);
    for (const QByteArray &entry : environment)
        if (entry.startsWith("EXIFTOOL_HOME="))
            stamp += FileStamp(entry.mid(14) + "/.ExifTool_config");
    return stamp;
}

QByteArray Nonce()
{
    return QByteArray::number(QRandomGenerator::global()->bounded(Q_UINT64_C(100000000000000),
                                                                  Q_UINT64_C(999999999999999)));
}

} // namespace

std::optional<TExifToolSession::TCommands> TExifToolSession::Commands(const QList<QByteArray> &before,
                                                                      const QByteArray &argFileText,
                                                                      const QList<QByteArray> &after,
                                                                      const QByteArray &target,
                                                                      bool commonArguments)
{
    for (const QList<QByteArray> *arguments : {&before, &after})
        for (const QByteArray &argument : *arguments)
            if (!CanCarry(argument))
                return std::nullopt;
    if (!CanCarry(target))
        return std::nullopt;
    TCommands commands{{}};
    const auto add = [&](const QByteArray &argument) {
        if (IsExecute(argument))
            commands.append(QList<QByteArray>());
        else
            commands.last().append(argument);
    };
    for (const QByteArray &argument : before)
        add(argument);
    // Lines as ExifTool splits the file: at each line feed.
    if (!argFileText.isEmpty())
        for (const QByteArray &line : argFileText.split('\n'))
            add(line);
    for (const QByteArray &argument : after)
        add(argument);
    if (commonArguments) {
        for (QList<QByteArray> &command : commands)
            command.append(target);
    } else {
        commands.last().append(target);
    }
    return commands;
}

bool TExifToolSession::EnsureStarted(const QByteArray &program, const QList<QByteArray> &environment,
                                     QString &error)
{
    const QByteArray stamp = StartFilesStamp(program, environment);
    if (FProgram == program && FEnvironment == environment && FStamp == stamp && FProcess.isRunning())
        return true;
    Close();
    if (!FProcess.start(program, {"-stay_open", "True", "-@", "-"}, ConsoleWorkingFolder(program), environment,
                        error))
        return false;
    FProgram = program;
    FEnvironment = environment;
    FStamp = stamp;
    return true;
}

TExifToolRun TExifToolSession::Run(const QString &exifToolPath, const TCommands &commands,
                                   const QByteArray &logParameters)
{
    const QByteArray program = QFile::encodeName(exifToolPath);
    const QList<QByteArray> environment = GetExifToolEnvironment();
    const TConsoleRunLog log(program, logParameters);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(platform::processTimeout());
    platform::ProcessResult total;
    QString error;
    bool retried = false;
    bool endedByUs = false; // cancelled or flooding: nothing of the run counts as done
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (!EnsureStarted(program, environment, error)) {
            // Ended between two commands of the image, and no new one starts:
            // what the first commands did stays reported.
            if (i > 0) {
                const QByteArray note = "Error: ExifTool could not be started again: " + error.toLocal8Bit();
                total.errorOutput += note + '\n';
                log.Note(note);
                total.exitCode = 1;
            }
            break;
        }
        const QByteArray nonce = Nonce();
        QByteArray input = commands[i].join('\n');
        if (!input.isEmpty())
            input += '\n';
        input += "-echo4\n{status" + nonce + " ${status}}\n-execute" + nonce + '\n';
        platform::ProcessLimits left;
        left.timeoutMs = std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        left.standardOutputLimit = MaxCommandOutput;
        left.errorOutputLimit = MaxCommandOutput;
        left.endWhenCut = true;
        left.cancel = FCancel;
        if (FCancel && FCancel->load()) {
            const QByteArray note = "Error: cancelled";
            total.errorOutput += note + '\n';
            log.Note(note);
            total.started = true;
            total.exitCode = 1;
            endedByUs = true;
            break;
        }
        platform::ResidentProcess::Answer answer =
            FProcess.request(input, "{ready" + nonce + '}', "{status" + nonce + ' ', left);
        // An ExifTool that had ended before it read a byte of ours (killed
        // between two images) is replaced, and the command goes to the new one.
        if (!answer.started && i == 0 && !retried) {
            retried = true;
            --i;
            continue;
        }
        total.started = true;
        total.standardOutput += answer.standardOutput;
        total.errorOutput += answer.errorOutput;
        total.standardOutputCut = total.standardOutputCut || answer.standardOutputCut;
        total.errorOutputCut = total.errorOutputCut || answer.errorOutputCut;
        if (answer.cancelled || answer.standardOutputCut || answer.errorOutputCut) {
            // Ended by us: neither a cancelled command nor one that flooded
            // its output has done its work.
            if (answer.answered)
                FProcess.kill();
            const QByteArray note = answer.cancelled
                                        ? QByteArray("Error: cancelled")
                                        : "Error: ExifTool wrote more than "
                                              + QByteArray::number(MaxCommandOutput / (1024 * 1024))
                                              + " MB for one command and was ended";
            total.errorOutput += (total.errorOutput.isEmpty() || total.errorOutput.endsWith('\n') ? "" : "\n")
                                 + note + '\n';
            log.Note(note);
            total.exitCode = std::max(answer.exitCode, 1u);
            endedByUs = true;
            break;
        }
        if (!answer.answered) {
            total.timedOut = answer.timedOut;
            total.crashed = answer.crashed;
            total.exitCode = answer.exitCode;
            if (!answer.timedOut && !answer.crashed) {
                // It ended on its own, in the middle of a command: whatever its
                // exit code, the command was not done.
                const QByteArray note = "Error: ExifTool ended without its ready marker (exit code "
                                        + QByteArray::number(answer.exitCode) + ')';
                total.errorOutput += (total.errorOutput.isEmpty() || total.errorOutput.endsWith('\n') ? "" : "\n")
                                     + note + '\n';
                log.Note(note);
                total.exitCode = std::max(answer.exitCode, 1u);
            }
            break;
        }
        // As one ExifTool process ends: with the last non-zero status.
        bool numeric = false;
        const uint status = answer.errorMarkerText.left(answer.errorMarkerText.indexOf('}')).toUInt(&numeric);
        if (!numeric || status != 0)
            total.exitCode = numeric ? status : 1u;
    }
    TExifToolRun run;
    run.Ran = log.Finish(total, run.StandardOutput, run.ErrorOutput, run.ExitCode) && !endedByUs;
    if (!run.Ran)
        run.MarkFailedExecution();
    return run;
}

void TExifToolSession::Close()
{
    FProcess.finish("-stay_open\nFalse\n", CloseGraceMs);
}

qint64 TExifToolSession::ProcessId() const
{
    return std::max<qint64>(0, FProcess.processId());
}
