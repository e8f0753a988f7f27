// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "imagedata/ExifToolParams.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TimageData;

// The outcome of one ExifTool run on one file, or an entry of the IPTC
// code-page check. Classified at creation: a non-zero exit code or an output
// line beginning with "Error" is an error, any other output line a warning.
class TImageDataLogItem {
public:
    TImageDataLogItem(const QString &fileName, const QString &program, double duration, const QString &output,
                      int exitCode, std::unique_ptr<TExifToolParams> arguments, const QByteArray &commandLine);
    [[nodiscard]] static std::unique_ptr<TImageDataLogItem> CreateCodePageEntry(const QString &fileName,
                                                                               const QString &text,
                                                                               const TimageData *image);
    // The entry as report text (8-bit), lines joined by CR LF.
    [[nodiscard]] QByteArray GetText() const;

    std::unique_ptr<TExifToolParams> Arguments;
    QByteArray CommandLine;
    QString FileName;
    QString Program;
    int ExitCode = 0;
    QString Output;
    bool Error = false;
    bool Warning = false;
    bool CodePageEntry = false;
    double Duration = 0;
    const TimageData *Image = nullptr;
};

// The entries of one save run. No lock: each save worker fills its own log,
// which the owner merges after the workers have finished.
class TImageDataLogItems {
public:
    TImageDataLogItem *Add(const QString &fileName, const QString &program, double duration, const QString &output,
                           int exitCode, std::unique_ptr<TExifToolParams> arguments, const QByteArray &commandLine);
    TImageDataLogItem *AddCodePageError(const QString &fileName, const QString &errors, const TimageData *image);
    TImageDataLogItem *AddCodePageWarning(const QString &fileName, const QString &errors);
    // Moves every entry of the other log to the end of this one.
    void TakeItemsFrom(TImageDataLogItems &other);
    void Clear();
    [[nodiscard]] int GetCount() const { return int(FItems.size()); }
    [[nodiscard]] TImageDataLogItem *GetItem(int index) const;
    [[nodiscard]] int GetErrorCount() const;
    [[nodiscard]] int GetWarningCount() const;
    [[nodiscard]] int GetProblemCount() const;
    [[nodiscard]] TImageDataLogItem *FindByFileName(const QString &fileName) const;
    [[nodiscard]] double GetDuration() const { return FDuration; }
    void SetDuration(double duration) { FDuration = duration; }

private:
    std::vector<std::unique_ptr<TImageDataLogItem>> FItems;
    double FDuration = 0;
};
