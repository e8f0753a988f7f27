// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/FileListModel.h"

#include "foundation/StringRoutines.h"
#include "foundation/Translation.h"
#include "foundation/ui/IconThemeWarmUp.h"
#include "imagedata/FileFormat.h"
#include "imagedata/ImageDataFields.h"
#include "imagedata/ImageDataRefreshThread.h"
#include "imagedata/ImageDataSave.h"
#include "mainwindow/FilePaneRules.h"
#include "mainwindow/StartFolderRead.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <cstring>
#include <numeric>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TFileListModel::TFileListModel(QObject *parent) : QAbstractItemModel(parent) {}

TFileListModel::~TFileListModel() = default;

// Translates a column position into the field number used outside the model. The field columns
// follow each other from number 3 on: colFirstField gives 3, the next column 4. The type column
// has no number and gives -1, as does a column out of range.
int TFileListModel::TagOfColumn(int column)
{
    switch (column) {
    case colName:
        return 0;
    case colSize:
        return 1;
    case colType:
        return -1;
    case colDate:
        return 2;
    case colFolder:
        return 1000;
    default:
        return column >= colFirstField && column < colFirstField + FieldColumnCount ? column - colFirstField + 3
                                                                                     : -1;
    }
}

// The reverse of TagOfColumn: tag 3 gives colFirstField and tag 58 the column 55 further on. No
// tag leads to the type column, and an unknown tag gives -1, which callers must not use as a
// column.
int TFileListModel::ColumnOfTag(int tag)
{
    switch (tag) {
    case 0:
        return colName;
    case 1:
        return colSize;
    case 2:
        return colDate;
    case 1000:
        return colFolder;
    default:
        return tag >= 3 && tag <= 58 ? colFirstField + tag - 3 : -1;
    }
}

