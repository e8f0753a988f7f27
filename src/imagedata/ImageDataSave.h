// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ImageData.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <ctime>

class TFileFormatOptions;
class TExifToolSession;

// The inputs of TimageData::Save beside the log.
struct TImageDataSaveRequest {
    // Only test that every value fits the IPTC code page: nothing is written.
    bool Simulate = false;
    // Skip that test; leave out (and log as a warning) what does not fit.
    bool DropUnencodable = false;
    QString ExifToolPath;
    // The options of the image's format group; null means all off.
    const TFileFormatOptions *Options = nullptr;
    // The user's extra ExifTool commands, split by the Windows quoting rules.
    QByteArray CommandsBefore;
    QByteArray CommandsAfter;
    bool CopyTakenDateToAllExifDates = false;
    bool WriteTimeZoneToExif = false;
    bool WriteAllFields = false;
    bool SaveLookAtPosition = false;
    bool ImperialLengthUnit = false;
    bool ForeignKeysOnly = false;
    bool RefreshAfterSave = false;
    // An ExifTool kept open between images for the field commands; without
    // one, each target gets an ExifTool process of its own.
    TExifToolSession *Session = nullptr;
};

// The folder handed to ExifTool as EXIFTOOL_HOME: it holds the configuration
// file that declares our XMP namespace. Defaults to the program's folder.
[[nodiscard]] QString GetExifToolConfigFolder();
void SetExifToolConfigFolder(const QString &folder);
// The environment entries every ExifTool run gets (EXIFTOOL_HOME).
[[nodiscard]] QList<QByteArray> GetExifToolEnvironment();

// Replaces every "-execute " (any letter case) in the user's commands by the
// switches that the following command needs as well.
[[nodiscard]] QByteArray ExpandUserExecute(const QByteArray &commands, bool ignoreMinorErrors);

// Copies a file over another through a sibling temporary file and a rename,
// so the target is either the old file or the complete new one.
bool CopyFileOver(const QString &source, const QString &target);

// The outcome of one ExifTool process.
struct TExifToolRun {
    QByteArray StandardOutput;
    QByteArray ErrorOutput;
    quint32 ExitCode = 0;
    bool Ran = false; // started and ended normally (not by a signal)

    // For a run that did not start or was killed: the error output becomes
    // "Error: Execution of ExifTool failed..." (with the signal and what it
    // wrote) and the exit code is not 0, so that it is never taken for a save.
    void MarkFailedExecution();
};

// What one ExifTool command may write to each output; beyond it the
// ExifTool is ended and the command fails (a flood).
inline constexpr qsizetype MaxExifToolOutput = 8 * 1024 * 1024;

// Runs ExifTool with an argument vector and our configuration folder. A run
// that could not start, was killed, wrote more than maxOutput bytes to an
// output or was cancelled (TExifToolCancelScope) reports "Error: Execution of
// ExifTool failed..." (with the signal and the reason) and a non-zero exit
// code, so that it is never taken for a save.
[[nodiscard]] TExifToolRun RunExifTool(const QString &exifToolPath, const QList<QByteArray> &arguments,
                                       qsizetype maxOutput = MaxExifToolOutput);

// While it lives, every RunExifTool of the calling thread ends its ExifTool
// within a fraction of a second once the flag is set (Escape during a save).
// The flag must outlive the scope.
class TExifToolCancelScope {
public:
    explicit TExifToolCancelScope(const std::atomic<bool> *cancel);
    ~TExifToolCancelScope();
    TExifToolCancelScope(const TExifToolCancelScope &) = delete;
    TExifToolCancelScope &operator=(const TExifToolCancelScope &) = delete;

private:
    const std::atomic<bool> *FPrevious;
};

// The working copies that a save makes beside an image: "." + the image's
// name + ".lodestamp-save-" + 8 hexadecimal digits + the image's extension,
// and ExifTool's backup ("_original") or temporary file ("_exiftool_tmp") of
// one. Such a name is never one of the user's files.
[[nodiscard]] bool IsSaveCopyName(const QString &name);
// When this run of the program began (the wall clock): a working copy whose
// last status change is older is one that an earlier run, killed during a
// save, left. Tests set it to stand for a later start.
[[nodiscard]] timespec GetProgramStartTime();
void SetProgramStartTime(const timespec &time);
// Removes the working copies in the folder (through its open descriptor)
// that are plain files and were last changed before this run began; a
// current save's copies and every other file stay.
void RemoveStaleSaveCopies(int folderFd, const QList<QByteArray> &names);
