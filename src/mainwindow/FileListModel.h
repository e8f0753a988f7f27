// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file list's model: the admitted entries of one folder, listed once
// with their names and kinds (no file is opened; a file's size and time are
// looked up when first asked for), each held by
// a TMyExplorerItem whose metadata record is made on first use and read by
// the refresh thread. Columns: 0 name, 1 size, 2 type (kept hidden), 3 date,
// 4 folder, then one per field id 3 .. 58. UI thread only; the model owns its
// items.

#include "views/MyExplorerItem.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHash>
#include <QIcon>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class TFileFormatGroups;

class TFileListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TColumn : int { colName = 0, colSize = 1, colType = 2, colDate = 3, colFolder = 4, colFirstField = 5 };
    enum TRole : int { PathRole = Qt::UserRole + 1, IsFolderRole, IsFileRole, SerialRole };
    static constexpr int FieldColumnCount = 58 - 3 + 1;

    explicit TFileListModel(QObject *parent = nullptr);
    ~TFileListModel() override;

    // The tag a column carries (0 name, 1 size, 2 date, 1000 folder, field
    // ids 3 .. 58; -1 for the hidden type column) and the column of a tag.
    [[nodiscard]] static int TagOfColumn(int column);
    [[nodiscard]] static int ColumnOfTag(int tag);

    // Not owned; the admission asks every group. Without groups every file
    // enters.
    void SetFormatGroups(const TFileFormatGroups *groups) { FGroups = groups; }
    // Lists the folder (a trailing "/" is allowed); false when it is not a
    // readable folder, which leaves the listing as it was.
    bool SetFolder(const QString &folder);
    // Drops every entry.
    void Clear();
    [[nodiscard]] const QString &Folder() const { return FFolder; }

    // The folder's entries now: rows of files that left the folder go, files
    // that came are added (at the end), every other row and its record stay.
    // keep() may hold back the removal of a row (a record with edits).
    // Returns whether anything changed.
    bool Resync(const std::function<bool(int row)> &keep = {});

    [[nodiscard]] TMyExplorerItem *Item(int row) const;
    [[nodiscard]] TMyExplorerItem *Item(const QModelIndex &index) const { return Item(index.row()); }
    // The row of the exact path, or -1.
    [[nodiscard]] int RowOfPath(const QString &path) const;
    [[nodiscard]] int RowOfSerial(int32_t serial) const;
    [[nodiscard]] QString PathOf(int row) const;
    // The entry's file-system name (the last part of its path).
    [[nodiscard]] QString NameOf(int row) const;
    [[nodiscard]] bool IsFileRow(int row) const;
    [[nodiscard]] bool IsRowVisible(int row) const;
    void SetRowVisible(int row, bool visible);
    [[nodiscard]] bool IsOnMap(int row) const;
    void SetOnMap(int row, bool on);
    // The size and time of a row are looked up the first time one of them is
    // asked for, and kept until a resync finds them changed.
    [[nodiscard]] qint64 FileSize(int row) const;
    // Looks up the size and time of every row not asked yet, in one pass
    // over the folder (before a sort by either).
    void LookUpSizesAndTimes() const;
    // The file's time in local time; invalid when it could not be read.
    [[nodiscard]] QDateTime Modified(int row) const;
    // The same time as milliseconds since the epoch (UTC), for comparing
    // without a time zone conversion; NoTime when it could not be read.
    [[nodiscard]] qint64 ModifiedMSecs(int row) const;
    static constexpr qint64 NoTime = std::numeric_limits<qint64>::min();

    // Orders the rows by the comparison (negative: a before b); persistent
    // indexes (selection, focus) follow their rows. Rows already in order
    // stay without a layout change.
    void SortRows(const std::function<int(int a, int b)> &compare);
    // The record of a row was read or changed: its cells are drawn again.
    void RowChanged(int row);
    // The same for many rows (any order, repeats and rows out of range
    // allowed): one change per run of neighbouring rows.
    void RowsChanged(std::vector<int> rows);
    // Renames the row's entry after the file was renamed on disk.
    void RenameRow(int row, const QString &newPath);
    // Adds an item of any folder at the end (flat listings and collections);
    // answers its row. Rows outside the listed folder stay on a resync.
    int AppendItem(const QString &path, bool isFolder);

    // The text of a field column; empty by default. The pane gives the
    // window's field texts.
    std::function<QString(TMyExplorerItem *item, int fieldId)> FieldText;
    // Renames the file of a row with its companions; answers the new path,
    // empty when nothing was renamed.
    std::function<QString(int row, const QString &typedName)> RenameFile;
    // The header captions of the columns.
    std::function<QString(int column)> ColumnCaption;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void RowVisibilityChanged(int row, bool visible);

private:
    // What a look at the entry gave: its size and time, and whether it was
    // looked at (the listing itself looks only at links and entries whose
    // kind the folder does not tell).
    struct TStatus {
        qint64 Size = 0;
        qint64 Modified = NoTime;
        bool Known = false;
    };
    struct TEntry {
        std::unique_ptr<TMyExplorerItem> Item;
        QString Name;
        mutable TStatus Status;
        bool Visible = true;
        bool OnMap = false;
    };
    struct TListing {
        QString Name;
        bool IsFolder = false;
        TStatus Status;
    };
    // When the listing looks at a regular file: when its size or time is
    // first asked for, while it is listed, or never, since it has just been
    // looked at (the status given).
    enum class TLookWhen { Asked, Listed, Done };
    using TLookFor = std::function<TLookWhen(const QString &name, TStatus &status)>;
    // lookFor: how each regular file is looked at (without: when asked).
    [[nodiscard]] bool ListFolder(const QString &folder, std::vector<TListing> &out,
                                  const TLookFor &lookFor = {}) const;
    // The entry's size and time, looked up now when not known yet.
    const TStatus &StatusOf(int row) const;
    // Looks at an entry (a name relative to the open folder, or a whole path
    // with AT_FDCWD), following a link: its size and time, and whether it is
    // a folder. An entry that cannot be looked at (a dangling link) is a file
    // without size or time.
    static TStatus LookAt(int dirFd, const char *name, bool *isFolder = nullptr);
    // The entry of a listed name, with the given item (one read ahead) or a new one.
    [[nodiscard]] TEntry MakeEntry(const TListing &listing, std::unique_ptr<TMyExplorerItem> item = nullptr) const;
    [[nodiscard]] QIcon IconFor(int row) const;

    // The row of each serial number, made again after the rows changed (a
    // record read of a folder of thousands asks it once per image).
    [[nodiscard]] const QHash<int32_t, int> &SerialRows() const;

    QString FFolder;
    std::vector<TEntry> FEntries;
    mutable QHash<int32_t, int> FSerialRows;
    mutable bool FSerialRowsValid = false;
    const TFileFormatGroups *FGroups = nullptr;
    mutable QHash<QString, QIcon> FIcons;
};

// The size text of a file as a file manager shows it, in kilobytes.
[[nodiscard]] QString FileSizeText(qint64 size);