namespace {

qint64 MSecsOf(const struct timespec &time)
{
    // Fractions of a millisecond are cut off, not rounded: 2 s and 5999999 ns give 2005.
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// A before B as QString::compare(a, b, Qt::CaseInsensitive) < 0 says, with
// the names' ASCII start compared here: the general comparison folds the
// case of every character through the Unicode tables, and a folder of
// thousands is sorted on the UI thread.
bool NameBefore(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        // All characters before i were equal, so comparing the rest alone gives the same order as
        // comparing the whole names.
        if (x >= 0x80 || y >= 0x80)
            return a.sliced(i).compare(b.sliced(i), Qt::CaseInsensitive) < 0;
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        // Digits compare as characters, not as numbers: "img_10" comes before "IMG_2", because
        // after the equal start '1' is less than '2'.
        if (x != y)
            return x < y;
    }
    // One name is the start of the other, and the shorter goes first. Equal names give false, as a
    // strict order for std::sort requires.
    return a.size() < b.size();
}

// Closes the listing's directory stream on every way out.
struct TDirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

// Looks a name up relative to an open folder; with AT_FDCWD and a full path it works without one.
// The flag 0 makes fstatat follow links, so a link to a folder counts as a folder. isFolder may be
// null.
TFileListModel::TStatus TFileListModel::LookAt(int dirFd, const char *name, bool *isFolder)
{
    TStatus look;
    // Set even when the lookup fails, so that a missing file is not looked up again at each
    // repaint.
    look.Known = true;
    struct stat status {};
    const bool found = fstatat(dirFd, name, &status, 0) == 0;
    const bool folder = found && S_ISDIR(status.st_mode);
    if (found) {
        // A folder's own size in the file system says nothing about its contents, so it is kept as
        // 0.
        look.Size = folder ? 0 : qint64(status.st_size);
        look.Modified = MSecsOf(status.st_mtim);
    }
    if (isFolder)
        *isFolder = folder;
    return look;
}

// One pass of readdir: a folder of thousands is listed on the UI thread, so
// no per-entry object and no time zone conversion is made here (times stay
// UTC milliseconds until a date is shown), and an entry whose kind the folder
// tells (a file or a folder) is not looked at: its size and time wait until
// they are asked for, which the list does only for the rows it draws.
// Entries are those a file manager lists: every kind but the hidden ones
// ("." names); a link counts as what it points at, and an entry that cannot
// be looked at (a dangling link) as a file without size or time.
bool TFileListModel::ListFolder(const QString &folder, std::vector<TListing> &out, const TLookFor &lookFor) const
{
    // On failure the function returns false with out untouched. On success entries are appended to
    // out, which is not cleared first.
    const QFileInfo dir(folder);
    if (!dir.isDir() || !dir.isReadable())
        return false;
    const std::unique_ptr<DIR, TDirCloser> stream(opendir(QFile::encodeName(folder).constData()));
    if (!stream)
        return false;
    // The descriptor belongs to the stream and is closed with it, so it must not be closed
    // separately or used after the stream is gone.
    const int dirFd = dirfd(stream.get());
    std::vector<TListing> all;
    // Working copies that a killed save left go as the folder is read.
    QList<QByteArray> saveCopies;
    while (const dirent *entry = readdir(stream.get())) {
        // The dot test also skips "." and "..", which readdir reports like any other entry.
        if (entry->d_name[0] == '.') {
            if (std::strstr(entry->d_name, ".lodestamp-save-"))
                saveCopies << QByteArray(entry->d_name);
            continue;
        }
        TListing listing;
        listing.Name = QFile::decodeName(entry->d_name);
        // A link, or an entry whose kind the file system does not tell, has to be looked at now,
        // as only that shows whether it is a folder. A regular file is left to lookFor if there is
        // one, which may fill in the status itself and answer Done.
        const TLookWhen when = entry->d_type == DT_DIR ? TLookWhen::Asked
                               : entry->d_type != DT_REG ? TLookWhen::Listed
                               : lookFor                 ? lookFor(listing.Name, listing.Status)
                                                         : TLookWhen::Asked;
        if (when == TLookWhen::Listed)
            listing.Status = LookAt(dirFd, entry->d_name, &listing.IsFolder);
        else
            listing.IsFolder = entry->d_type == DT_DIR;
        all.push_back(std::move(listing));
    }
    // Done after the loop, so that no entry is removed from the folder while readdir is still
    // walking it.
    RemoveStaleSaveCopies(dirFd, saveCopies);
    // A THM is left out beside its CRW; the lowered names are made only when
    // the folder holds one.
    QSet<QString> lowerNames;
    bool lowered = false;
    const auto crwBeside = [&](const QString &crw) {
        if (!lowered) {
            lowerNames.reserve(qsizetype(all.size()));
            for (const TListing &l : all)
                lowerNames.insert(l.Name.toLower());
            lowered = true;
        }
        return lowerNames.contains(crw.toLower());
    };
    // Copied, not moved: the lowered names may still be made from the list.
    for (const TListing &entry : all) {
        // Folders pass whatever the filter says, and without FGroups every file does. crwBeside is
        // handed over as a function, so the set of lowered names costs nothing unless
        // IsFileAdmitted calls it.
        if (entry.IsFolder || !FGroups || IsFileAdmitted(entry.Name, *FGroups, crwBeside))
            out.push_back(entry);
    }
    // Folders first, then by name as a file manager lists them.
    std::sort(out.begin(), out.end(), [](const TListing &a, const TListing &b) {
        // This test must come first: names decide only between two folders or two files.
        if (a.IsFolder != b.IsFolder)
            return a.IsFolder;
        return NameBefore(a.Name, b.Name);
    });
    return true;
}

// Builds the row for a listed entry. A given item is taken over together with the record it may
// hold; without one a fresh item is made for the name in FFolder, so FFolder must be set before
// this is called.
TFileListModel::TEntry TFileListModel::MakeEntry(const TListing &listing, std::unique_ptr<TMyExplorerItem> item) const
{
    TEntry entry;
    entry.Item = item ? std::move(item) : std::make_unique<TMyExplorerItem>(FFolder, listing.Name, listing.IsFolder);
    entry.Name = listing.Name;
    entry.Status = listing.Status;
    return entry;
}

bool TFileListModel::SetFolder(const QString &folder)
{
    // FFolder is kept with its trailing slash. Resync and LookUpSizesAndTimes compare paths with
    // it as plain text and depend on this form.
    const QString path = AddTrailingSlashW(QDir::cleanPath(folder));
    // The start folder's files whose records were read while the window was
    // built. Each is looked at now, side by side, or else as it is listed:
    // its record is taken only if the file is still as it was read.
    TStartFolderItems ahead = TakeStartFolderItems(path);
    TLookFor readAhead;
    if (!ahead.IsEmpty()) {
        const int folder = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            // The callback uses the folder's descriptor, so it is closed only after this call. A
            // name that is now a folder, or that has no time, is reported as not usable.
            ahead.LookAtAll(TImageDataRefreshThread::ProgramWorkerCount(), [folder](const QString &name, qint64 &size,
                                                                             qint64 &modified) {
                bool isFolder = false;
                const TStatus look = LookAt(folder, QFile::encodeName(name).constData(), &isFolder);
                size = look.Size;
                modified = look.Modified;
                return !isFolder && look.Modified != NoTime;
            });
            close(folder);
        }
        // Answers for each regular file ListFolder meets. A name not read ahead can wait. One that
        // was read ahead but has no lookup result is looked at during the listing, so that its
        // status is known when its record is to be taken.
        readAhead = [&ahead](const QString &name, TStatus &status) {
            if (!ahead.Holds(name))
                return TLookWhen::Asked;
            if (!ahead.Looked(name, status.Size, status.Modified))
                return TLookWhen::Listed;
            status.Known = true;
            return TLookWhen::Done;
        };
    }
    std::vector<TListing> listing;
    // Nothing of the model has been touched up to here, so a folder that cannot be read leaves the
    // old list standing.
    if (!ListFolder(path, listing, readAhead))
        return false;
    // The old items go once the model is whole again: their records' destroy
    // events may reach code that asks the model.
    std::vector<TEntry> dropped;
    beginResetModel();
    FSerialRowsValid = false;
    dropped.swap(FEntries);
    FFolder = path;
    FEntries.reserve(listing.size());
    // Only a file with a known status may take its record read ahead, because Take needs the size
    // and time to compare. A null result makes MakeEntry create a fresh item.
    for (const TListing &l : listing)
        FEntries.push_back(MakeEntry(l, l.IsFolder || !l.Status.Known ? nullptr
                                                                      : ahead.Take(l.Name, l.Status.Size, l.Status.Modified)));
    endResetModel();
    return true;
}

