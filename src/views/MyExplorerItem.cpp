// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/MyExplorerItem.h"

#include "imagedata/ImageDataRefreshThread.h"

#include <atomic>

namespace {

// Never reset or reused during a run.
std::atomic<int32_t> GNextItemSerial{1};

} // namespace

TMyExplorerItem::TMyExplorerItem(const QString &path, bool isFolder)
    : FSerial(GNextItemSerial.fetch_add(1)), FName(path), FIsFolder(isFolder)
{
}

TMyExplorerItem::TMyExplorerItem(const QString &folder, const QString &name, bool isFolder)
    : FSerial(GNextItemSerial.fetch_add(1)), FFolder(folder), FName(name), FIsFolder(isFolder)
{
}

bool TMyExplorerItem::HasPath(const QString &path) const
{
    if (FFolder.isEmpty())
        return path == FName;
    return path.size() == FFolder.size() + FName.size() && path.startsWith(FFolder) && path.endsWith(FName);
}

QString TMyExplorerItem::GetPath() const
{
    if (FFolder.isEmpty())
        return FName;
    // The folder's text is shared by every item of the folder: a copy of it
    // to append to (as folder + name makes one) counts its users up and down
    // from each worker that reads the folder's files.
    QString path;
    path.reserve(FFolder.size() + FName.size());
    path.append(FFolder).append(FName);
    return path;
}

TMyExplorerItem::~TMyExplorerItem()
{
    // The record leaves its refresh queue in its destructor; its destroying
    // event still finds it through Data().
    delete FData.get();
    (void)FData.release();
}

int32_t GetNextItemSerial()
{
    return GNextItemSerial.load();
}

bool IsExplorerFileItem(const TMyExplorerItem *item)
{
    return item && item->HasShellObject() && !item->IsFolder();
}

TimageData *GetExplorerItemImageData(TMyExplorerItem *item)
{
    if (!item)
        return nullptr;
    if (!item->FData) {
        TImageDataRefreshQueue *worker =
            IsExplorerFileItem(item) ? GetImageDataRefreshThread(uint64_t(item->Serial())) : nullptr;
        item->FData = std::make_unique<TimageData>(item, worker);
    }
    return item->FData.get();
}
