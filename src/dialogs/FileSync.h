// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Copying geodata between files of one shot (a RAW and its JPEG, or copies in
// another folder): which found files pair with which selected image, and the
// recent target folders. No widgets; the two dialogs build on this.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TFileFormat;
class TImageDataLogItems;
class TimageData;
struct TImageDataSaveRequest;

// One found pair: the selected image and a record of the found file, read at once.
class TSyncFileInfo {
public:
    TSyncFileInfo(const QString &fileName, TimageData *source);
    ~TSyncFileInfo();
    TSyncFileInfo(const TSyncFileInfo &) = delete;
    TSyncFileInfo &operator=(const TSyncFileInfo &) = delete;

    TimageData *Source;
    std::unique_ptr<TimageData> Target;
};

using TSyncPairs = std::vector<std::unique_ptr<TSyncFileInfo>>;

// [File Sync] "FileFormats": 0 all supported, 1 JPEG, 2 RAW.
enum TSyncFileFormats : int { sfAll = 0, sfJpeg = 1, sfRaw = 2 };

struct TSyncSearchOptions {
    int FileFormats = sfAll;
    bool ByTakenDate = false;
    bool SameTakenDateOnly = false;
};

// The search masks, one "*.ext" each: JPEG searches "*.jpg" alone.
[[nodiscard]] QStringList SyncFileMasks(int fileFormats, const std::vector<TFileFormat> &formats);
// "*.ext; *.ext" of the formats (lower case), for the file-type box.
[[nodiscard]] QString SyncExtensionList(const std::vector<TFileFormat> &formats, bool rawOnly);

// By name: the same base name ignoring case and folder, never the file itself.
[[nodiscard]] bool SyncNamesMatch(const QString &sourcePath, const QString &targetPath);
[[nodiscard]] bool SameTakenDate(TimageData &a, TimageData &b);

// Pairs every source with the found files that the rules accept; a target
// whose data already equal its source's is left out. Pump runs before each
// comparison; a set cancel flag stops at once.
[[nodiscard]] TSyncPairs FindSyncPairs(const std::vector<TimageData *> &sources, const QStringList &files,
                                       const TSyncSearchOptions &options, const bool *cancel = nullptr,
                                       const std::function<void()> &pump = {});

// The recent folders: the folder on top, no other entry equal to it
// (ignoring case), at most ten.
void AddRecentSyncFolder(QStringList &recent, const QString &folder);

// Writes each pair's source data into its target: GPS, the taken date and the
// "other" fields, then the file at once. A pair whose target already equals
// its source is skipped and not counted. A listed record with the target's
// exact path takes the written values. Done gets each pair written cleanly
// (its target now equal to the source); Step each pair handled. The log's
// total duration becomes the run's. Answers the number of pairs handled.
struct TSyncWriteHooks {
    std::function<TImageDataSaveRequest(TimageData &target)> Request;
    std::function<void(TSyncFileInfo *pair)> Done;
    std::function<void(int position)> Step;
    std::function<void()> Pump;
    const bool *Cancel = nullptr;
};
int WriteSyncPairs(const std::vector<TSyncFileInfo *> &pairs, const std::vector<TimageData *> &allImages,
                   TImageDataLogItems &log, const TSyncWriteHooks &hooks);