void TFileListModel::Clear()
{
    // Declared before the reset and destroyed at the end of the function, so the old items die
    // after endResetModel. FFolder stays set, so a later Resync lists that folder again.
    std::vector<TEntry> dropped;
    beginResetModel();
    FSerialRowsValid = false;
    dropped.swap(FEntries);
    endResetModel();
}

// Brings the rows in line with the folder without a reset, so the items that remain keep their
// records and the views their selection. Returns true if rows were added or removed; a changed
// size or time alone is only signalled for its row. A row whose file is gone stays if keep says
// so.
bool TFileListModel::Resync(const std::function<bool(int row)> &keep)
{
    if (FFolder.isEmpty())
        return false;
    std::vector<TListing> listing;
    // A folder that can no longer be read counts as empty, so its rows go, apart from those keep
    // holds on to.
    if (!ListFolder(FFolder, listing))
        listing.clear();
    QHash<QString, int> present;
    for (int i = 0; i < int(listing.size()); ++i)
        present.insert(listing[size_t(i)].Name, i);
    bool changed = false;
    // Walks from the last row up, so that removing a row does not shift those still to be visited.
    for (int row = int(FEntries.size()) - 1; row >= 0; --row) {
        // Items a flat listing brought from other folders are not this
        // folder's to drop or update.
        const QString path = FEntries[size_t(row)].Item->GetPath();
        if (path.left(path.lastIndexOf(u'/') + 1) != FFolder)
            continue;
        const auto it = present.find(FEntries[size_t(row)].Name);
        if (it != present.end()) {
            // A size and time never asked for were never shown: they stay
            // to be looked up when asked.
            const TListing &l = listing[size_t(it.value())];
            TEntry &e = FEntries[size_t(row)];
            if (e.Status.Known) {
                // The listing knows the status only of entries it had to look at, such as links;
                // the others are looked up here by their full path.
                const TStatus now =
                    l.Status.Known ? l.Status : LookAt(AT_FDCWD, QFile::encodeName(path).constData());
                if (e.Status.Size != now.Size || e.Status.Modified != now.Modified) {
                    e.Status = now;
                    RowChanged(row);
                }
            }
            // Names that have a row are struck out, so what is left in present after the loop are
            // the new entries.
            present.erase(it);
            continue;
        }
        if (keep && keep(row))
            continue;
        beginRemoveRows({}, row, row);
        FSerialRowsValid = false;
        // Moved out before the erase, so the item lives until the end of this pass, after
        // endRemoveRows, when the model can be asked again.
        TEntry dropped = std::move(FEntries[size_t(row)]);
        FEntries.erase(FEntries.begin() + row);
        endRemoveRows();
        changed = true;
    }
    // The hash gives its values in no fixed order. Sorting the indexes restores the listing's
    // order, folders first and then by name, among the new rows.
    std::vector<int> added(present.begin(), present.end());
    std::sort(added.begin(), added.end());
    if (!added.empty()) {
        // New rows go to the end, not to their sorted place: with a and c listed and b new, b
        // becomes row 2. Putting it between them takes a SortRows.
        const int first = int(FEntries.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        FSerialRowsValid = false;
        for (int i : added)
            FEntries.push_back(MakeEntry(listing[size_t(i)]));
        endInsertRows();
        changed = true;
    }
    return changed;
}

// The model keeps ownership. The pointer survives SortRows, which moves only the owning entries,
// but not the removal of its row. A row out of range gives null, so callers can pass a row such as
// -1 unchecked.
TMyExplorerItem *TFileListModel::Item(int row) const
{
    return row >= 0 && row < int(FEntries.size()) ? FEntries[size_t(row)].Item.get() : nullptr;
}

// Asks the items one after the other, so the cost grows with the list; for repeated lookups
// RowOfSerial goes through a hash.
int TFileListModel::RowOfPath(const QString &path) const
{
    for (int row = 0; row < int(FEntries.size()); ++row)
        if (FEntries[size_t(row)].Item->HasPath(path))
            return row;
    return -1;
}

// The map from serial to row is built when first asked for and kept while FSerialRowsValid is set.
// Code that moves rows clears the flag instead of updating the map, so many changes in a row cost
// one rebuild.
const QHash<int32_t, int> &TFileListModel::SerialRows() const
{
    if (!FSerialRowsValid) {
        FSerialRows.clear();
        FSerialRows.reserve(qsizetype(FEntries.size()));
        for (int row = 0; row < int(FEntries.size()); ++row)
            FSerialRows.insert(FEntries[size_t(row)].Item->Serial(), row);
        FSerialRowsValid = true;
    }
    return FSerialRows;
}

int TFileListModel::RowOfSerial(int32_t serial) const
{
    return SerialRows().value(serial, -1);
}

QString TFileListModel::PathOf(int row) const
{
    const TMyExplorerItem *item = Item(row);
    return item ? item->GetPath() : QString();
}

QString TFileListModel::NameOf(int row) const
{
    return row >= 0 && row < int(FEntries.size()) ? FEntries[size_t(row)].Name : QString();
}

bool TFileListModel::IsFileRow(int row) const { return IsExplorerFileItem(Item(row)); }

bool TFileListModel::IsRowVisible(int row) const
{
    return row >= 0 && row < int(FEntries.size()) && FEntries[size_t(row)].Visible;
}

// Only records the state and announces it. The row stays in the model and in rowCount, so row
// numbers do not depend on what is hidden. Setting the same state again emits nothing.
void TFileListModel::SetRowVisible(int row, bool visible)
{
    if (row < 0 || row >= int(FEntries.size()) || FEntries[size_t(row)].Visible == visible)
        return;
    FEntries[size_t(row)].Visible = visible;
    emit RowVisibilityChanged(row, visible);
}

bool TFileListModel::IsOnMap(int row) const
{
    return row >= 0 && row < int(FEntries.size()) && FEntries[size_t(row)].OnMap;
}

// Sets the flag without a signal, so a caller that wants the row redrawn has to call RowChanged.
void TFileListModel::SetOnMap(int row, bool on)
{
    if (row >= 0 && row < int(FEntries.size()))
        FEntries[size_t(row)].OnMap = on;
}

// Looks the file up on first use and keeps the answer in the entry, which is why a const method
// can write here. The row is not checked, so callers must have done that. The reference points
// into FEntries and lasts only until the rows change.
const TFileListModel::TStatus &TFileListModel::StatusOf(int row) const
{
    TStatus &status = FEntries[size_t(row)].Status;
    if (!status.Known)
        status = LookAt(AT_FDCWD, QFile::encodeName(FEntries[size_t(row)].Item->GetPath()).constData());
    return status;
}

// Fills in every status still open in one go, for instance ahead of a sort by size or date that
// would need them all. With the folder opened once, each lookup needs only the file's name and not
// the whole path.
void TFileListModel::LookUpSizesAndTimes() const
{
    const std::unique_ptr<DIR, TDirCloser> stream(
        FFolder.isEmpty() ? nullptr : opendir(QFile::encodeName(FFolder).constData()));
    // If the folder cannot be opened, -1 sends every row through its full path below.
    const int dirFd = stream ? dirfd(stream.get()) : -1;
    for (const TEntry &e : FEntries) {
        if (e.Status.Known)
            continue;
        // Rows a flat listing brought from other folders go by their path.
        const QString path = e.Item->GetPath();
        // True when the path is exactly FFolder followed by the name: "/a/" and "b.jpg" make 3 + 5
        // characters, the length of "/a/b.jpg". A file in a subfolder has a longer path and fails
        // the length test.
        const bool here = dirFd >= 0 && path.size() == FFolder.size() + e.Name.size() && path.startsWith(FFolder);
        e.Status = here ? LookAt(dirFd, QFile::encodeName(e.Name).constData())
                        : LookAt(AT_FDCWD, QFile::encodeName(path).constData());
    }
}

qint64 TFileListModel::FileSize(int row) const
{
    return row >= 0 && row < int(FEntries.size()) ? StatusOf(row).Size : 0;
}

// NoTime stands both for a row out of range and for a file whose time could not be found.
qint64 TFileListModel::ModifiedMSecs(int row) const
{
    return row >= 0 && row < int(FEntries.size()) ? StatusOf(row).Modified : NoTime;
}

QDateTime TFileListModel::Modified(int row) const
{
    const qint64 msecs = ModifiedMSecs(row);
    return msecs == NoTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(msecs);
}

// compare gets two row numbers and returns below, equal to or above zero. The rows must stay in
// place while it runs, so the whole order is worked out on numbers first and the entries are moved
// afterwards.
void TFileListModel::SortRows(const std::function<int(int a, int b)> &compare)
{
    // A folder just listed is in the order of a sort by name already.
    bool ordered = true;
    for (int row = 1; row < int(FEntries.size()) && ordered; ++row)
        ordered = compare(row, row - 1) >= 0;
    if (ordered)
        return;
    std::vector<int> order(FEntries.size());
    std::iota(order.begin(), order.end(), 0);
    // Stable, so rows that compare equal keep their present order, and sorting by a second column
    // keeps the first one's order within equal values.
    std::stable_sort(order.begin(), order.end(), [&compare](int a, int b) { return compare(a, b) < 0; });
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // order tells which old row comes to each place; this is the reverse, where each old row went.
    // For order 2, 0, 1 it holds 1, 2, 0: old row 0 is now row 1.
    std::vector<int> newRowOf(order.size());
    for (int i = 0; i < int(order.size()); ++i)
        newRowOf[size_t(order[size_t(i)])] = i;
    std::vector<TEntry> sorted;
    sorted.reserve(FEntries.size());
    for (int old : order)
        sorted.push_back(std::move(FEntries[size_t(old)]));
    FEntries = std::move(sorted);
    FSerialRowsValid = false;
    // The views keep selection and current item as persistent indexes. They are pointed at the new
    // rows here, between the two layout signals; otherwise the selection would stay on the row
    // number and pass to another file.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after << createIndex(newRowOf[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFileListModel::RowChanged(int row) { RowsChanged({row}); }

// Joins neighbouring rows into one signal. Rows 7, 3, 4, 4 are sorted to 3, 4, 4, 7 and give two
// signals, 3 to 4 and 7 alone. Duplicates do no harm, and rows out of range are dropped first.
void TFileListModel::RowsChanged(std::vector<int> rows)
{
    const int count = int(FEntries.size());
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    const int lastColumn = columnCount() - 1;
    for (size_t first = 0; first < rows.size();) {
        size_t last = first;
        while (last + 1 < rows.size() && rows[last + 1] <= rows[last] + 1)
            ++last;
        emit dataChanged(index(rows[first], 0), index(rows[last], lastColumn));
        first = last + 1;
    }
}

// Updates the list only; the file itself is not touched here. The row keeps its place even if the
// new name would sort elsewhere.
void TFileListModel::RenameRow(int row, const QString &newPath)
{
    if (row < 0 || row >= int(FEntries.size()))
        return;
    TEntry &e = FEntries[size_t(row)];
    // The item and its record (with any unsaved edits) stay; only the name
    // they point at changes.
    e.Item->SetPath(newPath);
    if (TimageData *record = e.Item->Data())
        record->SetFileName(newPath);
    e.Name = QFileInfo(newPath).fileName();
    RowChanged(row);
}

QModelIndex TFileListModel::index(int row, int column, const QModelIndex &parent) const
{
    // The model is a flat table: an index with a valid parent does not exist, and for the same
    // reason rowCount and columnCount give 0 below a row.
    if (parent.isValid() || row < 0 || row >= int(FEntries.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TFileListModel::parent(const QModelIndex &) const { return {}; }

int TFileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FEntries.size());
}

int TFileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : colFirstField + FieldColumnCount;
}

QString FileSizeText(qint64 size)
{
    // Rounds up to whole kilobytes, so only an empty file shows 0: 1 and 1024 bytes give 1 KB,
    // 1025 bytes give 2 KB.
    return QLocale().toString((size + 1023) / 1024) + QStringLiteral(" KB");
}

// Icons are kept per lowered extension, so the theme is searched once for each kind of file and
// not at each repaint. Files without an extension share the entry of the empty one. The row must
// be valid.
QIcon TFileListModel::IconFor(int row) const
{
    const TEntry &e = FEntries[size_t(row)];
    if (e.Item->IsFolder())
        return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    const QString extension = QFileInfo(e.Name).suffix().toLower();
    auto it = FIcons.find(extension);
    if (it == FIcons.end()) {
        static const QMimeDatabase mimes;
        // Goes by the name alone, so drawing the list does not open the files.
        const QMimeType type = mimes.mimeTypeForFile(e.Name, QMimeDatabase::MatchExtension);
        // Has to come before the first fromTheme call here, which uses the icon theme.
        WaitForIconTheme();
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
        it = FIcons.insert(extension, icon);
    }
    return it.value();
}

// The roles that describe the item answer in any column; the icon and the text to edit belong to
// the name column alone. Display text leaves the switch and is chosen by column below.
QVariant TFileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(FEntries.size()))
        return {};
    const int row = index.row();
    const TEntry &e = FEntries[size_t(row)];
    switch (role) {
    case PathRole:
        return e.Item->GetPath();
    case IsFolderRole:
        return e.Item->IsFolder();
    case IsFileRole:
        return IsExplorerFileItem(e.Item.get());
    case SerialRole:
        return e.Item->Serial();
    case Qt::DecorationRole:
        return index.column() == colName ? QVariant(IconFor(row)) : QVariant();
    case Qt::EditRole:
        return index.column() == colName ? QVariant(e.Name) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == colSize ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return {};
    }
    const int column = index.column();
    if (column == colName)
        return e.Name;
    // A folder row shows its name only, so no status is looked up for it.
    if (e.Item->IsFolder())
        return {};
    switch (column) {
    case colSize:
        // This is where a size put off by the listing is first fetched: views ask for display text
        // as they draw, so rows never shown cost no lookup.
        return FileSizeText(StatusOf(row).Size);
    case colType:
        return QFileInfo(e.Name).suffix().toUpper();
    case colFolder: {
        QString folder = QFileInfo(e.Item->GetPath()).path();
        return folder;
    }
    case colDate:
        if (FieldText) {
            // The text FieldText supplies for the file date takes precedence; when it is empty,
            // the file's modification time is shown in local time.
            if (const QString text = FieldText(e.Item.get(), fiFileDate); !text.isEmpty())
                return text;
        }
        return QLocale().toString(Modified(row), QLocale::ShortFormat);
    default:
        return FieldText ? FieldText(e.Item.get(), TagOfColumn(column)) : QString();
    }
}

