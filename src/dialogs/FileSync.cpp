// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FileSync.h"

#include "imagedata/ExifToolSession.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageData.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataItem.h"
#include "imagedata/ImageDataLogItems.h"
#include "imagedata/ImageDataSave.h"
#include "platform/DateTime.h"

#include <QFileInfo>

#include <cmath>

// Pairs selected images with files found on disk and copies the geodata from one to the other.
// FindSyncPairs reads each file that passes the cheap tests into a TSyncFileInfo and returns the
// pairs that satisfy the search rules and still differ. WriteSyncPairs then copies the source's
// fields into that target record and saves the file through it. A pair owns its target record but
// only points at the source, so the source images have to outlive the pairs.
TSyncFileInfo::TSyncFileInfo(const QString &fileName, TimageData *source)
    : Source(source), Target(std::make_unique<TimageData>())
{
    Target->SetFileName(fileName);
    Target->Refresh(false);
}

TSyncFileInfo::~TSyncFileInfo() = default;

QStringList SyncFileMasks(int fileFormats, const std::vector<TFileFormat> &formats)
{
    // JPEG returns before the formats are looked at, so its mask is there even when the format
    // list is empty.
    if (fileFormats == sfJpeg)
        return {QStringLiteral("*.jpg")};
    QStringList masks;
    for (const TFileFormat &format : formats)
        if (fileFormats != sfRaw || format.IsRaw())
            masks << QStringLiteral("*.") + QString::fromLatin1(format.GetExtension());
    return masks;
}

QString SyncExtensionList(const std::vector<TFileFormat> &formats, bool rawOnly)
{
    QStringList patterns;
    for (const TFileFormat &format : formats)
        if (!rawOnly || format.IsRaw())
            patterns << QStringLiteral("*.") + QString::fromLatin1(format.GetExtension()).toLower();
    return patterns.join(QStringLiteral("; "));
}

bool SyncNamesMatch(const QString &sourcePath, const QString &targetPath)
{
    if (sourcePath.compare(targetPath, Qt::CaseInsensitive) == 0)
        return false;
    // Only the last extension is cut off: "a.b.cr2" matches "A.B.jpg" but not "a.jpg".
    return QFileInfo(sourcePath).completeBaseName().compare(QFileInfo(targetPath).completeBaseName(),
                                                            Qt::CaseInsensitive) == 0;
}

bool SameTakenDate(TimageData &a, TimageData &b)
{
    const double one = ImageDataVariantNumber(a.GetItemValue(fiTakenDate));
    const double two = ImageDataVariantNumber(b.GetItemValue(fiTakenDate));
    // With dates counted in days, 1/86400000 is one millisecond (24 * 60 * 60 * 1000 to a day), so
    // rounding in the fraction does not make equal times differ.
    return std::abs(one - two) < 1.0 / 86400000.0;
}

TSyncPairs FindSyncPairs(const std::vector<TimageData *> &sources, const QStringList &files,
                         const TSyncSearchOptions &options, const bool *cancel, const std::function<void()> &pump)
{
    TSyncPairs pairs;
    const auto cancelled = [cancel] { return cancel && *cancel; };
    for (TimageData *source : sources) {
        for (const QString &file : files) {
            if (pump)
                pump();
            // Tested right after the pump, so a flag set while it runs takes effect before the
            // next file is read. The pairs found so far are kept.
            if (cancelled())
                return pairs;
            const QString sourceName = source->GetFileName();
            // The source is never its own target, whatever the rule.
            if (sourceName.compare(file, Qt::CaseInsensitive) == 0)
                continue;
            // The name test comes first because it needs only the paths, while creating the pair
            // reads the file.
            if (!options.ByTakenDate && !SyncNamesMatch(sourceName, file))
                continue;
            auto pair = std::make_unique<TSyncFileInfo>(file, source);
            if (pair->Target->HasSameData(*source))
                continue;
            // Needs the target's record, so it can only follow the read. ByTakenDate uses the date
            // instead of the name; SameTakenDateOnly asks for both.
            if ((options.ByTakenDate || options.SameTakenDateOnly) && !SameTakenDate(*pair->Target, *source))
                continue;
            pairs.push_back(std::move(pair));
        }
    }
    return pairs;
}

void AddRecentSyncFolder(QStringList &recent, const QString &folder)
{
    if (folder.isEmpty())
        return;
    // Removing the old entry first makes a folder used again move to the top instead of appearing
    // twice.
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const QString &entry) { return entry.compare(folder, Qt::CaseInsensitive) == 0; }),
                 recent.end());
    recent.prepend(folder);
    while (recent.size() > 10)
        recent.removeLast();
}

int WriteSyncPairs(const std::vector<TSyncFileInfo *> &pairs, const std::vector<TimageData *> &allImages,
                   TImageDataLogItems &log, const TSyncWriteHooks &hooks)
{
    int handled = 0;
    // The report shows the run's wall-clock time beside the entries' own.
    const TDateTime start = platform::Now();
    // One ExifTool serves every file of the run.
    TExifToolSession exifTool;
    for (TSyncFileInfo *pair : pairs) {
        TimageData &source = *pair->Source;
        TimageData &target = *pair->Target;
        if (target.HasSameData(source))
            continue;
        target.CopyCategoryFrom(source, TImageDataFieldCategory::Gps, false);
        target.CopyCategoryFrom(source, TImageDataFieldCategory::Camera, false);
        target.CopyCategoryFrom(source, TImageDataFieldCategory::Other, false);
        // The log is shared by the whole run, so the count before the save is what separates this
        // pair's errors from earlier ones: with 2 errors already logged, the save is clean only if
        // there are still 2.
        const int errors = log.GetErrorCount();
        TImageDataSaveRequest request = hooks.Request ? hooks.Request(target) : TImageDataSaveRequest{};
        request.Simulate = false;
        request.RefreshAfterSave = true;
        // A session supplied by the Request hook takes precedence over the shared one.
        if (!request.Session)
            request.Session = &exifTool;
        const bool saved = target.Save(request, log) && log.GetErrorCount() == errors;
        const QString path = target.GetFileName();
        // A failed write leaves the file as it was; the listed record keeps it too.
        for (TimageData *image : saved ? allImages : std::vector<TimageData *>())
            if (image && image->GetFileName() == path) {
                image->Assign(target, true);
                break;
            }
        // A clean save is not enough: fields outside the three copied categories may still differ
        // from the source.
        if (saved && target.HasSameData(source) && hooks.Done)
            hooks.Done(pair);
        if (hooks.Pump)
            hooks.Pump();
        // Failed saves count too, so Step gets 1, 2, 3 and so on without gaps.
        ++handled;
        if (hooks.Step)
            hooks.Step(handled);
        // Looked at only between pairs, so a cancel never interrupts a save, and the pair just
        // finished is included in the result.
        if (hooks.Cancel && *hooks.Cancel)
            break;
    }
    log.SetDuration(platform::Now() - start);
    return handled;
}
