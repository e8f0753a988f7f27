// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The item of the explorer file list: a file or folder with a running serial
// number, carrying the metadata record of its file once something asks for
// it. Items are made, asked and freed on the UI thread only.

#include "imagedata/ImageData.h"

#include <QString>

#include <cstdint>
#include <memory>

class TMyExplorerItem : public TImageDataListItem {
public:
    // An empty path is an item without a file-system object.
    explicit TMyExplorerItem(const QString &path = {}, bool isFolder = false);
    // An entry of a listed folder (ending in "/"): the folder's text is
    // shared by its items and the path is made when asked for.
    TMyExplorerItem(const QString &folder, const QString &name, bool isFolder);
    ~TMyExplorerItem() override;
    TMyExplorerItem(const TMyExplorerItem &) = delete;
    TMyExplorerItem &operator=(const TMyExplorerItem &) = delete;

    [[nodiscard]] QString GetPath() const override;
    // Whether the path is the item's, without making the item's path.
    [[nodiscard]] bool HasPath(const QString &path) const;
    [[nodiscard]] bool IsFolder() const { return FIsFolder; }
    // After the file was renamed on disk; the record keeps its edits.
    void SetPath(const QString &path)
    {
        FFolder.clear();
        FName = path;
    }
    [[nodiscard]] bool HasShellObject() const { return !FFolder.isEmpty() || !FName.isEmpty(); }
    [[nodiscard]] int32_t Serial() const { return FSerial; }
    // The record in the item's data slot; null until made.
    [[nodiscard]] TimageData *Data() const { return FData.get(); }
    // A file's record read before the item was listed (made for this item,
    // without a refresh thread), for an item that has none yet.
    void SetReadData(std::unique_ptr<TimageData> record) { FData = std::move(record); }

private:
    friend TimageData *GetExplorerItemImageData(TMyExplorerItem *item);
    int32_t FSerial;
    // The path is FFolder + FName; a path given whole is all in FName.
    QString FFolder, FName;
    bool FIsFolder;
    std::unique_ptr<TimageData> FData;
};

// The serial the next item takes (1 for the first item of the run).
[[nodiscard]] int32_t GetNextItemSerial();
// A file item: one with a file-system object that is not a folder.
[[nodiscard]] bool IsExplorerFileItem(const TMyExplorerItem *item);
// The item's record, made on first use: a file's record is queued with the
// refresh thread its serial picks, other items get one without a thread.
TimageData *GetExplorerItemImageData(TMyExplorerItem *item);