bool TFileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The same condition under which flags marks a cell editable, plus a RenameFile hook to do the
    // work.
    if (role != Qt::EditRole || index.column() != colName || !IsFileRow(index.row()) || !RenameFile)
        return false;
    // The hook gets the row and the typed name and returns the new path, or an empty string if
    // nothing was renamed. The entry is not changed here; RenameRow is the method that puts a new
    // name into the list.
    const QString newPath = RenameFile(index.row(), value.toString());
    return !newPath.isEmpty();
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (ColumnCaption)
        return ColumnCaption(section);
    return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == colName && IsFileRow(index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

// Adds a single row at the end, whatever the current order, and returns its number. The path may
// lie outside FFolder, and the file-group filter is not applied, so the caller decides what
// belongs in the list.
int TFileListModel::AppendItem(const QString &path, bool isFolder)
{
    const QFileInfo info(path);
    TEntry entry;
    entry.Item = std::make_unique<TMyExplorerItem>(path, isFolder);
    entry.Name = info.fileName();
    // Size and time are read at once here, not put off as in a listing, and Known is set so that
    // StatusOf does not ask again.
    entry.Status.Size = isFolder ? 0 : info.size();
    const QDateTime modified = info.lastModified();
    entry.Status.Modified = modified.isValid() ? modified.toMSecsSinceEpoch() : NoTime;
    entry.Status.Known = true;
    const int row = int(FEntries.size());
    beginInsertRows({}, row, row);
    FEntries.push_back(std::move(entry));
    endInsertRows();
    return row;
}
