// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageDataSave.h"
#include "platform/Process.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <optional>

// One ExifTool that stays open between images ("-stay_open True -@ -"): the
// arguments of each command come as lines on its standard input, and each
// command ends with a ready marker carrying a number of ours, after a line on
// the error output with the command's exit status. It starts with the first
// run and starts again after one that ended it (a time-out, a crash, no
// marker) or that asks for another program or configuration, or once the
// program or its configuration file changed on disk. It belongs to
// the thread that first runs it, which must close it (or destroy it) before
// it ends: the ExifTool is killed with that thread.
class TExifToolSession {
public:
    using TCommands = QList<QList<QByteArray>>;

    TExifToolSession() = default;
    ~TExifToolSession() { Close(); }
    TExifToolSession(const TExifToolSession &) = delete;
    TExifToolSession &operator=(const TExifToolSession &) = delete;

    // The commands that one ExifTool process would run for
    //   exiftool BEFORE -@ ARGFILE AFTER [-common_args] TARGET
    // split at every "-execute", the target at the end of each command (with
    // common arguments) or of the last. Nothing when an argument of before,
    // after or the target would not reach ExifTool unchanged as a line of its
    // input, or would change the session itself: the caller then runs an
    // ExifTool of its own.
    [[nodiscard]] static std::optional<TCommands> Commands(const QList<QByteArray> &before,
                                                           const QByteArray &argFileText,
                                                           const QList<QByteArray> &after,
                                                           const QByteArray &target, bool commonArguments);

    // Runs the commands one after another within one time-out, and answers
    // as RunExifTool does: the outputs of all of them, the last non-zero exit
    // status. A run that could not be handed over, was killed or ended
    // without its marker fails with a line that says so; so does one that
    // wrote more than MaxCommandOutput bytes for one command (a flood) or
    // whose cancel flag was set: this ExifTool is ended at once then, and the
    // next run starts another. The log lines are those of ExecConsole with
    // the parameters text given.
    [[nodiscard]] TExifToolRun Run(const QString &exifToolPath, const TCommands &commands,
                                   const QByteArray &logParameters);

    // Asks ExifTool to end, and ends it when it does not.
    void Close();

    // Each output of one command is cut, and the ExifTool ended, beyond this.
    static constexpr qsizetype MaxCommandOutput = MaxExifToolOutput;
    // Runs end within a fraction of a second once the flag is set (Escape);
    // null: none. The flag must outlive the runs that use it.
    void SetCancelFlag(const std::atomic<bool> *cancel) { FCancel = cancel; }

    // The process id of the running ExifTool; 0 when none runs.
    [[nodiscard]] qint64 ProcessId() const;

private:
    bool EnsureStarted(const QByteArray &program, const QList<QByteArray> &environment, QString &error);

    platform::ResidentProcess FProcess;
    QByteArray FProgram;
    QList<QByteArray> FEnvironment;
    QByteArray FStamp;
    const std::atomic<bool> *FCancel = nullptr;
};
